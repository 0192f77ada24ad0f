#pragma once
// Transactions. Several may run on one connection. A transaction starts implicitly with
// the first statement after a commit or rollback.
#include "platform/fb/Error.h"

#include <QString>

#include <functional>
#include <vector>

namespace Firebird {
class ITransaction;
}

namespace fb {

class Connection;

enum class Isolation {
    ReadCommitted, // sees what others committed (record versions)
    Concurrency, // snapshot
    Consistency, // table stability
};

// what became of the rows a data set posted in a transaction
enum class WritesEnd {
    Committed, // they stay
    RolledBack, // they were taken back
    Lost, // the connection went away before a commit: the server never kept them
};

// data sets and cursors bound to a transaction hear when it ends
class TransactionClient
{
public:
    virtual ~TransactionClient() = default;
    // the server is about to end the unit of work; open server cursors must let go
    virtual void transactionEnding(bool retaining) = 0;
    // after Transaction::refresh(): re-read
    virtual void transactionRefresh() { }
    // the transaction object is destroyed
    virtual void transactionGone() { }
    // an open server cursor that a hard commit would close
    virtual bool holdsCursor() const { return false; }
    // the transaction in which this client posted rows ended (see Transaction::noteWriter)
    virtual void writesEnded(WritesEnd) { }
};

// The plain selects of an auto-commit read-committed transaction read in a read-only
// read-committed transaction of the connection (its read transaction, see readsApart): the
// server starts such a transaction committed, so it may stay open with the cursors of data
// sets for as long as they are open, and the transaction that writes holds no cursor and
// commits for good after each write (an open transaction of its own would hold back the
// server's garbage collection for as long as the program runs).

class Transaction
{
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Connection& connection() const { return *conn_; }

    Isolation isolation() const { return isolation_; }
    void setIsolation(Isolation i) { isolation_ = i; }
    bool lockWait() const { return wait_; }
    void setLockWait(bool w) { wait_ = w; } // false: NO WAIT
    int lockTimeout() const { return lockTimeout_; }
    void setLockTimeout(int seconds) { lockTimeout_ = seconds; } // 0: wait forever
    bool recVersion() const { return recVersion_; }
    void setRecVersion(bool r) { recVersion_ = r; } // read committed: read the last committed version
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }
    // auto-commit: every statement and every post is committed when it succeeds
    bool autoCommit() const { return autoCommit_; }
    void setAutoCommit(bool a) { autoCommit_ = a; }

    std::function<void(Transaction&)> afterCommit;
    std::function<void(Transaction&)> afterRollback;
    // errors of statements in this transaction; clearing raise suppresses the error
    std::function<void(const Error&, bool& raise)> onError;

    void start();
    // the server runs the transaction, or its writes were lost with the connection and its
    // owner has yet to end it (writesLost): an owner that commits or rolls back only a started
    // transaction meets the loss
    bool started() const { return tra_ != nullptr || writesLost_; }
    bool inTransaction() const { return started(); }
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    // commit (or roll back) and let the data sets of this transaction re-read
    void refresh(bool commitFirst = true);

    void savepoint(const QString& name);
    void releaseSavepoint(const QString& name);
    void rollbackTo(const QString& name);

    // after a statement that changed data: commits when auto-commit is on
    void autoCommitPoint();
    // whether plain selects read in the connection's read transaction: auto-commit, read
    // committed (record versions), not read-only itself, and nothing written since its last
    // commit (rows it has not committed are seen only by itself)
    bool readsApart() const
    {
        return autoCommit_ && isolation_ == Isolation::ReadCommitted && recVersion_ && !readOnly_ && !written_
            && !writesLost_;
    }
    // a statement that may have written ran in this transaction
    void noteWrite() { written_ = true; }
    // a plain statement (not one lost without harm, see Statement::setLostWithoutHarm) may
    // have written in this transaction since it started: nothing takes such writes up again
    // when the connection is lost
    void noteStatementWrite() { statementWrites_ = true; }
    bool statementWrites() const { return statementWrites_; }
    // The transaction had written by plain statements when its connection was lost and taken
    // up again (reconnect): those writes are gone. Until the transaction is rolled back, its
    // start, and so every statement and post in it, and a commit throw the error writesLost
    // (ConnectionLost.h) instead of going on as if nothing had been written before.
    bool writesLost() const { return writesLost_; }
    // it holds writes not yet committed: a statement that may have written, or rows a data set
    // posted in it
    bool holdsWrites() const { return written_ || !writers_.empty(); }

    Firebird::ITransaction* handle(); // starts when needed
    // grows whenever the transaction starts, ends or returns to a savepoint: rows read in one
    // round of a snapshot transaction read the same again within that round unless it wrote them
    unsigned round() const { return round_; }
    // the round in which a read takes its rows now: the current one, or the one the start of
    // the transaction begins while it has not started
    unsigned readRound() const { return tra_ ? round_ : round_ + 1; }

    // internal: the clients with a server cursor open in this transaction, and those whose
    // cursor reads for it in the read transaction (they hear refresh and its end)
    void attach(TransactionClient* c);
    void detach(TransactionClient* c);
    void attachReader(TransactionClient* c);
    void detachReader(TransactionClient* c);
    // rolls back without raising; lost: the server went away, the clients that posted rows
    // hear WritesEnd::Lost instead of RolledBack, and writes by plain statements are lost
    // (writesLost)
    void connectionClosing(bool lost = false);
    // a client posted rows in the open transaction: it hears how the transaction ends
    void noteWriter(TransactionClient* c);
    void forgetWriter(TransactionClient* c);
    bool handleError(const Error& e); // true: raise

private:
    friend class Connection;
    void finish(bool commit, bool retaining);
    void writesEnd(WritesEnd how);
    std::vector<uint8_t> buildTpb() const;

    Connection* conn_;
    Isolation isolation_ = Isolation::ReadCommitted;
    bool wait_ = true;
    int lockTimeout_ = 0;
    bool recVersion_ = true;
    bool readOnly_ = false;
    bool autoCommit_ = false;
    Firebird::ITransaction* tra_ = nullptr;
    unsigned round_ = 0;
    bool written_ = false;
    bool statementWrites_ = false;
    bool writesLost_ = false;
    std::vector<TransactionClient*> clients_;
    std::vector<TransactionClient*> readers_;
    std::vector<TransactionClient*> writers_;
};

} // namespace fb
