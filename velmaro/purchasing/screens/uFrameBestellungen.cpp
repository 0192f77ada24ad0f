/*
 * Shows purchase orders as a list with their delivery state and runs the engine's operations on
 * the focused or marked ones. The constructor passes art() to the base list and creates the
 * actions, while the overrides supply columns, sums, legend and the pages below the list. The
 * focused order's ID links the parts: DetailsLaden() reads its lines or goods movements, and the
 * commands hand it to the engine. The two deliveries work in the engine's document transaction and
 * end it here, by commit or by taking it back. The dialog at the end lets the user pick an
 * unissued order to extend.
 */
#include "velmaro/purchasing/screens/uFrameBestellungen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uTransaktionZuruecknehmen.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"
#include "velmaro/purchasing/screens/uFormLagerbewegungenBearbeiten.h"
#include "velmaro/purchasing/screens/uFrameLagerbewegungen.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The literals contain umlauts in UTF-8, so they are decoded explicitly and do not depend on the
// platform's character set.
QString S(const char* t)
{
    return QString::fromUtf8(t);
}

// One constant for the state column and the legend, so that both show the same text.
const QString kNichtAusgedruckt = S("nicht ausgedruckt");

// The static is built on the first call and then shared by all free functions below. Its factory
// creates a TFrameBestellungen, which is what allows FrameBestellungen() to cast the base pointer
// back.
TListenInstanz& instanz()
{
    static TListenInstanz i(28, S("FrameBestellungen"),
        [](ui::FrameHost* host) -> TFrameVorgangsListe* { return new TFrameBestellungen(host); });
    return i;
}

// xSTATUS is worked out in the query: LOCKED null or 0 gives 0 whatever PURCHASESTATE holds,
// LOCKED 1 with PURCHASESTATE 20 gives 20. A state outside 10, 20 and 30 gives null, because the
// case has no else branch, and then no text of the value list in Spalten() fits.
TFrameVorgangsListe::Art art()
{
    TFrameVorgangsListe::Art a;
    a.Name = S("Bestellungen");
    a.Ereignis = S("MOV_PURCHASE");
    // the state shown: not issued overrides the delivery state
    a.Sql = S("select MOV_PURCHASE.*,\n"
              "  case when coalesce(LOCKED, 0) < 1 then 0 when PURCHASESTATE in (10, 20, 30) then PURCHASESTATE end "
              "as xSTATUS\n"
              "from MOV_PURCHASE order by PURCHASENO desc");
    a.Lieferanten = true;
    a.NeueVorgaenge = TFrameVorgangsListe::Art::Neu::Bestellungen;
    a.Nummernfeld = S("PURCHASENO");
    a.Datumsfeld = S("PURCHASEDATE");
    a.Betragsfelder = { S("TOTALGROSS"), S("TOTALNET") };
    a.HauptView = S("cxGridBestellungenDBTableViewBestellungen");
    a.ClientView = S("cxGridBestellungenDBTableViewClient");
    a.Drucktext = S("Bestellungen werden gedruckt...");
    a.Loeschtext = S("Bestellungen werden gelöscht...");
    return a;
}

} // namespace

