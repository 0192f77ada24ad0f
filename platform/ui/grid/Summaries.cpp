#include "platform/ui/grid/Summaries.h"

#include "platform/rtl/NumberFormat.h"
#include "platform/ui/grid/SortFilterModel.h"

#include <cmath>

namespace ui {

QVariant summarize(SummaryKind kind, const std::vector<QVariant>& values)
{
    double sum = 0;
    int count = 0;
    QVariant best;
    for (const QVariant& v : values) {
        if (v.isNull() || !v.isValid())
            continue;
        ++count;
        if (kind == SummaryKind::Sum || kind == SummaryKind::Avg)
            sum += v.toDouble();
        else if (kind == SummaryKind::Min && (best.isNull() || compareGridValues(v, best) < 0))
            best = v;
        else if (kind == SummaryKind::Max && (best.isNull() || compareGridValues(v, best) > 0))
            best = v;
    }
    switch (kind) {
    case SummaryKind::Sum:
        return std::round(sum * 100.0) / 100.0;
    case SummaryKind::Count:
        return count;
    case SummaryKind::Avg:
        return count ? QVariant(sum / count) : QVariant();
    default:
        return best;
    }
}

QString summaryText(const SummaryItem& item, const QVariant& v, const std::function<QString(const QVariant&)>& display)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return rtl::FormatFloat(item.format.isEmpty() ? QStringLiteral("0.##") : item.format, v.toDouble());
    default:
        return display ? display(v) : v.toString();
    }
}

} // namespace ui
