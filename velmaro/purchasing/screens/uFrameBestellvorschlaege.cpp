/*
 * Lists the purchase proposals that have no purchase line yet and turns them into purchase orders.
 * BestellungErzeugen() starts from the focused proposal, collects the open proposals with the same
 * supplier in a memory table, lets the dialog below mark rows in that table and passes the marked
 * ones to the engine, whose result code decides what the user is told and whether the order is
 * opened. A menu rebuilt at each opening changes the supplier of a single proposal. The end of the
 * file puts this list and the purchase-order list into the supplier list as tabs.
 */
#include "velmaro/purchasing/screens/uFrameBestellvorschlaege.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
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
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/documents/engine/uBestellvorschlagspositionen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/documents/lists/uPartnerVorgangsReiter.h"
#include "velmaro/partners/uFramePartnerListe.h"
#include "velmaro/purchasing/screens/uFrameBestellungen.h"

#include <QActionGroup>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString S(const char* t)
{
    return QString::fromUtf8(t);
}

// Built on the first call and shared by the free functions further down. The factory creates a
// TFrameBestellvorschlaege, which the cast in FrameBestellvorschlaege() relies on.
TListenInstanz& instanz()
{
    static TListenInstanz i(29, S("FrameBestellvorschlaege"),
        [](ui::FrameHost* host) -> TFrameVorgangsListe* { return new TFrameBestellvorschlaege(host); });
    return i;
}

// Ends without a condition, so that art() and BestellungErzeugen() can each append their own. The
// outer joins keep proposals that lack a customer order, a supplier or a purchase line; the inner
// join drops a proposal whose article does not exist.
const char* const kListe = "SELECT\n"
                           "  MOV_PURCHASE_ADVICES.ID,\n"
                           "  MOV_PURCHASE_ADVICES.ORDERPOSID,\n"
                           "  MOV_PURCHASE_ADVICES.ARTID,\n"
                           "  MOV_PURCHASE_ADVICES.SUPPLIERID,\n"
                           "  MOV_PURCHASE_ADVICES.AMOUNT,\n"
                           "  MOV_PURCHASE_ADVICES.LASTPURCHASEDATE,\n"
                           "  MOV_PURCHASE_ADVICES.PURCHASEPOSID,\n"
                           "  MOV_PURCHASE_ADVICES.REALPURCHASEDATE,\n"
                           "  MOV_ORDERS_POSITIONS.ORDERNO,\n"
                           "  BAS_SUPPLIER.NAME1,\n"
                           "  MOV_PURCHASE_POSITIONS.PURCHASENO,\n"
                           "  BAS_ARTICLES.ARTNO,\n"
                           "  BAS_ARTICLES.DESCRIPTION\n"
                           "FROM\n"
                           " MOV_PURCHASE_ADVICES\n"
                           " LEFT OUTER JOIN MOV_ORDERS_POSITIONS ON "
                           "(MOV_PURCHASE_ADVICES.ORDERPOSID=MOV_ORDERS_POSITIONS.ID)\n"
                           " LEFT OUTER JOIN BAS_SUPPLIER ON (MOV_PURCHASE_ADVICES.SUPPLIERID=BAS_SUPPLIER.ID)\n"
                           " LEFT OUTER JOIN MOV_PURCHASE_POSITIONS ON "
                           "(MOV_PURCHASE_ADVICES.PURCHASEPOSID=MOV_PURCHASE_POSITIONS.ID)\n"
                           " INNER JOIN BAS_ARTICLES ON (MOV_PURCHASE_ADVICES.ARTID=BAS_ARTICLES.ID)\n";

TFrameVorgangsListe::Art art()
{
    TFrameVorgangsListe::Art a;
    a.Name = S("Bestellvorschläge");
    a.Datei = S("Bestellvorschlaege"); // FrameBestellvorschlaege.INI, GridFrameBestellvorschlaege.INI
    a.Ereignis = S("MOV_PURCHASE_ADVICES");
    // A proposal leaves this list as soon as PURCHASEPOSID points to a purchase line.
    a.Sql = S(kListe) + S("WHERE\n  (MOV_PURCHASE_ADVICES.PURCHASEPOSID IS NULL)");
    a.Nummernfeld = S("ORDERNO");
    a.HauptView = S("cxGrid1DBTableViewBestellvorschlaege");
    a.ClientView = S("cxGridBestellvorschlaegeDBTableViewClient");
    a.Loeschtext = S("Bestellvorschäge werden gelöscht...");
    return a;
}

