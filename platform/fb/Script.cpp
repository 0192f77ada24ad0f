/*
 * Cuts a script into statements, gives each one a kind and runs them in order. The whole text is
 * split before anything runs, so an unclosed comment or literal stops a script before its first
 * statement. The kind comes from a normalised copy of the text, while the server gets the text as
 * written or as a hook returns it. A running count of SQL statements ties the resume point, the
 * hooks and the commit notes together, so all of them must number statements the same way.
 */
#include "platform/fb/Script.h"

#include "platform/fb/Statement.h"

#include <firebird/Interface.h>

#include <QRegularExpression>

namespace fb {

// Only the addresses are kept, so both objects must outlive the script. A null transaction means
// the connection's default one, looked up at each use.
Script::Script(Connection& connection, Transaction* transaction)
    : conn_(&connection)
    , tra_(transaction)
{
}

namespace {

// the statement text without leading comments and blanks
QString stripLeading(const QString& s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Comments and blanks may alternate, so each comment found sends the loop back to skipping
    // blanks.
    for (;;) {
        while (i < n && s[i].isSpace())
            ++i;
        const SqlSpan span = sqlSpanAt(s, i);
        if (span.kind != SqlSpan::Kind::LineComment && span.kind != SqlSpan::Kind::BlockComment)
            break;
        i = span.end;
    }
    return s.mid(i);
}

void classify(Script::Item& item)
{
    // Runs of blanks become one space and letters become capitals, which lets the patterns below
    // stay plain: "set  autoddl\n off" is matched as "SET AUTODDL OFF". The item's own text is not
    // changed.
    const QString t = stripLeading(item.text).simplified().toUpper();
    static const QRegularExpression commit(QStringLiteral("^COMMIT( WORK)?$"));
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK( WORK)?$"));
    // Just 1 and 3 match; "SET SQL DIALECT 2" falls through to Sql and is sent to the server.
    static const QRegularExpression dialect(QStringLiteral("^SET SQL DIALECT ([13])$"));
    static const QRegularExpression autoddl(QStringLiteral("^SET AUTODDL( (ON|OFF))?$"));
    static const QRegularExpression ignored(
        QStringLiteral("^SET "
                       "(NAMES|ECHO|BAIL|LIST|STATS|WARNINGS|HEADING|PLAN|PLANONLY|TIME|COUNT|BLOBDISPLAY|ROWCOUNT|"
                       "WIDTH|SQLDA_DISPLAY|EXEC_PATH_DISPLAY|EXPLAIN|MAXROWS|PER_TABLE_STATS)\\b"));
    static const QRegularExpression connect(QStringLiteral("^(CONNECT|CREATE DATABASE|CREATE SCHEMA)\\b"));
    QRegularExpressionMatch m;
    if (t.isEmpty())
        item.kind = Script::Kind::Ignored;
    else if (commit.match(t).hasMatch())
        item.kind = Script::Kind::Commit;
    else if (rollback.match(t).hasMatch())
        item.kind = Script::Kind::Rollback;
    else if ((m = dialect.match(t)).hasMatch()) {
        item.kind = Script::Kind::SetDialect;
        item.value = m.captured(1).toInt();
    } else if ((m = autoddl.match(t)).hasMatch()) {
        item.kind = Script::Kind::SetAutoDdl;
        // A bare "SET AUTODDL" leaves the second group empty, which is not "OFF" and so gives 1,
        // as ON does.
        item.value = m.captured(2) != QLatin1String("OFF");
    } else if (ignored.match(t).hasMatch())
        item.kind = Script::Kind::Ignored;
    else if (connect.match(t).hasMatch())
        item.kind = Script::Kind::ConnectOrCreate;
    else
        item.kind = Script::Kind::Sql;
}

} // namespace

std::vector<Script::Item> Script::split(const QString& s)
{
    std::vector<Item> items;
    QString term = QStringLiteral(";");
    const qsizetype n = s.size();
    qsizetype i = 0;
    int line = 1;
    // Moves the running line number on, so each stretch of text must be passed exactly once and in
    // order.
    auto lineAt = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            if (s[k] == QLatin1Char('\n'))
                ++line;
    };
    static const QRegularExpression setTerm(
        QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    while (i < n) {
        // skip blanks between statements (comments stay with the statement that follows)
        qsizetype start = i;
        while (start < n && s[start].isSpace())
            ++start;
        lineAt(i, start);
        if (start >= n)
            break;
        int startLine = line;
        qsizetype j = start;
        bool found = false;
        while (j < n) {
            // Tested before the terminator, so that one inside a comment or literal does not end
            // the statement: "select ';' from t;" is cut at the last character only.
            if (const SqlSpan span = sqlSpanAt(s, j); span.kind != SqlSpan::Kind::None) {
                if (!span.closed)
                    throw Error(
                        (span.kind == SqlSpan::Kind::BlockComment ? QStringLiteral("unterminated comment at line %1")
                                                                  : QStringLiteral("unterminated literal at line %1"))
                            .arg(startLine));
                j = span.end;
            } else if (QStringView(s).mid(j, term.size()) == term) {
                found = true;
                break;
            } else {
                ++j;
            }
        }
        Item item;
        item.text = s.mid(start, j - start);
        item.position = int(start);
        item.line = startLine;
        item.end = int(found ? j + term.size() : n);
        lineAt(start, item.end);
        i = item.end;
        const QString body = stripLeading(item.text);
        if (body.trimmed().isEmpty())
            continue; // comments only
        QRegularExpressionMatch m = setTerm.match(body);
        if (m.hasMatch()) {
            // Applies from the next statement on, so "SET TERM ^ ;" still ends with the old
            // terminator. The pattern demands at least one character; an empty terminator would
            // match everywhere and the loop would not advance.
            term = m.captured(1);
            continue;
        }
        classify(item);
        items.push_back(std::move(item));
    }
    return items;
}

int Script::sqlStatementCount(const std::vector<Item>& items)
{
    int n = 0;
    for (const Item& i : items)
        n += i.kind == Kind::Sql ? 1 : 0;
    return n;
}

// No commit follows the last item, so work done after the script's last commit is left to the
// caller.
void Script::execute()
{
    position_ = 0;
    executed_ = 0;
    std::vector<Item> items = split(sql_);
    const int savedDialect = conn_->sqlDialect();
    // Puts the connection's dialect back on a normal end and on an exception alike.
    struct DialectGuard
    {
        Connection* c;
        int d;
        ~DialectGuard() { c->setSqlDialect(d); }
    } guard { conn_, savedDialect };
    // A copy, so SET AUTODDL in the script lasts for this run only.
    bool autoDdl = autoDdl_;
    int sqlDone = 0; // SQL statements passed, run or skipped
    auto commit = [&] {
        if (beforeCommit && transaction().started())
            beforeCommit(sqlDone);
        transaction().commit();
    };
    for (const Item& item : items) {
        position_ = item.position;
        if (onProgress)
            onProgress(position_);
        // With a resume point of 2, the script A; COMMIT; B; C; skips A and B, still commits, and
        // runs C as number 2.
        if (item.kind == Kind::Sql && sqlDone < resumePoint_) {
            ++sqlDone;
            continue;
        }
        try {
            switch (item.kind) {
            case Kind::Commit:
                commit();
                break;
            case Kind::Rollback:
                transaction().rollback();
                break;
            case Kind::SetDialect:
                conn_->setSqlDialect(item.value);
                break;
            case Kind::SetAutoDdl:
                autoDdl = item.value != 0;
                break;
            case Kind::Ignored:
                break;
            case Kind::ConnectOrCreate:
                if (!skipConnect_)
                    throw Error(QStringLiteral("CONNECT and CREATE DATABASE are not supported in scripts"));
                break;
            case Kind::Sql: {
                if (beforeStatement)
                    beforeStatement(sqlDone);
                const QString text = statementText ? statementText(item.text) : item.text;
                if (text.isEmpty()) {
                    ++sqlDone;
                    break;
                }
                Statement st(*conn_, &transaction());
                st.setParamCheck(false);
                st.setSql(text);
                st.execute();
                // Counted before the automatic commit, so the number handed to beforeCommit
                // includes this statement.
                ++sqlDone;
                if (autoDdl && st.statementType() == isc_info_sql_stmt_ddl)
                    commit();
                break;
            }
            }
        } catch (const ScriptError&) {
            throw;
        } catch (const Error& e) {
            // Failures of COMMIT, ROLLBACK and the hooks are also given the place of their item.
            throw ScriptError(e, item.text, item.position, item.line);
        }
        ++executed_;
    }
    position_ = int(sql_.size());
    if (onProgress)
        onProgress(position_);
}

} // namespace fb
