/*
 * Lists the invoices whose next reminder is due, on one tab invoice by invoice and on a second tab
 * summed per customer account, and sends the chosen ones to printing as reminder letters. Both
 * tabs use the same due condition, and each has its own query, view and set of ticked IDs; the
 * current tab decides which of these the methods work on. The constructor prepares actions and
 * queries, createFrame builds the widgets, and Aktivieren opens the list. Printing, changing a
 * reminder status or saving an invoice leads back to listeOeffnen, which reloads the current tab
 * and drops ticks that no longer match a row.
 */
#include "velmaro/receivables/uFrameMahnwesen.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/rtl/Money.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/grid/LayoutStore.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/receivables/uFormMahnhistory.h"
#include "velmaro/receivables/uListenTeile.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#ifdef VELMARO_KUNDENMENUS
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#endif

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using listenteile::betragsformat;
using listenteile::betragsspalte;
using listenteile::knopf;
using listenteile::wert;

constexpr int kFrameNummer = 7;
const QString kTitel = QStringLiteral("Mahnungen");

TFrameHalter<TFrameMahnwesen> instanz;

// A null reads as 0. This matters for ZAHLSUMME: an SQL sum over no payments is null, and the open
// amount must then be the full invoiced amount.
double zahl(const ui::RowSource& s, int zeile, const char* feld)
{
    const QVariant v = wert(s, zeile, feld);
    return v.isNull() ? 0.0 : v.toDouble();
}

// what is still owed: the invoiced amount less the payments, to the cent
QVariant offenerBetrag(double brutto, double gezahlt)
{
    // With 119.00 invoiced and 19.00 paid the result is 100.00. The subtraction is left to
    // OffenerBetrag so that both tabs calculate alike.
    return OffenerBetrag(brutto, gezahlt).toDouble();
}

// Tells whether a reminder date holds a real day. 30.12.1899 is day zero of the date count and
// stands for "no date", so it and anything earlier count as not set, while 31.12.1899 would count
// as set.
bool gesetzt(const QVariant& v)
{
    if (v.isNull())
        return false;
    const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    return d.isValid() && d > QDate(1899, 12, 30);
}

// The calculation keeps the bare pointer `feld`, not a copy of the text, so callers must pass a
// string that lives as long as the column, such as a literal.
ui::GridColumn datumsspalte(
    const char* feld, const QString& caption, int breite, ui::ColumnVisibility sichtbar = ui::ColumnVisibility::Shown)
{
    ui::GridColumn c = ui::gridColumn(feld, caption, breite, sichtbar);
    // the day alone, without the time the columns may carry
    c.calc = [feld](const ui::RowSource& q, int zeile) {
        const QVariant v = wert(q, zeile, feld);
        // A null stays an empty QVariant, so the cell is left blank instead of holding an invalid
        // date.
        if (v.isNull())
            return QVariant();
        return QVariant(v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate());
    };
    return c;
}

} // namespace

