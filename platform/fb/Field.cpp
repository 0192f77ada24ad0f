/*
 * Converts between the raw bytes of a result row and Qt values, and finds columns by name. A
 * Column says where a value and its null flag lie in the row and how it is stored; the functions
 * in values do the reading, writing and comparing from that alone. Blob contents stay outside the
 * row, which holds just a reference into a BlobStore. Field is a thin handle that fetches column
 * and current row from its RowSet at each access, and its writes go through the set's
 * setFieldValue(). Readers test the null flag first, and set() clears it last.
 */
#include "platform/fb/Field.h"

#include "platform/fb/Error.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace fb {

namespace {
// Indexed by the number of decimals, 0 to 18; 10^18 is the largest power of ten a qint64 holds.
constexpr qint64 kPow10[] = { 1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL, 100000000LL,
    1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL, 10000000000000LL, 100000000000000LL,
    1000000000000000LL, 10000000000000000LL, 100000000000000000LL, 1000000000000000000LL };
constexpr qint64 kJulianOffset = 2400001; // ISC_DATE 0 = 17 Nov 1858

// Goes by the storage type, not by FieldType, because a NUMERIC may lie in any of the three
// widths. memcpy is used since a row offset need not be aligned for the integer type.
qint64 rawInt(const Column& c, const uint8_t* p)
{
    switch (c.sqlType) {
    case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case SQL_INT64: {
        int64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    default:
        return 0;
    }
}

// Counterpart of rawInt(). The range is tested before anything is written, so a refused value
// leaves the old bytes in place. The error carries arith_except, so hasCode() finds it as it would
// for an overflow reported by the server.
void putRawInt(const Column& c, uint8_t* p, qint64 v)
{
    switch (c.sqlType) {
    case SQL_SHORT: {
        if (v < INT16_MIN || v > INT16_MAX)
            throw Error(isc::arith_except,
                QStringLiteral(
                    "arithmetic exception, numeric overflow, or string truncation\nnumeric value is out of range (%1)")
                    .arg(c.name));
        int16_t x = int16_t(v);
        std::memcpy(p, &x, 2);
        break;
    }
    case SQL_LONG: {
        if (v < INT32_MIN || v > INT32_MAX)
            throw Error(isc::arith_except,
                QStringLiteral(
                    "arithmetic exception, numeric overflow, or string truncation\nnumeric value is out of range (%1)")
                    .arg(c.name));
        int32_t x = int32_t(v);
        std::memcpy(p, &x, 4);
        break;
    }
    case SQL_INT64:
        std::memcpy(p, &v, 8);
        break;
    default:
        break;
    }
}

QDate iscDate(const uint8_t* p)
{
    int32_t d;
    std::memcpy(&d, p, 4);
    return QDate::fromJulianDay(d + kJulianOffset);
}

QTime iscTime(const uint8_t* p)
{
    // The stored unit is a tenth of a millisecond; the division drops what QTime cannot hold.
    uint32_t t;
    std::memcpy(&t, p, 4);
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

void putDate(uint8_t* p, const QDate& d)
{
    int32_t v = int32_t(d.toJulianDay() - kJulianOffset);
    std::memcpy(p, &v, 4);
}

void putTime(uint8_t* p, const QTime& t)
{
    // Noon is 43200000 ms and is stored as 432000000; a whole day still fits into 32 bits.
    uint32_t v = uint32_t(t.msecsSinceStartOfDay()) * 10;
    std::memcpy(p, &v, 4);
}

// German form "1.234,56" or plain "1234.56"
double parseNumber(const QString& s, bool* ok)
{
    // On failure the result is 0.0 with ok false, so callers have to look at ok before they use
    // the number.
    const auto v = rtl::StrToFloatPlainOrGerman(s);
    *ok = v.has_value();
    return v.value_or(0.0);
}

[[noreturn]] void conversionError(const Column& c, const QVariant& v)
{
    // Uses the constructor without a server code, so code() is 0 here, unlike the overflow errors
    // of putRawInt() and set().
    throw Error(QStringLiteral("conversion error: value \"%1\" does not fit field %2").arg(v.toString(), c.name));
}
} // namespace

// Covers scaled and floating types alike. Booleans and dates are left out, although
// values::asDouble() can turn them into numbers.
bool Column::isNumeric() const
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Double:
        return true;
    default:
        return false;
    }
}

