#pragma once
// Payment rows and the payment state of invoices: the row kinds of MOV_PAYMENTS with their
// generated notes, the payment states of MOV_INVOICES with their texts, and the one routine
// that recomputes an invoice's state from its rows.
#include "platform/rtl/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace fb {
class Transaction;
}

// MOV_PAYMENTS.INVID of an amount that belongs to no invoice (the customer's credit)
constexpr int kGuthabenRechnungID = -100;
// MOV_PAYMENTS.ACCOUNTNOID: cash, and no account
constexpr int kKontoKasse = 0;
constexpr int kKeinKonto = -100;

// the row kinds, MOV_PAYMENTS.FINANCIALACCOUNTING (empty counts as a payment)
enum TZahlungspositionsArt : short {
    zpZahlung = 0, // payment, credit, reversal, cash-book row
    zpSkonto = 1, // cash discount
    zpZuschlag = 2, // surcharge: an overpayment kept on the invoice
    zpProvision = 3, // credit-card commission
    zpBankgebuehr = 4, // bank fee
};

// the payment states, MOV_INVOICES.PAYSTATE
enum TZahlungsstatus : short {
    zsOffen = 10,
    zsTeilweiseBezahlt = 20,
    zsVollstaendigBezahlt = 30,
    zsInPruefung = 40, // set by hand only
    zsUneinbringbar = 50, // set by hand only
};

// "offen", "teilweise bezahlt", ...; empty for an unknown value
QString ZahlungsstatusText(int status);

// The generated notes of the rows; automatisch appends " (automatisch erfasst)".
QString ZahlungNotiz(int rechnungsNr, bool automatisch);
QString SkontoNotiz(int rechnungsNr, bool automatisch);
QString ZuschlagNotiz(int rechnungsNr, bool automatisch);
QString ProvisionNotiz(int rechnungsNr);
QString BankgebuehrNotiz(int rechnungsNr);
QString GuthabenNotiz(); // "Guthaben des Kunden"
QString VerrechnetesGuthabenNotiz(); // "Verrechnetes Guthaben (automatisch erfasst)"
QString RueckbuchungNotiz(const QDate& zahlungsdatum); // "Rückbuchung der Zahlung vom dd.mm.yyyy"
QString RueckbuchungBankgebuehrNotiz(const QDate& zahlungsdatum);

// The state that an invoice total and its paid sum (surcharges left out) give, compared at
// cents: nothing paid (or less) 10, less than the total 20, the total or more 30.
TZahlungsstatus ZahlungsstatusErmitteln(double rechnungsbetrag, double bezahlt);
// What is still open of an invoice total after the paid sum, rounded to cents (a sum of stored
// payments need not be a whole number of cents as a double).
rtl::Money OffenerBetrag(double rechnungsbetrag, double bezahlt);

// Recomputes and stores the payment state of one invoice inside transaktion (never committed
// or rolled back here) and hands it out in status: 1 done, 255 a database error was caught
// (status then holds what was computed so far). Shows the hourglass while it runs.
unsigned char ZahlungsstatusDerRechnungAktualisieren(int rechnungID, int& status, fb::Transaction& transaktion);

// a new row of MOV_PAYMENTS; a null value writes null, an optional column without a value is
// left out of the row
struct TNeueZahlungszeile
{
    int gruppe = 0; // MAINPAYMENTID
    int standort = 0; // LOCATION
    int benutzer = 0; // EDITUSER
    int mitarbeiter = 0; // EMPLID
    std::optional<QString> mitarbeiterName; // EMPLNAME, its first 30 characters
    QDate datum; // PAYDATE
    QDateTime zeitpunkt; // PAYDATE with its time (a movement of the till); when valid it replaces datum
    QVariant kunde, rechnung; // CUSTID, INVID
    double betrag = 0; // AMOUNT
    QVariant art, konto, kassenbuch; // FINANCIALACCOUNTING, ACCOUNTNOID, CASHBOOKID
    QVariant notiz; // NOTES
    std::optional<QVariant> mwst; // VATCODE
};
// appends the row inside transaktion with an ID from MOV_PAYM_PRIMARYKEY and the edit time now;
// the row's ID
int ZahlungszeileEinfuegen(fb::Transaction& transaktion, const TNeueZahlungszeile& zeile);
