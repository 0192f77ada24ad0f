#pragma once
// Summary items of the footer and the group footers (sum, count, min, max, average) and
// their texts ("Summe: 1.234,50 €").
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace ui {

enum class SummaryKind { Sum, Count, Min, Max, Avg };

struct SummaryItem
{
    QString field;
    SummaryKind kind = SummaryKind::Sum;
    QString format; // "'Summe: '#,##0.00 €"; quoted text stands as it is
};

// adds up values one at a time (NULLs left out) for summarize
class Summarizer
{
public:
    explicit Summarizer(SummaryKind kind)
        : kind_(kind)
    {
    }
    void add(const QVariant& v);
    QVariant result() const;

private:
    SummaryKind kind_;
    // the sum and what its rounding lost, added back at the end (Neumaier): a million amounts
    // in cents add up to the cent
    double sum_ = 0;
    double lost_ = 0;
    int count_ = 0;
    QVariant best_;
};

// the summary of values, NULLs left out: sums round to cents; min and max keep their type;
// invalid where there is nothing to show (no value for min, max, average)
QVariant summarize(SummaryKind kind, const std::vector<QVariant>& values);
// the text of a summary: numbers in the item's format, other values (a date's min) as the
// column shows them; empty for an invalid value
QString summaryText(
    const SummaryItem& item, const QVariant& value, const std::function<QString(const QVariant&)>& display);

} // namespace ui
