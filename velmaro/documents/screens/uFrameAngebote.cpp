/*
 * Lists the quotes, which are the MOV_ORDERS rows with ORDERTYPE 1, and carries out the actions on
 * them. art() hands the base list its query, field names and texts, and the methods of the frame
 * add columns, sums, legend and a details page with the positions. An action on an existing quote
 * takes AktuelleID, gives up if it is not positive, calls a document operation and refreshes the
 * list where the outcome calls for it. Results of the editing dialogs can lead on to a conversion
 * through Folgeaktion. The free functions at the end keep one shared frame instance.
 */
#include "velmaro/documents/screens/uFrameAngebote.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/core/uFormMain.h"
#include "velmaro/core/uFormMainWerte.h"
#include "velmaro/core/uFrameRegister.h"
#include "velmaro/documents/engine/uAuftragWandeln.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kFrameNummer = 3;

// A QPointer turns null by itself when the frame is destroyed elsewhere, for example by a parent
// widget, so the next activation builds a new frame instead of using a dangling pointer.
QPointer<TFrameAngebote> instanz;

const QString kSchonUmgewandelt
    = QStringLiteral("Aus diesem Angebot wurde bereits ein Auftrag erzeugt. Soll ein weiterer Auftrag erzeugt werden?");
const QString kUmwandeln = QStringLiteral("In Auftrag umwandeln...");

// Field names pass through QLatin1String and must therefore stay plain ASCII; captions arrive as
// QString and may hold umlauts.
ui::GridColumn spalte(
    const char* feld, const QString& caption, int breite, ui::ColumnVisibility sichtbar = ui::ColumnVisibility::Shown)
{
    ui::GridColumn c;
    c.field = QLatin1String(feld);
    c.caption = caption;
    c.width = breite;
    c.visibility = sichtbar;
    return c;
}

ui::GridColumn betrag(const char* feld, const QString& caption)
{
    ui::GridColumn c = spalte(feld, caption, 100);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.displayFormat = Betragsformat();
    return c;
}

// Anything other than Yes counts as a refusal, so closing the box never starts a conversion.
bool frage(const QString& text)
{
    return ui::showMessage({ ui::Icon::Question, kUmwandeln, text, ui::buttons(ui::Yes, ui::No) }) == ui::Yes;
}

// A free function because its result is needed for the base class constructor, before any member
// of the frame exists.
TFrameVorgangsListe::Art art()
{
    TFrameVorgangsListe::Art a;
    a.Name = QStringLiteral("Angebote");
    a.Ereignis = QStringLiteral("MOV_ORDERS");
    // The fields named in Spalten, and those read through Feld, have to appear in this select. The
    // category label comes from a subselect, so a quote without a matching category stays in the
    // list with a null label, where an inner join would drop it.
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
    a.Drucktext = QStringLiteral("Angebote werden gedruckt...");
    a.Loeschtext = QStringLiteral("Angebote werden gelöscht...");
    return a;
}

} // namespace

TFrameAngebote::TFrameAngebote(ui::FrameHost* host, QWidget* parent)
    : TFrameVorgangsListe(art(), host, parent)
{
    ActionNeu = aktion("ActionNeu", QStringLiteral("Neu..."), QKeySequence(Qt::Key_F10), [this] { Neu(); });
    ActionBearbeiten = aktion(
        "ActionBearbeiten", QStringLiteral("Bearbeiten..."), QKeySequence(Qt::Key_F11), [this] { Bearbeiten(); });
    ActionLoeschen
        = aktion("ActionLoeschen", QStringLiteral("Löschen"), QKeySequence(Qt::Key_F12), [this] { Loeschen(); });
    ActionSeitenansicht = aktion("ActionSeitenansicht", QStringLiteral("Seitenvorschau..."), QKeySequence(Qt::Key_F7),
        [this] { Drucken(true); });
    ActionDrucken
        = aktion("ActionDrucken", QStringLiteral("Drucken..."), QKeySequence(Qt::Key_F8), [this] { Drucken(false); });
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
    ActionWeitereFunktionen = aktion("ActionWeitereFunktionen", QStringLiteral("Weitere Funktionen..."),
        QKeySequence(Qt::Key_F3), [this] { RzMenuButtonWeitereFunktionen->showMenu(); });
    ActionGeheZuKundenDetails = aktion("ActionGeheZuKundenDetails", QStringLiteral("Gehe zu Kunde..."), {}, [this] {
        // A null CUSTID converts to 0, so a quote without a customer does nothing here.
        if (const int kunde = Feld(QStringLiteral("CUSTID")).toInt(); kunde > 0)
            FrameKundenKundenDetailsAnzeigen(kunde);
    });
    // Only prepared here: the query stays closed until DetailsLaden binds ORDERID and opens it.
    Positionen = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    Positionen->setSql(QStringLiteral("SELECT * from MOV_ORDERS_POSITIONS\n WHERE ORDERID=:ORDERID\n order by POSID"));
    Positionen->setKeyLinks({ QStringLiteral("ID") });
}

