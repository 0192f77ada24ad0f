#pragma once
// Columns and fields. A Field is a small handle onto one column of the current row of
// a row set (statement output, cursor or query); it reads and, where the row set allows
// it, writes the value. Text is converted from and to Windows-1252 bytes.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace fb {

enum class FieldType {
    Unknown,
    SmallInt,
    Integer,
    BigInt,
    Numeric, // integer storage with a decimal scale
    Float,
    Double,
    Char,
    VarChar,
    Date,
    Time,
    TimeStamp,
    Boolean,
    TextBlob,
    Blob,
    Null,
};

struct Column
{
    QString name; // the name the statement delivers (alias)
    QString relation; // table or view the column comes from, empty for expressions
    QString origin; // column name inside that relation
    FieldType type = FieldType::Unknown;
    unsigned sqlType = 0;
    int subType = 0;
    unsigned length = 0; // bytes in the message
    int scale = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    bool nullable = true;

    // presentation, used by bound widgets and grids
    QString displayLabel; // defaults to the name
    QString displayFormat; // e.g. "#,##0.00 €"
    QString editFormat;
    bool visible = true;
    bool readOnly = false;
    bool required = false;

    bool isText() const { return type == FieldType::Char || type == FieldType::VarChar || type == FieldType::TextBlob; }
    bool isBlob() const { return type == FieldType::TextBlob || type == FieldType::Blob; }
    bool isNumeric() const;
};

// values of blob columns live beside the fixed-size row buffers; the row holds an index
class BlobStore
{
public:
    uint32_t add(QByteArray b)
    {
        items_.push_back(std::move(b));
        return uint32_t(items_.size());
    }
    const QByteArray& get(uint32_t ref) const;
    void clear() { items_.clear(); }

private:
    std::vector<QByteArray> items_;
};

namespace values {
bool isNull(const Column& c, const uint8_t* row);
void setNull(const Column& c, uint8_t* row);
QVariant get(const Column& c, const uint8_t* row, const BlobStore& blobs);
// the value as a parameter that writes it elsewhere takes it: as get, but a timestamp as
// stored (see Field::asStoredDateTime)
QVariant getAsParam(const Column& c, const uint8_t* row, const BlobStore& blobs);
QDateTime asStoredDateTime(const Column& c, const uint8_t* row);
qint64 asInt64(const Column& c, const uint8_t* row);
double asDouble(const Column& c, const uint8_t* row);
QString asString(const Column& c, const uint8_t* row, const BlobStore& blobs);
QByteArray asBytes(const Column& c, const uint8_t* row, const BlobStore& blobs);
QDateTime asDateTime(const Column& c, const uint8_t* row);
// writes v (null when invalid) into the row; throws fb::Error when it does not fit
void set(const Column& c, uint8_t* row, BlobStore& blobs, const QVariant& v);
// blob slot (after fetch the row holds a BlobStore reference there)
uint32_t blobRef(const Column& c, const uint8_t* row);
void setBlobRef(const Column& c, uint8_t* row, uint32_t ref);
// the same value in both rows (for change detection)
bool equal(const Column& c, const uint8_t* a, const BlobStore& ba, const uint8_t* b, const BlobStore& bb);
} // namespace values

class RowSet;

class Field
{
public:
    Field() = default;
    Field(RowSet* set, int index)
        : set_(set)
        , index_(index)
    {
    }

    bool isValid() const { return set_ && index_ >= 0; }
    int index() const { return index_; }
    const Column& column() const;
    Column& def(); // presentation settings (display label, format, visibility)
    QString fieldName() const { return column().name; }
    FieldType type() const { return column().type; }

    bool isNull() const;
    int asInteger() const;
    qint64 asInt64() const;
    double asDouble() const;
    double asFloat() const { return asDouble(); }
    double asCurrency() const { return asDouble(); }
    QString asString() const;
    QByteArray asBytes() const; // raw bytes (text as stored, blobs as stored)
    QDateTime asDateTime() const;
    // the date and time as stored, in UTC terms: no local-time rule moves or voids them (the
    // hour a change to summer time leaves out) and no look at the system's zone is needed;
    // for copying and comparing stored dates (asDateTime for the moment they mean)
    QDateTime asStoredDateTime() const;
    QDate asDate() const;
    QTime asTime() const;
    bool asBoolean() const;
    QVariant value() const;

    // writes go through the row set, which must be in edit or insert state
    void setValue(const QVariant& v) const;
    void setInteger(int v) const { setValue(v); }
    void setInt64(qint64 v) const { setValue(v); }
    void setDouble(double v) const { setValue(v); }
    void setString(const QString& v) const { setValue(v); }
    void setBytes(const QByteArray& v) const { setValue(v); }
    void setDateTime(const QDateTime& v) const { setValue(v); }
    void setDate(const QDate& v) const { setValue(v); }
    void setBoolean(bool v) const { setValue(v); }
    void clear() const { setValue(QVariant()); }

private:
    RowSet* set_ = nullptr;
    int index_ = -1;
};

// common base: columns of a result and access to the current row
class RowSet
{
public:
    virtual ~RowSet() = default;

    int fieldCount() const { return int(columns_.size()); }
    const std::vector<Column>& columns() const { return columns_; }
    const Column& column(int i) const { return columns_.at(size_t(i)); }
    Column& columnDef(int i) { return columns_.at(size_t(i)); }
    // -1 when there is no such field (names compare without regard to case)
    int fieldIndex(const QString& name) const;
    Field fieldByName(const QString& name); // throws when missing
    Field findField(const QString& name); // invalid Field when missing
    Field fields(int i) { return Field(this, i); }

    // the current row (null when there is none)
    virtual const uint8_t* currentRow() const = 0;
    const BlobStore& blobs() const { return blobs_; }

    // writes a value of the current row; the base refuses (read-only)
    virtual void setFieldValue(int index, const QVariant& v);

protected:
    // statements describe their columns when they are prepared; asking for a field prepares
    virtual void ensureColumns() { }
    void setColumns(std::vector<Column> cols);
    std::vector<Column> columns_;
    BlobStore blobs_;
    QHash<QString, int> names_; // upper-case name -> index (the first column of a name)
    // counts the changes of the columns: what is kept by column index holds while it stays
    unsigned columnsVersion_ = 0;
};

} // namespace fb
