#pragma once
// The update control file "Update.INF" (INI text) and its detached Ed25519 signature
// "Update.INF.sig". Keys the program reads:
//   [update]  localversion, newversion, news (address of the text on what is new), newssize,
//             newssha256, restart (0: the files take effect without a restart; default 1)
//   [custom]  validatemsg, validateparam
//   one section per package (the section name is the package's name): descr, mandatory,
//             hidden, url (absolute or relative to the control file), size, sha256
// A control file is only read after its signature was checked against the program's public
// key; an unsigned or altered file counts as unreadable.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace update {

inline constexpr int PublicKeyBytes = 32;
inline constexpr int SecretKeyBytes = 64;
inline constexpr int SignatureBytes = 64;

// one downloadable file of the update, with what it must be
struct UpdateDatei
{
    QString name; // section name
    QString beschreibung; // "descr"
    bool pflicht = false; // "mandatory"
    bool versteckt = false; // "hidden"
    QUrl url; // resolved against the control file's address
    qint64 groesse = -1;
    QByteArray sha256; // 32 raw bytes
};

struct Steuerdatei
{
    QString lokaleVersion; // [update] localversion
    QString neueVersion; // [update] newversion
    QString validateMsg;
    QString validateParam;
    UpdateDatei neuigkeiten; // the news text; url empty when the update has none
    bool neustart = true; // [update] restart: the program must restart to install the files
    QList<UpdateDatei> dateien;
};

// True when signature (64 raw bytes) is a valid Ed25519 signature of data under publicKey
// (32 raw bytes); every malformed input gives false.
bool signaturGueltig(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);
// The detached signature of data with secretKey (64 raw bytes, or a 32-byte seed); empty
// when the key is malformed.
QByteArray signieren(const QByteArray& data, const QByteArray& secretKey);
// A fresh key pair (public 32 bytes, secret 64 bytes).
void schluesselpaarErzeugen(QByteArray& publicKey, QByteArray& secretKey);

// Reads the control file's text; basis resolves relative package addresses. False with the
// reason in fehler when a package section lacks its address, size or digest, or a value is
// malformed. The signature must have been checked before.
bool steuerdateiLesen(const QByteArray& text, const QUrl& basis, Steuerdatei& ergebnis, QString* fehler = nullptr);

// The hexadecimal SHA-256 of data (lower case), as the control file writes it.
QByteArray sha256Hex(const QByteArray& data);

} // namespace update
