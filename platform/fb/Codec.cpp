/*
 * Converts text between UTF-16 and Windows-1252, one byte for each UTF-16 unit in both directions.
 * Both encoders go through encodeOne, and the decoder reads the same kHigh table, so a change to
 * the table reaches both directions at once.
 */
#include "platform/fb/Codec.h"

#include <algorithm>

namespace fb {

namespace {
// 0x80..0x9F; undefined positions keep their own code point
constexpr char16_t kHigh[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

inline char encodeOne(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // The index gives the byte: U+20AC at index 0 becomes 0x80. What is not in the table ends as
    // '?'; a character outside the BMP, being two units, becomes two of them.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return char(0x80 + i);
    return '?';
}
} // namespace

QByteArray toCp1252(const QString& s)
{
    QByteArray out;
    out.resize(s.size());
    char* o = out.data();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    for (qsizetype i = 0; i < s.size(); ++i)
        o[i] = encodeOne(p[i]);
    return out;
}

// Writes from the start of out and adds no terminating zero. Text that is too long is cut at
// maxBytes, and written then holds the cut length.
bool encodeCp1252(const QString& s, char* out, qsizetype maxBytes, qsizetype* written)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    qsizetype n = std::min(s.size(), maxBytes);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = encodeOne(p[i]);
    *written = n;
    return s.size() <= maxBytes;
}

QString fromCp1252(const char* data, qsizetype len)
{
    QString s(len, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    const unsigned char* u = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < len; ++i) {
        unsigned char c = u[i];
        d[i] = (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : char16_t(c);
    }
    return s;
}

} // namespace fb
