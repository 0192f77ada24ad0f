// Quorlap: WordPerfect 6.x secondary merge data file writer.
#include "mergefile/Quorlap.h"

#include "platform/rtl/Endian.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Byte = unsigned char;

constexpr std::size_t kPrefixSize = 512;
constexpr std::size_t kSizeFieldOffset = 20;
constexpr Byte kSoftSpace = 0x80;
constexpr Byte kHardSpace = 0x81;
constexpr Byte kSoftHyphen = 0x82;
constexpr Byte kExtendedCharacter = 0xF0;

// One character of Windows-1252 above 0x7F as WordPerfect writes it: set 0 means the
// single byte `ch` (a function code or a plain stand-in), else the extended character
// `ch` of WordPerfect character set `set`.
struct WpChar
{
    Byte set;
    Byte ch;
};

// WordPerfect character sets used below: 1 multinational, 2 phonetic, 4 typographic
// symbols, 6 math/scientific, 8 Greek.
constexpr std::array<WpChar, 128> kAnsiToWp = { {
    // 0x80: € (undefined) ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ (undefined) Ž (undefined)
    { 4, 72 },
    { 0, '?' },
    { 4, 62 },
    { 4, 14 },
    { 4, 63 },
    { 4, 56 },
    { 4, 39 },
    { 4, 40 },
    { 2, 23 },
    { 4, 75 },
    { 1, 176 },
    { 4, 35 },
    { 1, 166 },
    { 0, '?' },
    { 1, 206 },
    { 0, '?' },
    // 0x90: (undefined) ‘ ’ “ ” • – — ˜ ™ š › œ (undefined) ž Ÿ
    { 0, '?' },
    { 4, 29 },
    { 4, 28 },
    { 4, 32 },
    { 4, 31 },
    { 4, 3 },
    { 4, 33 },
    { 4, 34 },
    { 2, 25 },
    { 4, 41 },
    { 1, 177 },
    { 4, 36 },
    { 1, 167 },
    { 0, '?' },
    { 1, 207 },
    { 1, 74 },
    // 0xA0: no-break space ¡ ¢ £ ¤ ¥ ¦ § ¨ © ª « ¬ soft hyphen ® ¯
    { 0, kHardSpace },
    { 4, 7 },
    { 4, 19 },
    { 4, 11 },
    { 4, 24 },
    { 4, 12 },
    { 0, '|' },
    { 4, 6 },
    { 8, 84 },
    { 4, 23 },
    { 4, 15 },
    { 4, 9 },
    { 6, 20 },
    { 0, kSoftHyphen },
    { 4, 22 },
    { 1, 8 },
    // 0xB0: ° ± ² ³ ´ µ ¶ · ¸ ¹ º » ¼ ½ ¾ ¿
    { 6, 36 },
    { 6, 1 },
    { 4, 20 },
    { 4, 26 },
    { 1, 6 },
    { 6, 37 },
    { 4, 5 },
    { 6, 32 },
    { 1, 17 },
    { 4, 78 },
    { 4, 16 },
    { 4, 10 },
    { 4, 18 },
    { 4, 17 },
    { 4, 25 },
    { 4, 8 },
    // 0xC0: À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
    { 1, 32 },
    { 1, 26 },
    { 1, 28 },
    { 1, 76 },
    { 1, 30 },
    { 1, 34 },
    { 1, 36 },
    { 1, 38 },
    { 1, 46 },
    { 1, 40 },
    { 1, 42 },
    { 1, 44 },
    { 1, 54 },
    { 1, 48 },
    { 1, 50 },
    { 1, 52 },
    // 0xD0: Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
    { 1, 86 },
    { 1, 56 },
    { 1, 64 },
    { 1, 58 },
    { 1, 60 },
    { 1, 82 },
    { 1, 62 },
    { 6, 39 },
    { 1, 80 },
    { 1, 72 },
    { 1, 66 },
    { 1, 68 },
    { 1, 70 },
    { 1, 84 },
    { 1, 88 },
    { 1, 23 },
    // 0xE0: à á â ã ä å æ ç è é ê ë ì í î ï
    { 1, 33 },
    { 1, 27 },
    { 1, 29 },
    { 1, 77 },
    { 1, 31 },
    { 1, 35 },
    { 1, 37 },
    { 1, 39 },
    { 1, 47 },
    { 1, 41 },
    { 1, 43 },
    { 1, 45 },
    { 1, 55 },
    { 1, 49 },
    { 1, 51 },
    { 1, 53 },
    // 0xF0: ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
    { 1, 87 },
    { 1, 57 },
    { 1, 65 },
    { 1, 59 },
    { 1, 61 },
    { 1, 83 },
    { 1, 63 },
    { 6, 8 },
    { 1, 81 },
    { 1, 73 },
    { 1, 67 },
    { 1, 69 },
    { 1, 71 },
    { 1, 85 },
    { 1, 89 },
    { 1, 75 },
} };

