/*
 * Moves texts between Qt strings and the record's fixed byte buffer. Reading and writing both
 * clamp to the field's capacity, so a length byte from the other side cannot reach into the next
 * field.
 */
#include "guardian/protocol/uGuardianRecord.h"

#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <cstring>

namespace guardian {

TGuardianRecord TGuardianRecord::fromBytes(const QByteArray& bytes)
{
    TGuardianRecord r;
    // Longer input is cut at Size; behind shorter input the zeros of the constructor remain.
    std::memcpy(
        r.bytes_.data(), bytes.constData(), std::min<std::size_t>(Size, static_cast<std::size_t>(bytes.size())));
    return r;
}

QByteArray TGuardianRecord::toBytes() const
{
    return QByteArray(reinterpret_cast<const char*>(bytes_.data()), static_cast<qsizetype>(Size));
}

QByteArray TGuardianRecord::rawText(Field f) const
{
    // A length byte of 200 in Command, whose capacity is 55, yields 55 bytes.
    std::size_t n = std::min<std::size_t>(bytes_[f.offset], f.capacity);
    return QByteArray(reinterpret_cast<const char*>(bytes_.data() + f.offset + 1), static_cast<qsizetype>(n));
}

QString TGuardianRecord::text(Field f) const
{
    return rtl::fromCp1252(rawText(f));
}

void TGuardianRecord::setRawText(Field f, const QByteArray& bytes)
{
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), f.capacity);
    // Clears the length byte and all characters, so a shorter text leaves no remains of a longer
    // one.
    std::memset(bytes_.data() + f.offset, 0, f.capacity + 1);
    bytes_[f.offset] = static_cast<unsigned char>(n);
    std::memcpy(bytes_.data() + f.offset + 1, bytes.constData(), n);
}

void TGuardianRecord::setText(Field f, const QString& text)
{
    setRawText(f, rtl::toCp1252(text.left(static_cast<qsizetype>(f.capacity))));
}

bool TGuardianRecord::commandIs(const char* command) const
{
    // Comparing the length as well keeps "?ECHO" from matching "?ECHOX"; case counts.
    std::size_t n = std::strlen(command);
    return n <= Command.capacity && bytes_[Command.offset] == n
        && std::memcmp(bytes_.data() + Command.offset + 1, command, n) == 0;
}

} // namespace guardian
