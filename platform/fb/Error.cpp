/*
 * Composes the text and code list of the database layer's exceptions. The base class needs its
 * text before any member exists, so the helpers work on the constructor's arguments: lost
 * connections and lost writes get a fixed wording, the rest goes through format(). ScriptError
 * adds the statement to its cause's text.
 */
#include "platform/fb/Error.h"

#include "platform/fb/ConnectionLost.h"

#include <algorithm>

namespace fb {

namespace {

std::vector<long> withCode(long code, std::vector<long> codes)
{
    if (codes.empty() && code != 0)
        codes.push_back(code);
    return codes;
}

// a lost connection and writes lost with it are said in the program's words: the user reads
// this text as it is
std::string errorText(long code, const QString& serverText, const std::vector<long>& codes)
{
    if (connectionLost(codes))
        return connectionLostText().toStdString();
    if (writesLost(codes))
        return writesLostText().toStdString();
    return Error::format(code, serverText);
}

} // namespace

std::string Error::format(long code, const QString& serverText)
{
    QString t = QStringLiteral("ISC ERROR CODE:%1\nISC ERROR MESSAGE:\n%2").arg(code).arg(serverText);
    return t.toStdString();
}

// The text is built from a copy of codes, so the later move still finds the list whole. The body
// repeats withCode()'s fallback for the member, so hasCode(code) holds with an empty list too.
Error::Error(long code, const QString& serverText, std::vector<long> codes, int sqlCode)
    : std::runtime_error(errorText(code, serverText, withCode(code, codes)))
    , code_(code)
    , codes_(std::move(codes))
    , sqlCode_(sqlCode)
    , serverText_(serverText)
{
    if (codes_.empty() && code_ != 0)
        codes_.push_back(code_);
}

Error::Error(const QString& text)
    : std::runtime_error(format(0, text))
    , serverText_(text)
{
}

bool Error::hasCode(long c) const
{
    return std::find(codes_.begin(), codes_.end(), c) != codes_.end();
}

static QString scriptText(const Error& cause, const QString& statement, int line)
{
    // Starts from serverText(), not what(), so the code header is not doubled.
    QString s = cause.serverText();
    s += QStringLiteral("\nStatement at line %1:\n%2").arg(line).arg(statement.left(2000));
    return s;
}

ScriptError::ScriptError(const Error& cause, const QString& statement, int position, int line)
    : Error(cause.code(), scriptText(cause, statement, line), cause.codes(), cause.sqlCode())
    , statement_(statement)
    , position_(position)
    , line_(line)
{
}

} // namespace fb
