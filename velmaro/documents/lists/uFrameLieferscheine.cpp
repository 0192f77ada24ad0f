/*
 * Lists delivery notes and turns them into invoices. DELINVSTATE steers the frame: it fills the
 * status column, and the value 2 blocks both invoicing actions, once when they are enabled and
 * again in their methods. Editing, deleting and printing hand the focused or marked ids to the
 * engine. A complete invoice is then shown in the invoice list through a service slot; in the
 * other direction, the slot set at registration lets the engine open a new delivery note here.
 */
#include "velmaro/documents/lists/uFrameLieferscheine.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/documents/partial/uFormRechnungserstellung.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QPushButton>

namespace {

TFrameVorgangsListe::Art art()
{
    TFrameVorgangsListe::Art a;
    a.Name = QStringLiteral("Lieferscheine");
    a.Ereignis = QStringLiteral("MOV_DELIVERIES");
    // The sub-select gives NULL for a category without a label, so the note stays in the list
    // where an inner join would drop it.
    a.Sql = QStringLiteral(
        "select ID, DELNO, cast(DELDATE as date) as DELDATE, CUSTID, ADDRESS, NAME1, NAME2, NAME3, STREET, COUNTRY, "
        "ZIPCODE, CITY, EMPLNAME1, DELINVSTATE, ORDERCATEGORY, CONTACTADDR, CONTACTNAME1, CONTACTNAME2, NOTES, "
        "INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5,\n"
        "  (select LABEL from SUP_ORDERCATEGORIES where SUP_ORDERCATEGORIES.ID = MOV_DELIVERIES.ORDERCATEGORY) as "
        "xORDERCATEGORY\n"
        "from MOV_DELIVERIES order by DELNO desc");
    a.Nummernfeld = QStringLiteral("DELNO");
    a.Datumsfeld = QStringLiteral("DELDATE");
    a.HauptView = QStringLiteral("cxGrid1DBTableViewLieferscheine");
    a.ClientView = QStringLiteral("cxGridLieferscheineDBTableViewClient");
    a.Drucktext = QStringLiteral("Lieferscheine werden gedruckt...");
    a.Loeschtext = QStringLiteral("Lieferscheine werden gelöscht...");
    return a;
}

} // namespace

TFrameLieferscheine::TFrameLieferscheine(ui::FrameHost* host, QWidget* parent)
    : TFrameVorgangsListe(art(), host, parent)
{
    // No handler is given for a new document, and neither AktionsFreigaben nor Einzelaktionen
    // lists ActionNeu.
    BearbeitenAktionen(
        nullptr, [this] { Bearbeiten(); }, [this] { Loeschen(); });
    DruckAktionen([this](bool vorschau) { Drucken(vorschau); });
    ActionKomplettRechnung = aktion("ActionKomplettRechnung", QStringLiteral("Komplettrechnung"),
        QKeySequence(Qt::Key_F3), [this] { KomplettRechnung(); });
    ActionTeilSammelRechnung = aktion("ActionTeilSammelRechnung", QStringLiteral("Teil-/Sammelrechnung..."),
        QKeySequence(Qt::Key_F4), [this] { TeilSammelRechnung(); });
    WeitereFunktionenAktion(QKeySequence(Qt::Key_F2));
    KundenAktion();
}

std::vector<ui::GridColumn> TFrameLieferscheine::Spalten() const
{
    using V = ui::ColumnVisibility;
    std::vector<ui::GridColumn> s;
    ui::GridColumn status = ui::gridColumn("DELINVSTATE", QStringLiteral(" "), 160);
    // NULL and 0 share one text, so a note without a state reads as not invoiced.
    // EigeneActionsEnablen agrees with this, as toInt() turns NULL into 0.
    status.valueList
        = { { QVariant(), QStringLiteral("nicht abgerechnet") }, { 0, QStringLiteral("nicht abgerechnet") },
              { 1, QStringLiteral("teilweise abgerechnet") }, { 2, QStringLiteral("komplett abgerechnet") } };
    s.push_back(status);
    s.push_back(ui::gridColumn("DELNO", QStringLiteral("Lieferschein-Nr."), 110));
    s.push_back(ui::gridColumn("DELDATE", QStringLiteral("Datum"), 90));
    s.push_back(ui::gridColumn("xORDERCATEGORY", QStringLiteral("Auftragsart"), 100, V::Offered));
    s.push_back(ui::gridColumn("NAME1", QStringLiteral("Nachname/Firma"), 200));
    s.push_back(ui::gridColumn("EMPLNAME1", QStringLiteral("Sachbearbeiter/-in"), 140));
    for (ui::GridColumn& c : AdressSpalten())
        s.push_back(std::move(c));
    s.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 60, V::Never));
    return s;
}

std::vector<ui::GridColumn> TFrameLieferscheine::ClientSpalten() const
{
    return NurDieseSpaltenZeigen(Spalten(),
        { QStringLiteral("DELINVSTATE"), QStringLiteral("DELNO"), QStringLiteral("DELDATE"),
            QStringLiteral("EMPLNAME1") });
}

QList<QPair<QColor, QString>> TFrameLieferscheine::Legende() const
{
    return { { QColor(220, 40, 40), QStringLiteral("nicht abgerechnet") },
        { QColor(240, 200, 40), QStringLiteral("teilweise abgerechnet") },
        { QColor(40, 170, 60), QStringLiteral("komplett abgerechnet") } };
}

