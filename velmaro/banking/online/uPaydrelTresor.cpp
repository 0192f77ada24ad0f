/*
 * Keeps the online accounts of a client, with their PINs where wanted, in one encrypted file whose
 * path is registered in the user's settings. TresorPruefen is the way in: it finds, opens or
 * creates the vault and can set an account up in the engine and the vault. The key is derived from
 * the password once on opening and held with the decrypted entries in offen_; each change rewrites
 * the whole file through speichern. A vault just created leaves its key in neu_, so that the
 * opening that follows needs no second password. The name of the open vault is shared by all
 * objects of the program.
 */
#include "velmaro/banking/online/uPaydrelTresor.h"

#include "platform/banking/AqBankingEngine.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SecretStore.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace banking {

namespace {

constexpr char kMagic[] = "VMTRS1";
// a vault whose key was derived with the least work Argon2id allows: written and read only
// while the tests ask for such password hashes (rtl::setPasswordHashMinimumCost)
constexpr char kMagicWenigArbeit[] = "VMTRS0";
// Both markers have this length without the closing zero byte; the salt starts right behind it, so
// a marker of another length would shift the whole layout.
constexpr int kMagicLaenge = 6;

// the vault that is open in this program (one at a time)
QString offenerTresor;

// result codes of the vault used here
constexpr int kEintragExistiert = -107;
constexpr int kEintragFehlt = -108;
constexpr int kSchreibfehler = -112;
constexpr int kLesefehler = -113;
constexpr int kDateiExistiert = -114;
constexpr int kDateiFehlt = -115;
constexpr int kTresorGeschlossen = -116;
constexpr int kFalschesPasswort = -118;
constexpr int kBenutzerabbruch = -124;
constexpr int kNeuesPasswortUngueltig = -128;

// Returned as a temporary because QSettings can be neither copied nor moved. Callers that write
// call sync() so the next object created here reads the new state.
QSettings registrierung()
{
    return QSettings(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaro"), QStringLiteral("Datentresor"));
}

// Key bytes that are wiped when the object goes away. sodium_memzero is used because a compiler
// may drop a plain memset on memory that is about to be released. Assignment is deleted, so a key
// is handed over by copying the bytes into an existing object.
struct Schluessel
{
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    Schluessel() { sodium_memzero(bytes, sizeof bytes); }
    ~Schluessel() { sodium_memzero(bytes, sizeof bytes); }
    Schluessel(const Schluessel& o) { std::memcpy(bytes, o.bytes, sizeof bytes); }
    Schluessel& operator=(const Schluessel&) = delete;
};

// The same password, salt and cost give the same key, and a change in one of them gives another.
// That is why the file carries the salt and, through its marker, the cost. Returns false when the
// derivation cannot run, for instance when its memory cannot be had.
bool ableiten(Schluessel& k, const QString& passwort, const unsigned char* salt, bool wenigArbeit)
{
    const QByteArray p = passwort.toUtf8();
    return crypto_pwhash(k.bytes, sizeof k.bytes, p.constData(), static_cast<unsigned long long>(p.size()), salt,
               wenigArbeit ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
               wenigArbeit ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE,
               crypto_pwhash_ALG_ARGON2ID13)
        == 0;
}

// The PIN gets into the JSON only with PinSpeichern set, so an entry without that flag never
// writes one, even if its Pin field is filled.
QJsonObject zuJson(const TTresorEintrag& e)
{
    QJsonArray params;
    for (const TOnlineParam& p : e.Params)
        params.append(
            QJsonObject { { QStringLiteral("name"), p.ParamName }, { QStringLiteral("wert"), p.DefaultValue } });
    QJsonObject o { { QStringLiteral("name"), e.Name }, { QStringLiteral("hbciPlus"), e.HbciPlus },
        { QStringLiteral("konto"), e.Kontonummer }, { QStringLiteral("blz"), e.BLZ },
        { QStringLiteral("waehrung"), e.Waehrung }, { QStringLiteral("zugangsArt"), e.ZugangsArt },
        { QStringLiteral("params"), params }, { QStringLiteral("pinSpeichern"), e.PinSpeichern } };
    if (e.PinSpeichern)
        o.insert(QStringLiteral("pin"), e.Pin);
    return o;
}

// A missing or mistyped value becomes an empty string or false instead of an error. Parameters
// beyond kOnlineParamAnzahl are ignored, since Params has a fixed size; with fewer, the remaining
// places keep their defaults.
TTresorEintrag ausJson(const QJsonObject& o)
{
    TTresorEintrag e;
    e.Name = o.value(QStringLiteral("name")).toString();
    e.HbciPlus = o.value(QStringLiteral("hbciPlus")).toBool();
    e.Kontonummer = o.value(QStringLiteral("konto")).toString();
    e.BLZ = o.value(QStringLiteral("blz")).toString();
    e.Waehrung = o.value(QStringLiteral("waehrung")).toString();
    e.ZugangsArt = o.value(QStringLiteral("zugangsArt")).toString();
    const QJsonArray params = o.value(QStringLiteral("params")).toArray();
    for (qsizetype i = 0; i < params.size() && i < kOnlineParamAnzahl; ++i) {
        e.Params[static_cast<std::size_t>(i)].ParamName = params[i].toObject().value(QStringLiteral("name")).toString();
        e.Params[static_cast<std::size_t>(i)].DefaultValue
            = params[i].toObject().value(QStringLiteral("wert")).toString();
    }
    e.PinSpeichern = o.value(QStringLiteral("pinSpeichern")).toBool();
    if (e.PinSpeichern)
        e.Pin = o.value(QStringLiteral("pin")).toString();
    return e;
}

// Writes the file readable by its owner only, replacing it in one step.
bool schreibeDatei(const QString& pfad, const QByteArray& inhalt)
{
    return rtl::ReplaceFile(QFile::encodeName(pfad).toStdString(),
               std::string_view(inhalt.constData(), static_cast<size_t>(inhalt.size())), 0600)
        == 0;
}

// For the folder /data/Datentresor and the name "Firma A" this gives /data/Datentresor/Firma
// A.trs. Callers pass a name already cut by kurz().
QString tresorDatei(const QString& ordner, const QString& name)
{
    return QDir(ordner).filePath(name + QStringLiteral(".trs"));
}

} // namespace

// The state of an open vault. Salt and cost stay beside the key because speichern writes them into
// the file again: the password is not kept, so a new salt would need a new question to the user.
struct TPaydrelTresor::Offen
{
    QString name;
    QString datei;
    Schluessel schluessel;
    unsigned char salt[crypto_pwhash_SALTBYTES] {};
    bool wenigArbeit = false;
    QList<TTresorEintrag> eintraege;
};

// What TresorNeu leaves for the next TresorOeffnen. It counts only for the same file and is
// dropped by the first opening that gets past the key step.
struct TPaydrelTresor::Neu
{
    QString datei;
    Schluessel schluessel;
    unsigned char salt[crypto_pwhash_SALTBYTES] {};
    bool wenigArbeit = false;
};

// The table is built on the first call. A code that is not in it gives an empty text.
QString GetTresorResult(int code)
{
    static const QHash<int, QString> texte {
        { 0, QStringLiteral("Aktion erfolgreich.") },
        { 1, QStringLiteral("Datentresor geschlossen, Dialog wurde mit OK beendet.") },
        { 3, QStringLiteral("Datentresor geöffnet, kein(e) Wert(e) im Tresor gefunden, Dialog wurde mit OK beendet.") },
        { 5, QStringLiteral("Datentresor geöffnet, Wert(e) wurde(n) im Tresor gefunden.") },
        { 6, QStringLiteral("Datentresor geöffnet, Eintrag gefunden aber keine Tan, Dialog wurde mit OK beendet.") },
        { -3, QStringLiteral("Datentresor geschlossen, Dialog wurde mit CANCEL beendet.") },
        { -4,
            QStringLiteral(
                "Datentresor geöffnet, kein(e) Wert(e) im Tresor gefunden, Dialog wurde mit CANCEL beendet.") },
        { -5,
            QStringLiteral("Datentresor geöffnet, Eintrag gefunden aber keine Tan, Dialog wurde mit CANCEL beendet.") },
        { -100, QStringLiteral("Aktion fehlgeschlagen.") },
        { -101, QStringLiteral("GUI DLL nicht gefunden.") },
        { -102, QStringLiteral("XML Parser nicht installiert,") },
        { -103, QStringLiteral("Ungültiges XML.") },
        { -104, QStringLiteral("Fehler beim XML Parsing.") },
        { -105, QStringLiteral("Fehler beim XML Import.") },
        { -106, QStringLiteral("Fehler beim Einfügen") },
        { -107, QStringLiteral("Einzufügender Eintrag existiert bereits.") },
        { -108, QStringLiteral("Dieser Eintrag existiert nicht.") },
        { -109, QStringLiteral("Ungültiger Eintrag.") },
        { -110, QStringLiteral("Es kann kein Eintrag mehr aufgenommen werden.") },
        { -111, QStringLiteral("Kein Eintrag existent.") },
        { -112, QStringLiteral("Fehler beim Schreiben der Daten.") },
        { -113, QStringLiteral("Fehler beim Lesen der Daten.") },
        { -114, QStringLiteral("Datei existiert bereits.") },
        { -115, QStringLiteral("Datei existiert nicht.") },
        { -116, QStringLiteral("Tresor ist geschlossen.") },
        { -117, QStringLiteral("Tresor ist geöffnet.") },
        { -118, QStringLiteral("Ungültige Benutzerdaten.") },
        { -119, QStringLiteral("Ein Benutzer mit diesem Namen existiert bereits.") },
        { -120, QStringLiteral("Ein Benutzer mit diesem Namen existiert nicht.") },
        { -121, QStringLiteral("Datenträger nicht verfügbar.") },
        { -122, QStringLiteral("Mutex Fehler.") },
        { -123, QStringLiteral("Gemeinsamer Speicher Fehler.") },
        { -124, QStringLiteral("Benutzerabbruch.") },
        { -125, QStringLiteral("Tresor konnte nicht gelöscht werden.") },
        { -126, QStringLiteral("Tresor konnte nicht umbenannt werden.") },
        { -127, QStringLiteral("Es ist eine Exception aufgetreten.") },
        { -128, QStringLiteral("Ungültiges neues Passwort.") },
        { -129, QStringLiteral("Funktion noch nicht implementiert.") },
        { -130, QStringLiteral("Aktion nicht möglich, da der Tresor bereits geöffnet ist.") },
        { -131, QStringLiteral("Es ist ein Registrierungsfehler aufgetreten.") },
        { -132, QStringLiteral("Dieser Tresor existiert bereits.") },
        { -133, QStringLiteral("Die maximale Anzahl der TANs wurde überschritten.") },
        { -134, QStringLiteral("Es ist ein unbekannter Fehler aufgetreten.") },
        { kTresorBibliothekFehlt, QStringLiteral("Fehler beim Laden der Tresor dll.") },
    };
    return texte.value(code);
}

// No value means the user cancelled. For a new vault the password is asked twice; on a mismatch
// the empty string is returned, which TresorNeu rejects with code -128, so the user sees the
// mismatch first and then that message.
std::optional<QString> TresorPasswortDialog(const TresorPasswortAnfrage& anfrage)
{
    const auto frage = [](const QString& text) {
        return ui::passwordBox(QStringLiteral("Datentresor..."), text, QStringLiteral("TresorPasswortDialog"));
    };
    if (!anfrage.neu)
        return frage(QStringLiteral("Passwort des Datentresors \"%1\":").arg(anfrage.tresor));
    const auto eins = frage(QStringLiteral("Neues Passwort für den Datentresor \"%1\":").arg(anfrage.tresor));
    if (!eins)
        return std::nullopt;
    const auto zwei = frage(QStringLiteral("Bitte das neue Passwort wiederholen:"));
    if (!zwei)
        return std::nullopt;
    if (*eins != *zwei) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Datentresor..."),
            QStringLiteral("Die beiden Passwörter stimmen nicht überein.") });
        return QString(); // an empty password is refused
    }
    return eins;
}

