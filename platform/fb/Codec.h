#pragma once
// Text in the client databases is stored as Windows-1252 bytes (columns of ISO8859_1 hold
// any byte). These convert between QString and those bytes. The five byte values that
// Windows-1252 leaves undefined map to the control characters of the same number, so
// every byte string survives a round trip.
#include <QByteArray>
#include <QString>

namespace fb {

QByteArray toCp1252(const QString& s);
QString fromCp1252(const char* data, qsizetype len);
inline QString fromCp1252(const QByteArray& b)
{
    return fromCp1252(b.constData(), b.size());
}
// appends the encoded text to a buffer of at most maxBytes; returns false when it did not fit
bool encodeCp1252(const QString& s, char* out, qsizetype maxBytes, qsizetype* written);

} // namespace fb
