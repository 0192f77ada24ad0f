/*
 * Cuts and converts texts and seals passwords with rtl::SecretStore. The three cutters that take a
 * delimiter share one helper, which reports whether the delimiter can match; if it can't, they go
 * the same way as for a delimiter that was not found. The password routines without a folder pass
 * the program folder, looked up on each call, to those with one.
 */
#include "velmaro/core/routines/MyStringRoutines.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/rtl/SecretStore.h"

#include <algorithm>

namespace {
// the delimiter as one character; only a one-character text can match
QChar delimiterChar(const QString& delimiter, bool& usable)
{
    // When usable is false the returned null character is only a filler and must not be searched
    // for, since a text may contain that character itself.
    usable = delimiter.size() == 1;
    return usable ? delimiter[0] : QChar();
}
} // namespace

QString MyLeftS(const QString& text, int count)
{
    // QString::left returns the whole text for a negative count, so the guard is needed to get an
    // empty one.
    if (count <= 0)
        return {};
    return text.left(count);
}

QString MyRightS(const QString& text, int count)
{
    if (count <= 0)
        return {};
    return text.right(count);
}

QString MyMidS(const QString& text, int start, int count)
{
    if (count <= 0)
        return {};
    // positions start + 1 .. start + count, limited to the text
    const qint64 from = std::max<qint64>(start, 0);
    // The sum is formed in 64 bits because start 2 with count INT_MAX would overflow an int; for
    // "Datum" it is then limited to 5. A start of -2 with count 4 gives from 0 and to 2, hence
    // "Da".
    const qint64 to = std::min<qint64>(qint64(start) + count, text.size());
    if (to <= from)
        return {};
    return text.mid(qsizetype(from), qsizetype(to - from));
}

QString MyLeftUntilS(const QString& text, const QString& delimiter)
{
    bool usable;
    const QChar d = delimiterChar(delimiter, usable);
    const qsizetype i = usable ? text.indexOf(d) : -1;
    return i < 0 ? text : text.left(i);
}

QString MyRightUntilS(const QString& text, const QString& delimiter)
{
    bool usable;
    const QChar d = delimiterChar(delimiter, usable);
    const qsizetype i = usable ? text.lastIndexOf(d) : -1;
    return i < 0 ? text : text.mid(i + 1);
}

QString MyRightFromS(const QString& text, const QString& delimiter)
{
    bool usable;
    const QChar d = delimiterChar(delimiter, usable);
    const qsizetype i = usable ? text.indexOf(d) : -1;
    return i < 0 ? QString() : text.mid(i + 1);
}

QString MySubstS(const QString& text, QChar oldChar, QChar newChar)
{
    QString out = text;
    out.replace(oldChar, newChar);
    return out;
}

QString MyCleanS(const QString& text, QChar removed)
{
    QString out = text;
    out.remove(removed);
    return out;
}

bool alsInt(const QString& text, int& wert)
{
    bool ok = false;
    // The result goes through v because toInt returns 0 on failure, also for numbers too large for
    // an int, and wert must then keep its value.
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        wert = v;
    return ok;
}

int intOder(const QString& text, int fallback)
{
    int v = 0;
    return alsInt(text, v) ? v : fallback;
}

QString PasswordVerschluesseln(const QString& plain, const QString& keyFolder)
{
    if (plain.isEmpty())
        return {};
    return rtl::SecretStore(keyFolder).seal(plain.toUtf8());
}

QString PasswordEntschluesseln(const QString& scrambled, const QString& keyFolder)
{
    if (scrambled.isEmpty())
        return {};
    const QByteArray plain = rtl::SecretStore(keyFolder).open(scrambled);
    return QString::fromUtf8(plain);
}

QString PasswordVerschluesseln(const QString& plain)
{
    return PasswordVerschluesseln(plain, rtl::programFolder(rtl::VelmaroHomeVariable));
}

QString PasswordEntschluesseln(const QString& scrambled)
{
    return PasswordEntschluesseln(scrambled, rtl::programFolder(rtl::VelmaroHomeVariable));
}