// Detaches the view from the query before closing it. The data source is owned by the details
// page, and child widgets are deleted in the QWidget destructor, after the members of this class
// are gone; without the detachment it would still refer to a destroyed query. PositionenView is
// null as long as DetailsAufbauen has not run.
TFrameAngebote::~TFrameAngebote()
{
    if (PositionenView && PositionenView->dataSource())
        PositionenView->dataSource()->clearDataSet();
    Positionen->close();
}

std::vector<ui::GridColumn> TFrameAngebote::Spalten() const
{
    using V = ui::ColumnVisibility;
    std::vector<ui::GridColumn> s;
    ui::GridColumn status = spalte("ORDERDELSTATE", QStringLiteral(" "), 150);
    // Null and 0 both read as "offen". ActionsEnablen agrees with this, because toInt() turns a
    // null state into 0.
    status.valueList = { { QVariant(), QStringLiteral("offen") }, { 0, QStringLiteral("offen") },
        { 1, QStringLiteral("Auftrag generiert") }, { 2, QStringLiteral("Auftrag unwahrscheinlich") } };
    s.push_back(status);
    s.push_back(spalte("ORDERNO", QStringLiteral("Angebots-Nr."), 90));
    s.push_back(spalte("ORDERDATE", QStringLiteral("Datum"), 90));
    s.push_back(spalte("xORDERCATEGORY", QStringLiteral("Auftragsart"), 100, V::Offered));
    s.push_back(spalte("NAME1", QStringLiteral("Nachname/Firma"), 180));
    s.push_back(spalte("CUSTORDERNO", QStringLiteral("Ref.-Nr. Kunde"), 100, V::Offered));
    s.push_back(spalte("EMPLNAME1", QStringLiteral("Sachbearbeiter/-in"), 120));
    s.push_back(betrag("TOTALNET", QStringLiteral("Summe netto")));
    s.push_back(betrag("TOTALGROSS", QStringLiteral("Summe brutto")));
    s.push_back(betrag("GROSSPROFIT", QStringLiteral("Rohertrag")));
    const std::pair<const char*, const char*> versteckt[] = { { "ADDRESS", "Anrede" }, { "NAME2", "Vorname" },
        { "NAME3", "Namenszusatz" }, { "STREET", "Straße" }, { "COUNTRY", "Land" }, { "ZIPCODE", "PLZ" },
        { "CITY", "Ort" }, { "CONTACTADDR", "Ansp. Anrede" }, { "CONTACTNAME1", "Ansp. Nachname" },
        { "CONTACTNAME2", "Ansp. Vorname" }, { "NOTES", "Anmerkungen" }, { "INDIVIDUAL1", "Individuell 1" },
        { "INDIVIDUAL2", "Individuell 2" }, { "INDIVIDUAL3", "Individuell 3" }, { "INDIVIDUAL4", "Individuell 4" },
        { "INDIVIDUAL5", "Individuell 5" } };
    // These captions are narrow strings with characters such as the ß in "Straße", hence fromUtf8
    // instead of the Latin-1 conversion used for field names.
    for (const auto& [feld, caption] : versteckt)
        s.push_back(spalte(feld, QString::fromUtf8(caption), 100, V::Offered));
    s.push_back(spalte("ID", QStringLiteral("ID"), 60, V::Never));
    return s;
}

