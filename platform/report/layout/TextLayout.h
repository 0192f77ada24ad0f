#pragma once
// Text measured once at a 1200-dpi reference with hinting off, so line breaks agree on
// screen, in PDF files and on paper.
#include "platform/report/model/Component.h"

#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

#include <memory>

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

} // namespace report