const QByteArray& BlobStore::get(uint32_t ref) const
{
    // References count from 1, so 0 can stand for no blob. Zero and anything past the end give a
    // reference to the shared empty array, which is static because the caller receives a
    // reference.
    static const QByteArray empty;
    if (ref == 0 || ref > items_.size())
        return empty;
    return items_[ref - 1];
}

namespace values {

bool isNull(const Column& c, const uint8_t* row)
{
    // A missing row reads as null, so a Field of a set without a current row gives empty values
    // instead of reading through a null pointer.
    if (!row)
        return true;
    int16_t n;
    std::memcpy(&n, row + c.nullOffset, 2);
    // Any nonzero flag counts as null; setNull() itself writes -1.
    return n != 0;
}

void setNull(const Column& c, uint8_t* row)
{
    // Only the flag changes. The value bytes keep their old content, which is why readers and
    // equal() must look at the flag first.
    int16_t n = -1;
    std::memcpy(row + c.nullOffset, &n, 2);
}

static void setNotNull(const Column& c, uint8_t* row)
{
    int16_t n = 0;
    std::memcpy(row + c.nullOffset, &n, 2);
}

uint32_t blobRef(const Column& c, const uint8_t* row)
{
    uint32_t r;
    std::memcpy(&r, row + c.offset, 4);
    return r;
}

void setBlobRef(const Column& c, uint8_t* row, uint32_t ref)
{
    // The slot of a blob is 8 bytes wide and the reference fills the first 4; the rest is zeroed
    // so that no earlier bytes remain.
    std::memset(row + c.offset, 0, 8);
    std::memcpy(row + c.offset, &ref, 4);
}

static QByteArray rawText(const Column& c, const uint8_t* row)
{
    const uint8_t* p = row + c.offset;
    // A VARYING value starts with a 2-byte length and the text follows it. A CHAR value fills its
    // whole length, so its end has to be found by stepping back over the padding.
    if (c.sqlType == SQL_VARYING) {
        uint16_t len;
        std::memcpy(&len, p, 2);
        return QByteArray(reinterpret_cast<const char*>(p + 2), len);
    }
    qsizetype len = c.length;
    if (c.charSet != 1) // OCTETS keeps its padding
        while (len > 0 && p[len - 1] == ' ')
            --len;
    return QByteArray(reinterpret_cast<const char*>(p), len);
}

// Null gives 0. Integers are read exactly, while NUMERIC, floating and date columns go through
// asDouble() and are rounded half away from zero: a stored 150 with scale -2 is 1.5 and gives 2.
qint64 asInt64(const Column& c, const uint8_t* row)
{
    if (isNull(c, row))
        return 0;
    const uint8_t* p = row + c.offset;
    switch (c.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        return rawInt(c, p);
    case FieldType::Boolean:
        return *p ? 1 : 0;
    case FieldType::Char:
    case FieldType::VarChar: {
        bool ok = false;
        QString s = rtl::fromCp1252(rawText(c, row));
        // The plain integer form is tried first because a double is exact only up to 2^53:
        // "9007199254740993" would lose its last digit. Other text takes the number parser, so
        // "1.234,56" gives 1235.
        qint64 v = s.trimmed().toLongLong(&ok);
        if (ok)
            return v;
        double d = parseNumber(s, &ok);
        if (!ok)
            conversionError(c, s);
        return qint64(std::llround(d));
    }
    default:
        return qint64(std::llround(asDouble(c, row)));
    }
}

double asDouble(const Column& c, const uint8_t* row)
{
    if (isNull(c, row))
        return 0.0;
    const uint8_t* p = row + c.offset;
    switch (c.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        return double(rawInt(c, p));
    case FieldType::Numeric:
        // The scale is zero or negative, hence the sign change: raw 12345 with scale -2 is divided
        // by 100 and gives 123.45.
        return double(rawInt(c, p)) / double(kPow10[-c.scale]);
    case FieldType::Float: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case FieldType::Double: {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
    case FieldType::Boolean:
        return *p ? 1.0 : 0.0;
    case FieldType::Char:
    case FieldType::VarChar: {
        bool ok = false;
        QString s = rtl::fromCp1252(rawText(c, row));
        double d = parseNumber(s, &ok);
        if (!ok)
            conversionError(c, s);
        return d;
    }
    case FieldType::Date:
    case FieldType::TimeStamp: {
        // days since 30 Dec 1899 with the time as fraction
        QDateTime dt = asDateTime(c, row);
        // 1 January 1900, 06:00 gives 2.25: two days after the base and a quarter of a day.
        // asDateTime() and toDateTimeValue() count from the same base, so the number can be turned
        // back.
        static const QDate base(1899, 12, 30);
        return double(base.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    default:
        return 0.0;
    }
}

// Formats with integer arithmetic only, so every digit of a 64-bit NUMERIC survives, which a
// detour through double would not ensure.
static QString scaledText(qint64 raw, int scale)
{
    const int dec = -scale;
    const bool neg = raw < 0;
    // Adding 1 before the negation keeps the smallest qint64 from overflowing, as its positive
    // counterpart does not exist: -5 becomes 4, then 5.
    quint64 a = neg ? quint64(-(raw + 1)) + 1 : quint64(raw);
    quint64 ip = a / quint64(kPow10[dec]);
    quint64 fp = a % quint64(kPow10[dec]);
    // The fraction is padded with zeros to its full width: raw -1205 with scale -2 gives "-12,05".
    // The sign is set separately, since for raw -5 the whole part is 0 and could not carry it:
    // "-0,05".
    QString s = QString::number(ip) + QLatin1Char(',') + QStringLiteral("%1").arg(fp, dec, 10, QLatin1Char('0'));
    return neg ? QLatin1Char('-') + s : s;
}

// Gives the German form for numbers and dates, and a null QString for null. Text is decoded
// directly from the row without the byte array that rawText() would build. Here trailing blanks
// are cut from each CHAR column, also from OCTETS, which asBytes() leaves padded.
QString asString(const Column& c, const uint8_t* row, const BlobStore& blobs)
{
    if (isNull(c, row))
        return QString();
    const uint8_t* p = row + c.offset;
    switch (c.type) {
    case FieldType::Char:
    case FieldType::VarChar:
        if (c.sqlType == SQL_VARYING) {
            uint16_t len;
            std::memcpy(&len, p, 2);
            return rtl::fromCp1252(reinterpret_cast<const char*>(p + 2), len);
        } else {
            qsizetype len = c.length;
            while (len > 0 && p[len - 1] == ' ')
                --len;
            return rtl::fromCp1252(reinterpret_cast<const char*>(p), len);
        }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        return QString::number(rawInt(c, p));
    case FieldType::Numeric:
        return scaledText(rawInt(c, p), c.scale);
    case FieldType::Float:
    case FieldType::Double:
        return rtl::FloatToStr(asDouble(c, row));
    case FieldType::Date:
        return rtl::DateToStr(iscDate(p));
    case FieldType::Time:
        return iscTime(p).toString(QStringLiteral("hh:mm:ss"));
    case FieldType::TimeStamp:
        return asDateTime(c, row).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case FieldType::Boolean:
        return *p ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::TextBlob:
    case FieldType::Blob:
        return rtl::fromCp1252(blobs.get(blobRef(c, row)));
    default:
        return QString();
    }
}

// Text and blobs come out as the stored bytes, with no change of character set. Other types yield
// the text of asString() encoded as Windows-1252.
QByteArray asBytes(const Column& c, const uint8_t* row, const BlobStore& blobs)
{
    if (isNull(c, row))
        return QByteArray();
    switch (c.type) {
    case FieldType::Char:
    case FieldType::VarChar:
        return rawText(c, row);
    case FieldType::TextBlob:
    case FieldType::Blob:
        return blobs.get(blobRef(c, row));
    default:
        return rtl::toCp1252(asString(c, row, blobs));
    }
}

QDateTime asDateTime(const Column& c, const uint8_t* row)
{
    if (isNull(c, row))
        return QDateTime();
    const uint8_t* p = row + c.offset;
    switch (c.type) {
    case FieldType::Date:
        return QDateTime(iscDate(p), QTime(0, 0));
    case FieldType::Time:
        // A time alone is placed on the zero day of the day count, the same day toDateTimeValue()
        // uses for a QTime.
        return QDateTime(QDate(1899, 12, 30), iscTime(p));
    case FieldType::TimeStamp:
        // A timestamp is two 4-byte halves, the date first and the time after it.
        return QDateTime(iscDate(p), iscTime(p + 4));
    case FieldType::Char:
    case FieldType::VarChar:
        return rtl::StrToDateTime(rtl::fromCp1252(rawText(c, row)));
    default: {
        double d = asDouble(c, row);
        QDate base(1899, 12, 30);
        // floor() rather than truncation keeps the time of day positive before the base date:
        // -0.25 is day -1 plus 0.75, thus 29 December 1899, 18:00.
        double days = std::floor(d);
        return QDateTime(base.addDays(qint64(days)),
            QTime::fromMSecsSinceStartOfDay(int(std::llround((d - days) * 86400000.0)) % 86400000));
    }
    }
}

// Labels the stored clock time as UTC without converting it. UTC has no summer time, so an hour
// that the local zone skips in spring comes out exactly as it stands in the row, where a local
// QDateTime could not represent it.
QDateTime asStoredDateTime(const Column& c, const uint8_t* row)
{
    if (isNull(c, row))
        return QDateTime();
    const uint8_t* p = row + c.offset;
    switch (c.type) {
    case FieldType::Date:
        return QDateTime(iscDate(p), QTime(0, 0), Qt::UTC);
    case FieldType::TimeStamp:
        return QDateTime(iscDate(p), iscTime(p + 4), Qt::UTC);
    default: {
        const QDateTime local = asDateTime(c, row);
        return QDateTime(local.date(), local.time(), Qt::UTC);
    }
    }
}

// Differs from get() only for timestamps that are not null. When such a value is handed to set(),
// date() and time() return the stored parts unchanged, so a timestamp used as a parameter matches
// the row it came from.
QVariant getAsParam(const Column& c, const uint8_t* row, const BlobStore& blobs)
{
    if (c.type != FieldType::TimeStamp || isNull(c, row))
        return get(c, row, blobs);
    return QVariant(asStoredDateTime(c, row));
}

// Null becomes an invalid QVariant, which set() turns into null again. NUMERIC is handed out as
// double, and toScaled() restores its decimal value on the way back. A text blob is decoded to a
// string, other blobs stay bytes.
QVariant get(const Column& c, const uint8_t* row, const BlobStore& blobs)
{
    if (isNull(c, row))
        return QVariant();
    const uint8_t* p = row + c.offset;
    switch (c.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return QVariant(int(rawInt(c, p)));
    case FieldType::BigInt:
        return QVariant(qint64(rawInt(c, p)));
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Double:
        return QVariant(asDouble(c, row));
    case FieldType::Char:
    case FieldType::VarChar:
    case FieldType::TextBlob:
        return QVariant(asString(c, row, blobs));
    case FieldType::Blob:
        return QVariant(blobs.get(blobRef(c, row)));
    case FieldType::Date:
        return QVariant(iscDate(p));
    case FieldType::Time:
        return QVariant(iscTime(p));
    case FieldType::TimeStamp:
        return QVariant(asDateTime(c, row));
    case FieldType::Boolean:
        return QVariant(bool(*p));
    default:
        return QVariant();
    }
}

// d times 10^dec, rounded half away from zero as the decimal d stands for: the shortest
// decimal that reads back as d (0.285, whose nearest double lies just below it, gives 29 at
// two places, not 28)
static qint64 scaledDecimal(double d, int dec)
{
    // Trace for 0.285 at two places: the text is 2.85e-01, so digits is 285, count 3 and exponent
    // -1. The shift is -1 - 2 + 2 = -1, unit becomes 10, and 285 / 10 leaves 28 with remainder 5,
    // which rounds up to 29.
    char buf[40];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const char* e = std::find(buf, end, 'e');
    if (ec != std::errc() || e == end)
        return qint64(std::llround(d * double(kPow10[dec]))); // inf and nan: refused by the caller's range
    // the digits and the power of ten of the last one
    __int128 digits = 0;
    int count = 0;
    bool negative = false;
    for (const char* p = buf; p < e; ++p) {
        if (*p == '-')
            negative = true;
        else if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + (*p - '0');
            ++count;
        }
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus sign, so a plus after the e is stepped over.
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    // The digits are read as one whole number, so the power of ten belongs to the last digit, not
    // the first; dec then moves it to the column's scale.
    int shift = exponent - (count - 1) + dec;
    __int128 scaled = digits;
    if (shift >= 0) {
        // The limit keeps the product inside 128 bits for huge input such as 1e300. Stopping early
        // does no harm, because a value of 2^100 is already far beyond the clamp below.
        for (; shift > 0 && scaled < (__int128(1) << 100); --shift)
            scaled *= 10;
    } else if (shift < -38) {
        // 10^38 is the largest power of ten an __int128 holds. With at most 17 digits, such a
        // value rounds to 0 anyway.
        scaled = 0;
    } else {
        __int128 unit = 1;
        for (; shift < 0; ++shift)
            unit *= 10;
        scaled = digits / unit + (digits % unit * 2 >= unit ? 1 : 0);
    }
    // Without the clamp the cast to qint64 would cut off high bits and could turn a huge number
    // into a small one that passes the range test in putRawInt().
    if (scaled > std::numeric_limits<qint64>::max())
        scaled = std::numeric_limits<qint64>::max();
    return qint64(negative ? -scaled : scaled);
}

// Returns the integer as the column stores it, not yet checked against the column's width: 12 for
// a NUMERIC of scale -2 gives 1200. The true integer types count as zero decimals.
static qint64 toScaled(const Column& c, const QVariant& v)
{
    const int dec = c.type == FieldType::Numeric ? -c.scale : 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toLongLong() * kPow10[dec];
    case QMetaType::Bool:
        return (v.toBool() ? 1 : 0) * kPow10[dec];
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        QString s = v.toString().trimmed();
        // As in asInt64(), whole numbers in text avoid double so that large ones stay exact. Text
        // such as "2,5" fails here and goes on to the parser, giving 3.
        if (dec == 0) {
            qint64 i = s.toLongLong(&ok);
            if (ok)
                return i;
        }
        double d = parseNumber(s, &ok);
        if (!ok)
            conversionError(c, v);
        return scaledDecimal(d, dec);
    }
    default: {
        bool ok = false;
        double d = v.toDouble(&ok);
        if (!ok)
            conversionError(c, v);
        return scaledDecimal(d, dec);
    }
    }
}

static double toDoubleValue(const Column& c, const QVariant& v)
{
    bool ok = false;
    double d = 0;
    // Text must go through parseNumber(), because QVariant's own conversion does not read the
    // German decimal comma.
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        d = parseNumber(v.toString(), &ok);
    else
        d = v.toDouble(&ok);
    if (!ok)
        conversionError(c, v);
    return d;
}

// Accepts dates, times, text and numbers; a number is a day count as asDouble() produces it.
// Callers store only the parts their column has, so a Date column drops the time and a Time column
// the day.
static QDateTime toDateTimeValue(const Column& c, const QVariant& v)
{
    QDateTime dt;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        dt = v.toDateTime();
        break;
    case QMetaType::QDate:
        dt = QDateTime(v.toDate(), QTime(0, 0));
        break;
    case QMetaType::QTime:
        dt = QDateTime(QDate(1899, 12, 30), v.toTime());
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        dt = rtl::StrToDateTime(v.toString());
        break;
    default: {
        bool ok = false;
        double d = v.toDouble(&ok);
        if (ok) {
            double days = std::floor(d);
            dt = QDateTime(QDate(1899, 12, 30).addDays(qint64(days)),
                QTime::fromMSecsSinceStartOfDay(int(std::llround((d - days) * 86400000.0)) % 86400000));
        }
    }
    }
    // One check serves all branches: a value none of them could convert leaves dt invalid and ends
    // here.
    if (!dt.isValid())
        conversionError(c, v);
    return dt;
}

// Writes one value into the row, converted to the column's type. The null flag is cleared only
// after the value is in, so when a conversion throws, a field that was null stays null.
void set(const Column& c, uint8_t* row, BlobStore& blobs, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        setNull(c, row);
        return;
    }
    uint8_t* p = row + c.offset;
    switch (c.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Numeric:
        // toScaled() applies the scale and putRawInt() tests the width. In a NUMERIC of scale -2
        // kept as SMALLINT, 327.67 becomes 32767 and fits, while 327.68 is refused.
        putRawInt(c, p, toScaled(c, v));
        break;
    case FieldType::Float: {
        float f = float(toDoubleValue(c, v));
        std::memcpy(p, &f, 4);
        break;
    }
    case FieldType::Double: {
        double d = toDoubleValue(c, v);
        std::memcpy(p, &d, 8);
        break;
    }
    case FieldType::Char:
    case FieldType::VarChar: {
        // text goes straight into the row as Windows-1252; bytes and dates as they stand
        char* text = reinterpret_cast<char*>(c.sqlType == SQL_VARYING ? p + 2 : p);
        // The length counts text bytes only; the 2-byte prefix of VARYING comes on top, which is
        // why text starts at p + 2 there.
        const auto room = qsizetype(c.length);
        qsizetype n = 0;
        bool fits;
        const int type = v.typeId();
        if (type == QMetaType::QByteArray || type == QMetaType::QDateTime || type == QMetaType::QDate) {
            const QByteArray b = type == QMetaType::QByteArray ? v.toByteArray()
                : type == QMetaType::QDateTime
                ? v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toLatin1()
                : rtl::DateToStr(v.toDate()).toLatin1();
            // Tested before the copy, since a longer value would run into the columns that follow
            // in the row.
            fits = b.size() <= room;
            if (fits) {
                std::memcpy(text, b.constData(), size_t(b.size()));
                n = b.size();
            }
        } else {
            // Doubles take the same formatter as asString(), so a number reads alike whether it
            // comes from a text or a floating column.
            fits = rtl::encodeCp1252(
                type == QMetaType::Double ? rtl::FloatToStr(v.toDouble()) : v.toString(), text, room, &n);
        }
        if (!fits)
            throw Error(isc::arith_except,
                QStringLiteral(
                    "arithmetic exception, numeric overflow, or string truncation\nstring right truncation (%1)")
                    .arg(c.name));
        // The prefix can only be written now that the encoded size is known. Bytes behind the text
        // keep their old content, so only the first n count.
        if (c.sqlType == SQL_VARYING) {
            const auto len = uint16_t(n);
            std::memcpy(p, &len, 2);
        } else {
            // A CHAR has no length of its own, so the rest is filled: zeros for OCTETS, blanks
            // otherwise. This also lets equal() compare the full width.
            std::memset(text + n, c.charSet == 1 ? 0 : ' ', size_t(room - n));
        }
        break;
    }
    case FieldType::Date:
        // a date is stored as it is, not as the first moment of its day (which a change of
        // summer time at midnight leaves out)
        if (v.typeId() == QMetaType::QDate) {
            if (!v.toDate().isValid())
                conversionError(c, v);
            putDate(p, v.toDate());
        } else {
            putDate(p, toDateTimeValue(c, v).date());
        }
        break;
    case FieldType::Time:
        putTime(p, toDateTimeValue(c, v).time());
        break;
    case FieldType::TimeStamp: {
        if (v.typeId() == QMetaType::QDate) {
            // a day: its midnight as it stands (see FieldType::Date)
            if (!v.toDate().isValid())
                conversionError(c, v);
            putDate(p, v.toDate());
            putTime(p + 4, QTime(0, 0));
            break;
        }
        QDateTime dt = toDateTimeValue(c, v);
        putDate(p, dt.date());
        putTime(p + 4, dt.time());
        break;
    }
    case FieldType::Boolean:
        *p = v.toBool() ? 1 : 0;
        break;
    case FieldType::TextBlob:
    case FieldType::Blob: {
        // Bytes are stored as they are; anything else is taken as text and encoded as
        // Windows-1252, the form asString() decodes. The row then receives only the reference that
        // add() returns.
        QByteArray b = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : rtl::toCp1252(v.toString());
        setBlobRef(c, row, blobs.add(std::move(b)));
        break;
    }
    default:
        conversionError(c, v);
    }
    setNotNull(c, row);
}

