/*
 * Offers the built-in checksums in three ways: as objects made through a factory, as a one-call
 * digest of a block's header and data, and as a running digest over pieces of any length. The
 * factory is filled from and emptied by one table, while the other two pick the hash by a switch
 * on the id. The block digest keeps its context on the stack, whereas the running digest holds its
 * contexts as members and goes from Add calls to Finish, which makes it ready for the next run.
 * The password check text is an MD5 through one shared object.
 */
#include "gui/src/image/checksum/CheckSum.h"

#include <algorithm>
#include <cstdlib>

namespace checksum {

namespace {

constexpr native::WCHAR kNameMD5[] = u"MD5";
constexpr native::WCHAR kNameSHA1[] = u"SHA1";
constexpr native::WCHAR kNameSHA256[] = u"SHA2-256";
constexpr native::WCHAR kNameSHA512[] = u"SHA2-512";
constexpr native::WCHAR kNameXXH3_128[] = u"XXH3-128";

using basement::StaticName;

// Registration and removal both walk this table, so an entry added here takes part in both. The
// block digest switches below are separate and need their own case for a new id.
const basement::GroupImplementation<CBaseCheckSum> kImplementations[] = {
    { CheckSumMD5, [] { return StaticName(kNameMD5); }, &basement::CreateObject<CBaseCheckSum, CMD5CS> },
    { CheckSumSHA1, [] { return StaticName(kNameSHA1); }, &basement::CreateObject<CBaseCheckSum, CSHA1CS> },
    { CheckSumSHA256, [] { return StaticName(kNameSHA256); }, &basement::CreateObject<CBaseCheckSum, CSHA2CS256> },
    { CheckSumSHA512, [] { return StaticName(kNameSHA512); }, &basement::CreateObject<CBaseCheckSum, CSHA2CS512> },
    { CheckSumXXH3_128, [] { return StaticName(kNameXXH3_128); }, &basement::CreateObject<CBaseCheckSum, CXXH3CS128> },
};

} // namespace

// Uses free because DigestToUnicodeString allocates with malloc. Clearing the struct afterwards
// makes a second call on it harmless, since free accepts null.
void FreeUnicodeString(UNICODE_STRING* s)
{
    if (s == nullptr)
        return;
    std::free(s->Buffer);
    *s = UNICODE_STRING {};
}

UNICODE_STRING CMD5CS::GetName()
{
    return StaticName(kNameMD5);
}

int RegisterCheckSums(basement::FactoryGroupList* factories, const basement::ResourceDefinitionList* definitions)
{
    return basement::RegisterInGroup<CheckSumFactory>(
        factories, basement::kCheckSumRegistryGuid, kImplementations, definitions);
}

void UnregisterCheckSums(basement::FactoryGroupList* factories)
{
    basement::UnregisterFromGroup<CheckSumFactory>(factories, basement::kCheckSumRegistryGuid, kImplementations);
}

// Built on the first call and shared from then on. One-shot digests work on a local context and
// leave its running state alone, but Begin, Update and Finish on it would be shared by all
// callers.
CMD5CS& GetPasswordCheckSum()
{
    static CMD5CS instance;
    return instance;
}

CUString& MakePasswordCheckText(CUString& out, const native::WCHAR* password)
{
    // The length is in 16-bit units and is doubled to bytes below: a password of 3 units hashes 6
    // bytes. Null gives length 0 with a valid pointer, hence the MD5 of an empty message.
    const size_t chars = password ? basement::StrLen(password) : 0;
    // the text lies in memory as UTF-16LE: its bytes are hashed as they are
    return GetPasswordCheckSum().DigestToString(
        out, password ? static_cast<const void*>(password) : "", static_cast<uint32_t>(2 * chars));
}

// The result is the room BlockDigest needs at out for the same id, so the two switches have to
// cover the same ids.
uint32_t BlockDigestSize(uint16_t id)
{
    switch (id) {
    case CheckSumMD5:
        return detail::Md5Steps::kDigestSize;
    case CheckSumSHA1:
        return detail::Sha1Steps::kDigestSize;
    case CheckSumSHA256:
        return detail::Sha256Steps::kDigestSize;
    case CheckSumSHA512:
        return detail::Sha512Steps::kDigestSize;
    case CheckSumXXH3_128:
        return detail::Xxh3Steps::kDigestSize;
    default:
        return 0;
    }
}

namespace {

// Two updates on one context give the digest of the joined bytes: a 4-byte header and 10 bytes of
// data hash like one 14-byte buffer, without a copy to join them.
template<class Steps>
void TwoPieceDigest(
    const uint8_t* header, uint32_t headerLength, const uint8_t* data, uint32_t dataLength, uint8_t* out)
{
    typename Steps::Context context {};
    Steps::Init(context);
    Steps::Update(context, header, headerLength);
    // A record without data may pass a null pointer, as data is not used then.
    if (dataLength)
        Steps::Update(context, data, dataLength);
    Steps::Final(out, context);
}

} // namespace

// For an unknown id out stays unwritten, so the result has to be tested before the digest is used.
bool BlockDigest(
    uint16_t id, const uint8_t* header, uint32_t headerLength, const uint8_t* data, uint32_t dataLength, uint8_t* out)
{
    switch (id) {
    case CheckSumMD5:
        TwoPieceDigest<detail::Md5Steps>(header, headerLength, data, dataLength, out);
        return true;
    case CheckSumSHA1:
        TwoPieceDigest<detail::Sha1Steps>(header, headerLength, data, dataLength, out);
        return true;
    case CheckSumSHA256:
        TwoPieceDigest<detail::Sha256Steps>(header, headerLength, data, dataLength, out);
        return true;
    case CheckSumSHA512:
        TwoPieceDigest<detail::Sha512Steps>(header, headerLength, data, dataLength, out);
        return true;
    case CheckSumXXH3_128:
        TwoPieceDigest<detail::Xxh3Steps>(header, headerLength, data, dataLength, out);
        return true;
    default:
        return false;
    }
}

CRunningDigest::CRunningDigest(uint16_t kind)
    : id(kind)
{
    Begin();
}

// Prepares all five contexts whatever the id, though Add and Finish touch only the one that id
// selects.
void CRunningDigest::Begin()
{
    detail::Md5Steps::Init(md5);
    detail::Sha1Steps::Init(sha1);
    detail::Sha256Steps::Init(sha256);
    detail::Sha512Steps::Init(sha512);
    detail::Xxh3Steps::Init(xxh3);
}

void CRunningDigest::Add(const uint8_t* data, uint64_t length)
{
    // Update takes a 32-bit length, so a 64-bit one is cut into steps of at most 1 GiB: 2.5 GiB
    // becomes 1, 1 and 0.5 GiB. The cuts don't change the digest.
    constexpr uint64_t kStep = 1u << 30;
    for (uint64_t done = 0; done < length;) {
        const auto n = static_cast<uint32_t>(std::min(length - done, kStep));
        switch (id) {
        case CheckSumMD5:
            detail::Md5Steps::Update(md5, data + done, n);
            break;
        case CheckSumSHA1:
            detail::Sha1Steps::Update(sha1, data + done, n);
            break;
        case CheckSumSHA256:
            detail::Sha256Steps::Update(sha256, data + done, n);
            break;
        case CheckSumSHA512:
            detail::Sha512Steps::Update(sha512, data + done, n);
            break;
        case CheckSumXXH3_128:
            detail::Xxh3Steps::Update(xxh3, data + done, n);
            break;
        default:
            // Returns at once, as no step could make progress for an id without a digest.
            return;
        }
        done += n;
    }
}

void CRunningDigest::Finish(uint8_t* out)
{
    switch (id) {
    case CheckSumMD5:
        detail::Md5Steps::Final(out, md5);
        break;
    case CheckSumSHA1:
        detail::Sha1Steps::Final(out, sha1);
        break;
    case CheckSumSHA256:
        detail::Sha256Steps::Final(out, sha256);
        break;
    case CheckSumSHA512:
        detail::Sha512Steps::Final(out, sha512);
        break;
    case CheckSumXXH3_128:
        detail::Xxh3Steps::Final(out, xxh3);
        break;
    default:
        break;
    }
    // Final has used up the context, so it is set up afresh; without this the next Add would
    // continue from a finished state.
    Begin();
}

} // namespace checksum
