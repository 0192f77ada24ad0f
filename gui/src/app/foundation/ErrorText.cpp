/*
 * Turns error numbers into readable text and a string of hex digits back into an error record. The
 * functions are reached through one shared table of pointers, which LoadErrorTextLibrary fills and
 * FreeErrorTextLibrary resets, so loading comes before any call through the table. The text
 * functions look a number up with NameOf, fall back to the bare number when it has no name, and
 * hand the result to Put. They and the parser answer 0 for success and 87 for a bad argument.
 */
#include "gui/src/app/foundation/ErrorText.h"

#include "gui/src/basement/CErrorInformation.h"
#include "platform/native/NtTypes.h"

#include <QString>

namespace gui {

namespace {

struct Named
{
    uint32_t value;
    const char* name;
};

// Searched from front to back, so the order is free, but of two entries with the same value only
// the first would be found.
constexpr Named kStatusNames[] = {
    { native::STATUS_SUCCESS, "STATUS_SUCCESS" },
    { native::STATUS_TIMEOUT, "STATUS_TIMEOUT" },
    { native::STATUS_PENDING, "STATUS_PENDING" },
    { native::STATUS_BUFFER_OVERFLOW, "STATUS_BUFFER_OVERFLOW" },
    { native::STATUS_NO_MORE_FILES, "STATUS_NO_MORE_FILES" },
    { native::STATUS_UNSUCCESSFUL, "STATUS_UNSUCCESSFUL" },
    { native::STATUS_NOT_IMPLEMENTED, "STATUS_NOT_IMPLEMENTED" },
    { native::STATUS_INFO_LENGTH_MISMATCH, "STATUS_INFO_LENGTH_MISMATCH" },
    { native::STATUS_INVALID_HANDLE, "STATUS_INVALID_HANDLE" },
    { native::STATUS_INVALID_PARAMETER, "STATUS_INVALID_PARAMETER" },
    { native::STATUS_NO_SUCH_DEVICE, "STATUS_NO_SUCH_DEVICE" },
    { native::STATUS_NO_SUCH_FILE, "STATUS_NO_SUCH_FILE" },
    { native::STATUS_INVALID_DEVICE_REQUEST, "STATUS_INVALID_DEVICE_REQUEST" },
    { native::STATUS_END_OF_FILE, "STATUS_END_OF_FILE" },
    { native::STATUS_ACCESS_DENIED, "STATUS_ACCESS_DENIED" },
    { native::STATUS_BUFFER_TOO_SMALL, "STATUS_BUFFER_TOO_SMALL" },
    { native::STATUS_NOT_LOCKED, "STATUS_NOT_LOCKED" },
    { native::STATUS_OBJECT_NAME_INVALID, "STATUS_OBJECT_NAME_INVALID" },
    { native::STATUS_OBJECT_NAME_NOT_FOUND, "STATUS_OBJECT_NAME_NOT_FOUND" },
    { native::STATUS_OBJECT_NAME_COLLISION, "STATUS_OBJECT_NAME_COLLISION" },
    { native::STATUS_OBJECT_PATH_NOT_FOUND, "STATUS_OBJECT_PATH_NOT_FOUND" },
    { native::STATUS_SHARING_VIOLATION, "STATUS_SHARING_VIOLATION" },
    { native::STATUS_DISK_FULL, "STATUS_DISK_FULL" },
    { native::STATUS_INSUFFICIENT_RESOURCES, "STATUS_INSUFFICIENT_RESOURCES" },
    { native::STATUS_MEDIA_WRITE_PROTECTED, "STATUS_MEDIA_WRITE_PROTECTED" },
    { native::STATUS_FILE_IS_A_DIRECTORY, "STATUS_FILE_IS_A_DIRECTORY" },
    { native::STATUS_NOT_SUPPORTED, "STATUS_NOT_SUPPORTED" },
    { native::STATUS_NOT_A_DIRECTORY, "STATUS_NOT_A_DIRECTORY" },
    { native::STATUS_UNRECOGNIZED_VOLUME, "STATUS_UNRECOGNIZED_VOLUME" },
    { native::STATUS_IO_DEVICE_ERROR, "STATUS_IO_DEVICE_ERROR" },
};

constexpr Named kModuleNames[] = {
    { uint32_t(basement::ModuleStorage), "storage" },
    { uint32_t(basement::ModuleImage), "image" },
    { uint32_t(basement::ModuleCompression), "compression" },
    { uint32_t(basement::ModuleWindowsSystem), "windows_system" },
};

constexpr Named kCodeNames[] = {
    { uint32_t(basement::ErrorSystemCall), "system call failed" },
    { uint32_t(basement::ErrorNoMemory), "not enough memory" },
    { uint32_t(basement::ErrorInvalidParameter), "invalid parameter" },
    { uint32_t(basement::ErrorBufferTooSmall), "buffer too small" },
    { uint32_t(basement::ErrorCancelled), "cancelled" },
    { uint32_t(basement::ErrorNoOpenParameters), "no open parameters" },
    { uint32_t(basement::ErrorLockVolume), "volume could not be locked" },
    { uint32_t(basement::ErrorVolumeInUse), "volume in use" },
    { uint32_t(basement::ErrorRequestRefused), "request refused" },
};

// The table's size is deduced from the array, so a new entry needs no count. nullptr means the
// value has no name, and the callers then write the number.
template<size_t N> const char* NameOf(const Named (&table)[N], uint32_t value)
{
    for (const Named& n : table)
        if (n.value == value)
            return n.name;
    return nullptr;
}

int Put(basement::CUString* out, const QString& text)
{
    // The one check of the output pointer for all text functions; they pass theirs on untested.
    if (!out)
        return 87;
    out->Assign(reinterpret_cast<const basement::WCHAR*>(text.utf16()));
    return 0;
}

QString Hex(uint32_t value)
{
    // Padded with zeros to eight digits. Only the digits are made upper case, the prefix is not:
    // 0xc000000d becomes "0xC000000D" and 5 becomes "0x00000005".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

ErrorTextFunctions& ErrorText()
{
    // Created at the first call and returned by reference, so loading and freeing change the same
    // table that callers see.
    static ErrorTextFunctions functions;
    return functions;
}

bool LoadErrorTextLibrary()
{
    // Loading again just writes the same pointers, and there is no failure to report.
    ErrorTextFunctions& f = ErrorText();
    f.BuildErrorInformationFromErrorString = &BuildErrorInformationFromErrorString;
    f.GetNTSTATUSAsString = &GetNTSTATUSAsString;
    f.GetModuleIDAsString = &GetModuleIDAsString;
    f.GetFileIDAsString = &GetFileIDAsString;
    f.GetErrorCodeAsString = &GetErrorCodeAsString;
    return true;
}

void FreeErrorTextLibrary()
{
    // Puts the table back to its default state; it has to be loaded again before further use.
    ErrorText() = ErrorTextFunctions {};
}

int BuildErrorInformationFromErrorString(basement::CUString text, uint32_t* record)
{
    // A record is five 32-bit values of eight hex digits each, so exactly 40 characters are
    // accepted, with no prefix or separators.
    if (!record || text.GetLengthInChars() != 40)
        return 87;
    // Collected here first, so that the caller's record stays untouched when a later character
    // turns out not to be a hex digit.
    uint32_t values[5] = {};
    for (int i = 0; i < 40; ++i) {
        const basement::WCHAR c = text.c_str()[i];
        uint32_t digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return 87;
        // Digits 0 to 7 fill the first value, 8 to 15 the second, and so on, highest digit first.
        // "000004C7" becomes 0x4C7 = 1223. Eight digits of four bits fill a value exactly, so no
        // digit is shifted out.
        values[i / 8] = (values[i / 8] << 4) | digit;
    }
    for (int i = 0; i < 5; ++i)
        record[i] = values[i];
    return 0;
}

int GetNTSTATUSAsString(uint32_t status, basement::CUString* text)
{
    const char* name = NameOf(kStatusNames, status);
    // A known status gives name and number, as in "STATUS_SUCCESS (0x00000000)"; an unknown one
    // gives the hex number alone.
    return Put(text, name ? QStringLiteral("%1 (%2)").arg(QLatin1String(name), Hex(status)) : Hex(status));
}

int GetModuleIDAsString(uint32_t module, basement::CUString* text)
{
    const char* name = NameOf(kModuleNames, module);
    // A known module gives its name without the number; an unlisted 77 gives "module 77".
    return Put(text, name ? QString::fromLatin1(name) : QStringLiteral("module %1").arg(module));
}

int GetFileIDAsString(uint32_t file, basement::CUString* text)
{
    // There is no name table for source files, so 12 always reads "source 12".
    return Put(text, QStringLiteral("source %1").arg(file));
}

int GetErrorCodeAsString(uint32_t code, basement::CUString* text)
{
    const char* name = NameOf(kCodeNames, code);
    // Here the number is decimal, unlike the hex of a status: it stands in brackets after a known
    // name, or alone when the code is not listed.
    return Put(text, name ? QStringLiteral("%1 (%2)").arg(QLatin1String(name)).arg(code) : QString::number(code));
}

} // namespace gui
