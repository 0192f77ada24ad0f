#pragma once
// Reading a statement's text before it goes to the server: its literals, quoted names and
// comments, its :NAME parameters, and whether it is a plain select.
#include <QString>

#include <vector>

namespace fb {

// Text that whoever reads a statement steps over whole: a string literal or quoted name
// ('...' or "...", a doubled quote standing for itself inside), a line comment (--, up to
// its line break) or a block comment (/* */).
struct SqlSpan
{
    enum class Kind { None, Literal, QuotedName, LineComment, BlockComment };
    Kind kind = Kind::None;
    qsizetype end = 0; // one past the span (a line comment ends before its line break)
    bool closed = true; // false for a literal or block comment that runs to the end of the text
};
// the span that begins at i; Kind::None (and end == i) where none begins there
SqlSpan sqlSpanAt(const QString& sql, qsizetype i);

// :NAME parameters of a statement text, replaced by "?"
struct ParsedSql
{
    QString sql;
    std::vector<QString> names; // name per "?" in order (a name may repeat)
    bool plainSelect = false; // see isPlainSelect
};
ParsedSql parseParams(const QString& sql);
// statements whose ":x" are PSQL variables, not parameters
bool isPsqlDefinition(const QString& sql);
// a SELECT (or WITH ... SELECT) that neither locks rows (WITH LOCK) nor reads what belongs to
// its transaction (the monitoring tables' snapshot, CURRENT_TRANSACTION): it may read in any
// read-committed transaction. What its procedures and functions do shows only when it runs.
bool isPlainSelect(const QString& sql);
// the head of an EXECUTE BLOCK (up to the AS before its declarations and body), where its
// input parameters take values as ":NAME" like any statement's; 0 for another statement
qsizetype executeBlockHeadLength(const QString& sql);

} // namespace fb
