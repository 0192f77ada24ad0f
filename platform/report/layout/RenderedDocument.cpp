// The laid-out pages of a report: their live components, the chart painter's slot, the
// highlighted fields and the text dump the layout tests compare.
#include "platform/report/layout/RenderedDocument.h"

#include <QTextDocument>

#include <algorithm>

namespace report {

// Components are compared by pointer and listed in the order of their first appearance, so one
// that prints on three pages is returned once.
std::vector<std::shared_ptr<CustomComponent>> RenderedDocument::liveComponents() const
{
    std::vector<std::shared_ptr<CustomComponent>> out;
    for (const RenderedPage& page : pages)
        for (const DisplayItem& it : page.items)
            if (it.live && std::find(out.begin(), out.end(), it.live) == out.end())
                out.push_back(it.live);
    return out;
}

namespace {
// A function-local static is built on first use, so a chart layer may register even during static
// initialisation, before this file's own globals would exist.
ChartPainterFn& chartPainterSlot()
{
    static ChartPainterFn fn;
    return fn;
}
} // namespace

void setChartPainter(ChartPainterFn fn)
{
    chartPainterSlot() = std::move(fn);
}

// The returned function is empty until one is registered. Test it before calling, because calling
// an empty std::function throws.
const ChartPainterFn& chartPainter()
{
    return chartPainterSlot();
}

// Names are compared without regard to case. A pair with an empty field matches every region of
// its pipeline, and an empty list matches nothing.
bool Highlight::matches(const HitRegion& r) const
{
    for (const auto& [pipeline, field] : fields)
        if (pipeline.compare(r.pipeline, Qt::CaseInsensitive) == 0
            && (field.isEmpty() || field.compare(r.field, Qt::CaseInsensitive) == 0))
            return true;
    return false;
}

QString RenderedDocument::dump() const
{
    // Tenths of a millimetre rounded to whole numbers: 12.34 mm prints as 123. Tiny floating-point
    // differences therefore mostly do not change the dump.
    const auto mm = [](double v) { return QString::number(qRound(v * 10)); };
    const auto rect = [&](const QRectF& r) {
        return mm(r.x()) + QLatin1Char(' ') + mm(r.y()) + QLatin1Char(' ') + mm(r.width()) + QLatin1Char(' ')
            + mm(r.height());
    };
    QString out;
    for (size_t p = 0; p < pages.size(); ++p) {
        // The first number is the position in the document, the pair is the page's own numbering:
        // a third page that restarts a group of two prints "page 3 (1/2)".
        out += QStringLiteral("page %1 (%2/%3)\n").arg(p + 1).arg(pages[p].number).arg(pages[p].count);
        for (const DisplayItem& it : pages[p].items) {
            switch (it.type) {
            case DisplayItem::Type::Text: {
                QStringList lines;
                for (const TextLine& l : it.lines)
                    lines.append(l.text);
                // The '|' makes a moved line break visible in the dump. The three strings go into
                // one arg call, which replaces in a single pass, so a "%1" inside the printed text
                // stays as it is.
                out += QStringLiteral("  T %1 %2 \"%3\"\n")
                           .arg(rect(it.rect), it.component, lines.join(QLatin1Char('|')));
                break;
            }
            case DisplayItem::Type::Image:
                out += QStringLiteral("  I %1 %2\n").arg(rect(it.rect), it.component);
                break;
            case DisplayItem::Type::Line:
                out += QStringLiteral("  L %1 %2\n").arg(rect(it.rect), it.component);
                break;
            case DisplayItem::Type::Shape:
                out += QStringLiteral("  S %1 %2 %3\n").arg(rect(it.rect), it.component, it.shape);
                break;
            case DisplayItem::Type::CheckBox:
                out += QStringLiteral("  C %1 %2 %3\n").arg(rect(it.rect), it.component, it.checked ? "x" : "-");
                break;
            case DisplayItem::Type::RichText:
                // Rich text is identified by the document's object name, not its content, and a
                // missing document prints an empty name.
                out += QStringLiteral("  R %1 %2 \"%3\"\n")
                           .arg(rect(it.rect), it.component, it.rich ? it.rich->objectName() : QString());
                break;
            case DisplayItem::Type::Chart:
                // Only the chart type is dumped, so changed values or titles do not show here.
                out += QStringLiteral("  G %1 %2 %3\n")
                           .arg(rect(it.rect), it.component, it.chart ? it.chart->type : QString());
                break;
            case DisplayItem::Type::Live:
                out += QStringLiteral("  V %1\n").arg(rect(it.rect));
                break;
            case DisplayItem::Type::Outline:
                break; // nothing printed
            }
        }
    }
    return out;
}

} // namespace report