// Starts from Spalten so that both views share captions, widths and formats and differ only in
// visibility. CUSTORDERNO, for instance, rises from Offered to Shown, NAME1 drops from Shown to
// Offered, and ID keeps Never because neither branch applies to it.
std::vector<ui::GridColumn> TFrameAngebote::ClientSpalten() const
{
    // state, number, date, customer's reference, clerk and both totals
    std::vector<ui::GridColumn> s = Spalten();
    for (ui::GridColumn& c : s) {
        const bool gezeigt = c.field == QLatin1String("ORDERDELSTATE") || c.field == QLatin1String("ORDERNO")
            || c.field == QLatin1String("ORDERDATE") || c.field == QLatin1String("CUSTORDERNO")
            || c.field == QLatin1String("EMPLNAME1") || c.field == QLatin1String("TOTALNET")
            || c.field == QLatin1String("TOTALGROSS");
        if (gezeigt)
            c.visibility = ui::ColumnVisibility::Shown;
        else if (c.visibility == ui::ColumnVisibility::Shown)
            c.visibility = ui::ColumnVisibility::Offered;
        // Has to come after the general rule: GROSSPROFIT is Shown in Spalten, has just become
        // Offered above, and ends as Never. In the reverse order the result would be the same only
        // as long as the rule above leaves Never untouched.
        if (c.field == QLatin1String("GROSSPROFIT"))
            c.visibility = ui::ColumnVisibility::Never;
    }
    return s;
}

std::vector<ui::SummaryItem> TFrameAngebote::Summen() const
{
    std::vector<ui::SummaryItem> s;
    for (const char* f : { "TOTALNET", "TOTALGROSS", "GROSSPROFIT" })
        s.push_back({ QLatin1String(f), ui::SummaryKind::Sum, Betragsformat() });
    return s;
}

// The texts repeat the state labels from Spalten in the order 0, 1, 2, so a new or renamed state
// has to be changed in both places.
QList<QPair<QColor, QString>> TFrameAngebote::Legende() const
{
    return { { QColor(240, 200, 40), QStringLiteral("offen") },
        { QColor(40, 170, 60), QStringLiteral("Auftrag generiert") },
        { QColor(220, 40, 40), QStringLiteral("Auftrag unwahrscheinlich") } };
}

void TFrameAngebote::DetailsAufbauen()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("TabSheetPositionen"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* grid = new ui::DataGrid(w);
    PositionenView = grid->addView(QStringLiteral("cxGridDBTableViewAuftragspositionen"));
    // The source works on the query owned by the frame, while the source itself belongs to the
    // page widget; the destructor relies on this split.
    PositionenView->setDataSource(new ui::DataSource(*Positionen, w));
    std::vector<ui::GridColumn> pos;
    ui::GridColumn posid = spalte("POSID", QStringLiteral("Pos."), 40);
    posid.displayFormat = QStringLiteral("00");
    pos.push_back(posid);
    ui::GridColumn menge = spalte("INPUTAMOUNT", QStringLiteral("Menge"), 70);
    menge.displayFormat = QStringLiteral("#,##0.00");
    menge.alignment = Qt::AlignRight | Qt::AlignVCenter;
    pos.push_back(menge);
    pos.push_back(spalte("ARTNO", QStringLiteral("Artikel-Nr."), 90));
    pos.push_back(spalte("ARTDESCR", QStringLiteral("Art. Bez."), 300));
    // The choice between gross and net unit price is made once, when the page is built. A later
    // change of Preisart does not reach columns that already exist.
    ui::GridColumn preis = betrag(Preisart ? "PRICEGROSS" : "PRICENET", QStringLiteral("Einzelpreis"));
    preis.roundCents = true;
    pos.push_back(preis);
    pos.push_back(betrag("TOTALNET_AD", QStringLiteral("Gesamtpreis")));
    pos.push_back(spalte("ID", QStringLiteral("ID"), 40, ui::ColumnVisibility::Never));
    PositionenView->setColumns(std::move(pos));
    PositionenView->setEditable(false);
    l->addWidget(grid, 1);
    PageControl1->addPage(w, QStringLiteral("Positionen"));
}

// Does nothing while the details are hidden, which saves a query for each row the user passes.
// Otherwise it closes and reopens the query, because a new ORDERID takes effect only when the
// statement runs again.
void TFrameAngebote::DetailsLaden()
{
    if (!Details->shown())
        return;
    const int id = AktuelleID();
    Positionen->close();
    // Without a current quote the parameter becomes -1, meant to match no order, so the grid
    // empties instead of keeping the positions of the previous row.
    Positionen->paramByName(QStringLiteral("ORDERID")).setInteger(id > 0 ? id : -1);
    Positionen->open();
}

