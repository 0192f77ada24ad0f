#include "gui/src/image/CImageBlockQueue.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace image {

uint32_t BufferedBytes(const BlockDescriptor* d)
{
    const uint8_t f = d->recordFlags;
    if (f == BlockRecordGap || f == BlockRecordAllZero)
        return 0;
    if (f & (BlockRecordCompressed | BlockRecordEnciphered | BlockRecordReference))
        return d->storedLength;
    return d->length;
}

CImageBlockQueue::Node* CImageBlockQueue::NewNode()
{
    auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (node == nullptr)
        return nullptr;
    node->entry.buffer = static_cast<uint8_t*>(std::malloc(BlockEntryBufferSize));
    if (node->entry.buffer == nullptr) {
        std::free(node);
        return nullptr;
    }
    return node;
}

CImageBlockQueue::CImageBlockQueue(uint32_t entries)
{
    Node* last = nullptr;
    for (uint32_t i = 0; i < entries; ++i) {
        Node* node = NewNode();
        if (node == nullptr)
            continue; // an entry that cannot be allocated is left out
        if (last)
            last->next = node;
        else
            first = node;
        last = node;
        ++capacity;
    }
    if (last)
        last->next = first; // a ring
    writePos = readPos = first;
    SetMarks();
    native::NtCreateEvent(&dataEvent, false);
    native::NtCreateEvent(&spaceEvent, false);
}

CImageBlockQueue::~CImageBlockQueue()
{
    if (dataEvent)
        native::NtClose(dataEvent);
    if (spaceEvent)
        native::NtClose(spaceEvent);
    Node* node = first;
    for (uint32_t i = 0; i < capacity && node; ++i) {
        Node* next = node->next;
        std::free(node->entry.buffer);
        std::free(node);
        node = next;
    }
}

void CImageBlockQueue::SetMarks()
{
    lowMark = capacity / 4;
    highMark = capacity - capacity / 4;
}

BlockDescriptor* CImageBlockQueue::GetWriteEntry()
{
    std::lock_guard<std::mutex> g(lock);
    if (count == capacity || writePos == nullptr)
        return nullptr;
    return &writePos->entry.descriptor;
}

void CImageBlockQueue::Commit()
{
    std::lock_guard<std::mutex> g(lock);
    if (count == capacity || writePos == nullptr)
        return; // nothing was taken
    writePos = writePos->next;
    ++count;
    if (consumerWaiting && count >= lowMark) {
        consumerWaiting = 0;
        native::NtSetEvent(dataEvent);
    }
}

BlockDescriptor* CImageBlockQueue::GetReadEntry()
{
    std::lock_guard<std::mutex> g(lock);
    if (count == 0)
        return nullptr;
    return &readPos->entry.descriptor;
}

void CImageBlockQueue::Release()
{
    std::lock_guard<std::mutex> g(lock);
    if (count == 0)
        return; // nothing was taken
    readPos = readPos->next;
    --count;
    if (producerWaiting && count <= highMark) {
        producerWaiting = 0;
        native::NtSetEvent(spaceEvent);
    }
}

// The events are notification events of the native layer; because a side always asks
// for its event (and so has it reset) before it sleeps, they behave as the
// synchronization events the protocol describes.
native::HANDLE CImageBlockQueue::GetDataEvent()
{
    std::lock_guard<std::mutex> g(lock);
    if (count < lowMark || count == 0) {
        consumerWaiting = 1;
        native::NtResetEvent(dataEvent);
    } else {
        consumerWaiting = 0;
        native::NtSetEvent(dataEvent);
    }
    return dataEvent;
}

native::HANDLE CImageBlockQueue::GetSpaceEvent()
{
    std::lock_guard<std::mutex> g(lock);
    if (count > highMark || count == capacity) {
        producerWaiting = 1;
        native::NtResetEvent(spaceEvent);
    } else {
        producerWaiting = 0;
        native::NtSetEvent(spaceEvent);
    }
    return spaceEvent;
}

bool CImageBlockQueue::IsEmpty()
{
    std::lock_guard<std::mutex> g(lock);
    return count == 0;
}

bool CImageBlockQueue::IsFull()
{
    std::lock_guard<std::mutex> g(lock);
    return count == capacity;
}

void CImageBlockQueue::WakeConsumer()
{
    std::lock_guard<std::mutex> g(lock);
    if (dataEvent && count > 0) {
        consumerWaiting = 0;
        native::NtSetEvent(dataEvent);
    }
}

uint32_t CImageBlockQueue::Grow(uint32_t k)
{
    std::lock_guard<std::mutex> g(lock);
    uint32_t added = 0;
    for (; added < k; ++added) {
        Node* node = NewNode();
        if (node == nullptr)
            break;
        if (first == nullptr) {
            node->next = node;
            first = writePos = readPos = node;
        } else {
            // after the predecessor of the write position, in front of the write position
            Node* pred = writePos;
            while (pred->next != writePos)
                pred = pred->next;
            node->next = writePos;
            pred->next = node;
            // a read position on the old write position (queue full or empty) stays there:
            // the new empty entry comes after the last filled one
            writePos = node;
        }
        ++capacity;
    }
    // Reading from the old write position on an empty queue would skip the new entry.
    if (count == 0)
        readPos = writePos;
    SetMarks();
    return added;
}

uint32_t CImageBlockQueue::GetCount()
{
    std::lock_guard<std::mutex> g(lock);
    return count;
}

uint32_t CImageBlockQueue::GetCapacity()
{
    std::lock_guard<std::mutex> g(lock);
    return capacity;
}

uint32_t CImageBlockQueue::GetLowMark()
{
    std::lock_guard<std::mutex> g(lock);
    return lowMark;
}

uint32_t CImageBlockQueue::GetHighMark()
{
    std::lock_guard<std::mutex> g(lock);
    return highMark;
}

} // namespace image
