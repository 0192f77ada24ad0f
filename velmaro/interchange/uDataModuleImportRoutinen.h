#pragma once
// Customers, suppliers, their contacts and customer bank accounts written from records that
// did not come through the partner forms (typed document addresses, web-shop buyers, mail
// client contacts, purchase-order addresses), the allocation of customer and supplier
// numbers, and the renumbering of customers below a limit.
//
// Transaction rule of every routine that takes one: with a caller's transaction the routine
// works in it and neither commits nor rolls back. Without one it works in the module's own
// import transaction on the main connection, commits it at the end and rolls it back after
// a failure. All routines show their own messages and never raise.
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uUN_Recordtypen.h"

#include <QString>

class TDataModuleImportRoutinen
{
public:
    TDataModuleImportRoutinen();
    ~TDataModuleImportRoutinen();
    TDataModuleImportRoutinen(const TDataModuleImportRoutinen&) = delete;
    TDataModuleImportRoutinen& operator=(const TDataModuleImportRoutinen&) = delete;

    // The next customer number: option 1 in an empty table, else the larger of option 1 and
    // the highest number + 1, over the rows the given transaction sees and the committed
    // rows of every workstation. Holds the customer number lock until that transaction ends.
    // -1 after a failure.
    int KundennummerErmitteln(fb::Transaction* transaktion);
    // the same for suppliers with option 2 and BAS_SUPPLIER
    int LieferantennummerErmitteln(fb::Transaction* transaktion);

    fb::Transaction IB_TransactionImport; // concurrency, on the main connection
};

// The module's instance, created on first use and kept until the process ends; nullptr when
// it could not be created (the message was shown).
TDataModuleImportRoutinen* DataModuleImportRoutinen();
// ends the instance (before the main data module it works on goes)
void DataModuleImportRoutinenFreigeben();

// Writes a customer: ID -32768 finds the row by CUSTNO, 1 or more updates that row, any other
// value makes a new one (CUSTNO 0 takes the next number). Writes its bank account and
// contacts too and copies the new IDs into the record. The customer ID; 0 when ID is -32768
// and CUSTNO below 1; -2 when the row to update does not exist; -1 after a failure.
int KundenAnlegen(fb::Transaction* transaktion, TKundenRecord& kunde);
// A customer contact (ID 1 or more updates, otherwise new for OWNERID). Its ID, -2, -1.
int AnsprechpartnerAnlegen(fb::Transaction* transaktion, const TAnsprechpartnerRecord& kontakt);
// Writes a supplier like KundenAnlegen (SUPPNO, option 2, one main contact, no bank account).
int LieferantenAnlegen(fb::Transaction* transaktion, TLieferantenRecord& lieferant);
// A supplier contact (OWNERID = the supplier's ID). Its ID, -2, -1.
int LieferantenAnsprechpartnerAnlegen(fb::Transaction* transaktion, const TAnsprechpartnerRecord& kontakt);
// Adds one bank account of kind 1 to a customer; texts holding the not-given marker stay
// empty. The new account's ID, -1 after a failure.
int BankverbindungAnlegen(fb::Transaction* transaktion, const QString& inhaber, const QString& kontonummer,
    const QString& bankname, const QString& bankleitzahl, int kundeId);
// Gives every customer numbered below grenze the next free number, one commit per customer,
// renames the customer's documents folder along and writes "old;new" lines to KundenNO.txt
// in the program folder. -1 after a failure, else the number of customers renumbered.
int KundenNummerNeuSetzen(int grenze);
