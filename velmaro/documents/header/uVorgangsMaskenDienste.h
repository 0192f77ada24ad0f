#pragma once
// Services of later subsystems that the address, header and direct-debit screens of the
// document editor call: the payment routines of receivables, the bank-details editor and the
// writers of customers and contacts. Each is filled by its subsystem when that is linked into
// the program; the comment says what an empty slot means.
#include "velmaro/core/data/uUN_Recordtypen.h"

#include <QString>

#include <functional>

namespace fb {
class Query;
class Transaction;
} // namespace fb

struct TVorgangsMaskenDienste
{
    // The payment dialog after a change of an invoice's payment state: the invoice's
    // recomputed PAYSTATE (the state passed in when nothing was recorded). Empty: status.
    std::function<int(int rechnungID, int rechnungsNr, int kundeID, int status, double brutto, const QString& name,
        fb::Transaction& transaktion)>
        Neu_NachZahlungsstatusaenderungInDerRechnung;
    // Deletes the payment group hauptzahlungID (asking first with fragen), recomputes the
    // invoice's state into status and re-checks the linked bank transactions: 1 deleted, 0 not.
    // Empty: 0.
    std::function<int(int hauptzahlungID, int& status, bool fragen, fb::Transaction& transaktion)> LoeschenKomplett;
    // Re-evaluates a booked bank transaction after payments linked to it were deleted: 1, or
    // 255 after an error. Empty: 1.
    std::function<int(fb::Transaction& transaktion, int bankingPaymentID)> BankingPaymentInhaltPruefen;
    // The dunning history of the invoice open in the header: above 0 when it was changed.
    // Empty: 0.
    std::function<int(fb::Query& kopf)> Anzeigen_FormMahnhistory_Aus_Rechnung;
    // The bank-details editor (modus 1: the customer's accounts; without a transaction it
    // works in its own): above 0 when confirmed, kontoID then holds the chosen account.
    // Empty: 0.
    std::function<int(int kundeID, const QString& name, int modus, fb::Transaction* transaktion, int& kontoID, int wert,
        bool blzErgaenzung)>
        BankverbindungenBearbeiten;
    // The intro and closing text dialogs of the open document: above 0 when a text was
    // changed. Empty: 0, nothing is shown.
    std::function<int()> RechungsEinleitungstextBearbeiten;
    std::function<int()> RechungsSchlusstextBearbeiten;
    // Writes a customer from a record (without a transaction in its own, committed): the
    // customer's id, -1 after a failure it showed. Empty: -1.
    std::function<int(fb::Transaction* transaktion, TKundenRecord& kunde)> KundenAnlegen;
    // Writes a contact of a customer the same way: its id, or -1. Empty: -1.
    std::function<int(fb::Transaction* transaktion, const TAnsprechpartnerRecord& kontakt)> AnsprechpartnerAnlegen;
};
TVorgangsMaskenDienste& VorgangsMaskenDienste();
