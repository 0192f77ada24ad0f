#pragma once
// The services of later subsystems that the sales-document engine calls: one slot each,
// filled by that subsystem's registration when it is linked into the program.
#include "velmaro/documents/engine/uVorgangsMeldung.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace fb {
class Transaction;
}

// Services of later subsystems that the engine calls. Each is filled by its subsystem
// when that is linked into the program; the comment says what an empty slot means.
struct TVorgaengeDienste
{
    // The formula interpreter: evaluates formel with the variables bound (names and values
    // of equal number); 1 evaluated (wert holds the value), 252 an error of the formula,
    // 254 names and values differ in number, 255 an exception (meldung holds its text).
    // Empty: 255.
    std::function<int(const QStringList& namen, const QList<double>& werte, const QString& formel,
        QString& ergebnisText, QString& meldung, double& wert)>
        Rechnen;
    // The net purchase price per unit of an article from a supplier for a quantity, read in
    // transaktion (none: the main transaction); -1 after an error (shown). Empty: -1.
    std::function<double(fb::Transaction* transaktion, int artId, int lieferantId, double menge)> ArtikelpreisErmitteln;
    // The purchase-order window: enables its actions "Komplettlieferung" and
    // "Teillieferung..." when goods can be received, disables them otherwise. Empty: no
    // such window is shown.
    std::function<void(bool wareneingangMoeglich)> BestellungLieferaktionenFreigeben;
    // The origin dialog of receivables: the own bank account (0 cash) that received a
    // payment, with vorgabe preselected; -1 when cancelled. Empty: -1.
    std::function<int(int vorgabe)> ZahlungsherkunftAuswaehlen;
    // Records the bank-account side of the payment groups just booked in transaktion.
    // Empty: nothing is recorded.
    std::function<void(fb::Transaction& transaktion, int gruppe1, int gruppe2)> BankingPaymentZuMainPaymentIDErstellen;
    // Re-evaluates the statement lines whose payment rows changed (after an invoice was
    // deleted) in transaktion: 1, or 255 at the first line that failed. Empty: 1, nothing done.
    std::function<int(fb::Transaction& transaktion, const QList<int>& zeilen)> BankingPaymentsAktualisieren;
    // The stock issues of a delivery note, booked in transaktion without messages: -1 failed,
    // anything else done. Empty: no stock is booked.
    std::function<int(fb::Transaction& transaktion, int lieferscheinID, int lieferscheinNr, const QDateTime& datum)>
        LagerbewegungenAusLieferscheinErzeugen;
    // Prints a delivery note through the print dialog (refresh goes to its in-use probe).
    // Empty: nothing is printed.
    std::function<void(int lieferscheinID, bool refresh)> LieferscheinDrucken;
    // Prints an invoice through the print dialog with a preview. Empty: nothing is printed.
    std::function<void(int rechnungID)> RechnungDrucken;
    // The question how an order is to be delivered and invoiced ("Auswahl..."): 0 cancelled,
    // 1 delivery note, 2 delivery note and invoice, 3 as 2 with the note printed, 4 partial or
    // collective delivery. Empty: 0.
    std::function<int()> Anzeigen_FormMeldungKomplettlieferung;
    // Copies a quote into a new order in transaktion (the quote is marked converted) and gives
    // its ID. Empty: the engine's own copy.
    std::function<void(fb::Transaction& transaktion, int angebotID, int& auftragID)> AngebotInAuftragKopieren;
    // The purchase proposals for an order (fragen: the user is asked first): 1 written, 128 to
    // 255 failed (the error was shown), anything else nothing written. Empty: none.
    std::function<int(int auftragID, fb::Transaction& transaktion, bool fragen)> BestellVorschlagAusAuftragErzeugen;
    // The complete goods receipt of a purchase order in transaktion (meldungen: the success,
    // no-lines and failure boxes): 1 received, 0 the order has no lines, -1 failed; the
    // caller commits on 1. Empty: no goods can be received.
    std::function<int(int bestellungID, bool meldungen, fb::Transaction& transaktion)> BestellungKomplettlieferung;
    // The partial-delivery dialog for an order; 0 when it was cancelled. Empty: 0.
    std::function<int(int auftragID, int lieferscheinID, const QString& aufrufer)> Teillieferung;
    // The lists that open a document in their editor. Empty: nothing is shown.
    std::function<void(int auftragID)> FrameAuftraegeAuftragAnzeigen;
    std::function<void(int lieferscheinID)> FrameLieferscheineNeuenLieferscheinAnzeigen;
    std::function<void(int rechnungID)> FrameRechnungenRechnungAnzeigen;
    // The print windows of the dunning letters per invoice and per customer account: they
    // read the report record (inside the document transaction); 1 the letters went out, 0 none
    // did (preview closed, print cancelled), anything else an error. Empty: no letter can be output.
    std::function<int(bool vorschau)> Vorgangsdruck_MahnungenOffeneRechnungen;
    std::function<int(bool vorschau)> Vorgangsdruck_MahnungenKundenKonten;
    // The document editors of the open document (its header query and report record): 1 OK,
    // 20 or 21 OK with the editor's first or second follow-up, anything else cancelled; an
    // editor may commit the document transaction itself (printed and issued from its page
    // view). Empty: cancelled.
    std::function<int()> AngebotZeigen, AuftragZeigen, LieferscheinZeigen, RechnungZeigen, BriefZeigen;
    // The print windows of the open document: preview shows the page view, else dialog prints
    // with the printer dialog, else without; speichern prints with issue and save. 1 done, 255
    // failed. Empty: 255.
    std::function<int(bool vorschau, bool dialog, bool speichern)> Vorgangsdruck_Angebot, Vorgangsdruck_Auftrag,
        Vorgangsdruck_Lieferschein, Vorgangsdruck_Rechnung, Vorgangsdruck_RechnungAlsLieferschein;
    // The purchase-order window of the engine's open purchase order: 1 OK, 20 partial goods
    // receipt, 21 complete goods receipt, anything else cancelled. Empty: cancelled.
    std::function<int()> BestellungZeigen;
    // The print window of the open purchase order (preview, else printed with or without the
    // printer dialog): 1 done, anything else failed. Empty: failed.
    std::function<int(bool vorschau, bool dialog)> Vorgangsdruck_Bestellung;
    // The stock-movement dialog for a partial goods receipt of the purchase order in
    // transaktion: 1 saved, 0 cancelled, 255 an error. Empty: 0.
    std::function<int(int artikelID, int bestellungID, fb::Transaction& transaktion)> LagerbewegungenNeu;
    // The choice of the supplier's purchase order to extend ("Bestellung auswählen..."): its
    // ID, 0 for a new order, -1 cancelled. Empty: 0.
    std::function<int(int lieferantID)> BestellungAuswahlAnzeigen;
    // The series dialogs of a recurring invoice: a new series on the base invoice, and the
    // series with this ID, in transaktion (none: their own). Above 0 when saved. Empty: 0.
    std::function<int(int rechnungID, fb::Transaction* transaktion)> VorgangSerieNeu;
    std::function<int(int serieID, fb::Transaction* transaktion)> VorgangSerieBearbeiten;
    // The routing sheets of an order, read in transaktion. Empty: none can be printed.
    std::function<void(int auftragID, fb::Transaction& transaktion)> LaufzettelDrucken;
    // A message the engine has for the user in the middle of its work, which goes on after it
    // (a document text with a block not closed while the print record is filled): shown in
    // the box the record names. Empty: written to the log.
    std::function<void(const TVorgangsMeldung& meldung)> MeldungZeigen;
    // A question or hint of the engine (VorgangFragen): the answer given. Empty: written to
    // the log and answered with its escape answer, as a program without windows answers a box.
    std::function<TVorgangsFrage::Antwort(const TVorgangsFrage& frage)> Fragen;
    // The hourglass while the engine works (VorgangWarten): a guard that shows it and puts
    // back the cursor that was before when it goes. Empty: nothing shown.
    std::function<std::shared_ptr<void>()> Warten;
};
TVorgaengeDienste& VorgaengeDienste();

// Tells the user through VorgaengeDienste().MeldungZeigen (a program without windows: the log).
void VorgangMelden(const TVorgangsMeldung& meldung);
// The program's standard message box with text (what MeldungAnzeigen shows).
void VorgangMelden(const QString& text);
// Asks through VorgaengeDienste().Fragen; without a window the log and the escape answer.
TVorgangsFrage::Antwort VorgangFragen(const TVorgangsFrage& frage);
// The escape answer of a question after the rules above.
TVorgangsFrage::Antwort VorgangFrageEscape(const TVorgangsFrage& frage);
// Shows the hourglass until the returned guard goes (VorgaengeDienste().Warten).
[[nodiscard]] std::shared_ptr<void> VorgangWarten();
