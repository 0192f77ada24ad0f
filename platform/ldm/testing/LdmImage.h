#pragma once
// Dynamic-disk images for tests, written record by record as the database reader walks
// them: a private header, tables of contents, the volume-manager header and the records.
// An MBR image keeps its database at the end of the disk; a GPT image has a metadata
// partition before its data partition, as such disks are laid out.
#include "platform/ldm/LdmDatabase.h"
#include "platform/native/layout/DriveLayout.h"
#include "platform/rtl/Endian.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ldm::testing_images {

constexpr uint64_t kSector = 512, kDiskSectors = 131072, kConfigSize = 2048;
constexpr uint64_t kConfigStart = kDiskSectors - kConfigSize, kDataStart = 2048;
constexpr uint64_t kRecordsStart = 17, kRecordSize = 128, kSlots = 64;
// a GPT image: the metadata partition holds the database, the data partition follows it
constexpr uint64_t kGptConfigStart = 2048, kGptDataStart = 4096, kGptDataSize = kDiskSectors - 2 * 4096;
inline const std::string kDisk1Guid = "6f6a3a1c-8f0e-11e1-9c3f-005056c00008";
inline const std::string kDisk2Guid = "6f6a3a1d-8f0e-11e1-9c3f-005056c00008";

// The bytes of a whole disk image, zeroed by calloc: a block this large comes as fresh
// pages that cost nothing until the image writes them, where a vector's own zero fill
// would touch all 64 MiB of every image.
class DiskBytes
{
public:
    explicit DiskBytes(size_t size)
        : bytes_(static_cast<uint8_t*>(std::calloc(size, 1)))
        , size_(size)
    {
        if (!bytes_)
            throw std::bad_alloc();
    }
    DiskBytes(const DiskBytes&) = delete;
    DiskBytes(DiskBytes&&) noexcept = default;
    DiskBytes& operator=(const DiskBytes&) = delete;
    DiskBytes& operator=(DiskBytes&&) noexcept = default;

