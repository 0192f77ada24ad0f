#include "gui/src/image/CImageBlockQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace image;

namespace {

bool Signalled(native::HANDLE h)
{
    const int64_t zero = 0;
    return native::WaitForSingleObject(h, &zero) == native::STATUS_WAIT_0;
}

// Fills one entry with the number n (descriptor and first buffer bytes).
void Put(CImageBlockQueue& q, uint32_t n)
{
    BlockDescriptor* d = q.GetWriteEntry();
    ASSERT_NE(d, nullptr);
    d->position = n;
    d->recordFlags = BlockRecordPlain;
    d->length = 4;
    std::memcpy(EntryBuffer(d), &n, 4);
    q.Commit();
}

uint32_t Take(CImageBlockQueue& q)
{
    BlockDescriptor* d = q.GetReadEntry();
    EXPECT_NE(d, nullptr);
    if (!d)
        return UINT32_MAX;
    uint32_t n = 0;
    std::memcpy(&n, EntryBuffer(d), 4);
    EXPECT_EQ(d->position, n);
    q.Release();
    return n;
}

} // namespace

TEST(BlockQueue, DescriptorAndEntryLayout)
{
    EXPECT_EQ(offsetof(BlockDescriptor, generation), 24 + 2 * sizeof(void*));
    // the digest and its kind lie between the options and the record header, whose length
    // fields stay on 4-byte places
    EXPECT_EQ(offsetof(BlockDescriptor, recordFlags), offsetof(BlockDescriptor, generation) + 3 + 8 + BlockDigestRoom);
    EXPECT_EQ(offsetof(BlockDescriptor, length) % 4, 0u);
    EXPECT_EQ(sizeof(BlockDescriptor) - offsetof(BlockDescriptor, recordFlags), kRecordHeaderSize);
    EXPECT_EQ(BlockEntryBufferSize, 65536u + 6553u);

    CImageBlockQueue q(4);
    EXPECT_EQ(q.GetBufferSize(), 72089u);
    BlockDescriptor* d = q.GetWriteEntry();
    ASSERT_NE(d, nullptr);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(d);
    for (size_t i = 0; i < sizeof *d; ++i)
        ASSERT_EQ(raw[i], 0) << "descriptor byte " << i;
    std::memset(EntryBuffer(d), 0x5A, BlockEntryBufferSize); // the whole buffer is the entry's

    struct Case
    {
        uint8_t flags;
        uint32_t length, stored, bytes;
    };
    const Case cases[] = { { BlockRecordGap, 500, 0, 0 }, { BlockRecordPlain, 4096, 0, 4096 },
        { BlockRecordAllZero, 4096, 0, 0 }, { BlockRecordCompressed, 4096, 100, 100 },
        { BlockRecordCompressed | BlockRecordEnciphered, 4096, 120, 120 }, { BlockRecordEnciphered, 4096, 4096, 4096 },
        { BlockRecordReference, 4096, 16, 16 }, { BlockRecordReference, 4096, 0, 0 } };
    for (const auto& c : cases) {
        d->recordFlags = c.flags;
        d->length = c.length;
        d->storedLength = c.stored;
        EXPECT_EQ(BufferedBytes(d), c.bytes) << int(c.flags);
    }
}

TEST(BlockQueue, Marks)
{
    struct Case
    {
        uint32_t capacity, low, high;
    };
    for (const Case& c : { Case { 32, 8, 24 }, Case { 24, 6, 18 }, Case { 16, 4, 12 }, Case { 33, 8, 25 } }) {
        CImageBlockQueue q(c.capacity);
        EXPECT_EQ(q.GetCapacity(), c.capacity);
        EXPECT_EQ(q.GetLowMark(), c.low);
        EXPECT_EQ(q.GetHighMark(), c.high);
        EXPECT_TRUE(q.IsEmpty());
        EXPECT_EQ(q.GetReadEntry(), nullptr);
    }
}