// ActionDrucken and ActionLoeschen are left out because their methods can handle several marked
// notes; the actions listed here work on the focused one.
QList<QAction*> TFrameLieferscheine::Einzelaktionen() const
{
    return { ActionBearbeiten, ActionSeitenansicht, ActionKomplettRechnung, ActionTeilSammelRechnung };
}

QList<QAction*> TFrameLieferscheine::MenueAktionen() const
{
    return { ActionKomplettRechnung, ActionTeilSammelRechnung, ActionSeitenansicht, ActionDrucken };
}

TFrameVorgangsListe::Freigaben TFrameLieferscheine::AktionsFreigaben() const
{
    Freigaben f;
    f.mitDokument = { ActionWeitereFunktionen, ActionDrucken, ActionSeitenansicht, ActionBearbeiten };
    f.loeschenNurAdmin = true;
    f.partnerNurEinzeln = true;
    return f;
}

void TFrameLieferscheine::EigeneActionsEnablen(ui::ActionList& a, bool da)
{
    const bool offen = da && Feld(QStringLiteral("DELINVSTATE")).toInt() != 2;
    a.setEnabled(ActionKomplettRechnung, offen);
    a.setEnabled(ActionTeilSammelRechnung, offen);
}

void TFrameLieferscheine::Bearbeiten()
{
    const int id = AktuelleID();
    if (id > 0 && LieferscheinBearbeiten(id) > 0)
        Aktualisieren();
}

// The engine's result becomes a bool for the list, with 0 for a note that was kept.
void TFrameLieferscheine::Loeschen()
{
    // deleting delivery notes is the administrator's (the engine checks again)
    if (!LoeschrechtPruefen())
        return;
    // an invoiced note is kept: alone with the engine's message, in a batch silently
    if (!MehrereMarkiert())
        EinzelnLoeschen([](int id) { return LieferscheinLoeschen(id, nullptr, true) != 0; });
    else
        MarkierteLoeschen(QStringLiteral("Sollen die markierten Lieferscheine wirklich gelöscht werden?"),
            [](int id) { return LieferscheinLoeschen(id, nullptr, false) != 0; });
}

void TFrameLieferscheine::Drucken(bool vorschau)
{
    // The batch is for printing alone; a preview shows the focused note even when several are
    // marked.
    if (!vorschau && MehrereMarkiert()) {
        AlleDrucken([](int id) { LieferscheinDrucken(id, false, false, false, true); });
        return;
    }
    const int id = AktuelleID();
    if (id <= 0)
        return;
    // After a preview the list stays as it is; the reload follows a real print.
    LieferscheinDrucken(id, vorschau, true, vorschau, true);
    if (!vorschau)
        Aktualisieren();
}

void TFrameLieferscheine::KomplettRechnung()
{
    const int id = AktuelleID();
    // a stale menu or key can still reach an invoiced note
    if (id <= 0 || Feld(QStringLiteral("DELINVSTATE")).toInt() == 2)
        return;
    int rechnung = 0;
    {
        // The block ends the wait cursor before the main window switches to the invoice or the
        // list reloads.
        const ui::WaitCursor sanduhr;
        rechnung = LieferscheinKomplettrechnung(id, false, nullptr, 1, 0);
    }
    // A result above 0 is the id of the new invoice. With the slot set, the main window goes to
    // that invoice and this list is not reloaded here. Otherwise, also when no invoice came about,
    // the list reloads, provided its query is open.
    if (rechnung > 0 && VorgaengeDienste().FrameRechnungenRechnungAnzeigen)
        VorgaengeDienste().FrameRechnungenRechnungAnzeigen(rechnung);
    else if (Liste->active())
        Aktualisieren();
}

void TFrameLieferscheine::TeilSammelRechnung()
{
    const int id = AktuelleID();
    if (id <= 0 || Feld(QStringLiteral("DELINVSTATE")).toInt() == 2)
        return;
    const ui::WaitCursor sanduhr;
    // Nothing is taken back from Teilrechnung, so the list reloads whatever happened there.
    Teilrechnung(id, 0, QStringLiteral("LieferscheinFrame"));
    Aktualisieren();
}

// The frame is brought up before the editor, because the search afterwards needs its list; without
// a frame the editor does not open at all. An editor result of 0 or below leaves the list as it
// was.
void FrameLieferscheineNeuenLieferscheinAnzeigen(int lieferscheinID)
{
    TFrameVorgangsListe* f = TListe<TFrameLieferscheine>::Instanz().Zeigen();
    if (!f)
        return;
    if (LieferscheinBearbeiten(lieferscheinID) > 0)
        f->AktualisierenUndFinden(lieferscheinID);
}

void LieferscheineFrameRegistrieren()
{
    TListe<TFrameLieferscheine>::Instanz().Registrieren();
    // From here on the engine can reach this list through its slot. The invoice list fills a slot
    // of its own in the same way, and KomplettRechnung calls that one.
    VorgaengeDienste().FrameLieferscheineNeuenLieferscheinAnzeigen = FrameLieferscheineNeuenLieferscheinAnzeigen;
}
