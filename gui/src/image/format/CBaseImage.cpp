/*
 * Collects what the header of an image needs and turns it into a block with a signature, once per
 * part of a split image. BuildHeaderBlock drives the rest: it completes the creator names, fills
 * the header member for the first part or only raises its part number for a later one, then has
 * the block built with the header compression and writes the signature. Parents and the other
 * fields must be set before the first part is built, because later parts reuse the stored record.
 * Failures found here are recorded through Fail and come back as a status.
 */
#include "gui/src/image/format/CBaseImage.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/basement/CFactory.h"
#include "gui/src/image/checksum/CheckSum.h"
#include "gui/src/image/format/FormatSupport.h"
#include "gui/src/image/format/SegmentNames.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace image {

namespace {

constexpr int32_t kFileId = 33;
constexpr int32_t kCodeInRecord = 2;

native::NTSTATUS Fail(native::NTSTATUS status, int32_t line, int32_t code)
{
    return RecordImageError(status, kFileId, line, code);
}

basement::CUString FromUtf8(const char* text)
{
    // names of hosts and users are ASCII in practice; other bytes are kept as Latin-1
    std::u16string out;
    // The cast through unsigned char keeps byte 0xe9 as U+00E9; a signed char would be
    // sign-extended to 0xffe9.
    for (const char* p = text; *p; ++p)
        out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return basement::CUString(out.c_str(), out.size());
}

// the user who started the program: under root the one pkexec or sudo names
bool InvokingUserName(std::string& out)
{
    uid_t uid = geteuid();
    if (uid == 0) {
        // The first variable that holds a whole decimal number wins: 1000 is taken, 1000x is
        // passed over. With neither, the name is that of uid 0.
        for (const char* variable : { "PKEXEC_UID", "SUDO_UID" }) {
            const char* value = std::getenv(variable);
            if (value && *value) {
                char* end = nullptr;
                const unsigned long parsed = std::strtoul(value, &end, 10);
                if (end && *end == '\0') {
                    uid = static_cast<uid_t>(parsed);
                    break;
                }
            }
        }
    }
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r returns 0 with a null result when the user is unknown, so both are tested.
    // pw_name points into buffer and is copied before buffer goes away.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    out = found->pw_name;
    return true;
}

bool IsZero(const Guid& g)
{
    for (uint8_t b : g)
        if (b)
            return false;
    return true;
}

} // namespace

CBaseImage::CBaseImage(uint16_t k)
    : kind(k)
{
}

CBaseImage::~CBaseImage()
{
    // The object came from this factory's Create and goes back to it, so the factory must outlive
    // the image.
    if (headerCompression && compressionFactory)
        compressionFactory->Destroy(headerCompression);
}

native::NTSTATUS CBaseImage::WriteSignature(uint8_t* buffer, size_t size)
{
    return image::WriteSignature(buffer, size);
}

