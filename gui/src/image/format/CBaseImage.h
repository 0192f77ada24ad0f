#pragma once
// The header side of every image writer: creator texts, comment, password check, parent
// chain and split size, turned into the header block of each segment file.
#include "gui/src/basement/CUString.h"
#include "gui/src/image/compression/Compression.h"
#include "gui/src/image/encryption/Encryption.h"
#include "gui/src/image/format/ImageRecords.h"
#include "gui/src/storage/windows_system/CBaseDevice.h"

#include <vector>

namespace image {

// One entry of the parent chain: the image's GUID and its first-segment file name.
class CParentImageDefinition
{
public:
    CParentImageDefinition() = default;
    CParentImageDefinition(const Guid& g, const basement::CUString& n)
        : guid(g)
        , name(n)
    {
    }
    virtual ~CParentImageDefinition() = default;

    Guid guid {};
    basement::CUString name;
};

class CBaseImage
{
public:
    explicit CBaseImage(uint16_t kind);
    virtual ~CBaseImage();
    CBaseImage(const CBaseImage&) = delete;
    CBaseImage& operator=(const CBaseImage&) = delete;

    virtual native::NTSTATUS WriteSignature(uint8_t* buffer, size_t size);
    // the header block of the first segment (nextPart false), or of the segment after the last
    // one built: the same record with the next segment number
    virtual native::NTSTATUS BuildHeaderBlock(bool nextPart, std::vector<uint8_t>& out);
    virtual native::NTSTATUS GetHeaderRecordLength(uint32_t* length);
    virtual uint16_t GetKind() const { return kind; }
    // computer and user name of the creator, unless all are set already
    virtual native::NTSTATUS FillCreator();
    virtual native::NTSTATUS GetHeaderCompression();
    // the parent's own chain, then the parent itself (GUID and first-segment file name)
    virtual native::NTSTATUS AddParentImage(const HeaderRecord* parent, const basement::CUString& path);

    void SetCompressionFactory(compression::CompressionFactory* f) { compressionFactory = f; }
    void SetDataCompression(compression::CBaseCompression* c) { dataCompression = c; }
    void SetEncryption(encryption::CBaseEncryption* e) { encryptionObject = e; }
    void SetSplitSize(uint64_t bytes) { splitSize = bytes; }
    // the device the image is written to (its first segment file); not owned
    void SetImageDevice(windows_system::CBaseDevice* device) { imageDevice = device; }
    windows_system::CBaseDevice* GetImageDevice() const { return imageDevice; }
    void SetComment(const basement::CUString& text) { comment = text; }
    void SetExcludeMasks(const std::vector<basement::CUString>& masks) { excludeMasks = masks; }
    void SetNoCompressMasks(const std::vector<basement::CUString>& masks) { noCompressMasks = masks; }
    const std::vector<basement::CUString>& GetExcludeMasks() const { return excludeMasks; }
    const std::vector<CParentImageDefinition>& GetParents() const { return parents; }
    basement::CUString& GetUserName() { return userName; }
    basement::CUString& GetComputerName() { return computerName; }
    // the record of the last header block built
    const HeaderRecord& GetHeaderRecord() const { return header; }

protected:
    compression::CBaseCompression* dataCompression = nullptr; // not owned
    encryption::CBaseEncryption* encryptionObject = nullptr; // not owned
    std::vector<basement::CUString> excludeMasks;
    std::vector<basement::CUString> noCompressMasks;
    HeaderRecord header;
    bool headerBuilt = false;
    compression::CompressionFactory* compressionFactory = nullptr; // not owned
    compression::CBaseCompression* headerCompression = nullptr; // from the factory
    uint64_t splitSize = kNotSplit;
    windows_system::CBaseDevice* imageDevice = nullptr; // not owned
    basement::CUString comment;
    std::vector<CParentImageDefinition> parents;
    basement::CUString computerName;
    basement::CUString userName;
    uint32_t format = 1;
    uint16_t kind;
};

} // namespace image
