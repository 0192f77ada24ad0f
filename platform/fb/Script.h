#pragma once
// Runs SQL scripts: statements separated by the terminator (";" or the one chosen with
// "SET TERM x ;"), comments, "COMMIT [WORK];" and "ROLLBACK [WORK];" (which end the
// script's transaction at that point), "SET SQL DIALECT n", "SET AUTODDL ON|OFF" and the
// display settings of the interactive tool (ignored). A failing statement raises a
// ScriptError naming its position and line; what was committed before stays.
#include "platform/fb/Connection.h"
#include "platform/fb/Error.h"
#include "platform/fb/Transaction.h"

#include <QString>

#include <functional>
#include <vector>

namespace fb {

class Script
{
public:
    enum class Kind { Sql, Commit, Rollback, SetDialect, SetAutoDdl, Ignored, ConnectOrCreate };
    struct Item
    {
        Kind kind = Kind::Sql;
        QString text; // the statement without its terminator
        int position = 0; // character offset of its start in the script
        int end = 0; // offset behind its terminator
        int line = 1; // line of its start (1-based)
        int value = 0; // dialect, or autoddl on/off
    };

    explicit Script(Connection& connection, Transaction* transaction = nullptr);

    Connection& connection() const { return *conn_; }
    Transaction& transaction() const { return tra_ ? *tra_ : conn_->defaultTransaction(); }
    void setTransaction(Transaction* t) { tra_ = t; }

    const QString& sql() const { return sql_; }
    void setSql(const QString& s) { sql_ = s; }
    void addSql(const QString& line) { sql_ += sql_.isEmpty() ? line : QLatin1Char('\n') + line; }
    void clear() { sql_.clear(); }

    // commit after every DDL statement (off: only where the script says COMMIT)
    void setAutoDDL(bool on) { autoDdl_ = on; }
    // CONNECT and CREATE DATABASE are skipped instead of failing
    void setSkipConnectStatements(bool on) { skipConnect_ = on; }

    // Resuming a script that was cut off: the first n SQL statements count as done and
    // are skipped; COMMIT, ROLLBACK and the SET commands still take effect in order.
    // The caller learns how far a run got through beforeCommit, which runs on the
    // script's transaction just before each commit the script makes, so a note written
    // there is committed together with the statements it counts.
    void setResumePoint(int statementsDone) { resumePoint_ = statementsDone; }
    std::function<void(int statementsDone)> beforeCommit;
    // called before each SQL statement that runs, with its number (0-based among the
    // script's SQL statements); may throw to cut the run off at that point
    std::function<void(int statement)> beforeStatement;
    // called before each SQL statement that runs, after beforeStatement, with its text;
    // returns the text to run instead (an empty text leaves the statement out, and it
    // counts as done)
    std::function<QString(const QString& text)> statementText;
    // the number of SQL statements of the script
    static int sqlStatementCount(const std::vector<Item>& items);

    // runs the script; throws ScriptError at the first failing statement
    void execute();
    // character offset reached (the start of the statement running, or the end)
    int position() const { return position_; }
    int statementsExecuted() const { return executed_; }
    // called before each statement with the character offset of its start
    std::function<void(int position)> onProgress;

    // splits a script (exposed for tests and progress bars); throws on an unclosed comment or literal
    static std::vector<Item> split(const QString& script);

private:
    Connection* conn_;
    Transaction* tra_;
    QString sql_;
    bool autoDdl_ = false;
    bool skipConnect_ = false;
    int position_ = 0;
    int executed_ = 0;
    int resumePoint_ = 0;
};

} // namespace fb