TFrameBestellungen::TFrameBestellungen(ui::FrameHost* host, QWidget* parent)
    : TFrameVorgangsListe(art(), host, parent)
{
    ActionNeu = aktion("ActionNeu", S("Neu..."), QKeySequence(Qt::Key_F10), [this] { Neu(); });
    ActionBearbeiten
        = aktion("ActionBearbeiten", S("Bearbeiten..."), QKeySequence(Qt::Key_F11), [this] { Bearbeiten(); });
    ActionLoeschen = aktion("ActionLoeschen", S("Löschen"), QKeySequence(Qt::Key_F12), [this] { Loeschen(); });
    ActionKopieren
        = aktion("ActionKopieren", S("Kopieren und bearbeiten..."), QKeySequence(Qt::Key_F4), [this] { Kopieren(); });
    ActionSeitenansicht
        = aktion("ActionSeitenansicht", S("Seitenvorschau..."), QKeySequence(Qt::Key_F7), [this] { Drucken(true); });
    ActionDrucken = aktion("ActionDrucken", S("Drucken..."), QKeySequence(Qt::Key_F8), [this] { Drucken(false); });
    ActionDetails = aktion("ActionDetails", S("Details"), QKeySequence(Qt::Key_F2), [this] { DetailsUmschalten(); });
    // The button is looked up when the key is pressed, not when the action is made, so it need not
    // exist while the constructor runs.
    ActionWeitereFunktionen = aktion("ActionWeitereFunktionen", S("Weitere Funktionen..."), QKeySequence(Qt::Key_F3),
        [this] { RzMenuButtonWeitereFunktionen->showMenu(); });
    ActionBestellungKomplettlieferung = aktion("ActionBestellungKomplettlieferung", S("Komplettlieferung"),
        QKeySequence(Qt::Key_F5), [this] { Komplettlieferung(); });
    ActionBestellungTeillieferung = aktion(
        "ActionBestellungTeillieferung", S("Teillieferung..."), QKeySequence(Qt::Key_F6), [this] { Teillieferung(); });
    // The base's member for the jump to the customer holds the jump to the supplier here. An order
    // whose SUPPLIERID is not above 0 has nowhere to go, and the action then does nothing.
    ActionGeheZuKundenDetails = aktion("ActionGeheZuLieferantenDetails", S("Gehe zu Lieferant..."), {}, [this] {
        if (const int lieferant = Feld(S("SUPPLIERID")).toInt(); lieferant > 0)
            FrameLieferantenLieferantenDetailsAnzeigen(lieferant);
    });
    // The lines are read in the main transaction, not in the document transaction the deliveries
    // use. The statement is set once here; DetailsLaden() only changes the parameter and reopens
    // it.
    Positionen = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    Positionen->setSql(S("select * from MOV_PURCHASE_POSITIONS where PURCHASEID=:PURCHASEID order by POSID"));
    Positionen->setKeyLinks({ S("ID") });
}

TFrameBestellungen::~TFrameBestellungen()
{
    // The view must let go of the query first: Positionen is a member of this class and is
    // destroyed before the base destructor deletes the child widgets. PositionenView is null when
    // the detail pages were not built.
    if (PositionenView && PositionenView->dataSource())
        PositionenView->dataSource()->clearDataSet();
    Positionen->close();
}

void TFrameBestellungen::createFrame()
{
    // The base goes first because it builds the menus that are renamed below.
    TFrameVorgangsListe::createFrame();
    // the ways to reach the order's supplier in place of the customer's
    for (Kundenmenues* m : { &KundenmenuesPopup1, &KundenmenuesPopup2 }) {
        m->Anrufen->setTitle(S("&Lieferanten anrufen..."));
        m->Brief->setTitle(S("Neuer Brief an Lieferant..."));
        m->Email->setTitle(S("E-Mail senden an Lieferant"));
    }
}

