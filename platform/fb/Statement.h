#pragma once
// Statements with :NAME parameters: Statement (execute one statement; a select or a
// RETURNING clause yields its first row in the fields) and Cursor (a forward-only,
// read-only result). Both run in a transaction of the connection (its default
// transaction unless another is set).
#include "platform/fb/Connection.h"
#include "platform/fb/Field.h"
#include "platform/fb/Handle.h"
#include "platform/fb/StatementText.h"
#include "platform/fb/Transaction.h"

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <vector>

namespace Firebird {
class IStatement;
class IMessageMetadata;
class IResultSet;
class ITransaction;
} // namespace Firebird

namespace fb {

namespace api {
class Status;
}

// the server cursor of a data set or cursor, open in a transaction that tells its owner
// when it ends; closing gives the result set back and leaves the transaction's list
class OpenCursor
{
public:
    explicit OpenCursor(TransactionClient& owner)
        : owner_(owner)
    {
    }
    ~OpenCursor() { close(); }
    OpenCursor(const OpenCursor&) = delete;
    OpenCursor& operator=(const OpenCursor&) = delete;

    // owns rs and registers the owner with the transaction; readFor: the transaction whose
    // plain select reads in the read transaction `in` (the owner hears its refresh and end)
    void open(ResultSetHandle rs, Transaction& in, Transaction* readFor = nullptr);
    // closes the server cursor (when one is open) and leaves the transaction
    void close() noexcept;
    // the transaction is gone, and the server cursor with it: only the client object is released
    void abandon() noexcept;
    Firebird::IResultSet* get() const { return rs_.get(); }
    explicit operator bool() const { return bool(rs_); }
    // the transaction the server cursor is open in (null when closed)
    Transaction* transaction() const { return in_; }
    // open in the read transaction for another one
    bool readsApart() const { return readFor_ != nullptr; }
    // a row came since the open
    bool delivered() const { return delivered_; }
    void setDelivered() { delivered_ = true; }

private:
    TransactionClient& owner_;
    ResultSetHandle rs_;
    Transaction* in_ = nullptr;
    Transaction* readFor_ = nullptr;
    bool delivered_ = false;
};

class Param
{
public:
    explicit Param(QString name = {})
        : name_(std::move(name))
    {
    }
    const QString& name() const { return name_; }
    const QVariant& value() const { return value_; }
    bool isNull() const { return !value_.isValid() || value_.isNull(); }
    void setValue(const QVariant& v) { value_ = v; }
    void setInteger(int v) { value_ = v; }
    void setInt64(qint64 v) { value_ = v; }
    void setDouble(double v) { value_ = v; }
    void setString(const QString& v) { value_ = v; }
    void setBytes(const QByteArray& v) { value_ = v; }
    void setDateTime(const QDateTime& v) { value_ = v; }
    void setDate(const QDate& v) { value_ = v; }
    void setBoolean(bool v) { value_ = v; }
    void clear() { value_ = QVariant(); }
    Param& operator=(const QVariant& v)
    {
        value_ = v;
        return *this;
    }
    int asInteger() const { return value_.toInt(); }
    qint64 asInt64() const { return value_.toLongLong(); }
    double asDouble() const { return value_.toDouble(); }
    QString asString() const { return value_.toString(); }

private:
    QString name_;
    QVariant value_;
};

// Firebird 3 reports a NO WAIT write to a row that an active transaction holds as
// "deadlock / update conflicts with concurrent update"; the program knows it as the lock
// conflict 335544345, which this puts in front (the server's lines stay below it)
Error adjustError(const Error& e, const Transaction& t);
// common base of the statement kinds
class Dsql : public RowSet
{
public:
    explicit Dsql(Connection& connection, Transaction* transaction = nullptr);
    ~Dsql() override;
    Dsql(const Dsql&) = delete;
    Dsql& operator=(const Dsql&) = delete;

    Connection& connection() const { return *conn_; }
    Transaction& transaction() const { return tra_ ? *tra_ : conn_->defaultTransaction(); }
    void setTransaction(Transaction* t);

    const QString& sql() const { return sql_; }
    void setSql(const QString& sql);
    void addSql(const QString& line); // appends a line
    void clearSql() { setSql(QString()); }
    // false: ":x" in the text are left alone (PSQL bodies); detected for CREATE/ALTER/EXECUTE BLOCK
    void setParamCheck(bool on) { paramCheck_ = on; }

    int paramCount();
    Param& params(int i);
    Param& paramByName(const QString& name); // throws when the statement has no such parameter
    Param* findParam(const QString& name);
    bool hasParam(const QString& name) { return findParam(name) != nullptr; }
    // the type the server expects for parameter i (prepares the statement when needed)
    FieldType paramType(int i);

