#include "platform/rtl/Cp1252.h"

namespace rtl {

namespace {
// 0x80 .. 0x9F; the undefined bytes keep their C1 code point, as Windows does.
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

int toByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c)
            return 0x80 + i;
    }
    return -1;
}

bool isPair(const char16_t* p, qsizetype i, qsizetype n)
{
    return QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]);
}

// encodes n UTF-16 units into out (room for n bytes); returns the number of bytes
qsizetype encode(const char16_t* p, qsizetype n, char* out)
{
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (isPair(p, i, n))
            ++i; // one character outside the code page
        const int b = toByte(p[i]);
        out[o++] = b < 0 ? '?' : static_cast<char>(b);
    }
    return o;
}

// the number of bytes the text takes: one for each character
qsizetype encodedLength(const char16_t* p, qsizetype n)
{
    qsizetype len = 0;
    for (qsizetype i = 0; i < n; ++i, ++len) {
        if (isPair(p, i, n))
            ++i;
    }
    return len;
}
} // namespace

QString fromCp1252(const char* data, qsizetype len)
{
    QString out(len, Qt::Uninitialized);
    auto* d = reinterpret_cast<char16_t*>(out.data());
    const auto* u = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < len; ++i) {
        const unsigned char b = u[i];
        d[i] = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b);
    }
    return out;
}

QByteArray toCp1252(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    out.truncate(encode(text.utf16(), text.size(), out.data()));
    return out;
}

bool encodeCp1252(QStringView text, char* out, qsizetype maxBytes, qsizetype* written)
{
    const char16_t* p = text.utf16();
    if (text.size() > maxBytes && encodedLength(p, text.size()) > maxBytes) {
        *written = 0;
        return false;
    }
    *written = encode(p, text.size(), out);
    return true;
}

bool fitsCp1252(QStringView text)
{
    for (const QChar c : text) {
        if (toByte(c.unicode()) < 0)
            return false;
    }
    return true;
}

} // namespace rtl