// Codes of the document area. The end-of-record code carries a 16-bit parameter at
// offsets 7 and 8; the hard page has two forms.
constexpr std::array<Byte, 10> kFieldNamesStart = { 0xDE, 0x4E, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x0A, 0x00, 0xDE };
constexpr std::array<Byte, 10> kFieldNamesEnd = { 0xDE, 0x4F, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x0A, 0x00, 0xDE };
constexpr std::array<Byte, 10> kEndOfField = { 0xDE, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0xDE };
constexpr std::array<Byte, 1> kHardReturn = { 0xCC };
// A left tab: the tab group (E0) with the left-tab subgroup and no data of its own; the word
// processor places it at the next tab stop.
constexpr std::array<Byte, 10> kLeftTab = { 0xE0, 0x11, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0xE0 };
constexpr std::array<Byte, 12> kEndOfRecord
    = { 0xDE, 0x0D, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0xDE };
constexpr std::array<Byte, 21> kHardPageFirst = { 0xD0, 0x09, 0x15, 0x00, 0x00, 0x0B, 0x00, 0x09, 0x00, 0x01, 0xB0,
    0x04, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20, 0x15, 0x00, 0xD0 };
constexpr std::array<Byte, 21> kHardPageSecond = { 0xD0, 0x09, 0x15, 0x00, 0x00, 0x0B, 0x00, 0x09, 0x00, 0x01, 0x80,
    0x07, 0xD0, 0x02, 0x03, 0x00, 0x01, 0x20, 0x15, 0x00, 0xD0 };
constexpr std::array<Byte, 10> kMergeCode = { 0xDE, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0xDE };
constexpr std::array<Byte, 14> kIndexHeader = { 0x02, 0x00, 0x02, 0x00 };
constexpr std::array<Byte, 14> kIndexEntry
    = { 0x08, 0x56, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x1C, 0x02, 0x00, 0x00 };
constexpr std::array<Byte, 2> kPacketData = { 0x04, 0x00 };

// Process-wide state: the library serves one file at a time.
struct WriterState
{
    std::uint32_t length = 0; // bytes written since the last MRGInitDataFile
    bool writeFailed = false; // a write of the current file did not go through
    std::array<Byte, kPrefixSize> prefix {};
    std::array<Byte, 12> endOfRecord = kEndOfRecord;
    std::array<Byte, 21> hardPage = kHardPageFirst;
    std::array<Byte, 10> mergeCode = kMergeCode;

    void rebuildTemplates(std::int32_t flag)
    {
        prefix.fill(0);
        const Byte ident[] = { 0xFF, 'W', 'P', 'C' };
        std::memcpy(prefix.data(), ident, sizeof ident);
        rtl::PutLe32(&prefix[4], 542); // document area
        prefix[8] = 0x01; // product type: WordPerfect
        prefix[9] = 0x0A; // file type: document
        prefix[10] = 0x02; // major version: 6.x
        prefix[11] = (flag & 0xFF) != 0 ? 0x01 : 0x00;
        rtl::PutLe16(&prefix[12], 0); // no encryption
        rtl::PutLe16(&prefix[14], 512); // index area
        rtl::PutLe32(&prefix[16], 5);
        endOfRecord = kEndOfRecord;
        hardPage = kHardPageFirst;
        mergeCode = kMergeCode;
    }
};

WriterState& state()
{
    static WriterState s;
    return s;
}

// The files this library has open. A handle carries the slot of its file in the low bits
// and the generation of the slot above them; the generation grows with every file opened,
// so a handle names one file only and is never handed out again in this process. A
// closed or made-up handle finds no file and is treated like a missing one.
struct OpenFile
{
    int fd = -1;
    std::uint64_t generation = 0; // 0: slot free
};

constexpr unsigned kSlotBits = 8;
constexpr std::size_t kMaxOpenFiles = std::size_t { 1 } << kSlotBits;

struct FileTable
{
    std::vector<OpenFile> slots;
    std::uint64_t lastGeneration = 0;
};

FileTable& files()
{
    static FileTable t;
    return t;
}

// The slot of an open file, or nullptr for 0, a closed or an unknown handle.
OpenFile* openFileOf(MRGHandle handle)
{
    if (handle <= 0)
        return nullptr;
    const auto value = static_cast<std::uint64_t>(handle);
    const std::size_t slot = value & (kMaxOpenFiles - 1);
    FileTable& t = files();
    if (slot >= t.slots.size())
        return nullptr;
    OpenFile& f = t.slots[slot];
    if (f.generation == 0 || f.generation != (value >> kSlotBits))
        return nullptr;
    return &f;
}

// Enters fd in a free slot; returns its handle, or 0 when every slot is taken.
MRGHandle registerFile(int fd)
{
    FileTable& t = files();
    std::size_t slot = 0;
    while (slot < t.slots.size() && t.slots[slot].generation != 0)
        ++slot;
    if (slot == kMaxOpenFiles)
        return 0;
    if (slot == t.slots.size())
        t.slots.emplace_back();
    const std::uint64_t generation = ++t.lastGeneration;
    t.slots[slot] = OpenFile { fd, generation };
    return static_cast<MRGHandle>((generation << kSlotBits) | slot);
}

