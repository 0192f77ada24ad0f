#pragma once
// Content lines of iCalendar and vCard files: "NAME;PARAM=x:value" lines of at most 75
// octets of UTF-8, longer ones folded onto continuation lines that begin with a blank, and
// the escapes of a text value (backslash, ";", ",", line breaks as "\n").
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace rtl {

// one unfolded line taken apart: "group.NAME;PARAM=x;BARE:value"
struct ContentLine
{
    QString group;
    QString name; // upper case
    // parameters in their order: names upper case, values as written (quotes kept, a bare
    // parameter's value null)
    std::vector<std::pair<QString, QString>> params;
    QString value; // escapes kept

    // the value of the first parameter of that name without its quotes; null when there is none
    QString param(const QString& name) const;
};

// the parts of a line; nullopt when it has no colon outside double quotes or no name
std::optional<ContentLine> contentLineParts(const QString& line);

// a text value escaped for a content line; control characters other than the tab are dropped
QString contentLineText(const QString& text);
// the text of an escaped value ("\n" and "\N" a line break, "\x" the character x)
QString contentLineTextRead(const QString& value);
// appends the line with its CR LF, folded at 75 octets without splitting a UTF-8 sequence
void appendContentLine(QByteArray& out, const QString& line);
// the unfolded lines of a file (CR LF, LF or CR; a break followed by a blank or a tab
// continues the line), blank lines left out; bytes that are no UTF-8 are read as the
// Windows code page older programs wrote
QStringList contentLinesRead(const QByteArray& file);

} // namespace rtl
