#pragma once
// Rich text (RTF) in the small form the program stores: plain text runs in paragraphs,
// one font of the font table and one font size. The reader takes any RTF and keeps its
// text (pictures, style sheets and other hidden groups are skipped); the writer writes
// Windows-1252 RTF that word processors and other RTF readers open.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace rtl {

struct RtfDokument
{
    QString schrift = QStringLiteral("Arial"); // the font of the whole text
    int groesse = 10; // font size in points (whole points)
    QStringList absaetze; // the paragraphs, as plain text

    // the paragraphs joined by "\r\n"
    QString text() const;
    // a document of plain text: each line (CR LF, LF or CR) becomes a paragraph
    static RtfDokument ausText(const QString& text, const QString& schrift = QStringLiteral("Arial"), int groesse = 10);
};

// true when the bytes begin (after blanks) with "{\rtf"
bool istRtf(const QByteArray& daten);

// Reads RTF: the text of the body with paragraph breaks (\par, \line), tabs, \'xx characters of the code page, \u
// characters; the first font of the font table (or the default font \deff) and the first font size of the body. Text
// that is no RTF is taken as plain text. Groups of pictures, objects, style sheets, the information block and every
// "\*" group are skipped.
RtfDokument rtfLesen(const QByteArray& daten);

// Writes the document as RTF (Windows-1252 code page; characters outside it as \u).
QByteArray rtfSchreiben(const RtfDokument& dokument);

} // namespace rtl