TMahnwesenDienste& MahnwesenDienste()
{
    // Created at the first call, so code that runs while other static objects are being set up
    // already gets a finished object. Every caller shares this one instance, and a function set
    // here is seen by the frame at its next use.
    static TMahnwesenDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(MahnwesenDienste)

QString MahnFaelligBedingung(const QString& t)
{
    // issued, open or partly paid, due, and not held back by failed direct debits
    return QStringLiteral("(%1LOCKED>0) AND (%1TOTALGROSS>0) AND (%1REMIND=1) AND ((%1PAYSTATE=10) OR "
                          "(%1PAYSTATE=20)) AND (%1NEXTREMINDDATE <= :HEUTE) and ((%1ATTEMPTSFAIL is null) or "
                          "((%1ATTEMPTSFAIL=1) and (%1REMINDDATE1 is null)) or ((%1ATTEMPTSFAIL=2) and "
                          "(%1REMINDDATE2 is null)) or ((%1ATTEMPTSFAIL=3) and (%1REMINDDATE3 is null)) or "
                          "((%1ATTEMPTSFAIL=4) and (%1REMINDDATE4 is null)))")
        .arg(t);
}

// Prepares the actions and both queries but opens nothing and builds no widgets. The queries stay
// closed until listeOeffnen has set the due date parameter.
TFrameMahnwesen::TFrameMahnwesen(ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, QStringLiteral("Mahnwesen"), parent)
{
    setObjectName(QStringLiteral("FrameMahnwesen"));
    ui::ActionList& a = frameActions();
    auto neu = [&a](const char* name, const QString& text, QKeySequence taste, std::function<void()> fn) {
        return a.add(QLatin1String(name), text, taste, std::move(fn));
    };
    ActionWaehlen = neu(
        "ActionWaehlen", QStringLiteral("Alle auswählen"), QKeySequence(Qt::Key_F10), [this] { AlleAuswaehlen(); });
    ActionMarkierte = neu("ActionMarkierte", QStringLiteral("Markierte auswählen"), QKeySequence(Qt::Key_F11),
        [this] { MarkierteAuswaehlen(); });
    ActionAbwaehlen = neu(
        "ActionAbwaehlen", QStringLiteral("Alle abwählen"), QKeySequence(Qt::Key_F12), [this] { AlleAbwaehlen(); });
    ActionMahnungenSeitenansicht = neu("ActionMahnungenSeitenansicht", QStringLiteral("Seitenvorschau..."),
        QKeySequence(Qt::Key_F7), [this] { MahnungDrucken(true); });
    ActionMahnungenDrucken = neu("ActionMahnungenDrucken", QStringLiteral("Drucken..."), QKeySequence(Qt::Key_F8),
        [this] { MahnungDrucken(false); });
    ActionMahnstatus
        = neu("ActionMahnstatus", QStringLiteral("Mahnstatus..."), QKeySequence(Qt::Key_F3), [this] { Mahnstatus(); });
    // The button is made later in createFrame. The lambda reads the member when the action fires,
    // so the action can already be set up here.
    ActionWeitereFunktionen = neu("ActionWeitereFunktionen", QStringLiteral("Weitere Funktionen..."),
        QKeySequence(Qt::Key_F2), [this] { ButtonWeitereFunktionen->showMenu(); });
    ActionRechnungOeffnen = neu("ActionRechnungOeffnen", QStringLiteral("Rechnung öffnen..."), QKeySequence(Qt::Key_F4),
        [this] { RechnungOeffnen(); });
    // hidden, its key stays active
    ActionRechnungOeffnen->setVisible(false);

    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IBOQueryMOV_INVOICES = std::make_unique<fb::Query>(c, &DataModuleMain->IB_TransactionMain());
    // The left join keeps invoices without a matching payment condition in the list. ZAHLSUMME
    // adds up the payments of this one invoice and is null when there are none.
    IBOQueryMOV_INVOICES->setSql(
        QStringLiteral("select I.ID, I.CUSTID, I.INVNO, I.INVDATE, I.NAME1, I.NAME3, I.CITY, I.TOTALGROSS, I.PAYDAYS, "
                       "I.REMINDDATE1, I.REMINDDATE2, I.REMINDDATE3, I.REMINDDATE4, I.PAYCONDITION, "
                       "I.NEXTREMINDDATE, I.ATTEMPTSFAIL, C.LABEL as ZAHLUNGSART,\n"
                       "(select sum(P.AMOUNT) from MOV_PAYMENTS P where (P.CUSTID = I.CUSTID) and (P.INVID = I.ID)) "
                       "as ZAHLSUMME\n"
                       "from MOV_INVOICES I left join SUP_PAYCONDITIONS C on (C.ID = I.PAYCONDITION)\nwhere ")
        + MahnFaelligBedingung(QStringLiteral("I.")) + QStringLiteral("\norder by I.INVNO desc"));
    // Focused and selected keys are used as plain integer IDs for ticking, printing and opening,
    // so the key has to remain this single field.
    IBOQueryMOV_INVOICES->setKeyLinks({ QStringLiteral("ID") });
    // the account's count and open amount cover the invoices the account letter holds
    const QString faellig = MahnFaelligBedingung(QStringLiteral("I."));
    IBOQueryOffeneKundenkonten = std::make_unique<fb::Query>(c, &DataModuleMain->IB_TransactionMain());
    // The due condition replaces %1 in four places: count, invoice sum, payment sum and the exists
    // test. They must stay identical, or an account would show an amount that does not belong to
    // the invoices it counts. The exists test drops customers with nothing due, and K.ID > 0
    // leaves out accounts numbered 0 or below.
    IBOQueryOffeneKundenkonten->setSql(
        QStringLiteral("select K.ID, K.NAME1, K.NAME3, K.CITY,\n"
                       "(select count(I.ID) from MOV_INVOICES I where (I.CUSTID = K.ID) and %1) as ANZRG,\n"
                       "(select sum(I.TOTALGROSS) from MOV_INVOICES I where (I.CUSTID = K.ID) and %1) as RGSUMME,\n"
                       "(select sum(P.AMOUNT) from MOV_PAYMENTS P where (P.CUSTID = K.ID) and P.INVID in (select I.ID "
                       "from MOV_INVOICES I where (I.CUSTID = K.ID) and %1)) as ZAHLSUMME\n"
                       "from BAS_CUSTOMERS K\n"
                       "where (K.ID > 0) and exists (select 1 from MOV_INVOICES I where (I.CUSTID = K.ID) and %1)")
            .arg(faellig));
    IBOQueryOffeneKundenkonten->setKeyLinks({ QStringLiteral("ID") });
    DataSourceRechnungen = new ui::DataSource(*IBOQueryMOV_INVOICES, this);
    DataSourceKonten = new ui::DataSource(*IBOQueryOffeneKundenkonten, this);
}

// The data sources let go of the queries first, because the query members are destroyed before the
// Qt base class deletes the frame's child objects.
TFrameMahnwesen::~TFrameMahnwesen()
{
    if (kunde_)
        kunde_->close();
    DataSourceRechnungen->clearDataSet();
    DataSourceKonten->clearDataSet();
    IBOQueryMOV_INVOICES->close();
    IBOQueryOffeneKundenkonten->close();
}

void TFrameMahnwesen::createFrame()
{
    const auto [layout, leiste, knoepfe] = listenteile::aktionsleisteAnlegen(this);
    knoepfe->addWidget(knopf(leiste, "ButtonWaehlen", ActionWaehlen, true));
    knoepfe->addWidget(knopf(leiste, "ButtonMarkierte", ActionMarkierte, true));
    knoepfe->addWidget(knopf(leiste, "ButtonAbwaehlen", ActionAbwaehlen, true));
    knoepfe->addWidget(knopf(leiste, "ButtonSeitenansicht", ActionMahnungenSeitenansicht, true));
    knoepfe->addWidget(knopf(leiste, "ButtonDrucken", ActionMahnungenDrucken, true));
    auto untermenue = [this](const char* name, const QString& titel) {
        auto* m = new QMenu(titel, this);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    MenuAnrufen = untermenue("MenuAnrufen", QStringLiteral("&Kunden anrufen..."));
    MenuBrief = untermenue("MenuBrief", QStringLiteral("Neuer Brief an Kunde..."));
    MenuEmail = untermenue("MenuEmail", QStringLiteral("E-Mail senden an Kunde"));
    MenuVorgang = untermenue("MenuVorgang", QStringLiteral("Neuer Vorgang"));
    // The same four submenus hang in three menus: the button's menu and the context menu of each
    // view. Whichever is about to open first fits them to the customer focused at that moment.
    auto kundenEintraege = [this](QMenu* menu) {
        for (QMenu* m : { MenuAnrufen, MenuBrief, MenuEmail, MenuVorgang })
            menu->addMenu(m);
        connect(menu, &QMenu::aboutToShow, this, [this] { KundenMenusAnpassen(); });
    };
    PopupMenuWeitereFunktionen = new QMenu(leiste);
    PopupMenuWeitereFunktionen->setObjectName(QStringLiteral("PopupMenuWeitereFunktionen"));
    // "Mahnstatus..." is reached here, by its key and in the grid's menu: the bar's buttons fit
    // the smallest window beside the side bar
    PopupMenuWeitereFunktionen->addActions({ ActionMahnstatus, ActionRechnungOeffnen });
    PopupMenuWeitereFunktionen->addSeparator();
    kundenEintraege(PopupMenuWeitereFunktionen);
    PopupMenuWeitereFunktionen->addSeparator();
    PopupMenuWeitereFunktionen->addActions({ ActionMahnungenSeitenansicht, ActionMahnungenDrucken });
    ButtonWeitereFunktionen = knopf(leiste, "ButtonWeitereFunktionen", ActionWeitereFunktionen, true);
    ButtonWeitereFunktionen->setMenu(PopupMenuWeitereFunktionen);
    // The arrow part opens the menu by itself. The main part and F2 run ActionWeitereFunktionen,
    // which opens the same menu.
    ButtonWeitereFunktionen->setPopupMode(QToolButton::MenuButtonPopup);
    knoepfe->addWidget(ButtonWeitereFunktionen);
    knoepfe->addStretch(1);

    PageControl = ui::make<QTabWidget>(this, QStringLiteral("PageControl"));
    // Builds the tick column, which has no database field behind it: each cell looks up the row's
    // ID in the given set. The column keeps the set's address, so it must be a member of the frame
    // and not a temporary. A changed set becomes visible only on a repaint, which
    // AktionenEinstellen requests.
    auto auswahl = [](QSet<int>* menge) {
        ui::GridColumn c = ui::gridColumn("Auswahl", QStringLiteral("Auswahl"), 60);
        c.editor = ui::EditorKind::Check;
        c.alignment = Qt::AlignCenter;
        c.calc = [menge](const ui::RowSource& q, int zeile) {
            return QVariant(menge->contains(wert(q, zeile, "ID").toInt()));
        };
        return c;
    };

    // the invoices
    cxGridRechnungen = ui::make<ui::DataGrid>(PageControl, QStringLiteral("cxGridRechnungen"));
    cxGrid1DBTableViewMahnungenEinzeln
        = cxGridRechnungen->addView(QStringLiteral("cxGrid1DBTableViewMahnungenEinzeln"));
    ui::GridView* r = cxGrid1DBTableViewMahnungenEinzeln;
    r->setDataSource(DataSourceRechnungen);
    std::vector<ui::GridColumn> s;
    s.push_back(auswahl(&rechnungen_));
    // ID and CUSTID are not meant for display, but they must stay among the columns: ticking and
    // printing read ID from the view by name, and the customer menus read CUSTID.
    s.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 50, ui::ColumnVisibility::Never));
    s.push_back(ui::gridColumn("INVNO", QStringLiteral("Rech.-Nr."), 70));
    s.push_back(datumsspalte("INVDATE", QStringLiteral("Datum"), 90));
    s.push_back(ui::gridColumn("ZAHLUNGSART", QStringLiteral("Zahlungsart"), 100, ui::ColumnVisibility::Offered));
    s.push_back(datumsspalte("NEXTREMINDDATE", QStringLiteral("Akt. Mahn. fällig am"), 135));
    s.push_back(ui::gridColumn("NAME1", QStringLiteral("Kunde"), 170));
    s.push_back(ui::gridColumn("NAME3", QStringLiteral("Namenszusatz"), 120, ui::ColumnVisibility::Offered));
    s.push_back(ui::gridColumn("CITY", QStringLiteral("Ort"), 110));
    s.push_back(betragsspalte("TOTALGROSS", QStringLiteral("Rech.-Betrag"), 95));
    s.push_back(ui::gridColumn("CUSTID", QStringLiteral("CUSTID"), 50, ui::ColumnVisibility::Never));
    s.push_back(datumsspalte("REMINDDATE1", QStringLiteral("ZE am"), 80, ui::ColumnVisibility::Offered));
    s.push_back(datumsspalte("REMINDDATE2", QStringLiteral("1. Mahn. am"), 80, ui::ColumnVisibility::Offered));
    s.push_back(datumsspalte("REMINDDATE3", QStringLiteral("2. Mahn. am"), 80, ui::ColumnVisibility::Offered));
    s.push_back(datumsspalte("REMINDDATE4", QStringLiteral("Letzte Mahn. am"), 90, ui::ColumnVisibility::Offered));
    ui::GridColumn offen = betragsspalte("OffenerBetrag", QStringLiteral("Offener Betrag"), 100);
    // 119.00 invoiced with no payment shows 119.00, since the null payment sum counts as 0.
    offen.calc = [](const ui::RowSource& q, int zeile) {
        return offenerBetrag(zahl(q, zeile, "TOTALGROSS"), zahl(q, zeile, "ZAHLSUMME"));
    };
    s.push_back(offen);
    ui::GridColumn stufe = ui::gridColumn("Mahnstufe", QStringLiteral("Mahnstufe"), 70);
    stufe.calc = [](const ui::RowSource& q, int zeile) {
        // the highest level set wins
        QString t;
        // Texts and fields belong together by position. The loop runs through all four and keeps
        // the last hit, so gaps do not matter: REMINDDATE1 and REMINDDATE2 set give "1",
        // REMINDDATE1 and REMINDDATE3 set give "2", none set gives an empty text.
        const char* texte[4] = { "ZE", "1", "2", "3" };
        const char* felder[4] = { "REMINDDATE1", "REMINDDATE2", "REMINDDATE3", "REMINDDATE4" };
        for (int k = 0; k < 4; ++k)
            if (gesetzt(wert(q, zeile, felder[k])))
                t = QString::fromLatin1(texte[k]);
        return QVariant(t);
    };
    s.push_back(stufe);
    s.push_back(ui::gridColumn("PAYDAYS", QStringLiteral("Tage Zahlungsziel"), 80, ui::ColumnVisibility::Offered));
    r->setColumns(s);
    // The cells take no input, the tick box included. Ticks change through Umschalten and the
    // select actions, which alter the set rather than the row.
    r->setEditable(false);
    r->footerSummaries() = { { QStringLiteral("OffenerBetrag"), ui::SummaryKind::Sum, betragsformat() },
        { QStringLiteral("TOTALGROSS"), ui::SummaryKind::Sum, betragsformat() } };
    PageControl->addTab(cxGridRechnungen, QStringLiteral("Einzelne Rechnungen"));

    // the customer accounts
    cxGridKonten = ui::make<ui::DataGrid>(PageControl, QStringLiteral("cxGridKonten"));
    cxGrid1DBTableViewMahnungenKonten = cxGridKonten->addView(QStringLiteral("cxGrid1DBTableViewMahnungenKonten"));
    ui::GridView* k = cxGrid1DBTableViewMahnungenKonten;
    k->setDataSource(DataSourceKonten);
    std::vector<ui::GridColumn> kk;
    kk.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 50, ui::ColumnVisibility::Never));
    kk.push_back(auswahl(&konten_));
    kk.push_back(ui::gridColumn("NAME1", QStringLiteral("Kundenname"), 200));
    kk.push_back(ui::gridColumn("ANZRG", QStringLiteral("Anzahl der Rechnungen"), 150));
    ui::GridColumn kontoOffen = betragsspalte("OffenerBetrag", QStringLiteral("Offener Betrag"), 110);
    // Sets the due invoices of the account against the payments on these same invoices. Invoices
    // of 100.00 and 50.00 with 30.00 paid give 120.00.
    kontoOffen.calc = [](const ui::RowSource& q, int zeile) {
        return offenerBetrag(zahl(q, zeile, "RGSUMME"), zahl(q, zeile, "ZAHLSUMME"));
    };
    kk.push_back(kontoOffen);
    kk.push_back(ui::gridColumn("NAME3", QStringLiteral("Namenszusatz"), 120, ui::ColumnVisibility::Offered));
    kk.push_back(ui::gridColumn("CITY", QStringLiteral("Ort"), 110, ui::ColumnVisibility::Offered));
    k->setColumns(kk);
    k->setEditable(false);
    k->footerSummaries() = { { QStringLiteral("OffenerBetrag"), ui::SummaryKind::Sum, betragsformat() } };
    PageControl->addTab(cxGridKonten, QStringLiteral("Kundenkonten"));
    layout->addWidget(PageControl, 1);
    setList(cxGridRechnungen, r, DataSourceRechnungen);
    // Connected after the tabs were added, because the first addTab already changes the current
    // index and would otherwise run TabWechseln, and with it a query, in the middle of the build.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int tab) { TabWechseln(tab); });

    for (ui::GridView* v : { r, k }) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->onFocusedRowChanged = [this] { AktionenEinstellen(); };
        v->installEventFilter(this);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        auto* menu = new QMenu(this);
        menu->addActions({ ActionWaehlen, ActionMarkierte, ActionAbwaehlen });
        // Mahnstatus and RechnungOeffnen work on a single invoice and return at once on the
        // accounts tab, so the accounts menu does not offer them.
        if (v == r)
            menu->addActions({ ActionMahnstatus, ActionRechnungOeffnen });
        menu->addSeparator();
        menu->addActions({ ActionMahnungenSeitenansicht, ActionMahnungenDrucken });
        menu->addSeparator();
        kundenEintraege(menu);
        connect(v, &QWidget::customContextMenuRequested, this,
            [menu, v](const QPoint& p) { menu->popup(v->viewport()->mapToGlobal(p)); });
    }
    for (ui::GridView* v : { r, k }) {
        // a click into the tick column ticks or unticks its row; a double click elsewhere too
        connect(v, &QAbstractItemView::clicked, this, [this, v](const QModelIndex& i) {
            // The column is looked up by name at each click, since the user may have moved it. An
            // index without a view row is passed over.
            if (!edition3_ && i.column() == v->columnIndex(QStringLiteral("Auswahl")) && v->viewRowOf(i) >= 0)
                Umschalten(v->cellValue(v->viewRowOf(i), QStringLiteral("ID")));
        });
        v->onDblClick = [this, v](const QModelIndex& i) {
            // The tick column is left out here because the click handler already deals with it;
            // handling the double click as well would toggle the row once more.
            if (!edition3_ && i.column() != v->columnIndex(QStringLiteral("Auswahl")))
                Umschalten(v->focusedKey());
        };
    }
}