// The PIN is copied into the returned function, which therefore stays usable after the entry is
// gone.
PinQuelle TresorPinQuelle(const TTresorEintrag& eintrag, PinQuelle sonst)
{
    const QString pin = eintrag.PinSpeichern ? eintrag.Pin : QString();
    return [pin, sonst = std::move(sonst)](const PinAnfrage& a) -> std::optional<QString> {
        // The stored PIN answers only a first PIN question. A TAN is never taken from it, and a
        // repeated question goes to the other source, so the same stored PIN is not handed out
        // again after being asked for anew. Without another source the answer is no value.
        if (!a.tan && !a.wiederholung && !pin.isEmpty())
            return pin;
        return sonst ? sonst(a) : std::nullopt;
    };
}

QString TresorOrdner()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Datentresor");
}

// Password dialog and engine are defaults that the setters can replace before the vault is
// checked. The registrations are read here so that RegistrierteDatei can answer from the first
// call on.
TPaydrelTresor::TPaydrelTresor()
    : passwortQuelle_(TresorPasswortDialog)
    , engineFabrik_([](const QString& name) -> std::unique_ptr<Engine> {
        return std::make_unique<AqBankingEngine>(AqBankingEngine::settingsFolderFor(name));
    })
{
    FillUserData();
}

// Closing releases offen_, and the destructor of its key wipes the bytes.
TPaydrelTresor::~TPaydrelTresor()
{
    registrierungen_.clear();
    TresorSchliessen();
}

