#pragma once
// Checksums: the abstract checksum, MD5, SHA-1/256/512 and XXH3-128, each giving the digest of
// one buffer at once or a running digest over several buffers, as bytes or as
// lower-case hexadecimal text; and their registration in the engine's checksum factory.
#include "gui/src/basement/CFactory.h"
#include "gui/src/basement/CUString.h"
#include "gui/src/image/checksum/HashAlgorithms.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace checksum {

using basement::CUString;
using native::NTSTATUS;
using native::UNICODE_STRING;

enum CheckSumType : uint16_t {
    CheckSumMD5 = 1,
    CheckSumSHA1 = 2,
    CheckSumSHA256 = 3,
    CheckSumSHA512 = 4,
    // a fast digest against damage, no seal against deliberate change
    CheckSumXXH3_128 = 5,
};

class CBaseCheckSum
{
public:
    explicit CBaseCheckSum(uint16_t type)
        : state(0)
        , type(type)
    {
    }
    virtual ~CBaseCheckSum() = default;

    // One-shot digest into out. A null size gives 0 and writes nothing. Otherwise the
    // first *size bytes of out are zeroed; with room for the digest it is written and
    // the result is 1, else 0; *size becomes the digest size either way.
    virtual int32_t Digest(uint8_t* out, uint32_t* size, const void* data, uint32_t length) = 0;
    // One-shot digest as hexadecimal text in a newly allocated string; free it with
    // FreeUnicodeString.
    virtual NTSTATUS DigestToUnicodeString(UNICODE_STRING* out, const void* data, uint32_t length) = 0;
    // One-shot digest as hexadecimal text: out is emptied first; returns out.
    virtual CUString& DigestToString(CUString& out, const void* data, uint32_t length) = 0;
    virtual uint16_t GetType() const { return type; }
    // Running digest in the object's own context.
    virtual void Begin() = 0;
    virtual void Update(const void* data, uint32_t length) = 0;
    virtual CUString& Finish(CUString& out) = 0;

    // The same operations under the names the SHA kinds give them.
    int32_t DigestToBuffer(uint8_t* out, uint32_t* size, const void* data, uint32_t length)
    {
        return Digest(out, size, data, length);
    }
    CUString& DigestToText(CUString& out, const void* data, uint32_t length)
    {
        return DigestToString(out, data, length);
    }
    void Add(const void* data, uint32_t length) { Update(data, length); }
    CUString& End(CUString& out) { return Finish(out); }

    // 0 constructed, 1 begun, 2 data added, 3 ended (recorded, never tested)
    int32_t GetState() const { return state; }

protected:
    int32_t state;
    uint16_t type;
};

// Frees a string that DigestToUnicodeString allocated and clears it.
void FreeUnicodeString(UNICODE_STRING* s);

