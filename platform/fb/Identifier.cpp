/*
 * Checks names that go into SQL text and quotes them where the dialect allows it. sqlName picks
 * the way: from dialect 3 on the name is quoted, below that it has to pass as a plain identifier.
 */
#include "platform/fb/Identifier.h"

#include "platform/fb/Error.h"

#include <algorithm>

namespace fb {

namespace {

bool isAsciiLetter(QChar c)
{
    // Explicit ranges are used because QChar::isLetter would also accept letters such as Ä.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isNameCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

} // namespace

bool isPlainIdentifier(QStringView name)
{
    return !name.isEmpty() && name.size() <= kMaxIdentifierLength && isAsciiLetter(name.front())
        && std::all_of(name.begin(), name.end(), isNameCharacter);
}

bool isPlainMetadataName(QStringView name)
{
    return isPlainIdentifier(name)
        && std::none_of(name.begin(), name.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

QString quoteIdentifier(QStringView name)
{
    const bool control
        = std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    // The length is checked before quoting, so doubled and enclosing quotes do not count towards
    // the limit.
    if (name.isEmpty() || name.size() > kMaxIdentifierLength || control)
        throw Error(QStringLiteral("invalid name %1").arg(name));
    QString quoted = name.toString();
    // Doubling keeps a quote inside the name from ending it early.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString sqlName(QStringView name, int dialect)
{
    if (dialect >= 3)
        return quoteIdentifier(name);
    if (!isPlainIdentifier(name))
        throw Error(QStringLiteral("invalid name %1").arg(name));
    return name.toString();
}

} // namespace fb
