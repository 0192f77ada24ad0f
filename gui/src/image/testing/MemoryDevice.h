/*
 * Stands in for the file system and the user on either side of the engine. A CountingDevice holds
 * only the name of its open file; contents and call logs live in the MemoryDisk that the global
 * pointer names, so a file created through one device can be opened through another and inspected
 * by the test. The pointer starts out null and is used unchecked, so a test must set it before any
 * file call. ScriptedClient works alone, taking its answers from a queue in order.
 */
#pragma once
// Segment files in memory for the tests of image file access: a device kind that opens,
// creates, reads and deletes them and counts its reads, and a client that answers the
// engine's requests from a script.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/format/ImageFileAccess.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace image_test {

using basement::CUString;
using basement::WCHAR;
using image::kCreateNew;
using native::NTSTATUS;
using windows_system::CBaseDevice;

// Files and folders in memory, shared by every device the factory makes; each device
// counts its reads.
struct MemoryDisk
{
    // Keyed by the name exactly as passed in; two spellings of one path are two files.
    std::map<std::u16string, std::vector<uint8_t>> files;
    std::set<std::u16string> folders;
    // One list for all devices, holding the length asked for and not the bytes delivered; reads at
    // the end of a file are logged too.
    std::vector<uint32_t> readSizes;
    // Every attempt, including those that Open then refuses.
    std::vector<std::u16string> opened;
    std::vector<std::u16string> deleted;
};
inline MemoryDisk* disk = nullptr;

class CountingDevice : public CBaseDevice
{
public:
    CountingDevice()
        : CBaseDevice(windows_system::DeviceKindNativeFileSystem)
    {
    }
    NTSTATUS Create(
        const WCHAR* name, uint32_t, uint32_t, uint32_t, uint32_t disposition, uint32_t, const int64_t*) override
    {
        std::u16string n(name);
        if (disposition == kCreateNew && disk->files.count(n))
            return native::STATUS_OBJECT_NAME_COLLISION;
        // With any disposition but kCreateNew an existing file is emptied here.
        disk->files[n] = {};
        current = n;
        return native::STATUS_SUCCESS;
    }
    NTSTATUS Open(const WCHAR* name, uint32_t, uint32_t, uint32_t) override
    {
        std::u16string n(name);
        disk->opened.push_back(n);
        if (disk->folders.count(n))
            return native::STATUS_FILE_IS_A_DIRECTORY;
        if (!disk->files.count(n))
            return native::STATUS_OBJECT_NAME_NOT_FOUND;
        current = n;
        ntPath = CUString(name);
        return native::STATUS_SUCCESS;
    }
    NTSTATUS Close() override
    {
        current.clear();
        return native::STATUS_SUCCESS;
    }
    bool IsOpen() override { return !current.empty(); }
    uint64_t GetSize() override { return current.empty() ? 0 : disk->files.at(current).size(); }
    NTSTATUS Read(void* buffer, uint32_t length, uint64_t* offset) override
    {
        disk->readSizes.push_back(length);
        const auto& f = disk->files.at(current);
        // A null offset reads from the start. In a 10-byte file, a read of 4 at offset 8 copies 2
        // bytes, succeeds and moves the offset to 10; the next one reports the end of the file.
        const uint64_t at = offset ? *offset : 0;
        if (at >= f.size())
            return native::STATUS_END_OF_FILE;
        const size_t n = std::min<size_t>(length, f.size() - at);
        std::memcpy(buffer, f.data() + at, n);
        if (offset)
            *offset += n;
        return native::STATUS_SUCCESS;
    }
    NTSTATUS Delete() override
    {
        // Works on the open file and leaves the device closed, so current is logged before it is
        // cleared.
        disk->deleted.push_back(current);
        disk->files.erase(current);
        current.clear();
        return native::STATUS_SUCCESS;
    }
    NTSTATUS BuildNtPath(const WCHAR* name, CUString& out) override
    {
        out = CUString(name);
        return native::STATUS_SUCCESS;
    }

protected:
    NTSTATUS QueryLayout() override { return native::STATUS_SUCCESS; }

private:
    // Empty means closed. GetSize and Read look the name up with at(), which throws if the file
    // has been deleted through another device.
    std::u16string current;
};

// Answers the engine's requests from a script and keeps what was asked.
class ScriptedClient : public basement::CCommunicate
{
public:
    struct Answer
    {
        int32_t result;
        std::u16string text;
    };
    struct Notice
    {
        int32_t message;
        int32_t percent;
        int32_t subMessage;
        int32_t subPercent;
        std::u16string text;
    };
    std::deque<Answer> answers;
    std::vector<std::pair<int32_t, std::u16string>> asked;
    std::vector<Notice> notified;
    int32_t notifyAnswer = 0; // non-zero asks the engine to stop

    int32_t Notify(int32_t message, int32_t percent, int32_t sub, int32_t subPercent, const WCHAR* text) override
    {
        notified.push_back({ message, percent, sub, subPercent, text ? std::u16string(text) : std::u16string() });
        return notifyAnswer;
    }
    int32_t Request(int32_t type, const WCHAR* text, WCHAR* buffer, uint32_t* size) override
    {
        asked.emplace_back(type, text);
        // With the script used up the result is 0, and buffer and size stay untouched; the request
        // has been logged already.
        if (answers.empty())
            return 0;
        Answer a = answers.front();
        answers.pop_front();
        // On entry size counts the terminator, on return it does not: "abc" needs room for 4 and
        // reports 3. An answer that does not fit is used up all the same.
        if (a.text.size() + 1 > *size)
            return 0;
        std::copy(a.text.begin(), a.text.end(), buffer);
        buffer[a.text.size()] = 0;
        *size = static_cast<uint32_t>(a.text.size());
        return a.result;
    }
};

} // namespace image_test
