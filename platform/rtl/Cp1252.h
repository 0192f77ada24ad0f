#pragma once
// Windows-1252 ("ANSI") text: the byte encoding of the settings files and of the
// text columns of the client databases. Every byte maps to one character and back,
// also the five bytes the code page leaves undefined (they map to U+0081 ...).
#include "platform/rtl/Utf.h"

#include <QByteArray>
#include <QString>

namespace rtl {

QString fromCp1252(const QByteArray& bytes);
// Characters the code page cannot hold become '?'.
QByteArray toCp1252(const QString& text);
// True when every character of the text has a Windows-1252 byte.
bool fitsCp1252(const QString& text);

// True when the bytes are well-formed UTF-8.
inline bool isValidUtf8(const QByteArray& bytes)
{
    return isValidUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

} // namespace rtl
