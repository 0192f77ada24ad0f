// Allocation bitmap of ext2/3/4 through libext2fs.
#include "platform/native/fs/FsReader.h"

#include <ext2fs/ext2fs.h>

namespace native::fs {

NTSTATUS LoadExtBitmap(const std::string& path, const FsFacts& f, std::vector<uint8_t>& bits)
{
    ext2_filsys fs = nullptr;
    errcode_t err = ext2fs_open(path.c_str(), EXT2_FLAG_64BITS, 0, 0, unix_io_manager, &fs);
    if (err || !fs)
        return STATUS_UNSUCCESSFUL;
    NTSTATUS result = STATUS_SUCCESS;
    err = ext2fs_read_block_bitmap(fs);
    if (err) {
        ext2fs_close_free(&fs);
        return STATUS_UNSUCCESSFUL;
    }
    uint64_t blocks = ext2fs_blocks_count(fs->super);
    uint64_t first = fs->super->s_first_data_block;
    try {
        bits.assign((f.totalUnits + 7) / 8, 0);
        if (blocks > first) {
            if (first == 0 && blocks <= f.totalUnits) {
                err = ext2fs_get_block_bitmap_range2(fs->block_map, 0, blocks, bits.data());
            } else {
                // a 1 KiB file system starts its bitmap at block 1: block 0 is the boot block
                std::vector<uint8_t> tmp((blocks - first + 7) / 8, 0);
                err = ext2fs_get_block_bitmap_range2(fs->block_map, first, blocks - first, tmp.data());
                for (uint64_t b = 0; b < first && b < f.totalUnits; ++b)
                    bits[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
                for (uint64_t i = 0; i < blocks - first && first + i < f.totalUnits; ++i)
                    if ((tmp[i / 8] >> (i % 8)) & 1) {
                        uint64_t b = first + i;
                        bits[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
                    }
            }
            if (err)
                result = STATUS_UNSUCCESSFUL;
        }
    } catch (...) {
        result = STATUS_INSUFFICIENT_RESOURCES;
    }
    ext2fs_close_free(&fs);
    return result;
}

} // namespace native::fs