QString TPaydrelTresor::kurz(const QString& name)
{
    // a longer name is cut the same way on every call
    return name.trimmed().left(kTresorNameLaenge);
}

// Rebuilds the list from the settings each time, so it has to run again after a registration was
// written or removed, or lookups would still give the old path.
void TPaydrelTresor::FillUserData()
{
    registrierungen_.clear();
    QSettings s = registrierung();
    s.beginGroup(QStringLiteral("Tresore"));
    QStringList namen = s.childGroups();
    namen.sort();
    for (const QString& n : namen)
        registrierungen_.append({ n.left(24), s.value(n + QStringLiteral("/Filename")).toString().left(388) });
}

bool TPaydrelTresor::TresorVorhanden(const QString& name)
{
    return !RegistrierteDatei(name).isEmpty();
}

// Besides returning the path it stores it in datei_, which TresorPruefen reads after
// TresorVorhanden. When nothing matches, datei_ keeps its earlier value, so it may be used only
// after a hit. Upper and lower case do not matter, and an empty name matches nothing.
QString TPaydrelTresor::RegistrierteDatei(const QString& name)
{
    const QString n = kurz(name);
    for (const Registrierung& r : registrierungen_)
        if (!n.isEmpty() && r.name.compare(n, Qt::CaseInsensitive) == 0)
            return datei_ = r.datei;
    return {};
}