void hinweis(const char* caption, const QString& text)
{
    ui::showMessage({ ui::Icon::Information, S(caption), text });
}

// the radio entry of a supplier in "Lieferant wählen"
class TLieferantMenuItem : public QAction
{
public:
    // The entry carries both IDs, so a click acts on the proposal for which the menu was built and
    // does not have to ask the list again.
    TLieferantMenuItem(int vorschlagID, int lieferantID, const QString& text, QObject* parent)
        : QAction(text, parent)
        , VorschlagID(vorschlagID)
        , LieferantID(lieferantID)
    {
        setCheckable(true);
    }
    int VorschlagID;
    int LieferantID;
};

} // namespace

TFrameBestellvorschlaege::TFrameBestellvorschlaege(ui::FrameHost* host, QWidget* parent)
    : TFrameVorgangsListe(art(), host, parent)
{
    ActionBestellungErzeugen = aktion("ActionBestellungErzeugen", S("Bestellung erzeugen"), QKeySequence(Qt::Key_F3),
        [this] { BestellungErzeugen(); });
    // the list's main action stands where the other lists edit
    ActionBearbeiten = ActionBestellungErzeugen;
    ActionLoeschen = aktion("ActionLoeschen", S("Löschen"), QKeySequence(Qt::Key_F12), [this] { Loeschen(); });
    ActionWeitereFunktionen = aktion("ActionWeitereFunktionen", S("Weitere Funktionen..."), QKeySequence(Qt::Key_F2),
        [this] { RzMenuButtonWeitereFunktionen->showMenu(); });
    // Qt flips a checkable action before it reports the trigger, so isChecked() already gives the
    // new state here.
    ActionEinzeilig = aktion(
        "ActionEinzeilig", S("&Ansicht einzeilig"), {}, [this] { SetEinzeilig(ActionEinzeilig->isChecked()); });
    ActionEinzeilig->setCheckable(true);
    ActionEinzeilig->setChecked(true);
    // The base's member for the jump to the customer holds the jump to the supplier. A proposal
    // without a supplier makes the action do nothing.
    ActionGeheZuKundenDetails = aktion("ActionGeheZuLieferantenDetails", S("Gehe zu Lieferant..."), {}, [this] {
        if (const int lieferant = Feld(S("SUPPLIERID")).toInt(); lieferant > 0)
            FrameLieferantenLieferantenDetailsAnzeigen(lieferant);
    });
}

TFrameBestellvorschlaege::~TFrameBestellvorschlaege() = default;

void TFrameBestellvorschlaege::createFrame()
{
    // The base has to run first: the popup menus, their entries and the client view changed below
    // are created by then.
    TFrameVorgangsListe::createFrame();
    // the ways to reach a customer belong to the document lists, not to proposals
    for (const Kundenmenues* m : { &KundenmenuesPopup1, &KundenmenuesPopup2 })
        for (QMenu* x : { m->Anrufen, m->SMS, m->Brief, m->Email, m->Vorgang })
            x->menuAction()->setVisible(false);
    // Drops the connections of this signal to this frame made so far, so that the base's
    // preparation of the customer entries does not run. It must come before the connects below,
    // which it would otherwise remove too.
    disconnect(PopupMenu1, &QMenu::aboutToShow, this, nullptr);
    disconnect(PopupMenu2, &QMenu::aboutToShow, this, nullptr);
    MenuLieferantWaehlen = new QMenu(S("Lieferant wählen"), PopupMenu1);
    MenuLieferantWaehlen->setObjectName(S("MenuLieferantWaehlen"));
    // The submenu is placed directly before "Gehe zu Lieferant...".
    PopupMenu1->insertMenu(ActionGeheZuKundenDetails, MenuLieferantWaehlen);
    // Runs each time the menu opens: the customer entries are hidden again, and the supplier
    // entries are built for the proposal focused at that moment.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        for (const Kundenmenues* m : { &KundenmenuesPopup1, &KundenmenuesPopup2 })
            for (QMenu* x : { m->Anrufen, m->SMS, m->Brief, m->Email, m->Vorgang })
                x->menuAction()->setVisible(false);
        LieferantenMenueAufbauen();
    });
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this] {
        for (QMenu* x : { KundenmenuesPopup2.Anrufen, KundenmenuesPopup2.SMS, KundenmenuesPopup2.Brief,
                 KundenmenuesPopup2.Email, KundenmenuesPopup2.Vorgang })
            x->menuAction()->setVisible(false);
    });
    // A double click in the supplier's tab creates the order through the action, so it has no
    // effect while the action is disabled.
    ClientView->onDblClick = [this](const QModelIndex&) {
        if (ActionBestellungErzeugen->isEnabled())
            ActionBestellungErzeugen->trigger();
    };
    declareSetting(QString(), "Einzeilig");
}

