// The operations on letters: a new letter from a text module and the editing of a letter.
#include "velmaro/documents/engine/uOperationsRahmen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

using namespace vorgangsrahmen;

namespace {

// Must run before the letter query opens: its beforeOpen handler passes AktuelleTextbausteinArt as
// KIND when it reads the text modules, so an earlier value would load modules of another kind.
void briefArt(TDataModuleVorgaenge& e)
{
    e.Vorgangsart = vaBrief;
    e.AktuelleTextbausteinArt = tbBrief;
    e.PositionenBearbeitbar = false;
}

// the editor with the text-module change active (a new letter opens whatever its record
// holds); the letter is saved for OK and every follow-up, else dropped. The editor's result
// when saved, else 0.
int briefEditor(TDataModuleVorgaenge& e, bool neu)
{
    e.DatenEinfaerben = true;
    e.TextbausteinWechselAktiv = true;
    int editor = KeinePositionen;
    if (e.Report_DatenFuellen() < 1 && !neu)
        KeinePositionenMelden(true, QStringLiteral("\"Vorgang\"Bearbeiten"));
    else
        editor = Editor(VorgaengeDienste().BriefZeigen);
    e.Report_DatenSchliessen();
    if (Gespeichert(editor)) {
        e.VorgangSpeichern();
        // The commit also ends the write lock on the letter, and its afterCommit handler sets
        // VorgangFestgeschrieben and clears VorgangGeaendert.
        e.IB_TransactionVorgang.commit();
        return editor;
    }
    AenderungVerwerfen(e.IBOQueryMOV_LETTERS);
    Zuruecknehmen(e.IB_TransactionVorgang);
    return 0;
}

} // namespace

int BriefNeu(int partnerArt, int& id, int partnerID, int textID)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    id = -1;
    e.IB_TransactionVorgang.refresh(true);
    Zustand zustand(e);
    fb::Query& kopf = e.IBOQueryMOV_LETTERS;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        briefArt(e);
        kopf.close();
        // Bound before the query opens, because kopfOeffnen lets the customer, clerk, country and
        // contact lookups follow the new row only when the data source already points to this
        // query.
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
        if (e.StandardwerteSetzen_Brief(partnerArt, partnerID, textID) != 1) {
            AenderungVerwerfen(kopf);
            Zuruecknehmen(e.IB_TransactionVorgang);
            return 0;
        }
        const int gespeichert = briefEditor(e, true);
        id = gespeichert > 0 ? e.BriefID : 0;
        return gespeichert;
    });
    // The early return after failed default values leaves id at -1; callers get 0 then, as for a
    // letter that was not saved.
    if (id < 0)
        id = 0;
    kopf.close();
    return ergebnis;
}

int BriefBearbeiten(int id)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    // The probe refreshes the transaction, then takes the row's write lock with a no-op update. If
    // another transaction holds the row, the conflict is noted instead of raised and the letter is
    // not opened.
    if (InBenutzungGemeldet(e, e.BriefDatenSatzInBearbeitung(id, &e.IB_TransactionVorgang, true)))
        return InBenutzung;
    zustand.leeren();
    fb::Query& kopf = e.IBOQueryMOV_LETTERS;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        briefArt(e);
        e.BriefID = id;
        kopf.close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
        // The key must be set before open, since the query selects by ID=:ID.
        kopf.paramByName(QStringLiteral("ID")).setInteger(id);
        kopf.open();
        return briefEditor(e, false);
    });
    kopf.close();
    return ergebnis;
}
