#pragma once
// Direct debits of invoices: the due debits, the banking record of a debit carried out, the
// customer accounts that allow one collection only, the lines of the payment file of the
// outside banking program and the deletion of an executed job.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace fb {
class Transaction;
}

// the state of a debit in the lists
enum TLastschriftStatus { lsNichtVerarbeitet = 10, lsWeitergeleitet = 20, lsAusgefuehrt = 30 };
// how a debit can be carried out: 0 not (faulty bank data), 1 printed list, 2 and above
// electronically (the processing kind of the own account)
enum TAusfuehrung { afNichtMoeglich = 0, afAusdruck = 1, afElektronisch = 2 };
// the processing kinds of an own account
enum TEinzugsVerarbeitung { evDruck = 1, evBankingSoftware = 2, evDTAUS = 3, evBankingEngine = 4 };
// "Lastschrift" or "Abbuchung"
enum TEinzugsart { eaLastschrift = 0, eaAbbuchung = 1 };

// One debit of the lists (the fields of the due list, in its order).
struct TLastschrift
{
    bool TMPSELECT = false;
    int INVID = 0, CUSTID = 0, INVNO = 0;
    int STATE = lsNichtVerarbeitet;
    int EXECUTEKIND = afAusdruck;
    int DEBITKIND = eaLastschrift;
    QDate EXECDATE, BANKINGDATE;
    QString NAME1, NAME2, CITY, COUNTRY;
    QString ACCNAME, ACCNO, BANKNAME, BANKCODE;
    QString DESCRIPTION1, DESCRIPTION2;
    int ATTEMPNO = 1;
    double BANKCHARGE = 0;
    double AMOUNT = 0;
};

// The invoices due for collection by direct debit on `heute`, by collection date: issued
// and not fully paid, payment term of kind 3, fewer failed attempts than the term repeats.
// Reads in the transaction (the main one when null).
QList<TLastschrift> FaelligeLastschriften(const QDate& heute, fb::Transaction* transaktion = nullptr);

// the purpose line with "<RENR>", "<REDAT>" ("dd.mm.yy") and "<KDNR>" filled in
QString VerwendungszweckFuellen(const QString& zeile, int rechnungsNr, const QDate& rechnungsDatum, int kundennummer);

// One own bank account as the run reads it.
struct TEigenesKonto
{
    int ID = 0;
    QString LABEL, CUSTNAME, BANKCODE, CUSTACCNO, BANKNAME;
    int OPERATIONKIND = evDruck;
    QString CONNECTKIND; // the access kind of the banking engine
    QString ONLINEPARAM_NAME[4], ONLINEPARAM_VALUE[4];
};
// the own bank accounts (kind 2) in the order of their ids
QList<TEigenesKonto> EigeneKonten(fb::Transaction& transaktion);

// Writes the banking record of a debit carried out (kind 1 debit or 2 transfer, state 30) for
// the job and the own account: its id.
int BankingRecordAnlegen(
    int jobID, const TLastschrift& lastschrift, int eigenesKonto, fb::Transaction& transaktion, int art = 1);
// the next value of a generator
int GeneratorWert(const char* generator, fb::Transaction& transaktion);

// Sets the state of the customer's bank accounts with that number and bank code that allow
// one collection only: 1, or -1 on a database error.
int EinmaligenEinzugPruefen(
    const QString& kontonummer, const QString& bankleitzahl, int kundeID, int status, fb::Transaction& transaktion);

// Deletes the job with every payment group it booked (the invoices get their states back)
// and sets the one-collection accounts of its payers active again, in one transaction of
// the main connection that does not wait for rows other users hold. Errors pass on; nothing
// is then changed.
void JobLoeschen(int jobID);

// ---- the payment file of the outside banking program
extern const QString kZahlungsdateiKopf;
// one line of the file: the own account and the debit (due date "DD.MM.YY", amount always
// with a decimal comma, quotes inside quoted values doubled), ending with ";"
QString ZahlungsdateiZeile(const TEigenesKonto& konto, const TLastschrift& lastschrift, const QString& waehrung);
// the path with its first "<MANDANT>" replaced by the client database's number
QString ZahlungsdateiPfad(QString pfad, int mandant);
