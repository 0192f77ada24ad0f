#pragma once
// A database connection: local (the embedded engine opens the file by its path) or over
// TCP ("host/5143:path"). Several transactions can run on one connection.
#include "platform/fb/Error.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class IStatement;
}

namespace fb {

class Transaction;
class Events;
struct PreparedShape; // what a statement object read of a prepared statement (Statement.cpp)

enum class Protocol { Local, Tcp };

// what a live data set needs to know about a table
struct TableInfo
{
    QStringList keyFields; // primary key columns (empty when the table has none)
    QStringList writableFields; // stored columns (not computed)
};

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // where: protocol, server ("host" or "host/port"), the database path on that server
    Protocol protocol() const { return protocol_; }
    void setProtocol(Protocol p) { protocol_ = p; }
    const QString& server() const { return server_; }
    void setServer(const QString& s) { server_ = s; }
    const QString& databaseName() const { return database_; }
    void setDatabaseName(const QString& path) { database_ = path; }
    // "host/5143:/path/db.fdb" (TCP) or "/path/db.fdb" (local)
    QString connectString() const;
    void setConnectString(const QString& s);

    // who and how
    const QString& userName() const { return user_; }
    void setUserName(const QString& u) { user_ = u; }
    const QString& password() const { return password_; }
    void setPassword(const QString& p) { password_ = p; }
    const QString& roleName() const { return role_; }
    void setRoleName(const QString& r) { role_ = r; }
    const QString& charSet() const { return charSet_; }
    void setCharSet(const QString& c) { charSet_ = c; }
    int sqlDialect() const { return dialect_; }
    void setSqlDialect(int d) { dialect_ = d; }
    // the write mode a connect() gives the database for good (forced writes on or off);
    // off by default: a connect leaves the database's mode as it is
    void setWriteModeOnConnect(bool set, bool forcedWrites)
    {
        setWriteMode_ = set;
        forcedWritesOnConnect_ = forcedWrites;
    }

    // handlers
    std::function<void(Connection&)> beforeConnect;
    std::function<void(Connection&)> afterConnect;
    std::function<void(Connection&)> beforeDisconnect;
    std::function<void(Connection&)> afterDisconnect;
    // every database error of statements on this connection passes here (after the
    // transaction's own handler); clearing raise suppresses the error
    std::function<void(const Error&, bool& raise)> onError;
    // A statement met a lost connection (connectionLost) where nothing of the lost attachment
    // needs keeping: no transaction of the connection holds writes it has not committed, and
    // the statement stands on its own (its transaction had not begun, commits each statement
    // or only reads, or the statement is a plain select). The handler may take the connection
    // up again (reconnect) and return true: the statement then runs once more, on the new
    // attachment. False or an exception lets the error of the lost connection pass on (to the
    // handlers above). It is not called again while it runs.
    std::function<bool(Connection&)> reconnectWhenLost;

    void connect();
    void disconnect();
    // internal (reconnect): disconnect() of an attachment whose server went away; the data sets
    // that posted rows in its open transactions hear that the server never kept them
    void disconnectLost();
    bool connected() const { return att_ != nullptr; }
    // creates the database file from the settings (charset becomes its default
    // character set, the dialect its SQL dialect) and stays connected
    // forcedWrites false: the engine does not sync each page write (test databases)
    void createDatabase(int pageSize = 8192, bool forcedWrites = true);
    void dropDatabase();

    Transaction& defaultTransaction();
    // the read-only read-committed transaction that plain selects of auto-commit transactions
    // read in (see Transaction::readsApart); made on first use and kept open
    Transaction& readTransaction();
    // statement texts that the read transaction refused as writes (a selectable procedure
    // that writes): they read in their own transaction from then on
    bool writesWhenRead(const QByteArray& text) const { return writingSelects_.contains(text); }
    void noteWritesWhenRead(const QByteArray& text) { writingSelects_.insert(text); }

    // the database file name as the server reports it
    QString databaseFileName();
    // one entry per attachment to this database (the own included)
    QStringList userList();
    int attachmentCount() { return int(userList().size()); }
    int databaseSqlDialect();
    // next value of a generator
    qint64 genId(const QString& generator, qint64 step = 1);
    // forgets cached table information (keys of live data sets) and the kept statements
    void flushSchemaCache()
    {
        tables_.clear();
        dropPrepared();
    }
    const TableInfo& tableInfo(const QString& relation);

    // runs one statement in the default transaction (no parameters)
    void executeImmediate(const QString& sql);

    Firebird::IAttachment* handle() const { return att_; }
    // grows with every connect; prepared statements of an older one are stale
    unsigned generation() const { return generation_; }
    // expires when the connection object goes away (statements then only let go)
    std::weak_ptr<int> lifeToken() const { return life_; }
    Firebird::IAttachment* attachment(); // throws when not connected

    // internal: prepared statements a statement object let go, kept for the next one with
    // the same text (a prepare costs the server more than most executions), together with
    // what the statement object read of their messages (its shape), which it need not read
    // again. Taken out exclusively; the oldest go beyond a limit, all of them at a
    // disconnect and before a statement that changes the metadata.
    Firebird::IStatement* takePrepared(const QByteArray& text, std::shared_ptr<const PreparedShape>* shape = nullptr);
    void keepPrepared(
        const QByteArray& text, Firebird::IStatement* statement, std::shared_ptr<const PreparedShape> shape = {});
    void dropPrepared() noexcept;
    // grows with every dropPrepared: a statement prepared before is not kept
    unsigned preparedGeneration() const { return preparedGeneration_; }

    // internal: error routing, transaction and events registry
    bool shouldRaise(const Error& e, Transaction* t);
    // where no transaction holds writes, reconnectWhenLost: true when the connection was taken
    // up again and the statement that met the lost connection may run once more
    bool takeUpAfterLoss();
    void registerTransaction(Transaction* t);
    void unregisterTransaction(Transaction* t);
    void registerEvents(Events* e);
    void unregisterEvents(Events* e);

private:
    void disconnect(bool lost);
    std::vector<uint8_t> buildDpb(bool create, int pageSize, bool forcedWrites = true) const;

    Protocol protocol_ = Protocol::Local;
    QString server_, database_, user_ = QStringLiteral("SYSDBA"), password_, role_,
                                charSet_ = QStringLiteral("ISO8859_1");
    int dialect_ = 3;
    bool setWriteMode_ = false, forcedWritesOnConnect_ = true;
    unsigned generation_ = 0;
    bool takingUp_ = false; // reconnectWhenLost runs
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    Firebird::IAttachment* att_ = nullptr;
    std::vector<Transaction*> transactions_;
    std::vector<Events*> events_;
    std::map<QString, TableInfo> tables_;
    struct Prepared
    {
        QByteArray text;
        Firebird::IStatement* statement;
        std::shared_ptr<const PreparedShape> shape;
    };
    std::list<Prepared> prepared_; // the latest first
    unsigned preparedGeneration_ = 0;
    QSet<QByteArray> writingSelects_;
    std::unique_ptr<Transaction> default_; // last: registers itself with the lists above
    std::unique_ptr<Transaction> reads_;
};

// Ends the client library's work in this process: the embedded engine stops its threads and
// closes its files. For the end of a program (a test program before its leak check stops
// every thread); no connection is used afterwards.
void shutdownClient();

} // namespace fb