    uint8_t& operator[](size_t i) { return bytes_.get()[i]; }
    const uint8_t& operator[](size_t i) const { return bytes_.get()[i]; }
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    struct Free
    {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes_;
    size_t size_;
};

// the data of one record, as the reader walks it
struct Data
{
    std::vector<uint8_t> b;
    Data& U8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Data& Be(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Data& Num(uint64_t v)
    {
        int n = 1;
        while (n < 8 && (v >> (8 * n)) != 0)
            ++n;
        U8(uint8_t(n));
        return Be(v, n);
    }
    Data& Text(const std::string& s)
    {
        U8(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Data& Zero(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

class Image
{
public:
    explicit Image(std::string diskGuid, bool gpt = false)
        : bytes_(kDiskSectors * kSector)
        , diskGuid_(std::move(diskGuid))
        , gpt_(gpt)
        , configStart_(gpt ? kGptConfigStart : kConfigStart)
        , dataStart_(gpt ? kGptDataStart : kDataStart)
        , dataSize_(gpt ? kGptDataSize : kConfigStart - kDataStart)
    {
    }

    void Write(uint64_t sector, const std::vector<uint8_t>& b)
    {
        std::memcpy(&bytes_[sector * kSector], b.data(), b.size());
    }
    DiskBytes& bytes() { return bytes_; }
    uint64_t DataStart() const { return dataStart_; }
    uint64_t ConfigStart() const { return configStart_; }

    // one record in as many slots as it needs; the slots' group number joins the fragments
    void Record(uint8_t type, uint8_t flags, const Data& d)
    {
        std::vector<uint8_t> body { 0, 0, flags, type };
        Data size;
        size.Be(d.b.size(), 4);
        body.insert(body.end(), size.b.begin(), size.b.end());
        body.insert(body.end(), d.b.begin(), d.b.end());
        ++counts_[type];
        const size_t room = kRecordSize - 16;
        const uint16_t count = uint16_t((body.size() + room - 1) / room);
        ++group_;
        for (uint16_t i = 0; i < count; ++i) {
            Data slot;
            slot.b = { 'V', 'B', 'L', 'K' };
            slot.Be(seq_, 4).Be(group_, 4).Be(i, 2).Be(count, 2);
            const size_t from = size_t(i) * room;
            slot.b.insert(
                slot.b.end(), body.begin() + long(from), body.begin() + long(std::min(body.size(), from + room)));
            slot.b.resize(kRecordSize, 0);
            std::memcpy(Slot(seq_), slot.b.data(), kRecordSize);
            ++seq_;
        }
    }

    // the header sectors and the free slots around the records written so far
    void Finish()
    {
        if (!gpt_)
            WriteMbr();

        std::vector<uint8_t> ph(512, 0);
        std::memcpy(ph.data(), "PRIVHEAD", 8);
        ph[0x0D] = 2;
        ph[0x0F] = gpt_ ? 12 : 11;
        std::memcpy(&ph[0x30], diskGuid_.data(), diskGuid_.size());
        std::memcpy(&ph[0xB0], "6f6a3a1e-8f0e-11e1-9c3f-005056c00008", 36);
        Data numbers;
        numbers.Be(dataStart_, 8).Be(dataSize_, 8).Be(configStart_, 8).Be(kConfigSize, 8);
        std::memcpy(&ph[0x11B], numbers.b.data(), 32);
        // on a GPT disk the copy in the last sector of the metadata partition is the one read
        if (!gpt_)
            Write(kPrivateHeaderSector, ph);
        for (const uint64_t at : { configStart_ + 1856, configStart_ + kConfigSize - 1 })
            Write(at, ph);

        std::vector<uint8_t> toc(512, 0);
        std::memcpy(toc.data(), "TOCBLOCK", 8);
        std::memcpy(&toc[0x24], "config", 6);
        Data config;
        config.Be(kRecordsStart, 8).Be(1471, 8);
        std::memcpy(&toc[0x2E], config.b.data(), 16);
        std::memcpy(&toc[0x46], "log", 3);
        Data log;
        log.Be(1488, 8).Be(224, 8);
        std::memcpy(&toc[0x50], log.b.data(), 16);
        for (const uint64_t at : { 1, 2, 2045, 2046 })
            Write(configStart_ + uint64_t(at), toc);

        Data vmdb;
        vmdb.b = { 'V', 'M', 'D', 'B' };
        vmdb.Be(kSlots, 4).Be(kRecordSize, 4).Be(512, 4).Be(1, 2).Be(4, 2).Be(10, 2);
        vmdb.b.insert(vmdb.b.end(), { 'W', 'i', 'n', 'D', 'g', '0' });
        vmdb.b.resize(0x35, 0);
        const std::string group = "6f6a3a1e-8f0e-11e1-9c3f-005056c00008";
        vmdb.b.insert(vmdb.b.end(), group.begin(), group.end());
        vmdb.b.resize(0x75, 0);
        vmdb.Be(seq_, 8).Be(0, 8).Be(counts_[0x51], 4).Be(counts_[0x32], 4).Be(counts_[0x33], 4).Be(counts_[0x34], 4);
        vmdb.b.resize(512, 0);
        Write(configStart_ + kRecordsStart, vmdb.b);
        for (uint64_t s = seq_; s < kSlots; ++s) {
            Data slot;
            slot.b = { 'V', 'B', 'L', 'K' };
            slot.Be(s, 4).Zero(8);
            std::memcpy(Slot(s), slot.b.data(), slot.b.size());
        }
    }

    // a sparse file: only the sectors that hold something are written; a GPT image gets its
    // table (the protective MBR and both copies) last
    void Save(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        static const std::vector<uint8_t> empty(kSector, 0);
        for (uint64_t s = 0; s < kDiskSectors; ++s) {
            if (std::memcmp(&bytes_[s * kSector], empty.data(), kSector) == 0)
                continue;
            out.seekp(long(s * kSector));
            out.write(reinterpret_cast<const char*>(&bytes_[s * kSector]), long(kSector));
        }
        out.close();
        std::filesystem::resize_file(path, kDiskSectors * kSector);
        if (gpt_)
            WriteGpt(path);
    }

private:
    uint8_t* Slot(uint64_t n) { return &bytes_[(configStart_ + kRecordsStart) * kSector + n * kRecordSize]; }

    // the master boot record: one dynamic-disk entry over the data area
    void WriteMbr()
    {
        std::vector<uint8_t> mbr(512, 0);
        mbr[446 + 4] = kDynamicPartitionType;
        rtl::PutLe32(&mbr[446 + 8], uint32_t(dataStart_));
        rtl::PutLe32(&mbr[446 + 12], uint32_t(dataSize_));
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        Write(0, mbr);
    }

    // the metadata partition over the database, the data partition over the data area
    void WriteGpt(const std::string& path) const
    {
        namespace layout = native::layout;
        layout::DriveLayout table;
        table.style = layout::Style::Gpt;
        layout::GuidFromText("6F6A3A1F-8F0E-11E1-9C3F-005056C00008", table.diskGuid);
        const struct
        {
            const char* type;
            uint64_t start, sectors;
        } parts[]
            = { { kMetadataPartitionGuid, configStart_, kConfigSize }, { kDataPartitionGuid, dataStart_, dataSize_ } };
        uint32_t number = 0;
        for (const auto& part : parts) {
            layout::LayoutEntry e;
            e.start = part.start * kSector;
            e.length = part.sectors * kSector;
            e.number = ++number;
            e.recognised = true;
            layout::GuidFromText(part.type, e.typeGuid);
            table.entries.push_back(e);
        }
        layout::SetDriveLayout(path, table);
    }

    DiskBytes bytes_;
    std::string diskGuid_; // the disk the image is
    bool gpt_;
    uint64_t configStart_, dataStart_, dataSize_; // in sectors
    uint32_t seq_ = 4; // the header takes the first four slots
    uint32_t group_ = 0;
    std::map<uint8_t, uint32_t> counts_; // records by type, as the header counts them
};

inline void Disk(Image& img, uint64_t id, const std::string& name, const std::string& guid)
{
    img.Record(0x34, 0, Data().Num(id).Text(name).Text(guid).Text("").Zero(4));
}

inline void Volume(Image& img, uint64_t id, const std::string& name, uint64_t size, const std::string& drive = {},
    uint64_t components = 1)
{
    Data d;
    d.Num(id).Text(name).Text("gen").Text("");
    d.b.insert(d.b.end(), { 'A', 'C', 'T', 'I', 'V', 'E' });
    d.Zero(8).U8(3).Zero(6).Num(components).Zero(16).Num(size).Zero(4).U8(0x07).Zero(16); // state, type 3 (gen)
    if (!drive.empty())
        d.Text(drive);
    img.Record(0x51, drive.empty() ? 0 : 0x02, d);
}

inline void Component(Image& img, uint64_t id, uint64_t volume, uint8_t layout, uint64_t children, uint64_t stripe = 0)
{
    Data d;
    d.Num(id).Text("Volume-" + std::to_string(id)).Text("ACTIVE").U8(layout).Zero(4).Num(children).Zero(16).Num(volume);
    if (stripe)
        d.Zero(1).Num(stripe).Num(children);
    img.Record(0x32, stripe ? 0x10 : 0, d);
}

inline void Partition(Image& img, uint64_t id, const std::string& name, uint64_t start, uint64_t offset, uint64_t size,
    uint64_t component, uint64_t disk)
{
    img.Record(
        0x33, 0, Data().Num(id).Text(name).Zero(12).Be(start, 8).Be(offset, 8).Num(size).Num(component).Num(disk));
}

// the group: Disk1 and Disk2; a simple, a spanned, a striped, a mirrored volume. The image
// is the disk of the guid given, with an MBR or a GPT.
inline Image Group(const std::string& diskGuid = kDisk1Guid, bool gpt = false)
{
    Image img(diskGuid, gpt);
    img.Record(0x35, 0, Data().Num(1).Text("WinDg0").Text("6f6a3a1e-8f0e-11e1-9c3f-005056c00008"));
    Disk(img, 2, "Disk1", kDisk1Guid);
    Disk(img, 3, "Disk2", kDisk2Guid);
    Volume(img, 10, "Volume1", 32768, "E:");
    Component(img, 11, 10, 2, 1);
    Partition(img, 12, "Disk1-01", 0, 0, 32768, 11, 2);
    Volume(img, 20, "Volume2", 16384 + 8192);
    Component(img, 21, 20, 2, 2);
    Partition(img, 23, "Disk2-01", 0, 16384, 8192, 21, 3);
    Partition(img, 22, "Disk1-02", 32768, 0, 16384, 21, 2);
    Volume(img, 30, "Volume3", 16384);
    Component(img, 31, 30, 1, 2, 128);
    Partition(img, 32, "Disk1-03", 49152, 0, 8192, 31, 2);
    Partition(img, 33, "Disk2-02", 8192, 0, 8192, 31, 3);
    Volume(img, 40, "Volume4", 8192, {}, 2);
    Component(img, 41, 40, 2, 1);
    Component(img, 42, 40, 2, 1);
    Partition(img, 43, "Disk1-04", 57344, 0, 8192, 41, 2);
    Partition(img, 44, "Disk2-03", 16384, 0, 8192, 42, 3);
    img.Finish();
    return img;
}

} // namespace ldm::testing_images