// Compares stored bytes, not converted values. Two nulls are equal and a null never equals a
// value, whatever bytes lie under the flag.
bool equal(const Column& c, const uint8_t* a, const BlobStore& ba, const uint8_t* b, const BlobStore& bb)
{
    bool na = isNull(c, a), nb = isNull(c, b);
    if (na || nb)
        return na == nb;
    // The two rows may use different stores, where the same reference can mean different blobs, so
    // the contents are compared.
    if (c.isBlob())
        return ba.get(blobRef(c, a)) == bb.get(blobRef(c, b));
    if (c.sqlType == SQL_VARYING) {
        uint16_t la, lb;
        std::memcpy(&la, a + c.offset, 2);
        std::memcpy(&lb, b + c.offset, 2);
        // Stops at the length, because the bytes behind a shorter text are leftovers that set()
        // does not clear.
        return la == lb && std::memcmp(a + c.offset + 2, b + c.offset + 2, la) == 0;
    }
    return std::memcmp(a + c.offset, b + c.offset, c.length) == 0;
}

} // namespace values

// ---- Field ----

const Column& Field::column() const
{
    // findField() hands out an unassigned Field for an unknown name; using it shows up here as an
    // error that can be caught.
    if (!set_)
        throw Error(QStringLiteral("field is not assigned"));
    return set_->column(index_);
}

