#pragma once
// Windows-1252 ("ANSI") text: the byte encoding of the settings files and of the
// text columns of the client databases. Every byte maps to one character and back,
// also the five bytes the code page leaves undefined (they map to U+0081 ...).
#include "platform/rtl/Utf.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace rtl {

// the text of len Windows-1252 bytes
QString fromCp1252(const char* data, qsizetype len);
inline QString fromCp1252(const QByteArray& bytes)
{
    return fromCp1252(bytes.constData(), bytes.size());
}
// Characters the code page cannot hold become '?' (one for each character, also for one
// outside the Basic Multilingual Plane).
QByteArray toCp1252(QStringView text);
// Encodes the text into out, which has room for maxBytes, and sets written to the number
// of bytes. When the text needs more room it writes nothing and returns false.
bool encodeCp1252(QStringView text, char* out, qsizetype maxBytes, qsizetype* written);
// True when every character of the text has a Windows-1252 byte.
bool fitsCp1252(QStringView text);

// True when the bytes are well-formed UTF-8.
inline bool isValidUtf8(const QByteArray& bytes)
{
    return isValidUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

} // namespace rtl
