// The operations on quotes and orders: new, edit, print and the delete that takes the order's
// delivery notes and invoices with it.
#include "platform/fb/Statement.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uAuftragWandeln.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uOperationsRahmen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

#include <QList>

using namespace vorgangsrahmen;

namespace {

// Serves both as the parameter name in the queries below and as the column name of the order
// lines.
const QString OrderID = QStringLiteral("ORDERID");

// One flag selects everything in which quotes and orders differ, so that new, edit and print exist
// once. The public functions at the end create it as { true } for a quote and { false } for an
// order.
struct Art
{
    bool angebot;
    TVorgangsart vorgangsart() const { return angebot ? vaAngebot : vaAuftrag; }
    TTextbausteinArt kategorie() const { return angebot ? tbAngebot : tbAuftrag; }
    // Returned by reference, so the function object must stay in place in VorgaengeDienste() while
    // it is in use.
    const std::function<int()>& editor() const
    {
        return angebot ? VorgaengeDienste().AngebotZeigen : VorgaengeDienste().AuftragZeigen;
    }
};

// the quote or order as the open document: kinds, ID and its header query opened
void kopfOeffnen(TDataModuleVorgaenge& e, const Art& art, int id)
{
    // Used by editing and printing, where the ID is already known. A new document does not come
    // through here, because its ID exists only after the defaults have been set.
    e.Vorgangsart = art.vorgangsart();
    e.AktuelleTextbausteinArt = art.kategorie();
    e.AuftragID = id;
    fb::Query& kopf = e.IBOQueryMOV_ORDERS;
    // The query may still be open on an earlier document. It is closed before the new ID is bound,
    // so that open() fetches the header for that ID.
    kopf.close();
    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
    kopf.paramByName(QStringLiteral("ID")).setInteger(id);
    kopf.open();
}

// One empty line in the new quote or order, so that the editor opens on a line.
void leerePositionAnhaengen(TDataModuleVorgaenge& e)
{
    // Works in the document transaction, so the line is kept or undone together with the header.
    // AuftragID and AuftragNr must already be set, which is why neu calls this after the defaults
    // routine has returned 1.
    fb::Query pos(e.Verbindung(), &e.IB_TransactionVorgang);
    pos.setSql(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ORDERID = :ORDERID"));
    // Makes the result set editable. Without it, append and post could not write through this
    // select.
    pos.setRequestLive(true);
    // The ID is not assigned below. It is drawn from the generator named here.
    pos.setGeneratorLinks({ QStringLiteral("ID=MOV_ORDP_PRIMARYKEY") });
    pos.paramByName(OrderID).setInteger(e.AuftragID);
    pos.open();
    pos.append();
    pos.fieldByName(QStringLiteral("LOCATION")).setInteger(Global->Location->ID);
    pos.fieldByName(OrderID).setInteger(e.AuftragID);
    pos.fieldByName(QStringLiteral("ORDERNO")).setInteger(e.AuftragNr);
    pos.fieldByName(QStringLiteral("POSID")).setInteger(0);
    pos.fieldByName(QStringLiteral("ARTDESCR")).setString(QString());
    pos.post();
}

// Returns the editor's result if the document was saved. After a cancel or a full number range the
// changes are undone, and the result is 0, or 1 if VorgangFestgeschrieben is set.
int neu(const Art& art, int& id, int kundeID)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    // Tells three outcomes apart for the caller: -1 as long as neither end of the block below has
    // been reached, 0 after a discard, and the new document's ID after saving.
    id = -1;
    e.IB_TransactionVorgang.refresh(true);
    Zustand zustand(e);
    fb::Query& kopf = e.IBOQueryMOV_ORDERS;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        e.Vorgangsart = art.vorgangsart();
        e.AktuelleTextbausteinArt = art.kategorie();
        kopf.close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
        const unsigned char vorgaben
            = art.angebot ? e.StandardwerteSetzen_Angebot(kundeID) : e.StandardwerteSetzen_Auftrag(kundeID);
        // a full number range has been reported: no editor, as after a cancel
        int editor = EditorAbgebrochen;
        if (vorgaben == 1) {
            // Posted before the report data are filled, so that they already contain the empty
            // line.
            leerePositionAnhaengen(e);
            e.PositionenBearbeitbar = true;
            e.DatenEinfaerben = true;
            e.Report_DatenFuellen();
            editor = Editor(art.editor());
            e.Report_DatenSchliessen();
        }
        // An editor that was never opened arrives here as EditorAbgebrochen and takes the same way
        // out as a cancel by the user.
        if (Gespeichert(editor)) {
            e.VorgangSpeichern();
            // A quote is committed right here. An order is handed to BestellvorschlaegeSichern
            // with its ID instead, a step that quotes do not have.
            if (art.angebot)
                e.IB_TransactionVorgang.commit();
            else
                BestellvorschlaegeSichern(e, e.AuftragID);
            id = e.AuftragID;
            return editor;
        }
        // The pending edit in the header query is dropped first, then the transaction that holds
        // the rows already written is taken back.
        AenderungVerwerfen(kopf);
        Zuruecknehmen(e.IB_TransactionVorgang);
        id = 0;
        return e.VorgangFestgeschrieben ? 1 : 0;
    });
    kopf.close();
    return ergebnis;
}

