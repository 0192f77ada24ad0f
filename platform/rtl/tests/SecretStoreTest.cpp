/*
 * Checks the sealing of secrets under a key file in a folder, and the hashing of passwords. Sealed
 * text is Base64 and opens again through any store on the same folder, because the key lives in
 * the file and not in the object. Altered text, text from another folder and unusable key files
 * must end in SecretError. Password hashes are tested apart from the store, including the switch
 * that lowers their cost.
 */
#include "platform/rtl/SecretStore.h"

#include "testing/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using rtl::SecretError;
using rtl::SecretStore;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {
QString q(const fs::path& p)
{
    return QString::fromStdString(p.string());
}
} // namespace

TEST(SecretStore, RoundTripUnderAKeyFileOnlyItsOwnerReads)
{
    TempDir t;
    SecretStore store(q(t.path()));
    // Includes an empty secret, one of 1000 zero bytes, which must not be cut at the first NUL,
    // and one with line breaks and characters that have a meaning in INI files.
    const QByteArray secrets[] = { QByteArray(), QByteArray("geheim"), QString::fromUtf8("Müller €").toUtf8(),
        QByteArray(1000, '\0'), QByteArray("a\nb=c;[d]") };
    for (const QByteArray& s : secrets) {
        const QString sealed = store.seal(s);
        // The empty secret is left out, as any string contains the empty string.
        EXPECT_FALSE(sealed.contains(QString::fromUtf8(s)) && !s.isEmpty());
        EXPECT_TRUE(QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
        // a second store of the same folder uses the same installation key
        EXPECT_EQ(SecretStore(q(t.path()) + "/").open(sealed), s);
    }
    EXPECT_NE(store.seal("x"), store.seal("x")); // fresh nonce each time

    const fs::path key = t / SecretStore::KeyFileName;
    ASSERT_TRUE(fs::is_regular_file(key));
    EXPECT_EQ(fs::file_size(key), 32u);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(store.keyFilePath(), q(key));
}

TEST(SecretStore, RefusesAlteredOrForeignText)
{
    TempDir t;
    // The second folder gets a key of its own, so text sealed there has to fail in the first
    // store.
    fs::create_directory(t / "other");
    SecretStore store(q(t.path()));
    const QString sealed = store.seal("geheim");
    QByteArray raw = QByteArray::fromBase64(sealed.toLatin1());

    QByteArray flipped = raw;
    // Changes one bit of the last byte; the length and the Base64 form stay valid, so the content
    // check itself has to notice it.
    flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 1);
    QByteArray badNonce = raw;
    badNonce[3] = char(badNonce[3] ^ 0x40);
    const QString cases[] = {
        QString::fromLatin1(flipped.toBase64()), QString::fromLatin1(badNonce.toBase64()),
        QString::fromLatin1(raw.left(raw.size() - 1).toBase64()), QString::fromLatin1(raw.left(20).toBase64()),
        "kein Base64!",
        sealed.left(sealed.size() - 1), // padding lost
        QString::fromUtf8("ÄÖÜ"), "",
        SecretStore(q(t / "other")).seal("geheim"), // another installation
    };
    for (const QString& c : cases) {
        SCOPED_TRACE(c.toStdString());
        // Failure must be an exception, as an empty result is a valid secret.
        EXPECT_THROW(store.open(c), SecretError);
    }
}

TEST(SecretStore, KeyFileProblemsAreErrors)
{
    TempDir t;
    // a folder that cannot hold the key (below a regular file, so also for root)
    const auto plain = t.writeFile("plain", "x");
    EXPECT_THROW(SecretStore(q(plain)).seal("x"), SecretError);

    // a key file of the wrong size
    const auto broken = t.writeFile("broken/secrets.key", "short");
    // The file holds 5 bytes where a key has 32; it must not be padded or replaced by a new key.
    EXPECT_THROW(SecretStore(q(broken.parent_path())).seal("x"), SecretError);

    // a key file others may read or write is refused, left as it is, and the message
    // names the file and the fix
    fs::create_directory(t / "loose");
    // Sealing creates the key file here, and the loop below opens this text with the same key
    // under different modes.
    const QString sealed = SecretStore(q(t / "loose")).seal("x");
    const auto key = t / "loose" / "secrets.key";
    // Any right for group or others rules the key out, even the lone write bit of 0602. 0400 is
    // accepted, since opening needs no write access.
    const struct
    {
        fs::perms mode;
        bool used;
    } modes[] = { { fs::perms(0600), true }, { fs::perms(0400), true }, { fs::perms(0644), false },
        { fs::perms(0640), false }, { fs::perms(0602), false }, { fs::perms(0660), false } };
    for (const auto& m : modes) {
        SCOPED_TRACE(int(m.mode));
        fs::permissions(key, m.mode);
        if (m.used) {
            EXPECT_EQ(SecretStore(q(t / "loose")).open(sealed), QByteArray("x"));
        } else {
            // Caught by hand and not with EXPECT_THROW, because the message is examined as well.
            try {
                SecretStore(q(t / "loose")).open(sealed);
                ADD_FAILURE() << "a key file open to others was used";
            } catch (const SecretError& e) {
                const std::string text = e.what();
                EXPECT_NE(text.find(key.string()), std::string::npos) << text;
                EXPECT_NE(text.find("chmod 600 " + key.string()), std::string::npos) << text;
            }
        }
        // The mode must be the one just set, in the accepted cases too: opening does not repair
        // it.
        EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, m.mode);
    }
}

TEST(PasswordHash, VerifiesOnlyTheRightPassword)
{
    const QString h = rtl::hashPassword("Kennwort1");
    EXPECT_TRUE(h.startsWith("$argon2id$"));
    EXPECT_TRUE(rtl::verifyPassword(h, "Kennwort1"));
    EXPECT_FALSE(rtl::verifyPassword(h, "kennwort1"));
    // Stored text that is no hash gives false and no exception. The next line makes sure a
    // password stored in the clear does not match itself.
    EXPECT_FALSE(rtl::verifyPassword("", "Kennwort1"));
    EXPECT_FALSE(rtl::verifyPassword("Kennwort1", "Kennwort1"));
}

// The program hashes with the interactive limits; tests may ask for the least work, and such
// a hash is checked the same way.
TEST(PasswordHash, MinimumCostForTestsOnlyWhenAskedFor)
{
    // In the Argon2 text form m is memory in KiB and t the number of passes: 65536 is 64 MiB.
    EXPECT_TRUE(rtl::hashPassword("Kennwort1").startsWith("$argon2id$v=19$m=65536,t=2,"));
    rtl::setPasswordHashMinimumCost(true);
    const QString h = rtl::hashPassword("Kennwort1");
    // Switched back at once, so that later hashes in this process have the normal cost, which the
    // last line confirms. The cheap hash is verified with the switch off, as its parameters stand
    // in its own text.
    rtl::setPasswordHashMinimumCost(false);
    EXPECT_TRUE(h.startsWith("$argon2id$v=19$m=8,t=1,")) << h.toStdString();
    EXPECT_TRUE(rtl::verifyPassword(h, "Kennwort1"));
    EXPECT_FALSE(rtl::verifyPassword(h, "Kennwort2"));
    EXPECT_TRUE(rtl::hashPassword("Kennwort1").startsWith("$argon2id$v=19$m=65536,t=2,"));
}