bool TFrameMahnwesen::eventFilter(QObject* o, QEvent* e)
{
    // the space bar ticks and unticks the focused row
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space && !edition3_
        && (o == cxGrid1DBTableViewMahnungenEinzeln || o == cxGrid1DBTableViewMahnungenKonten)) {
        // The event ends here with true, so the view does not apply its own meaning of the space
        // bar to the same key press.
        Umschalten(static_cast<ui::GridView*>(o)->focusedKey());
        return true;
    }
    return ui::ListFrame::eventFilter(o, e);
}

bool TFrameMahnwesen::KontenAktiv() const
{
    // Before createFrame has run there is no PageControl, and the answer is false. The methods
    // that ask here then fall back to the invoices.
    return PageControl && PageControl->currentIndex() == 1;
}

ui::GridView* TFrameMahnwesen::aktiveAnsicht() const
{
    return KontenAktiv() ? cxGrid1DBTableViewMahnungenKonten : cxGrid1DBTableViewMahnungenEinzeln;
}

fb::Query& TFrameMahnwesen::aktiveListe() const
{
    return KontenAktiv() ? *IBOQueryOffeneKundenkonten : *IBOQueryMOV_INVOICES;
}

QSet<int>& TFrameMahnwesen::ticks()
{
    // Two sets are needed because the numbers come from different tables: 5 may be an invoice in
    // one and a customer in the other. Ticks on one tab therefore survive a switch to the other.
    return KontenAktiv() ? konten_ : rechnungen_;
}

