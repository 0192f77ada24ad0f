/*
 * Reduces a column's values to a single figure and turns that figure into text. Values go one by
 * one into a Summarizer, whose result is read once at the end; summaryText then formats it, with
 * the column's own display for anything that is not a number.
 */
#include "platform/ui/grid/Summaries.h"

#include "platform/rtl/NumberFormat.h"
#include "platform/ui/grid/SortFilterModel.h"

#include <cmath>

namespace ui {

void Summarizer::add(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return;
    // Counted for each kind, since the average divides by it: 10, NULL and 20 average to 15, not
    // 10.
    ++count_;
    if (kind_ == SummaryKind::Sum || kind_ == SummaryKind::Avg) {
        const double x = v.toDouble(), t = sum_ + x;
        // Takes what the addition dropped from the smaller operand, so it needs sum_ before the
        // next line overwrites it. With sum_ 1e16 and x 1, t stays 1e16 and lost_ gains 1.
        lost_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
    } else if (kind_ == SummaryKind::Min && (best_.isNull() || compareGridValues(v, best_) < 0))
        best_ = v;
    else if (kind_ == SummaryKind::Max && (best_.isNull() || compareGridValues(v, best_) > 0))
        best_ = v;
}

QVariant Summarizer::result() const
{
    switch (kind_) {
    case SummaryKind::Sum:
        // Without values this gives 0, not an invalid value as the average does.
        return std::round((sum_ + lost_) * 100.0) / 100.0;
    case SummaryKind::Count:
        return count_;
    case SummaryKind::Avg:
        return count_ ? QVariant((sum_ + lost_) / count_) : QVariant();
    default:
        return best_;
    }
}

QVariant summarize(SummaryKind kind, const std::vector<QVariant>& values)
{
    Summarizer s(kind);
    for (const QVariant& v : values)
        s.add(v);
    return s.result();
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
