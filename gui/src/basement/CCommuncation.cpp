/*
 * Passes progress and questions from the calling threads to one registered client, remembers a
 * cancel, and appends messages to a trace file. The client is called with the lock held: it may
 * call back in on the same thread, as the lock is recursive, while other threads wait until it
 * returns. The first non-zero answer to Notify sets the flag and the event, and both stay set
 * until ResetCancel.
 */
#include "gui/src/basement/CCommuncation.h"

#include "platform/native/StringResources.h"

#include <string>

namespace basement {

CCommuncation& CCommuncation::GetInstance()
{
    static CCommuncation instance;
    return instance;
}

CCommuncation::CCommuncation()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    client_ = nullptr;
    idOffset_ = 0;
    // Without an event the handle stays null, which every use checks; a cancel then shows in the
    // flag alone.
    if (native::NtCreateEvent(&cancelEvent_, false) != native::STATUS_SUCCESS)
        cancelEvent_ = nullptr;
    cancelled_ = 0;
}

CCommuncation::~CCommuncation()
{
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (cancelEvent_)
            native::NtClose(cancelEvent_);
        cancelEvent_ = nullptr;
        cancelled_ = 0;
    }
    moduleName_.Release();
    if (trace_)
        std::fclose(trace_);
    trace_ = nullptr;
}

void CCommuncation::SetClient(CCommunicate* client, bool closeTrace)
{
    // Client calls run under this lock, so once another thread gets through here, no call to the
    // old client is still running. The cancel state is kept for the new client.
    std::lock_guard<std::recursive_mutex> g(lock_);
    client_ = client;
    if (closeTrace && trace_) {
        std::fclose(trace_);
        trace_ = nullptr;
    }
}

void CCommuncation::SetMessageResource(const CUString& moduleName, int32_t idOffset)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    moduleName_.Assign(moduleName);
    idOffset_ = idOffset;
}

bool CCommuncation::OpenTraceFile(const WCHAR* path)
{
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (trace_) {
        std::fclose(trace_);
        trace_ = nullptr;
    }
    std::string p = ToUtf8(path);
    if (p.empty())
        return false;
    // Binary mode leaves the "\r\n" of WriteLine as it is; append keeps earlier traces.
    trace_ = std::fopen(p.c_str(), "ab");
    return trace_ != nullptr;
}

int32_t CCommuncation::Notify(
    int32_t messageId, int32_t percent, int32_t subMessageId, int32_t subPercent, const WCHAR* text)
{
    int32_t result;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (client_) {
            // After a cancel the client is not asked again: if it answers 5, this call returns 5
            // and later ones return 1.
            if (cancelled_) {
                result = 1;
            } else {
                result = client_->Notify(messageId, percent, subMessageId, subPercent, text);
                if (result != 0) {
                    if (cancelEvent_)
                        native::NtSetEvent(cancelEvent_);
                    cancelled_ = 1;
                }
            }
        } else {
            result = cancelled_ ? 1 : 0;
        }
    }
    // Message 500 is not traced, 501 is, even after a cancel.
    if (messageId > 500)
        WriteTrace(messageId, text);
    return result;
}

int32_t CCommuncation::Request(int32_t type, const WCHAR* text, WCHAR* buffer, uint32_t* size)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!client_)
        return cancelled_ ? 1 : 0;
    if (cancelled_)
        return 1;
    // Unlike in Notify, the answer does not touch the cancel state.
    return client_->Request(type, text, buffer, size);
}

void CCommuncation::Cancel()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (cancelEvent_)
        native::NtSetEvent(cancelEvent_);
    cancelled_ = 1;
}

void CCommuncation::ResetCancel()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (cancelEvent_)
        native::NtResetEvent(cancelEvent_);
    cancelled_ = 0;
}

bool CCommuncation::LoadMessageText(int32_t messageId, CUString& out)
{
    out.Release();
    std::u16string module;
    int32_t offset;
    {
        // Name and offset are copied together, so they match even if SetMessageResource runs
        // during the load.
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (!moduleName_.IsEmpty())
            module.assign(moduleName_.Buffer, moduleName_.GetLengthInChars());
        offset = idOffset_;
    }
    WCHAR buffer[256];
    bool found = false;
    int n = native::LoadStringW(module, static_cast<uint32_t>(messageId + offset), buffer, 256, &found);
    if (n == 0)
        return found; // an empty text is no failure; a missing one is
    // A single space stands for an empty text: success, with out left empty.
    if (n == 1 && buffer[0] == u' ')
        return true;
    out.Assign(buffer);
    return true;
}

// The caller holds the lock and has checked trace_. U+00E4 is written as byte E4, U+20AC as '?'.
void CCommuncation::WriteLine(const WCHAR* text, size_t n)
{
    std::string bytes;
    bytes.reserve(n + 2);
    for (size_t i = 0; i < n; ++i) {
        // characters above 255 have no 8-bit form
        bytes.push_back(text[i] <= 0xFF ? static_cast<char>(text[i]) : '?');
    }
    bytes += "\r\n";
    std::fwrite(bytes.data(), 1, bytes.size(), trace_);
    std::fflush(trace_);
}

void CCommuncation::WriteTrace(int32_t messageId, const WCHAR* text)
{
    // Held to the end, so that a message and its text stay on adjacent lines.
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!trace_)
        return;
    CUString message;
    if (!LoadMessageText(messageId, message)) {
        CUString number;
        number.Assign(static_cast<int>(messageId));
        WriteLine(number.Buffer, number.GetLengthInChars());
    } else if (!message.IsEmpty()) {
        WriteLine(message.Buffer, message.GetLengthInChars());
    }
    if (text)
        WriteLine(text, StrLen(text));
}

} // namespace basement
