// Allocation bitmap of ext2/3/4 through libext2fs.
#include "platform/native/fs/FsReader.h"

#include <cerrno>
#include <ext2fs/ext2fs.h>

namespace native::fs {

namespace {

void MarkUsed(std::vector<uint8_t>& bits, uint64_t from, uint64_t to, uint64_t units)
{
    for (uint64_t b = from; b < to && b < units; ++b)
        bits[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
}

// With bigalloc the bitmap holds one bit per cluster of blocks: every block of a used
// cluster is used. The library finds the runs in block numbers.
errcode_t MarkUsedClusters(ext2_filsys fs, uint64_t first, uint64_t blocks, uint64_t units, std::vector<uint8_t>& bits)
{
    MarkUsed(bits, 0, first, units);
    const blk64_t end = blocks - 1;
    blk64_t at = first;
    while (at <= end) {
        blk64_t used = 0;
        errcode_t err = ext2fs_find_first_set_block_bitmap2(fs->block_map, at, end, &used);
        if (err == ENOENT)
            return 0;
        if (err)
            return err;
        blk64_t unused = 0;
        err = ext2fs_find_first_zero_block_bitmap2(fs->block_map, used, end, &unused);
        if (err == ENOENT)
            unused = blocks;
        else if (err)
            return err;
        if (unused <= used || used < at)
            return EXT2_ET_INVALID_ARGUMENT; // a layout this reader does not understand
        MarkUsed(bits, used, unused, units);
        at = unused;
    }
    return 0;
}

} // namespace

NTSTATUS LoadExtBitmap(const std::string& path, const FsFacts& f, std::vector<uint8_t>& bits, uint64_t base)
{
    ext2_filsys fs = nullptr;
    // a volume inside a disk image is opened at its offset
    const std::string options = base ? "offset=" + std::to_string(base) : std::string();
    errcode_t err = ext2fs_open2(
        path.c_str(), options.empty() ? nullptr : options.c_str(), EXT2_FLAG_64BITS, 0, 0, unix_io_manager, &fs);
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
            if (EXT2FS_CLUSTER_RATIO(fs) > 1) {
                err = MarkUsedClusters(fs, first, blocks, f.totalUnits, bits);
            } else if (first == 0 && blocks <= f.totalUnits) {
                err = ext2fs_get_block_bitmap_range2(fs->block_map, 0, blocks, bits.data());
            } else {
                // a 1 KiB file system starts its bitmap at block 1: block 0 is the boot block
                std::vector<uint8_t> tmp((blocks - first + 7) / 8, 0);
                err = ext2fs_get_block_bitmap_range2(fs->block_map, first, blocks - first, tmp.data());
                MarkUsed(bits, 0, first, f.totalUnits);
                for (uint64_t i = 0; i < blocks - first && first + i < f.totalUnits; ++i)
                    if ((tmp[i / 8] >> (i % 8)) & 1)
                        MarkUsed(bits, first + i, first + i + 1, f.totalUnits);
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
