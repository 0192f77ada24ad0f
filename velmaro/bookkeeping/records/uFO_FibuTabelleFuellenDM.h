#pragma once
// The booking-record generator: turns the locked invoices, the customer payments and the
// cash-book and bank entries of a period into booking records (MOV_FINACC_ACCRECORDS) and
// the debtors involved into debtor records (MOV_FINACC_DEBTCRED), with the standard
// accounts of the bookkeeping settings. A run deletes the unexported rows and writes the
// new set in one transaction; any error rolls the whole run back. Every row of a payment or
// cash-book entry carries its PAYMENTID, every row of an invoice its INVID, so that an
// exported document is known.
//
// Amounts are computed in whole cents, so that net and VAT of a row add up to its gross
// amount and the pieces of a split add up to the payment.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace fb {
class Cursor;
class Transaction;
} // namespace fb

// one invoice's share of one VAT code and one set of article revenue accounts (for codes 0,
// 1 and 2), in cents: the net amount of the invoice's own lines, the VAT of the code as the
// invoice stores it, split over the shares of the code by their net amounts
struct TRechnungsAnteil
{
    int code = 0;
    int konto[3] {};
    qint64 netto = 0, mwst = 0;
    qint64 brutto() const { return netto + mwst; }
};

// an invoice as it books: its shares and the totals it stores, in cents
struct TRechnungsBuchung
{
    QList<TRechnungsAnteil> anteile;
    bool mitMwSt = false; // the invoice charges VAT (its gross total differs from its net total)
    qint64 gespeichertNetto = 0, gespeichertBrutto = 0;
    qint64 netto() const;
    qint64 brutto() const;
    // the shares add up to the stored totals
    bool stimmt() const { return netto() == gespeichertNetto && brutto() == gespeichertBrutto; }
};

// one booking row in memory; -1: not set, a null amount is flagged
struct TDatensatzZahlungsEingang
{
    int ID = -1, LOCATION = -1, INSERTUSER = -1;
    QDateTime INSERTDATE;
    int EDITUSER = -1;
    QDateTime EDITDATE, EXPORT_DATE;
    int EXPORT_JOBNO = -1;
    QDateTime ACCOUNTING_DATE;
    int ACCOUNTINGID = -1, ACCOUNTNO = -1, CONTRA_ACCOUNTNO = -1, INVID = -1, PAYMENTID = -1;
    QString ACCOUNTING_TEXT, REFERENCENO;
    double AMOUNTNET = 0;
    bool AMOUNTNET_NULL = true;
    double AMOUNTGROSS = 0;
    bool AMOUNTGROSS_NULL = true;
    int DATEVVATKEY = -1, DATEVUSE = -1;
    QString VATID;
};

class TFO_FibuTabelleFuellenDM
{
public:
    TFO_FibuTabelleFuellenDM();
    ~TFO_FibuTabelleFuellenDM();
    TFO_FibuTabelleFuellenDM(const TFO_FibuTabelleFuellenDM&) = delete;
    TFO_FibuTabelleFuellenDM& operator=(const TFO_FibuTabelleFuellenDM&) = delete;

    fb::Transaction& IB_TransactionFibuTabelle() const { return *transaktion_; }

    // the accounts of the settings (copied from the application parameters)
    int KontoErloese[5] {}; // VAT codes 0 .. 4
    int KontoDebitor = 0;
    int KontoMwSt[5] {}; // codes 1 .. 4
    int KontoVorsteuer[5] {}; // codes 1 .. 4
    int KontoKasse = 0, KontoSkonti = 0, KontoZuschlaege = 0, KontoKreditkarten = 0, KontoBankgebuehren = 0;
    QDate ZeitraumVon, ZeitraumBis; // the end is exclusive
    // documents entered late, dated inside an exported stretch before the period: their
    // first day and the day after their last (an empty stretch when both equal ZeitraumVon)
    QDate NachtragVon, NachtragBis;
    bool DebitorenUebergeben = false;
    QStringList Einstellungsmeldungen, Kontenplanmeldungen, Verarbeitungsmeldungen;

