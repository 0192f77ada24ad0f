#pragma once
// The process-wide error record: the first failure of an operation with the layer,
// source unit, line and code that raised it.
#include "gui/src/basement/CUString.h"

#include <cstdint>
#include <string>

namespace basement {

enum ModuleId : int32_t {
    ModuleNone = -1,
    ModuleStorage = 1,
    ModuleImage = 2,
    ModuleCompression = 3,
    ModuleWindowsSystem = 4,
};

enum ErrorCode : int32_t {
    ErrorNone = -1,
    ErrorSystemCall = 2,
    ErrorNoMemory = 3,
    ErrorInvalidParameter = 4,
    ErrorBufferTooSmall = 5,
    ErrorCancelled = 6,
    ErrorNoOpenParameters = 105,
    ErrorLockVolume = 106,
    ErrorVolumeInUse = 107,
    ErrorRequestRefused = 128,
};

struct ErrorInformation
{
    uint32_t status;
    int32_t module;
    int32_t file;
    int32_t line;
    int32_t code;
};

class CErrorInformation : public ErrorInformation
{
public:
    static constexpr uint16_t kTextSize = 41;

    static CErrorInformation& GetInstance();

    CErrorInformation();
    virtual ~CErrorInformation() = default;

    void Reset();
    CErrorInformation& Set(uint32_t status, int32_t module, int32_t file, int32_t line, int32_t code);
    CErrorInformation& SetUnsuccessful(int32_t module, int32_t file, int32_t line, int32_t code);
    void Lock() { locked = 1; }
    bool IsLocked() const { return locked != 0; }
    bool IsSet() const;
    int32_t GetCode() const { return code; }
    uint32_t GetStatus() const { return status; }
    int32_t GetModule() const { return module; }
    int32_t GetFile() const { return file; }
    int32_t GetLine() const { return line; }
    // 40 hex digits of status, module, file, line and code; size in characters
    int ToString(WCHAR* buffer, uint32_t* size) const;
    // What the failure is about, for the sentence the user reads: the file or disk it names
    // (a file name without its folder, a disk's display name) and, for a target that is too
    // small, the bytes it lacks. Each new failure (Set) forgets them; they are given after it.
    void SetSubject(const std::u16string& name);
    void SetMissingBytes(uint64_t bytes);
    const std::u16string& GetSubject() const { return subject; }
    uint64_t GetMissingBytes() const { return missingBytes; }

    int32_t locked;
    uint16_t textSize;

private:
    std::u16string subject;
    uint64_t missingBytes = 0;
};

} // namespace basement