// The list of registrations is refreshed for success too, even though no message appears then.
// TresorNeu relies on this to make its new registration visible to the opening that follows.
void TPaydrelTresor::ShowTresorResult(int code, bool zeigen)
{
    FillUserData();
    if (zeigen && code != kTresorOk)
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Datentresor..."), GetTresorResult(code) });
}

// Creates the file of an empty vault and registers it, but does not open it: offen_ stays as it
// is, and TresorOeffnen has to follow. Every failure is shown and returns false.
bool TPaydrelTresor::TresorNeu(const QString& name, const QString& ordner)
{
    if (sodium_init() < 0) {
        ShowTresorResult(kTresorBibliothekFehlt, true);
        return false;
    }
    const QString n = kurz(name);
    const QString datei = tresorDatei(ordner, n);
    // An existing file is never replaced here, since that would destroy the entries in it.
    if (QFileInfo::exists(datei)) {
        ShowTresorResult(kDateiExistiert, true);
        return false;
    }
    const auto passwort = passwortQuelle_ ? passwortQuelle_({ n, true }) : std::nullopt;
    if (!passwort) {
        ShowTresorResult(kBenutzerabbruch, true);
        return false;
    }
    // Also the path for two new passwords that differ, because the dialog answers those with an
    // empty string.
    if (passwort->isEmpty()) {
        ShowTresorResult(kNeuesPasswortUngueltig, true);
        return false;
    }
    auto neu = std::make_unique<Neu>();
    neu->datei = datei;
    // Each new vault gets a random salt, so two vaults with the same password still have different
    // keys.
    randombytes_buf(neu->salt, sizeof neu->salt);
    neu->wenigArbeit = rtl::passwordHashMinimumCost();
    if (!ableiten(neu->schluessel, *passwort, neu->salt, neu->wenigArbeit)) {
        ShowTresorResult(-100, true);
        return false;
    }
    // an empty vault, written under the new key
    Offen leer;
    leer.name = n;
    leer.datei = datei;
    std::memcpy(leer.salt, neu->salt, sizeof leer.salt);
    leer.wenigArbeit = neu->wenigArbeit;
    std::memcpy(leer.schluessel.bytes, neu->schluessel.bytes, sizeof leer.schluessel.bytes);
    QDir().mkpath(ordner);
    QFile::setPermissions(ordner, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The file is written before it is registered. If writing fails, no registration points to a
    // file that was not created.
    const int rc = speichern(leer);
    if (rc != kTresorOk) {
        ShowTresorResult(rc, true);
        return false;
    }
    QSettings s = registrierung();
    s.setValue(QStringLiteral("Tresore/%1/Filename").arg(n), datei);
    s.sync();
    // Remembered only now that file and registration exist; TresorOeffnen takes the key from here.
    neu_ = std::move(neu);
    ShowTresorResult(kTresorOk, true);
    return true;
}

// Builds the new state in a local object and puts it into offen_ only when all has succeeded, so a
// wrong password or an unreadable file leaves a vault that is already open in place.
bool TPaydrelTresor::TresorOeffnen(const QString& name, const QString& ordner)
{
    const QString n = kurz(name);
    // A registered path goes before the given folder, so a vault stays reachable where it was once
    // registered even if ordner is now another one.
    const QString registriert = RegistrierteDatei(n);
    const QString datei = registriert.isEmpty() ? tresorDatei(ordner, n) : registriert;
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowTresorResult(kDateiFehlt, true);
        return false;
    }
    const QByteArray inhalt = f.readAll();
    // Marker, salt and nonce come before the encrypted part: 6 + 16 + 24 = 46 bytes.
    const qsizetype kopf = kMagicLaenge + crypto_pwhash_SALTBYTES + crypto_secretbox_NONCEBYTES;
    // The low-cost marker is accepted only while the program itself runs with the minimum cost;
    // otherwise such a file ends as unreadable.
    const bool wenigArbeit = rtl::passwordHashMinimumCost() && inhalt.startsWith(kMagicWenigArbeit);
    // The length is checked before salt and nonce are copied out. With the 16 bytes of the
    // authentication code at least 62 bytes are needed.
    if (inhalt.size() < kopf + qsizetype(crypto_secretbox_MACBYTES) || !(inhalt.startsWith(kMagic) || wenigArbeit)) {
        ShowTresorResult(kLesefehler, true);
        return false;
    }
    auto offen = std::make_unique<Offen>();
    offen->wenigArbeit = wenigArbeit;
    offen->name = n;
    offen->datei = datei;
    std::memcpy(offen->salt, inhalt.constData() + kMagicLaenge, sizeof offen->salt);
    const auto* nonce = reinterpret_cast<const unsigned char*>(inhalt.constData() + kMagicLaenge + sizeof offen->salt);
    // The vault was created a moment ago by this object, so its key is reused and the password is
    // not asked a third time. The comparison of the paths keeps that key from being tried on
    // another vault.
    if (neu_ && neu_->datei == datei) {
        std::memcpy(offen->schluessel.bytes, neu_->schluessel.bytes, sizeof offen->schluessel.bytes);
    } else {
        const auto passwort = passwortQuelle_ ? passwortQuelle_({ n, false }) : std::nullopt;
        if (!passwort) {
            ShowTresorResult(kBenutzerabbruch, true);
            return false;
        }
        if (!ableiten(offen->schluessel, *passwort, offen->salt, offen->wenigArbeit)) {
            ShowTresorResult(-100, true);
            return false;
        }
    }
    neu_.reset();
    // The plain text is shorter than the file by header and authentication code. An empty vault
    // holds {"eintraege":[]}, which is 16 bytes, so its file has 78 bytes and 78 - 46 - 16 gives
    // 16 again.
    QByteArray klar(inhalt.size() - kopf - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(klar.data()),
            reinterpret_cast<const unsigned char*>(inhalt.constData() + kopf),
            static_cast<unsigned long long>(inhalt.size() - kopf), nonce, offen->schluessel.bytes)
        != 0) {
        // The check of the authentication code fails for a wrong password and for a damaged file
        // alike; the two cannot be told apart, and both are reported as a wrong password.
        ShowTresorResult(kFalschesPasswort, true);
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(klar);
    // The parsed document has its own copy of the values, so the buffer with the decrypted text
    // can be wiped before the entries are read.
    sodium_memzero(klar.data(), static_cast<size_t>(klar.size()));
    for (const QJsonValue& v : doc.object().value(QStringLiteral("eintraege")).toArray())
        offen->eintraege << ausJson(v.toObject());
    // The old vault must be closed before the new state is stored: TresorSchliessen resets offen_
    // and may clear offenerTresor, so called later it would throw the new vault away.
    TresorSchliessen();
    offen_ = std::move(offen);
    offenerTresor = n;
    return true;
}