// Returns InBenutzung if the record is being worked on elsewhere, the editor's result after
// saving, and otherwise 0 or 1 depending on VorgangFestgeschrieben.
int bearbeiten(const Art& art, int id)
{
    // The editor result with which the user asks to go straight on to a delivery note or invoice
    // after saving the order.
    constexpr int LieferscheinRechnungErstellen = 21;
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    // Comes before the header is opened and before any engine state is changed, so a record in use
    // leaves nothing to undo here.
    if (InBenutzungGemeldet(e, e.AuftragDatenSatzInBearbeitung(id, &e.IB_TransactionVorgang, true)))
        return InBenutzung;
    zustand.leeren();
    fb::Query& kopf = e.IBOQueryMOV_ORDERS;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        kopfOeffnen(e, art, id);
        // Number and customer are taken from the header just opened. The customer's conditions are
        // loaded before the line data are filled.
        e.AuftragNr = feldwerte::ganz(kopf, "ORDERNO");
        KundenkonditionenLaden(e, feldwerte::ganz(kopf, "CUSTID"));

        e.DatenEinfaerben = true;
        // Stays at this value if the document has no lines. In that case a message is shown and
        // the editor is not opened.
        int editor = KeinePositionen;
        if (e.Report_DatenFuellen() < 1) {
            KeinePositionenMelden(true, QStringLiteral("\"Vorgang\"Bearbeiten"));
        } else {
            e.PositionenBearbeitbar = true;
            editor = Editor(art.editor());
        }
        // Reached with and without an editor, and before the changes are either saved or undone.
        e.Report_DatenSchliessen();

        if (!Gespeichert(editor)) {
            AenderungVerwerfen(kopf);
            Zuruecknehmen(e.IB_TransactionVorgang);
            return e.VorgangFestgeschrieben ? 1 : 0;
        }
        e.VorgangSpeichern();
        if (art.angebot)
            e.IB_TransactionVorgang.commit();
        else
            BestellvorschlaegeSichern(e, id);
        return editor;
    });

    // Runs after the block above, so the order has been saved before anything is created from it.
    // Quotes are left out because they are not delivered.
    if (!art.angebot && ergebnis == LieferscheinRechnungErstellen) {
        kopf.close();
        // Read from the table again, since the header query has just been closed and the state
        // should be the one after saving.
        const int lieferstatus = feldwerte::Zeile(e.Verbindung(), e.IB_TransactionVorgang,
            QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = :ID"), QStringLiteral("ID"),
            id)["ORDERDELSTATE"]
                                     .toInt();
        // Nothing is left to deliver, so the user is pointed to the delivery notes for any lines
        // still to be invoiced. The function returns the editor's result in this case too.
        if (lieferstatus == lsKomplettGeliefert) {
            VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
                .titel = QStringLiteral("Lieferschein erstellen..."),
                .text = QStringLiteral("Dieser Auftrag ist bereits komplett geliefert worden!\r\n\r\nWenn es noch "
                                       "abzurechnende Positionen gibt, wechseln Sie bitte zu den Lieferscheinen\r\nund "
                                       "rechnen Sie diese Positionen von dort aus ab."),
                .normalerCursor = true });
        } else {
            Auftrag_LieferscheinRechnungErstellen(id, false);
        }
    }
    kopf.close();
    return ergebnis;
}