std::vector<ui::GridColumn> TFrameBestellungen::Spalten() const
{
    using V = ui::ColumnVisibility;
    std::vector<ui::GridColumn> s;
    ui::GridColumn status = ui::gridColumn("xSTATUS", S(" "), 150);
    // The keys are the values xSTATUS can take in the query of art(); a new state needs an entry
    // in both places and in Legende().
    status.valueList = { { 0, kNichtAusgedruckt }, { 10, S("Noch zu liefern") }, { 20, S("Teilweise geliefert") },
        { 30, S("komplett geliefert") } };
    s.push_back(status);
    s.push_back(ui::gridColumn("PURCHASENO", S("Bestell-Nr."), 90));
    ui::GridColumn datum = ui::gridColumn("PURCHASEDATE", S("Datum"), 90);
    datum.displayFormat = S("dd.MM.yyyy");
    s.push_back(datum);
    s.push_back(ui::gridColumn("NAME1", S("Lieferant"), 180));
    s.push_back(ui::gridColumn("EMPLNAME1", S("Sachbearbeiter/-in"), 120));
    s.push_back(BetragSpalte("TOTALNET", S("Summe netto")));
    s.push_back(BetragSpalte("TOTALGROSS", S("Summe brutto")));
    ui::GridColumn geliefert = ui::gridColumn("DELDATE_REAL", S("geliefert am"), 90);
    geliefert.displayFormat = S("dd.MM.yyyy");
    s.push_back(geliefert);
    const std::pair<const char*, const char*> versteckt[] = { { "ADDRESS", "Anrede" }, { "NAME3", "Namenszusatz" },
        { "STREET", "Straße" }, { "COUNTRY", "Land" }, { "ZIPCODE", "PLZ" }, { "CITY", "Ort" },
        { "DELDATE_PLANNED", "geplanter Liefertermin" }, { "CONTACTADDR", "Ansp. Anrede" },
        { "CONTACTNAME1", "Ansp. Nachname" }, { "CONTACTNAME2", "Ansp. Vorname" }, { "NOTES", "Anmerkungen" },
        { "INDIVIDUAL1", "Individuell 1" }, { "INDIVIDUAL2", "Individuell 2" }, { "INDIVIDUAL3", "Individuell 3" },
        { "INDIVIDUAL4", "Individuell 4" }, { "INDIVIDUAL5", "Individuell 5" } };
    // These columns are only offered to the user and not shown at first, which keeps the list
    // narrow.
    for (const auto& [feld, caption] : versteckt)
        s.push_back(ui::gridColumn(feld, S(caption), 100, V::Offered));
    s.push_back(ui::gridColumn("ID", S("ID"), 60, V::Never));
    return s;
}

// In client mode the list is filtered to one supplier, so the supplier's name would be the same in
// each row. It is therefore only offered; the other columns stay as in Spalten().
std::vector<ui::GridColumn> TFrameBestellungen::ClientSpalten() const
{
    std::vector<ui::GridColumn> s = Spalten();
    for (ui::GridColumn& c : s)
        if (c.field == QLatin1String("NAME1"))
            c.visibility = ui::ColumnVisibility::Offered;
    return s;
}

std::vector<ui::SummaryItem> TFrameBestellungen::Summen() const
{
    return { { S("TOTALNET"), ui::SummaryKind::Sum, Betragsformat() },
        { S("TOTALGROSS"), ui::SummaryKind::Sum, Betragsformat() } };
}

// The texts repeat those of the value list in Spalten(), so a change of wording there has to be
// made here too.
QList<QPair<QColor, QString>> TFrameBestellungen::Legende() const
{
    return { { QColor(220, 40, 40), S("Noch zu liefern") }, { QColor(240, 200, 40), S("Teilweise geliefert") },
        { QColor(40, 170, 60), S("komplett geliefert") }, { QColor(150, 150, 150), kNichtAusgedruckt } };
}

