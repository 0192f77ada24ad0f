/*
 * Copies the rows a pipeline offers into a RowSet and finds pipelines by name. The snapshot fixes
 * the field list first and stores each row in that order, so a name resolved once by fieldIndex
 * serves as column index for all rows. Names compare without case, and the first match wins.
 */
#include "platform/report/data/Pipeline.h"

#include <algorithm>

namespace report {

int RowSet::fieldIndex(const QString& field) const
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant RowSet::value(int row, int field) const
{
    if (row < 0 || size_t(row) >= rows.size() || field < 0)
        return QVariant();
    const QVariantList& r = rows[size_t(row)];
    // a row may be shorter than the field list; its missing end reads as invalid
    return field < r.size() ? r[field] : QVariant();
}

const FieldDef* RowSet::field(const QString& name) const
{
    const int i = fieldIndex(name);
    // points into this RowSet's own list, so it must not be kept beyond the set or a change of
    // fields
    return i < 0 ? nullptr : &fields[i];
}

std::shared_ptr<RowSet> RowSet::snapshot(const Pipeline& p, bool blankWhenEmpty)
{
    auto s = std::make_shared<RowSet>();
    s->name = p.name();
    s->fields = p.fields();
    const auto take = [&](int row) {
        QVariantList values;
        values.reserve(s->fields.size());
        for (const FieldDef& f : s->fields)
            values.append(p.value(row, f.name));
        s->rows.push_back(std::move(values));
        s->sourceRows.push_back(row);
    };
    const int n = p.rowCount();
    if (p.range() == Range::Current) {
        // With 3 rows, a current row of 5 takes row 2. The test for rows comes first because clamp
        // needs an upper bound not below 0.
        if (n > 0)
            take(std::clamp(p.currentRow(), 0, n - 1));
    } else {
        s->rows.reserve(size_t(n));
        for (int r = 0; r < n; ++r)
            take(r);
    }
    if (s->rows.empty() && (blankWhenEmpty || p.blankWhenEmpty())) {
        s->rows.push_back(QVariantList(s->fields.size()));
        // The blank row has one invalid value per field; source row -1 marks that no real row
        // stands behind it and keeps both vectors the same length.
        s->sourceRows.push_back(-1);
    }
    return s;
}

RowSetPipeline::RowSetPipeline(QString name, QList<FieldDef> fields, std::vector<QVariantList> rows)
    : Pipeline(std::move(name))
    , fields_(std::move(fields))
    , rows_(std::move(rows))
{
}

QVariant RowSetPipeline::value(int row, const QString& field) const
{
    if (row < 0 || size_t(row) >= rows_.size())
        return QVariant();
    for (qsizetype i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i < rows_[size_t(row)].size() ? rows_[size_t(row)][i] : QVariant();
    return QVariant();
}

PipelineSet::PipelineSet(std::initializer_list<std::shared_ptr<Pipeline>> list)
{
    for (const auto& p : list)
        add(p);
}

void PipelineSet::add(std::shared_ptr<Pipeline> p)
{
    // null entries are dropped here, as find dereferences each one unchecked
    if (p)
        list_.push_back(std::move(p));
}

std::shared_ptr<Pipeline> PipelineSet::find(const QString& name) const
{
    for (const auto& p : list_)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

} // namespace report
