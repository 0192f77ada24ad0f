#include "platform/report/layout/TextLayout.h"

#include <QImage>

namespace report {

namespace {
constexpr double kMmPerPx = 25.4 / TextMeasure::kDpi;

// a device of the reference resolution for the font metrics
const QImage& referenceDevice()
{
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int dpm = int(TextMeasure::kDpi / 0.0254 + 0.5);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return img;
}
} // namespace

const QFontMetricsF& TextMeasure::metrics(const FontSpec& f)
{
    const QString key = f.toString();
    auto it = cache_.find(key);
    if (it == cache_.end())
        it = cache_.insert(key, std::make_shared<QFontMetricsF>(f.toFont(), &referenceDevice()));
    return **it;
}

double TextMeasure::width(const FontSpec& f, const QString& text)
{
    return metrics(f).horizontalAdvance(text) * kMmPerPx;
}

double TextMeasure::ascent(const FontSpec& f)
{
    return metrics(f).ascent() * kMmPerPx;
}

double TextMeasure::lineHeight(const FontSpec& f)
{
    return metrics(f).height() * kMmPerPx;
}

QStringList TextMeasure::breakLines(const FontSpec& f, const QString& text, double widthMm, bool wrap)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    if (!wrap)
        return paragraphs;
    const QFontMetricsF& fm = metrics(f);
    const double limit = widthMm / kMmPerPx + 0.01;
    QStringList out;
    for (const QString& para : paragraphs) {
        if (fm.horizontalAdvance(para) <= limit) {
            out.append(para);
            continue;
        }
        QString line;
        const QStringList words = para.split(QLatin1Char(' '));
        for (const QString& word : words) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (fm.horizontalAdvance(candidate) <= limit) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                out.append(line);
            // a word longer than the line is broken between characters
            line = word;
            while (line.size() > 1 && fm.horizontalAdvance(line) > limit) {
                qsizetype n = line.size() - 1;
                while (n > 1 && fm.horizontalAdvance(line.left(n)) > limit)
                    --n;
                out.append(line.left(n));
                line = line.mid(n);
            }
        }
        out.append(line);
    }
    return out;
}

} // namespace report
