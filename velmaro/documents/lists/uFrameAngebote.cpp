/*
 * Supplies what is special to quotes in the shared document list: the query for ORDERTYPE 1, the
 * captions, the actions with their keys and the handlers behind them. The constructor passes art()
 * to the base class and binds the actions to methods; a handler typically takes the ID of the
 * focused row, lets the engine work on it and reloads the list where rows may have changed.
 * ORDERDELSTATE ties the parts together: 0 is open, 1 already converted, 2 unlikely. It decides
 * which status action is enabled and whether a conversion asks about a second order. Conversions
 * and status changes run in the one document transaction of DataModuleVorgaenge.
 */
#include "velmaro/documents/lists/uFrameAngebote.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/documents/engine/uAuftragWandeln.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSchonUmgewandelt
    = QStringLiteral("Aus diesem Angebot wurde bereits ein Auftrag erzeugt. Soll ein weiterer Auftrag erzeugt werden?");
const QString kUmwandeln = QStringLiteral("In Auftrag umwandeln...");

// Only Yes counts as consent; with any other result the calling conversion stops before it has
// touched the engine.
bool frage(const QString& text)
{
    return ui::showMessage({ ui::Icon::Question, kUmwandeln, text, ui::buttons(ui::Yes, ui::No) }) == ui::Yes;
}

TFrameVorgangsListe::Art art()
{
    TFrameVorgangsListe::Art a;
    a.Name = QStringLiteral("Angebote");
    a.Ereignis = QStringLiteral("MOV_ORDERS");
    // Quotes and orders live in the same table, and ORDERTYPE=1 keeps the orders (type 2) out. The
    // category label comes from a subselect, so a quote without a matching category stays in the
    // list with a null label, where an inner join would drop it. ORDERDELSTATE must stay among the
    // columns because the handlers read it through Feld().
    a.Sql = QStringLiteral(
        "select ID, ORDERNO, cast(ORDERDATE as date) as ORDERDATE, ORDERDELSTATE, CUSTID, ORDERCATEGORY, "
        "CUSTORDERNO, CUSTORDDATE, ADDRESS, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, EMPLNAME1, "
        "TOTALNET, TOTALGROSS, CONTACTADDR, CONTACTNAME1, CONTACTNAME2, NOTES, INDIVIDUAL1, INDIVIDUAL2, "
        "INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5, GROSSPROFIT,\n"
        "  (select LABEL from SUP_ORDERCATEGORIES where SUP_ORDERCATEGORIES.ID = MOV_ORDERS.ORDERCATEGORY) as "
        "xORDERCATEGORY\n"
        "from MOV_ORDERS where ORDERTYPE=1 order by ORDERNO desc");
    a.Nummernfeld = QStringLiteral("ORDERNO");
    a.Datumsfeld = QStringLiteral("ORDERDATE");
    a.Betragsfelder = { QStringLiteral("TOTALGROSS"), QStringLiteral("TOTALNET") };
    a.HauptView = QStringLiteral("cxGridAngeboteDBTableViewAngebote");
    a.ClientView = QStringLiteral("cxGridAngeboteDBTableViewClient");
    a.NeueVorgaenge = TFrameVorgangsListe::Art::Neu::Angebote;
    a.Drucktext = QStringLiteral("Angebote werden gedruckt...");
    a.Loeschtext = QStringLiteral("Angebote werden gelöscht...");
    return a;
}

} // namespace

TFrameAngebote::TFrameAngebote(ui::FrameHost* host, QWidget* parent)
    : TFrameAuftragsListe(art(), host, parent)
{
    BearbeitenAktionen([this] { Neu(); }, [this] { Bearbeiten(); }, [this] { Loeschen(); });
    DruckAktionen([this](bool vorschau) { Drucken(vorschau); });
    // The keys are chosen per list: F5 copies here but prints the routing slip in the order list,
    // and F4 delivers or invoices here but copies there. Check both constructors before moving a
    // key.
    ActionKopieren = aktion("ActionKopieren", QStringLiteral("Kopieren und bearbeiten..."), QKeySequence(Qt::Key_F5),
        [this] { Kopieren(); });
    ActionAuftragErstellen = aktion(
        "ActionAuftragErstellen", QStringLiteral("In &Auftrag umwandeln..."), {}, [this] { InAuftragUmwandeln(); });
    ActionLieferscheinRechnungErstellen
        = aktion("ActionLieferscheinRechnungErstellen", QStringLiteral("&Lieferschein / Rechnung erstellen..."),
            QKeySequence(Qt::Key_F4), [this] { LieferscheinRechnungErstellen(); });
    ActionStatusAuftragUnwahrscheinlich = aktion("ActionStatusAuftragUnwahrscheinlich",
        QStringLiteral("Status auf \"Auftrag unwahrscheinlich\" setzen"), QKeySequence(Qt::Key_F6),
        [this] { StatusSetzen(2); });
    ActionStatusOffen = aktion("ActionStatusOffen", QStringLiteral("Status auf \"offen\" setzen"),
        QKeySequence(Qt::Key_F9), [this] { StatusSetzen(0); });
    ActionDetails
        = aktion("ActionDetails", QStringLiteral("Details"), QKeySequence(Qt::Key_F2), [this] { DetailsUmschalten(); });
    WeitereFunktionenAktion(QKeySequence(Qt::Key_F3));
    KundenAktion();
}

