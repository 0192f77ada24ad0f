/*
 * Measures and breaks text at a fixed 1200-dpi reference and converts the results to millimetres,
 * so layout does not depend on the device that finally draws it. TextMeasure handles plain text
 * through cached font metrics, while RichLayout builds a QTextDocument on the same reference
 * device. For a split rich text, lineBreakBefore finds the height at which a page can end, and
 * paint draws the slice that starts at a given offset. Inside RichLayout all lengths are reference
 * pixels; millimetres appear only at its interfaces.
 */
#include "platform/report/layout/TextLayout.h"

#include "platform/report/richtext/RtfConverter.h"
#include "platform/rtl/Rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <QVariant>

namespace report {

namespace {
constexpr double kMmPerPx = 25.4 / TextMeasure::kDpi;

// a device of the reference resolution for the font metrics
const QImage& referenceDevice()
{
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        // Dots per metre are whole numbers in QImage: 1200 / 0.0254 is 47244.09, and adding 0.5
        // before the cast rounds it to 47244.
        const int dpm = int(TextMeasure::kDpi / 0.0254 + 0.5);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return img;
}
} // namespace

// The cache is keyed by the font's text form, so whatever changes the metrics must be part of
// FontSpec::toString. The metrics sit behind a shared_ptr, so the returned reference survives a
// rehash of the cache when further fonts are added.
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
    // CR LF has to be replaced before the single CR, otherwise it would count as two breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Empty text still gives one empty line, so the result is never an empty list.
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    if (!wrap)
        return paragraphs;
    const QFontMetricsF& fm = metrics(f);
    // The limit is in reference pixels; the extra 0.01 keeps text that exactly fills its width
    // from wrapping through rounding.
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
            // Cuts off the longest piece that fits until the rest fits: with room for 10 equal
            // characters, a word of 25 gives two lines of 10, and the last 5 stay in line for the
            // next words to join. At least one character is taken each time, so the loop ends even
            // when the width is smaller than a character.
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

namespace RichLayout {

namespace {
constexpr double kPxPerMm = TextMeasure::kDpi / 25.4;
constexpr double kPxPerPoint = TextMeasure::kDpi / 72.0;
} // namespace

// a document whose HTML loads nothing from files or the network: a field's HTML is data
class ClosedDocument : public QTextDocument
{
protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.scheme() == QLatin1String("data"))
            return QTextDocument::loadResource(type, name);
        return QVariant();
    }
};

std::shared_ptr<QTextDocument> document(
    const QVariant& value, const FontSpec& font, double widthMm, Qt::Alignment align)
{
    std::shared_ptr<QTextDocument> doc = std::make_shared<ClosedDocument>();
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(align & Qt::AlignHorizontal_Mask);
    doc->setDefaultTextOption(option);
    // The reference device sets the resolution at which point sizes become pixels, here 1200 dpi
    // instead of the screen's. Qt only takes a non-const pointer, hence the cast on the shared
    // image.
    doc->documentLayout()->setPaintDevice(const_cast<QImage*>(&referenceDevice()));
    doc->setDocumentMargin(0);
    // list indents and paragraph indents are points in the RTF model, pixels in Qt
    doc->setIndentWidth(18 * kPxPerPoint);
    const QByteArray bytes = rtl::memoBytes(value);
    if (rtl::istRtf(bytes)) {
        rtl::RtfDokument rtf = rtl::rtfLesenMitFormat(bytes);
        // a body without its own font prints in the component's font
        if (rtf.schrift.isEmpty())
            rtf.schrift = font.family;
        RtfConverter::inDokument(rtf, *doc);
        // The converter leaves left margins in points, so each is scaled once: 36 points become
        // 600 pixels. setBlockFormat replaces the whole format, which is why the block's own copy
        // is changed and written back.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            QTextBlockFormat f = b.blockFormat();
            if (f.leftMargin() > 0) {
                f.setLeftMargin(f.leftMargin() * kPxPerPoint);
                QTextCursor(b).setBlockFormat(f);
            }
        }
    } else {
        doc->setDefaultFont(font.toFont());
        const QString text = rtl::memoText(value);
        if (Qt::mightBeRichText(text))
            doc->setHtml(text);
        else
            doc->setPlainText(text);
    }
    // Done after both branches, since each may have set its own default font.
    QFont f = doc->defaultFont();
    f.setHintingPreference(QFont::PreferNoHinting);
    doc->setDefaultFont(f);
    doc->setTextWidth(widthMm * kPxPerMm);
    return doc;
}

double heightMm(const QTextDocument& doc)
{
    return doc.documentLayout()->documentSize().height() / kPxPerMm;
}

// Line bottoms are walked from the top and the last one within the limit wins: bottoms at 4, 8 and
// 12 mm with a limit of 10 give 8, which can then serve as the offset of the next slice. If
// everything fits, the bottom of the last line is returned.
double lineBreakBefore(const QTextDocument& doc, double limitMm)
{
    const double limit = limitMm * kPxPerMm;
    double best = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QRectF br = doc.documentLayout()->blockBoundingRect(b);
        const QTextLayout* l = b.layout();
        for (int i = 0; l && i < l->lineCount(); ++i) {
            // Line rectangles are relative to their block, so the block's top is added.
            const double bottom = br.top() + l->lineAt(i).rect().bottom();
            if (bottom > limit + 0.01)
                return best / kPxPerMm;
            best = bottom;
        }
    }
    return best / kPxPerMm;
}

void paint(
    const QTextDocument& doc, QPainter& p, const QRectF& rect, double offsetMm, double pxPerMm, const QColor& text)
{
    p.save();
    // The clip is set before translating and scaling because rect is in device pixels.
    p.setClipRect(rect, Qt::IntersectClip);
    p.translate(rect.topLeft());
    // Device pixels per reference pixel: 0.25 on a 300-dpi printer. The offset is applied after
    // this scaling and so is given in reference pixels.
    const double k = pxPerMm / kPxPerMm;
    p.scale(k, k);
    const double offset = offsetMm * kPxPerMm;
    p.translate(0, -offset);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // lines that only touch the slice belong to the neighbouring one: a line on the edge
    // is drawn (and would be in the file's text) only once
    ctx.clip = QRectF(0, offset + 1, rect.width() / k, rect.height() / k - 2);
    ctx.palette.setColor(QPalette::Text, text);
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
}

} // namespace RichLayout

} // namespace report
