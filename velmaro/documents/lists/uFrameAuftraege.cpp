/*
 * Supplies what is special to orders in the shared document list and adds two detail tabs with the
 * delivery and invoice lines made from the focused order. The constructor creates the actions and
 * both detail queries, DetailsAufbauen() puts the queries into grids, and DetailsLaden() fills
 * only the tab in view. Each refresh of those grids runs the enabling again, because their edit
 * actions depend on the rows loaded. Handlers work on the focused row and leave the documents to
 * the engine; the lists read through the main transaction, while new documents are written in the
 * document transaction and have to be committed before a list can show them. ORDERDELSTATE runs
 * from 0, not delivered, to 2, completely delivered.
 */
#include "velmaro/documents/lists/uFrameAuftraege.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uAuftragWandeln.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TFrameVorgangsListe::Art art()
{
    TFrameVorgangsListe::Art a;
    a.Name = QStringLiteral("Aufträge");
    // Name is the caption and carries an umlaut, so the plain ASCII spelling is given separately
    // here.
    a.Datei = QStringLiteral("Auftraege");
    a.Ereignis = QStringLiteral("MOV_ORDERS");
    // ORDERTYPE = 2 separates the orders from the quotes (1) in the same table. Both labels are
    // subselects, so an order whose category or payment condition has no match keeps its row and
    // gets a null label.
    a.Sql = QStringLiteral(
        "select ID, ORDERDELSTATE, ORDERCATEGORY, PAYCONDITION, CUSTID, ORDERNO, cast(ORDERDATE as date) as "
        "ORDERDATE, ADDRESS, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, CUSTORDERNO, DELDATE, EMPLNAME1, "
        "TOTALNET, TOTALGROSS, GROSSPROFIT, CONTACTADDR, CONTACTNAME1, CONTACTNAME2, NOTES, INDIVIDUAL1, "
        "INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5,\n"
        "  (select LABEL from SUP_ORDERCATEGORIES where SUP_ORDERCATEGORIES.ID = MOV_ORDERS.ORDERCATEGORY) as "
        "xORDERCATEGORY,\n"
        "  (select LABEL from SUP_PAYCONDITIONS where SUP_PAYCONDITIONS.ID = MOV_ORDERS.PAYCONDITION) as xPAYLABEL\n"
        "from MOV_ORDERS where ORDERTYPE = 2 order by ORDERNO desc");
    a.Nummernfeld = QStringLiteral("ORDERNO");
    a.Datumsfeld = QStringLiteral("ORDERDATE");
    a.Betragsfelder = { QStringLiteral("TOTALGROSS"), QStringLiteral("TOTALNET") };
    a.HauptView = QStringLiteral("cxGrid1DBTableViewAuftraege");
    a.ClientView = QStringLiteral("cxGridAuftraegeDBTableViewClient");
    a.NeueVorgaenge = TFrameVorgangsListe::Art::Neu::Auftraege;
    a.Drucktext = QStringLiteral("Auftragsbestätigungen werden gedruckt...");
    a.Loeschtext = QStringLiteral("Aufträge werden gelöscht...");
    return a;
}

// Prepares the query without opening it; TabLaden() does that when its tab is needed. ID is the
// key because it belongs to the delivery or invoice line: the ID of the document itself repeats
// when one document holds several lines of the order.
std::unique_ptr<fb::Query> detailQuery(const QString& sql)
{
    auto q = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    q->setSql(sql);
    q->setKeyLinks({ QStringLiteral("ID") });
    return q;
}

// the delivery or invoice lines of an order's lines: one row per document line
QString folgeSql(
    const char* tabelle, const char* kopf, const char* kopfID, const char* menge, const char* nummer, const char* datum)
{
    // The inner join starts from the document lines, so an order line that has not been delivered
    // gives no row, and lines of other orders in the same document are left out. An order line of
    // 10 delivered as 4 and 6 gives two rows, each with INPUTAMOUNT 10 and with 4 or 6 under the
    // alias in %4; without the alias the two amounts would share one name. Table and column names
    // are spliced in as text and must be fixed names from the code, while the order ID is a bound
    // parameter.
    return QStringLiteral("SELECT\n"
                          "  %1_POSITIONS.ID,\n"
                          "  %1_POSITIONS.INPUTAMOUNT as %4,\n"
                          "  %2.ID AS %3,\n"
                          "  %2.%5,\n"
                          "  cast(%2.%6 as date) as %6,\n"
                          "  MOV_ORDERS_POSITIONS.POSID,\n"
                          "  MOV_ORDERS_POSITIONS.ARTNO,\n"
                          "  MOV_ORDERS_POSITIONS.ARTDESCR,\n"
                          "  MOV_ORDERS_POSITIONS.INPUTAMOUNT\n"
                          "FROM\n"
                          " %1_POSITIONS\n"
                          " LEFT OUTER JOIN %2 ON (%1_POSITIONS.%7=%2.ID)\n"
                          " INNER JOIN MOV_ORDERS_POSITIONS ON (%1_POSITIONS.ORDPOSID=MOV_ORDERS_POSITIONS.ID)\n"
                          "where\n"
                          " MOV_ORDERS_POSITIONS.ORDERID=:ORDERID\n"
                          " order by MOV_ORDERS_POSITIONS.POSID")
        .arg(QLatin1String(tabelle), QLatin1String(kopf), QLatin1String(kopfID), QLatin1String(menge),
            QLatin1String(nummer), QLatin1String(datum),
            QLatin1String(qstrcmp(kopf, "MOV_DELIVERIES") == 0 ? "DELID" : "INVID"));
}

