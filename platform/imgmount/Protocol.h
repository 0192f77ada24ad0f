#pragma once
// The image mount service's messages: the five control codes with their byte layouts (the
// register request the engine builds, the answers of the service) and the frame that carries
// one control request over the service's socket. Everything is little-endian.
#include "platform/native/NtTypes.h"
#include "platform/rtl/Endian.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imgmount {

using native::NTSTATUS;

// device type 0xC0DE, method buffered, any access; function numbers 1 to 5
constexpr uint32_t kCodeDeviceMask = 0xFFFF0000;
constexpr uint32_t kCodeDevice = 0xC0DE0000;
constexpr uint32_t kIdentifyCode = 0xC0DE0004; // a disk or volume: is it a virtual disk
constexpr uint32_t kQueryReleaseCode = 0xC0DE0008; // control device: first step of a release
constexpr uint32_t kRegisterCode = 0xC0DE000C; // control device: mount an image object
constexpr uint32_t kReleaseCode = 0xC0DE0010; // control device: second step of a release
constexpr uint32_t kDiskNumberCode = 0xC0DE0014; // a disk: its virtual-disk number

// carried in every register request and every identification answer: "KZVD"
constexpr uint32_t kDriverSignature = 0x44565A4B;
// the control device of the engine's driver client
constexpr char16_t kControlDeviceName[] = u"\\Device\\kelvoimgm";

// Register request (kRegisterCode): header, N entry offsets and a zero, the entries.
constexpr size_t kRegisterTotalOffset = 0;
constexpr size_t kRegisterSignatureOffset = 4;
constexpr size_t kRegisterDriveOffset = 8; // drive object id, 0 for a volume alone
constexpr size_t kRegisterVolumeOffset = 12; // volume object id, 0 for a whole drive
constexpr size_t kRegisterVersionOffset = 16; // u8 1, u8 0
constexpr size_t kRegisterLetterOffset = 18; // u16 letter, 0 none, kWholeDriveLetter
constexpr size_t kRegisterCountOffset = 20; // N
constexpr size_t kRegisterTableOffset = 24; // N u32 entry offsets, then u32 0
constexpr size_t kRegisterFixedSize = 28; // the header and the closing zero of the table
constexpr uint8_t kRegisterVersion = 1;
constexpr uint16_t kWholeDriveLetter = 0xFFFF;
// Entry: u32 password offset, u16 password bytes, u16 0, u32 c, c × {u32 offset, u16 bytes,
// u16 0}, 8 zero bytes, then the password and the file names.
constexpr size_t kEntryFixedSize = 20; // plus 8 bytes per file name
constexpr size_t kEntryNameSlotSize = 8;
// a text's byte length is a 16-bit field
constexpr size_t kMaxTextUnits = 32767;

// Answers and inputs of fixed size.
constexpr size_t kRegisterAnswerSize = 12; // {disk number, 0, letter given}
constexpr size_t kQueryReleaseAnswerSize = 16; // {disk number, volume count, token, 0}
constexpr size_t kReleaseInputSize = 8; // {disk number, token}

// One set of image files (an image of a chain) and the password of that image.
struct RegisterEntry
{
    std::vector<std::u16string> files; // split files in their order
    std::optional<std::u16string> password; // none or empty: no password fields
};

// Lays out a register request with the signature and the entries; the header words at 8 to 19
// stay zero. Entries without files are left out. STATUS_INVALID_PARAMETER when no entry remains
// or a text is longer than kMaxTextUnits (then nothing is produced).
NTSTATUS EncodeRegisterRequest(
    uint32_t signature, const std::vector<RegisterEntry>& entries, std::vector<uint8_t>& out);
// Fills the header words at 8 to 19 of an encoded request.
void FillRegisterHeader(std::vector<uint8_t>& request, uint32_t driveId, uint32_t volumeId, uint16_t letter);

struct RegisterAnswer
{
    uint32_t diskNumber = 0;
    uint32_t reserved = 0;
    uint32_t letter = 0; // the letter given, 0 none
};
struct QueryReleaseAnswer
{
    uint32_t diskNumber = 0;
    uint32_t volumeCount = 0;
    uint32_t token = 0; // sent back with kReleaseCode
    uint32_t reserved = 0;
};
struct ReleaseInput
{
    uint32_t diskNumber = 0;
    uint32_t token = 0;
};

std::vector<uint8_t> EncodeRegisterAnswer(const RegisterAnswer& answer);
std::vector<uint8_t> EncodeQueryReleaseAnswer(const QueryReleaseAnswer& answer);
std::vector<uint8_t> EncodeReleaseInput(const ReleaseInput& input);
// false unless the buffer holds exactly one record
bool DecodeRegisterAnswer(const void* data, size_t length, RegisterAnswer& answer);
bool DecodeQueryReleaseAnswer(const void* data, size_t length, QueryReleaseAnswer& answer);
bool DecodeReleaseInput(const void* data, size_t length, ReleaseInput& input);
bool DecodeDiskNumber(const void* data, size_t length, uint32_t& diskNumber);

// The socket frame. A call is {u32 kWireMark, u16 kWireVersion, u16 0, u32 code, u32 answer
// capacity} and the input; the reply is {u32 kWireMark, u32 status, u32 answer length} and the
// answer. No message is longer than kMaxMessage.
constexpr uint32_t kWireMark = 0x444D5648; // "HVMD"
constexpr uint16_t kWireVersion = 1;
constexpr size_t kCallHeaderSize = 16;
constexpr size_t kReplyHeaderSize = 12;
constexpr size_t kMaxMessage = 256 * 1024;

struct Call
{
    uint32_t code = 0;
    uint32_t answerCapacity = 0;
    std::vector<uint8_t> input;
};
struct Reply
{
    NTSTATUS status = native::STATUS_SUCCESS;
    std::vector<uint8_t> answer;
};

// STATUS_INVALID_PARAMETER when the message would exceed kMaxMessage.
NTSTATUS EncodeCall(
    uint32_t code, const void* input, size_t inputLength, uint32_t answerCapacity, std::vector<uint8_t>& message);
NTSTATUS EncodeReply(NTSTATUS status, const void* answer, size_t answerLength, std::vector<uint8_t>& message);
// STATUS_INVALID_PARAMETER for a wrong mark or version, a short or oversized message.
NTSTATUS DecodeCall(const void* message, size_t length, Call& call);
NTSTATUS DecodeReply(const void* message, size_t length, Reply& reply);

// Overwrites bytes that held a password so that the compiler keeps the writes.
void Wipe(void* data, size_t length);
void Wipe(std::vector<uint8_t>& bytes);

} // namespace imgmount
