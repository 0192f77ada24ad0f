#pragma once
// The rows of a data export held apart from the database, and the file formats they are
// written in: delimited and fixed-length text, dBase, CSV and spreadsheet. Texts go into the
// text and dBase files as Windows-1252.
#include <QDate>
#include <QString>
#include <QVariant>

#include <vector>

namespace fb {
class Query;
}

enum class TExportTyp { Text, Memo, Ganzzahl, Dezimal, Gleitkomma, Datum, Zeit, DatumZeit, Wahrheitswert };

struct TExportSpalte
{
    QString name;
    TExportTyp typ = TExportTyp::Text;
    int laenge = 0; // characters of a text column
    int nachkommastellen = 0; // of a decimal column
};

struct TExportTabelle
{
    std::vector<TExportSpalte> spalten;
    std::vector<QVariantList> zeilen; // one value per column; an invalid or null value is empty
};

// Every row of an open query (all are fetched) with the columns' names and types.
TExportTabelle ExportTabelleAusAbfrage(fb::Query& abfrage);

// How the text formats write values.
struct TExportFormat
{
    QString trennzeichen = QStringLiteral(";");
    QChar dezimaltrennzeichen = QLatin1Char(',');
    QString datumsformat = QStringLiteral("dd.MM.yyyy");
    QString datumZeitFormat = QStringLiteral("dd.MM.yyyy hh:mm");
    QString zeitFormat = QStringLiteral("hh:mm");
    bool ueberschrift = true; // a first line with the column names
};

// one value as the text formats write it (empty for null)
QString ExportWertText(const TExportSpalte& spalte, const QVariant& wert, const TExportFormat& format);

// The width of a column in the fixed-length file: its name, its declared length and every
// value fit.
int FesteSpaltenbreite(const TExportTabelle& tabelle, int spalte, const TExportFormat& format);

// The writers. Each replaces the file as a whole and returns false, with the reason in
// fehler, when it cannot be written (an existing file is then left as it was).
// Delimited text: a field that holds the separator, a double quote or a line break is put in
// double quotes (inner ones doubled); lines end with CR LF.
bool SchreibeGetrennt(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler);
// Fixed-length text: every column padded to its width (numbers to the right), one blank
// between columns.
bool SchreibeFesteLaenge(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler);
// dBase III file: names cut to 10 characters (made unique), texts up to 254 characters,
// numbers as N, dates as D, times and time stamps as text.
bool SchreibeDBase(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler);
// CSV as UTF-8 with byte order mark, so that spreadsheet programs read the umlauts.
bool SchreibeCsv(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler);
// Spreadsheet (.xlsx): the sheet "Tabelle 1", a bold heading line, column widths fitted
// to the content, the page footer "Seite <page> von <pages>".
bool SchreibeXlsx(const TExportTabelle& t, const QString& datei, const TExportFormat& f, QString& fehler);
