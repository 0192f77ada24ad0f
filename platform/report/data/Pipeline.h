#pragma once
// Data pipelines: named row sources that templates address by their user name
// ("Krel", "Daten", ...). A render takes a snapshot of each bound pipeline (RowSet).
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace report {

enum class FieldType { String, Memo, Integer, Float, Bool, Date, DateTime, Blob, Picture };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters of string fields
    QString label; // shown in the designer's field list
    QString format; // display format ("#,##0.00", "dd.mm.yyyy")
    Qt::Alignment alignment = Qt::AlignLeft;
    QString origin; // the group of the field ("Kopfdaten", "Positionen"), for clickable regions
    bool designerVisible = true;
};

// which rows a render prints: all, or only the pipeline's current row (forms)
enum class Range { All, Current };

class Pipeline
{
public:
    explicit Pipeline(QString name)
        : name_(std::move(name))
    {
    }
    virtual ~Pipeline() = default;

    const QString& name() const { return name_; }
    virtual QList<FieldDef> fields() const = 0;
    virtual int rowCount() const = 0;
    // the value of a field in a row (0-based); invalid for an unknown field
    virtual QVariant value(int row, const QString& field) const = 0;
    // the current row of the source (range Current prints it); 0 when it has none
    virtual int currentRow() const { return 0; }

    Range range() const { return range_; }
    void setRange(Range r) { range_ = r; }
    // without rows the report prints once with empty fields (a blank form)
    bool blankWhenEmpty() const { return blankWhenEmpty_; }
    void setBlankWhenEmpty(bool on) { blankWhenEmpty_ = on; }

private:
    QString name_;
    Range range_ = Range::All;
    bool blankWhenEmpty_ = false;
};

// the rows of one pipeline as a render saw them
struct RowSet
{
    QString name;
    QList<FieldDef> fields;
    std::vector<QVariantList> rows; // values in the order of fields
    std::vector<int> sourceRows; // the source row of each row (range Current: the current row)

    int fieldIndex(const QString& field) const; // -1 when unknown (names compare without case)
    QVariant value(int row, int field) const;
    const FieldDef* field(const QString& name) const;

    // takes the rows the pipeline's range selects (a blank row when empty and asked for)
    static std::shared_ptr<RowSet> snapshot(const Pipeline& p, bool blankWhenEmpty);
};

// plain rows: tests, sample data, lists built in code
class RowSetPipeline : public Pipeline
{
public:
    RowSetPipeline(QString name, QList<FieldDef> fields, std::vector<QVariantList> rows = {});

    QList<FieldDef> fields() const override { return fields_; }
    int rowCount() const override { return int(rows_.size()); }
    QVariant value(int row, const QString& field) const override;
    int currentRow() const override { return current_; }

    void addRow(QVariantList values) { rows_.push_back(std::move(values)); }
    void setCurrentRow(int row) { current_ = row; }

private:
    QList<FieldDef> fields_;
    std::vector<QVariantList> rows_;
    int current_ = 0;
};

// pipelines bound by their user name
class PipelineSet
{
public:
    PipelineSet() = default;
    PipelineSet(std::initializer_list<std::shared_ptr<Pipeline>> list);
    void add(std::shared_ptr<Pipeline> p);
    // null when none of that name (names compare without case)
    std::shared_ptr<Pipeline> find(const QString& name) const;
    const std::vector<std::shared_ptr<Pipeline>>& all() const { return list_; }

private:
    std::vector<std::shared_ptr<Pipeline>> list_;
};

} // namespace report
