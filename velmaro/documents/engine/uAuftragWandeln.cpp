/*
 * Turns a quote into an order and takes a quote or order on to a delivery note, an invoice or a
 * partial delivery, as the user chooses. Both functions work in the engine's document transaction
 * and first check that nobody else is editing the record. AuftragAusAngebotGenerieren has no
 * commit of its own, so its caller decides whether the new order stays. Dialogs and displays are
 * reached through VorgaengeDienste, whose entries may be unset and are tested before use.
 */
#include "velmaro/documents/engine/uAuftragWandeln.h"

#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

namespace {

const QString InBearbeitung = QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!");

} // namespace

// Returns 1 on success and 255 on failure. The type is unsigned, so callers must compare with 1
// and not test for a negative value. auftragID is filled by the copy step.
unsigned char AuftragAusAngebotGenerieren(int angebotID, int& auftragID, bool zeigen)
{
    constexpr unsigned char Erledigt = 1, Fehler = 255;
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    if (e.AuftragDatenSatzInBearbeitung(angebotID, &e.IB_TransactionVorgang, true)) {
        VorgangMelden(InBearbeitung);
        return Fehler;
    }
    try {
        const TVorgaengeDienste& d = VorgaengeDienste();
        // A registered service takes the place of the engine's own copy function. It can report
        // failure only by an exception, while the engine's function also does so by its result.
        if (d.AngebotInAuftragKopieren)
            d.AngebotInAuftragKopieren(e.IB_TransactionVorgang, angebotID, auftragID);
        else if (AngebotInAuftragKopieren(&e.IB_TransactionVorgang, angebotID, auftragID) != Erledigt)
            return Fehler;
        // This has to follow the copy, since it needs the new order's ID, and it works in the same
        // transaction as the copy.
        if (d.BestellVorschlagAusAuftragErzeugen)
            d.BestellVorschlagAusAuftragErzeugen(auftragID, e.IB_TransactionVorgang, true);
        if (zeigen && d.FrameAuftraegeAuftragAnzeigen)
            d.FrameAuftraegeAuftragAnzeigen(auftragID);
        return Erledigt;
    } catch (const std::exception&) {
        // the caller reports that no order was made
        return Fehler;
    }
}

int Auftrag_LieferscheinRechnungErstellen(int id, bool angebot)
{
    constexpr int Abgebrochen = 0, Fehlgeschlagen = -1;
    constexpr int NurLieferschein = 1, MitRechnung = 2, MitRechnungUndDruck = 3, Teillieferung = 4;
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Transaction& t = e.IB_TransactionVorgang;
    const TVorgaengeDienste& d = VorgaengeDienste();
    if (e.AuftragDatenSatzInBearbeitung(id, &t, true)) {
        VorgangMelden(InBearbeitung);
        return Fehlgeschlagen;
    }
    // Without a registered dialog the choice counts as cancelled, so nothing is converted or
    // delivered.
    const int wahl = d.Anzeigen_FormMeldungKomplettlieferung ? d.Anzeigen_FormMeldungKomplettlieferung() : Abgebrochen;
    if (wahl == Abgebrochen) {
        t.refresh(false);
        return Abgebrochen;
    }
    // A choice above 4 is handed back untouched, before any work is done, and is left to the
    // caller.
    if (wahl > Teillieferung)
        return wahl;

    // the work of the choice is committed only when all of it succeeded
    auto fehlgeschlagen = [&t] {
        if (t.started())
            t.rollback();
        return Fehlgeschlagen;
    };
    // An order is worked on under its own ID; for a quote the conversion replaces this value with
    // the new order's ID.
    int auftragID = id;
    if (angebot && AuftragAusAngebotGenerieren(id, auftragID, false) != 1) {
        VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
            .titel = QStringLiteral("Auftrag erstellen..."),
            .text = QStringLiteral("Fehler beim Versuch das Angebot in einen Auftrag zu wandeln!\n\r\n\rAuftrag konnte "
                                   "nicht erstellt werden!"),
            .normalerCursor = true });
        return fehlgeschlagen();
    }
    switch (wahl) {
    case NurLieferschein: {
        const int lieferschein = AuftragKomplettlieferung(auftragID, false, false, &t, true);
        // -1000 is the failure value of the delivery. The rollback then also takes back an order
        // just made from a quote. The commit comes before the display, so what is shown is already
        // stored.
        if (lieferschein == -1000)
            return fehlgeschlagen();
        t.commit();
        if (d.FrameLieferscheineNeuenLieferscheinAnzeigen)
            d.FrameLieferscheineNeuenLieferscheinAnzeigen(lieferschein);
        break;
    }
    case MitRechnung:
    case MitRechnungUndDruck: {
        const int lieferschein = AuftragKomplettlieferung(auftragID, wahl == MitRechnungUndDruck, false, &t, !angebot);
        if (lieferschein == -1000)
            return fehlgeschlagen();
        // Delivery note and invoice stand or fall together: a result below 1 also undoes the
        // delivery note written just before.
        const int rechnung = LieferscheinKomplettrechnung(lieferschein, false, &t, 1, 0);
        if (rechnung < 1)
            return fehlgeschlagen();
        t.commit();
        if (d.FrameRechnungenRechnungAnzeigen)
            d.FrameRechnungenRechnungAnzeigen(rechnung);
        break;
    }
    case Teillieferung: {
        // the dialog runs its own units of work; the new order of a quote is committed first
        if (angebot)
            t.commit();
        const int ergebnis = d.Teillieferung ? d.Teillieferung(auftragID, 0, QStringLiteral("AuftragsFrame")) : 0;
        // Only a result of 0 for a quote leads to the question. The order is already committed by
        // then, so answering no merely skips the display.
        if (ergebnis == 0 && angebot
            && VorgangFragen({ .titel = QStringLiteral("In Auftrag umwandeln..."),
                   .text = QStringLiteral("Es wurde ein neuer Auftrag  erstellt!\n\r\n\rMöchten Sie jetzt zu diesem "
                                          "Auftrag verzweigen?"),
                   .antworten = { TVorgangsFrage::Ja, TVorgangsFrage::Nein } })
                == TVorgangsFrage::Ja
            && d.FrameAuftraegeAuftragAnzeigen)
            d.FrameAuftraegeAuftragAnzeigen(auftragID);
        break;
    }
    default:
        break;
    }
    return wahl;
}
