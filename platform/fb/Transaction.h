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
};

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
    bool started() const { return tra_ != nullptr; }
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

    Firebird::ITransaction* handle(); // starts when needed
    // grows whenever the transaction starts, ends or returns to a savepoint: rows read in one
    // round of a snapshot transaction read the same again within that round unless it wrote them
    unsigned round() const { return round_; }

    // internal
    void attach(TransactionClient* c);
    void detach(TransactionClient* c);
    void connectionClosing(); // rolls back without raising
    bool handleError(const Error& e); // true: raise

private:
    friend class Connection;
    void finish(bool commit, bool retaining);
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
    std::vector<TransactionClient*> clients_;
};

} // namespace fb