// Builds the page with the order lines first, which also fills PositionenView, and then the page
// with the goods movements. Neither page reads data here; that is left to DetailsLaden().
void TFrameBestellungen::DetailsAufbauen()
{
    std::vector<ui::GridColumn> pos;
    ui::GridColumn posid = ui::gridColumn("POSID", S("Pos."), 40);
    posid.displayFormat = S("00");
    // The view sorts by POSID itself, as its first sort key, in the same direction as the "order
    // by" of the query.
    posid.sort = ui::SortDirection::Ascending;
    posid.sortIndex = 0;
    pos.push_back(posid);
    pos.push_back(ui::gridColumn("PURCHASENO", S("Bestell-Nr."), 80));
    ui::GridColumn termin = ui::gridColumn("DELDATE_PLANNED", S("Liefertermin"), 90);
    termin.displayFormat = S("dd.MM.yyyy");
    pos.push_back(termin);
    pos.push_back(ui::gridColumn("ARTNO", S("Artikel-Nr."), 90));
    pos.push_back(ui::gridColumn("ARTDESCR", S("Artikelbeschreibung"), 260));
    for (const auto& [feld, caption] : { std::pair { "AMOUNT", "Anzahl" }, std::pair { "DELAMOUNT", "geliefert" } }) {
        ui::GridColumn m = ui::gridColumn(feld, S(caption), 70);
        m.alignment = Qt::AlignRight | Qt::AlignVCenter;
        m.displayFormat = S("#,##0");
        pos.push_back(m);
    }
    pos.push_back(BetragSpalte("PRICE", S("Einzelpreis")));
    pos.push_back(BetragSpalte("TOTAL", S("Gesamtpreis")));
    pos.push_back(ui::gridColumn("ID", S("ID"), 40, ui::ColumnVisibility::Never));
    DetailsGridSeite(S("TabSheetBestellpositionen"), S("Bestellpositionen"), S("cxGridBestellpositionenDBTableView1"),
        *Positionen, std::move(pos), PositionenView);

    auto* seite = new QWidget(PageControl1);
    seite->setObjectName(S("TabSheetLagerbewegungen"));
    auto* l = new QVBoxLayout(seite);
    l->setContentsMargins(0, 0, 0, 0);
    FrameLagerbewegungen = new TFrameLagerbewegungen(seite);
    l->addWidget(FrameLagerbewegungen);
    // count() is taken before the page is added and is therefore the new page's index: with one
    // page present it is 1, and the new page becomes page 1. DetailsLaden() compares the active
    // page with this number, so the two lines must keep their order.
    lagerbewegungenSeite_ = PageControl1->count();
    PageControl1->addPage(seite, S("Lagerbewegungen"));
    // the partner edition keeps no stock
    if (Global && Global->Frontend && Global->Frontend->Edition == 3)
        PageControl1->setTabVisible(lagerbewegungenSeite_, false);
    TFrameLagerbewegungen::BestellungenAktualisieren() = [this] {
        if (isVisible())
            Aktualisieren();
    };
}

void TFrameBestellungen::DetailsLaden()
{
    // Hidden details are not read, which saves a query for each change of focus.
    if (!Details->shown())
        return;
    const int id = AktuelleID();
    // The movements page has its own frame and queries, so the lines are not read while it is
    // active. The filter is set before the frame is activated, and both calls get the same order
    // ID.
    if (PageControl1->activePageIndex() == lagerbewegungenSeite_) {
        FrameLagerbewegungen->SetzeFilter(0, id > 0 ? id : -1);
        FrameLagerbewegungen->Aktivieren(0, id > 0 ? id : -1, nullptr);
        return;
    }
    Positionen->close();
    // Without a focused order the parameter becomes -1, which matches no order. The page is then
    // empty instead of keeping the lines of the previous order.
    Positionen->paramByName(S("PURCHASEID")).setInteger(id > 0 ? id : -1);
    Positionen->open();
}

// May run before the detail pages exist: the lines query was made in the constructor, but the
// movements frame is created only by DetailsAufbauen() and is tested for null.
void TFrameBestellungen::DetailsSchliessen()
{
    Positionen->close();
    if (FrameLagerbewegungen)
        FrameLagerbewegungen->Deaktivieren();
}

// Löschen and Drucken are absent from this list, because their methods have a branch of their own
// for several marked orders.
QList<QAction*> TFrameBestellungen::Einzelaktionen() const
{
    return { ActionNeu, ActionBearbeiten, ActionKopieren, ActionSeitenansicht, ActionBestellungTeillieferung,
        ActionBestellungKomplettlieferung, ActionGeheZuKundenDetails };
}

QList<QAction*> TFrameBestellungen::MenueAktionen() const
{
    return { ActionKopieren, ActionSeitenansicht, ActionDrucken, ActionBestellungKomplettlieferung,
        ActionBestellungTeillieferung };
}