TFrameAngebote::~TFrameAngebote()
{
    // The view lets go of the query before the query is closed, so the grid is not left attached
    // to a data set that is going away.
    if (PositionenView && PositionenView->dataSource())
        PositionenView->dataSource()->clearDataSet();
    Positionen->close();
}

std::vector<ui::GridColumn> TFrameAngebote::Spalten() const
{
    // The position of a label is its ORDERDELSTATE value: 0 "offen", 1 "Auftrag generiert", 2
    // "Auftrag unwahrscheinlich". Legende() uses the same order, so a new state has to be added at
    // the same place in both.
    return AuftragsListenSpalten(
        { QStringLiteral("offen"), QStringLiteral("Auftrag generiert"), QStringLiteral("Auftrag unwahrscheinlich") },
        QStringLiteral("Angebots-Nr."), false);
}

QList<QPair<QColor, QString>> TFrameAngebote::Legende() const
{
    return { { QColor(240, 200, 40), QStringLiteral("offen") },
        { QColor(40, 170, 60), QStringLiteral("Auftrag generiert") },
        { QColor(220, 40, 40), QStringLiteral("Auftrag unwahrscheinlich") } };
}

void TFrameAngebote::DetailsAufbauen()
{
    PositionenSeite(QStringLiteral("Positionen"), false);
}

QList<QAction*> TFrameAngebote::Einzelaktionen() const
{
    // The pointers are read at the time of the call, so before the constructor body has created
    // the actions this list would hold null entries.
    return { ActionNeu, ActionBearbeiten, ActionKopieren, ActionSeitenansicht, ActionAuftragErstellen,
        ActionLieferscheinRechnungErstellen, ActionGeheZuKundenDetails, ActionStatusAuftragUnwahrscheinlich,
        ActionStatusOffen };
}

QList<QAction*> TFrameAngebote::MenueAktionen() const
{
    return { ActionAuftragErstellen, ActionLieferscheinRechnungErstellen, ActionKopieren, ActionSeitenansicht,
        ActionDrucken, ActionStatusAuftragUnwahrscheinlich, ActionStatusOffen };
}

TFrameVorgangsListe::Freigaben TFrameAngebote::AktionsFreigaben() const
{
    Freigaben f;
    // The two status actions are left out on purpose: a focused quote alone is not enough for
    // them, and EigeneActionsEnablen() decides from the quote's state.
    f.mitDokument = { ActionWeitereFunktionen, ActionDrucken, ActionSeitenansicht, ActionAuftragErstellen,
        ActionLieferscheinRechnungErstellen, ActionBearbeiten, ActionLoeschen, ActionKopieren, ActionDetails };
    return f;
}

// State 0 can only go to unlikely, while states 1 and 2 can both be set back to open. A quote in
// state 1 therefore has to be reopened before it can be marked unlikely.
void TFrameAngebote::EigeneActionsEnablen(ui::ActionList& a, bool da)
{
    const int status = Feld(QStringLiteral("ORDERDELSTATE")).toInt();
    a.setEnabled(ActionStatusAuftragUnwahrscheinlich, da && status == 0);
    a.setEnabled(ActionStatusOffen, da && status > 0);
}

// Both follow-ups work on the focused row, not on an ID handed over, so the list must already
// stand on the right quote when this runs. Results other than 20 and 21 need no further step.
void TFrameAngebote::Folgeaktion(int ergebnis)
{
    if (ergebnis == 20)
        InAuftragUmwandeln();
    else if (ergebnis == 21)
        LieferscheinRechnungErstellen();
}

void TFrameAngebote::Neu()
{
    // The lambda reports the new ID through its reference parameter and returns the editor's
    // result, which then selects the follow-up.
    Folgeaktion(NeuerVorgang([this](int& neu) { return AngebotNeu(neu, ClientKundenID()); }));
}

void TFrameAngebote::Bearbeiten()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    const int ergebnis = AngebotBearbeiten(id);
    if (ergebnis > 0) {
        // The reload comes before the follow-up because the conversions read ORDERDELSTATE from
        // the list row, which the editor may have changed.
        Aktualisieren();
        Folgeaktion(ergebnis);
    }
}

void TFrameAngebote::Loeschen()
{
    if (!MehrereMarkiert())
        EinzelnLoeschen([](int id) { return AuftragLoeschen(id, nullptr, true) != 0; });
    else
        MarkierteLoeschen(QStringLiteral("Sollen die markierten Angebote wirklich gelöscht werden?"),
            [](int id) { return AuftragLoeschen(id, nullptr, false) != 0; });
}

