#pragma once
// The tax-form rows of the client firm: the VAT pre-returns (MOV_TAX_USTVA), the profit
// statement (MOV_TAX_EUER) and the annual VAT return (MOV_TAX_USTEKL). The data module opens
// one row, fills its boxes from the booking records through the form positions of the chart
// of accounts, recomputes the totals on every save and hands the row to the form viewer.
//
// A form year names the VAT rates and the templates of one year's official forms; a period
// of a year without one is refused. Money columns are handled in whole cents, euro columns
// as whole euros.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace fb {
class Query;
class Transaction;
} // namespace fb

// --- form years ----------------------------------------------------------------------------

// the official forms of one year
struct TFormularJahr
{
    int Jahr;
    int SatzVoll; // VAT rates in percent
    int SatzErmaessigt;
    const char* VorlageUSTVA; // template files of the tax-form folder of the list templates
    const char* VorlageEUER;
    const char* VorlageUSTEKL;
};
// the forms of `jahr`; nullptr when the program has none for that year
const TFormularJahr* FormularJahr(int jahr);
// the newest year the program has forms for
const TFormularJahr& NeuestesFormularJahr();
// "Für das Jahr <jahr> steht kein Formular zur Verfügung."
QString KeinFormularMeldung(int jahr);

// --- what the program wires in -------------------------------------------------------------

// a row of the tax-office table
struct TFinanzamtDaten
{
    QString Name, Strasse, PLZ, Ort;
};

struct TSteuerVordruckeDienste
{
    // the tax office of a federal number; false when unknown (empty: no table)
    std::function<bool(const QString& bufaNr, TFinanzamtDaten& amt)> FinanzamtLesen;
    // the ELSTER wizard for a row (transaction, ID, kind 1 pre-return, 0 annual return); 2
    // after an online update of the program (empty: the wizard is not part of this build)
    std::function<int(fb::Transaction& transaktion, int id, int art)> ElsterExport;
    // shows the open row of the data module in the form viewer ("USTVA", "EUER", "USTEKL");
    // filled by the viewer's unit, replaced by tests
    std::function<int(const QString& name)> VordruckAnzeigen;
};
TSteuerVordruckeDienste& SteuerVordruckeDienste();

// the firm's row (BAS_COMPANY, ID 1) and its tax office, for the defaults of new rows
struct TSteuerFirmenDaten
{
    QHash<QString, QString> Werte; // NAME1, NAME2, COMPANYKIND, STREET, ZIPCODE, CITY, ...
    TFinanzamtDaten Finanzamt;
    QString Wert(const char* feld) const { return Werte.value(QLatin1String(feld)); }
};
// reads them in the transaction; a missing row or office leaves the values empty
TSteuerFirmenDaten FirmenDatenLesen(fb::Transaction& transaktion);

// --- columns -------------------------------------------------------------------------------

enum class TSteuerTabelle { USTVA, EUER, USTEKL };

// the table's name ("MOV_TAX_USTVA" ...)
QString TabellenName(TSteuerTabelle t);
// true for a form value the user may edit (origin "Daten"); false for the common columns,
// the period, the addresses and the totals
bool IstDatenFeld(TSteuerTabelle t, const QString& feld);
// the calculated adviser block of the VAT forms
inline const QString kAdvisorKomplett = QStringLiteral("x_ADVISOR_COMPLETE");
// ADVISOR1, 2, 3, 4, 5, 7 and 9 joined with CR LF (empty lines stay)
QString AdvisorKomplett(fb::Query& q);

// --- the data module -----------------------------------------------------------------------

class TDataModuleSteuerVordrucke
{
public:
    TDataModuleSteuerVordrucke();
    ~TDataModuleSteuerVordrucke();
    TDataModuleSteuerVordrucke(const TDataModuleSteuerVordrucke&) = delete;
    TDataModuleSteuerVordrucke& operator=(const TDataModuleSteuerVordrucke&) = delete;

    fb::Transaction& IB_TransactionSteuerVordrucke() const { return *transaktion_; }
    fb::Query& IBOQueryUSTVA() const { return *ustva_; }
    fb::Query& IBOQueryEUER() const { return *euer_; }
    fb::Query& IBOQueryUSTEKL() const { return *ustekl_; }
    fb::Query& Abfrage(TSteuerTabelle t) const;

    // reads the firm's row and its tax office for the new-row defaults (missing rows leave
    // them empty)
    void FirmaUndFinanzamtLesen();
    // opens the query of the table on the row `id` (none when it does not exist)
    void Oeffnen(TSteuerTabelle t, int id);
    // closes the three queries
    void Schliessen();

    // Fills the open pre-return from the booking records of its period with the chart of
    // the period's year. Throws on database errors and for a year without forms (the
    // caller rolls back).
    void DatenAusBuchungenErmittelnUSTVA();
    // Fills the open profit statement from the booking records of the calendar year `jahr`
    // with that year's chart: 1; -1 after an error, which is shown.
    int DatenAusBuchungenErmittelnEUER(int jahr);

    // the year the open pre-return belongs to (TIMESLICE_YEAR, else the year of DATE_FROM; 0)
    int JahrUSTVA() const;

    // --- rules, run by the queries' callbacks
    void USTVABeforePost(fb::Query& q);
    void EUERBeforePost(fb::Query& q);
    void USTEKLBeforePost(fb::Query& q);
    void USTVANewRecord(fb::Query& q);
    void EUERNewRecord(fb::Query& q);
    void USTEKLNewRecord(fb::Query& q);

    // the firm's values (NAME1 ...) and its tax office as read by FirmaUndFinanzamtLesen
    QString Firma(const char* feld) const { return firma_.Wert(feld); }
    const TFinanzamtDaten& Finanzamt() const { return firma_.Finanzamt; }

private:
    struct Fuellen;
    std::unique_ptr<fb::Transaction> transaktion_;
    std::unique_ptr<fb::Query> ustva_, euer_, ustekl_;
    TSteuerFirmenDaten firma_;
};

// the one instance (null when none exists)
extern TDataModuleSteuerVordrucke* DataModuleSteuerVordrucke;

// the new-row defaults of a pre-return, shared with the pre-return list
void USTVAStandardwerte(fb::Query& q, const TSteuerFirmenDaten& firma);

// Opens the pre-return `id`, fills it from the bookings when asked, shows it and keeps or
// discards the changes: 1 OK, 2 closed after an online update from the ELSTER wizard,
// 0 cancelled, -1 failed (rolled back; a year without forms is named in a message).
int SteuerVordruckAnzeigen_USTVA(int id, bool fuellen);
// The same for the profit statement `id` of the calendar year `jahr` (created when none
// has that ID).
int SteuerVordruckAnzeigen_EUER(int id, bool fuellen, int jahr);