// SUPPLIERID takes the place of a customer field as the partner of the row. The delivery actions
// are not listed, as EigeneActionsEnablen() decides on them by the order's state.
TFrameVorgangsListe::Freigaben TFrameBestellungen::AktionsFreigaben() const
{
    Freigaben f;
    f.mitDokument = { ActionWeitereFunktionen, ActionDrucken, ActionSeitenansicht, ActionBearbeiten, ActionLoeschen,
        ActionKopieren, ActionDetails };
    f.partnerFeld = S("SUPPLIERID");
    return f;
}

// With LOCKED 1, a PURCHASESTATE of 20 leaves both deliveries enabled and 30 disables them; with
// LOCKED 0 they are disabled in any state. The fields are read only when there is a row, since
// "da" is tested first.
void TFrameBestellungen::EigeneActionsEnablen(ui::ActionList& a, bool da)
{
    // goods are received only for an issued order not yet delivered in full
    const bool lieferbar = da && Feld(S("LOCKED")).toInt() >= 1 && Feld(S("PURCHASESTATE")).toInt() <= 29;
    a.setEnabled(ActionBestellungKomplettlieferung, lieferbar);
    a.setEnabled(ActionBestellungTeillieferung, lieferbar);
}

void TFrameBestellungen::SetSupplID(int lieferantID)
{
    PartnerFiltern(S("SUPPLIERID"), lieferantID);
}

// The client supplier is passed on so that an order started from a supplier's tab can be made out
// to that supplier. BestellungNeu() reports the new order's ID through the reference.
void TFrameBestellungen::Neu()
{
    NeuerVorgang([this](int& neu) { return BestellungNeu(neu, ClientLieferantID()); });
}

void TFrameBestellungen::Bearbeiten()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    if (BestellungBearbeiten(id) > 0)
        Aktualisieren();
}

// One order and several marked ones take different ways: for several, a single question covers
// them all, and the last argument of BestellungLoeschen() changes from true to false.
void TFrameBestellungen::Loeschen()
{
    if (!MehrereMarkiert()) {
        EinzelnLoeschen([](int id) { return BestellungLoeschen(id, nullptr, true); });
        return;
    }
    MarkierteLoeschen(S("Sollen die markierten Bestellungen wirklich gelöscht werden?"),
        [](int id) { return BestellungLoeschen(id, nullptr, false); });
}

void TFrameBestellungen::Drucken(bool vorschau)
{
    // A preview applies to the focused order even when several are marked; only real printing goes
    // through all marked orders.
    if (!vorschau && MehrereMarkiert()) {
        AlleDrucken([](int id) { BestellungDrucken(id, false, false, false); });
        return;
    }
    const int id = AktuelleID();
    if (id <= 0)
        return;
    if (vorschau)
        BestellungDrucken(id, true, false, true);
    else
        BestellungDrucken(id, false, true, false);
    Aktualisieren();
}

void TFrameBestellungen::Kopieren()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    int neu = 0;
    const int ergebnis = BestellungKopierenBearbeiten(id, neu);
    // Results from 1 to 127 with a new ID count as success, and the list then jumps to the copy. A
    // result of 255, for example, only re-reads the list, even if an ID was set.
    if (ergebnis >= 1 && ergebnis < 128 && neu > 0)
        AktualisierenUndFinden(neu);
    else
        Aktualisieren();
}

void TFrameBestellungen::Komplettlieferung()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    // This transaction belongs to the engine and is shared with other document operations, so each
    // way out of the method has to end it.
    fb::Transaction& t = DataModuleVorgaenge->IB_TransactionVorgang;
    if (DataModuleVorgaenge->BestellungDatenSatzInBearbeitung(id, &t, true)) {
        // The check above already ran in the transaction. It is taken back before the message, so
        // that nothing stays open while the user reads it.
        zuruecknehmen(t);
        ui::showMessage({ ui::Icon::Information, S("Komplettlieferung"),
            S("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!") });
        return;
    }
    // Only the result 1 is committed. Any other value discards what the engine has written so far,
    // and the list is not re-read because nothing has changed.
    if (BestellungKomplettlieferung(id, true, &t) == 1) {
        t.commit();
        Aktualisieren();
    } else {
        zuruecknehmen(t);
    }
}

