#pragma once
// The banking engine on AqBanking 6 (FinTS 3.0 PIN/TAN). Each execute() opens AqBanking on
// the user's settings folder, runs the request and closes it again:
//
//   account set-up, step 1: the access kind HBCI_PLUS and the parameters it needs
//       ("Benutzerkennung", "Kunden-ID", "Server-URL");
//   account set-up, step 2: creates the FinTS user (bank code, user id, server address),
//       synchronises it with the bank and checks that the bank names the account;
//   statement: balance and transactions for the date range;
//   payments: SEPA transfers or debits, several of them sent as one batch.
//
// PIN and TAN prompts, messages and progress of AqBanking come through Gwenhywfar's GUI
// callbacks: prompts go to the PIN source (by default a password dialog through the ui seam),
// progress lines go out through progress(), with PIN and TAN masked.
#include "platform/banking/Engine.h"

#include <QString>
#include <functional>
#include <optional>

class QDomElement;
struct AB_BANKING;
struct AB_ACCOUNT_SPEC;

namespace banking {

// one PIN or TAN prompt of the bank
struct PinAnfrage
{
    QString titel;
    QString text; // the bank's prompt, plain text
    bool tan = false;
    int minLaenge = 0;
    int maxLaenge = 0;
    bool wiederholung = false; // asked again: the bank refused the last answer
};
// the entered secret, or nothing when the user cancelled
using PinQuelle = std::function<std::optional<QString>(const PinAnfrage&)>;

// The default PIN source: a password dialog named "PinDialog", run through ui::execModal.
std::optional<QString> PinDialogAbfragen(const PinAnfrage& anfrage);

// The IBAN of a German bank code and account number; an IBAN given as account number stays
// as it is; an empty text when the account number is not one.
QString IbanAusKonto(const QString& blz, const QString& konto);

// Parameter names of the set-up answer and request.
inline constexpr const char* kParamBenutzerkennung = "Benutzerkennung";
inline constexpr const char* kParamKundenId = "Kunden-ID";
inline constexpr const char* kParamServerUrl = "Server-URL";

class AqBankingEngine : public Engine
{
    Q_OBJECT
public:
    // settingsFolder: AqBanking's folder of this user and client (see settingsFolderFor)
    explicit AqBankingEngine(QString settingsFolder, QObject* parent = nullptr);
    ~AqBankingEngine() override;

    // The per-user folder: <AppDataLocation>/aqbanking/<client number>.
    static QString settingsFolderFor(const QString& mandant);

    void setPinQuelle(PinQuelle quelle) { pinQuelle_ = std::move(quelle); }
    // creditor identifier of the firm, needed for direct debits
    void setGlaeubigerId(const QString& id) { glaeubigerId_ = id; }

    QString execute(const QString& request) override;

    // for the GUI callbacks of the running call
    std::optional<QString> askPin(const PinAnfrage& anfrage);
    void log(const QString& line);
    const QString& settingsFolder() const { return folder_; }
    // the bank's message lines of the running call (codes and texts)
    const QStringList& bankMeldungen() const { return meldungen_; }

private:
    QString einrichtungErfragen(AB_BANKING* ab, const QDomElement& s1);
    QString kontoEinrichten(AB_BANKING* ab, const QDomElement& s2);
    QString umsaetzeAbrufen(AB_BANKING* ab, const AB_ACCOUNT_SPEC* konto, const QDomElement& u);
    QString zahlungenSenden(AB_BANKING* ab, const AB_ACCOUNT_SPEC* konto, const QDomElement& bt);

    QString folder_;
    PinQuelle pinQuelle_;
    QString glaeubigerId_;
    QStringList meldungen_;
    QStringList secrets_; // secrets entered in this call, masked in every line
    bool abgebrochen_ = false; // the user cancelled a prompt of this call
};

} // namespace banking