namespace detail {

// The eight base operations over a digest of N bytes whose steps are given by Steps
// (static Init, Update, Final on Context).
template<class Steps> class CHashCheckSum : public CBaseCheckSum
{
public:
    using Context = typename Steps::Context;
    static constexpr uint32_t kDigestSize = Steps::kDigestSize;

    explicit CHashCheckSum(uint16_t id)
        : CBaseCheckSum(id)
        , context {}
    {
    }

    int32_t Digest(uint8_t* out, uint32_t* size, const void* data, uint32_t length) override
    {
        if (size == nullptr)
            return 0;
        if (out != nullptr && *size)
            std::memset(out, 0, *size);
        if (*size < kDigestSize || out == nullptr) {
            *size = kDigestSize;
            return 0;
        }
        OneShot(out, data, length);
        *size = kDigestSize;
        return 1;
    }

    NTSTATUS DigestToUnicodeString(UNICODE_STRING* out, const void* data, uint32_t length) override
    {
        if (out == nullptr)
            return native::STATUS_INVALID_PARAMETER;
        *out = UNICODE_STRING {};
        uint8_t digest[kDigestSize];
        OneShot(digest, data, length);
        char text[2 * kDigestSize + 1];
        ToHex(digest, kDigestSize, text);
        constexpr uint32_t bytes = 2 * (2 * kDigestSize + 1);
        auto* buffer = static_cast<native::WCHAR*>(std::malloc(bytes));
        if (buffer == nullptr)
            return native::STATUS_INSUFFICIENT_RESOURCES;
        for (uint32_t i = 0; i <= 2 * kDigestSize; ++i)
            buffer[i] = static_cast<unsigned char>(text[i]);
        out->Buffer = buffer;
        out->Length = static_cast<uint16_t>(bytes - 2);
        out->MaximumLength = static_cast<uint16_t>(bytes);
        return native::STATUS_SUCCESS;
    }

    CUString& DigestToString(CUString& out, const void* data, uint32_t length) override
    {
        out.Free();
        uint8_t digest[kDigestSize];
        OneShot(digest, data, length);
        AppendHex(out, digest);
        return out;
    }

    void Begin() override
    {
        std::memset(&context, 0, sizeof context);
        Steps::Init(context);
        state = 1;
    }

    void Update(const void* data, uint32_t length) override
    {
        Steps::Update(context, static_cast<const uint8_t*>(data), length);
        state = 2;
    }

    CUString& Finish(CUString& out) override
    {
        out.Free();
        uint8_t digest[kDigestSize];
        Steps::Final(digest, context);
        AppendHex(out, digest);
        state = 3;
        return out;
    }

protected:
    // fresh context on the stack: never touches the running digest
    void OneShot(uint8_t* digest, const void* data, uint32_t length)
    {
        Context local {};
        Steps::Init(local);
        Steps::Update(local, static_cast<const uint8_t*>(data), length);
        Steps::Final(digest, local);
    }

    static void AppendHex(CUString& out, const uint8_t* digest)
    {
        char text[2 * kDigestSize + 1];
        ToHex(digest, kDigestSize, text);
        out.Append(text);
    }

    Context context;
};

// The routines of one hash over its context, for CHashCheckSum; Transform, the compression
// of the context's buffered block, only where the hash names one.
template<class C, uint32_t N, void (*InitRoutine)(C&), void (*UpdateRoutine)(C&, const uint8_t*, uint32_t),
    void (*FinalRoutine)(uint8_t*, C&), void (*TransformRoutine)(C&, const uint8_t*) = nullptr>
struct HashSteps
{
    using Context = C;
    static constexpr uint32_t kDigestSize = N;
    static void Init(Context& c) { InitRoutine(c); }
    static void Update(Context& c, const uint8_t* d, uint32_t n) { UpdateRoutine(c, d, n); }
    static void Final(uint8_t* out, Context& c) { FinalRoutine(out, c); }
    static void Transform(Context& c) { TransformRoutine(c, c.buffer); }
};

using Md5Steps = HashSteps<Md5Context, 16, Md5Init, Md5Update, Md5Final>;
using Sha1Steps = HashSteps<Sha1Context, 20, Sha1Init, Sha1Update, Sha1Final, Sha1Transform>;
using Sha256Steps = HashSteps<Sha256Context, 32, Sha256Init, Sha256Update, Sha256Final, Sha256Transform>;
using Sha512Steps = HashSteps<Sha512Context, 64, Sha512Init, Sha512Update, Sha512Final, Sha512Transform>;
using Xxh3Steps = HashSteps<Xxh3Context, 16, Xxh3Init, Xxh3Update, Xxh3Final>;

// The SHA kinds also offer their steps on a context the caller holds.
template<class Steps> class CShaCheckSum : public CHashCheckSum<Steps>
{
public:
    using Context = typename Steps::Context;
    using CHashCheckSum<Steps>::CHashCheckSum;
    using CHashCheckSum<Steps>::Update;
    virtual void Init(Context* ctx) { Steps::Init(*ctx); }
    virtual void Update(const void* data, uint32_t length, Context* ctx)
    {
        Steps::Update(*ctx, static_cast<const uint8_t*>(data), length);
    }
    virtual void Final(uint8_t digest[Steps::kDigestSize], Context* ctx) { Steps::Final(digest, *ctx); }
    virtual void Transform(Context* ctx) { Steps::Transform(*ctx); }
};

} // namespace detail

