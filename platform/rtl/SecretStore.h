#pragma once
// Secrets at rest.
//
// SecretStore encrypts secrets the program must read back (passwords of automatic
// logins, gateway passwords) with an authenticated cipher (XSalsa20-Poly1305) under a
// key of the installation. The key lives in the file "secrets.key" of a folder (the
// program folder, as a rule); it is created with random bytes on first use and can be
// read by its owner only (mode 0600). A sealed secret is Base64 text.
//
// hashPassword/verifyPassword are for passwords that are only checked, never read back.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace rtl {

// Raised when a secret cannot be sealed or opened: key file missing and not creatable,
// key file of another owner or open to others (refused, never repaired: the message names
// the file and the chmod that mends it), text not Base64, text altered or sealed under
// another key.
class SecretError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SecretStore
{
public:
    static constexpr const char* KeyFileName = "secrets.key";

    // folder: where the key file is kept (created there on first use)
    explicit SecretStore(const QString& folder);

    QString keyFilePath() const { return keyFile_; }

    // Encrypts the bytes; the result is Base64 text. Throws SecretError.
    QString seal(const QByteArray& plain) const;
    // Decrypts a text made by seal() under the same key. Throws SecretError.
    QByteArray open(const QString& sealed) const;

private:
    QString keyFile_;
};

// A password hash in the text form of the libsodium password hash (Argon2id).
QString hashPassword(const QByteArray& password);
bool verifyPassword(const QString& hash, const QByteArray& password);
// tests: new hashes with the least work Argon2id allows instead of the interactive limits;
// such a hash names its limits and is checked the same way
void setPasswordHashMinimumCost(bool minimum);
bool passwordHashMinimumCost();

} // namespace rtl