// LagerbewegungenNeu() books into the document transaction but leaves its end to this method: 1
// commits the receipt, any other result takes it back.
void TFrameBestellungen::Teillieferung()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    fb::Transaction& t = DataModuleVorgaenge->IB_TransactionVorgang;
    if (LagerbewegungenNeu(0, id, t) == 1) {
        t.commit();
        Aktualisieren();
    } else {
        zuruecknehmen(t);
    }
}

// The cast holds because the factory in instanz() creates no other type.
TFrameBestellungen* FrameBestellungen()
{
    return static_cast<TFrameBestellungen*>(instanz().Frame());
}

bool FrameBestellungenActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz().Aktivieren(panel, host);
}

bool FrameBestellungenDeactivate()
{
    return instanz().Deaktivieren();
}

void FrameBestellungenFreigeben()
{
    instanz().Freigeben();
}

void BestellungenFrameRegistrieren()
{
    instanz().Registrieren();
}

// Works for orders the list can show and for those it cannot. The order of the steps matters: the
// filter is lifted, the list is re-read, and only then is the focus compared with the ID.
void FrameBestellungenBestellungAnzeigen(int id)
{
    // static_cast keeps a null pointer null, so the test below still works when the list cannot be
    // shown.
    auto* f = static_cast<TFrameBestellungen*>(instanz().Zeigen());
    if (!f) {
        // without the main window's list the order opens on its own
        BestellungBearbeiten(id);
        return;
    }
    f->AlleAnzeigen();
    f->AktualisierenUndFinden(id);
    // The focus serves as the test whether the order was found: if it stands on another row, the
    // order is not in the list.
    if (f->AktuelleID() == id) {
        f->Bearbeiten();
    } else {
        // an order not yet committed (made from proposals without a supplier) is not in the
        // list: it opens in the document transaction, where saving commits it and cancelling
        // discards it
        BestellungBearbeiten(id, true);
    }
    f->Aktualisieren();
}

// ---- "Bestellung auswählen..." ------------------------------------------------------------------

namespace {

// Offers one supplier's orders that have LOCKED 0. The dialog only reads; its outcome is the modal
// result together with the focused row, which BestellungAuswahlAnzeigen() turns into one number.
class TFormBestellungAuswahl : public ui::DialogBase
{
public:
    // A modal result of its own, which must stay different from mrOk and mrCancel.
    enum { NeueBestellung = 100 };