void TFrameAngebote::Drucken(bool vorschau)
{
    // printing from the list does not save the quote, the preview does
    if (!vorschau && MehrereMarkiert()) {
        AlleDrucken([](int id) { AngebotDrucken(id, false, false, false); });
        return;
    }
    const int id = AktuelleID();
    if (id <= 0)
        return;
    // A preview always takes this path, so with several quotes marked it shows the focused one
    // only.
    AngebotDrucken(id, vorschau, !vorschau, vorschau);
    if (!vorschau)
        Aktualisieren();
}

void TFrameAngebote::Kopieren()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    int neu = 0;
    // The 1 is the document type, the same number as ORDERTYPE in this list's query; the order
    // list passes 2.
    const int ergebnis = AngebotAuftragKopierenBearbeiten(id, 1, neu);
    // Results 1 to 127 with a new ID count as a finished copy. With result 21 and new ID 512, the
    // list moves to quote 512 first, so that the delivery dialog opens for the copy and not for
    // its source. Anything else only reloads.
    if (ergebnis >= 1 && ergebnis < 128 && neu > 0) {
        AktualisierenUndFinden(neu);
        Folgeaktion(ergebnis);
    } else {
        Aktualisieren();
    }
}

void TFrameAngebote::InAuftragUmwandeln()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    if (!frage(QStringLiteral("Sind Sie sicher, dass aus diesem Angebot ein Auftrag erstellt werden soll?")))
        return;
    // A quote in state 0 is asked about once, one in state 1 twice.
    if (Feld(QStringLiteral("ORDERDELSTATE")).toInt() == 1 && !frage(kSchonUmgewandelt))
        return;
    // Created after the questions so that the wait cursor does not cover them; it lasts until the
    // method returns, including the commit.
    const ui::WaitCursor sanduhr;
    int auftrag = 0;
    const int ergebnis = AuftragAusAngebotGenerieren(id, auftrag, true);
    // the order list that opens the new order commits it; without one the order is kept
    fb::Transaction& t = DataModuleVorgaenge->IB_TransactionVorgang;
    // The started() test matters because showing the order in the order list may already have
    // committed this transaction.
    if (ergebnis == 1 && t.started())
        t.commit();
}

void TFrameAngebote::LieferscheinRechnungErstellen()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    if (Feld(QStringLiteral("ORDERDELSTATE")).toInt() == 1 && !frage(kSchonUmgewandelt))
        return;
    const int ergebnis = Auftrag_LieferscheinRechnungErstellen(id, true);
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    // Result -1 discards whatever the dialog left in the document transaction, and result 4
    // reloads the list. The active() test covers a list that was closed in the meantime.
    if (ergebnis == -1 && e.IB_TransactionVorgang.started())
        e.IB_TransactionVorgang.rollback();
    else if (ergebnis == 4 && Liste->active())
        Aktualisieren();
}

void TFrameAngebote::StatusSetzen(int status)
{
    const int id = AktuelleID();
    if (id < 1)
        return;
    // the probe holds the quote's rows in the document transaction (which does not wait for
    // another workstation's locks) until the state is written or the question declined
    fb::Transaction& t = DataModuleVorgaenge->IB_TransactionVorgang;
    if (DataModuleVorgaenge->AuftragDatenSatzInBearbeitung(id, &t, true)) {
        if (t.started())
            t.rollback();
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Status ändern..."),
            QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!") });
        Aktualisieren();
        return;
    }
    const QString text = status == 2
        ? QStringLiteral("Soll der Status dieses Angebotes wirklich auf \"Auftrag unwahrscheinlich\" gesetzt werden?")
        : QStringLiteral("Soll der Status dieses Angebotes wirklich auf \"offen\" gesetzt werden?");
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Status ändern..."), text, ui::buttons(ui::Yes, ui::No) })
        != ui::Yes) {
        t.rollback();
        Aktualisieren();
        return;
    }
    // The update and its commit stand in one try block, so a failure in either rolls back and
    // releases the rows held by the probe before the error box waits for the user.
    try {
        fb::Statement s(DataModuleVorgaenge->Verbindung(), &t);
        s.setSql(QStringLiteral("update MOV_ORDERS set ORDERDELSTATE = :STATUS where ID = :ID"));
        s.paramByName(QStringLiteral("STATUS")).setInteger(status);
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
        t.commit();
    } catch (const std::exception& fehler) {
        if (t.started())
            t.rollback();
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(fehler.what()) });
    }
    // Reached after success and after an error alike, so the row shows the state the database
    // really holds.
    Aktualisieren();
}

void AngeboteFrameRegistrieren()
{
    TListe<TFrameAngebote>::Instanz().Registrieren();
}
