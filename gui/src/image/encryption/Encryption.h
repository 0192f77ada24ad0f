#pragma once
// Encryption of image data blocks: the abstract encryption with its password copy and
// Rijndael in cipher feedback with block length = key length (16, 24, 32 bytes), ids
// 0xAE51 to 0xAE53. The key is the leading bytes of the SHA-256 of the password's
// UTF-16LE text. Results are small negative codes, never exceptions.
#include "gui/src/basement/CFactory.h"
#include "gui/src/image/encryption/Rijndael.h"

#include <cstdint>

namespace encryption {

using native::WCHAR;

enum EncryptionType : uint16_t {
    EncryptionNone = 0,
    EncryptionAES128 = 0xAE51,
    EncryptionAES192 = 0xAE52,
    EncryptionAES256 = 0xAE53,
};

enum EncryptionResult : int32_t {
    EncryptionOk = 0,
    EncryptionFailed = -1, // null data, missing initial value, or no key set
    EncryptionNoMemory = -2, // no memory for the password copy
    EncryptionOutputTooSmall = -4, // output missing or too small; the length holds the needed size
    EncryptionRefused = -5, // null or second password, key not built, no cipher context
};

class CBaseEncryption
{
public:
    explicit CBaseEncryption(uint16_t id)
        : id(id)
    {
    }
    virtual ~CBaseEncryption();
    CBaseEncryption(const CBaseEncryption&) = delete;
    CBaseEncryption& operator=(const CBaseEncryption&) = delete;

    // outputLength: capacity in, data length out. Output and data may be one buffer.
    virtual int32_t Encrypt(const void* data, uint32_t dataLength, const void* initialValue,
        uint32_t initialValueLength, void* output, uint32_t* outputLength)
        = 0;
    virtual int32_t Decrypt(const void* data, uint32_t dataLength, const void* initialValue,
        uint32_t initialValueLength, void* output, uint32_t* outputLength)
        = 0;
    virtual uint16_t GetType() const { return id; }
    // the stored password copy; null before SetPassword
    virtual const WCHAR* GetPassword() const { return password; }
    virtual int32_t DeriveKey() = 0;

    // Once per object: copies the password and derives the key. A null password or a
    // second call gives -5 and changes nothing.
    int32_t SetPassword(const WCHAR* text);
    uint32_t GetPasswordLength() const { return passwordLength; }

    // The block value (a disk offset) as the initial value: its 8 bytes as they lie in memory.
    int32_t EncryptWithValue(
        const void* data, uint32_t dataLength, uint64_t value, void* output, uint32_t* outputLength)
    {
        return Encrypt(data, dataLength, &value, sizeof value, output, outputLength);
    }
    int32_t DecryptWithValue(
        const void* data, uint32_t dataLength, uint64_t value, void* output, uint32_t* outputLength)
    {
        return Decrypt(data, dataLength, &value, sizeof value, output, outputLength);
    }

protected:
    uint16_t id;
    WCHAR* password = nullptr;
    uint32_t passwordLength = 0; // code units, without the terminator
};

class CAESCFBBase : public CBaseEncryption
{
public:
    CAESCFBBase(uint32_t keyLength, uint16_t id);
    ~CAESCFBBase() override;

    int32_t Encrypt(const void* data, uint32_t dataLength, const void* initialValue, uint32_t initialValueLength,
        void* output, uint32_t* outputLength) override;
    int32_t Decrypt(const void* data, uint32_t dataLength, const void* initialValue, uint32_t initialValueLength,
        void* output, uint32_t* outputLength) override;
    // SHA-256 over every byte of the password's UTF-16LE text; the key is the leading
    // key-length bytes of the digest.
    int32_t DeriveKey() override;

    uint32_t GetKeyLength() const { return keyLength; }
    bool HasKey() const { return contextPresent && context->keySet; }

protected:
    int32_t Run(bool decrypt, const void* data, uint32_t dataLength, const void* initialValue,
        uint32_t initialValueLength, void* output, uint32_t* outputLength);

    uint32_t keyLength;
    rijndael::Context* context = nullptr;
    bool contextPresent = false;
};

class CAESCFB128 : public CAESCFBBase
{
public:
    CAESCFB128()
        : CAESCFBBase(16, EncryptionAES128)
    {
    }
};
class CAESCFB192 : public CAESCFBBase
{
public:
    CAESCFB192()
        : CAESCFBBase(24, EncryptionAES192)
    {
    }
};
class CAESCFB256 : public CAESCFBBase
{
public:
    CAESCFB256()
        : CAESCFBBase(32, EncryptionAES256)
    {
    }
};

using EncryptionFactory = basement::CFactory<CBaseEncryption, uint16_t>;

// Registers 0xAE51, 0xAE52, 0xAE53 in the encryption factory of the list; an id already
// present keeps its entry. Returns the number of ids newly registered.
int RegisterEncryptions(basement::FactoryGroupList* factories, const basement::ResourceDefinitionList* definitions);
void UnregisterEncryptions(basement::FactoryGroupList* factories);

} // namespace encryption
