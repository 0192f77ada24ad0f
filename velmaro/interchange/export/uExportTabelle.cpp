/*
 * Copies a query's rows into a table in memory and writes that table as delimited text,
 * fixed-length text, dBase, CSV or spreadsheet. ExportTabelleAusAbfrage settles each column's
 * export type once, and the writers choose layout and conversion by that type, not by the
 * database's. ExportWertText is the shared step from value to text and also feeds the column
 * widths. The text, CSV and dBase writers finish the whole content first and replace the target in
 * one call, whereas the spreadsheet goes to its target through Workbook.
 */
#include "velmaro/interchange/export/uExportTabelle.h"

#include "platform/desktop/Workbook.h"
#include "platform/fb/Query.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplace.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <shapefil.h>

#include <algorithm>
#include <cmath>

namespace {

// widths of numbers and dates in the fixed-length and dBase files
constexpr int kBreiteGanzzahl = 11;
// Enough for a 64-bit integer with its sign: -9223372036854775808 has 20 characters. The 11 above
// does the same for 32 bits (-2147483648).
constexpr int kBreiteGrosseGanzzahl = 20;
constexpr int kBreiteDezimal = 18;
constexpr int kBreiteGleitkomma = 20;
constexpr int kGleitkommaStellen = 6;
constexpr int kDBaseTextMax = 254;
constexpr int kDBaseNameMax = 10;
constexpr double kXlsxSpaltenMax = 60;

const QString CrLf = QStringLiteral("\r\n");

// Firebird keeps exact decimals as integers with a negative scale, so an Integer column of scale
// -2 is a decimal with two places, not a whole number. Types without a case of their own become
// Text.
TExportTyp typVon(const fb::Column& c)
{
    switch (c.type) {
    case fb::FieldType::SmallInt:
    case fb::FieldType::Integer:
    case fb::FieldType::BigInt:
        return c.scale < 0 ? TExportTyp::Dezimal : TExportTyp::Ganzzahl;
    case fb::FieldType::Numeric:
        return TExportTyp::Dezimal;
    case fb::FieldType::Float:
    case fb::FieldType::Double:
        return TExportTyp::Gleitkomma;
    case fb::FieldType::Date:
        return TExportTyp::Datum;
    case fb::FieldType::Time:
        return TExportTyp::Zeit;
    case fb::FieldType::TimeStamp:
        return TExportTyp::DatumZeit;
    case fb::FieldType::Boolean:
        return TExportTyp::Wahrheitswert;
    case fb::FieldType::TextBlob:
    case fb::FieldType::Blob:
        return TExportTyp::Memo;
    default:
        return TExportTyp::Text;
    }
}

bool istZahl(TExportTyp t)
{
    return t == TExportTyp::Ganzzahl || t == TExportTyp::Dezimal || t == TExportTyp::Gleitkomma;
}

// A database null arrives as an invalid QVariant; a valid variant that holds null counts as empty
// too.
bool istLeer(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// With ";" as separator, a;"b" becomes "a;""b""", while plain text passes unchanged. Numbers go
// through here as well: with "," as separator the decimal 12,50 is quoted and stays one field.
QString getrenntesFeld(const QString& text, const TExportFormat& f)
{
    if (!text.contains(f.trennzeichen) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString t = text;
    // The inner quotes are doubled before the outer pair is added; the other way round the outer
    // pair would be doubled too.
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// Shared by SchreibeGetrennt and SchreibeCsv, which differ only in the encoding they apply to this
// text. The inner loop runs over the columns, not the row's values: a row that is too short yields
// empty fields and keeps its number of separators.
QString getrennterText(const TExportTabelle& t, const TExportFormat& f)
{
    QString out;
    if (f.ueberschrift) {
        QStringList namen;
        for (const auto& s : t.spalten)
            namen << getrenntesFeld(s.name, f);
        out += namen.join(f.trennzeichen) + CrLf;
    }
    for (const auto& zeile : t.zeilen) {
        QStringList felder;
        for (size_t i = 0; i < t.spalten.size(); ++i)
            felder << getrenntesFeld(ExportWertText(t.spalten[i], zeile.value(int(i)), f), f);
        out += felder.join(f.trennzeichen) + CrLf;
    }
    return out;
}

bool ersetzen(const QString& datei, const QByteArray& inhalt, QString& fehler)
{
    if (rtl::replaceFileContent(datei, inhalt))
        return true;
    fehler = QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(datei);
    return false;
}

// a dBase field name: letters, digits and "_", at most 10 characters, unique in the file
QByteArray dbaseName(const QString& name, QSet<QByteArray>& vergeben)
{
    // "Menü" becomes MEN_, since characters beyond ASCII turn into "_". Two columns "Kundennummer"
    // become KUNDENNUMM and KUNDENNUM1.
    QByteArray n;
    for (const QChar c : name.toUpper())
        n += (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('_'))) ? char(c.unicode()) : '_';
    if (n.isEmpty())
        n = "FELD";
    // Cut before the search for duplicates, because names that differ only after the tenth
    // character collide in the file.
    n = n.left(kDBaseNameMax);
    QByteArray kandidat = n;
    for (int i = 1; vergeben.contains(kandidat); ++i) {
        const QByteArray nr = QByteArray::number(i);
        // The number takes the place of the last characters, so the candidate stays within 10. It
        // is built from n each time, not from the previous candidate, which would pile up digits.
        kandidat = n.left(kDBaseNameMax - nr.size()) + nr;
    }
    vergeben.insert(kandidat);
    return kandidat;
}

} // namespace

TExportTabelle ExportTabelleAusAbfrage(fb::Query& abfrage)
{
    TExportTabelle t;
    // All rows are brought in first, as the loop below runs up to rowCount() and reads by row
    // index.
    abfrage.fetchAll();
    for (const fb::Column& c : abfrage.columns()) {
        TExportSpalte s;
        s.name = c.name;
        s.typ = typVon(c);
        // Other types keep 0 and get their width from constants, patterns or values. A UTF8 column
        // for 30 characters has length 120 and is brought back to 30 below.
        s.laenge = s.typ == TExportTyp::Text ? int(c.length) : 0;
        // a character set of more than one byte per character delivers bytes, not characters
        if (s.typ == TExportTyp::Text && c.charSet == 4) // UTF8
            s.laenge = int(c.length) / 4;
        // The scale counts places as a negative number: -2 gives 2.
        s.nachkommastellen = s.typ == TExportTyp::Dezimal ? -c.scale : 0;
        t.spalten.push_back(s);
    }
    for (int r = 0; r < abfrage.rowCount(); ++r) {
        QVariantList zeile;
        for (int i = 0; i < int(t.spalten.size()); ++i)
            zeile << (abfrage.isNull(r, i) ? QVariant() : abfrage.value(r, i));
        t.zeilen.push_back(zeile);
    }
    return t;
}

// Only decimals and floating-point numbers leave the switch by break and reach the exchange of the
// decimal point; the other types return at once, so a "." in a date or a text is not touched. A
// decimal 1234.5 with two places becomes 1234.50 and then 1234,50.
QString ExportWertText(const TExportSpalte& spalte, const QVariant& wert, const TExportFormat& format)
{
    if (istLeer(wert))
        return {};
    QString text;
    switch (spalte.typ) {
    case TExportTyp::Ganzzahl:
        return QString::number(wert.toLongLong());
    case TExportTyp::Dezimal:
        text = QString::number(wert.toDouble(), 'f', spalte.nachkommastellen);
        break;
    case TExportTyp::Gleitkomma:
        // 15 significant digits keep 0.1 as 0.1 instead of showing its binary remainder. Very
        // large values come out with an exponent, such as 1e+20.
        text = QString::number(wert.toDouble(), 'g', 15);
        break;
    case TExportTyp::Datum:
        return wert.toDate().toString(format.datumsformat);
    case TExportTyp::Zeit:
        return wert.toTime().toString(format.zeitFormat);
    case TExportTyp::DatumZeit:
        return wert.toDateTime().toString(format.datumZeitFormat);
    case TExportTyp::Wahrheitswert:
        return wert.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    // Texts and memos pass with their line breaks; quoting or flattening them is left to the
    // writers.
    default:
        return wert.toString();
    }
    text.replace(QLatin1Char('.'), format.dezimaltrennzeichen);
    return text;
}

// Takes the largest of the name, the type's minimum and the longest value, reading every row for
// it. The index must be a valid column. SchreibeDBase uses the result for its text fields as well.
int FesteSpaltenbreite(const TExportTabelle& t, int spalte, const TExportFormat& f)
{
    const TExportSpalte& s = t.spalten[size_t(spalte)];
    // The name counts even when no heading line is written, so the layout does not depend on that
    // option.
    int breite = int(s.name.size());
    switch (s.typ) {
    case TExportTyp::Text:
        breite = std::max(breite, s.laenge);
        break;
    case TExportTyp::Ganzzahl:
        breite = std::max(breite, kBreiteGanzzahl);
        break;
    case TExportTyp::Dezimal:
        breite = std::max(breite, kBreiteDezimal);
        break;
    case TExportTyp::Gleitkomma:
        breite = std::max(breite, kBreiteGleitkomma);
        break;
    case TExportTyp::Datum:
        // The pattern's length is only a starting point: "MMMM" has 4 characters but can give
        // "September". The loop over the rows then widens the column.
        breite = std::max(breite, int(f.datumsformat.size()));
        break;
    case TExportTyp::Zeit:
        breite = std::max(breite, int(f.zeitFormat.size()));
        break;
    case TExportTyp::DatumZeit:
        breite = std::max(breite, int(f.datumZeitFormat.size()));
        break;
    default:
        break;
    }
    // a value longer than declared (a memo, a big number) is not cut
    for (const auto& zeile : t.zeilen)
        breite = std::max(breite, int(ExportWertText(s, zeile.value(spalte), f).size()));
    return breite;
}

bool SchreibeGetrennt(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler)
{
    return ersetzen(datei, rtl::toCp1252(getrennterText(t, f)), fehler);
}

bool SchreibeFesteLaenge(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler)
{
    std::vector<int> breiten;
    for (int i = 0; i < int(t.spalten.size()); ++i)
        breiten.push_back(FesteSpaltenbreite(t, i, f));
    // line breaks inside a value would break the fixed layout
    auto einzeilig = [](QString s) {
        // The pair goes first, so that CR LF becomes one blank and not two. The widths were
        // measured before this step; the replacement can only shorten a value, so it still fits.
        s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        s.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return s;
    };
    // one blank between the columns, so that a number ending a column never runs into the next
    QString out;
    if (f.ueberschrift) {
        QStringList namen;
        for (size_t i = 0; i < t.spalten.size(); ++i)
            namen << t.spalten[i].name.leftJustified(breiten[i]);
        out += namen.join(QLatin1Char(' ')) + CrLf;
    }
    for (const auto& zeile : t.zeilen) {
        QStringList werte;
        for (size_t i = 0; i < t.spalten.size(); ++i) {
            const QString w = einzeilig(ExportWertText(t.spalten[i], zeile.value(int(i)), f));
            // The widths cover each value, so justifying pads and does not cut: 42 in a column of
            // width 11 gets nine blanks in front.
            werte << (istZahl(t.spalten[i].typ) ? w.rightJustified(breiten[i]) : w.leftJustified(breiten[i]));
        }
        out += werte.join(QLatin1Char(' ')) + CrLf;
    }
    return ersetzen(datei, rtl::toCp1252(out), fehler);
}

// shapelib writes to a path of its own, so the file is built in a temporary folder and its
// finished bytes then replace the target. A failure on the way leaves the target alone.
bool SchreibeDBase(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler)
{
    QTemporaryDir arbeit;
    if (!arbeit.isValid()) {
        fehler = QStringLiteral("Kein Arbeitsordner für die dBase-Datei.");
        return false;
    }
    const QString tmp = arbeit.filePath(QStringLiteral("export.dbf"));
    // code page mark 87: Windows ANSI
    DBFHandle h = DBFCreateEx(QFile::encodeName(tmp).constData(), "LDID/87");
    if (!h) {
        fehler = QStringLiteral("Die dBase-Datei konnte nicht angelegt werden.");
        return false;
    }
    bool ok = true;
    QSet<QByteArray> vergeben;
    // Remembers the field type chosen per column; the row loop picks the shapelib writer by it.
    std::vector<DBFFieldType> typen;
    for (int i = 0; i < int(t.spalten.size()) && ok; ++i) {
        const TExportSpalte& s = t.spalten[size_t(i)];
        const QByteArray name = dbaseName(s.name, vergeben);
        DBFFieldType typ = FTString;
        int breite = 0;
        int stellen = 0;
        switch (s.typ) {
        case TExportTyp::Ganzzahl:
            typ = FTDouble; // N without decimals; FTInteger is limited to 9 digits
            breite = kBreiteGrosseGanzzahl;
            break;
        case TExportTyp::Dezimal:
            typ = FTDouble;
            breite = kBreiteDezimal;
            // Of the 18 characters, two decimals and the point leave 15 for the digits before it
            // and the sign.
            stellen = s.nachkommastellen;
            break;
        case TExportTyp::Gleitkomma:
            typ = FTDouble;
            breite = kBreiteGleitkomma;
            // Values are rounded to six places here: 0.1234567 is stored as 0.123457. The text
            // formats keep up to 15 significant digits instead.
            stellen = kGleitkommaStellen;
            break;
        case TExportTyp::Datum:
            typ = FTDate;
            breite = 8;
            break;
        case TExportTyp::Wahrheitswert:
            typ = FTLogical;
            breite = 1;
            break;
        default:
            // Texts, memos, times and time stamps land here. A column declared with 500 characters
            // gets 254; the lower bound of 1 covers a column with neither name nor content, whose
            // width would be 0.
            breite = std::clamp(FesteSpaltenbreite(t, i, f), 1, kDBaseTextMax);
            break;
        }
        typen.push_back(typ);
        // shapelib returns the new field's index, or -1 on failure. Fields are added in column
        // order, so the column index serves as the field index below.
        ok = DBFAddField(h, name.constData(), typ, breite, stellen) >= 0;
    }
    // Rows must go in ascending order: shapelib appends a record when the index equals the current
    // count and refuses an index beyond it.
    for (int r = 0; r < int(t.zeilen.size()) && ok; ++r) {
        for (int i = 0; i < int(t.spalten.size()) && ok; ++i) {
            const TExportSpalte& s = t.spalten[size_t(i)];
            const QVariant w = t.zeilen[size_t(r)].value(i);
            if (istLeer(w)) {
                ok = DBFWriteNULLAttribute(h, r, i) != 0;
                continue;
            }
            switch (typen[size_t(i)]) {
            case FTDouble:
                ok = DBFWriteDoubleAttribute(h, r, i, w.toDouble()) != 0;
                break;
            case FTDate: {
                // the eight digits as they stand (the string writer reads a date field as a number)
                QByteArray tag = w.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
                ok = DBFWriteAttributeDirectly(h, r, i, tag.data()) != 0;
                break;
            }
            case FTLogical:
                ok = DBFWriteLogicalAttribute(h, r, i, w.toBool() ? 'T' : 'F') != 0;
                break;
            default: {
                // a text longer than a dBase field is cut (shapelib reports that as a failure)
                QString text = ExportWertText(s, w, f);
                int breite = 0;
                // Reads back the width the field was created with, so that the cut matches it: a
                // memo of 300 characters loses its last 46.
                DBFGetFieldInfo(h, i, nullptr, &breite, nullptr);
                text = text.left(breite);
                DBFWriteStringAttribute(h, r, i, rtl::toCp1252(text).constData());
                break;
            }
            }
        }
    }
    // Closing writes out the header and the last record, so it must come before the file is read.
    // It stands ahead of the check of ok so that the handle is released after a failure too.
    DBFClose(h);
    if (!ok) {
        fehler = QStringLiteral("Die dBase-Datei konnte nicht geschrieben werden.");
        return false;
    }
    // Declared after arbeit and thus destroyed first: the file is closed before the temporary
    // folder is removed.
    QFile in(tmp);
    if (!in.open(QIODevice::ReadOnly)) {
        fehler = QStringLiteral("Die dBase-Datei konnte nicht gelesen werden.");
        return false;
    }
    return ersetzen(datei, in.readAll(), fehler);
}

bool SchreibeCsv(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler)
{
    // Unlike SchreibeGetrennt, this keeps characters that Windows-1252 does not have.
    return ersetzen(datei, QByteArray("\xEF\xBB\xBF") + getrennterText(t, f).toUtf8(), fehler);
}

// Numbers, dates and time stamps go in as values, so the spreadsheet can calculate and sort with
// them; the other types go in as text from ExportWertText.
bool SchreibeXlsx(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler)
{
    desktop::Workbook buch(datei);
    if (!buch.addSheet(QStringLiteral("Tabelle 1"))) {
        fehler = QStringLiteral("Die Tabelle konnte nicht angelegt werden.");
        return false;
    }
    int zeile = 0;
    std::vector<int> breiten(t.spalten.size(), 0);
    if (f.ueberschrift) {
        for (size_t i = 0; i < t.spalten.size(); ++i) {
            buch.write(0, int(i), t.spalten[i].name, true);
            breiten[i] = int(t.spalten[i].name.size());
        }
        zeile = 1;
    }
    for (const auto& werte : t.zeilen) {
        for (size_t i = 0; i < t.spalten.size(); ++i) {
            const TExportSpalte& s = t.spalten[i];
            const QVariant w = werte.value(int(i));
            if (istLeer(w))
                continue;
            // Two places give the cell format "0.00", so 12.5 is shown as 12.50 while the cell
            // keeps the number.
            if (s.typ == TExportTyp::Dezimal)
                buch.writeNumber(zeile, int(i), w.toDouble(),
                    s.nachkommastellen > 0 ? QStringLiteral("0.") + QString(s.nachkommastellen, QLatin1Char('0'))
                                           : QStringLiteral("0"));
            else if (istZahl(s.typ) || s.typ == TExportTyp::Datum || s.typ == TExportTyp::DatumZeit)
                buch.write(zeile, int(i), w);
            else
                buch.write(zeile, int(i), ExportWertText(s, w, f));
            // The width is estimated from the text form, even where the cell holds a number or a
            // date.
            breiten[i] = std::max(breiten[i], int(ExportWertText(s, w, f).size()));
        }
        ++zeile;
    }
    // Two characters are added as margin: 12 give a width of 14, and from 58 on the limit of 60
    // holds, so a long memo does not stretch its column further.
    for (size_t i = 0; i < breiten.size(); ++i)
        buch.setColumnWidth(int(i), std::min(kXlsxSpaltenMax, breiten[i] + 2.0));
    buch.setFooter(QStringLiteral("&CSeite &P von &N"));
    if (!buch.close()) {
        fehler = QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(datei);
        return false;
    }
    return true;
}