const QSet<int>& TFrameMahnwesen::Ausgewaehlt() const
{
    return KontenAktiv() ? konten_ : rechnungen_;
}

void TFrameMahnwesen::LayoutsLaden()
{
    // both views in GridFrameMahnwesen.INI, each in the section of its name
    for (ui::GridView* v : { cxGrid1DBTableViewMahnungenEinzeln, cxGrid1DBTableViewMahnungenKonten })
        ui::LayoutStore::restore(*v, layoutFile());
}

void TFrameMahnwesen::LayoutsSichern()
{
    for (ui::GridView* v : { cxGrid1DBTableViewMahnungenEinzeln, cxGrid1DBTableViewMahnungenKonten })
        host()->storeGridView(*v, layoutFile());
}

// The order counts: createOnce makes the views the later steps use, the stored layouts come before
// editionEinstellen so that its column hiding has the last word, and the edition is read before
// the list and the actions depend on it.
void TFrameMahnwesen::Aktivieren(QWidget* panel)
{
    const ui::WaitCursor sanduhr;
    createOnce(panel);
    LayoutsLaden();
    edition3_ = Global && Global->Frontend && Global->Frontend->Edition == 3;
    {
        // With signals on, a return to the first tab would run TabWechseln and load the list
        // there, and listeOeffnen below would load it again.
        const QSignalBlocker ruhe(PageControl);
        PageControl->setCurrentIndex(0);
    }
    listeOeffnen();
    ui::GridView& v = *cxGrid1DBTableViewMahnungenEinzeln;
    applyGridMode(v);
    applyHostSwitches(v);
    editionEinstellen();
    host()->publish({ cxGridRechnungen, &v, DataSourceRechnungen, titleText(kTitel) });
    showInPanel(panel);
    v.setFocus();
}

