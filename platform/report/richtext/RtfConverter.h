#pragma once
// Maps the rich text of the RTF codec (rtl::RtfDokument) to a QTextDocument and back: runs
// with bold, italic, underline, colour, font and size; paragraphs with alignment, left
// indent, bullets and numbering. The RTF itself is read and written by the codec only.
#include "platform/rtl/Rtf.h"

#include <QByteArray>

class QTextDocument;

namespace report {

class RtfConverter
{
public:
    // Replaces the content of `ziel`; the document's font and size become its default font.
    static void inDokument(const rtl::RtfDokument& rtf, QTextDocument& ziel);
    // The formatted paragraphs of `quelle`; its default font gives the document's font and size.
    static rtl::RtfDokument ausDokument(const QTextDocument& quelle);

    // RTF bytes (or plain text) into `ziel`
    static void rtfLesen(const QByteArray& daten, QTextDocument& ziel);
    static QByteArray rtfSchreiben(const QTextDocument& quelle);
};

} // namespace report