// The shared name is cleared only if it is the name of this object's vault, so an object that has
// nothing open does not erase the mark of another one. Calling it twice does no harm.
void TPaydrelTresor::TresorSchliessen()
{
    if (offen_ && offenerTresor == offen_->name)
        offenerTresor.clear();
    offen_.reset();
}

// 0 means no vault is open, 1 another one, 2 the one asked for. The answer covers the whole
// program, so 2 does not say that this object holds the vault.
int TPaydrelTresor::IstTresorGeoeffnet(const QString& name) const
{
    if (offenerTresor.isEmpty())
        return 0;
    return offenerTresor == kurz(name) ? 2 : 1;
}

int TPaydrelTresor::speichern()
{
    return offen_ ? speichern(*offen_) : kTresorGeschlossen;
}

// Encrypts all entries and replaces the file as a whole; there is no partial update. It takes the
// vault as an argument so that TresorNeu can write one that is not open.
int TPaydrelTresor::speichern(const Offen& tresor)
{
    QJsonArray eintraege;
    for (const TTresorEintrag& e : tresor.eintraege)
        eintraege.append(zuJson(e));
    QByteArray klar
        = QJsonDocument(QJsonObject { { QStringLiteral("eintraege"), eintraege } }).toJson(QJsonDocument::Compact);
    QByteArray inhalt(tresor.wenigArbeit ? kMagicWenigArbeit : kMagic, kMagicLaenge);
    inhalt.append(reinterpret_cast<const char*>(tresor.salt), sizeof tresor.salt);
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    // Key and salt stay the same over many writes, so each write needs a fresh nonce: secretbox
    // loses its protection if a nonce is used twice with one key. The nonce itself is no secret
    // and stands in the file header.
    randombytes_buf(nonce, sizeof nonce);
    inhalt.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    QByteArray geheim(klar.size() + qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(geheim.data()),
        reinterpret_cast<const unsigned char*>(klar.constData()), static_cast<unsigned long long>(klar.size()), nonce,
        tresor.schluessel.bytes);
    // The text holds the PINs unencrypted, so the buffer is wiped as soon as it has been
    // encrypted.
    sodium_memzero(klar.data(), static_cast<size_t>(klar.size()));
    inhalt.append(geheim);
    return schreibeDatei(tresor.datei, inhalt) ? kTresorOk : kSchreibfehler;
}

