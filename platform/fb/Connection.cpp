/*
 * Manages one attachment to a Firebird database: builds the connect parameters, attaches, detaches
 * and answers questions about the database. Statements that are let go wait in a list for reuse,
 * and table information is cached; disconnect empties both. Transactions and events register here
 * by plain pointer, so that closing can end them while the handle is still valid. After a lost
 * connection, takeUpAfterLoss decides whether the program's handler may attach again.
 */
#include "platform/fb/Connection.h"

#include "platform/fb/Api.h"
#include "platform/fb/Events.h"
#include "platform/fb/Identifier.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Endian.h"

#include <algorithm>
#include <ibase.h>

using namespace Firebird;

namespace fb {

Connection::Connection()
    : default_(std::make_unique<Transaction>(*this))
{
    default_->setAutoCommit(true);
}

Connection::~Connection()
{
    try {
        disconnect();
    } catch (...) {
        // a destructor must not throw; the server ends a connection whose client is gone
    }
    // reads_ goes first, while the list it is registered in is still filled. Transactions owned
    // elsewhere may outlive this object, so their pointer back is cleared. default_ is left out of
    // that because it is destroyed below, while the members it may use still exist.
    reads_.reset();
    for (Transaction* t : transactions_)
        if (t != default_.get())
            t->conn_ = nullptr;
    transactions_.clear();
    for (Events* e : events_)
        e->connectionGone();
    events_.clear();
    default_.reset();
}

QString Connection::connectString() const
{
    if (protocol_ == Protocol::Local || server_.isEmpty())
        return database_;
    return server_ + QLatin1Char(':') + database_;
}

void Connection::setConnectString(const QString& s)
{
    // "host/port:path" or "host:path"; a single letter before ":" is a drive, not a host
    int colon = s.indexOf(QLatin1Char(':'));
    // In "host/5143:/db.fdb" the colon is at 9, which gives the server "host/5143" and the
    // database "/db.fdb". In "C:/db.fdb" it is at 1, and without a colon it is -1: both are local.
    // A host name of one letter is therefore taken for a drive.
    if (colon > 1 && !s.startsWith(QLatin1Char('/'))) {
        protocol_ = Protocol::Tcp;
        server_ = s.left(colon);
        database_ = s.mid(colon + 1);
    } else {
        protocol_ = Protocol::Local;
        server_.clear();
        database_ = s;
    }
}

// Encodes the settings as the parameter block for attaching or creating. Empty settings are left
// out, so that the client library's own defaults apply to them.
std::vector<uint8_t> Connection::buildDpb(bool create, int pageSize, bool forcedWrites) const
{
    return api::call([&](api::Status& st) {
        IXpbBuilder* b = api::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        if (!user_.isEmpty())
            b->insertString(&st, isc_dpb_user_name, user_.toUtf8().constData());
        if (!password_.isEmpty())
            b->insertString(&st, isc_dpb_password, password_.toUtf8().constData());
        if (!role_.isEmpty())
            b->insertString(&st, isc_dpb_sql_role_name, role_.toUtf8().constData());
        if (!charSet_.isEmpty())
            b->insertString(&st, isc_dpb_lc_ctype, charSet_.toUtf8().constData());
        b->insertInt(&st, isc_dpb_sql_dialect, dialect_);
        // The embedded engine serves this program alone: a transaction that meets old record
        // versions removes them itself (cooperative), rather than handing them to the engine's
        // collector thread, which would then compete with the program's next statements for
        // the same pages. A server keeps the policy its administrator gave it.
        if (protocol_ == Protocol::Local)
            b->insertString(&st, isc_dpb_config, "GCPolicy = cooperative");
        if (create) {
            b->insertInt(&st, isc_dpb_page_size, pageSize);
            if (!charSet_.isEmpty())
                b->insertString(&st, isc_dpb_set_db_charset, charSet_.toUtf8().constData());
            b->insertInt(&st, isc_dpb_set_db_sql_dialect, dialect_);
            if (!forcedWrites)
                b->insertInt(&st, isc_dpb_force_write, 0);
        } else if (setWriteMode_) {
            // Reached only after setWriteModeOnConnect(true, ...); otherwise nothing is sent and
            // the database keeps its mode.
            b->insertInt(&st, isc_dpb_force_write, forcedWritesOnConnect_ ? 1 : 0);
        }
        // The buffer belongs to the builder, so its bytes are copied before dispose() frees it.
        const unsigned char* buf = b->getBuffer(&st);
        std::vector<uint8_t> out(buf, buf + b->getBufferLength(&st));
        b->dispose();
        return out;
    });
}

// Does nothing when already attached. When attaching fails, the error leaves before att_ and
// generation_ change, so the object stays disconnected and connect() can be called again. An
// exception from afterConnect, however, leaves the connection open.
void Connection::connect()
{
    if (att_)
        return;
    if (beforeConnect)
        beforeConnect(*this);
    dropPrepared(); // left by an attachment that was lost
    std::vector<uint8_t> dpb = buildDpb(false, 0);
    const QByteArray where = api::encodePath(connectString());
    att_ = api::call([&](api::Status& st) {
        return api::provider()->attachDatabase(&st, where.constData(), unsigned(dpb.size()), dpb.data());
    });
    ++generation_;
    tables_.clear();
    if (afterConnect)
        afterConnect(*this);
}

// Unlike connect(), this runs neither beforeConnect nor afterConnect, and an open connection is an
// error here.
void Connection::createDatabase(int pageSize, bool forcedWrites)
{
    if (att_)
        throw Error(QStringLiteral("connection is already open"));
    std::vector<uint8_t> dpb = buildDpb(true, pageSize, forcedWrites);
    const QByteArray where = api::encodePath(connectString());
    att_ = api::call([&](api::Status& st) {
        return api::provider()->createDatabase(&st, where.constData(), unsigned(dpb.size()), dpb.data());
    });
    ++generation_;
    tables_.clear();
}

void Connection::disconnect()
{
    disconnect(false);
}

void Connection::disconnectLost()
{
    disconnect(true);
}

// Takes things down from the inside out: events, transactions, kept statements, then the
// attachment they all depend on. att_ stays set until the first three are done, because they still
// need the handle.
void Connection::disconnect(bool lost)
{
    if (!att_)
        return;
    if (beforeDisconnect)
        beforeDisconnect(*this);
    // events first: their callbacks belong to this attachment
    for (Events* e : std::vector<Events*>(events_))
        e->unregisterEvents();
    // The loop runs over a copy, since a transaction may leave transactions_ while it closes,
    // which would invalidate the iterator. The same holds for the events above.
    for (Transaction* t : std::vector<Transaction*>(transactions_))
        t->connectionClosing(lost);
    dropPrepared();
    IAttachment* a = att_;
    // Cleared before the detach, so that connected() is already false whether or not the server
    // answers.
    att_ = nullptr;
    try {
        api::call([&](api::Status& st) {
            a->detach(&st);
            return 0;
        });
    } catch (const Error&) {
        // A successful detach gives up the interface itself; after a failed one the reference has
        // to be let go by hand.
        a->release(); // the attachment is lost anyway (network gone)
    }
    tables_.clear();
    if (afterDisconnect)
        afterDisconnect(*this);
}

// Connects first if needed, because only an attached database can be dropped. The order of closing
// is that of disconnect(), but the disconnect handlers do not run.
void Connection::dropDatabase()
{
    if (!att_)
        connect();
    for (Events* e : std::vector<Events*>(events_))
        e->unregisterEvents();
    for (Transaction* t : std::vector<Transaction*>(transactions_))
        t->connectionClosing();
    dropPrepared();
    IAttachment* a = att_;
    att_ = nullptr;
    api::call([&](api::Status& st) {
        a->dropDatabase(&st);
        return 0;
    });
}

// Hands the statement over to the caller: the entry leaves the list, so no two statement objects
// share one handle. The caller has to return it with keepPrepared or free it. The text must match
// byte for byte; null means that it has to be prepared anew.
IStatement* Connection::takePrepared(const QByteArray& text, std::shared_ptr<const PreparedShape>* shape)
{
    for (auto i = prepared_.begin(); i != prepared_.end(); ++i) {
        if (i->text == text) {
            IStatement* s = i->statement;
            if (shape)
                *shape = std::move(i->shape);
            prepared_.erase(i);
            return s;
        }
    }
    return nullptr;
}

void Connection::keepPrepared(const QByteArray& text, IStatement* statement, std::shared_ptr<const PreparedShape> shape)
{
    // enough for the statements one document operation runs over and over
    constexpr size_t Grenze = 256;
    // Takes over the handle. The same text may be in the list more than once, when several
    // statement objects ran it side by side; takePrepared then finds the latest. The 257th entry
    // pushes out the one at the back, which was put in longest ago.
    prepared_.push_front({ text, statement, std::move(shape) });
    while (prepared_.size() > Grenze) {
        IStatement* alt = prepared_.back().statement;
        prepared_.pop_back();
        try {
            api::call([&](api::Status& st) {
                alt->free(&st);
                return 0;
            });
        } catch (const Error&) {
            alt->release();
        }
    }
}

void Connection::dropPrepared() noexcept
{
    // Counted up even when the list is empty: statements in use at this moment are not in it, and
    // the number tells them later that they must not be kept.
    ++preparedGeneration_;
    std::list<Prepared> alle;
    // The list is emptied before the first handle is freed, so it never shows an entry whose
    // statement is already gone.
    alle.swap(prepared_);
    for (const Prepared& p : alle) {
        try {
            api::call([&](api::Status& st) {
                p.statement->free(&st);
                return 0;
            });
        } catch (const Error&) {
            // the attachment is gone: the handle only lets go
            p.statement->release();
        }
    }
}

IAttachment* Connection::attachment()
{
    if (!att_)
        throw Error(QStringLiteral("database is not connected"));
    return att_;
}

Transaction& Connection::defaultTransaction()
{
    return *default_;
}

Transaction& Connection::readTransaction()
{
    if (!reads_) {
        reads_ = std::make_unique<Transaction>(*this);
        reads_->setIsolation(Isolation::ReadCommitted);
        reads_->setRecVersion(true);
        reads_->setReadOnly(true);
    }
    return *reads_;
}

// Asks for a single item. The answer starts with the item's code, then a length of two bytes, low
// byte first, then the data; callers check the code before they read on.
static std::vector<uint8_t> dbInfo(IAttachment* att, uint8_t item)
{
    std::vector<uint8_t> buf(4096);
    api::call([&](api::Status& st) {
        att->getInfo(&st, 1, &item, unsigned(buf.size()), buf.data());
        return 0;
    });
    return buf;
}

QString Connection::databaseFileName()
{
    std::vector<uint8_t> buf = dbInfo(attachment(), isc_info_db_id);
    const uint8_t* p = buf.data();
    if (*p != isc_info_db_id)
        return QString();
    // item, length (2), count, then strings (length byte + bytes): the file first
    const uint8_t* s = p + 3;
    // s[0] is the count of strings, s[1] the length of the first and s + 2 its first byte.
    unsigned n = s[1];
    return QString::fromUtf8(reinterpret_cast<const char*>(s + 2), n);
}

QStringList Connection::userList()
{
    std::vector<uint8_t> buf = dbInfo(attachment(), isc_info_user_names);
    QStringList out;
    const uint8_t* p = buf.data();
    const uint8_t* end = buf.data() + buf.size();
    // Each user comes as an entry of its own. For "SYSDBA" len is 7 (the length byte and six
    // letters) and n is 6, so the next entry starts 10 bytes further on. Any other code ends the
    // list.
    while (p < end && *p == isc_info_user_names) {
        unsigned len = rtl::GetLe16(p + 1);
        unsigned n = p[3];
        out << QString::fromUtf8(reinterpret_cast<const char*>(p + 4), n);
        p += 3 + len;
    }
    return out;
}

int Connection::databaseSqlDialect()
{
    std::vector<uint8_t> buf = dbInfo(attachment(), isc_info_db_sql_dialect);
    if (buf[0] != isc_info_db_sql_dialect)
        return 0;
    unsigned len = rtl::GetLe16(buf.data() + 1);
    // The low byte is enough, as dialects are small numbers; 0 means that the server did not tell.
    return len >= 1 ? buf[3] : 0;
}

qint64 Connection::genId(const QString& generator, qint64 step)
{
    // The name becomes part of the SQL text, since an identifier cannot be a parameter, so
    // anything but a plain identifier is refused. A step of 0 reads the current value without
    // changing it. Generators stand outside transactions: a rollback does not give a number back.
    if (!isPlainIdentifier(generator))
        throw Error(QStringLiteral("invalid generator name %1").arg(generator));
    Statement s(*this);
    s.setSql(QStringLiteral("select gen_id(%1, %2) from rdb$database").arg(generator).arg(step));
    s.execute();
    return s.fields(0).asInt64();
}

// The name is looked up in upper case, as Firebird stores unquoted names. An unknown table gives
// empty lists, which are cached too. The reference stays valid until tables_ is cleared, by
// flushSchemaCache, a connect or a disconnect, so it should not be held across those.
const TableInfo& Connection::tableInfo(const QString& relation)
{
    const QString key = relation.toUpper();
    auto it = tables_.find(key);
    if (it != tables_.end())
        return it->second;
    TableInfo info;
    // the primary key's fields (KIND 1) and the stored fields (KIND 2), each in their order,
    // in one statement
    Cursor c(*this);
    c.setSql(
        QStringLiteral("select 1, trim(seg.rdb$field_name), seg.rdb$field_position from rdb$relation_constraints rc "
                       "join rdb$index_segments seg on seg.rdb$index_name = rc.rdb$index_name "
                       "where rc.rdb$relation_name = :REL and rc.rdb$constraint_type = 'PRIMARY KEY' "
                       "union all select 2, trim(rf.rdb$field_name), rf.rdb$field_position "
                       "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                       "where rf.rdb$relation_name = :REL and f.rdb$computed_blr is null order by 1, 3"));
    c.paramByName(QStringLiteral("REL")).setValue(key);
    // Sorting by kind and then position lets one pass fill both lists in column order. A key
    // column that is stored appears in both.
    for (c.open(); !c.eof(); c.next())
        (c.fields(0).asInteger() == 1 ? info.keyFields : info.writableFields) << c.fields(1).asString();
    c.close();
    return tables_.emplace(key, std::move(info)).first->second;
}

void Connection::executeImmediate(const QString& sql)
{
    Statement s(*this);
    s.setParamCheck(false);
    s.setSql(sql);
    s.execute();
}

// The transaction's handler comes first; if it clears raise, the connection's handler does not
// hear of the error.
bool Connection::shouldRaise(const Error& e, Transaction* t)
{
    bool raise = true;
    if (t && t->onError) {
        t->onError(e, raise);
        if (!raise)
            return false;
    }
    if (onError)
        onError(e, raise);
    return raise;
}

bool Connection::takeUpAfterLoss()
{
    if (!reconnectWhenLost || takingUp_)
        return false;
    // a transaction's writes would go with the attachment unseen: the program decides on them
    if (std::any_of(transactions_.begin(), transactions_.end(), [](const Transaction* t) { return t->holdsWrites(); }))
        return false;
    // Resets the flag on every way out, exceptions included. While it is set, a statement that
    // fails inside the handler gets false above instead of starting the handler again.
    struct Running
    {
        bool& flag;
        ~Running() { flag = false; }
    } running { takingUp_ };
    takingUp_ = true;
    try {
        // The handler's word alone is not enough: without an attachment the statement could not
        // run again.
        return reconnectWhenLost(*this) && connected();
    } catch (const std::exception&) {
        return false; // the server is still away: the error of the lost connection stands
    }
}

void Connection::registerTransaction(Transaction* t)
{
    transactions_.push_back(t);
}
void Connection::unregisterTransaction(Transaction* t)
{
    std::erase(transactions_, t);
}
void Connection::registerEvents(Events* e)
{
    events_.push_back(e);
}
void Connection::unregisterEvents(Events* e)
{
    std::erase(events_, e);
}

// The provider is shared by the whole process, so this ends the work of every connection at once.
void shutdownClient()
{
    api::call([](api::Status& st) { api::provider()->shutdown(&st, 0, fb_shutrsn_app_stopped); });
}

} // namespace fb