bool TFrameBestellvorschlaege::Einzeilig() const
{
    return ActionEinzeilig->isChecked();
}

// Sets the menu entry as well as the views, so that a call from elsewhere keeps the two in step.
// Einzeilig() reads the entry, which is the only place where the state is kept.
void TFrameBestellvorschlaege::SetEinzeilig(bool einzeilig)
{
    ActionEinzeilig->setChecked(einzeilig);
    for (ui::GridView* v : { HauptView, ClientView }) {
        // A view that has not been created yet is skipped.
        if (!v)
            continue;
        // Wrapping and uniform heights are set to opposite values: uniform heights take one row's
        // height for all, which fits only while texts stay on one line. The layout is redone
        // afterwards so that rows already shown change too.
        v->setWordWrap(!einzeilig);
        v->setUniformRowHeights(einzeilig);
        v->doItemsLayout();
    }
}

std::vector<ui::GridColumn> TFrameBestellvorschlaege::Spalten() const
{
    using V = ui::ColumnVisibility;
    ui::GridColumn menge = ui::gridColumn("AMOUNT", S("Anzahl"), 70);
    menge.alignment = Qt::AlignRight | Qt::AlignVCenter;
    menge.displayFormat = S("#,##0.##");
    ui::GridColumn letzte = ui::gridColumn("LASTPURCHASEDATE", S("spätestes Bestelldatum"), 150);
    letzte.displayFormat = S("dd.MM.yyyy");
    ui::GridColumn bestellt = ui::gridColumn("REALPURCHASEDATE", S("Bestelldatum"), 100, V::Offered);
    bestellt.displayFormat = S("dd.MM.yyyy");
    return { ui::gridColumn("ARTNO", S("Artikel-Nr."), 100), ui::gridColumn("DESCRIPTION", S("Artikeltext"), 260),
        ui::gridColumn("ORDERNO", S("Auftrags-Nr."), 90), menge, ui::gridColumn("NAME1", S("Lieferant"), 180), letzte,
        ui::gridColumn("PURCHASENO", S("Bestell-Nr."), 90, V::Offered), bestellt,
        ui::gridColumn("ID", S("ID"), 50, V::Never) };
}

// For a single supplier the article text gives up its place, while the number and date of the
// purchase are shown from the start.
std::vector<ui::GridColumn> TFrameBestellvorschlaege::ClientSpalten() const
{
    std::vector<ui::GridColumn> s = Spalten();
    for (ui::GridColumn& c : s) {
        if (c.field == QLatin1String("DESCRIPTION"))
            c.visibility = ui::ColumnVisibility::Offered;
        if (c.field == QLatin1String("PURCHASENO") || c.field == QLatin1String("REALPURCHASEDATE"))
            c.visibility = ui::ColumnVisibility::Shown;
    }
    return s;
}

QList<QAction*> TFrameBestellvorschlaege::Einzelaktionen() const
{
    QList<QAction*> a { ActionGeheZuKundenDetails };
    // The submenu exists only after createFrame(), and this method may be asked for the actions
    // before that.
    if (MenuLieferantWaehlen)
        a << MenuLieferantWaehlen->menuAction();
    return a;
}

QList<QAction*> TFrameBestellvorschlaege::MenueAktionen() const
{
    return { ActionBestellungErzeugen, ActionEinzeilig };
}

void TFrameBestellvorschlaege::ActionsEnablen()
{
    // Can be called while the frame is still being built, when the action or the query is not
    // there yet.
    if (!ActionBestellungErzeugen || !Liste)
        return;
    ui::ActionList& a = frameActions();
    const bool da = Liste->active() && AktuelleID() > 0;
    // True only for exactly one proposal: a focused row and no marking of several. Deleting needs
    // just "da", because Loeschen() can handle many.
    const bool einer = da && !MehrereMarkiert();
    // A proposal that already has a purchase line must not be ordered a second time.
    a.setEnabled(ActionBestellungErzeugen, einer && Feld(S("PURCHASEPOSID")).isNull());
    a.setEnabled(ActionLoeschen, da);
    a.setEnabled(ActionWeitereFunktionen, da);
    // Inside a supplier's tab the jump to the supplier would lead back to the same place, so it is
    // disabled in client mode.
    a.setEnabled(ActionGeheZuKundenDetails, einer && Feld(S("SUPPLIERID")).toInt() > 0 && !ClientModus());
    if (MenuLieferantWaehlen)
        MenuLieferantWaehlen->menuAction()->setEnabled(einer);
}

