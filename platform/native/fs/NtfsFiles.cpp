// Files of an unmounted NTFS volume through libntfs-3g.
#include "platform/native/fs/NtfsMount.h"
#include "platform/native/fs/VolumeFiles.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

extern "C" {
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/types.h>
#include <ntfs-3g/volume.h>
}

namespace native::fs {

namespace {

// Keeps the mount alive as long as the object exists. Every inode that Resolve hands out belongs
// to the calling method, which closes it before returning, so none is still open when the
// destructor unmounts the volume.
class NtfsFiles : public VolumeFiles
{
public:
    explicit NtfsFiles(std::unique_ptr<NtfsMount> mount)
        : mount_(std::move(mount))
        , vol_(mount_->Volume())
    {
    }

    NTSTATUS Stat(const std::string& inner, InnerEntry& entry) override
    {
        ntfs_inode* ni = Resolve(inner);
        if (!ni)
            return STATUS_OBJECT_NAME_NOT_FOUND;
        entry.directory = (ni->mrec->flags & MFT_RECORD_IS_DIRECTORY) != 0;
        entry.size = static_cast<uint64_t>(ni->data_size);
        ntfs_inode_close(ni);
        return STATUS_SUCCESS;
    }

    NTSTATUS List(const std::string& inner, std::vector<InnerEntry>& entries) override
    {
        ntfs_inode* dir = Resolve(inner);
        if (!dir)
            return STATUS_OBJECT_PATH_NOT_FOUND;
        struct Ctx
        {
            ntfs_volume* vol;
            std::vector<InnerEntry>* out;
        } ctx { vol_, &entries };
        s64 pos = 0;
        // The library calls back once per name, and returning 0 continues the walk. Entries are
        // appended as they come, so those found before an error stay in the vector.
        int r = ntfs_readdir(dir, &pos, &ctx,
            [](void* p, const ntfschar* name, const int len, const int type, const s64, const MFT_REF mref,
                const unsigned dtType) -> int {
                auto* c = static_cast<Ctx*>(p);
                // Without this, a file with both a long and a short name would be listed twice.
                if (type == FILE_NAME_DOS)
                    return 0; // the short alias of a long name
                InnerEntry e;
                // The name is already UTF-16 but not terminated; len counts its 16-bit units.
                e.name.assign(reinterpret_cast<const char16_t*>(name), static_cast<size_t>(len));
                // MREF strips the sequence number and leaves the record number, and records below
                // FILE_first_user belong to the file system itself. The root directory is one of
                // them, so "." and ".." are exempted to keep them in its listing.
                if (MREF(mref) < FILE_first_user && e.name != u"." && e.name != u"..")
                    return 0; // metadata files
                e.directory = dtType == NTFS_DT_DIR;
                if (!e.directory && e.name != u"." && e.name != u"..") {
                    // The size is taken from the file's inode, as in Stat. If the inode can't be
                    // opened, the entry is still listed with its initial size.
                    if (ntfs_inode* ni = ntfs_inode_open(c->vol, MREF(mref))) {
                        e.size = static_cast<uint64_t>(ni->data_size);
                        ntfs_inode_close(ni);
                    }
                }
                c->out->push_back(e);
                return 0;
            });
        ntfs_inode_close(dir);
        return r == 0 ? STATUS_SUCCESS : STATUS_IO_DEVICE_ERROR;
    }

    NTSTATUS Extents(const std::string& inner, std::vector<InnerExtent>& extents) override
    {
        ntfs_inode* ni = Resolve(inner);
        if (!ni)
            return STATUS_OBJECT_NAME_NOT_FOUND;
        NTSTATUS result = STATUS_SUCCESS;
        // Only the unnamed stream is mapped. Without one, or when its data is resident inside the
        // MFT record, the file has no clusters to report and the result is success with no
        // extents.
        ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
        if (na) {
            if (NAttrNonResident(na)) {
                if (ntfs_attr_map_whole_runlist(na) == 0 && na->rl) {
                    // An element of length 0 ends the run list. A run of 8 clusters at cluster
                    // 1000 gives (0, 1000, 8), and a hole of 4 after it gives (8, -1, 4). Other
                    // negative values are markers of the library and are skipped.
                    for (runlist_element* rl = na->rl; rl->length; ++rl) {
                        if (rl->lcn >= 0)
                            AddExtent(
                                extents, static_cast<uint64_t>(rl->vcn), rl->lcn, static_cast<uint64_t>(rl->length));
                        else if (rl->lcn == LCN_HOLE)
                            AddExtent(extents, static_cast<uint64_t>(rl->vcn), -1, static_cast<uint64_t>(rl->length));
                    }
                } else {
                    result = STATUS_IO_DEVICE_ERROR;
                }
            }
            ntfs_attr_close(na);
        }
        ntfs_inode_close(ni);
        return result;
    }

private:
    // An empty inner path becomes "/", the root directory. Returns null when the lookup fails;
    // otherwise the caller must close the inode.
    ntfs_inode* Resolve(const std::string& inner)
    {
        std::string path = "/" + inner;
        return ntfs_pathname_to_inode(vol_, nullptr, path.c_str());
    }

    // Must stay declared before vol_: members are initialised in this order, and vol_ is read from
    // mount_.
    std::unique_ptr<NtfsMount> mount_;
    ntfs_volume* vol_;
};

} // namespace

std::shared_ptr<VolumeFiles> OpenNtfsFiles(int fd, const std::string& path, const FsFacts& facts, uint64_t base)
{
    // The product is the volume length in bytes, computed in 64 bits because totalUnits comes
    // first. A failed mount shows as a null Volume().
    auto mount
        = std::make_unique<NtfsMount>(fd, path, base, facts.totalUnits * facts.sectorsPerUnit * facts.bytesPerSector);
    if (!mount->Volume())
        return nullptr;
    return std::make_shared<NtfsFiles>(std::move(mount));
}

} // namespace native::fs
