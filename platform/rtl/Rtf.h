#pragma once
// Rich text (RTF) in the form the program stores: paragraphs of text runs with bold, italic,
// underline, colour, font and size, the paragraphs' alignment, bullets, numbering and left
// indent; for the plain view one font of the font table and one font size. The reader takes any RTF and keeps its
// text (pictures, style sheets and other hidden groups are skipped); the writer writes
// Windows-1252 RTF that word processors and other RTF readers open.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace rtl {

// The character format of a text run; empty font and size 0 stand for the document's.
struct RtfZeichenformat
{
    bool fett = false;
    bool kursiv = false;
    bool unterstrichen = false;
    bool farbig = false; // false: the reader's default colour
    quint32 farbe = 0; // 0xRRGGBB
    QString schrift;
    int halbePunkte = 0;

    bool operator==(const RtfZeichenformat&) const = default;
};

struct RtfLauf
{
    QString text;
    RtfZeichenformat format;

    bool operator==(const RtfLauf&) const = default;
};

enum class RtfAusrichtung { Links, Mitte, Rechts, Blocksatz };
enum class RtfListe { Keine, Punkte, Nummern };

struct RtfAbsatz
{
    QList<RtfLauf> laeufe; // adjacent runs of one format are one run
    RtfAusrichtung ausrichtung = RtfAusrichtung::Links;
    RtfListe liste = RtfListe::Keine;
    int einzugTwips = 0; // left indent

    QString text() const;
    bool operator==(const RtfAbsatz&) const = default;
};

struct RtfDokument
{
    QString schrift = QStringLiteral("Arial"); // the font of the whole text
    int groesse = 10; // font size in points (whole points)
    QStringList absaetze; // the paragraphs, as plain text
    // The paragraphs with their formats. rtfLesenMitFormat fills them beside absaetze; the
    // writer writes them when there are any, else the plain paragraphs.
    QList<RtfAbsatz> formatiert;

    // the paragraphs joined by "\r\n"
    QString text() const;
    // a document of plain text: each line (CR LF, LF or CR) becomes a paragraph
    static RtfDokument ausText(const QString& text, const QString& schrift = QStringLiteral("Arial"), int groesse = 10);
};

// true when the bytes begin (after blanks) with "{\rtf"
bool istRtf(const QByteArray& daten);

// A memo value as a data row or a template holds it: bytes (Windows-1252 text or RTF) or text.
// memoBytes gives its bytes (a text encoded as Windows-1252), memoText its plain text (the
// paragraphs of RTF joined by CR LF, other bytes decoded as Windows-1252).
QByteArray memoBytes(const QVariant& wert);
QString memoText(const QVariant& wert);

// Reads RTF: the text of the body with paragraph breaks (\par, \line), tabs, \'xx characters of the code page, \u
// characters; the first font of the font table (or the default font \deff) and the first font size of the body. Text
// that is no RTF is taken as plain text. Groups of pictures, objects, style sheets, the information block and every
// "\*" group are skipped.
RtfDokument rtfLesen(const QByteArray& daten);
// rtfLesen with the paragraphs' formats in `formatiert` as well.
RtfDokument rtfLesenMitFormat(const QByteArray& daten);

// rtfLesenMitFormat reads the formats too: \b \i \ul \ulnone \cf (colour table) \f \fs \plain; \ql \qc \qr \qj \li
// \pard; bullets and numbering of the \pn paragraph numbering (\pnlvlblt, \pnlvlbody/\pndec) and of \ls list paragraphs
// (as bullets). Writes the document as RTF (Windows-1252 code page; characters outside it as \u).
QByteArray rtfSchreiben(const RtfDokument& dokument);

} // namespace rtl