ui::GridColumn mengenSpalte(const char* feld, const QString& caption)
{
    ui::GridColumn c = ui::gridColumn(feld, caption, 105);
    c.displayFormat = QStringLiteral("#,##0.00");
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The field names passed in must be the ones given to folgeSql() for the same tab, since the
// columns find their values by name. ID is the query's key and is never offered to the user as a
// column.
std::vector<ui::GridColumn> folgeSpalten(const char* nummer, const QString& nummerText, const char* datum,
    const QString& datumText, const char* menge, const QString& mengeText)
{
    std::vector<ui::GridColumn> s;
    ui::GridColumn posid = ui::gridColumn("POSID", QStringLiteral("Pos."), 40);
    // Pads the position to two digits, so 3 is shown as 03.
    posid.displayFormat = QStringLiteral("00");
    s.push_back(posid);
    s.push_back(mengenSpalte("INPUTAMOUNT", QStringLiteral("Auftragsmenge")));
    s.push_back(ui::gridColumn("ARTNO", QStringLiteral("Artikel-Nr."), 90));
    s.push_back(ui::gridColumn("ARTDESCR", QStringLiteral("Art. Bez."), 260));
    s.push_back(ui::gridColumn(nummer, nummerText, 100));
    s.push_back(ui::gridColumn(datum, datumText, 90));
    s.push_back(mengenSpalte(menge, mengeText));
    s.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 40, ui::ColumnVisibility::Never));
    return s;
}

} // namespace

TFrameAuftraege::TFrameAuftraege(ui::FrameHost* host, QWidget* parent)
    : TFrameAuftragsListe(art(), host, parent)
{
    BearbeitenAktionen([this] { Neu(); }, [this] { Bearbeiten(); }, [this] { Loeschen(); });
    DruckAktionen([this](bool vorschau) { Drucken(vorschau); });
    ActionKopieren = aktion("ActionKopieren", QStringLiteral("Kopieren und bearbeiten..."), QKeySequence(Qt::Key_F4),
        [this] { Kopieren(); });
    // F3 delivers or invoices here, while the quote list uses F4 for it; F4 copies in this list.
    ActionLieferscheinRechnungErstellen
        = aktion("ActionLieferscheinRechnungErstellen", QStringLiteral("Lieferschein / Rechnung erstellen..."),
            QKeySequence(Qt::Key_F3), [this] { LieferscheinRechnungErstellen(); });
    ActionLaufzettel = aktion("ActionLaufzettel", QStringLiteral("Laufzettel drucken..."), QKeySequence(Qt::Key_F5),
        [this] { Laufzettel(); });
    // F2 belongs to "Weitere Funktionen...": the details have no key
    ActionDetails = aktion("ActionDetails", QStringLiteral("Details"), {}, [this] { DetailsUmschalten(); });
    WeitereFunktionenAktion(QKeySequence(Qt::Key_F2));
    KundenAktion();
    ActionLieferscheinBearbeiten = aktion("ActionLieferscheinBearbeiten", QStringLiteral("Lieferschein bearbeiten..."),
        {}, [this] { LieferscheinBearbeiten(); });
    ActionRechnungBearbeiten = aktion(
        "ActionRechnungBearbeiten", QStringLiteral("Rechnung bearbeiten..."), {}, [this] { RechnungBearbeiten(); });
    // Both queries must exist before the details are built or the actions enabled, because
    // DetailsAufbauen() and EigeneActionsEnablen() dereference them without a null test.
    Lieferungen
        = detailQuery(folgeSql("MOV_DELIVERIES", "MOV_DELIVERIES", "DELID", "DELINPUTAMOUNT", "DELNO", "DELDATE"));
    Rechnungen = detailQuery(folgeSql("MOV_INVOICES", "MOV_INVOICES", "INVID", "INVINPUTAMOUNT", "INVNO", "INVDATE"));
}