    // reads the parameters into the state
    void ParameterUebernehmen();
    // sets NachtragVon and NachtragBis: from the first of the month of the earliest booking
    // exported in the year of the period or the year before, up to the later of the last
    // exported booking and `exportiertBis` (the end of the last export), never into the period
    void NachtraegeErmitteln(const QDate& exportiertBis);
    void EinstellungenPruefen(bool rechnungen, bool bank, bool kasse);
    void KontenplanPruefen(bool rechnungen, bool bank, bool kasse);

    // 1, -2 data errors, -1 exception; an invoice whose bookings would not add up to its
    // stored net and gross totals gets none and is named in the processing messages
    int FuelleRechnungsdaten();
    int FuelleZahlungseingaenge(bool bank, bool kasse);
    int DebitorUebergeben(int konto); // 1 written, 0 not; throws on database errors
    void AlleDebitorenUebergeben();

    bool KontenFunktion(int konto, bool& automatik, int& ustCode);
    bool KontenAutomatik(int konto);
    bool NichtAbziehbarenAnteilErmitteln(int konto, double& prozent, int& anteilKonto);
    int HoleFibuKontonummerDesGeldkontos(int geldkontoId);
    int HoleStandardErloesKontoZuMehrwertSteuerSatzCode(int code, int art) const;
    int HoleIstVersteuerungsErloesKontoZuMehrwertSteuerSatzCode(int code, int art) const;

    static void BuchungsDatensatzInitialisieren(TDatensatzZahlungsEingang& d);
    // the stored row `id` into the record
    void DatensatzZahlungsEingangKopieren(int id, TDatensatzZahlungsEingang& d);
    // checks and writes the record; true when written, with the new ID in the record
    bool BuchungsDatensatzSchreiben(TDatensatzZahlungsEingang& d);
    bool Pruefe_Datensatz_MOV_FINACC_ACCRECORDS(const TDatensatzZahlungsEingang& d);

    // the cash-basis transfer of a paid share of an invoice; 1 rows written, 0 nothing to
    // split, -2 a transfer row failed its check
    int ErzeugeDatensaetzeZahlungsEingangIstVersteuerung(
        const TDatensatzZahlungsEingang& zahlung, bool richtung, int splitKonto);

    int NeueBuchungsID();

    // the shares of invoice `rechnung` from its own lines (MOV_INVOICES_POSITIONS) and the
    // VAT and totals stored with it; an invoice is booked from these alone
    TRechnungsBuchung RechnungsAnteile(int rechnung);

    // a discount of `betrag` cents on invoice `rechnung` split by the gross amounts of the
    // invoice's VAT rates: DATEV key and cents of each share, adding up to `betrag`
    // (`schluessel`: the key of a rate the keys do not cover)
    QList<std::pair<int, qint64>> SkontoAnteile(int rechnung, qint64 betrag, int schluessel);

private:
    double satz(int code) const;
    void pruefblock(const QString& ueberschrift, const QStringList& zeilen);
    int debitorFuer(const QString& debitorNummer, const char* meldung);

    std::unique_ptr<fb::Transaction> transaktion_;
};

// A current booking year without a chart of accounts: asks whether the chart of the latest
// earlier year is to be taken over, as the chart window does, and copies it on "Ja"; true
// when it was taken over.
bool KontenplanDesBuchungsjahresAnbieten();

// Generates the records of the period [von, bis] (both days inclusive) for the chosen kinds:
// 1 committed, -1 failed (the errors were shown, nothing changed). A document whose bookings
// were exported once is left out, whatever the period; one entered late with a date inside
// the stretch already exported (this year or the last) is taken into this run.
// A booking year without a chart is offered the chart of an earlier year first.
short FibuTabelleFuellen(bool rechnungen, bool bank, bool kasse, const QDate& von, const QDate& bis, bool debitoren);