void TFrameAngebote::DetailsSchliessen()
{
    Positionen->close();
}

// ActionDrucken and ActionLoeschen are absent because their methods have a branch for several
// marked rows. The actions returned here either work on the single current quote or create a new
// one.
QList<QAction*> TFrameAngebote::Einzelaktionen() const
{
    return { ActionNeu, ActionBearbeiten, ActionKopieren, ActionSeitenansicht, ActionAuftragErstellen,
        ActionLieferscheinRechnungErstellen, ActionGeheZuKundenDetails, ActionStatusAuftragUnwahrscheinlich,
        ActionStatusOffen };
}

QList<QAction*> TFrameAngebote::MenueAktionen() const
{
    return { ActionAuftragErstellen, ActionLieferscheinRechnungErstellen, ActionKopieren, ActionSeitenansicht,
        ActionDrucken, ActionStatusAuftragUnwahrscheinlich, ActionStatusOffen };
}

void TFrameAngebote::ActionsEnablen()
{
    // Covers calls that arrive before the constructor has created the actions or before the list
    // exists.
    if (!ActionNeu || !Liste)
        return;
    ui::ActionList& a = frameActions();
    const bool da = Liste->active() && AktuelleID() > 0;
    for (QAction* x : { ActionWeitereFunktionen, ActionDrucken, ActionSeitenansicht, ActionAuftragErstellen,
             ActionLieferscheinRechnungErstellen, ActionBearbeiten, ActionLoeschen, ActionKopieren, ActionDetails })
        a.setEnabled(x, da);
    // The two state actions exclude each other. With state 0 or null only "unwahrscheinlich" is
    // enabled; with 1 or 2 only the way back to "offen" is. Both are off when there is no current
    // row.
    const int status = Feld(QStringLiteral("ORDERDELSTATE")).toInt();
    a.setEnabled(ActionGeheZuKundenDetails, da && Feld(QStringLiteral("CUSTID")).toInt() > 0 && !ClientModus());
    a.setEnabled(ActionStatusAuftragUnwahrscheinlich, da && status == 0);
    a.setEnabled(ActionStatusOffen, da && status > 0);
    // While several rows are marked, the visibility is left as it is.
    if (!MehrereMarkiert())
        ActionGeheZuKundenDetails->setVisible(!ClientModus());
}

// Codes 20 and 21 continue with a conversion; other results end here. Both targets read
// AktuelleID, so callers must have placed the list on the right quote first.
void TFrameAngebote::Folgeaktion(int ergebnis)
{
    if (ergebnis == 20)
        InAuftragUmwandeln();
    else if (ergebnis == 21)
        LieferscheinRechnungErstellen();
}

void TFrameAngebote::Neu()
{
    if (!ClientModus())
        AlleAnzeigen();
    int neu = 0;
    const int ergebnis = AngebotNeu(neu, ClientKundenID());
    // The new quote is looked up only if the dialog reports success and delivered an ID. The
    // refresh comes before Folgeaktion, so that a result of 20 converts the quote just created and
    // not the row that was current before.
    if (ergebnis >= 1 && neu > 0)
        AktualisierenUndFinden(neu);
    else
        Aktualisieren();
    Folgeaktion(ergebnis);
}

void TFrameAngebote::Bearbeiten()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    const int ergebnis = AngebotBearbeiten(id);
    // A result of 0 or less leaves the list alone. Otherwise the refresh goes first, since the
    // follow-up reads ORDERDELSTATE from the list row.
    if (ergebnis > 0) {
        Aktualisieren();
        Folgeaktion(ergebnis);
    }
}