// All three views are detached first and the queries closed afterwards, so no grid is left reading
// from a closed query. During destruction the call to DetailsSchliessen() still reaches this
// class's version, whereas a call from a base destructor would miss the delivery and invoice
// queries.
TFrameAuftraege::~TFrameAuftraege()
{
    for (ui::GridView* v : { PositionenView, LieferungenView, RechnungenView })
        if (v && v->dataSource())
            v->dataSource()->clearDataSet();
    DetailsSchliessen();
}

std::vector<ui::GridColumn> TFrameAuftraege::Spalten() const
{
    // The index of a label is the ORDERDELSTATE value, and Legende() follows the same order. The
    // delivery checks in this class rely on 2 meaning completely delivered.
    return AuftragsListenSpalten({ QStringLiteral("nicht geliefert"), QStringLiteral("teilweise geliefert"),
                                     QStringLiteral("komplett geliefert") },
        QStringLiteral("Auftrags-Nr."), true);
}

QList<QPair<QColor, QString>> TFrameAuftraege::Legende() const
{
    return { { QColor(220, 40, 40), QStringLiteral("nicht geliefert") },
        { QColor(240, 200, 40), QStringLiteral("teilweise geliefert") },
        { QColor(40, 170, 60), QStringLiteral("komplett geliefert") } };
}

void TFrameAuftraege::DetailsAufbauen()
{
    PositionenSeite(QStringLiteral("Auftragspositionen"), true);
    SymbolzelleSetzen(PositionenView, 0, Legende());
    // the delivery notes and invoices made of the order's lines, each opened from its tab
    auto folge = [this](const QString& name, const QString& caption, const QString& view, fb::Query& q,
                     std::vector<ui::GridColumn> spalten, ui::GridView*& gridView, QAction* bearbeiten) {
        // Fills gridView through the reference, so the pointer is valid only after this call; the
        // handlers below depend on that order.
        QVBoxLayout* l = DetailsGridSeite(name, caption, view, q, std::move(spalten), gridView);
        auto* knoepfe = new QHBoxLayout;
        knoepfe->setContentsMargins(8, 2, 8, 2);
        knoepfe->addStretch(1);
        auto* b = new QPushButton(bearbeiten->text(), PageControl1);
        // Cuts the six letters of "Action" off the action's name, so ActionRechnungBearbeiten
        // gives ButtonRechnungBearbeiten. An action named without that prefix would lose the start
        // of its name.
        b->setObjectName(QStringLiteral("Button") + bearbeiten->objectName().mid(6));
        connect(b, &QPushButton::clicked, bearbeiten, &QAction::trigger);
        // A button that merely triggers an action does not follow its enabled state, so the state
        // is copied at each change. With the button as context object, the connection ends when
        // the button is deleted.
        connect(bearbeiten, &QAction::changed, b, [bearbeiten, b] { b->setEnabled(bearbeiten->isEnabled()); });
        knoepfe->addWidget(b);
        l->addLayout(knoepfe);
        gridView->onDblClick = [bearbeiten](const QModelIndex&) {
            if (bearbeiten->isEnabled())
                bearbeiten->trigger();
        };
        // Whether the edit action is allowed depends on the rows just loaded, so the enabling is
        // repeated after each refresh of this grid.
        connect(gridView->dataSource(), &ui::DataSource::refreshed, this, [this] { ActionsEnablen(); });
    };
    // The order of the two folge() calls fixes the page numbers: deliveries become page 1 and
    // invoices page 2 after the order lines on page 0. DetailsLaden() switches on these numbers,
    // so a new tab has to be added in both places.
    folge(QStringLiteral("TabSheetLieferungen"), QStringLiteral("Lieferungen"),
        QStringLiteral("cxGridDBTableViewLieferungen"), *Lieferungen,
        folgeSpalten("DELNO", QStringLiteral("Lieferschein Nr."), "DELDATE", QStringLiteral("Lieferdatum"),
            "DELINPUTAMOUNT", QStringLiteral("Liefermenge")),
        LieferungenView, ActionLieferscheinBearbeiten);
    folge(QStringLiteral("TabSheetRechnungen"), QStringLiteral("Rechnungen"),
        QStringLiteral("cxGridDBTableViewRechnungen"), *Rechnungen,
        folgeSpalten("INVNO", QStringLiteral("Rechnung Nr."), "INVDATE", QStringLiteral("Rechnungsdatum"),
            "INVINPUTAMOUNT", QStringLiteral("Rechnungsmenge")),
        RechnungenView, ActionRechnungBearbeiten);
}