// A waiting consumer of a 32-entry queue is woken by the eighth commit, or earlier by
// WakeConsumer; a waiting producer when the queue has drained to 24.
TEST(BlockQueue, WakeUpsFollowTheMarks)
{
    CImageBlockQueue q(32);
    native::HANDLE data = q.GetDataEvent(); // empty: the consumer will wait
    EXPECT_FALSE(Signalled(data));
    q.WakeConsumer(); // nothing to take: no wake-up
    EXPECT_FALSE(Signalled(data));
    for (uint32_t i = 0; i < 7; ++i) {
        Put(q, i);
        EXPECT_FALSE(Signalled(data)) << "after " << i + 1 << " commits";
    }
    Put(q, 7);
    EXPECT_TRUE(Signalled(data));
    // at or above the low mark the event is set at once
    EXPECT_TRUE(Signalled(q.GetDataEvent()));

    // end of stream with fewer than 8 entries: WakeConsumer wakes
    CImageBlockQueue r(32);
    data = r.GetDataEvent();
    Put(r, 0);
    Put(r, 1);
    EXPECT_FALSE(Signalled(data));
    r.WakeConsumer();
    EXPECT_TRUE(Signalled(data));

    // producer side
    for (uint32_t i = 8; i < 32; ++i)
        Put(q, i);
    EXPECT_TRUE(q.IsFull());
    EXPECT_EQ(q.GetWriteEntry(), nullptr);
    native::HANDLE space = q.GetSpaceEvent();
    EXPECT_FALSE(Signalled(space));
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(Take(q), i);
        EXPECT_FALSE(Signalled(space)) << "count " << q.GetCount();
    }
    EXPECT_EQ(Take(q), 7u); // count 24 = high mark
    EXPECT_TRUE(Signalled(space));
    EXPECT_TRUE(Signalled(q.GetSpaceEvent()));
}

TEST(BlockQueue, PositionsWrapAround)
{
    CImageBlockQueue q(4);
    uint32_t next = 0, expect = 0;
    for (int round = 0; round < 50; ++round) {
        const uint32_t puts = 1 + round % 4;
        for (uint32_t i = 0; i < puts && !q.IsFull(); ++i)
            Put(q, next++);
        const uint32_t takes = 1 + (round * 7) % 4;
        for (uint32_t i = 0; i < takes && !q.IsEmpty(); ++i)
            ASSERT_EQ(Take(q), expect++);
    }
    while (!q.IsEmpty())
        ASSERT_EQ(Take(q), expect++);
    EXPECT_EQ(expect, next);
}

TEST(BlockQueue, GrowKeepsTheOrder)
{
    // full queue: the new entry is the write entry, the filled ones come out in order
    CImageBlockQueue q(4);
    uint32_t n = 0;
    for (; n < 4; ++n)
        Put(q, n);
    // move the positions off the first node so that the ring wraps
    EXPECT_EQ(Take(q), 0u);
    Put(q, n++);
    ASSERT_TRUE(q.IsFull());
    BlockDescriptor* before = q.GetWriteEntry();
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(q.Grow(1), 1u);
    EXPECT_EQ(q.GetCapacity(), 5u);
    EXPECT_EQ(q.GetLowMark(), 1u);
    EXPECT_EQ(q.GetHighMark(), 4u);
    ASSERT_NE(q.GetWriteEntry(), nullptr);
    Put(q, n++);
    EXPECT_TRUE(q.IsFull());
    EXPECT_EQ(q.Grow(2), 2u);
    Put(q, n++);
    Put(q, n++);
    uint32_t expect = 1;
    while (!q.IsEmpty())
        ASSERT_EQ(Take(q), expect++);
    EXPECT_EQ(expect, n);

    // empty and partly filled queues grow without losing or reordering entries
    CImageBlockQueue e(2);
    EXPECT_EQ(e.Grow(1), 1u);
    Put(e, 10);
    Put(e, 11);
    EXPECT_EQ(e.Grow(1), 1u);
    Put(e, 12);
    Put(e, 13);
    EXPECT_TRUE(e.IsFull());
    for (uint32_t i = 10; i < 14; ++i)
        ASSERT_EQ(Take(e), i);
}