void TFrameBestellvorschlaege::SetSupplID(int lieferantID)
{
    PartnerFiltern(S("SUPPLIERID"), lieferantID);
}

// Closes the table and clears its fields first, so a table that was used before can be passed in.
// The field names match those of kListe, which lets BestellungErzeugen() copy by name; TMPSELECT
// has no source there and holds the choice, 1 for taken and 0 for not.
void BestellvorschlagsAuswahlAnlegen(memtable::Table& auswahl)
{
    auswahl.close();
    auswahl.clearFields();
    auswahl.addField(S("TMPSELECT"), memtable::FieldType::Integer);
    auswahl.addField(S("ID"), memtable::FieldType::Integer);
    auswahl.addField(S("ARTID"), memtable::FieldType::Integer);
    auswahl.addField(S("ARTNO"), memtable::FieldType::String, 50);
    auswahl.addField(S("ORDERNO"), memtable::FieldType::Integer);
    auswahl.addField(S("AMOUNT"), memtable::FieldType::Float);
    auswahl.addField(S("NAME1"), memtable::FieldType::String, 100);
    auswahl.addField(S("LASTPURCHASEDATE"), memtable::FieldType::DateTime);
    auswahl.addField(S("DESCRIPTION"), memtable::FieldType::Memo);
    auswahl.open();
}

