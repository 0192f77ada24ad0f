#pragma once
// SQL names (tables, columns, generators, savepoints) that must be written into a
// statement's text instead of being bound as parameters. One rule for the whole program.
#include <QString>
#include <QStringView>

namespace fb {

// the longest name the server keeps in its metadata
inline constexpr qsizetype kMaxIdentifierLength = 31;

// true when the name can stand unquoted in a statement: an ASCII letter, then ASCII letters,
// digits, '_' or '$', at most kMaxIdentifierLength characters (either case; the server reads
// it in upper case)
bool isPlainIdentifier(QStringView name);
// true when a name as the metadata stores it means itself unquoted: a plain identifier in
// upper case (a lower-case stored name was created quoted)
bool isPlainMetadataName(QStringView name);
// the name quoted for SQL dialect 3 ("a""b" for a"b); throws Error for an empty name, one
// longer than kMaxIdentifierLength characters or one with a control character
QString quoteIdentifier(QStringView name);
// the name as a statement of the dialect writes it: quoted in dialect 3, in dialect 1 (which
// has no quoted names) as it stands if it is a plain identifier; throws Error otherwise
QString sqlName(QStringView name, int dialect);

} // namespace fb
