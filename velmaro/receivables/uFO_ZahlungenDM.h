#pragma once
// Statement-line links of payment groups: every payment group booked on an own bank account
// is mirrored by one line of MOV_BANKINGPAYMENTS; the routines here create such a line,
// re-evaluate lines after their payment rows changed, and answer two paid-sum questions.
//
// Every routine takes a transaction or none. Given one, all its statements run in it and it
// neither commits nor rolls back; given none, they run in the module's own snapshot
// transaction, committed on success and rolled back on failure.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <QDate>
#include <QList>
#include <QString>

// the payment text of the lines made from payment groups
inline const QString kZahlungAutomatischErfasst = QStringLiteral("Zahlung automatisch erfasst");

// The data module: its own transaction and the statements of the links, on the main
// connection. Made by the first routine that runs and kept until it is freed.
class TFO_ZahlungenDM
{
public:
    explicit TFO_ZahlungenDM(fb::Connection& verbindung);
    TFO_ZahlungenDM(const TFO_ZahlungenDM&) = delete;
    TFO_ZahlungenDM& operator=(const TFO_ZahlungenDM&) = delete;

    fb::Connection& Verbindung() const { return verbindung_; }

    fb::Transaction IB_TransactionZahlungen; // concurrency (snapshot)
    fb::Query IBOQueryMOV_BANKINGPAYMENTS; // live, one line by ID
    fb::Cursor IBOQueryKundenNrName;
    fb::Cursor IBOQueryMOV_PAYMENTSGruppiert; // the counted rows of a group, per date, account and line
    fb::Statement IBOQueryUpdatePayments; // links a group's rows on an account to a line
    fb::Statement IBOQueryMOV_PAYMENTSEnthalten; // rows of any kind linked to a line
    fb::Statement IBOQueryMOV_PAYMENTSEnthaltenBetrag; // their amount, kinds 1, 3 and 4 left out
    fb::Statement IB_CursorBereitsGezahlterBetrag_Hauptzahlung;
    fb::Statement IB_CursorBereitsGezahlterBetrag_Rechnung;

    // points every statement at transaktion (none: the module's own)
    fb::Transaction& TransaktionWaehlen(fb::Transaction* transaktion);
    // closes the statements that may hold a cursor
    void Schliessen();

    // true with CUSTNO and NAME1 of the customer, false when there is none
    bool KundenNrNameHolen(int kundeID, int& kundenNr, QString& name);

private:
    fb::Connection& verbindung_;
};

// The one instance, made on the main data module's connection when needed; nullptr when
// it cannot be made ("Fehler beim Erzeugen von FO_ZahlungenDM!" has then been shown).
TFO_ZahlungenDM* FO_ZahlungenDM();
// Frees the instance (before the main connection goes).
void FO_ZahlungenDMFreigeben();

// Writes one statement line: updates the line zeilenID when it exists, else inserts one and
// hands its id out in zeilenID. A line retrieved from the bank (its text is not the one of
// lines made here) keeps its account, dates, receiver, text and amount; only its category and
// editor are written. Errors pass to the caller. Result 1.
unsigned char BankingPaymentErstellen(fb::Transaction* transaktion, int kontoID, const QString& empfaenger,
    int& zeilenID, const QString& zahlungstext, const QString& kategorie, int kundeID, double betrag,
    const QDate& buchungsdatum);

// Creates or refreshes the line of one payment group and links the group's rows on an
// account to it; a second group (above 0) is linked to the same line. 1 with the line's id in
// zeilenID; 255 when the group has no counted row on an own account (a cash payment) or on
// failure (nothing written).
unsigned char BankingPaymentZuMainPaymentIDErstellen(
    fb::Transaction* transaktion, int hauptzahlungID, int hauptzahlungID2, int& zeilenID);

// Re-evaluates category and assignment state of one line after its payment rows changed;
// a line of no account (-100) without rows is deleted. 1, or 255 when the line does not exist
// or on failure.
unsigned char BankingPaymentInhaltPruefen(fb::Transaction* transaktion, int zeilenID);

// BankingPaymentInhaltPruefen for each line in order, all in one transaction: 1, or 255 at
// the first line that fails (the own transaction is then rolled back).
unsigned char BankingPaymentsAktualisieren(fb::Transaction* transaktion, const QList<int>& zeilenIDs);

// The amount of the payment rows linked to a line, kinds 1, 3 and 4 left out, rounded to
// cents; 0 without rows, -1 on failure.
double BereitsGezahltenBetragZurHauptzahlungErmitteln(fb::Transaction* transaktion, int zeilenID);

// The amount of the payment rows of an invoice (surcharges only with mitZuschlag), not
// rounded; 0 without rows, -1 on failure.
double BereitsGezahltenBetragZurRechnungErmitteln(fb::Transaction* transaktion, int rechnungID, bool mitZuschlag);
