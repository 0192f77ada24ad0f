#pragma once
// The chart-of-accounts file: one account row a line, fields separated by ";", lines
// ended by CR LF, Windows-1252 text, numbers with "." as the decimal separator and no
// thousands separator, an empty field for no value. The full format has the 25 columns
// of KontenplanDateiSpalten; the shipped standard chart of the schema update carries only
// the first four. Shared by the schema step that imports the shipped chart and by the
// chart export and import of the bookkeeping.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

namespace dbadmin {

// the columns of BAS_FINACC_PLAN in the order of the file's fields
inline constexpr std::array<const char*, 25> KontenplanDateiSpalten = { "ID", "KIND", "ACCOUNTTEXT", "AUTOACCOUNT",
    "USTCODE", "CATEGORY", "TERNVERSION", "PRIORITY", "VATDEFAULT", "BOOKINGTEXTID", "TAXID", "NONREMOVABLEPERC",
    "NONREMOVABLEACCOUNTNO", "BEGINBALANCE", "BOOKINGYEAR", "REPORTVAT", "POSVATNOTIFICATION", "POSVATDECLARATION",
    "EUER_SH", "EUER_POSTOTAL", "EUER_CATEGORY", "EUER_POSS", "EUER_CATEGORY_S", "EUER_POSH", "EUER_CATEGORY_H" };
inline constexpr int KontenplanDateiFelder = int(KontenplanDateiSpalten.size());

enum class KontenplanFeldArt { Text, Ganzzahl, Dezimal };
// the kind of the field at index (0-based) of a full line
KontenplanFeldArt KontenplanFeldArtVon(int feld);

// the lines of a chart file (CR LF or LF), without trailing empty lines; the file is
// Windows-1252 text, a file saved as UTF-8 is read as such
QStringList KontenplanDateiZeilen(const QByteArray& roh);
// the fields of one line; texts are taken as they stand (spaces included)
QStringList KontenplanZeileFelder(const QString& zeile);

// The 25 values of a full line: empty fields are null, integers and decimals are read with
// "." whatever the locale. False with a German reason in fehler when the line has another
// number of fields or a value that is no number of its kind.
bool KontenplanZeileLesen(const QString& zeile, QList<QVariant>& werte, QString& fehler);

// a decimal value as the file writes it: the general form with up to 15 significant digits,
// "." as the decimal separator (16 as "16", 7.5 as "7.5", 1234.56 as "1234.56")
QString KontenplanZahl(double wert);
// a text the file cannot hold (it would split the field or the line)
bool KontenplanTextSchreibbar(const QString& text);
// one full line (25 values in file order) as Windows-1252 bytes with CR LF; texts must be
// writable (KontenplanTextSchreibbar)
QByteArray KontenplanZeileSchreiben(const QList<QVariant>& werte);

} // namespace dbadmin