// Works in three stages: read the candidates into a memory table, let the user choose when there
// are several, and pass the chosen rows to the engine. Nothing is written before the engine is
// called.
void TFrameBestellvorschlaege::BestellungErzeugen()
{
    const int fokus = AktuelleID();
    if (fokus <= 0)
        return;
    // A value of 0 stands for "no supplier" in the rest of the method, and the engine receives it
    // in this form.
    const int lieferant = Feld(S("SUPPLIERID")).toInt();
    memtable::Table auswahl;
    BestellvorschlagsAuswahlAnlegen(auswahl);
    {
        // The inner block ends the wait cursor and the database cursor before a dialog can open.
        ui::WaitCursor sanduhr;
        fb::Cursor c(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        // Proposals without a supplier need a condition of their own, because in SQL a comparison
        // with null is never true. That statement has no parameter, so SUPPLIERID is set only in
        // the other case.
        c.setSql(S(kListe)
            + (lieferant > 0 ? S("where (MOV_PURCHASE_ADVICES.SUPPLIERID = :SUPPLIERID) and "
                                 "(MOV_PURCHASE_ADVICES.PURCHASEPOSID is null)")
                             : S("where (MOV_PURCHASE_ADVICES.SUPPLIERID is null) and "
                                 "(MOV_PURCHASE_ADVICES.PURCHASEPOSID is null)"))
            + S(" order by BAS_ARTICLES.ARTNO"));
        if (lieferant > 0)
            c.paramByName(S("SUPPLIERID")).setInteger(lieferant);
        for (c.open(); !c.eof(); c.next()) {
            auswahl.append();
            const int id = feldwerte::ganz(c, "ID");
            // Only the focused proposal is marked beforehand. With the proposals 11, 12 and 13 and
            // the focus on 12, the marks are 0, 1 and 0.
            auswahl.setValue(S("TMPSELECT"), id == fokus ? 1 : 0);
            for (const char* f : { "ID", "ARTID", "ARTNO", "AMOUNT", "NAME1", "LASTPURCHASEDATE", "DESCRIPTION" })
                auswahl.setValue(QLatin1String(f), feldwerte::wert(c, f));
            // Without a customer order the field stays unset, so the dialog has no number 0 to
            // show. Reading it back with toInt() later gives 0 again.
            if (feldwerte::ganz(c, "ORDERNO") > 0)
                auswahl.setValue(S("ORDERNO"), feldwerte::ganz(c, "ORDERNO"));
            auswahl.post();
        }
    }
    // A single candidate needs no choice and keeps the mark set above. From two rows on the dialog
    // decides, and any answer but 1 ends here with nothing changed.
    if (auswahl.rowCount() >= 2 && BestellvorschlaegeAuswahlAnzeigen(auswahl) != 1)
        return;
    TBestellvorschlagspositionen vorschlaege;
    const auto feld = [&auswahl](int r, const char* f) { return auswahl.value(r, auswahl.fieldByName(S(f))); };
    // Continues the example: if the user also ticks 13, the rows 12 and 13 become positions and 11
    // is passed over. They keep the order of the table, which is sorted by article number.
    for (int r = 0; r < auswahl.rowCount(); ++r) {
        if (feld(r, "TMPSELECT").toInt() != 1)
            continue;
        TBestellvorschlagsposition p;
        p.ID = feld(r, "ID").toInt();
        p.ARTID = feld(r, "ARTID").toInt();
        p.LASTPURCHASEDATE = feld(r, "LASTPURCHASEDATE").toDateTime();
        p.AMOUNT = feld(r, "AMOUNT").toDouble();
        p.ORDERNO = feld(r, "ORDERNO").toInt();
        vorschlaege.push_back(p);
    }
    // Filled in by the engine; the branches below use it only for the results 1, 2 and 3.
    int bestellung = 0;
    const signed char ergebnis = DataModuleVorgaenge->BestellungAusBestellvorschlagGenerieren(
        lieferant, vorschlaege, 1, DataModuleVorgaenge->IB_TransactionVorgang, bestellung);
    // 1 stands for a new order, 2 for an unissued order that was extended and 3 for an order
    // without a supplier. The result is kept as a signed char, so that -1 can be told apart as a
    // cancelled run.
    switch (ergebnis) {
    case 1:
    case 2: {
        // The list is re-read before the question, so the proposals just used are gone while the
        // user decides.
        Aktualisieren();
        const QString frage = ergebnis == 1
            ? S("Möchten Sie zu der erstellten Bestellung verzweigen?")
            : S("Es wurde eine noch nicht ausgegebene Bestellung an diesen Lieferanten gefunden.\n\rDiese Bestellung "
                "wurde mit den Daten der ausgewählten Bestellvorschläge ergänzt.\n\r\n\rMöchten Sie zu dieser "
                "Bestellung verzweigen?");
        if (ui::showMessage(
                { ui::Icon::Question, S("Zur Bestellung verzweigen..."), frage, ui::buttons(ui::Yes, ui::No) })
            == ui::Yes)
            FrameBestellungenBestellungAnzeigen(bestellung);
        break;
    }
    // Here the order is opened without asking, since a supplier still has to be entered. It may
    // not be committed yet, a case FrameBestellungenBestellungAnzeigen() covers by opening it in
    // the document transaction.
    case 3:
        Aktualisieren();
        hinweis("Lieferanten zuordnen...",
            S("Die von Ihnen ausgewählten Bestellvorschläge sind keinem Lieferanten zugeordnet!\n\rBitte geben Sie "
              "nun in der erstellten Bestellung einen Lieferanten an."));
        FrameBestellungenBestellungAnzeigen(bestellung);
        break;
    // Nothing was processed, so the list is not re-read.
    case -1:
        hinweis("Vorgang abgebrochen...",
            S("Der Vorgang wurde abgebrochen.\n\rDie Bestellvorschläge wurden nicht verarbeitet!"));
        break;
    default:
        // the engine told the user
        Aktualisieren();
        break;
    }
}

void TFrameBestellvorschlaege::Loeschen()
{
    if (!MehrereMarkiert()) {
        // BestellVorschlagLoeschen() returns a number, and only 1 is passed on as deleted. The
        // last argument is true for the single proposal and false when one question covers all
        // marked ones.
        EinzelnLoeschen([](int id) { return BestellVorschlagLoeschen(id, nullptr, true) == 1; });
        return;
    }
    MarkierteLoeschen(S("Sollen die markierten Bestellvorschäge wirklich gelöscht werden?"),
        [](int id) { return BestellVorschlagLoeschen(id, nullptr, false) == 1; });
}

// Fills the submenu with the suppliers entered for the focused proposal's article. It starts from
// an empty menu, because the entries of the last opening belonged to another proposal or may be
// out of date.
void TFrameBestellvorschlaege::LieferantenMenueAufbauen()
{
    MenuLieferantWaehlen->clear();
    const int id = AktuelleID();
    const int artikel = Feld(S("ARTID")).toInt();
    const int aktuell = Feld(S("SUPPLIERID")).toInt();
    // A supplier can be chosen for one proposal at a time; otherwise the submenu stays empty and
    // disabled.
    if (id <= 0 || MehrereMarkiert()) {
        MenuLieferantWaehlen->menuAction()->setEnabled(false);
        return;
    }
    // The group makes the entries exclusive, so at most one supplier carries the mark.
    auto* gruppe = new QActionGroup(MenuLieferantWaehlen);
    try {
        fb::Cursor c(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        c.setSql(S("SELECT BAS_ARTICLES_SUPPLIERS.ID,\nBAS_ARTICLES_SUPPLIERS.REPLACEMENT_AMOUNT,\n"
                   "BAS_ARTICLES_SUPPLIERS.SUPPLIERID,\nBAS_SUPPLIER.NAME1\nFROM BAS_ARTICLES_SUPPLIERS\n"
                   "INNER JOIN BAS_SUPPLIER ON (BAS_ARTICLES_SUPPLIERS.SUPPLIERID=BAS_SUPPLIER.ID)\n"
                   "WHERE ARTID=:ARTID"));
        c.paramByName(S("ARTID")).setInteger(artikel);
        for (c.open(); !c.eof(); c.next()) {
            const int lieferant = feldwerte::ganz(c, "SUPPLIERID");
            auto* eintrag = new TLieferantMenuItem(id, lieferant, feldwerte::text(c, "NAME1"), gruppe);
            // Marks the supplier the proposal has now. If it has none, or one that is not entered
            // for the article, no entry is marked.
            eintrag->setChecked(lieferant == aktuell);
            connect(eintrag, &QAction::triggered, this,
                [this, eintrag] { LieferantWaehlen(eintrag->VorschlagID, eintrag->LieferantID); });
            MenuLieferantWaehlen->addAction(eintrag);
        }
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, S("Fehler"), QString::fromUtf8(e.what()) });
    }
    // An article without suppliers gives an empty menu, which is disabled here. After an error the
    // entries read up to then remain usable.
    MenuLieferantWaehlen->menuAction()->setEnabled(!MenuLieferantWaehlen->actions().isEmpty());
}

