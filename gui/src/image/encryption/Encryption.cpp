/*
 * Turns a password into a Rijndael key and enciphers or deciphers data blocks with it, behind a
 * base class whose variants a factory creates by id. SetPassword stores a copy and calls the
 * virtual DeriveKey, which hashes that copy and fills the cipher context. Encrypt and Decrypt both
 * go through Run, which checks the arguments and hands the same context to the cipher. A key must
 * therefore be derived before data can be processed; without one a call with data ends in an error
 * code.
 */
#include "gui/src/image/encryption/Encryption.h"

#include "gui/src/image/checksum/CheckSum.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string.h>

namespace encryption {

namespace {

constexpr WCHAR kName128[] = u"AES (128 bit)";
constexpr WCHAR kName192[] = u"AES (192 bit)";
constexpr WCHAR kName256[] = u"AES (256 bit)";

using basement::StaticName;

const basement::GroupImplementation<CBaseEncryption> kImplementations[] = {
    { EncryptionAES128, [] { return StaticName(kName128); }, &basement::CreateObject<CBaseEncryption, CAESCFB128> },
    { EncryptionAES192, [] { return StaticName(kName192); }, &basement::CreateObject<CBaseEncryption, CAESCFB192> },
    { EncryptionAES256, [] { return StaticName(kName256); }, &basement::CreateObject<CBaseEncryption, CAESCFB256> },
};

} // namespace

CBaseEncryption::~CBaseEncryption()
{
    if (password) {
        // explicit_bzero is used because the compiler may drop an ordinary memset on memory that
        // is about to be freed. The + 1 covers the terminator.
        explicit_bzero(password, (passwordLength + 1) * sizeof(WCHAR));
        std::free(password);
    }
}

int32_t CBaseEncryption::SetPassword(const WCHAR* text)
{
    if (text == nullptr || password != nullptr)
        return EncryptionRefused;
    const size_t length = basement::StrLen(text);
    auto* copy = static_cast<WCHAR*>(std::malloc((length + 1) * sizeof(WCHAR)));
    if (copy == nullptr)
        return EncryptionNoMemory;
    std::memcpy(copy, text, length * sizeof(WCHAR));
    copy[length] = 0;
    // DeriveKey reads these members, so they are set first. They stay set when the derivation
    // fails, so a later SetPassword is still refused.
    password = copy;
    passwordLength = static_cast<uint32_t>(length);
    return DeriveKey();
}

CAESCFBBase::CAESCFBBase(uint32_t keyLengthValue, uint16_t idValue)
    : CBaseEncryption(idValue)
    , keyLength(keyLengthValue)
{
    // calloc leaves keySet at 0, so the cipher refuses work until SetKey has run. A failed
    // allocation does not throw; contextPresent stays false, and DeriveKey and Run answer
    // EncryptionRefused.
    context = static_cast<rijndael::Context*>(std::calloc(1, sizeof(rijndael::Context)));
    if (context) {
        context->blockLength = static_cast<int32_t>(keyLength);
        context->rounds = 0;
        contextPresent = true;
    }
}

CAESCFBBase::~CAESCFBBase()
{
    if (context) {
        explicit_bzero(context, sizeof *context);
        std::free(context);
    }
}

int32_t CAESCFBBase::DeriveKey()
{
    if (!contextPresent || (keyLength != 16 && keyLength != 24 && keyLength != 32))
        return EncryptionRefused;
    // Every byte of the UTF-16LE text goes into the hash (2 bytes per code unit).
    checksum::CSHA2CS256 sha;
    uint8_t digest[32];
    uint32_t size = sizeof digest;
    static const WCHAR kEmpty[1] = { 0 };
    const WCHAR* text = password ? password : kEmpty;
    // The length is in bytes and leaves out the terminator: a password of 3 code units hashes 6
    // bytes.
    if (sha.DigestToBuffer(digest, &size, text, passwordLength * static_cast<uint32_t>(sizeof(WCHAR))) != 1)
        return EncryptionRefused;
    const bool ok = rijndael::SetKey(*context, digest, keyLength);
    explicit_bzero(digest, sizeof digest);
    return ok ? EncryptionOk : EncryptionRefused;
}

int32_t CAESCFBBase::Run(bool decrypt, const void* data, uint32_t dataLength, const void* initialValue,
    uint32_t initialValueLength, void* output, uint32_t* outputLength)
{
    if (!contextPresent)
        return EncryptionRefused;
    if (data == nullptr)
        return EncryptionFailed;
    // Empty data succeeds without an initial value, an output or a key, but the data pointer
    // itself must not be null.
    if (dataLength == 0) {
        if (outputLength)
            *outputLength = 0;
        return EncryptionOk;
    }
    if (initialValue == nullptr || initialValueLength == 0)
        return EncryptionFailed;
    if (outputLength == nullptr)
        return EncryptionOutputTooSmall;
    // The capacity has to be read before the needed size replaces it. With capacity 100 and 512
    // data bytes the caller gets EncryptionOutputTooSmall and 512 in outputLength, so a call with
    // a null output can ask for the size.
    const uint32_t capacity = *outputLength;
    *outputLength = dataLength;
    if (output == nullptr || capacity < dataLength)
        return EncryptionOutputTooSmall;
    const auto* in = static_cast<const uint8_t*>(data);
    auto* out = static_cast<uint8_t*>(output);
    const auto* iv = static_cast<const uint8_t*>(initialValue);
    const bool ok = decrypt ? rijndael::CfbDecrypt(*context, iv, initialValueLength, in, out, dataLength)
                            : rijndael::CfbEncrypt(*context, iv, initialValueLength, in, out, dataLength);
    return ok ? EncryptionOk : EncryptionFailed;
}

int32_t CAESCFBBase::Encrypt(const void* data, uint32_t dataLength, const void* initialValue,
    uint32_t initialValueLength, void* output, uint32_t* outputLength)
{
    return Run(false, data, dataLength, initialValue, initialValueLength, output, outputLength);
}

int32_t CAESCFBBase::Decrypt(const void* data, uint32_t dataLength, const void* initialValue,
    uint32_t initialValueLength, void* output, uint32_t* outputLength)
{
    return Run(true, data, dataLength, initialValue, initialValueLength, output, outputLength);
}

int RegisterEncryptions(basement::FactoryGroupList* factories, const basement::ResourceDefinitionList* definitions)
{
    return basement::RegisterInGroup<EncryptionFactory>(
        factories, basement::kEncryptionRegistryGuid, kImplementations, definitions);
}

void UnregisterEncryptions(basement::FactoryGroupList* factories)
{
    basement::UnregisterFromGroup<EncryptionFactory>(factories, basement::kEncryptionRegistryGuid, kImplementations);
}

} // namespace encryption
