#pragma once
// The relay between worker threads and the application: progress reports, questions,
// the cancel flag and event, and the trace file.
#include "gui/src/basement/CUString.h"
#include "platform/native/Objects.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace basement {

// Questions the engine asks its client.
enum EngineRequestType : int32_t {
    RequestFileNameTaken = 1,
    RequestPartFileMissing = 2,
    RequestSkipImageVolume = 5,
    RequestRestoreOnlyOthers = 6,
    RequestPassword = 7,
    RequestLinkageDropped = 8,
    RequestLinkageDropped2 = 9,
    RequestMakeActive = 11,
    RequestClearDrive = 12,
};

// The client's callback interface, implemented by the application.
class CCommunicate
{
public:
    CCommunicate() = default;
    virtual ~CCommunicate() = default;
    // 0 = go on, non-zero = cancel; -1 in a number means "not given"
    virtual int32_t Notify(
        int32_t messageId, int32_t percent, int32_t subMessageId, int32_t subPercent, const WCHAR* text)
        = 0;
    // non-zero when answered; size: in capacity, out answer length (characters)
    virtual int32_t Request(int32_t type, const WCHAR* text, WCHAR* buffer, uint32_t* size) = 0;
};

class CCommuncation
{
public:
    static CCommuncation& GetInstance();

    CCommuncation();
    virtual ~CCommuncation();
    CCommuncation(const CCommuncation&) = delete;
    CCommuncation& operator=(const CCommuncation&) = delete;

    virtual bool OpenTraceFile(const WCHAR* path);

    void SetClient(CCommunicate* client, bool closeTrace);
    void SetMessageResource(const CUString& moduleName, int32_t idOffset);
    int32_t Notify(int32_t messageId, int32_t percent, int32_t subMessageId, int32_t subPercent, const WCHAR* text);
    int32_t Request(int32_t type, const WCHAR* text, WCHAR* buffer, uint32_t* size);
    void Cancel();
    void ResetCancel();
    native::HANDLE GetCancelEvent() const { return cancelEvent_; }
    bool IsCancelled() const { return cancelled_ != 0; }
    // true on success (the text may be empty)
    bool LoadMessageText(int32_t messageId, CUString& out);
    void WriteTrace(int32_t messageId, const WCHAR* text);
    bool IsTraceOpen() const { return trace_ != nullptr; }

private:
    void WriteLine(const WCHAR* text, size_t n);

    CCommunicate* client_ = nullptr;
    std::FILE* trace_ = nullptr;
    native::HANDLE cancelEvent_ = nullptr;
    std::atomic<int32_t> cancelled_ { 0 };
    std::recursive_mutex lock_;
    CUString moduleName_;
    int32_t idOffset_ = 0;
};

} // namespace basement