// Names are compared exactly, including case, after trimming the one asked for. InsertEntry trims
// names before storing them, so both sides match.
int TPaydrelTresor::ExistsEntry(const QString& name) const
{
    if (!offen_)
        return kTresorGeschlossen;
    for (const TTresorEintrag& e : offen_->eintraege)
        if (e.Name == name.trimmed())
            return kTresorOk;
    return kEintragFehlt;
}

// Refuses a name that is already there, so replacing an entry means deleting it first, as
// KontoInTresorEinfuegen does. The new entry is written to the file at once.
int TPaydrelTresor::InsertEntry(const TTresorEintrag& eintrag)
{
    if (!offen_)
        return kTresorGeschlossen;
    if (ExistsEntry(eintrag.Name) == kTresorOk)
        return kEintragExistiert;
    TTresorEintrag e = eintrag;
    e.Name = e.Name.trimmed();
    // A PIN that is not to be stored is removed from the copy in memory too, not just left out of
    // the file.
    if (!e.PinSpeichern)
        e.Pin.clear();
    offen_->eintraege << e;
    return speichern();
}

int TPaydrelTresor::DeleteEntry(const QString& name)
{
    if (!offen_)
        return kTresorGeschlossen;
    // The file is rewritten only if something was removed; an unknown name gives kEintragFehlt
    // without a write.
    const auto n = offen_->eintraege.removeIf([&](const TTresorEintrag& e) { return e.Name == name.trimmed(); });
    return n == 0 ? kEintragFehlt : speichern();
}

// Returns a copy, which stays valid after the vault is closed. A closed vault and an unknown name
// both give no value.
std::optional<TTresorEintrag> TPaydrelTresor::Eintrag(const QString& name) const
{
    if (offen_)
        for (const TTresorEintrag& e : offen_->eintraege)
            if (e.Name == name.trimmed())
                return e;
    return std::nullopt;
}

// 1 means the account has an entry, 2 that it has none, 255 that the vault is closed. The cast is
// needed because showing the message also refreshes the list of registrations.
int TPaydrelTresor::IstKontoImTresor(const TBankverbindung& konto, bool) const
{
    if (!offen_) {
        const_cast<TPaydrelTresor*>(this)->ShowTresorResult(kTresorGeschlossen, true);
        return 255;
    }
    return ExistsEntry(konto.Bezeichnung) == kTresorOk ? 1 : 2;
}

// Sets the account up in the engine only; the vault entry is left to the caller. 1 means set up, 0
// that nothing was needed or the vault is closed, 255 that it failed and the message has been
// shown.
int TPaydrelTresor::KontoNeuAnlegen(
    const TBankverbindung& konto, const QString& zugangsArt, const TOnlineParams& params)
{
    if (IstKontoImTresor(konto, zugangsArt == QLatin1String(kZugangsArtHbciPlus)) != 2)
        return 0;
    std::unique_ptr<Engine> engine;
    QString antwort;
    try {
        engine = engineFabrik_(offen_ ? offen_->name : QString());
        const QString anfrage = CreateXmlAccountSetup2(konto.BLZ, konto.Kontonummer, QString::fromLatin1(kKontoTypGiro),
            QString::fromLatin1(kWaehrungEUR), zugangsArt, konto.Bezeichnung, params);
        // An error from the engine is caught here to get its own message; the outer catch takes
        // the rest, such as a factory that throws while making the engine.
        try {
            antwort = engine->execute(anfrage);
        } catch (const EngineError& e) {
            ui::showMessage({ ui::Icon::Error, QString(),
                QStringLiteral("Fehler beim Anlegen des Kontos (ZRManager.Execute): \r\n")
                    + QString::fromUtf8(e.what()) });
            return 255;
        }
        // A run without an exception is not yet success: the answer has to be accepted as well,
        // otherwise it is shown to the user as it came.
        if (ParseXmlAccountSetup2(antwort))
            return 1;
        ui::showMessage({ ui::Icon::Error, QString(),
            QStringLiteral("Fehler beim Anlegen des Kontos (ParseXmlAccountSetup2)\r\n") + antwort });
        return 255;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QString(),
            QStringLiteral("Fehler beim Anlegen des Kontos (Allg. Exception): \r\n") + QString::fromUtf8(e.what()) });
        return 255;
    }
}