// Returns -1 if the record is in use or the document has no lines, and otherwise the result of
// Drucken.
int drucken(const Art& art, int id, bool vorschau, bool dialog, bool speichern)
{
    constexpr int Fehlgeschlagen = -1;
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    if (InBenutzungGemeldet(e, e.AuftragDatenSatzInBearbeitung(id, &e.IB_TransactionVorgang, true)))
        return Fehlgeschlagen;
    zustand.leeren();
    fb::Query& kopf = e.IBOQueryMOV_ORDERS;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        kopfOeffnen(e, art, id);
        // Without a customer the table is not opened and KundeMwstFrei is not set here. With one,
        // just the value 1 in VATFREE counts as exempt.
        if (feldwerte::ganz(kopf, "CUSTID") > 0) {
            e.IBOTableBAS_CUSTOMERS.open();
            e.KundeMwstFrei = feldwerte::ganz(e.IBOTableBAS_CUSTOMERS, "VATFREE") == 1;
        }
        e.AuftragNr = feldwerte::ganz(kopf, "ORDERNO");
        if (e.Report_DatenFuellen() < 1) {
            KeinePositionenMelden(false, QStringLiteral("\"Vorgang\"Drucken"));
            Zuruecknehmen(e.IB_TransactionVorgang);
            return Fehlgeschlagen;
        }
        const TVorgaengeDienste& d = VorgaengeDienste();
        // The quote and the order differ in the print service alone. speichern is passed twice
        // because it decides both of the last two arguments.
        return Drucken(
            e, art.angebot ? d.Vorgangsdruck_Angebot : d.Vorgangsdruck_Auftrag, vorschau, dialog, speichern, speichern);
    });
    // Placed after the block so that it also covers the way out for a document without lines.
    e.Report_DatenSchliessen();
    kopf.close();
    return ergebnis;
}

// --- the order delete

struct Abhaengige
{
    QList<int> lieferscheine, rechnungen;
    // Set to false at the first obstacle, and the search ends there. The two lists may then be
    // incomplete and are meant for use only while this is true.
    bool loeschbar = true;
};

// the delivery notes and invoices that carry lines of the order, and whether they may go with it
Abhaengige abhaengigePruefen(TDataModuleVorgaenge& e, fb::Transaction& t, int id)
{
    // The order's line IDs as a subquery. It is put into both selects below, and its :ID is the
    // order's ID bound there.
    const QString zeilen = QStringLiteral("(SELECT ID FROM MOV_ORDERS_POSITIONS WHERE ORDERID=:ID)");
    // Grouping by ORDERNO yields one row per order number in the document. A note with lines of
    // 5001, 5001 and 5002 gives two rows and blocks the delete, while one with lines of 5001 alone
    // gives one row and may go.
    auto andereAuftraege = [&](const char* sql, const char* parameter, int beleg) {
        return WerteLesen(e.Verbindung(), t, QString::fromLatin1(sql), QString::fromLatin1(parameter), beleg).size()
            > 1;
    };
    Abhaengige a;
    a.lieferscheine = WerteLesen(e.Verbindung(), t,
        QStringLiteral("select DELID from MOV_DELIVERIES_POSITIONS where ORDPOSID in %1 group by DELID").arg(zeilen),
        QStringLiteral("ID"), id);
    for (int lieferschein : a.lieferscheine)
        if (andereAuftraege("select ORDERNO from MOV_DELIVERIES_POSITIONS where DELID =:DELID group by ORDERNO",
                "DELID", lieferschein)) {
            a.loeschbar = false;
            return a;
        }
    a.rechnungen = WerteLesen(e.Verbindung(), t,
        QStringLiteral("select INVID from MOV_INVOICES_POSITIONS where ORDPOSID in %1 group by INVID").arg(zeilen),
        QStringLiteral("ID"), id);
    for (int rechnung : a.rechnungen)
        if (andereAuftraege(
                "select ORDERNO from MOV_INVOICES_POSITIONS where INVID =:INVID group by ORDERNO", "INVID", rechnung)) {
            a.loeschbar = false;
            return a;
        }
    // Even an invoice that contains nothing but this order blocks the delete once it is locked. A
    // single one is enough.
    for (int rechnung : a.rechnungen) {
        feldwerte::Zeile r(e.Verbindung(), t, QStringLiteral("select ID, LOCKED from MOV_INVOICES where ID =:INVID"),
            QStringLiteral("INVID"), rechnung);
        if (r["LOCKED"].toInt() > 0) {
            a.loeschbar = false;
            return a;
        }
    }
    return a;
}

