/*
 * Reads the text of an SQL statement by scanning it left to right, without a full parser.
 * sqlSpanAt is the shared step: it tells whether a literal, quoted name or comment begins at a
 * position and where it ends, so the scanning loops step over such text whole and never take its
 * contents for syntax. On top of it, parseParams turns named parameters into question marks,
 * executeBlockHeadLength finds where the head of an EXECUTE BLOCK stops, and isPlainSelect looks
 * for words that rule a select out. Nothing is kept between calls, and keywords match in either
 * case.
 */
#include "platform/fb/StatementText.h"

#include <QRegularExpression>

namespace fb {

SqlSpan sqlSpanAt(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    SqlSpan span;
    span.end = i;
    if (i >= n)
        return span;
    const QChar c = sql[i];
    const bool pair = i + 1 < n;
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        span.kind = c == QLatin1Char('"') ? SqlSpan::Kind::QuotedName : SqlSpan::Kind::Literal;
        // For 'it''s' the search finds the quote at 3, sees its twin at 4 and goes on from 5; the
        // quote at 6 has no twin, so end is 7.
        for (qsizetype j = i + 1;; j += 2) { // each step passes a doubled quote
            j = sql.indexOf(c, j);
            if (j < 0) {
                span.end = n;
                span.closed = false;
                break;
            }
            if (j + 1 >= n || sql[j + 1] != c) {
                span.end = j + 1;
                break;
            }
        }
    } else if (pair && c == QLatin1Char('-') && sql[i + 1] == QLatin1Char('-')) {
        span.kind = SqlSpan::Kind::LineComment;
        // The line break stays outside the span, so a caller that copies spans handles it as
        // ordinary text and the comment still ends there.
        const qsizetype j = sql.indexOf(QLatin1Char('\n'), i + 2);
        span.end = j < 0 ? n : j;
    } else if (pair && c == QLatin1Char('/') && sql[i + 1] == QLatin1Char('*')) {
        span.kind = SqlSpan::Kind::BlockComment;
        const qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
        span.end = j < 0 ? n : j + 2;
        span.closed = j >= 0;
    }
    return span;
}

ParsedSql parseParams(const QString& sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        // A span that is found ends after i, so the loop moves on. It is copied unchanged: "ID =
        // :id and X = ':y'" becomes "ID = ? and X = ':y'" with the single name ID.
        if (const SqlSpan span = sqlSpanAt(sql, i); span.kind != SqlSpan::Kind::None) {
            out.sql += QStringView(sql).mid(i, span.end - i);
            i = span.end;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('$')))
                ++j;
            // One entry goes in for each question mark, repeats included, so position in names
            // matches position in the SQL. Upper case makes :id and :Id the same name.
            out.names.push_back(sql.mid(i + 1, j - i - 1).toUpper());
            out.sql += QLatin1Char('?');
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

qsizetype executeBlockHeadLength(const QString& sql)
{
    static const QRegularExpression head(
        QStringLiteral("^\\s*EXECUTE\\s+BLOCK\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch())
        return 0;
    const qsizetype n = sql.size();
    int depth = 0;
    auto identifier = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    for (qsizetype i = m.capturedEnd(); i < n;) {
        const QChar c = sql[i];
        if (const SqlSpan span = sqlSpanAt(sql, i); span.kind != SqlSpan::Kind::None) {
            i = span.end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (identifier(c)) {
            qsizetype j = i;
            while (j < n && identifier(sql[j]))
                ++j;
            // Only a whole word outside parentheses counts, so the AS of a cast in a parameter's
            // default is passed over. In "execute block (x int = :x) as begin end" the result is
            // 27, the index of "as". Without such a word the result is 0, as for another
            // statement.
            if (depth == 0 && sql.mid(i, j - i).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
                return i;
            i = j;
        } else {
            ++i;
        }
    }
    return 0;
}

bool isPsqlDefinition(const QString& sql)
{
    // Runs of white space become one blank, so EXECUTE and BLOCK on separate lines still match.
    // The blank that ends the other heads keeps a longer word such as SETTING from matching SET.
    const QString t = sql.trimmed().left(64).toUpper().simplified();
    static const char* heads[] = { "CREATE ", "ALTER ", "RECREATE ", "EXECUTE BLOCK", "DECLARE ", "SET " };
    for (const char* h : heads)
        if (t.startsWith(QLatin1String(h)))
            return true;
    return false;
}

bool isPlainSelect(const QString& sql)
{
    const qsizetype n = sql.size();
    bool head = true; // before the first word
    QString previous;
    auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    // Takes the words in order and returns false as soon as one rules the statement out. The first
    // must be SELECT or WITH; previous is kept only to recognise LOCK directly after WITH.
    auto word = [&](const QString& w) {
        if (head) {
            head = false;
            if (w != QLatin1String("SELECT") && w != QLatin1String("WITH"))
                return false;
        }
        if (w.startsWith(QLatin1String("MON$")) || w == QLatin1String("CURRENT_TRANSACTION"))
            return false;
        if (previous == QLatin1String("WITH") && w == QLatin1String("LOCK"))
            return false;
        previous = w;
        return true;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (const SqlSpan span = sqlSpanAt(sql, i); span.kind != SqlSpan::Kind::None) {
            if (span.kind == SqlSpan::Kind::QuotedName) {
                const qsizetype close = span.closed ? span.end - 1 : span.end;
                // The name is passed without its quotes and with doubled quotes made single, but
                // not in upper case, since quoted names are case-sensitive. A quoted
                // "MON$ATTACHMENTS" is therefore refused like the bare one.
                if (!word(sql.mid(i + 1, close - i - 1).replace(QLatin1String("\"\""), QLatin1String("\""))))
                    return false;
            } else if (span.kind == SqlSpan::Kind::Literal) {
                previous.clear();
            }
            i = span.end;
        } else if (wordChar(c)) {
            qsizetype j = i;
            while (j < n && wordChar(sql[j]))
                ++j;
            if (!word(sql.mid(i, j - i).toUpper()))
                return false;
            i = j;
        } else {
            if (head && c != QLatin1Char('(') && !c.isSpace())
                return false;
            if (!c.isSpace())
                previous.clear();
            ++i;
        }
    }
    // Text with no word in it, empty or only comments, is not a select.
    return !head;
}

} // namespace fb
