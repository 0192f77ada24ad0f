#pragma once
// The engine's second data module, created on first use and kept until the program ends:
// its own transaction and the per-VAT-code totals statements of quotes, orders, invoices
// and purchase orders. The totals routines and the term lookups of the line arithmetic
// live in this unit too.
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <QString>

class TDataModuleVorgangsFunktionen
{
public:
    explicit TDataModuleVorgangsFunktionen(fb::Connection& verbindung);
    TDataModuleVorgangsFunktionen(const TDataModuleVorgangsFunktionen&) = delete;
    TDataModuleVorgangsFunktionen& operator=(const TDataModuleVorgangsFunktionen&) = delete;

    fb::Transaction IB_TransactionVorgangsfunktionen; // snapshot
    // totals statements (bound to the transaction each routine is given)
    fb::Cursor IBOQueryAuftragsSummenJeMwst;
    fb::Cursor IBOQueryRechnungsSummenJeMwst;
    fb::Cursor IBOQueryRechnungSummeRohgewinn;
    fb::Cursor IBOQueryBestellungSummenJeMwst;

    // Copies of a document with its lines as new rows of the same tables, column by column
    // (a column added later is copied too), dated today with the source's lead times. With a
    // transaction the copy is written in it and left to the caller (a failure undoes only the
    // copy's rows); without one it is committed in IB_TransactionVorgangsfunktionen. 1 done
    // (neueID the copy); 255 the source is missing, has no lines or the copy failed (shown).
    // A quote or order; inAuftrag makes an order of a quote (the order defaults of today, the
    // quote marked as converted); negieren gives the credit copy with negated quantities.
    int MOV_ORDER_Kopieren(fb::Transaction* transaktion, bool inAuftrag, int quelleID, int& neueID, bool negieren);
    // a purchase order: not delivered, not issued
    int MOV_PURCHASE_Kopieren(fb::Transaction* transaktion, int quelleID, int& neueID);
    // a letter (it has no lines)
    int MOV_LETTER_Kopieren(fb::Transaction* transaktion, int quelleID, int& neueID);
};

// the one instance, created on first use
extern TDataModuleVorgangsFunktionen* DataModuleVorgangsFunktionen;
// creates the instance when there is none; a failure shows "Fehler beim Erzeugen von
// DataModuleVorgangsFunktionen!" with the error and answers false
bool DataModuleVorgangsFunktionenBereitstellen();
// frees the instance (program end)
void DataModuleVorgangsFunktionenFreigeben();

// The copies through the one instance (created when missing): 1 done, 255 failed.
int AngebotOderAuftragKopieren(fb::Transaction* transaktion, int quelleID, int& neueID, bool negieren);
int AngebotInAuftragKopieren(fb::Transaction* transaktion, int angebotID, int& auftragID);
int BestellungKopieren(fb::Transaction* transaktion, int bestellungID, int& neueID);
int BriefKopieren(fb::Transaction* transaktion, int briefID, int& neueID);

// The totals of a quote or order, an invoice and a purchase order, rounded to cents per
// VAT code (invoices per line), gross rounded to 0.05 with the Swiss setting. 1 done; 255
// after showing the error (the out values are then not set).
int SummenBerechnen_AngebotAuftrag(fb::Transaction& transaktion, int auftragID, bool mwstFrei, double& mwst1,
    double& mwst2, double& netto, double& brutto, double& rohgewinn);
int SummenBerechnen_Rechnung(fb::Transaction& transaktion, int rechnungID, bool mwstFrei, double& mwst1, double& mwst2,
    double& netto, double& brutto, double& rohgewinn);
int SummenBerechnen_Bestellung(fb::Transaction& transaktion, int bestellungID, bool mwstFrei, double mwstSatz1,
    double mwstSatz2, double& mwst1, double& mwst2, double& netto, double& brutto);

// The credit limit of a customer (negative: none) and, for a limit of 0 or more, the amount of
// it still free: the limit less the gross totals of the customer's invoices other than
// ausgenommeneRechnung (-1: none) less his payments not on that invoice. The sums are read in
// transaktion (none: the main transaction). 1 done; 255 after showing the error.
int KundeFreierBetrag(fb::Transaction* transaktion, int kundeID, int ausgenommeneRechnung, double& limit, double& frei);

// the ID of the delivery term (art 1) or payment term (other kinds) whose label equals the
// name in any letter case; without one the default term of the options when wanted; -1000
// when none (also after an error). Without a transaction the document transaction is used.
int KonditionNachNamenErmitteln(fb::Transaction* transaktion, int art, const QString& name, bool standardGewuenscht);
// the default delivery term (art 1) or payment term of a customer (partnerArt 1) or
// supplier; -1000 when the partner is missing or after an error
int StandardKonditionZuIDHolen(fb::Transaction* transaktion, int art, int partnerArt, int partnerID);

// The delivery code of the order numbered auftragsNr as a line of the delivery note
// lieferscheinID prints it: "F" nothing delivered yet, "T" partly delivered or delivered
// completely by a later note, "V" delivered by this note alone, "R" the rest delivered by this
// note; "FE" after an error.
void LieferstatusAuftragDerLieferscheinPosition(
    fb::Transaction& transaktion, int lieferscheinID, int auftragsNr, QString& code);
