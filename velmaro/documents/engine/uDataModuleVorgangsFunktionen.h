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
    fb::Cursor IBOQueryAuftragsSummeRohgewinn;
    fb::Cursor IBOQueryRechnungsSummenJeMwst;
    fb::Cursor IBOQueryRechnungSummeRohgewinn;
    fb::Cursor IBOQueryBestellungSummenJeMwst;
};

// the one instance, created on first use
extern TDataModuleVorgangsFunktionen* DataModuleVorgangsFunktionen;
// creates the instance when there is none; a failure shows "Fehler beim Erzeugen von
// DataModuleVorgangsFunktionen!" with the error and answers false
bool DataModuleVorgangsFunktionenBereitstellen();
// frees the instance (program end)
void DataModuleVorgangsFunktionenFreigeben();

// The totals of a quote or order, an invoice and a purchase order, rounded to cents per
// VAT code (invoices per line), gross rounded to 0.05 with the Swiss setting. 1 done; 255
// after showing the error (the out values are then not set).
int SummenBerechnen_AngebotAuftrag(fb::Transaction& transaktion, int auftragID, bool mwstFrei, double& mwst1,
    double& mwst2, double& netto, double& brutto, double& rohgewinn);
int SummenBerechnen_Rechnung(fb::Transaction& transaktion, int rechnungID, bool mwstFrei, double& mwst1, double& mwst2,
    double& netto, double& brutto, double& rohgewinn);
int SummenBerechnen_Bestellung(fb::Transaction& transaktion, int bestellungID, bool mwstFrei, double mwstSatz1,
    double mwstSatz2, double& mwst1, double& mwst2, double& netto, double& brutto);

// The credit limit of a customer (negative: none) and, for a limit of 0 or more, the part of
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