    void prepare();
    void unprepare();
    bool prepared() const;
    // isc_info_sql_stmt_* of the prepared statement
    unsigned statementType();
    bool isSelect();
    const QString& parsedSql();

protected:
    void ensureColumns() override
    {
        if (!sql_.trimmed().isEmpty() && !prepared())
            prepare();
    }
    virtual void sqlChanged() { }
    // a result set of the statement is open (its prepared handle cannot be handed on)
    virtual bool resultOpen() const { return false; }
    // the text that is prepared (a data set may wrap the SQL for a server-side filter)
    virtual QString textToPrepare() const { return sql_; }
    void parse();
    void invalidateParse()
    {
        unprepare();
        parsed_ = false;
    }
    void bindInput(Firebird::ITransaction* tra);
    void readBlobs(uint8_t* row, Firebird::ITransaction* tra);
    // the prepared statement only reads: a plain select the read transaction did not refuse
    bool plainRead() const;
    // the transaction a result set of the prepared statement reads in: the connection's read
    // transaction for a plain read of a transaction that reads apart, else its own
    Transaction& readingTransaction();
    // opens a result set of the prepared statement in cursor (its parameters bound), where
    // readingTransaction says; a statement that may write marks its own transaction
    void openRows(OpenCursor& cursor);
    // fetches the next row of cursor into message (an IStatus result). The read transaction
    // refuses a select whose procedure writes; refused before its first row, the select
    // runs again in its own transaction (and does so from then on).
    int fetchRow(OpenCursor& cursor, uint8_t* message);
    // runs f; a database error goes to the handlers of transaction and connection, which
    // may suppress it (result false). Where f met a lost connection that the connection took
    // up again (takenUpAgain), f runs once more on the new attachment.
    template<typename F> bool guarded(F&& f)
    {
        const bool begun = transaction().started();
        try {
            f();
            return true;
        } catch (const Error& raw) {
            if (!takenUpAgain(raw, begun))
                return passOn(raw);
        }
        try {
            f();
            return true;
        } catch (const Error& raw) {
            return passOn(raw);
        }
    }
    // a database error to the handlers of transaction and connection: thrown, or false where
    // they suppress it
    bool passOn(const Error& raw);
    // e says the connection is lost, the statement stands on its own (its transaction had not
    // begun before it, commits each statement or only reads, or the statement is a plain
    // select), and the connection was taken up again (Connection::reconnectWhenLost)
    bool takenUpAgain(const Error& e, bool begun);

    Connection* conn_;
    std::weak_ptr<int> connLife_;
    Transaction* tra_;
    QString sql_;
    bool paramCheck_ = true;
    bool parsed_ = false;
    ParsedSql parsedSql_;
    std::vector<Param> params_;
    std::vector<int> positions_; // param index for each "?"

    Firebird::IStatement* stmt_ = nullptr;
    QByteArray preparedText_; // the text stmt_ was prepared from
    unsigned preparedGen_ = 0; // Connection::preparedGeneration() then
    std::shared_ptr<const PreparedShape> shape_; // the kept shape stmt_ came with, if any
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    unsigned gen_ = 0;
    unsigned stmtType_ = 0;
    std::vector<Column> inCols_;
    std::vector<uint8_t> inBuf_;
    BlobStore inBlobs_;
    unsigned outLength_ = 0;
    std::vector<int> blobColumns_;
    std::unique_ptr<api::Status> fetchStatus_; // reused for every row
    api::Status& fetchStatus();
};

class Statement : public Dsql
{
public:
    using Dsql::Dsql;
    // runs the statement; a select (or RETURNING) fills the fields with its first row.
    // Returns false when an error handler suppressed the error.
    bool execute();
    bool execSQL() { return execute(); }
    qint64 rowsAffected() const { return rows_; }
    bool hasRow() const { return hasRow_; }
    const uint8_t* currentRow() const override { return hasRow_ ? out_.data() : nullptr; }
    // a lost connection may take what the statement wrote without harm, so it is no write by
    // a plain statement (Transaction::noteStatementWrite): a data set's post or delete (the
    // data set takes it up again), or an unchanged write that only locks a row
    void setLostWithoutHarm(bool w) { lostWithoutHarm_ = w; }

private:
    std::vector<uint8_t> out_;
    bool hasRow_ = false;
    bool lostWithoutHarm_ = false;
    qint64 rows_ = 0;
};

// forward-only, read-only result
class Cursor : public Dsql, public TransactionClient
{
public:
    using Dsql::Dsql;
    ~Cursor() override;

    void open(); // opens and fetches the first row
    void first() { open(); }
    bool next(); // false at the end
    bool eof() const { return !hasRow_; }
    bool active() const { return bool(cursor_) || hasRow_; }
    void close() noexcept;
    // the rows fetched so far
    qint64 fetchedCount() const { return fetched_; }
    const uint8_t* currentRow() const override { return hasRow_ ? row_.data() : nullptr; }

    void transactionEnding(bool retaining) override;
    void transactionGone() override;
    bool holdsCursor() const override { return bool(cursor_); }
    bool resultOpen() const override { return bool(cursor_); }

protected:
    void sqlChanged() override { close(); }

private:
    OpenCursor cursor_ { *this };
    std::vector<uint8_t> row_;
    bool hasRow_ = false;
    qint64 fetched_ = 0;
};

// Closes cursors when the scope ends, also after an exception.
class CloseAtEnd
{
public:
    CloseAtEnd(std::initializer_list<Cursor*> cursors)
        : cursors_(cursors)
    {
    }
    explicit CloseAtEnd(Cursor& cursor)
        : cursors_ { &cursor }
    {
    }
    ~CloseAtEnd()
    {
        for (Cursor* c : cursors_)
            c->close();
    }
    CloseAtEnd(const CloseAtEnd&) = delete;
    CloseAtEnd& operator=(const CloseAtEnd&) = delete;

private:
    std::vector<Cursor*> cursors_;
};

} // namespace fb
