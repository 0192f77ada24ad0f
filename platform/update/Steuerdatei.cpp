/*
 * Checks and makes detached Ed25519 signatures with libsodium, hashes data with SHA-256 and turns
 * the INI text of a control file into a Steuerdatei. The caller runs signaturGueltig on the raw
 * bytes first and then passes the same bytes to steuerdateiLesen, which does not look at the
 * signature itself. Nothing is kept between calls but the result of the libsodium initialisation.
 */
#include "platform/update/Steuerdatei.h"

#include "platform/rtl/IniFile.h"

#include <QCryptographicHash>
#include <QTemporaryFile>

#include <sodium.h>

namespace update {

namespace {

// sodium_init gives 0 on the first start, 1 when it was already started and -1 on failure. The
// static runs it once, so a failure lasts until the program ends.
bool sodiumBereit()
{
    static const bool bereit = sodium_init() >= 0;
    return bereit;
}

// Empty text fails the conversion, so a key without a value is caught here; 0 is accepted. wert is
// overwritten even on failure ("-5" leaves -5), so callers must drop it then.
bool alsZahl(const QString& text, qint64& wert)
{
    bool ok = false;
    wert = text.trimmed().toLongLong(&ok);
    return ok && wert >= 0;
}

bool alsDigest(const QString& text, QByteArray& digest)
{
    const QByteArray hex = text.trimmed().toLatin1();
    if (hex.size() != 64)
        return false;
    // QByteArray::fromHex skips characters that are not hex digits instead of failing, so they are
    // refused first; 64 digits then give exactly 32 bytes. Upper and lower case both pass.
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    digest = QByteArray::fromHex(hex);
    return digest.size() == 32;
}

} // namespace

bool signaturGueltig(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    // libsodium reads 64 and 32 bytes through bare pointers without knowing the arrays' lengths,
    // so a shorter array must not get past this line.
    if (!sodiumBereit() || signature.size() != SignatureBytes || publicKey.size() != PublicKeyBytes)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long long>(data.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

QByteArray signieren(const QByteArray& data, const QByteArray& secretKey)
{
    if (!sodiumBereit())
        return {};
    QByteArray sk = secretKey;
    // A 32-byte seed is expanded to the 64-byte secret key; other lengths stay as they are and
    // must then be 64.
    if (sk.size() == crypto_sign_SEEDBYTES) {
        QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
        sk = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pk.data()),
            reinterpret_cast<unsigned char*>(sk.data()), reinterpret_cast<const unsigned char*>(secretKey.constData()));
    }
    if (sk.size() != SecretKeyBytes)
        return {};
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
        reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long long>(data.size()),
        reinterpret_cast<const unsigned char*>(sk.constData()));
    sodium_memzero(sk.data(), static_cast<size_t>(sk.size()));
    return sig;
}

void schluesselpaarErzeugen(QByteArray& publicKey, QByteArray& secretKey)
{
    sodiumBereit();
    publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(
        reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
}

QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

bool steuerdateiLesen(const QByteArray& text, const QUrl& basis, Steuerdatei& ergebnis, QString* fehler)
{
    auto scheitern = [&](const QString& grund) {
        if (fehler)
            *fehler = grund;
        return false;
    };
    // the INI rules of the settings files: read through a temporary copy
    QTemporaryFile tmp;
    // IniFile gets the file by name, so the text has to leave tmp's write buffer first. tmp
    // deletes the file when the function returns.
    if (!tmp.open() || tmp.write(text) != text.size() || !tmp.flush())
        return scheitern(QStringLiteral("temporary file"));
    const rtl::IniFile ini(tmp.fileName());

    Steuerdatei s;
    s.lokaleVersion = ini.readString(QStringLiteral("update"), QStringLiteral("localversion"));
    s.neueVersion = ini.readString(QStringLiteral("update"), QStringLiteral("newversion"));
    s.validateMsg = ini.readString(QStringLiteral("custom"), QStringLiteral("validatemsg"));
    s.validateParam = ini.readString(QStringLiteral("custom"), QStringLiteral("validateparam"));

    // Only "0" turns the restart off, whereas mandatory and hidden below need exactly "1" to be
    // on.
    s.neustart = ini.readString(QStringLiteral("update"), QStringLiteral("restart")).trimmed() != QLatin1String("0");
    const QString news = ini.readString(QStringLiteral("update"), QStringLiteral("news"));
    // News are optional, but once an address is given, a size and a digest are required as for a
    // package.
    if (!news.isEmpty()) {
        s.neuigkeiten.name = QStringLiteral("news");
        s.neuigkeiten.url = basis.resolved(QUrl(news));
        if (!alsZahl(ini.readString(QStringLiteral("update"), QStringLiteral("newssize")), s.neuigkeiten.groesse)
            || !alsDigest(ini.readString(QStringLiteral("update"), QStringLiteral("newssha256")), s.neuigkeiten.sha256))
            return scheitern(QStringLiteral("news: size or sha256 missing"));
    }

    // A section with any other name counts as a package, so a misspelt "[updat]" refuses the whole
    // file for its missing url.
    for (const QString& abschnitt : ini.sections()) {
        const QString klein = abschnitt.trimmed().toLower();
        if (klein == QLatin1String("update") || klein == QLatin1String("custom"))
            continue;
        UpdateDatei d;
        d.name = abschnitt.trimmed();
        d.beschreibung = ini.readString(abschnitt, QStringLiteral("descr"));
        d.pflicht = ini.readString(abschnitt, QStringLiteral("mandatory")).trimmed() == QLatin1String("1");
        d.versteckt = ini.readString(abschnitt, QStringLiteral("hidden")).trimmed() == QLatin1String("1");
        const QString url = ini.readString(abschnitt, QStringLiteral("url"));
        if (url.isEmpty())
            return scheitern(QStringLiteral("%1: url missing").arg(d.name));
        // A basis ending in /6/Update.INF turns "p.tar" into /6/p.tar on the same server; an
        // absolute address is taken unchanged.
        d.url = basis.resolved(QUrl(url));
        if (!alsZahl(ini.readString(abschnitt, QStringLiteral("size")), d.groesse))
            return scheitern(QStringLiteral("%1: size missing").arg(d.name));
        if (!alsDigest(ini.readString(abschnitt, QStringLiteral("sha256")), d.sha256))
            return scheitern(QStringLiteral("%1: sha256 missing").arg(d.name));
        s.dateien << d;
    }
    // Assigned only here, so a failure leaves the caller's ergebnis as it was.
    ergebnis = s;
    return true;
}

} // namespace update