// a purchase proposal of the order's lines has already become a purchase-order line
bool vorschlagBestellt(TDataModuleVorgaenge& e, fb::Transaction& t, int id)
{
    fb::Cursor c(e.Verbindung(), &t);
    c.setSql(QStringLiteral("select ID, ORDERPOSID, ARTID, PURCHASEPOSID, AMOUNT from MOV_PURCHASE_ADVICES where "
                            "ORDERPOSID in (select ID from MOV_ORDERS_POSITIONS where ORDERID = :ORDERID)"));
    c.paramByName(OrderID).setInteger(id);
    // Stops at the first proposal with a purchase line. An order without proposals, or with
    // proposals not ordered yet, ends the loop and gives false.
    for (c.open(); !c.eof(); c.next())
        if (feldwerte::ganz(c, "PURCHASEPOSID") > 0)
            return true;
    return false;
}

bool bestaetigt(const QString& text)
{
    return JaGewaehlt(QStringLiteral("Löschbestätigung..."), text);
}

void auftragEntfernen(TDataModuleVorgaenge& e, fb::Transaction& t, int id)
{
    fb::Statement s(e.Verbindung(), &t);
    // The lines are deleted before the header, so that at no point do lines remain whose order is
    // gone.
    for (const char* sql :
        { "delete from MOV_ORDERS_POSITIONS WHERE ORDERID = :ID", "delete from MOV_ORDERS WHERE ID = :ID" }) {
        // The parameter belongs to the statement text, so the text has to be set before the ID is
        // bound.
        s.setSql(QString::fromLatin1(sql));
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
    }
}

} // namespace

int AngebotNeu(int& id, int kundeID)
{
    return neu({ true }, id, kundeID);
}

int AuftragNeu(int& id, int kundeID)
{
    return neu({ false }, id, kundeID);
}

int AngebotBearbeiten(int id)
{
    return bearbeiten({ true }, id);
}

int AuftragBearbeiten(int id)
{
    return bearbeiten({ false }, id);
}

int AngebotDrucken(int id, bool vorschau, bool dialog, bool speichern)
{
    return drucken({ true }, id, vorschau, dialog, speichern);
}

int AuftragDrucken(int id, bool vorschau, bool dialog, bool speichern)
{
    return drucken({ false }, id, vorschau, dialog, speichern);
}