native::NTSTATUS CBaseImage::GetHeaderRecordLength(uint32_t* length)
{
    if (!length)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // Summed in 64 bits so that long names cannot wrap past the limit check. Parents add 2 once
    // and 22 plus the name length each: name lengths of 10 and 20 add 2 + 32 + 42 = 76.
    uint64_t n = kHeaderRecordFixedSize + userName.Length + computerName.Length + comment.Length;
    if (encryptionObject) {
        if (!encryptionObject->GetPassword())
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeInRecord);
        n += 64;
    }
    if (!parents.empty()) {
        n += 2;
        for (const auto& p : parents)
            n += 22 + p.name.Length;
    }
    if (n > kMaxHeaderRecordLength)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeInRecord);
    *length = static_cast<uint32_t>(n);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CBaseImage::FillCreator()
{
    // The names are kept only when both are present and format is not 0; otherwise both are
    // replaced.
    if (!userName.IsEmpty() && !computerName.IsEmpty() && format != 0)
        return native::STATUS_SUCCESS;
    char host[4096] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorSystemCall);
    std::string user;
    if (!InvokingUserName(user))
        return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorSystemCall);
    computerName = FromUtf8(host);
    userName = FromUtf8(user.c_str());
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CBaseImage::GetHeaderCompression()
{
    if (headerCompression)
        return native::STATUS_SUCCESS;
    if (!compressionFactory)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    headerCompression = compressionFactory->Create(compression::CompressionLZNT1Standard);
    if (!headerCompression) {
        // Without the LZNT1 standard entry, the first compression the factory lists is taken.
        // Either way the object is kept for later parts.
        if (const basement::FactoryNameEntry* first = compressionFactory->EnumerateNames(true))
            headerCompression = compressionFactory->Create(first->key);
    }
    if (!headerCompression)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CBaseImage::AddParentImage(const HeaderRecord* parent, const basement::CUString& path)
{
    if (!parent)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    const std::u16string own = GetFileNamePart(GetBaseImageName(TextOf(path)));
    if (own.empty() || IsZero(parent->guid))
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    // Everything is checked before the first append, so a refused parent leaves the list
    // unchanged.
    for (const auto& p : parent->parents)
        if (p.name.empty() || IsZero(p.guid))
            return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    for (const auto& p : parent->parents)
        parents.emplace_back(p.guid, basement::CUString(p.name.c_str(), p.name.size()));
    // The parent's own ancestors go in first and the parent last, so the nearest image is the last
    // entry.
    parents.emplace_back(parent->guid, basement::CUString(own.c_str(), own.size()));
    return native::STATUS_SUCCESS;
}

native::NTSTATUS CBaseImage::BuildHeaderBlock(bool nextPart, std::vector<uint8_t>& out)
{
    if (!compressionFactory || compressionFactory->IsEmpty() || (nextPart && !headerBuilt))
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, basement::ErrorInvalidParameter);
    native::NTSTATUS st = FillCreator();
    if (st != native::STATUS_SUCCESS)
        return st;
    if (!nextPart) {
        // Filled as a local and moved into header only when complete, so a failure on the way
        // keeps the previous record.
        HeaderRecord r;
        if (encryptionObject) {
            if (!encryptionObject->GetPassword())
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeInRecord);
            basement::CUString check;
            checksum::MakePasswordCheckText(check, encryptionObject->GetPassword());
            r.passwordCheck = TextOf(check);
            r.encryption = encryptionObject->GetType();
        }
        uint32_t length = 0;
        // Called for its checks: a record over kMaxHeaderRecordLength stops here. The names count
        // toward the length, which is why FillCreator runs first.
        st = GetHeaderRecordLength(&length);
        if (st != native::STATUS_SUCCESS)
            return st;
        r.kind = kind;
        r.format = format;
        r.partNumber = 0;
        r.splitSize = splitSize;
        for (const auto& p : parents) {
            if (p.name.IsEmpty() || IsZero(p.guid))
                return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeInRecord);
            r.parents.push_back({ p.guid, TextOf(p.name) });
        }
        native::GUID guid {};
        if (basement::CreateGuid(&guid) != 0)
            return Fail(native::STATUS_UNSUCCESSFUL, __LINE__, basement::ErrorSystemCall);
        static_assert(sizeof guid == 16);
        std::memcpy(r.guid.data(), &guid, 16);
        r.creationTime = CurrentImageTime();
        r.compression = dataCompression ? dataCompression->GetType() : 0;
        r.user = TextOf(userName);
        r.computer = TextOf(computerName);
        r.comment = TextOf(comment);
        header = std::move(r);
        headerBuilt = true;
    } else {
        // Later parts keep the guid, creation time and names of the first; the number counts 0, 1,
        // 2.
        header.partNumber += 1;
    }
    st = GetHeaderCompression();
    if (st != native::STATUS_SUCCESS)
        return st;
    std::vector<uint8_t> block = image::BuildHeaderBlock(header, headerCompression);
    // A block shorter than the product field, an empty one included, is refused before the
    // signature is written into it.
    if (block.size() < kProductFieldSize)
        return Fail(native::STATUS_INVALID_PARAMETER, __LINE__, kCodeInRecord);
    st = WriteSignature(block.data(), block.size());
    if (st != native::STATUS_SUCCESS)
        return st;
    out = std::move(block);
    return native::STATUS_SUCCESS;
}

} // namespace image