    TFormBestellungAuswahl(int lieferantID, QWidget* parent)
        : ui::DialogBase(parent)
    {
        setObjectName(S("FormBestellungAuswahl"));
        setWindowTitle(S("Bestellung auswählen..."));
        resize(700, 380);
        auto* layout = new QVBoxLayout(clientArea());
        auto* text = ui::make<QLabel>(clientArea(), S("LabelText"),
            S("Es wurden noch nicht ausgegebene Bestellungen an den betroffenen Lieferanten gefunden.\nHier können "
              "Sie auswählen, ob der Bestellvorschlag als eine neue Position einer dieser Bestellungen hinzugefügt "
              "werden soll oder ob daraus eine neue Bestellung erzeugt werden soll."));
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addWidget(new QLabel(S("gefundene Bestellungen:"), clientArea()));
        Bestellungen
            = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        Bestellungen->setSql(S("select ID, PURCHASENO, PURCHASEDATE, NAME1, DELDATE_PLANNED, TOTALNET, TOTALGROSS "
                               "from MOV_PURCHASE where (SUPPLIERID = :SUPPLIERID) and (LOCKED = 0) "
                               "order by PURCHASENO"));
        Bestellungen->setKeyLinks({ S("ID") });
        Bestellungen->paramByName(S("SUPPLIERID")).setInteger(lieferantID);
        Bestellungen->open();
        Quelle = new ui::DataSource(*Bestellungen, this);
        auto* grid = ui::make<ui::DataGrid>(clientArea(), S("cxGridBestellungen"));
        View = grid->addView(S("cxGridBestellungenDBTableView1"));
        View->setDataSource(Quelle);
        ui::GridColumn datum = ui::gridColumn("PURCHASEDATE", S("Datum"), 90);
        datum.displayFormat = S("dd.MM.yyyy");
        ui::GridColumn termin = ui::gridColumn("DELDATE_PLANNED", S("Liefertermin"), 90);
        termin.displayFormat = S("dd.MM.yyyy");
        View->setColumns(
            { ui::gridColumn("PURCHASENO", S("Bestell-Nr."), 90), datum, ui::gridColumn("NAME1", S("Lieferant"), 180),
                termin, BetragSpalte("TOTALNET", S("Summe netto")), BetragSpalte("TOTALGROSS", S("Summe brutto")),
                ui::gridColumn("ID", S("ID"), 40, ui::ColumnVisibility::Never) });
        View->setEditable(false);
        View->focusFirst();
        layout->addWidget(grid, 1);
        QAction* erweitern = actions().add(
            S("ActionErweitern"), S("ausgewählte Bestellung erweitern"), QKeySequence(Qt::Key_F11), [this] {
                // Without a focused order the dialog stays open, so mrOk comes with a usable ID.
                if (View->focusedKey().toInt() > 0)
                    setModalResult(mrOk);
            });
        QAction* neu = actions().add(S("ActionNeu"), S("neue Bestellung erzeugen"), QKeySequence(Qt::Key_F10),
            [this] { setModalResult(NeueBestellung); });
        QAction* abbrechen = actions().add(
            S("ActionAbbrechen"), S("Abbrechen"), QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
        addFooterButton(erweitern, S("RzBitBtnErweitern"), true);
        addFooterButton(neu, S("RzBitBtnNeu"));
        addFooterButton(abbrechen, S("RzBitBtnAbbrechen"));
        // With no order found, only a new order or cancelling remains. The query must be open
        // before this line.
        actions().setEnabled(erweitern, !Bestellungen->isEmpty());
        // A double click goes through the action and so respects its disabled state. The pointer
        // is captured by value, as the local variable ends with the constructor.
        View->onDblClick = [erweitern](const QModelIndex&) {
            if (erweitern->isEnabled())
                erweitern->trigger();
        };
    }
    // The data source is a child object and outlives the query, which is destroyed as a member
    // right after this body; it must drop the query first.
    ~TFormBestellungAuswahl() override { Quelle->clearDataSet(); }

    std::unique_ptr<fb::Query> Bestellungen;
    ui::DataSource* Quelle = nullptr;
    ui::GridView* View = nullptr;
};

} // namespace

int BestellungAuswahlAnzeigen(int lieferantID)
{
    try {
        ui::WaitCursor sanduhr;
        TFormBestellungAuswahl form(lieferantID, ui::mainWindow());
        // The wait cursor object lives until the try block ends, so the pointer is reset by hand
        // before the dialog waits for the user.
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        const int ergebnis = ui::execModal(form);
        if (ergebnis == ui::DialogBase::mrOk)
            return form.View->focusedKey().toInt();
        // An existing order returns its ID, NeueBestellung returns 0, and any other way of closing
        // returns -1.
        return ergebnis == TFormBestellungAuswahl::NeueBestellung ? 0 : -1;
    } catch (const std::exception& e) {
        // The constructor of the dialog opens the query, so database errors arrive here. The
        // caller gets -1, the same as for cancelling.
        ui::showMessage({ ui::Icon::Error, S("Fehler..."), QString::fromUtf8(e.what()) });
        return -1;
    }
}