// Writes all of `size` bytes; a short or failed write marks the file as failed.
void writeAll(MRGHandle handle, const void* data, std::size_t size)
{
    const OpenFile* file = openFileOf(handle);
    if (file == nullptr)
        return;
    WriterState& s = state();
    s.length += static_cast<std::uint32_t>(size);
    const Byte* p = static_cast<const Byte*>(data);
    while (size > 0) {
        const ssize_t n = ::write(file->fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            s.writeFailed = true;
            return;
        }
        if (n == 0) {
            s.writeFailed = true;
            return;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

template<std::size_t N> void writeCode(MRGHandle handle, const std::array<Byte, N>& code)
{
    writeAll(handle, code.data(), code.size());
}

// A text of the caller (Windows-1252) in the document area: spaces become soft spaces,
// characters above 0x7F WordPerfect extended characters (F0 char set F0), since the bytes
// from 0x80 up are function codes there. A line break (LF, CR LF or a lone CR) inside a
// field, as in an address block, becomes a hard return and a tab a left tab; the raw control
// bytes would show as stray characters.
void writeText(MRGHandle handle, const char* text)
{
    std::string out;
    out.reserve(std::strlen(text) + 16);
    for (const char* p = text; *p != '\0'; ++p) {
        const Byte c = static_cast<Byte>(*p);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && p[1] == '\n')
                ++p;
            out.push_back(static_cast<char>(kHardReturn[0]));
        } else if (c == '\t') {
            out.append(reinterpret_cast<const char*>(kLeftTab.data()), kLeftTab.size());
        } else if (c == 0x20) {
            out.push_back(static_cast<char>(kSoftSpace));
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            const WpChar wp = kAnsiToWp[c - 0x80];
            if (wp.set == 0) {
                out.push_back(static_cast<char>(wp.ch));
            } else {
                out.push_back(static_cast<char>(kExtendedCharacter));
                out.push_back(static_cast<char>(wp.ch));
                out.push_back(static_cast<char>(wp.set));
                out.push_back(static_cast<char>(kExtendedCharacter));
            }
        }
    }
    writeAll(handle, out.data(), out.size());
}

} // namespace

extern "C" {

MRGHandle QUORLAP_CALL MRGInitDataFile(std::int32_t flag, const char* fileName)
{
    if (fileName == nullptr)
        return 0;
    WriterState& s = state();
    s.rebuildTemplates(flag);

    const int fd = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return 0;
    const MRGHandle handle = registerFile(fd);
    if (handle == 0) {
        ::close(fd);
        return 0;
    }

    s.length = 0;
    s.writeFailed = false;
    writeCode(handle, s.prefix);
    writeCode(handle, kIndexHeader);
    writeCode(handle, kIndexEntry);
    writeCode(handle, kPacketData);
    return handle;
}

std::int32_t QUORLAP_CALL MRGCreateFieldNames(MRGHandle handle, const char* names, std::int32_t count)
{
    WriterState& s = state();
    if (handle != 0 && names != nullptr) {
        writeCode(handle, kFieldNamesStart);
        writeText(handle, names);
        writeCode(handle, kFieldNamesEnd);
        writeCode(handle, s.endOfRecord);
        writeCode(handle, s.hardPage);
    }
    // count + 1 in the low 16 bits; the high bits stay those of count
    const std::uint32_t c = static_cast<std::uint32_t>(count);
    const std::uint32_t result = (c & 0xFFFF0000u) | ((c + 1) & 0xFFFFu);
    s.hardPage = kHardPageSecond;
    rtl::PutLe16(&s.endOfRecord[7], static_cast<std::uint16_t>(result));
    return static_cast<std::int32_t>(result);
}

void QUORLAP_CALL MRGAddField(MRGHandle handle, const char* text)
{
    if (handle == 0 || text == nullptr)
        return;
    writeText(handle, text);
    writeCode(handle, kEndOfField);
    writeCode(handle, kHardReturn);
}

void QUORLAP_CALL MRGEndRecord(MRGHandle handle)
{
    if (handle == 0)
        return;
    WriterState& s = state();
    writeCode(handle, s.endOfRecord);
    writeCode(handle, s.hardPage);
}

std::int32_t QUORLAP_CALL MRGAddMergeCode(MRGHandle handle, std::uint32_t code)
{
    WriterState& s = state();
    s.mergeCode[1] = static_cast<Byte>(code);
    if (handle != 0)
        writeCode(handle, s.mergeCode);
    return 1;
}

std::int32_t QUORLAP_CALL MRGCloseDataFile(MRGHandle handle)
{
    WriterState& s = state();
    rtl::PutLe32(&s.prefix[kSizeFieldOffset], s.length);
    OpenFile* file = openFileOf(handle);
    if (file == nullptr)
        return 0;
    bool ok = !s.writeFailed;
    if (::lseek(file->fd, static_cast<off_t>(kSizeFieldOffset), SEEK_SET) < 0) {
        ok = false;
    } else {
        writeAll(handle, &s.prefix[kSizeFieldOffset], 4);
        ok = ok && !s.writeFailed;
    }
    const int fd = file->fd;
    *file = OpenFile {};
    if (::close(fd) != 0)
        ok = false;
    return ok ? 1 : 0;
}

} // extern "C"
