// Files of an unmounted ext2/3/4 volume through libext2fs.
#include "platform/native/fs/VolumeFiles.h"
#include "platform/rtl/Utf.h"

#include <ext2fs/ext2fs.h>

namespace native::fs {

namespace {

// Owns the open library handle for its whole life and closes it in the destructor. Stat, List and
// Extents each start with Resolve, which turns the inner path into an inode number and a copy of
// the inode, so no inode has to be released afterwards.
class ExtFiles : public VolumeFiles
{
public:
    explicit ExtFiles(ext2_filsys fs)
        : fs_(fs)
    {
    }
    ~ExtFiles() override { ext2fs_close_free(&fs_); }

    NTSTATUS Stat(const std::string& inner, InnerEntry& entry) override
    {
        ext2_ino_t ino;
        ext2_inode_large inode {};
        if (!Resolve(inner, ino, inode))
            return STATUS_OBJECT_NAME_NOT_FOUND;
        entry.directory = LINUX_S_ISDIR(inode.i_mode);
        entry.size = EXT2_I_SIZE(&inode);
        return STATUS_SUCCESS;
    }

    NTSTATUS List(const std::string& inner, std::vector<InnerEntry>& entries) override
    {
        ext2_ino_t ino;
        ext2_inode_large inode {};
        if (!Resolve(inner, ino, inode) || !LINUX_S_ISDIR(inode.i_mode))
            return STATUS_OBJECT_PATH_NOT_FOUND;
        // The library takes a plain C callback, so the lambda can't capture anything; what it
        // needs travels through the void pointer.
        struct Ctx
        {
            ext2_filsys fs;
            std::vector<InnerEntry>* out;
        } ctx { fs_, &entries };
        errcode_t err = ext2fs_dir_iterate2(
            fs_, ino, 0, nullptr,
            [](ext2_ino_t, int, struct ext2_dir_entry* d, int, int, char*, void* p) -> int {
                auto* c = static_cast<Ctx*>(p);
                InnerEntry e;
                // The name in a directory entry has no terminating NUL, so its length must come
                // from the entry itself.
                e.name = rtl::utf16FromUtf8(std::string_view(d->name, static_cast<size_t>(ext2fs_dirent_name_len(d))));
                ext2_inode_large in {};
                // An inode that can't be read doesn't end the listing: the entry is still added,
                // with the directory flag and size it was constructed with.
                if (ext2fs_read_inode_full(c->fs, d->inode, reinterpret_cast<ext2_inode*>(&in), sizeof in) == 0) {
                    e.directory = LINUX_S_ISDIR(in.i_mode);
                    e.size = EXT2_I_SIZE(&in);
                }
                c->out->push_back(e);
                return 0;
            },
            &ctx);
        return err ? STATUS_IO_DEVICE_ERROR : STATUS_SUCCESS;
    }

    NTSTATUS Extents(const std::string& inner, std::vector<InnerExtent>& extents) override
    {
        ext2_ino_t ino;
        ext2_inode_large inode {};
        if (!Resolve(inner, ino, inode) || LINUX_S_ISDIR(inode.i_mode))
            return STATUS_OBJECT_NAME_NOT_FOUND;
        // Such inodes may keep other data where block numbers would be, for example the target
        // text of a short symbolic link, so they must not reach the block walk. The caller gets
        // success and no extents.
        if (!LINUX_S_ISREG(inode.i_mode) || (inode.i_flags & EXT4_INLINE_DATA_FL))
            return STATUS_SUCCESS; // no blocks of its own
        struct Ctx
        {
            std::vector<InnerExtent>* out;
        } ctx { &extents };
        // BLOCK_FLAG_DATA_ONLY leaves out the file system's own mapping blocks, and
        // BLOCK_FLAG_READ_ONLY tells the library that the callback changes no block numbers.
        errcode_t err = ext2fs_block_iterate3(
            fs_, ino, BLOCK_FLAG_READ_ONLY | BLOCK_FLAG_DATA_ONLY, nullptr,
            [](ext2_filsys, blk64_t* block, e2_blkcnt_t count, blk64_t, int, void* p) -> int {
                // A negative count marks a mapping block and block number 0 a hole; neither is
                // reported. File block 3 stored in volume block 5000 becomes AddExtent(out, 3,
                // 5000, 1).
                if (count >= 0 && *block)
                    AddExtent(
                        *static_cast<Ctx*>(p)->out, static_cast<uint64_t>(count), static_cast<int64_t>(*block), 1);
                return 0;
            },
            &ctx);
        return err ? STATUS_IO_DEVICE_ERROR : STATUS_SUCCESS;
    }

private:
    bool Resolve(const std::string& inner, ext2_ino_t& ino, ext2_inode_large& inode)
    {
        ino = EXT2_ROOT_INO;
        // An empty path means the root directory, whose number is already set. A symbolic link as
        // the last component is not followed, so the caller sees the link's own inode.
        if (!inner.empty() && ext2fs_namei(fs_, EXT2_ROOT_INO, EXT2_ROOT_INO, inner.c_str(), &ino) != 0)
            return false;
        return ext2fs_read_inode_full(fs_, ino, reinterpret_cast<ext2_inode*>(&inode), sizeof inode) == 0;
    }

    ext2_filsys fs_;
};

} // namespace

std::shared_ptr<VolumeFiles> OpenExtFiles(const std::string& path)
{
    // Opened without the read-write flag, so the volume can't be changed through this handle.
    // EXT2_FLAG_64BITS is needed for file systems with 64-bit block numbers.
    ext2_filsys fs = nullptr;
    if (ext2fs_open(path.c_str(), EXT2_FLAG_64BITS, 0, 0, unix_io_manager, &fs) != 0 || !fs)
        return nullptr;
    return std::make_shared<ExtFiles>(fs);
}

} // namespace native::fs