// MD5 (RFC 1321), id 1.
class CMD5CS : public detail::CHashCheckSum<detail::Md5Steps>
{
public:
    CMD5CS()
        : CHashCheckSum(CheckSumMD5)
    {
    }
    virtual void MD5Init(detail::Md5Context* ctx) { detail::Md5Init(*ctx); }
    virtual void MD5Update(const void* data, uint32_t length, detail::Md5Context* ctx)
    {
        detail::Md5Update(*ctx, static_cast<const uint8_t*>(data), length);
    }
    virtual void MD5Final(uint8_t digest[16], detail::Md5Context* ctx) { detail::Md5Final(digest, *ctx); }
    // "MD5", the built-in display name of id 1
    static UNICODE_STRING GetName();
};

// SHA-1 (FIPS 180-2), id 2.
class CSHA1CS : public detail::CShaCheckSum<detail::Sha1Steps>
{
public:
    CSHA1CS()
        : CShaCheckSum(CheckSumSHA1)
    {
    }
};

// SHA-256 (FIPS 180-2), id 3; also the key-derivation hash of image encryption.
class CSHA2CS256 : public detail::CShaCheckSum<detail::Sha256Steps>
{
public:
    CSHA2CS256()
        : CShaCheckSum(CheckSumSHA256)
    {
    }
};

// SHA-512 (FIPS 180-2), id 4.
class CSHA2CS512 : public detail::CShaCheckSum<detail::Sha512Steps>
{
public:
    CSHA2CS512()
        : CShaCheckSum(CheckSumSHA512)
    {
    }
};

// XXH3 of 128 bits (xxHash), id 5: the block digest of new images without encryption, at a
// small part of the cost of SHA-256. It finds damaged data, but anyone who changes a block
// on purpose can keep its digest; an enciphered image gets SHA-256 digests instead
// (image::BlockDigestKindOf).
class CXXH3CS128 : public detail::CHashCheckSum<detail::Xxh3Steps>
{
public:
    CXXH3CS128()
        : CHashCheckSum(CheckSumXXH3_128)
    {
    }
};

using CheckSumFactory = basement::CFactory<CBaseCheckSum, uint16_t>;

// Registers ids 1 to 5 in the checksum factory of the list (the group of the checksum
// registry GUID). An id already present keeps its entry; the display name comes from the
// resource definitions when they name (checksum GUID, id), else the built-in name.
// Returns the number of ids newly registered.
int RegisterCheckSums(basement::FactoryGroupList* factories, const basement::ResourceDefinitionList* definitions);
// Removes ids 1 to 5 from the checksum factory.
void UnregisterCheckSums(basement::FactoryGroupList* factories);

// The process-wide MD5 object that computes the password check text of image headers.
CMD5CS& GetPasswordCheckSum();
// Password check text: 32 hexadecimal digits of the MD5 of the password's UTF-16LE
// bytes without terminator. A null password counts as empty.
CUString& MakePasswordCheckText(CUString& out, const native::WCHAR* password);

// Digests of the block records of an image: the largest digest, the digest size of a
// built-in id (0 for any other id), and the digest of a record given as its header and its
// data, computed on a context of the caller's stack so that any thread may call it. false
// for an id without a digest size.
inline constexpr uint32_t kMaxBlockDigestSize = 64;
uint32_t BlockDigestSize(uint16_t id);
bool BlockDigest(
    uint16_t id, const uint8_t* header, uint32_t headerLength, const uint8_t* data, uint32_t dataLength, uint8_t* out);

// A digest of a block-digest kind over bytes given piece by piece.
class CRunningDigest
{
public:
    // an id without a block digest gives none: Finish writes nothing
    explicit CRunningDigest(uint16_t id);
    uint16_t GetId() const { return id; }
    void Add(const uint8_t* data, uint64_t length);
    // the digest (BlockDigestSize bytes) into out; the next Add begins a new one
    void Finish(uint8_t* out);

private:
    void Begin();
    uint16_t id;
    detail::Md5Context md5 {};
    detail::Sha1Context sha1 {};
    detail::Sha256Context sha256 {};
    detail::Sha512Context sha512 {};
    detail::Xxh3Context xxh3 {};
};

} // namespace checksum