Column& Field::def()
{
    if (!set_)
        throw Error(QStringLiteral("field is not assigned"));
    return set_->columnDef(index_);
}

bool Field::isNull() const
{
    return values::isNull(column(), set_->currentRow());
}
int Field::asInteger() const
{
    return int(values::asInt64(column(), set_->currentRow()));
}
qint64 Field::asInt64() const
{
    return values::asInt64(column(), set_->currentRow());
}
double Field::asDouble() const
{
    return values::asDouble(column(), set_->currentRow());
}
QString Field::asString() const
{
    return values::asString(column(), set_->currentRow(), set_->blobs());
}
QByteArray Field::asBytes() const
{
    return values::asBytes(column(), set_->currentRow(), set_->blobs());
}
QDateTime Field::asDateTime() const
{
    return values::asDateTime(column(), set_->currentRow());
}
QDateTime Field::asStoredDateTime() const
{
    return values::asStoredDateTime(column(), set_->currentRow());
}
QDate Field::asDate() const
{
    const Column& c = column();
    const uint8_t* row = set_->currentRow();
    // Reads the day directly from the row. Going through a local QDateTime would depend on that
    // day having a midnight, which a change to summer time can remove.
    if ((c.type == FieldType::Date || c.type == FieldType::TimeStamp) && !values::isNull(c, row))
        return iscDate(row + c.offset);
    return asDateTime().date();
}
QTime Field::asTime() const
{
    const Column& c = column();
    const uint8_t* row = set_->currentRow();
    // The clock time is taken from the second half of the timestamp, so an hour skipped by summer
    // time is not shifted. Null and other types go through asDateTime(), where a Date gives
    // midnight and null an invalid time.
    if (c.type == FieldType::TimeStamp && !values::isNull(c, row))
        return iscTime(row + c.offset + 4);
    if (c.type == FieldType::Time && !values::isNull(c, row))
        return iscTime(row + c.offset);
    return asDateTime().time();
}
bool Field::asBoolean() const
{
    const Column& c = column();
    if (c.isText()) {
        // Only these four spellings, in any case and with blanks around them, are true. Other
        // text, such as "yes", is false without an error, and so is null.
        QString s = asString().trimmed().toUpper();
        return s == QLatin1String("TRUE") || s == QLatin1String("T") || s == QLatin1String("Y")
            || s == QLatin1String("1");
    }
    // The number is rounded first, so a NUMERIC of 0,40 counts as false and 0,50 as true.
    return asInt64() != 0;
}
QVariant Field::value() const
{
    return values::get(column(), set_->currentRow(), set_->blobs());
}
void Field::setValue(const QVariant& v) const
{
    if (!set_)
        throw Error(QStringLiteral("field is not assigned"));
    // The write is left to the set, so Field can be const here: the handle does not change, only
    // the data behind it.
    set_->setFieldValue(index_, v);
}

