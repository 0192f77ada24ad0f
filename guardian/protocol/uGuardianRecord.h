#pragma once
// The guardian record: requests and replies of the guardian protocol are records of exactly
// 2624 bytes. Texts are a length byte followed by the characters in Windows-1252; bytes behind
// a text and fields a message does not use are zero. The guardian listens on "GuardianPort"
// of its settings, kStandardPort when that is missing.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>

namespace guardian {

inline constexpr quint16 kStandardPort = 12567;

class TGuardianRecord
{
public:
    static constexpr std::size_t Size = 2624;

    struct Field
    {
        std::size_t offset;
        std::size_t capacity; // characters behind the length byte
    };
    static constexpr Field Command { 0, 55 };
    static constexpr Field DatabaseName(int i) { return { 56 + 151 * static_cast<std::size_t>(i), 150 }; }
    static constexpr int DatabaseNameCount = 10;
    static constexpr Field Path { 1566, 250 };
    static constexpr Field DrawingsPath { 1817, 250 };
    static constexpr Field ReportsPath { 2068, 250 };
    static constexpr Field NameOrResult { 2470, 150 };
    static constexpr std::size_t ResultFlagOffset = 2621;

    TGuardianRecord() { bytes_.fill(0); }
    static TGuardianRecord fromBytes(const QByteArray& bytes); // the first Size bytes, zero-filled
    QByteArray toBytes() const;

    // The text of a field; a length byte beyond the field's capacity is taken as the capacity.
    QString text(Field f) const;
    QByteArray rawText(Field f) const;
    // Writes a text, cut to the field's capacity; the rest of the field is zeroed.
    void setText(Field f, const QString& text);
    void setRawText(Field f, const QByteArray& bytes);

    unsigned char resultFlag() const { return bytes_[ResultFlagOffset]; }
    void setResultFlag(unsigned char v) { bytes_[ResultFlagOffset] = v; }

    // True when the command field holds exactly this text (length byte and characters).
    bool commandIs(const char* command) const;

    const unsigned char* data() const { return bytes_.data(); }

private:
    std::array<unsigned char, Size> bytes_;
};

} // namespace guardian
