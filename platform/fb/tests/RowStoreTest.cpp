// The memory of a data set's rows: rows keep their place and contents while the store
// grows through small blocks into huge-page blocks, and start at zero.
#include "platform/fb/RowStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

TEST(FbRowStore, RowsKeepTheirPlaceAcrossBlocksAndStartAtZero)
{
    for (const unsigned length : { 8u, 120u, 40000u }) {
        fb::RowStore store;
        store.reset(length);
        const int n = length < 1000 ? 200000 : 400; // well into the blocks of huge pages
        std::vector<uint8_t*> rows;
        for (int i = 0; i < n; ++i) {
            uint8_t* r = store.add();
            ASSERT_TRUE(std::all_of(r, r + length, [](uint8_t b) { return b == 0; })) << length << " row " << i;
            std::memset(r, i & 0xff, length);
            rows.push_back(r);
        }
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(rows[size_t(i)][0], uint8_t(i & 0xff)) << length << " row " << i;
            ASSERT_EQ(rows[size_t(i)][length - 1], uint8_t(i & 0xff)) << length << " row " << i;
        }
        EXPECT_GE(store.capacity(), size_t(n) * length);
        // emptied, it starts small again with zeroed rows: a set of one row (a lookup's)
        // takes a small block, or that row alone where it is wider
        store.reset(length);
        EXPECT_EQ(store.capacity(), 0u);
        uint8_t* again = store.add();
        EXPECT_TRUE(std::all_of(again, again + length, [](uint8_t b) { return b == 0; }));
        EXPECT_LE(store.capacity(), std::max<size_t>(32 * 1024, length));
    }
}

} // namespace