// Layouts are saved first, while the views still stand as the user left them. The ticks are
// cleared, so the next activation begins without a selection.
void TFrameMahnwesen::Deaktivieren()
{
    LayoutsSichern();
    {
        // Without the blocker the jump to the first tab would reopen the list just before it is
        // closed.
        const QSignalBlocker ruhe(PageControl);
        PageControl->setCurrentIndex(0);
    }
    IBOQueryMOV_INVOICES->close();
    IBOQueryOffeneKundenkonten->close();
    rechnungen_.clear();
    konten_.clear();
    hideFromPanel();
}

// Sets every switch in both directions, so the frame also fits when the edition differs from the
// last activation. Hiding the second tab and the tab bar keeps the user on the invoices.
void TFrameMahnwesen::editionEinstellen()
{
    // the distributing firm's edition duns the focused invoice alone
    ui::ActionList& a = frameActions();
    for (QAction* x : { ActionWaehlen, ActionMarkierte, ActionAbwaehlen }) {
        x->setVisible(!edition3_);
        a.setEnabled(x, !edition3_);
    }
    PageControl->setTabVisible(1, !edition3_);
    PageControl->tabBar()->setVisible(!edition3_);
    for (ui::GridView* v : { cxGrid1DBTableViewMahnungenEinzeln, cxGrid1DBTableViewMahnungenKonten }) {
        v->setColumnHidden(v->columnIndex(QStringLiteral("Auswahl")), edition3_);
        v->setSelectionMode(edition3_ ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    }
    // Has to come last: the loop above enables the select actions by edition alone, and this call
    // also takes into account whether the list has rows.
    AktionenEinstellen();
}

// Reloads the current tab. It runs on activation, on a tab change and after each action that may
// have changed what is due.
void TFrameMahnwesen::listeOeffnen()
{
    // the date of this rebuild holds until the next one
    heute_ = Heute ? Heute() : QDate::currentDate();
    // The parameter becomes the last millisecond of today: for 10 March it is 10 March
    // 23:59:59.999, so a reminder due that afternoon is included and one at midnight on 11 March
    // is not.
    const QDateTime ende(heute_.addDays(1), QTime(0, 0));
    // Covers closing, opening and the walk over all rows, each of which moves the query's
    // position. The actions are set once by hand afterwards.
    ui::ScrollLock sperre(*this);
    // Both queries are closed but just the current one is opened again. The other is loaded with a
    // fresh date when its tab is chosen.
    for (fb::Query* q : { IBOQueryMOV_INVOICES.get(), IBOQueryOffeneKundenkonten.get() })
        q->close();
    fb::Query& q = aktiveListe();
    // NEXTREMINDDATE may carry a time: everything before tomorrow is due today
    q.paramByName(QStringLiteral("HEUTE")).setDateTime(ende.addMSecs(-1));
    q.open();
    q.fetchAll();
    // ticks of rows that left the list go with them
    QSet<int> da;
    for (q.first(); !q.eof(); q.next())
        da.insert(q.fieldByName(QStringLiteral("ID")).asInteger());
    q.first();
    // Ticks on 4, 7 and 9 with rows 4 and 9 left become 4 and 9. The other tab's set is not
    // touched, as its rows are not loaded here.
    ticks().intersect(da);
    AktionenEinstellen();
    if (host() && !embedded())
        host()->setTitle(titleText(kTitel));
}

// The tab control has already changed its index when this runs, so listeOeffnen and aktiveAnsicht
// work on the new tab.
void TFrameMahnwesen::TabWechseln(int tab)
{
    ActionMahnstatus->setVisible(tab == 0);
    listeOeffnen();
    ui::GridView* v = aktiveAnsicht();
    setList(tab == 0 ? cxGridRechnungen : cxGridKonten, v, tab == 0 ? DataSourceRechnungen : DataSourceKonten);
    // the list was opened afresh: grid mode by its size, the main window's view options
    applyGridMode(*v);
    applyHostSwitches(*v);
    if (host() && !embedded())
        host()->publish({ tab == 0 ? cxGridRechnungen : cxGridKonten, v,
            tab == 0 ? DataSourceRechnungen : DataSourceKonten, titleText(kTitel) });
    v->setFocus();
}

void TFrameMahnwesen::KundenMenusAnpassen()
{
    // the customer of the invoice, or the account itself
    ui::GridView* v = aktiveAnsicht();
    const int zeile = v->focusedRow();
    // On the accounts tab the row's ID is the customer; on the invoices tab ID is the invoice and
    // CUSTID has to be used. Without a focused row the number is 0.
    const int kunde = zeile < 0 ? 0
        : KontenAktiv()         ? v->cellValue(zeile, QStringLiteral("ID")).toInt()
                                : v->cellValue(zeile, QStringLiteral("CUSTID")).toInt();
    // Made at the first opening of a menu and then kept; later openings change only the parameter.
    if (!kunde_) {
        kunde_ = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
        kunde_->setSql(QStringLiteral("select ID, NAME1 from BAS_CUSTOMERS where ID = :ID"));
    }
    // This runs inside a menu's aboutToShow signal, and an exception must not pass through Qt's
    // signal handling, so a database error ends as a message.
    try {
        kunde_->close();
        kunde_->paramByName(QStringLiteral("ID")).setInteger(kunde);
        kunde_->open();
#ifdef VELMARO_KUNDENMENUS
        // The query is still open when the method returns, because the menu functions receive it
        // by reference. The next opening of a menu or the destructor closes it.
        const QString name = kunde_->isEmpty() ? QString() : kunde_->fieldByName(QStringLiteral("NAME1")).asString();
        const QString feld = QStringLiteral("ID");
        TAnwendungsFunktionen& f = AnwendungsFunktionen();
        f.AnrufMenusAnpassen(0, name, MenuAnrufen, *kunde_, feld);
        f.BriefeMenusAnpassen(0, name, MenuBrief, *kunde_, feld);
        f.EmailMenusAnpassen(0, name, MenuEmail, *kunde_, feld);
        f.VorgangMenusAnpassen(0, name, MenuVorgang, *kunde_, feld, nullptr, nullptr, nullptr, nullptr);
#else
        // In a build without the customer menus the four submenus stay visible but cannot be
        // opened.
        for (QMenu* m : { MenuAnrufen, MenuBrief, MenuEmail, MenuVorgang })
            m->setEnabled(false);
#endif
    } catch (const std::exception& e) {
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
}

void TFrameMahnwesen::AfterScroll()
{
    AktionenEinstellen();
}

// Brings the actions in line with tab, edition and row count. Every change to the ticks must end
// here, because it also triggers the repaint.
void TFrameMahnwesen::AktionenEinstellen()
{
    fb::Query& q = aktiveListe();
    // The query is asked for rows only while it is open, since the frame closes its queries
    // between uses.
    const bool zeilen = q.active() && !q.isEmpty();
    ui::ActionList& a = frameActions();
    for (QAction* x : { ActionWeitereFunktionen, ActionMahnungenDrucken, ActionMahnungenSeitenansicht })
        a.setEnabled(x, zeilen);
    a.setEnabled(ActionMahnstatus, zeilen && !KontenAktiv());
    a.setEnabled(ActionRechnungOeffnen, zeilen && !KontenAktiv());
    for (QAction* x : { ActionWaehlen, ActionMarkierte, ActionAbwaehlen })
        a.setEnabled(x, zeilen && !edition3_);
    // The ticks live outside the query, so no data change tells the view about them; the repaint
    // makes it calculate the tick column again.
    aktiveAnsicht()->viewport()->update();
}

void TFrameMahnwesen::AlleAuswaehlen()
{
    // exactly the rows the list shows
    ui::GridView* v = aktiveAnsicht();
    // Rows are added to the set and none are removed, so earlier ticks on rows the view does not
    // show at the moment remain.
    for (int r = 0; r < v->viewRowCount(); ++r)
        ticks().insert(v->cellValue(r, QStringLiteral("ID")).toInt());
    AktionenEinstellen();
    v->setFocus();
}

void TFrameMahnwesen::MarkierteAuswaehlen()
{
    for (const QVariant& k : aktiveAnsicht()->selectedKeys())
        ticks().insert(k.toInt());
    AktionenEinstellen();
}

void TFrameMahnwesen::AlleAbwaehlen()
{
    ticks().clear();
    AktionenEinstellen();
    aktiveAnsicht()->setFocus();
}

void TFrameMahnwesen::Umschalten(const QVariant& id)
{
    // An invalid key means that no row is focused; toInt would turn it into 0 and tick an ID that
    // is not in the list.
    if (!id.isValid())
        return;
    QSet<int>& t = ticks();
    // remove reports whether the ID was in the set. If it was, the row is now unticked and nothing
    // more is needed; if not, it is inserted.
    if (!t.remove(id.toInt()))
        t.insert(id.toInt());
    AktionenEinstellen();
}

void TFrameMahnwesen::MahnungDrucken(bool vorschau)
{
    ui::GridView* v = aktiveAnsicht();
    QList<int> ids;
    // the ticked rows in list order, else the focused one
    for (int r = 0; r < v->viewRowCount(); ++r) {
        // Goes through the view and not the set, because a QSet has no fixed order. With 9 and 4
        // ticked and rows 4, 7, 9 shown, the letters come as 4, 9. With no ticks and the focus on
        // 7, the result is 7 alone.
        const int id = v->cellValue(r, QStringLiteral("ID")).toInt();
        if (ticks().contains(id))
            ids << id;
    }
    if (ids.isEmpty() && v->focusedKey().isValid())
        ids << v->focusedKey().toInt();
    if (ids.isEmpty())
        return;
    const auto& drucken = MahnwesenDienste().MahnungDrucken;
    if (drucken) {
        try {
            // The second argument tells the receiver how to read the numbers: true means customer
            // IDs, false means invoice IDs.
            drucken(ids, KontenAktiv(), vorschau);
        } catch (const std::exception& e) {
            ui::showMessage(
                { ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        }
    }
    // every print ends the selection
    ticks().clear();
    // Printing may change what counts as due, so the list is read again.
    listeOeffnen();
}

void TFrameMahnwesen::Mahnstatus()
{
    if (KontenAktiv())
        return;
    const QVariant id = cxGrid1DBTableViewMahnungenEinzeln->focusedKey();
    if (!id.isValid())
        return;
    // A result of 1 is taken as a change to the invoice's reminders, which can move it out of the
    // due list; any other result leaves the list and its position alone.
    if (Anzeigen_FormMahnhistory(id.toInt()) == 1)
        listeOeffnen();
}

void TFrameMahnwesen::RechnungOeffnen()
{
    if (KontenAktiv())
        return;
    const QVariant id = cxGrid1DBTableViewMahnungenEinzeln->focusedKey();
    const auto& oeffnen = MahnwesenDienste().RechnungOeffnen;
    // The editor is called only with a focused invoice and a function that is set. A result above
    // 0 counts as saved and reloads the list, since amount or due date may be different now.
    if (id.isValid() && oeffnen && oeffnen(id.toInt()) > 0)
        listeOeffnen();
}

TFrameHalter<TFrameMahnwesen>& FrameMahnwesenHalter()
{
    return instanz;
}

bool FrameMahnwesenActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz.Activate(panel, host);
}

bool FrameMahnwesenDeactivate()
{
    return instanz.Deactivate();
}

// Has to run before the frame is used: until then both service functions are empty, and the frame
// can neither print nor open an invoice.
void MahnwesenFrameRegistrieren()
{
    // the letters through the document engine, the invoice through its editor
    TMahnwesenDienste& d = MahnwesenDienste();
    d.MahnungDrucken = [](const QList<int>& ids, bool kundenkonten, bool vorschau) {
        // The data module is checked at each call and not at registration, so it may be created
        // later. Without it nothing is printed and 255 is returned, a value MahnungDrucken in the
        // frame does not evaluate.
        if (!DataModuleVorgaenge)
            return 255;
        return int(kundenkonten ? DataModuleVorgaenge->MahnungDrucken_Kundenkonten(ids, vorschau)
                                : DataModuleVorgaenge->MahnungDrucken_OffeneRechnungen(ids, vorschau));
    };
    d.RechnungOeffnen = [](int id) { return RechnungBearbeiten(id); };
    instanz.Registrieren(kFrameNummer, QStringLiteral("FrameMahnwesen"));
}