// ---- RowSet ----

void RowSet::setColumns(std::vector<Column> cols)
{
    // Rebuilds the name index together with the columns, as its values are positions in this list.
    // The version goes up on each call, so a changed layout can be told from the number alone.
    // Columns without a label show their name.
    columns_ = std::move(cols);
    ++columnsVersion_;
    names_.clear();
    names_.reserve(qsizetype(columns_.size()));
    for (int i = 0; i < int(columns_.size()); ++i) {
        if (columns_[size_t(i)].displayLabel.isEmpty())
            columns_[size_t(i)].displayLabel = columns_[size_t(i)].name;
        // first occurrence wins for duplicate names
        QString up = columns_[size_t(i)].name.toUpper();
        if (!names_.contains(up))
            names_.insert(std::move(up), i);
    }
}

// Tries the name as given, then in upper case, then as table and column of origin, which also
// finds a column renamed by an alias. "Orders.Id" is split at the first dot and matches relation
// ORDERS with origin ID. The result is -1 when nothing fits.
int RowSet::fieldIndex(const QString& name) const
{
    // the program names its fields in upper case: found as given without a copy
    if (const auto it = names_.constFind(name); it != names_.cend())
        return it.value();
    const QString up = name.toUpper();
    if (const auto it = names_.constFind(up); it != names_.cend())
        return it.value();
    // "TABLE.COLUMN"
    int dot = up.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString rel = up.left(dot), col = up.mid(dot + 1);
        for (int i = 0; i < int(columns_.size()); ++i)
            if (columns_[size_t(i)].relation.toUpper() == rel && columns_[size_t(i)].origin.toUpper() == col)
                return i;
    }
    return -1;
}

Field RowSet::fieldByName(const QString& name)
{
    // Columns may not be known yet, so the set is asked to provide them before the lookup.
    if (columns_.empty())
        ensureColumns();
    int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Field %1 not found").arg(name));
    return Field(this, i);
}

Field RowSet::findField(const QString& name)
{
    if (columns_.empty())
        ensureColumns();
    int i = fieldIndex(name);
    // Same lookup as fieldByName(), but an unknown name gives an unassigned Field instead of an
    // error, for callers that treat the column as optional.
    return i < 0 ? Field() : Field(this, i);
}

void RowSet::setFieldValue(int, const QVariant&)
{
    // Both arguments are ignored: a write that reaches this level is refused whatever the field or
    // value.
    throw Error(QStringLiteral("data set is read-only"));
}

} // namespace fb