void TFrameAuftraege::DetailsLaden()
{
    // Hidden details cost no query. Of the three, only the one on the active page is loaded.
    if (!Details->shown())
        return;
    switch (PageControl1->activePageIndex()) {
    case 1:
        TabLaden(*Lieferungen);
        break;
    case 2:
        TabLaden(*Rechnungen);
        break;
    default:
        TabLaden(*Positionen);
    }
    ActionsEnablen();
}

void TFrameAuftraege::DetailsSchliessen()
{
    TFrameAuftragsListe::DetailsSchliessen();
    // Closes this class's own queries after the base class has dealt with its part. The null test
    // lets the method run even before the constructor has created them.
    for (fb::Query* q : { Lieferungen.get(), Rechnungen.get() })
        if (q)
            q->close();
}

QList<QAction*> TFrameAuftraege::Einzelaktionen() const
{
    return { ActionNeu, ActionBearbeiten, ActionKopieren, ActionSeitenansicht, ActionLieferscheinRechnungErstellen,
        ActionLaufzettel };
}

QList<QAction*> TFrameAuftraege::MenueAktionen() const
{
    return { ActionLieferscheinRechnungErstellen, ActionKopieren, ActionSeitenansicht, ActionDrucken,
        ActionLaufzettel };
}

TFrameVorgangsListe::Freigaben TFrameAuftraege::AktionsFreigaben() const
{
    Freigaben f;
    // The routing slip and the delivery action are missing here because they need more than a
    // focused order; EigeneActionsEnablen() sets them.
    f.mitDokument = { ActionWeitereFunktionen, ActionDrucken, ActionSeitenansicht, ActionBearbeiten, ActionLoeschen,
        ActionKopieren, ActionDetails };
    f.partnerNurEinzeln = true;
    return f;
}

void TFrameAuftraege::EigeneActionsEnablen(ui::ActionList& a, bool da)
{
    // Printing the routing slip is a service registered from elsewhere, so the action stays
    // disabled as long as none is installed.
    a.setEnabled(ActionLaufzettel, da && VorgaengeDienste().LaufzettelDrucken != nullptr);
    a.setEnabled(ActionLieferscheinRechnungErstellen, da && Feld(QStringLiteral("ORDERDELSTATE")).toInt() != 2);
    // The two edit actions depend on their own detail query and not on da: a query that is closed
    // or has no rows offers nothing to edit.
    a.setEnabled(ActionLieferscheinBearbeiten, Lieferungen->active() && !Lieferungen->isEmpty());
    a.setEnabled(ActionRechnungBearbeiten, Rechnungen->active() && !Rechnungen->isEmpty());
}

// The codes are shared with the quote list but not their meaning: 20 prints the routing slip here
// and converts into an order there. Both steps use the focused row.
void TFrameAuftraege::Folgeaktion(int ergebnis)
{
    if (ergebnis == 20)
        Laufzettel();
    else if (ergebnis == 21)
        LieferscheinRechnungErstellen();
}

void TFrameAuftraege::Neu()
{
    Folgeaktion(NeuerVorgang([this](int& neu) { return AuftragNeu(neu, ClientKundenID()); }));
}

void TFrameAuftraege::Bearbeiten()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    const int ergebnis = AuftragBearbeiten(id);
    // The slip is printed before the reload, while the list still stands on the order that was
    // edited. Results 1 and 20 reload, provided the list is still open.
    if (ergebnis == 20)
        Laufzettel();
    if ((ergebnis == 1 || ergebnis == 20) && Liste->active())
        Aktualisieren();
}

void TFrameAuftraege::Loeschen()
{
    if (!MehrereMarkiert()) {
        EinzelnLoeschen([](int id) { return AuftragLoeschen(id, nullptr, true) != 0; });
        return;
    }
    // The return value is the number of marked orders that were kept. One message after the run
    // explains them all, instead of one box for each order.
    const int behalten = MarkierteLoeschen(QStringLiteral("Sollen die markierten Aufträge wirklich gelöscht werden?"),
        [](int id) { return AuftragLoeschen(id, nullptr, false) != 0; });
    if (behalten > 0)
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Aufträge löschen..."),
            QStringLiteral("Bei einem oder mehreren Aufträgen existieren entweder Lieferscheine/Rechnungen,\n\rin "
                           "denen Positionen weiterer Aufträge enthalten sind, oder abhängige Rechnungen wurden "
                           "bereits ausgegeben.\n\r\n\rDiese Aufträge können nicht mehr gelöscht werden!") });
}