// Returns 1 if the order is gone and 0 if it was refused, declined or failed. With interaktiv
// false nothing is asked or reported from here, and an obstacle shows just as 0. A caller may pass
// its own transaction. All steps below use the one that einheit supplies.
int AuftragLoeschen(int id, fb::Transaction* transaktion, bool interaktiv)
{
    constexpr int Geloescht = 1, NichtGeloescht = 0;
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    Loescheinheit einheit(e, transaktion, QStringLiteral("AUFTRAG_LOESCHEN"));
    fb::Transaction& t = einheit.transaktion();
    // The frame gets three parts: the test whether the order is in use, the delete itself, whose
    // false means "not deleted", and the message for an error.
    const bool geloescht = LoeschenImRahmen(
        einheit, [&] { return e.AuftragDatenSatzInBearbeitung(id, &t, true); },
        [&] {
            const Abhaengige abhaengige = abhaengigePruefen(e, t, id);
            if (!abhaengige.loeschbar) {
                if (interaktiv) {
                    VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
                        .titel = QStringLiteral("Auftrag löschen..."),
                        .text = QStringLiteral("Es existieren entweder Lieferscheine/Rechnungen, in denen Positionen "
                                               "des zu\n\rlöschenden Auftrags und Positionen anderer Aufträge "
                                               "enthalten sind,\n\roder abhängige Rechnungen wurden bereits "
                                               "ausgegeben.\n\r\n\rDer Auftrag kann nicht mehr gelöscht werden!"),
                        .normalerCursor = true });
                }
                return false;
            }

            // the questions: the proposal question counts as the confirmation of a plain delete
            bool weiter = true;
            // Without a user to ask, the proposals are not even queried. An order already turned
            // into a purchase is then deleted without notice.
            const bool vorschlagFrage = interaktiv && vorschlagBestellt(e, t, id);
            if (vorschlagFrage)
                weiter = bestaetigt(QStringLiteral(
                    "Basierend auf den Positionen dieses Auftrags wurde mindestens ein Bestellvorschlag "
                    "erzeugt,\r\naus dem bereits eine Bestellung erstellt wurde.\n\rSie müssen ggf. die Bestellung "
                    "anpassen.\n\r\n\rSoll der ausgewählte Datensatz wirklich gelöscht werden?"));
            // Invoices take precedence over delivery notes when the text is chosen. An order with
            // an ordered proposal and a delivery note is therefore confirmed twice, while one with
            // such a proposal and no dependent documents is confirmed once, because the text stays
            // empty.
            if (weiter && interaktiv) {
                QString text;
                if (!abhaengige.rechnungen.isEmpty())
                    text = QStringLiteral("Es existieren bereits Lieferscheine und Rechnungen zu diesem "
                                          "Auftrag!\n\r\n\rDiese werden ebenfalls gelöscht.\n\r\n\rSollen die Daten "
                                          "wirklich gelöscht werden?");
                else if (!abhaengige.lieferscheine.isEmpty())
                    text = QStringLiteral("Es existieren bereits Lieferscheine zu diesem Auftrag!\n\r\n\rDiese werden "
                                          "ebenfalls gelöscht.\n\r\n\rSollen die Daten wirklich gelöscht werden?");
                else if (!vorschlagFrage)
                    text = QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?");
                if (!text.isEmpty())
                    weiter = bestaetigt(text);
            }
            if (!weiter)
                return false;

            // the cascade, one unit of work with the order: the first refusal undoes all of it
            bool kaskade = true;
            // Invoices go first because their lines can refer to delivery-note lines. Once kaskade
            // is false, the short circuit skips all remaining deletes in both loops.
            for (int rechnung : abhaengige.rechnungen)
                kaskade = kaskade && vorgangsrahmen::RechnungLoeschen(rechnung, &t, false, false) == 1;
            for (int lieferschein : abhaengige.lieferscheine)
                kaskade = kaskade && vorgangsrahmen::LieferscheinLoeschen(lieferschein, &t, false, false) == 1;
            if (!kaskade) {
                if (interaktiv)
                    VorgangMelden({ .titel = QStringLiteral("Auftrag löschen..."),
                        .text = QStringLiteral("Ein Lieferschein oder eine Rechnung zu diesem Auftrag konnte nicht "
                                               "gelöscht werden.\n\r\n\rDer Auftrag konnte nicht gelöscht werden!") });
                // Returning false refuses the whole unit, including dependent documents that were
                // already deleted in the loops above.
                return false;
            }
            // Has to come before the order's rows are removed, while they can still be read by its
            // ID.
            WebshopBestellungBehandeln(e, t, id, interaktiv);
            auftragEntfernen(e, t, id);
            return true;
        },
        [&] {
            if (interaktiv)
                VorgangMelden({ .titel = QStringLiteral("Auftrag löschen..."),
                    .text = QStringLiteral("In der Funktion AuftragLoeschen ist ein Fehler aufgetreten.\n\r\n\rDer "
                                           "Auftrag konnte nicht gelöscht werden!") });
        });
    return geloescht ? Geloescht : NichtGeloescht;
}