// Changes the supplier of one proposal and re-reads the list only after a successful commit. The
// other ways out leave the table as it was.
void TFrameBestellvorschlaege::LieferantWaehlen(int vorschlagID, int lieferantID)
{
    fb::Connection& v = DataModuleMain->IB_ConnectionMain;
    // a short transaction of its own: the change is committed whatever else is pending
    fb::Transaction t(v);
    try {
        feldwerte::Zeile vorschlag(
            v, t, S("select SUPPLIERID from MOV_PURCHASE_ADVICES where ID = :VID"), S("VID"), vorschlagID);
        // If the proposal is gone or already has this supplier, nothing is written, so EDITUSER
        // and EDITDATE keep naming the last real change. Choosing the entry that is already marked
        // ends here.
        if (vorschlag.leer() || vorschlag["SUPPLIERID"].toInt() == lieferantID) {
            // Reading may have started the transaction; it is ended by rollback, as there is
            // nothing to save.
            if (t.started())
                t.rollback();
            return;
        }
        fb::Statement s(v, &t);
        s.setSql(S("update MOV_PURCHASE_ADVICES set SUPPLIERID = :SUPPLIERID, EDITUSER = :EDITUSER, EDITDATE = "
                   ":EDITDATE where ID = :VID"));
        s.paramByName(S("SUPPLIERID")).setInteger(lieferantID);
        s.paramByName(S("EDITUSER")).setInteger(AktuelleBenutzerID);
        s.paramByName(S("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        s.paramByName(S("VID")).setInteger(vorschlagID);
        s.execute();
        t.commit();
    } catch (const std::exception& e) {
        // An error can come before the transaction has started, and only a started one is rolled
        // back. This is done before the message, so no lock is held while the user reads it.
        if (t.started())
            t.rollback();
        ui::showMessage({ ui::Icon::Error, S("Fehler"), QString::fromUtf8(e.what()) });
        return;
    }
    // Comes after the commit, as the list reads through another transaction and could not see the
    // change earlier.
    Aktualisieren();
}

TFrameBestellvorschlaege* FrameBestellvorschlaege()
{
    return static_cast<TFrameBestellvorschlaege*>(instanz().Frame());
}

bool FrameBestellvorschlaegeActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz().Aktivieren(panel, host);
}

bool FrameBestellvorschlaegeDeactivate()
{
    return instanz().Deaktivieren();
}

void FrameBestellvorschlaegeFreigeben()
{
    instanz().Freigeben();
}

void BestellvorschlaegeFrameRegistrieren()
{
    instanz().Registrieren();
}

// ---- "Bestellvorschläge auswählen..." -------------------------------------------------------------

namespace {

// Lets the user tick proposals directly in the caller's table; there is no copy, so the caller
// finds the choice in TMPSELECT afterwards. ergebnis_ tells whether that choice counts, and it is
// set by the buttons or by FormCloseQuery().
class TFormBestellvorschlaegeAuswahl : public ui::DialogBase
{
public:
    TFormBestellvorschlaegeAuswahl(memtable::Table& auswahl, QWidget* parent)
        : ui::DialogBase(parent)
        , auswahl_(auswahl)
    {
        setObjectName(S("FormBestellvorschlaegeAuswahl"));
        setWindowTitle(S("Bestellvorschläge auswählen..."));
        resize(880, 400);
        auto* layout = new QVBoxLayout(clientArea());
        auto* text = ui::make<QLabel>(clientArea(), S("LabelText"),
            S("Es wurden mehrere Bestellvorschläge an den betroffenen Lieferanten gefunden.\nHier können Sie "
              "auswählen, aus welchen dieser Bestellvorschläge eine Bestellung generiert werden soll."));
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addWidget(new QLabel(S("gefundene Bestellvorschläge:"), clientArea()));
        Quelle = new ui::DataSource(auswahl, this);
        auto* grid = ui::make<ui::DataGrid>(clientArea(), S("cxGridBestellvorschlaege"));
        View = grid->addView(S("cxGridBestellvorschlaegeDBTableView1"));
        View->setDataSource(Quelle);
        ui::GridColumn haken = ui::gridColumn("TMPSELECT", S("Auswahl"), 55);
        haken.editor = ui::EditorKind::Check;
        // Only this column is opened for editing. The view as a whole must be editable as well,
        // which is set below.
        haken.readOnly = false;
        ui::GridColumn menge = ui::gridColumn("AMOUNT", S("Anzahl"), 70);
        menge.alignment = Qt::AlignRight | Qt::AlignVCenter;
        menge.displayFormat = S("#,##0.##");
        ui::GridColumn letzte = ui::gridColumn("LASTPURCHASEDATE", S("spätestes Bestelldatum"), 150);
        letzte.displayFormat = S("dd.MM.yyyy");
        View->setColumns({ haken, ui::gridColumn("ARTNO", S("Artikel-Nr."), 100),
            ui::gridColumn("DESCRIPTION", S("Artikeltext"), 220), ui::gridColumn("ORDERNO", S("Auftrags-Nr."), 90),
            menge, ui::gridColumn("NAME1", S("Lieferant"), 150), letzte });
        View->setEditable(true);
        layout->addWidget(grid, 1);
        QAction* uebernehmen = actions().add(
            S("ActionUebernehmen"), S("Auswahl übernehmen"), QKeySequence(Qt::Key_F11), [this] { Uebernehmen(); });
        QAction* abbrechen = actions().add(S("ActionAbbrechen"), S("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            // Both members are set before the modal result, because closing runs FormCloseQuery(),
            // which would otherwise ask whether to create the order.
            ergebnis_ = -1;
            abgebrochen_ = true;
            setModalResult(mrCancel);
        });
        QAction* alle = actions().add(
            S("ActionAlleAuswaehlen"), S("alle auswählen"), QKeySequence(Qt::Key_F9), [this] { AlleSetzen(1); });
        QAction* keine = actions().add(
            S("ActionAlleAbwaehlen"), S("alle abwählen"), QKeySequence(Qt::Key_F10), [this] { AlleSetzen(0); });
        addFooterButton(alle, S("RzBitBtnAlleAuswaehlen"));
        addFooterButton(keine, S("RzBitBtnAlleAbwaehlen"));
        addFooterButton(uebernehmen, S("RzBitBtnUebernehmen"), true);
        addFooterButton(abbrechen, S("RzBitBtnAbbrechen"));
        View->focusFirst();
    }
    // The table belongs to the caller and lives on after the dialog, so the data source is
    // detached from it before the widgets are deleted.
    ~TFormBestellvorschlaegeAuswahl() override { Quelle->clearDataSet(); }

    // Tells whether at least one row is ticked, and stops at the first one found.
    bool Gewaehlt()
    {
        // A tick just set may still be in an open edit; posting it first makes it count.
        if (auswahl_.state() != memtable::State::Browse)
            auswahl_.post();
        const int f = auswahl_.fieldByName(S("TMPSELECT"));
        for (int r = 0; r < auswahl_.rowCount(); ++r)
            if (auswahl_.value(r, f).toInt() == 1)
                return true;
        return false;
    }
    void Uebernehmen()
    {
        // With no row ticked the dialog stays open, so the result 1 from this button comes with at
        // least one proposal.
        if (!Gewaehlt()) {
            ui::showMessage({ ui::Icon::Warning, S("Keine auswahl getroffen"),
                S("Sie haben keine Bestellvorschläge ausgewählt!") });
            return;
        }
        ergebnis_ = 1;
        setModalResult(mrOk);
    }
    // Writes the same mark, 1 or 0, into each row, the way a user would: move, edit, set, post.
    void AlleSetzen(int wert)
    {
        // An open edit is finished before the current row is left.
        if (auswahl_.state() != memtable::State::Browse)
            auswahl_.post();
        // The current row is remembered and restored, so the grid does not end up on the last row.
        // A negative number, meaning no current row, becomes row 0.
        const int zeile = auswahl_.recNo();
        for (int r = 0; r < auswahl_.rowCount(); ++r) {
            auswahl_.moveTo(r);
            auswahl_.edit();
            auswahl_.setValue(S("TMPSELECT"), wert);
            auswahl_.post();
        }
        auswahl_.moveTo(std::max(zeile, 0));
    }
    int Ergebnis() const { return ergebnis_; }

    ui::DataSource* Quelle = nullptr;
    ui::GridView* View = nullptr;

protected:
    void FormCloseQuery(int result, bool& canClose) override
    {
        // Only closing by other means than the two buttons is dealt with here: taking over arrives
        // with mrOk, and the cancel button has set abgebrochen_.
        if (result != mrCancel || abgebrochen_)
            return;
        // closed otherwise: the chosen rows may still become an order
        if (!Gewaehlt()) {
            ergebnis_ = -1;
            return;
        }
        switch (ui::showMessage({ ui::Icon::Question, S("Daten wurden geändert..."),
            S("Soll aus den markierten Bestellvorschlägen eine Bestellung generiert werden?"),
            ui::buttons(ui::Yes, ui::No, ui::Cancel) })) {
        case ui::Yes:
            // The dialog still closes with mrCancel after a Yes, which is why the caller reads
            // Ergebnis() and not the modal result.
            ergebnis_ = 1;
            break;
        case ui::No:
            ergebnis_ = -1;
            break;
        default:
            // Cancelling the question keeps the dialog open with its ticks.
            canClose = false;
            break;
        }
    }

private:
    memtable::Table& auswahl_;
    // Starts as cancelled, so a way of closing that sets nothing does not create an order.
    int ergebnis_ = -1;
    bool abgebrochen_ = false;
};

} // namespace

// The modal result is ignored on purpose: after a Yes in FormCloseQuery() it is mrCancel while
// Ergebnis() is 1. Returns 1 when the ticked rows are to be used and -1 otherwise.
int BestellvorschlaegeAuswahlAnzeigen(memtable::Table& auswahl)
{
    TFormBestellvorschlaegeAuswahl form(auswahl, ui::mainWindow());
    ui::execModal(form);
    return form.Ergebnis();
}

// ---- the supplier list's tabs ---------------------------------------------------------------------

namespace {

// Describes one tab by its page name, a function that creates the list and one that sets its
// supplier. The cast is valid because both functions of an entry use the same type. A list used
// here needs a constructor taking host and parent, and a SetSupplID().
template<class Liste> TPartnerVorgangsReiter reiter(const QString& seite)
{
    return { seite, [](ui::FrameHost* host, QWidget* p) -> TFrameVorgangsListe* { return new Liste(host, p); },
        [](TFrameVorgangsListe& l, int lieferantID) { static_cast<Liste&>(l).SetSupplID(lieferantID); } };
}

} // namespace

// The tabs are given as descriptions, proposals before orders; the lists themselves are made later
// by the functions stored in them.
void LieferantenEinkaufslistenEinbauen(TFramePartnerListe& lieferanten)
{
    PartnerVorgangsReiterEinbauen(lieferanten, "EinkaufslistenEingebaut",
        { reiter<TFrameBestellvorschlaege>(S("TabSheetBestellvorschläge")),
            reiter<TFrameBestellungen>(S("TabSheetBestellungen")) });
}

// Only registers the installation for frame 27, the supplier list: the installer is passed on as a
// function and not called here.
void LieferantenEinkaufslistenRegistrieren()
{
    constexpr int kLieferantenliste = 27;
    PartnerVorgangsReiterRegistrieren(kLieferantenliste, FrameLieferanten, LieferantenEinkaufslistenEinbauen);
}