void TFrameAngebote::Loeschen()
{
    if (!MehrereMarkiert()) {
        const int id = AktuelleID();
        if (id <= 0)
            return;
        // The neighbour's key has to be fetched while the row is still in the view; after the
        // deletion there is no position left to derive it from.
        const QVariant nachbar = view()->nextKeyAfterDelete();
        if (AuftragLoeschen(id, nullptr, true) != 0)
            NachLoeschen(nachbar);
        return;
    }
    const QVariantList ids = view()->selectedKeys();
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Sollen die markierten Angebote wirklich gelöscht werden?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    try {
        const ui::WaitCursor sanduhr;
        // The question above covers the whole selection, so the calls in the batch pass false
        // where the single deletion passes true.
        batch(ids, art_.Loeschtext, [](const QVariant& id) { AuftragLoeschen(id.toInt(), nullptr, false); });
    } catch (...) {
        // Some quotes may already be gone when the batch fails, so the list is refreshed before
        // the exception travels on to the caller.
        Aktualisieren();
        throw;
    }
    Aktualisieren();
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
    // The last three arguments are true, false, true for the preview and false, true, false for a
    // single printout; the batch above passes false for all three. With several rows marked, the
    // preview still takes only the current one.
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
    const int ergebnis = AngebotAuftragKopierenBearbeiten(id, 1, neu);
    // Only results from 1 to 127 together with a new ID count as a finished copy. A result of 20
    // with ID 57 moves the list to 57 and then converts that quote; 0 or 128 only refreshes.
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
    // State 1 means an order was generated before, so a second confirmation is needed. A quote in
    // state 2 passes with the first question alone.
    if (Feld(QStringLiteral("ORDERDELSTATE")).toInt() == 1 && !frage(kSchonUmgewandelt))
        return;
    // Set after the questions, so they appear under the normal cursor.
    const ui::WaitCursor sanduhr;
    int auftrag = 0;
    const int ergebnis = AuftragAusAngebotGenerieren(id, auftrag, true);
    // the order list that opens the new order commits it; without one the order is kept
    fb::Transaction& t = DataModuleVorgaenge->IB_TransactionVorgang;
    // started() is tested because the transaction may already have been ended by the list that
    // opened the order; a second commit must not follow.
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
    // -1 discards whatever is still open in the document transaction, and 4 reloads the list if it
    // is active. Other results need no step here.
    if (ergebnis == -1 && e.IB_TransactionVorgang.started())
        e.IB_TransactionVorgang.rollback();
    else if (ergebnis == 4 && Liste->active())
        Aktualisieren();
}

// Writes the new state in the same transaction that probed the quote, so no other user can take it
// between question and update. Each way out after the probe ends that transaction and refreshes
// the list, which also brings in changes made elsewhere.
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
        // Declining has to release the rows held since the probe; otherwise they would stay locked
        // for other workstations.
        t.rollback();
        Aktualisieren();
        return;
    }
    try {
        // Bound to the probing transaction on purpose: in another one, the update would run into
        // the locks held by the probe. The statement is destroyed on leaving the try block, so
        // before the rollback in the handler.
        fb::Statement s(DataModuleVorgaenge->Verbindung(), &t);
        s.setSql(QStringLiteral("update MOV_ORDERS set ORDERDELSTATE = :STATUS where ID = :ID"));
        s.paramByName(QStringLiteral("STATUS")).setInteger(status);
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
        t.commit();
    } catch (const std::exception& fehler) {
        // A failure can come from execute or from commit, so the transaction is rolled back only
        // if it is still running.
        if (t.started())
            t.rollback();
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(fehler.what()) });
    }
    Aktualisieren();
}

TFrameAngebote* FrameAngebote()
{
    return instanz.data();
}

// Creates the frame on first use and reuses it afterwards; the host matters only at creation, with
// FormMain as fallback. The result is false on each path and does not tell whether a frame was
// shown.
bool FrameAngeboteActivate(QWidget* panel, ui::FrameHost* host)
{
    if (!instanz) {
        ui::FrameHost* h = host ? host : static_cast<ui::FrameHost*>(FormMain);
        if (!h)
            return false;
        instanz = new TFrameAngebote(h);
    }
    instanz->Aktivieren(panel);
    return false;
}

bool FrameAngeboteDeactivate()
{
    // A hidden frame is skipped, so Deaktivieren is not run for a frame that is not on display.
    // The instance is kept for the next activation.
    if (instanz && !instanz->isHidden())
        instanz->Deaktivieren();
    return false;
}

void FrameAngeboteFreigeben()
{
    // Deleting null is harmless, and the QPointer clears itself, so repeated calls work and a
    // later activation starts afresh.
    delete instanz.data();
}

void AngeboteFrameRegistrieren()
{
    // The lambdas adapt the two functions to callbacks without a result. Only the panel is passed
    // on, so the host takes its default.
    FrameRegistrieren(kFrameNummer,
        { QStringLiteral("FrameAngebote"), [](QWidget* panel) { FrameAngeboteActivate(panel); },
            [] { FrameAngeboteDeactivate(); } });
}
