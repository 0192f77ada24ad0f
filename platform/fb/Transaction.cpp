/*
 * Runs a Firebird transaction on a connection, starting it when a handle is first asked for, and
 * tells data sets and cursors how it ends. The four public ways to commit or roll back go through
 * finish, which warns the clients, calls the server, clears the write flags, reports to the
 * writers and then runs the hooks. Three lists of plain pointers hold those with cursors here,
 * those reading for it elsewhere and those that posted rows; a client has to leave them before it
 * is destroyed. When plain statement writes are lost with the connection, start and commit throw
 * until a rollback acknowledges the loss.
 */
#include "platform/fb/Transaction.h"

#include "platform/fb/Api.h"
#include "platform/fb/Connection.h"
#include "platform/fb/ConnectionLost.h"
#include "platform/fb/Identifier.h"
#include "platform/fb/Statement.h"

#include <algorithm>
#include <utility>

using namespace Firebird;

namespace fb {

Transaction::Transaction(Connection& connection)
    : conn_(&connection)
{
    conn_->registerTransaction(this);
}

// Clients are told before the server rolls back. The loops run over copies because a client may
// detach itself while it is being told, which would upset iteration over the list itself.
Transaction::~Transaction()
{
    // a cursor read for this transaction elsewhere ends with it, as its own cursors do
    for (TransactionClient* c : std::vector<TransactionClient*>(readers_))
        c->transactionEnding(false);
    readers_.clear();
    for (TransactionClient* c : std::vector<TransactionClient*>(clients_))
        c->transactionGone();
    clients_.clear();
    writesEnd(WritesEnd::RolledBack);
    if (tra_) {
        try {
            api::call([&](api::Status& st) {
                tra_->rollback(&st);
                return 0;
            });
        } catch (...) {
            // A rollback that succeeds releases the object; after one that fails the reference is
            // still held here and has to be given back. The exception stops here because a
            // destructor must not throw.
            tra_->release();
        }
        tra_ = nullptr;
    }
    if (conn_)
        conn_->unregisterTransaction(this);
}

std::vector<uint8_t> Transaction::buildTpb() const
{
    return api::call([&](api::Status& st) {
        IXpbBuilder* b = api::util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
        b->insertTag(&st, readOnly_ ? isc_tpb_read : isc_tpb_write);
        switch (isolation_) {
        case Isolation::ReadCommitted:
            b->insertTag(&st, isc_tpb_read_committed);
            // The record version choice is a refinement of read committed, so the other isolation
            // levels get no such tag.
            b->insertTag(&st, recVersion_ ? isc_tpb_rec_version : isc_tpb_no_rec_version);
            break;
        case Isolation::Concurrency:
            b->insertTag(&st, isc_tpb_concurrency);
            break;
        case Isolation::Consistency:
            b->insertTag(&st, isc_tpb_consistency);
            break;
        }
        if (wait_) {
            b->insertTag(&st, isc_tpb_wait);
            // A timeout has meaning only when waiting, and 0 adds no tag, which leaves the wait
            // without limit.
            if (lockTimeout_ > 0)
                b->insertInt(&st, isc_tpb_lock_timeout, lockTimeout_);
        } else {
            b->insertTag(&st, isc_tpb_nowait);
        }
        const unsigned char* buf = b->getBuffer(&st);
        // The buffer belongs to the builder, so its bytes are copied before dispose.
        std::vector<uint8_t> out(buf, buf + b->getBufferLength(&st));
        b->dispose();
        return out;
    });
}

void Transaction::start()
{
    // A running transaction is left as it is, so handle can call this each time. Changed settings,
    // such as isolation or lock wait, go to the server only with the next start.
    if (tra_)
        return;
    if (!conn_)
        throw Error(QStringLiteral("transaction has no connection"));
    if (writesLost_)
        throw Error(writes_lost, writesLostText());
    IAttachment* att = conn_->attachment();
    std::vector<uint8_t> tpb = buildTpb();
    tra_ = api::call([&](api::Status& st) { return att->startTransaction(&st, unsigned(tpb.size()), tpb.data()); });
    // Counted only once the server has started it. This is what readRound foretells: with round_
    // at 4 and nothing started it answers 5, and the start makes it 5.
    ++round_;
}

ITransaction* Transaction::handle()
{
    start();
    return tra_;
}

void Transaction::finish(bool commit, bool retaining)
{
    // a commit would store what is left of the unit of work as if it were all of it; a
    // rollback is how its owner takes note
    if (writesLost_ && commit)
        throw Error(writes_lost, writesLostText());
    // Only a rollback gets here with the flag set. With no transaction running the call ends just
    // below, without telling clients or running hooks.
    writesLost_ = false;
    if (!tra_)
        return;
    ++round_;
    // Clients hear this before the server call, while their cursors can still be closed.
    for (TransactionClient* c : std::vector<TransactionClient*>(clients_))
        c->transactionEnding(retaining);
    try {
        api::call([&](api::Status& st) {
            if (commit && retaining)
                tra_->commitRetaining(&st);
            else if (commit)
                tra_->commit(&st);
            else if (retaining)
                tra_->rollbackRetaining(&st);
            else
                tra_->rollback(&st);
            return 0;
        });
    } catch (const Error& e) {
        if (!commit && connectionLost(e)) {
            // the server ends the work of an attachment it lost: taken back all the same
            tra_->release();
            tra_ = nullptr;
            written_ = statementWrites_ = false;
            writesEnd(WritesEnd::RolledBack);
            if (afterRollback)
                afterRollback(*this);
            return;
        }
        // Whether the error is thrown or suppressed, tra_ and the write flags stay as they were:
        // the transaction still counts as started, and the writers have not been told of an end.
        if (!conn_ || conn_->shouldRaise(e, this))
            throw;
        return;
    }
    if (!retaining)
        tra_ = nullptr; // commit and rollback release the object
    // The flags are cleared before writers and hooks are called, so these find the finished state
    // and their own new writes are not wiped out afterwards.
    written_ = statementWrites_ = false;
    writesEnd(commit ? WritesEnd::Committed : WritesEnd::RolledBack);
    if (commit && afterCommit)
        afterCommit(*this);
    if (!commit && afterRollback)
        afterRollback(*this);
}

void Transaction::commit()
{
    finish(true, false);
}
void Transaction::commitRetaining()
{
    finish(true, true);
}
void Transaction::rollback()
{
    finish(false, false);
}
void Transaction::rollbackRetaining()
{
    finish(false, true);
}

void Transaction::refresh(bool commitFirst)
{
    if (commitFirst)
        commit();
    else
        rollback();
    // Both lists are copied after the end has succeeded, because re-reading can attach and detach
    // clients. If the commit throws, nobody re-reads.
    std::vector<TransactionClient*> all(clients_);
    all.insert(all.end(), readers_.begin(), readers_.end());
    for (TransactionClient* c : all)
        c->transactionRefresh();
}

void Transaction::autoCommitPoint()
{
    // Without auto-commit, or when nothing has started, there is nothing to commit. Otherwise one
    // client with an open cursor is enough to choose the retaining commit, which keeps tra_.
    if (!autoCommit_ || !tra_)
        return;
    // keep the context only while a cursor still reads from it
    bool retain = std::any_of(clients_.begin(), clients_.end(), [](TransactionClient* c) { return c->holdsCursor(); });
    if (retain)
        commitRetaining();
    else
        commit();
}

// A savepoint name is an identifier and cannot be sent as a parameter, so it is checked before it
// joins the statement text.
static QString checkedName(const QString& name)
{
    if (!isPlainIdentifier(name))
        throw Error(QStringLiteral("invalid savepoint name %1").arg(name));
    return name;
}

void Transaction::savepoint(const QString& name)
{
    Statement s(*conn_, this);
    s.setSql(QStringLiteral("SAVEPOINT ") + checkedName(name));
    s.execute();
}

void Transaction::releaseSavepoint(const QString& name)
{
    Statement s(*conn_, this);
    s.setSql(QStringLiteral("RELEASE SAVEPOINT ") + checkedName(name));
    s.execute();
}

void Transaction::rollbackTo(const QString& name)
{
    Statement s(*conn_, this);
    // Rows read earlier may differ after the return to the savepoint, so the round moves on. It
    // does so before the statement runs, and therefore also when that fails.
    ++round_;
    s.setSql(QStringLiteral("ROLLBACK TO ") + checkedName(name));
    s.execute();
}

void Transaction::attach(TransactionClient* c)
{
    // A client is listed once however often it attaches, so a single detach removes it.
    if (std::find(clients_.begin(), clients_.end(), c) == clients_.end())
        clients_.push_back(c);
}

void Transaction::detach(TransactionClient* c)
{
    std::erase(clients_, c);
}

void Transaction::attachReader(TransactionClient* c)
{
    if (std::find(readers_.begin(), readers_.end(), c) == readers_.end())
        readers_.push_back(c);
}

void Transaction::detachReader(TransactionClient* c)
{
    std::erase(readers_, c);
}

void Transaction::noteWriter(TransactionClient* c)
{
    if (std::find(writers_.begin(), writers_.end(), c) == writers_.end())
        writers_.push_back(c);
}

void Transaction::forgetWriter(TransactionClient* c)
{
    std::erase(writers_, c);
}

void Transaction::writesEnd(WritesEnd how)
{
    // The list is emptied before the first call, so each entry is told once, and a client that
    // posts again from its callback is noted for the next end.
    for (TransactionClient* c : std::exchange(writers_, {}))
        c->writesEnded(how);
}

// Ends the work without hooks and without raising a server error. If nothing has started, only the
// writers are told, and they hear RolledBack even when the connection was lost.
void Transaction::connectionClosing(bool lost)
{
    if (!tra_) {
        writesEnd(WritesEnd::RolledBack);
        return;
    }
    for (TransactionClient* c : std::vector<TransactionClient*>(clients_))
        c->transactionEnding(false);
    try {
        api::call([&](api::Status& st) {
            tra_->rollback(&st);
            return 0;
        });
    } catch (const Error&) {
        tra_->release();
    }
    tra_ = nullptr;
    ++round_;
    // This has to read statementWrites_ before the next statement clears it. Rows posted by data
    // sets do not set writesLost_; their clients hear Lost instead.
    if (lost && statementWrites_)
        writesLost_ = true;
    written_ = statementWrites_ = false;
    writesEnd(lost ? WritesEnd::Lost : WritesEnd::RolledBack);
}

bool Transaction::handleError(const Error& e)
{
    // The connection decides whether the error is raised; without one it is always raised.
    return conn_ ? conn_->shouldRaise(e, this) : true;
}

} // namespace fb
