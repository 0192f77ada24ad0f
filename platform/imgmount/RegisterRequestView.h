#pragma once
// Reads a register request as the service received it. Every offset and length is checked
// against the bytes received before anything is taken from them; a request that fails a check
// is refused whole with STATUS_INVALID_PARAMETER.
#include "platform/imgmount/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imgmount {

class RegisterRequestView
{
public:
    struct Text
    {
        size_t offset = 0;
        size_t bytes = 0;
    };
    struct Entry
    {
        Text password; // bytes 0: none
        std::vector<Text> files;
    };

    // Checks the request in data (which the view keeps pointing to): the total field equals
    // length, the signature, N >= 1, each entry and its c >= 1 name slots inside the message,
    // even text lengths, texts inside the message after the offset table, no NUL in a text,
    // file names absolute ("/..." or "X:\..."), a whole drive or a volume named, the letter
    // 0, A to Z, or kWholeDriveLetter for a whole drive.
    NTSTATUS Check(uint8_t* data, size_t length);

    uint32_t DriveId() const { return driveId_; }
    uint32_t VolumeId() const { return volumeId_; }
    bool WholeDrive() const { return volumeId_ == 0; }
    // the letter asked for, upper case; 0 none (also kWholeDriveLetter)
    char16_t Letter() const { return letter_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    // a text of the checked request
    std::u16string TextOf(const Text& text) const;
    std::u16string Password(size_t entry) const { return TextOf(entries_.at(entry).password); }
    std::vector<std::u16string> Files(size_t entry) const;

    // Overwrites every password in the received bytes (explicit_bzero).
    void WipePasswords();

private:
    bool CheckText(const Text& text, bool path) const;

    uint8_t* data_ = nullptr;
    size_t length_ = 0;
    size_t tableEnd_ = 0; // texts lie after the header and the offset table
    uint32_t driveId_ = 0;
    uint32_t volumeId_ = 0;
    char16_t letter_ = 0;
    std::vector<Entry> entries_;
};

} // namespace imgmount