// Replaces rather than merges: an entry of the same name is deleted first, and the new one has
// only what is passed here. A PIN stored earlier is gone unless pin brings it again. Replacing
// writes the file twice, once for the deletion and once for the insertion.
bool TPaydrelTresor::KontoInTresorEinfuegen(const TBankverbindung& konto, bool hbciPlus, const QString& zugangsArt,
    const TOnlineParams& params, const std::optional<QString>& pin)
{
    if (!offen_) {
        ShowTresorResult(kTresorGeschlossen, true);
        return false;
    }
    if (ExistsEntry(konto.Bezeichnung) == kTresorOk)
        ShowTresorResult(DeleteEntry(konto.Bezeichnung), true);
    TTresorEintrag e;
    e.Name = konto.Bezeichnung;
    e.HbciPlus = hbciPlus;
    e.Kontonummer = konto.Kontonummer.trimmed();
    e.BLZ = konto.BLZ.trimmed();
    e.ZugangsArt = zugangsArt;
    e.Params = params;
    e.PinSpeichern = pin.has_value();
    e.Pin = pin.value_or(QString());
    const int rc = InsertEntry(e);
    ShowTresorResult(rc, true);
    return rc == kTresorOk;
}

namespace {

QString eintragText(const TTresorEintrag& e)
{
    // The three values are filled in by one call, so a name that contains "%2" is not expanded
    // again. A stored PIN is only mentioned, as in "Giro (BLZ 12345678, Konto 4711), PIN
    // gespeichert".
    QString t = QStringLiteral("%1 (BLZ %2, Konto %3)").arg(e.Name, e.BLZ, e.Kontonummer);
    if (e.PinSpeichern)
        t += QStringLiteral(", PIN gespeichert");
    return t;
}

} // namespace