void TFrameAuftraege::Drucken(bool vorschau)
{
    // Several marked orders are printed as a batch; a preview skips this branch and shows the
    // focused order only.
    if (!vorschau && MehrereMarkiert()) {
        AlleDrucken([](int id) { AuftragDrucken(id, false, false, false); });
        return;
    }
    const int id = AktuelleID();
    if (id <= 0)
        return;
    // the preview saves the order, printing from the list does not
    AuftragDrucken(id, vorschau, true, vorschau);
    if (!vorschau)
        Aktualisieren();
}

void TFrameAuftraege::Kopieren()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    int neu = 0;
    const int ergebnis = AngebotAuftragKopierenBearbeiten(id, 2, neu);
    // Only results 1 to 127 together with a new ID count as a copy. The list moves to the copy
    // first, because with result 21 the delivery dialog takes its order from the focused row; in
    // the other order it would deliver the source.
    if (ergebnis >= 1 && ergebnis < 128 && neu > 0) {
        AktualisierenUndFinden(neu);
        if (ergebnis == 21) {
            LieferscheinRechnungErstellen();
            if (Liste->active())
                Aktualisieren();
        }
    } else {
        Aktualisieren();
    }
}

void TFrameAuftraege::LieferscheinRechnungErstellen()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    // a stale menu or key can still reach a delivered order
    if (Feld(QStringLiteral("ORDERDELSTATE")).toInt() == 2) {
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Lieferschein erstellen..."),
            QStringLiteral("Dieser Auftrag ist bereits komplett geliefert worden!\r\n\r\nWenn es noch abzurechnende "
                           "Positionen gibt, wechseln Sie bitte zu den Lieferscheinen\r\nund rechnen Sie diese "
                           "Positionen von dort aus ab.") });
        return;
    }
    // The second argument is false for an order and true when the quote list calls the same
    // function. Result -1 discards what is left in the document transaction; the list reloads
    // whatever the result, since a delivery changes ORDERDELSTATE.
    const int ergebnis = Auftrag_LieferscheinRechnungErstellen(id, false);
    fb::Transaction& t = DataModuleVorgaenge->IB_TransactionVorgang;
    if (ergebnis == -1 && t.started())
        t.rollback();
    if (Liste->active())
        Aktualisieren();
}

void TFrameAuftraege::Laufzettel()
{
    const int id = AktuelleID();
    // The service is tested again here because Folgeaktion() and Bearbeiten() call this method
    // directly, without passing the disabled action.
    const auto& drucken = VorgaengeDienste().LaufzettelDrucken;
    if (id <= 0 || !drucken)
        return;
    const ui::WaitCursor sanduhr;
    drucken(id, DataModuleMain->IB_TransactionMain());
}

void TFrameAuftraege::LieferscheinBearbeiten()
{
    // A closed or empty query gives ID 0, so the field is read only when there is a row.
    const int id = Lieferungen->active() && !Lieferungen->isEmpty()
        ? Lieferungen->fieldByName(QStringLiteral("DELID")).asInteger()
        : 0;
    // The leading :: picks the engine's function; without it the name would resolve to this
    // method, which takes no argument. A positive result reloads just this tab, not the whole
    // order list.
    if (id > 0 && ::LieferscheinBearbeiten(id) > 0)
        TabLaden(*Lieferungen);
}

void TFrameAuftraege::RechnungBearbeiten()
{
    const int id = Rechnungen->active() && !Rechnungen->isEmpty()
        ? Rechnungen->fieldByName(QStringLiteral("INVID")).asInteger()
        : 0;
    // As with the delivery notes, the engine's function needs the :: because the method of the
    // same name hides it.
    if (id > 0 && ::RechnungBearbeiten(id) > 0)
        TabLaden(*Rechnungen);
}

void FrameAuftraegeAuftragAnzeigen(int auftragID)
{
    // the order made from a quote is the document transaction's until the list shows it: only
    // then can the list select it (and the order's follow-up dialogs act on the row selected)
    fb::Transaction& t = DataModuleVorgaenge->IB_TransactionVorgang;
    if (t.started())
        t.commit();
    TListe<TFrameAuftraege>::Instanz().DokumentAnzeigen(auftragID, [](int id) { AuftragBearbeiten(id); });
}

void AuftraegeFrameRegistrieren()
{
    TListe<TFrameAuftraege>::Instanz().Registrieren();
    // Installing the function as a service lets code that knows only VorgaengeDienste() show an
    // order in this list without including the frame. Until this has run, the service is not set
    // from here.
    VorgaengeDienste().FrameAuftraegeAuftragAnzeigen = FrameAuftraegeAuftragAnzeigen;
}
