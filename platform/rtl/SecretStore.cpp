/*
 * Encrypts secrets under a key kept in a file, and hashes passwords that only need checking.
 * Sealing and opening both fetch the key through loadKey, which reads the file or, if it is
 * absent, creates it and reads it back, so the key stays in memory only for the length of a call.
 * A sealed text carries a format byte, the nonce, the tag and the ciphertext, so opening needs
 * nothing but the text and the key file. Password hashing uses no key file; its one shared state
 * is the cost switch. Failures are thrown as SecretError, but a password that does not match is a
 * plain false.
 */
#include "platform/rtl/SecretStore.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rtl {

namespace {

constexpr unsigned char kFormat = 1; // first byte of every sealed secret

std::atomic<bool> minimumHashCost { false };

void initSodium()
{
    // The static runs sodium_init once, even with several threads arriving together, and keeps its
    // result, so after a failure later calls throw as well. A result of 1 means already
    // initialised and is no error.
    static const int rc = sodium_init();
    if (rc < 0)
        throw SecretError("Die Verschlüsselungsbibliothek kann nicht gestartet werden.");
}

// Key bytes that are wiped when they go out of scope.
struct Key
{
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    Key() { sodium_memzero(bytes, sizeof bytes); }
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

std::string errnoText()
{
    return std::strerror(errno);
}

class Fd
{
public:
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// write may take fewer bytes than asked: if 20 of 32 go out, p moves on by 20 and the next round
// writes the other 12.
bool writeAll(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Reads the key; false when the file does not exist.
bool readKey(const std::string& path, Key& key)
{
    // With O_NOFOLLOW a symbolic link in place of the key file makes open fail, which throws below
    // instead of counting as a missing key.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // Only a missing file may return false, because loadKey answers false by creating a new
        // key.
        if (errno == ENOENT)
            return false;
        throw SecretError("Schlüsseldatei " + path + " kann nicht gelesen werden: " + errnoText());
    }
    struct stat st
    {
    };
    // The checks use the open descriptor, not the path, so the file checked is the one read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw SecretError("Schlüsseldatei " + path + " ist keine Datei.");
    if (st.st_uid != ::geteuid())
        throw SecretError("Schlüsseldatei " + path + " gehört einem anderen Benutzer.");
    // a key others may read or replace protects nothing: refused, not quietly repaired
    if ((st.st_mode & 077) != 0)
        throw SecretError("Schlüsseldatei " + path
            + " ist auch für andere Benutzer zugänglich und wird nicht verwendet. Erlauben Sie den Zugriff nur "
              "ihrem Besitzer: chmod 600 "
            + path);
    if (st.st_size != off_t(sizeof key.bytes))
        throw SecretError("Schlüsseldatei " + path + " ist beschädigt.");
    size_t got = 0;
    while (got < sizeof key.bytes) {
        const ssize_t r = ::read(fd.get(), key.bytes + got, sizeof key.bytes - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            throw SecretError("Schlüsseldatei " + path + " kann nicht gelesen werden.");
        got += size_t(r);
    }
    return true;
}

// Creates the key file with fresh random bytes. Another process may create it at the
// same moment: the file is written under a temporary name and linked into place, so a
// reader never sees a half-written key and only one key wins.
void createKey(const std::string& path)
{
    // The temporary file lies beside the key file because link works only within one file system.
    // mkstemp writes the real name into tmpl.
    std::string tmpl = path + ".XXXXXX";
    const int raw = ::mkstemp(tmpl.data()); // mode 0600
    if (raw < 0)
        throw SecretError("Schlüsseldatei " + path + " kann nicht angelegt werden: " + errnoText());
    Fd fd(raw);
    Key key;
    randombytes_buf(key.bytes, sizeof key.bytes);
    // The bytes are synced to disk before link gives them the final name.
    const bool ok = ::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0 && writeAll(fd.get(), key.bytes, sizeof key.bytes)
        && ::fsync(fd.get()) == 0;
    // link never replaces an existing file. EEXIST means another process was first: its key stays
    // and this one is dropped.
    if (!ok || (::link(tmpl.c_str(), path.c_str()) != 0 && errno != EEXIST)) {
        // Taken before unlink, which may change errno.
        const std::string why = errnoText();
        ::unlink(tmpl.c_str());
        throw SecretError("Schlüsseldatei " + path + " kann nicht angelegt werden: " + why);
    }
    ::unlink(tmpl.c_str());
}

void loadKey(const QString& file, Key& key)
{
    initSodium();
    const std::string path = file.toStdString();
    if (readKey(path, key))
        return;
    // The key is read back, not taken from createKey, since the file may hold another process's
    // key.
    createKey(path);
    if (!readKey(path, key))
        throw SecretError("Schlüsseldatei " + path + " fehlt.");
}

} // namespace

SecretStore::SecretStore(const QString& folder)
{
    keyFile_ = folder;
    // The folder "data" gives "data/secrets.key"; an empty folder gives the bare file name,
    // relative to the working directory.
    if (!keyFile_.isEmpty() && !keyFile_.endsWith(u'/'))
        keyFile_ += u'/';
    keyFile_ += QLatin1String(KeyFileName);
}

QString SecretStore::seal(const QByteArray& plain) const
{
    Key key;
    loadKey(keyFile_, key);
    // Ten plain bytes make 1 + 24 + 16 + 10 = 51 bytes, which is 68 Base64 characters.
    std::vector<unsigned char> out(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    out[0] = kFormat;
    unsigned char* nonce = out.data() + 1;
    // A nonce must not repeat under one key, so each call draws a new one; sealing the same bytes
    // twice gives different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(), nonce, key.bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())).toBase64());
}

QByteArray SecretStore::open(const QString& sealed) const
{
    initSodium();
    const QByteArray text = sealed.toLatin1();
    // Four characters hold at most three bytes; the extra 3 covers a remainder and keeps the
    // buffer from being empty.
    std::vector<unsigned char> bin(size_t(text.size()) / 4 * 3 + 3);
    size_t len = 0;
    if (sodium_base642bin(bin.data(), bin.size(), text.constData(), size_t(text.size()), nullptr, &len, nullptr,
            sodium_base64_VARIANT_ORIGINAL)
        != 0)
        throw SecretError("Der verschlüsselte Text ist kein Base64-Text.");
    // The length test comes first, so bin[0] is read only when present and the subtractions below
    // cannot wrap. Exactly the minimum length is valid and opens to empty bytes.
    if (len < 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES || bin[0] != kFormat)
        throw SecretError("Der verschlüsselte Text hat kein gültiges Format.");
    Key key;
    loadKey(keyFile_, key);
    const unsigned char* nonce = bin.data() + 1;
    const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
    const size_t boxLen = len - 1 - crypto_secretbox_NONCEBYTES;
    QByteArray plain(qsizetype(boxLen - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // The tag is checked before anything is decrypted; a changed ciphertext or another key ends
    // here.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxLen, nonce, key.bytes) != 0)
        throw SecretError("Der verschlüsselte Text wurde verändert oder gehört zu einer anderen Installation.");
    return plain;
}

QString hashPassword(const QByteArray& password)
{
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    const bool minimum = minimumHashCost.load();
    // The resulting string holds the salt and both limits, so verifyPassword needs no settings.
    if (crypto_pwhash_str(out, password.constData(), size_t(password.size()),
            minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
            minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw SecretError("Das Kennwort kann nicht gesichert werden (zu wenig Speicher).");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QByteArray& password)
{
    initSodium();
    const QByteArray h = hash.toLatin1();
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(h.constData(), password.constData(), size_t(password.size())) == 0;
}

// Changes only hashes made afterwards, throughout the process.
void setPasswordHashMinimumCost(bool minimum)
{
    minimumHashCost = minimum;
}

bool passwordHashMinimumCost()
{
    return minimumHashCost.load();
}

} // namespace rtl