bool TPaydrelTresor::TresorAdmin()
{
    if (!offen_) {
        ShowTresorResult(kTresorGeschlossen, true);
        return false;
    }
    // The dialog edits this copy, so cancelling needs no undo.
    QList<TTresorEintrag> eintraege = offen_->eintraege;

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("TresorAdminDialog"));
    dialog.setWindowTitle(QStringLiteral("Datentresor \"%1\"").arg(offen_->name));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Konten im Datentresor:"), &dialog));
    auto* liste = new QListWidget(&dialog);
    liste->setObjectName(QStringLiteral("ListeEintraege"));
    liste->setMinimumWidth(440);
    layout->addWidget(liste);
    // Row i of the list is entry i of the copy, and both buttons rely on that. Each change of the
    // copy therefore has to be followed by refilling.
    const auto fuellen = [&] {
        liste->clear();
        for (const TTresorEintrag& e : eintraege)
            liste->addItem(eintragText(e));
    };
    fuellen();
    auto* loeschen = new QPushButton(QStringLiteral("Eintrag löschen"), &dialog);
    loeschen->setObjectName(QStringLiteral("ButtonLoeschen"));
    auto* pinVergessen = new QPushButton(QStringLiteral("PIN vergessen"), &dialog);
    pinVergessen->setObjectName(QStringLiteral("ButtonPinVergessen"));
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(loeschen);
    zeile->addWidget(pinVergessen);
    zeile->addStretch();
    layout->addLayout(zeile);
    auto* knoepfe = new QDialogButtonBox(&dialog);
    knoepfe->addButton(QStringLiteral("Schließen"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("ButtonSchliessen"));
    knoepfe->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("ButtonAbbrechen"));
    layout->addWidget(knoepfe);
    QObject::connect(knoepfe, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(knoepfe, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(loeschen, &QPushButton::clicked, &dialog, [&] {
        // currentRow() is -1 when nothing is selected; the check makes the click do nothing then.
        const int row = liste->currentRow();
        if (row >= 0 && row < eintraege.size()) {
            eintraege.removeAt(row);
            fuellen();
        }
    });
    QObject::connect(pinVergessen, &QPushButton::clicked, &dialog, [&] {
        const int row = liste->currentRow();
        if (row >= 0 && row < eintraege.size()) {
            eintraege[row].PinSpeichern = false;
            eintraege[row].Pin.clear();
            fuellen();
            // Refilling loses the selection, so the row is selected again; the number of entries
            // has not changed here.
            liste->setCurrentRow(row);
        }
    });

    // changes are kept only when the dialog is closed with "Schließen"
    constexpr int kAbbruch = -3;
    int code = kAbbruch;
    if (ui::execModal(dialog) == QDialog::Accepted) {
        const QList<TTresorEintrag> vorher = offen_->eintraege;
        offen_->eintraege = eintraege;
        code = speichern();
        // If the file could not be written, the former entries come back, so memory and file still
        // agree.
        if (code != kTresorOk)
            offen_->eintraege = vorher;
    }
    ShowTresorResult(code, true);
    return code == kTresorOk;
}

bool TPaydrelTresor::TresorPruefen(const QString& name, const QString& ordner, bool fragen, bool erzeugen)
{
    return TresorPruefen(name, ordner, nullptr, {}, {}, fragen, erzeugen);
}

// Runs in two stages: first the vault of that name is brought to the open state, then, if an
// account with a bank code is given, the account is set up if its entry is missing. True means
// both went through.
bool TPaydrelTresor::TresorPruefen(const QString& name, const QString& ordner, const TBankverbindung* konto,
    const QString& zugangsArt, const TOnlineParams& params, bool fragen, bool erzeugen)
{
    // libsodium must be initialised before its other functions are used; repeated calls are
    // allowed.
    if (sodium_init() < 0) {
        ShowTresorResult(kTresorBibliothekFehlt, true);
        return false;
    }
    const QString n = kurz(name);
    if (!QDir().mkpath(ordner))
        return false;
    // The folder may have been created just now with the default rights, so it is limited to its
    // owner on each check.
    QFile::setPermissions(ordner, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    bool offen = false;
    switch (IstTresorGeoeffnet(n)) {
    case -1:
        return false;
    case 2:
        // The name may have been marked as open by another object. Then this one has no key and no
        // entries, and it opens the file itself below.
        offen = offen_ != nullptr;
        break;
    case 1:
        // TresorSchliessen leaves a name set by another object standing, hence the explicit
        // clearing after it.
        TresorSchliessen();
        offenerTresor.clear(); // another vault is closed first
        break;
    default:
        break;
    }

    if (!offen) {
        // This call also puts the registered path into datei_, which the next steps use.
        if (TresorVorhanden(n)) {
            if (QFileInfo::exists(datei_)) {
                offen = TresorOeffnen(n, QFileInfo(datei_).absolutePath());
            } else {
                // Without a question erzeugen decides whether a lost file is replaced by a new
                // vault; with one, the user's answer takes its place.
                ui::Button antwort = erzeugen ? ui::Yes : ui::No;
                if (fragen)
                    antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Datentresor..."),
                        QStringLiteral("Die Tresordatei: \r\n\r\n") + datei_ + QStringLiteral("\r\n\r\n")
                            + QStringLiteral("wurde nicht gefunden!") + QStringLiteral("\n\r\n\r")
                            + QStringLiteral("Soll der Tresor neu erzeugt werden?"),
                        ui::buttons(ui::Yes, ui::No) });
                if (antwort != ui::Yes)
                    return false;
                QSettings s = registrierung();
                // The old registration goes before the new vault is made, so that cancelling the
                // password dialog does not leave an entry for the lost file.
                s.remove(QStringLiteral("Tresore/%1").arg(n));
                s.sync();
                FillUserData();
                offen = TresorNeu(n, ordner) && TresorOeffnen(n, ordner);
            }
        } else if (QFileInfo::exists(tresorDatei(ordner, n))) {
            // An unregistered file is neither opened nor overwritten; the check ends here and
            // leaves it as it is.
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Datentresor..."),
                QStringLiteral("Es exisitert ein Datentresor - dieser wurde aber nicht unter dem aktuellen Benutzer "
                               "registriert!") });
            return false;
        } else {
            // The opening runs only after a successful creation and takes the key that creation
            // left in neu_.
            offen = TresorNeu(n, ordner) && TresorOeffnen(n, ordner);
        }
    }
    if (!offen)
        return false;

    // Without a bank code there is nothing to set up online, and the open vault is enough.
    if (konto && !konto->BLZ.trimmed().isEmpty()) {
        const bool hbciPlus = zugangsArt == QLatin1String(kZugangsArtHbciPlus);
        switch (KontoNeuAnlegen(*konto, zugangsArt, params)) {
        case 255:
            ui::showMessage({ ui::Icon::Error, QString(),
                QStringLiteral("Beim Versuch ein vorhandenes Konto für den aktuellen Beutzer anzulegen ist ein Fehler "
                               "aufgetreten!") });
            return false;
        case 1:
            // The engine knows the account now, so its entry is added to the vault; the result
            // then depends on whether that entry could be written.
            return KontoInTresorEinfuegen(*konto, hbciPlus, zugangsArt, params);
        default:
            // The entry was there already, and neither engine nor vault is changed. This is the
            // usual way of a later transfer.
            return true;
        }
    }
    return true;
}

} // namespace banking
