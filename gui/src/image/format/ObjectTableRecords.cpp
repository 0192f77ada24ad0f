// The object table of a segment file: drive, region and volume records, the mask and file
// lists, the object stream and its block.
#include "gui/src/image/format/ImageRecords.h"

#include "gui/src/image/format/ImageRecordCoding.h"

namespace image {

using namespace record_coding;

// ---- object records ----

std::vector<uint8_t> SerializeDriveRecord(const DriveRecord& r)
{
    // The fixed part is 58 bytes and the description follows it directly, so a description of 10
    // text bytes makes a record of 68. All numbers go out in the order in which ParseDrive picks
    // them up by offset; a field added or moved here shifts every offset there.
    std::vector<uint8_t> out;
    Writer w(out);
    const uint32_t textLen = TextBytes(r.description);
    w.U32(58 + textLen);
    w.U16(RecordDrive);
    w.U32(r.objectNumber);
    w.U64(r.sectorCount);
    w.U32(r.bytesPerSector);
    w.U32(r.bytesPerCylinder);
    w.U32(r.bytesPerTrack);
    w.U8(r.kind);
    w.U32(r.diskNumber);
    // Fills the four bytes at 0x23 between disk number and controller; ParseDrive passes over
    // them.
    w.U32(0);
    w.U32(r.controller);
    w.U8(r.busType);
    w.U32(r.dynamicValue1);
    w.U32(r.dynamicValue2);
    // Offset 0 stands for "no description"; ParseDrive then leaves the text empty.
    w.U32(textLen == 0 ? 0 : 58);
    w.U16(static_cast<uint16_t>(textLen));
    w.Text(r.description);
    return out;
}

// The length is constant because the record holds no text: 4 + 2 + 4 + 8 + 8 + 2 = 28.
// ParseObjectStream accepts no other size. The owning drive is not stored; it follows from the
// record's place in the stream.
std::vector<uint8_t> SerializeRegionRecord(const RegionRecord& r)
{
    std::vector<uint8_t> out;
    Writer w(out);
    w.U32(28);
    w.U16(RecordRegion);
    w.U32(r.objectNumber);
    w.U64(r.offset);
    w.U64(r.length);
    w.U16(r.flags);
    return out;
}

namespace {

// Layout: a u16 count, 14 bytes per entry, then the names back to back. Name offsets count from
// the start of the record, not of the list, so they can be worked out before any name is written:
// a list of two entries at offset 100 has its first name at 100 + 2 + 28 = 130.
void WriteMountList(Writer& w, std::vector<uint8_t>& out, size_t recordStart, const std::vector<MountPointEntry>& list)
{
    const size_t listStart = w.Pos();
    w.U16(static_cast<uint16_t>(list.size()));
    uint32_t nameAt = static_cast<uint32_t>(listStart - recordStart + 2 + 14 * list.size());
    for (const auto& e : list) {
        w.U32(e.low);
        w.U32(e.high);
        // An empty name gets offset 0 and takes no bytes, so nameAt stays where it is for the next
        // entry.
        w.U32(e.name.empty() ? 0 : nameAt);
        w.U16(static_cast<uint16_t>(TextBytes(e.name)));
        nameAt += TextBytes(e.name);
    }
    for (const auto& e : list)
        w.Text(e.name);
    (void)out;
}

// Counterpart of WriteMountList. Offset 0 means the volume has no such list, which is a success
// that leaves out as it was.
native::NTSTATUS ReadMountList(const uint8_t* rec, uint32_t size, uint32_t offset, std::vector<MountPointEntry>& out)
{
    if (offset == 0)
        return native::STATUS_SUCCESS;
    // 0x4D is the size of the smallest volume record, so a list cannot start inside the fixed
    // fields. Testing offset > size first keeps size - offset from wrapping.
    if (offset < 0x4D || offset > size || size - offset < 2)
        return BadHeader(__LINE__);
    const uint16_t m = rtl::GetLe16(rec + offset);
    // Checks the whole entry array at once; the loop can then read each 14-byte entry without a
    // check of its own.
    if (2 + 14ull * m > size - offset)
        return BadHeader(__LINE__);
    for (uint16_t j = 0; j < m; ++j) {
        const uint8_t* e = rec + offset + 2 + 14u * j;
        const uint32_t nameOff = rtl::GetLe32(e + 8);
        const uint16_t nameLen = rtl::GetLe16(e + 12);
        // Entries without a name are passed over together with their two numbers, so out can end
        // up shorter than the stored count.
        if (nameOff == 0 && nameLen == 0)
            continue;
        if (!TextInside(nameOff, nameLen, size, 0x4D))
            return BadHeader(__LINE__);
        out.push_back({ rtl::GetLe32(e), rtl::GetLe32(e + 4), ReadText(rec + nameOff, nameLen) });
    }
    return native::STATUS_SUCCESS;
}

} // namespace

// The record length and the offsets of label and lists are unknown while the fixed part is
// written. They go out as 0 and are patched once the position is reached; one that is never
// patched stays 0 and reads as "absent".
std::vector<uint8_t> SerializeVolumeRecord(const VolumeRecord& r)
{
    std::vector<uint8_t> out;
    Writer w(out);
    w.U32(0);
    w.U16(RecordVolume);
    w.U32(r.objectNumber);
    w.U64(r.size);
    w.U64(r.totalClusters);
    w.U32(r.clusterSize);
    w.U64(r.usedBytes);
    w.U16(r.flags);
    w.U8(r.boot);
    w.U8(r.partitionType);
    w.U8(r.fileSystem);
    w.U32(r.serial);
    w.U64(r.creationTime);
    w.U16(r.letter);
    const size_t labelField = w.Pos();
    w.U32(0);
    w.U16(static_cast<uint16_t>(TextBytes(r.label)));
    const size_t listAField = w.Pos();
    w.U32(0);
    w.U32(0);
    w.U16(static_cast<uint16_t>(r.regions.size()));
    // A volume without regions still gets one zero slot behind the count 0. This keeps the fixed
    // part at 0x49 + 4 = 0x4D bytes, the minimum ParseVolume asks for.
    if (r.regions.empty())
        w.U32(0);
    for (uint32_t n : r.regions)
        w.U32(n);
    if (!r.label.empty()) {
        // The position can serve as the offset because the record starts at the beginning of out.
        // The 0 passed to WriteMountList as record start relies on the same fact.
        w.Patch32(labelField, static_cast<uint32_t>(w.Pos()));
        w.Text(r.label);
    }
    if (!r.listA.empty()) {
        w.Patch32(listAField, static_cast<uint32_t>(w.Pos()));
        WriteMountList(w, out, 0, r.listA);
    }
    if (!r.listB.empty()) {
        w.Patch32(listAField + 4, static_cast<uint32_t>(w.Pos()));
        WriteMountList(w, out, 0, r.listB);
    }
    // Has to come last, when labels and lists have been appended and the size is final.
    w.Patch32(0, static_cast<uint32_t>(out.size()));
    return out;
}

// An 8-byte head, 6 bytes per mask for offset and length, then the texts. Two masks of 10 and 6
// text bytes give a length of 8 + 16 + 12 = 36, with the texts at 8 + 12 = 20 and 30. An empty
// mask is given the running offset, not 0 as in the other records.
std::vector<uint8_t> SerializeMaskList(const std::vector<std::u16string>& masks, uint16_t type)
{
    std::vector<uint8_t> out;
    Writer w(out);
    uint32_t length = 8;
    for (const auto& m : masks)
        length += 6 + TextBytes(m);
    w.U32(length);
    w.U16(type);
    w.U16(static_cast<uint16_t>(masks.size()));
    uint32_t at = 8 + 6u * static_cast<uint32_t>(masks.size());
    for (const auto& m : masks) {
        w.U32(at);
        w.U16(static_cast<uint16_t>(TextBytes(m)));
        at += TextBytes(m);
    }
    for (const auto& m : masks)
        w.Text(m);
    return out;
}

// The 14-byte head holds the offsets of the two tables at 6 and 10. The entries of both tables
// come first, 18 bytes each, and the names of both follow, so the name offsets are filled in by a
// second pass.
std::vector<uint8_t> SerializeFileLists(const ObjectTable& t)
{
    std::vector<uint8_t> out;
    Writer w(out);
    w.U32(0);
    w.U16(RecordFileLists);
    w.U32(0);
    w.U32(0);
    std::vector<size_t> nameFields;
    auto table = [&](const std::vector<FileListEntry>& entries, size_t field) {
        // A table that is present but empty still gets an offset and a count of 0; an absent one
        // keeps offset 0. That is how hasTableA and hasTableB survive a round trip.
        w.Patch32(field, static_cast<uint32_t>(w.Pos()));
        w.U16(static_cast<uint16_t>(entries.size()));
        for (const auto& e : entries) {
            nameFields.push_back(w.Pos());
            w.U32(0);
            w.U16(static_cast<uint16_t>(TextBytes(e.name)));
            w.U32(e.volume);
            w.U64(e.size);
        }
    };
    if (t.hasTableA)
        table(t.tableA, 6);
    if (t.hasTableB)
        table(t.tableB, 10);
    // k runs on from the first table to the second, so the names must be visited in the same order
    // in which the entries pushed their fields.
    size_t k = 0;
    auto names = [&](const std::vector<FileListEntry>& entries) {
        for (const auto& e : entries) {
            w.Patch32(nameFields[k++], e.name.empty() ? 0 : static_cast<uint32_t>(w.Pos()));
            w.Text(e.name);
        }
    };
    if (t.hasTableA)
        names(t.tableA);
    if (t.hasTableB)
        names(t.tableB);
    w.Patch32(0, static_cast<uint32_t>(out.size()));
    return out;
}

// Each region has to follow its own drive, since the parser attaches a region to the last drive it
// has read. The second mask list is not written.
std::vector<uint8_t> SerializeObjectStream(const ObjectTable& t)
{
    std::vector<uint8_t> out;
    auto add = [&](const std::vector<uint8_t>& r) { out.insert(out.end(), r.begin(), r.end()); };
    for (const auto& d : t.drives) {
        add(SerializeDriveRecord(d.drive));
        for (const auto& r : d.regions)
            add(SerializeRegionRecord(r));
    }
    for (const auto& v : t.volumes)
        add(SerializeVolumeRecord(v));
    if (t.hasMasks)
        add(SerializeMaskList(t.masks, RecordMaskList));
    if (t.hasFileLists)
        add(SerializeFileLists(t));
    return out;
}

namespace {

// 58 bytes cover the fixed fields up to the text length at 0x38, so one size check is enough for
// all the reads that follow.
native::NTSTATUS ParseDrive(const uint8_t* d, uint32_t size, DriveRecord& r)
{
    if (size < 58)
        return BadHeader(__LINE__);
    r.objectNumber = rtl::GetLe32(d + 0x06);
    r.sectorCount = rtl::GetLe64(d + 0x0A);
    r.bytesPerSector = rtl::GetLe32(d + 0x12);
    r.bytesPerCylinder = rtl::GetLe32(d + 0x16);
    r.bytesPerTrack = rtl::GetLe32(d + 0x1A);
    r.kind = d[0x1E];
    r.diskNumber = rtl::GetLe32(d + 0x1F);
    r.controller = rtl::GetLe32(d + 0x27);
    r.busType = d[0x2B];
    r.dynamicValue1 = rtl::GetLe32(d + 0x2C);
    r.dynamicValue2 = rtl::GetLe32(d + 0x30);
    const uint32_t off = rtl::GetLe32(d + 0x34);
    const uint16_t len = rtl::GetLe16(d + 0x38);
    if (!TextInside(off, len, size, 58))
        return BadHeader(__LINE__);
    if (off != 0)
        r.description = ReadText(d + off, len);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS ParseVolume(const uint8_t* d, uint32_t size, VolumeRecord& r)
{
    if (size < 0x4D)
        return BadHeader(__LINE__);
    r.objectNumber = rtl::GetLe32(d + 0x06);
    r.size = rtl::GetLe64(d + 0x0A);
    r.totalClusters = rtl::GetLe64(d + 0x12);
    r.clusterSize = rtl::GetLe32(d + 0x1A);
    r.usedBytes = rtl::GetLe64(d + 0x1E);
    r.flags = rtl::GetLe16(d + 0x26);
    r.boot = d[0x28];
    r.partitionType = d[0x29];
    r.fileSystem = d[0x2A];
    r.serial = rtl::GetLe32(d + 0x2B);
    r.creationTime = rtl::GetLe64(d + 0x2F);
    r.letter = rtl::GetLe16(d + 0x37);
    const uint16_t count = rtl::GetLe16(d + 0x47);
    // End of the region numbers, with one slot counted even for none: three regions give 0x49 + 12
    // = 85. It must be checked before the loop reads them.
    const uint64_t fixed = 0x49 + 4ull * (count == 0 ? 1 : count);
    if (fixed > size)
        return BadHeader(__LINE__);
    for (uint16_t i = 0; i < count; ++i)
        r.regions.push_back(rtl::GetLe32(d + 0x49 + 4u * i));
    const uint32_t labelOff = rtl::GetLe32(d + 0x39);
    const uint16_t labelLen = rtl::GetLe16(d + 0x3D);
    // Offset 0 means no label, so a length beside it is a contradiction and fails the record.
    if (labelOff == 0 && labelLen != 0)
        return BadHeader(__LINE__);
    if (!TextInside(labelOff, labelLen, size, fixed))
        return BadHeader(__LINE__);
    if (labelOff != 0)
        r.label = ReadText(d + labelOff, labelLen);
    native::NTSTATUS st = ReadMountList(d, size, rtl::GetLe32(d + 0x3F), r.listA);
    if (st == native::STATUS_SUCCESS)
        st = ReadMountList(d, size, rtl::GetLe32(d + 0x43), r.listB);
    return st;
}

// Appends to out, which the caller clears first. The entry array is checked as a whole before the
// loop; a mask with offset 0 is kept as an empty text, so the positions in the list are preserved.
native::NTSTATUS ParseMasks(const uint8_t* d, uint32_t size, std::vector<std::u16string>& out)
{
    if (size < 8)
        return BadHeader(__LINE__);
    const uint16_t k = rtl::GetLe16(d + 6);
    if (8 + 6ull * k > size)
        return BadHeader(__LINE__);
    for (uint16_t j = 0; j < k; ++j) {
        const uint32_t off = rtl::GetLe32(d + 8 + 6u * j);
        const uint16_t len = rtl::GetLe16(d + 12 + 6u * j);
        if (!TextInside(off, len, size, 8))
            return BadHeader(__LINE__);
        out.push_back(off == 0 ? std::u16string() : ReadText(d + off, len));
    }
    return native::STATUS_SUCCESS;
}

native::NTSTATUS ParseFileTable(const uint8_t* d, uint32_t size, uint32_t offset, std::vector<FileListEntry>& out)
{
    // Both table offsets lie in the first 14 bytes, so a table cannot start before that. The
    // caller leaves out a table with offset 0 and does not call this.
    if (offset < 14 || offset > size || size - offset < 2)
        return BadHeader(__LINE__);
    const uint16_t n = rtl::GetLe16(d + offset);
    if (2 + 18ull * n > size - offset)
        return BadHeader(__LINE__);
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = d + offset + 2 + 18u * i;
        const uint32_t off = rtl::GetLe32(e);
        const uint16_t len = rtl::GetLe16(e + 4);
        if (!TextInside(off, len, size, 14))
            return BadHeader(__LINE__);
        out.push_back(
            { off == 0 ? std::u16string() : ReadText(d + off, len), rtl::GetLe32(e + 6), rtl::GetLe64(e + 10) });
    }
    return native::STATUS_SUCCESS;
}

} // namespace

// Collects into a local table and moves it to out at the end, so a failing record leaves out
// unchanged.
native::NTSTATUS ParseObjectStream(const uint8_t* data, size_t length, ObjectTable& out)
{
    ObjectTable t;
    size_t pos = 0;
    while (pos < length) {
        if (length - pos < 6)
            return BadHeader(__LINE__);
        const uint8_t* d = data + pos;
        const uint32_t size = rtl::GetLe32(d);
        const uint16_t type = rtl::GetLe16(d + 4);
        // The type is judged before the size, so the length of an unknown record is not checked
        // and cannot cause an error.
        if (type < RecordDrive || type > RecordFileLists || type == RecordRegionStart || type == RecordVolumeStart)
            break; // an unknown record ends the stream; what was read stands
        // The lower bound guarantees that pos advances and the loop ends; the upper one keeps the
        // record parsers inside the stream.
        if (size < 6 || size > length - pos)
            return BadHeader(__LINE__);
        native::NTSTATUS st = native::STATUS_SUCCESS;
        switch (type) {
        case RecordDrive: {
            DriveWithRegions dr;
            st = ParseDrive(d, size, dr.drive);
            if (st == native::STATUS_SUCCESS)
                t.drives.push_back(std::move(dr));
            break;
        }
        case RecordRegion: {
            // A region before the first drive has nothing to belong to and is rejected.
            if (size != 28 || t.drives.empty())
                return BadHeader(__LINE__);
            t.drives.back().regions.push_back(
                { rtl::GetLe32(d + 6), rtl::GetLe64(d + 10), rtl::GetLe64(d + 18), rtl::GetLe16(d + 26) });
            break;
        }
        case RecordVolume: {
            VolumeRecord v;
            st = ParseVolume(d, size, v);
            if (st == native::STATUS_SUCCESS)
                t.volumes.push_back(std::move(v));
            break;
        }
        // A repeated list record replaces the earlier one instead of adding to it; drives and
        // volumes accumulate.
        case RecordMaskList:
            t.hasMasks = true;
            t.masks.clear();
            st = ParseMasks(d, size, t.masks);
            break;
        case RecordSecondMaskList:
            t.hasSecondMasks = true;
            t.secondMasks.clear();
            st = ParseMasks(d, size, t.secondMasks);
            break;
        case RecordFileLists: {
            if (size < 14)
                return BadHeader(__LINE__);
            t.hasFileLists = true;
            t.tableA.clear();
            t.tableB.clear();
            const uint32_t a = rtl::GetLe32(d + 6);
            const uint32_t b = rtl::GetLe32(d + 10);
            t.hasTableA = a != 0;
            t.hasTableB = b != 0;
            if (a != 0)
                st = ParseFileTable(d, size, a, t.tableA);
            if (st == native::STATUS_SUCCESS && b != 0)
                st = ParseFileTable(d, size, b, t.tableB);
            break;
        }
        default:
            break;
        }
        if (st != native::STATUS_SUCCESS)
            return st;
        // Steps by the stored size, so extra bytes at the end of a drive or volume record are
        // skipped.
        pos += size;
    }
    out = std::move(t);
    return native::STATUS_SUCCESS;
}

std::vector<uint8_t> BuildObjectTableBlock(const ObjectTable& table, compression::CBaseCompression* compressor)
{
    std::vector<uint8_t> out;
    // 2 is the block type that ParseObjectTableBlock requires.
    AppendPayloadBlock(out, 2, compressor, SerializeObjectStream(table));
    return out;
}

uint32_t GetObjectTableBlockLength(const uint8_t* first4)
{
    return rtl::GetLe32(first4);
}

// Reads the frame, unpacks the payload and parses the stream. The type is tested before the
// lengths, so a block of another type is reported with its own code. Bytes of the buffer behind
// the block length are ignored.
native::NTSTATUS ParseObjectTableBlock(
    const uint8_t* block, size_t size, compression::CBaseCompression* decompressor, ObjectTable& out)
{
    if (block == nullptr || size < kPayloadFrameSize)
        return BadHeader(__LINE__);
    const PayloadFrame f = ReadPayloadFrame(block);
    if (f.type != 2)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, CodeWrongObjectTableType);
    // The lower bound keeps the payload length computed below from wrapping; the cap on the plain
    // length limits what a block may ask to have unpacked.
    if (f.length < kPayloadFrameSize || f.length > size || f.plainLength > kMaxHeaderRecordLength)
        return BadHeader(__LINE__);
    std::vector<uint8_t> stream;
    // With an id other than 0 and a plain length of 0 nothing is unpacked, and the empty stream
    // yields an empty table.
    if (f.id == 0 || f.plainLength != 0) {
        const native::NTSTATUS st = UnpackPayload(
            decompressor, f.id, block + kPayloadFrameSize, f.length - kPayloadFrameSize, f.plainLength, stream);
        if (st != native::STATUS_SUCCESS)
            return st;
    }
    return ParseObjectStream(stream.data(), stream.size(), out);
}

} // namespace image
