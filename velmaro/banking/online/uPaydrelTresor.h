#pragma once
// The credential vault ("Datentresor"): per client firm and user, the bank access data the
// engine needs for each own online account (user id, bank parameters; the PIN only when the
// user asked to keep it). One vault is a file "<name>.trs" in the user's vault folder,
// sealed with a key derived from the vault password (Argon2id, XSalsa20-Poly1305), mode
// 0600. The registration of a vault for the user is a settings key holding its file name.
//
// Before every online operation the facade makes sure, through TresorPruefen, that the
// vault exists, is registered for this user and is open, and that the account has its
// entry; afterwards the vault is closed again. The password is asked by the vault itself
// (a password dialog through the ui seam, or the source a caller installs).
#include "platform/banking/AqBankingEngine.h"
#include "platform/banking/Engine.h"
#include "platform/banking/Protocol.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace banking {

// Result codes of the vault and their texts; an unknown code has no text.
inline constexpr int kTresorOk = 0;
inline constexpr int kTresorBibliothekFehlt = -9999;
QString GetTresorResult(int code);

// the longest vault name (the program passes the client database's name)
inline constexpr int kTresorNameLaenge = 23;

// One account's entry: what the engine needs to reach the bank for it.
struct TTresorEintrag
{
    QString Name; // the account's label
    bool HbciPlus = false;
    QString Kontonummer;
    QString BLZ;
    QString Waehrung = QStringLiteral("EUR");
    QString ZugangsArt;
    TOnlineParams Params {};
    bool PinSpeichern = false;
    QString Pin; // kept only with PinSpeichern
};

// one password prompt of the vault
struct TresorPasswortAnfrage
{
    QString tresor;
    bool neu = false; // a new vault: the password is asked twice
};
using TresorPasswortQuelle = std::function<std::optional<QString>(const TresorPasswortAnfrage&)>;
// The default: password dialogs named "TresorPasswortDialog" run through ui::execModal.
std::optional<QString> TresorPasswortDialog(const TresorPasswortAnfrage& anfrage);

// The PIN source for an account's engine calls: the PIN kept in its vault entry, else (for a
// TAN, and once the bank refused the kept PIN) `sonst`.
PinQuelle TresorPinQuelle(const TTresorEintrag& eintrag, PinQuelle sonst = PinDialogAbfragen);

// The vault folder of the current user: <AppDataLocation>/Datentresor.
QString TresorOrdner();

class TPaydrelTresor
{
public:
    using EngineFabrik = std::function<std::unique_ptr<Engine>(const QString& tresorName)>;

    TPaydrelTresor();
    ~TPaydrelTresor();
    TPaydrelTresor(const TPaydrelTresor&) = delete;
    TPaydrelTresor& operator=(const TPaydrelTresor&) = delete;

    void setPasswortQuelle(TresorPasswortQuelle quelle) { passwortQuelle_ = std::move(quelle); }
    // the engine KontoNeuAnlegen runs (by default the AqBanking engine of the client)
    void setEngineFabrik(EngineFabrik fabrik) { engineFabrik_ = std::move(fabrik); }

    bool TresorNeu(const QString& name, const QString& ordner);
    bool TresorOeffnen(const QString& name, const QString& ordner);
    void TresorSchliessen();
    // -1 error, 0 no vault open, 1 another vault open, 2 this vault open
    int IstTresorGeoeffnet(const QString& name) const;
    // the vault is registered for the current user
    bool TresorVorhanden(const QString& name);
    // 1 the account has its entry, 2 it has none, 255 no vault open
    int IstKontoImTresor(const TBankverbindung& konto, bool hbciPlus) const;
    // 1 the account was set up in the engine, 0 nothing to do, 255 failed
    int KontoNeuAnlegen(const TBankverbindung& konto, const QString& zugangsArt, const TOnlineParams& params);
    // inserts the account's entry, replacing one that is there
    bool KontoInTresorEinfuegen(const TBankverbindung& konto, bool hbciPlus, const QString& zugangsArt = {},
        const TOnlineParams& params = {}, const std::optional<QString>& pin = std::nullopt);
    // checks and opens the vault and, for an account with a bank code, its entry
    bool TresorPruefen(const QString& name, const QString& ordner, const TBankverbindung* konto,
        const QString& zugangsArt, const TOnlineParams& params, bool fragen, bool erzeugen);
    bool TresorPruefen(const QString& name, const QString& ordner, bool fragen, bool erzeugen);
    // the administration of the open vault (its entries, their kept PINs) in the dialog
    // "TresorAdminDialog"; true when it was closed with "Schließen"
    bool TresorAdmin();
    // shows the code's text when `zeigen` and the code is not 0; reads the registration again
    void ShowTresorResult(int code, bool zeigen);

    // the open vault's entry for an account label
    std::optional<TTresorEintrag> Eintrag(const QString& name) const;

    // entry calls of the vault: 0 done, else a code of GetTresorResult
    int ExistsEntry(const QString& name) const;
    int InsertEntry(const TTresorEintrag& eintrag);
    int DeleteEntry(const QString& name);

    // the registered file of a vault; empty when it is not registered
    QString RegistrierteDatei(const QString& name);

private:
    struct Registrierung
    {
        QString name;
        QString datei;
    };
    void FillUserData();
    struct Offen;
    int speichern();
    static int speichern(const Offen& tresor);
    static QString kurz(const QString& name);

    TresorPasswortQuelle passwortQuelle_;
    EngineFabrik engineFabrik_;
    QList<Registrierung> registrierungen_;
    QString datei_; // the registered file of the vault last looked up
    std::unique_ptr<Offen> offen_;
    // the key of a vault this object just created, so that opening it asks no second time
    struct Neu;
    std::unique_ptr<Neu> neu_;
};

} // namespace banking
