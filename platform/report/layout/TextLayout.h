#pragma once
// Text measured once at a 1200-dpi reference with hinting off, so line breaks agree on
// screen, in PDF files and on paper.
#include "platform/report/model/Component.h"

#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

#include <memory>

class QPainter;
class QTextDocument;
class QVariant;

namespace report {

class TextMeasure
{
public:
    static constexpr double kDpi = 1200.0;

    // millimetres
    double width(const FontSpec& f, const QString& text);
    double ascent(const FontSpec& f);
    double lineHeight(const FontSpec& f);
    // breaks the text into lines of at most widthMm (words, then characters); explicit line
    // breaks (CR LF, LF, CR) always break; without wrap only those break
    QStringList breakLines(const FontSpec& f, const QString& text, double widthMm, bool wrap);

private:
    const QFontMetricsF& metrics(const FontSpec& f);
    QHash<QString, std::shared_ptr<QFontMetricsF>> cache_;
};

// Rich text (RTF, HTML or plain text) laid out at the same reference as plain text.
namespace RichLayout {
// the document of a value (RTF bytes or text, HTML, plain text) in `font` as its default,
// laid out for widthMm
// (paragraphs without an alignment of their own take `align`); HTML reaches no files or
// other resources, only pictures embedded as data: addresses
std::shared_ptr<QTextDocument> document(
    const QVariant& value, const FontSpec& font, double widthMm, Qt::Alignment align = Qt::AlignLeft);
double heightMm(const QTextDocument& doc);
// the largest line end at most `limitMm` below the document's top (0: none fits)
double lineBreakBefore(const QTextDocument& doc, double limitMm);
// draws the slice [offsetMm, offsetMm + rect height] of the document into `rect` (device
// pixels; `pxPerMm` device pixels per millimetre)
void paint(
    const QTextDocument& doc, QPainter& p, const QRectF& rect, double offsetMm, double pxPerMm, const QColor& text);
} // namespace RichLayout

} // namespace report
