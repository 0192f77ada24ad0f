#pragma once
// The data of the company dialog "Konfiguration" and of the set-up wizard: the company row of
// BAS_COMPANY with its defaults, the user-definable field names, option 120, the lookup lists
// and the tax-office table. Anzeigen and AssistentAnzeigen create the module, open the data in
// one transaction, show the dialog and then post and commit or cancel and roll back.
#include "velmaro/settings/uFinanzaemter.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TFO_KonfigurationFirmendaten01;
namespace fb {
class Query;
class Transaction;
class Cursor;
} // namespace fb

// the user-field groups in the order of their group index
inline constexpr int kFeldgruppenAnzahl = 8;
enum TFeldgruppe : int {
    fgKunden = 0,
    fgLieferanten,
    fgArtikel,
    fgBriefe,
    fgAngebote,
    fgLieferscheine,
    fgRechnungen,
    fgBestellungen,
};
// the first id of a group in SYS_INDIVIDUAL_FIELDS (five ids each)
int ErsteFeldId(int feldgruppe);

// option 120: the values of quotes and orders are handed on to delivery notes and invoices
inline constexpr int kOptionGemeinsameWerte = 120;
// the user id written by the system itself
inline constexpr int kSystemBenutzer = -100;

// the federal-state codes of REGION with their texts, "(Alle)" first
const std::vector<std::pair<QString, QString>>& Bundeslaender();

class TFO_KonfigurationFirmendatenDM
{
public:
    // works in `transaktion` when given, else in a transaction of its own
    explicit TFO_KonfigurationFirmendatenDM(fb::Transaction* transaktion);
    ~TFO_KonfigurationFirmendatenDM();
    TFO_KonfigurationFirmendatenDM(const TFO_KonfigurationFirmendatenDM&) = delete;
    TFO_KonfigurationFirmendatenDM& operator=(const TFO_KonfigurationFirmendatenDM&) = delete;

    // opens every data set in the fixed order; the user-field queries only `mitFeldern`
    void Oeffnen(bool mitFeldern);
    // posts what is being edited, fills the letterhead defaults, commits with the own transaction
    void Speichern(bool mitFeldern);
    // cancels what is being edited, rolls back with the own transaction
    void Verwerfen(bool mitFeldern);
    void Schliessen();

    // the BUFA_Nr of the first tax office with this postcode, "" when there is none
    QString SucheFinanzamtNummerNachPLZ(const QString& plz) const;

    bool EigeneTransaktion() const { return Transaktion == IB_TransactionKonfigurationFirmendaten.get(); }

    std::unique_ptr<fb::Transaction> IB_TransactionKonfigurationFirmendaten;
    fb::Transaction* Transaktion = nullptr;
    std::unique_ptr<fb::Query> IBOQueryBAS_COMPANY;
    std::unique_ptr<fb::Query> IBOQueryGemeinsameWerte;
    std::unique_ptr<fb::Query> IBOQuerySUP_COUNTRIES;
    std::unique_ptr<fb::Query> IBOQuerySUP_PAYCONDITIONS;
    std::unique_ptr<fb::Query> IBOQuerySUP_ARTICLES_UNITS;
    std::unique_ptr<fb::Query> IBOQuerySUP_DELCONDITIONS;
    std::unique_ptr<fb::Query> IBOQueryBANKACCOUNTS;
    // by group index (TFeldgruppe)
    std::array<std::unique_ptr<fb::Query>, kFeldgruppenAnzahl> IBOQueryINDIVIDUALFIELDS;
    std::unique_ptr<fb::Cursor> IB_CursorTEMP01;
    const TFinanzaemter* Finanzaemter = nullptr;

    // the dialog's start: page and user-field group (-1 none)
    int Seite = 0;
    signed char Feldgruppe = -1;

private:
    void firmaNachOeffnen(fb::Query& q);
    void firmaVorSpeichern(fb::Query& q);
};

// the one instance while a dialog runs, else null
extern TFO_KonfigurationFirmendatenDM* FO_KonfigurationFirmendatenDM;

// Services of the company settings that other subsystems or tests fill; the comment says
// what an empty slot means.
struct TKonfigurationFirmendatenDienste
{
    // the dialogs; each returns its modal result. Empty: "Konfiguration" / no wizard (cancel)
    std::function<int(TFO_KonfigurationFirmendatenDM&)> DialogZeigen;
    std::function<int(TFO_KonfigurationFirmendatenDM&)> AssistentZeigen;
    // the letterhead defaults of the company row. Empty: those of the letter-paper design
    std::function<int(fb::Query& firma)> LayoutFelderVorbelegen;
    // the steps of the groups "Einstellungen" and "Nummernkreise". Empty: none
    std::function<void(TFO_KonfigurationFirmendaten01&)> SchritteEinsetzen;
    // checks a tax number against a tax office: >0 valid (formatiert set), 0 invalid, <0 no
    // check possible. Empty: -1
    std::function<int(const QString& nummer, int finanzamt, QString& formatiert)> IstSteuernummerKorrekt;
    // the postcode and town lookup. Empty: that of the partner forms
    std::function<void(const QString& land, const QString& plz, const QString& ort, QString& ergebnis, int modus)>
        OrtPLZSuche;
    // the banking settings (own bank accounts, stored by themselves); true when an account
    // was set up. Empty: false
    std::function<bool()> BankingEinstellungenZeigen;
    // writes an option in a transaction, 1 on success. Empty: the main data module's
    std::function<int(fb::Transaction*, int id, const QString& wert)> OptionSchreiben;
};
TKonfigurationFirmendatenDienste& KonfigurationFirmendatenDienste();

// shows "Konfiguration" on `seite` (1 with a `feldgruppe` 0..7: that user-field group, else the
// company data); true after OK with the data posted (and committed with the own transaction)
bool Anzeigen(fb::Transaction* transaktion, int seite, signed char feldgruppe);
// shows the set-up wizard; true after "Fertig stellen" with the data posted
bool AssistentAnzeigen(fb::Transaction* transaktion);
