/*
 * Lists the articles in a grid with a search bar, a footer of buttons, two menus and a details
 * area for stock movements and buying customers. The list SQL, the column table and the command
 * table feed createFrame, which builds queries, widgets and actions once; each activation then
 * sets the archive bound, opens the list and restores the settings, and deactivation stores them
 * and closes both queries. Commands check the focused article and the user's right, hand the work
 * to a form or routine, and on success reread the list and place the focus. AktionenAnpassen and
 * detailsLaden keep actions and details in step with the focused row. The free functions at the
 * end hold the single frame and register it with the main window.
 */
#include "velmaro/articles/uFrameArtikel.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/articles/uArtikelIndividuelleSpalten.h"
#include "velmaro/articles/uArtikelKopieren.h"
#include "velmaro/articles/uArtikelListenSuche.h"
#include "velmaro/articles/uArtikelLoeschen.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/articles/uFO_ArtikelstammblattDM.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/articles/uFormArtikelPreiseJePreisliste.h"
#include "velmaro/core/commands/uFormDatenArchivierenDatum.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/MyMathRoutines.h"
#include "velmaro/core/routines/uGlobal.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>

#include <span>
#include <vector>

namespace {

constexpr int kFrameArtikel = 2;
const QString kTabelle = QStringLiteral("BAS_ARTICLES");

// Becomes null by itself when the frame is deleted, whoever deletes it, so the next activation
// builds a new one instead of using a dead pointer.
QPointer<TFrameArtikel> frame;

ui::FrameHost* hauptfenster()
{
    return FormMain;
}

// ARCHIVIERT is an exclusive upper bound: with 1 only rows with ARCHIV 0 or null pass (1 < 1
// fails), with 2 the archived rows with ARCHIV 1 pass as well. The left joins keep articles that
// have no category, unit or supplier.
QString listenSql(bool linuxServer)
{
    // description and notes travel cut to 1024 characters unless the server lacks the function
    const QString texte = linuxServer ? QStringLiteral("BAS_ARTICLES.DESCRIPTION, BAS_ARTICLES.NOTES")
                                      : QStringLiteral("f_blobleft(BAS_ARTICLES.DESCRIPTION,1024) as DESCRIPTION, "
                                                       "f_blobleft(BAS_ARTICLES.NOTES,1024) as NOTES");
    return QStringLiteral(
        "select BAS_ARTICLES.ID, BAS_ARTICLES.ARTNO, BAS_ARTICLES.ARTKIND, BAS_ARTICLES.ARTCATEGORY, %1, "
        "BAS_ARTICLES.DRAWING1, BAS_ARTICLES.DRAWING2, BAS_ARTICLES.DRAWING3, BAS_ARTICLES.DRAWING4, "
        "BAS_ARTICLES.DRAWING5, BAS_ARTICLES.INDIVIDUAL1, BAS_ARTICLES.INDIVIDUAL2, BAS_ARTICLES.INDIVIDUAL3, "
        "BAS_ARTICLES.INDIVIDUAL4, BAS_ARTICLES.INDIVIDUAL5, BAS_ARTICLES.STOCK_MINIMUM, BAS_ARTICLES.STOCK_CRITICAL, "
        "BAS_ARTICLES.STOCK_PILE, BAS_ARTICLES.REPLACEMENT_DURATION, BAS_ARTICLES.WEIGHT, BAS_ARTICLES.VOLUME, "
        "BAS_ARTICLES.STOCKKIND, BAS_ARTICLES.DEFAULTPRICE as PRICE, BAS_ARTICLES.PURCHASEPRICE, "
        "BAS_ARTICLES.VATCODE, BAS_ARTICLES.ARCHIV, SUP_ARTCATEGORIES.LABEL, SUP_ARTICLES_UNITS.LABEL as UNIT, "
        "BAS_SUPPLIER.NAME1 as SUPPLIERNAME from BAS_ARTICLES "
        "left join SUP_ARTCATEGORIES on (SUP_ARTCATEGORIES.ID = BAS_ARTICLES.ARTCATEGORY) "
        "left join SUP_ARTICLES_UNITS on (SUP_ARTICLES_UNITS.ID = BAS_ARTICLES.UNITCODE) "
        "left join BAS_SUPPLIER on (BAS_SUPPLIER.ID = BAS_ARTICLES.SUPPLIERID) "
        "WHERE (BAS_ARTICLES.ID > 0) AND ((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or (BAS_ARTICLES.ARCHIV is null)) "
        "order by BAS_ARTICLES.ARTNO Collate DE_DE")
        .arg(texte);
}

// Looks the field up by its name in the result, so aliases such as PRICE or UNIT must be used, and
// a field read here has to stay in the select list even if no visible column shows it.
QVariant wert(const ui::RowSource& q, int zeile, const char* feld)
{
    return q.value(zeile, q.fieldIndex(QLatin1String(feld)));
}

using V = ui::ColumnVisibility;
using F = TFrameArtikel;

// a value of a column and the text the list shows for it
struct Wert
{
    int wert;
    const char* text;
};
constexpr Wert kVerwendungen[]
    = { { 0, "Verkauf u. Einkauf" }, { -1, "Verkauf" }, { 1, "Einkauf" }, { 2, "nur Stückliste" } };
// The null text becomes an empty string in listenSpalten, so an article without a drawing shows a
// blank cell instead of a 0.
constexpr Wert kZeichnung[] = { { 1, "vorhanden" }, { 0, nullptr } };

// One column of the list: field, caption and width as the column chooser offers them, a price
// (the price format, right-aligned; rounded to cents where the list compares them), its
// alignment, the texts of its values and the value a computed column shows.
struct Spalte
{
    const char* feld; // none: the user-defined columns go here
    const char* titel = nullptr;
    int breite = 0;
    // Never is the default, so an entry with nothing but a field name, such as ARCHIV or VATCODE,
    // is carried in the list without a place in the column chooser.
    V sicht = V::Never;
    bool preis = false;
    bool cent = false;
    Qt::Alignment ausrichtung = {};
    std::span<const Wert> werte = {};
    // Set for the columns whose field begins with x: these are not in the select and have no value
    // of their own to show.
    QVariant (*berechnen)(const ui::RowSource& q, int zeile) = nullptr;
    bool mitArtikelart = false; // offered only where articles have a kind
};
// The order here is the order in which the columns are handed to the grid. Members are filled by
// position, so a new member of Spalte belongs at the end, or the initialisers below shift.
constexpr Spalte kSpalten[] = {
    { "ID" },
    { "DRAWING1" },
    { "ARTNO", "Artikelnummer", 70, V::Shown },
    { "ARTKIND", "Verwendung", 110, V::Offered, false, false, {}, kVerwendungen, nullptr, true },
    { "LABEL", "Artikelkategorie", 101, V::Shown },
    { "DESCRIPTION", "Artikelbezeichnung", 282, V::Shown },
    { "PRICE", "Nettopreis/Einheit", 104, V::Shown, true, true },
    { "xPreisBrutto", "Bruttopreis/Einheit", 104, V::Offered, true, true, {}, {}, ArtikelBruttoPreis },
    { "UNIT", "Einheit", 84, V::Shown },
    { "PURCHASEPRICE", "EK-Preis", 69, V::Shown, true },
    { "xDRAWING_EXISTS", "Zeichnung", 70, V::Offered, false, false, Qt::AlignCenter, kZeichnung,
        [](const ui::RowSource& q, int zeile) {
            // One filled field of the five is enough: if only DRAWING3 is set, the loop returns 1
            // on its third step and the cell reads "vorhanden".
            for (const char* feld : { "DRAWING1", "DRAWING2", "DRAWING3", "DRAWING4", "DRAWING5" })
                if (!wert(q, zeile, feld).toString().isEmpty())
                    return QVariant(1);
            return QVariant(0);
        } },
    { "NOTES", "Anmerkungen", 200, V::Offered },
    { nullptr },
    { "STOCK_MINIMUM", "Mindestbestand", 90, V::Offered },
    { "STOCK_CRITICAL", "kritischer bestand", 90, V::Never },
    { "STOCK_PILE", "Lagerort", 90, V::Offered },
    { "REPLACEMENT_DURATION", "Wiederbeschaffungsdauer", 90, V::Offered },
    { "WEIGHT", "Gewicht (kg)", 80, V::Offered },
    { "VOLUME", "Volumen (m³)", 80, V::Offered },
    { "xSTOCKKIND", "Bewirtschaftungsart", 140, V::Offered, false, false, {}, {},
        [](const ui::RowSource& q, int zeile) {
            return QVariant(DispositionsArtBezeichnung(wert(q, zeile, "STOCKKIND").toInt()));
        } },
    { "SUPPLIERNAME", "Std.-Lieferant", 140, V::Offered },
    { "ARCHIV" },
    { "VATCODE" },
    { "STOCKKIND" },
};

// the list's columns from the table, prices in the price format
std::vector<ui::GridColumn> listenSpalten(bool artikelart, const QString& preisformat)
{
    std::vector<ui::GridColumn> spalten;
    for (const Spalte& s : kSpalten) {
        // The entry without a field marks the spot for the user-defined columns: they land between
        // NOTES and STOCK_MINIMUM. It makes no column itself, hence the continue.
        if (!s.feld) {
            IndividuelleArtikelspaltenAnfuegen(spalten);
            continue;
        }
        // Where articles have no kind, ARTKIND drops from Offered to Never. The column still
        // exists, so the field stays reachable, but the user cannot choose it.
        ui::GridColumn c = ui::gridColumn(QLatin1String(s.feld), s.titel ? QString::fromUtf8(s.titel) : QString(),
            s.breite, s.mitArtikelart && !artikelart ? V::Never : s.sicht);
        if (s.preis) {
            c.displayFormat = preisformat;
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        }
        c.roundCents = s.cent;
        // Runs after the price block, so an alignment given in the table wins over the right
        // alignment of prices.
        if (s.ausrichtung)
            c.alignment = s.ausrichtung;
        for (const Wert& w : s.werte)
            c.valueList.push_back({ w.wert, w.text ? QString::fromUtf8(w.text) : QString() });
        if (s.berechnen)
            c.calc = s.berechnen;
        spalten.push_back(c);
    }
    return spalten;
}

// the frame's commands that call one member; the others follow in createFrame
constexpr ui::Command<F> kBefehle[] = {
    { &F::ActionNeu, "ActionNeu", "&Neu...", Qt::Key_F10, [](F& f) { f.Neu(); } },
    { &F::ActionBearbeiten, "ActionBearbeiten", "&Bearbeiten...", Qt::Key_F11, [](F& f) { f.Bearbeiten(); } },
    { &F::ActionLoeschen, "ActionLoeschen", "&Löschen", Qt::Key_F12, [](F& f) { f.Loeschen(); } },
    { &F::ActionKopieren, "ActionKopieren", "Artikel kopieren", Qt::Key_F5, [](F& f) { f.Kopieren(false); } },
    { &F::ActionKopierenBearbeiten, "ActionKopierenBearbeiten", "Artikel kopieren u. bearbeiten...", Qt::Key_F6,
        [](F& f) { f.Kopieren(true); } },
    { &F::ActionArtikelArchivieren, "ActionArtikelArchivieren", "Artikel archivieren", 0,
        [](F& f) { f.ArchivierenUmschalten(); } },
    { &F::ActionArtikelArchivierenDatum, "ActionArtikelArchivierenDatum", "inaktive Artikel archivieren...", 0,
        [](F& f) { f.InaktiveArchivieren(); } },
    { &F::ActionAktivereAlleArchivierten, "ActionAktivereAlleArchivierten", "Alle archivierten Artikel aktivieren", 0,
        [](F& f) { f.AlleArchiviertenAktivieren(); } },
    { &F::ActionPreisbearbeitung, "ActionPreisbearbeitung", "Tabellenbearbeitung der Artikelpreise...", 0,
        [](F& f) { f.Preisbearbeitung(); } },
    { &F::ActionZeichnung, "ActionZeichnung", "&Zeichnung...", Qt::Key_F7, [](F& f) { f.Zeichnung(); } },
    { &F::ActionStammblattDrucken, "ActionStammblattDrucken", "Artikelstammblatt &drucken...", Qt::Key_F4,
        [](F& f) { f.StammblattDrucken(); } },
};

} // namespace

// Builds no widgets and opens no query; that waits for createFrame on the first activation.
TFrameArtikel::TFrameArtikel(ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, QStringLiteral("Artikel"), parent)
{
}

// The queries are members and go before the base class deletes the data sources, which are
// children of the frame. Detaching the sources here keeps them from holding a destroyed query in
// between. The checks cover a frame that is deleted before createFrame ran.
TFrameArtikel::~TFrameArtikel()
{
    if (DataSourceBAS_ARTICLES)
        DataSourceBAS_ARTICLES->clearDataSet();
    if (DataSourceKundenbezug)
        DataSourceKundenbezug->clearDataSet();
}

void TFrameArtikel::createFrame()
{
    IBOQueryBAS_ARTICLES
        = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    // The form of the SQL is settled here once; later activations change only the ARCHIVIERT
    // parameter.
    IBOQueryBAS_ARTICLES->setSql(listenSql(Global->Anwendungsparameter->LinuxDBServer()));
    DataSourceBAS_ARTICLES = new ui::DataSource(*IBOQueryBAS_ARTICLES, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    LabelTitel = addTitleBar(layout, DataSourceBAS_ARTICLES, ButtonAlleAnzeigen);

    SearchBarArtikel = ui::make<ui::SearchBar>(this, QStringLiteral("SearchBarArtikel"));
    layout->addWidget(SearchBarArtikel);

    cxGrid1 = ui::make<ui::DataGrid>(this, QStringLiteral("cxGrid1"));
    cxGrid1DBTableViewArtikel = cxGrid1->addView(QStringLiteral("cxGrid1DBTableViewArtikel"));
    cxGrid1DBTableViewArtikel->setDataSource(DataSourceBAS_ARTICLES);
    // Article kind and price format are read once, while the frame is built. An empty Preisformat
    // falls back to two decimals with thousands grouping.
    cxGrid1DBTableViewArtikel->setColumns(listenSpalten(
        Global->Anwendungsparameter->ArtikelArt(), Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat));

    // Has to come before addDetailsArea, which takes the PageControlDetails made in it.
    detailsSeitenBauen();
    Details = addDetailsArea(layout, cxGrid1, PageControlDetails, nullptr);
    Details->setObjectName(QStringLiteral("Details"));
    setList(cxGrid1, cxGrid1DBTableViewArtikel, DataSourceBAS_ARTICLES);

    SearchBarArtikel->applyFilter = [this](const QString& filter) { filterList(filter); };

    ui::ActionList& a = frameActions();
    ui::addCommands(a, *this, kBefehle);
    // Opening starts on the first page; the explicit detailsLaden is for the case that this page
    // was already active and no page change would load it. Closing changes no page either, so the
    // active page has to be left by hand.
    ActionDetails = a.add(QStringLiteral("ActionDetails"), QStringLiteral("Details"), QKeySequence(Qt::Key_F2), [this] {
        Details->toggle();
        if (Details->shown()) {
            PageControlDetails->setActivePageIndex(0);
            detailsLaden();
        } else {
            detailsSeiteVerlassen(PageControlDetails->activePageIndex());
        }
    });
    // The button is created further down; the lambda reads the member only when the action is
    // triggered, so this order works.
    ActionWeitereFunktionen = a.add(QStringLiteral("ActionWeitereFunktionen"), QStringLiteral("&Weitere Funktionen..."),
        QKeySequence(Qt::Key_F3), [this] { ButtonWeitereFunktionen->showMenu(); });
    ActionEinzeilig = a.add(QStringLiteral("ActionEinzeilig"), QStringLiteral("&Ansicht einzeilig"), {}, {});
    ActionEinzeilig->setCheckable(true);
    // Set before the connect below, so the starting value does not run the handler. A different
    // value from the saved settings comes later and does run it.
    ActionEinzeilig->setChecked(true);
    // Wrapping and uniform heights have to switch together: with uniform heights the rows share
    // one height and wrapped lines would be cut off. The new layout measures the rows again.
    connect(ActionEinzeilig, &QAction::toggled, this, [this](bool einzeilig) {
        // off: the cells grow to show all their lines
        cxGrid1DBTableViewArtikel->setWordWrap(!einzeilig);
        cxGrid1DBTableViewArtikel->setUniformRowHeights(einzeilig);
        cxGrid1DBTableViewArtikel->doItemsLayout();
    });
    ActionAlleAnzeigen
        = a.add(QStringLiteral("ActionAlleAnzeigen"), QStringLiteral("Alle anzeigen"), {}, [this] { AlleAnzeigen(); });
    connect(ButtonAlleAnzeigen, &QPushButton::clicked, ActionAlleAnzeigen, &QAction::trigger);

    auto* fuss = new QHBoxLayout;
    auto* detailsKnopf = ui::make<QPushButton>(this, QStringLiteral("ButtonDetails"), QStringLiteral("Details"));
    Details->setButton(detailsKnopf);
    connect(detailsKnopf, &QPushButton::clicked, ActionDetails, [this] {
        // the button already toggled the area: load or leave the details as the action does
        if (Details->shown()) {
            PageControlDetails->setActivePageIndex(0);
            detailsLaden();
        } else {
            detailsSeiteVerlassen(PageControlDetails->activePageIndex());
        }
    });
    fuss->addWidget(detailsKnopf);
    fuss->addStretch();
    // Cutting the six letters of "Action" gives the button names: "ActionNeu" becomes "ButtonNeu".
    // The text "&Neu..." loses its ampersand and becomes "Neu...".
    for (QAction* act : { ActionNeu, ActionBearbeiten, ActionLoeschen }) {
        auto* b = ui::make<QPushButton>(
            this, QStringLiteral("Button") + act->objectName().mid(6), act->text().remove(QLatin1Char('&')));
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
        // A button that is only connected through clicked does not follow its action, so the
        // enabled state set in AktionenAnpassen is passed on here.
        connect(act, &QAction::enabledChanged, b, &QWidget::setEnabled);
        fuss->addWidget(b);
    }
    PopupMenuArtikel = new QMenu(this);
    PopupMenuArtikel->setObjectName(QStringLiteral("PopupMenuArtikel"));
    PopupMenuArtikel->addActions({ ActionNeu, ActionBearbeiten, ActionLoeschen });
    PopupMenuArtikel->setDefaultAction(ActionBearbeiten);
    PopupMenuWeitere = new QMenu(this);
    PopupMenuWeitere->setObjectName(QStringLiteral("PopupMenuWeitere"));
    // Both menus share this tail. In the button's menu the first separator has nothing above it,
    // and QMenu hides separators in that place by default.
    for (QMenu* m : { PopupMenuArtikel, PopupMenuWeitere }) {
        m->addSeparator();
        m->addActions({ ActionKopieren, ActionKopierenBearbeiten });
        m->addSeparator();
        m->addAction(ActionPreisbearbeitung);
        m->addSeparator();
        m->addActions({ ActionArtikelArchivieren, ActionArtikelArchivierenDatum, ActionAktivereAlleArchivierten });
        m->addSeparator();
        m->addActions({ ActionZeichnung, ActionStammblattDrucken });
        m->addSeparator();
        m->addAction(ActionEinzeilig);
        // the archive entry names what it will do with the focused row
        connect(m, &QMenu::aboutToShow, this, [this] { AktionenAnpassen(); });
    }
    ButtonWeitereFunktionen = ui::make<QPushButton>(
        this, QStringLiteral("ButtonWeitereFunktionen"), QStringLiteral("Weitere Funktionen..."));
    ButtonWeitereFunktionen->setMenu(PopupMenuWeitere);
    fuss->addWidget(ButtonWeitereFunktionen);
    layout->addLayout(fuss);
    // Without this policy Qt does not emit customContextMenuRequested. For a scroll area the point
    // arrives in viewport coordinates, hence the mapping through the viewport.
    cxGrid1DBTableViewArtikel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1DBTableViewArtikel, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { PopupMenuArtikel->popup(cxGrid1DBTableViewArtikel->viewport()->mapToGlobal(p)); });
    // Calls the member directly and so bypasses the action; the check keeps a double click from
    // doing what the disabled action forbids.
    cxGrid1DBTableViewArtikel->onDblClick = [this](const QModelIndex&) {
        if (ActionBearbeiten->isEnabled())
            Bearbeiten();
    };
    // After the user has changed the columns, the search bar gets the view again so that it works
    // with the present columns.
    cxGrid1DBTableViewArtikel->onCustomization = [this] {
        IndividuelleFelderPruefen();
        SearchBarArtikel->setView(cxGrid1DBTableViewArtikel);
    };
    connect(DataSourceBAS_ARTICLES, &ui::DataSource::refreshed, this, [this] { AktionenAnpassen(); });
    connect(DataSourceBAS_ARTICLES, &ui::DataSource::opened, this, [this] { AktionenAnpassen(); });

    // Both filters lead to eventFilter below; without them neither the search key nor Delete,
    // Enter and Insert in the list would get there.
    SearchBarArtikel->RzEditSucheingabe->installEventFilter(this);
    cxGrid1DBTableViewArtikel->installEventFilter(this);
    // Each setting is an object name and a property, stored by FrameArtikelDeactivate and restored
    // by FrameArtikelActivate. Renaming one of these objects loses its saved value.
    declareSetting(QStringLiteral("RzComboBoxSuchfeld"), "currentText");
    declareSetting(QStringLiteral("Details"), "shown");
    // The tab bar needs a name of its own, because the active tab is saved through its
    // currentIndex property.
    PageControlDetails->tabBar()->setObjectName(QStringLiteral("PageControlDetailsReiter"));
    declareSetting(QStringLiteral("PageControlDetailsReiter"), "currentIndex");
    declareSetting(QStringLiteral("ActionEinzeilig"), "checked");
    declareSetting(QStringLiteral("SearchBarArtikel"), "visible");
}

// the details below the list: the stock movements of the focused article and the customers who ordered it
void TFrameArtikel::detailsSeitenBauen()
{
    PageControlDetails = ui::make<ui::PageControl>(this, QStringLiteral("PageControlDetails"));
    TabSheetLagerbewegungen = new QWidget;
    TabSheetLagerbewegungen->setObjectName(QStringLiteral("TabSheetLagerbewegungen"));
    // The page begins empty. detailsLaden passes it to LagerbewegungenAktivieren as the place for
    // the stock movements.
    new QVBoxLayout(TabSheetLagerbewegungen);
    PageControlDetails->addPage(TabSheetLagerbewegungen, QStringLiteral("Lagerbewegungen"));
    auto* kunden = new QWidget;
    kunden->setObjectName(QStringLiteral("TabSheetKundenbezug"));
    auto* kundenLayout = new QVBoxLayout(kunden);
    kundenLayout->setContentsMargins(0, 0, 0, 0);
    PageControlDetails->addPage(kunden, QStringLiteral("kaufende Kunden"));
    IBOQueryKundenbezug = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    // Groups by name and city, not by a customer number: two orders of 3 and 5 pieces under the
    // same name and city give one row with 8, and two customers alike in both also share a row.
    // Only orders with ORDERTYPE 2 count.
    IBOQueryKundenbezug->setSql(QStringLiteral(
        "select MOV_ORDERS.NAME1, MOV_ORDERS.CITY, sum(MOV_ORDERS_POSITIONS.INPUTAMOUNT) AS ANZAHLARTIKEL "
        "from MOV_ORDERS_POSITIONS inner join MOV_ORDERS on (MOV_ORDERS.ID = MOV_ORDERS_POSITIONS.ORDERID) "
        "where (MOV_ORDERS_POSITIONS.ARTID=:ARTID) AND (MOV_ORDERS.ORDERTYPE=2) "
        "group by MOV_ORDERS.NAME1, MOV_ORDERS.CITY"));
    DataSourceKundenbezug = new ui::DataSource(*IBOQueryKundenbezug, this);
    auto* gridKunden = ui::make<ui::DataGrid>(kunden, QStringLiteral("cxGridKundenbezug"));
    GridViewKundenbezug = gridKunden->addView(QStringLiteral("cxGridKundenbezugDBTableView"));
    GridViewKundenbezug->setDataSource(DataSourceKundenbezug);
    {
        ui::GridColumn menge = ui::gridColumn("ANZAHLARTIKEL", QStringLiteral("Menge"), 90, V::Shown);
        menge.displayFormat = QStringLiteral("#,##0.00");
        menge.alignment = Qt::AlignRight | Qt::AlignVCenter;
        GridViewKundenbezug->setColumns({ ui::gridColumn("NAME1", QStringLiteral("Kunde"), 300, V::Shown),
            ui::gridColumn("CITY", QStringLiteral("Ort"), 200, V::Shown), menge });
    }
    kundenLayout->addWidget(gridKunden);
    // changing still knows the page being left, so it is tidied up there, while changed loads the
    // new one. The flag for refusing the change is left untouched.
    PageControlDetails->changing = [this](int von, int, bool&) { detailsSeiteVerlassen(von); };
    connect(PageControlDetails, &ui::PageControl::changed, this, [this] { detailsLaden(); });
}

// The order matters: widgets first, then layouts, data, columns, search bar and saved settings,
// and last the focus, the actions and the details, which need a focused row.
void TFrameArtikel::FrameArtikelActivate(QWidget* panel)
{
    ui::WaitCursor sanduhr;
    createOnce(panel);
    // Closed until the settings are restored, so moving through rows while the list opens does not
    // load any details.
    Details->setShown(false);
    PageControlDetails->setActivePageIndex(0);
    restoreLayouts();
    fb::Query& q = *IBOQueryBAS_ARTICLES;
    {
        ui::ScrollLock sperre(*this);
        // Has to be set before both open and refresh, as the bound decides whether archived
        // articles come along: 2 with them, 1 without.
        q.paramByName(QStringLiteral("ARCHIVIERT")).setInteger(host()->archiveMode() ? 2 : 1);
        // The query is still open when the frame is activated again without a deactivation
        // between; then the list is reread and keeps its place.
        if (q.active())
            refreshKeepingPosition();
        else
            q.open();
    }
    IndividuelleFelderPruefen();
    SearchBarArtikel->setView(cxGrid1DBTableViewArtikel);
    // Comes after setView, so that the saved search field meets the choices for this view. It may
    // also open the details again, which the check further down picks up.
    restoreSettings();
    applyGridMode(*cxGrid1DBTableViewArtikel);
    applyHostSwitches(*cxGrid1DBTableViewArtikel);
    showInPanel(panel);
    publish();
    LabelTitel->setText(titleText(name()));
    if (cxGrid1DBTableViewArtikel->focusedRow() < 0)
        cxGrid1DBTableViewArtikel->focusFirst();
    AktionenAnpassen();
    if (Details->shown()) {
        // the details open on the tab they were left on
        detailsLaden();
    }
    registerEvent(kTabelle);
    // Asks for visibility relative to the frame, so the saved state of the search bar counts even
    // if a parent is not on screen yet.
    if (SearchBarArtikel->isVisibleTo(this))
        SearchBarArtikel->RzEditSucheingabe->setFocus();
    else
        cxGrid1DBTableViewArtikel->setFocus();
}

// Needs an earlier activation, since it uses the page control and the queries without checking
// them. The details are left first, while the list query and its transaction are still in use;
// settings and layouts are stored before the frame is taken out of the panel.
void TFrameArtikel::FrameArtikelDeactivate()
{
    ui::WaitCursor sanduhr;
    detailsSeiteVerlassen(PageControlDetails->activePageIndex());
    QDir().mkpath(host()->settingsFolder());
    storeSettings();
    storeLayouts();
    IBOQueryKundenbezug->close();
    IBOQueryBAS_ARTICLES->close();
    hideFromPanel();
}

// Returning true swallows the key, so the widget does not handle it a second time. Other events go
// on to the base class.
bool TFrameArtikel::eventFilter(QObject* o, QEvent* e)
{
    if (searchKey(o, e, SearchBarArtikel->RzEditSucheingabe, [this] { Suchen(); }))
        return true;
    // the list's keys: Delete deletes, Enter edits, Insert adds
    if (o == cxGrid1DBTableViewArtikel && listKey(e, ActionLoeschen, ActionBearbeiten, ActionNeu))
        return true;
    return ui::ListFrame::eventFilter(o, e);
}

bool TFrameArtikel::Suchen()
{
    return ArtikelListeSuchen(suche());
}

void TFrameArtikel::AlleAnzeigen()
{
    ArtikelListeAlleAnzeigen(suche());
}

// Put together anew for each search or reset from the frame's own widgets, so both work on the
// same filter, button and title.
TArtikelListenSuche TFrameArtikel::suche()
{
    // a price text that is no number leaves "Alle anzeigen" to take the search back
    return { SearchBarArtikel, DataSourceBAS_ARTICLES, cxGrid1DBTableViewArtikel, ButtonAlleAnzeigen,
        [this] { updateTitle(); }, true };
}

// 0 means that no row is focused. It cannot be mistaken for an article, because the list selects
// only IDs above 0; the commands therefore test for id <= 0.
int TFrameArtikel::AktuelleID() const
{
    const QVariant k = cxGrid1DBTableViewArtikel ? cxGrid1DBTableViewArtikel->focusedKey() : QVariant();
    return k.isValid() ? k.toInt() : 0;
}

bool TFrameArtikel::AktuelleArchiviert() const
{
    ui::RowSource* src = DataSourceBAS_ARTICLES->source();
    // The focused row counts in the view, which may be sorted or filtered; the field has to be
    // read at the matching row of the source.
    const int row = cxGrid1DBTableViewArtikel->sourceRowOf(cxGrid1DBTableViewArtikel->focusedRow());
    return src && row >= 0 && wert(*src, row, "ARCHIV").toInt() == 1;
}

bool TFrameArtikel::listeLeer() const
{
    ui::RowSource* src = DataSourceBAS_ARTICLES ? DataSourceBAS_ARTICLES->source() : nullptr;
    // Counts the rows of the view, so a search without a hit makes the list empty here even though
    // the query has rows.
    return !src || !src->active() || cxGrid1DBTableViewArtikel->viewRowCount() <= 0;
}

// Three groups: Neu, activating all archived articles and the price table need only the right;
// editing, deleting, copying and archiving also need a focused article; data sheet, details and
// further functions need only the article. A user without the right can therefore still print and
// look at details.
void TFrameArtikel::AktionenAnpassen()
{
    const bool recht = BenutzerRecht(5);
    const bool zeilen = !listeLeer() && AktuelleID() > 0;
    ui::ActionList& a = frameActions();
    a.setEnabled(ActionNeu, recht);
    a.setEnabled(ActionAktivereAlleArchivierten, recht);
    a.setEnabled(ActionPreisbearbeitung, recht);
    ActionPreisbearbeitung->setVisible(Global->Anwendungsparameter->ArtikelPreislisten());
    for (QAction* act : { ActionBearbeiten, ActionLoeschen, ActionKopieren, ActionKopierenBearbeiten,
             ActionArtikelArchivieren, ActionArtikelArchivierenDatum })
        a.setEnabled(act, zeilen && recht);
    // The drawing window is a service that may not be set; without it the entry stays visible but
    // greyed out.
    a.setEnabled(ActionZeichnung, zeilen && recht && bool(ArtikelFensterDienste().ZeichnungenBearbeiten));
    ActionZeichnung->setVisible(zeilen);
    a.setEnabled(ActionStammblattDrucken, zeilen);
    ActionStammblattDrucken->setVisible(zeilen);
    a.setEnabled(ActionDetails, zeilen);
    a.setEnabled(ActionWeitereFunktionen, zeilen);
    if (ButtonWeitereFunktionen)
        ButtonWeitereFunktionen->setEnabled(zeilen);
    ActionArtikelArchivieren->setText(AktuelleArchiviert() ? QStringLiteral("archivierten Artikel aktivieren")
                                                           : QStringLiteral("Artikel archivieren"));
}

// AfterScroll is called by hand because rereading can change the data of a row while the focus
// stays on it; actions and details would otherwise keep the old state.
void TFrameArtikel::refreshMitSperre()
{
    refreshKeepingPosition();
    LabelTitel->setText(titleText(name()));
    AfterScroll();
}

void TFrameArtikel::Neu()
{
    if (!ArtikelRechtPruefen())
        return;
    // Takes the search back before the form opens, so a filter cannot hide the new article from
    // refreshAndLocate. The search is gone even if the form ends with -1000, where the list is not
    // reread.
    AlleAnzeigen();
    const int id = ArtikelFormularAusfuehren([] { return uFormArtikel::Neu(nullptr, QStringLiteral("-1")); });
    if (id != -1000)
        refreshAndLocate(id);
}

void TFrameArtikel::Bearbeiten()
{
    const int id = AktuelleID();
    // The cheap test comes first, then the right, then the check whether the record is being
    // edited. The same guard opens Loeschen, Kopieren and ArchivierenUmschalten, because not every
    // way in passes through an enabled action.
    if (id <= 0 || !ArtikelRechtPruefen() || DataModuleMain->DatenSatzInBearbeitung(kTabelle, id, true))
        return;
    if (ArtikelFormularAusfuehren([id] { return uFormArtikel::Bearbeiten(nullptr, id); }) != -1000)
        refreshAndLocate(id);
}

void TFrameArtikel::Loeschen()
{
    const int id = AktuelleID();
    if (id <= 0 || !ArtikelRechtPruefen() || DataModuleMain->DatenSatzInBearbeitung(kTabelle, id, true))
        return;
    // Has to be fetched before the deletion: after the refresh the row is gone and its neighbour
    // can no longer be worked out.
    const QVariant nachbar = neighbourKey();
    if (uFormArtikel::Loeschen(id) < 1)
        return;
    refreshMitSperre();
    focusAfterDelete(nachbar);
}

// Returns the ID of the copy, or 0 if none was made. The ID is returned even if editing the copy
// afterwards is cancelled or fails.
int TFrameArtikel::Kopieren(bool bearbeiten)
{
    const int id = AktuelleID();
    if (id <= 0 || !ArtikelRechtPruefen() || DataModuleMain->DatenSatzInBearbeitung(kTabelle, id, true))
        return 0;
    int neu = 0;
    const int ergebnis = ArtikelKopieren(nullptr, id, neu);
    // 255 lies above the success limit of 1 but also counts as no copy, so it needs its own test.
    if (ergebnis < 1 || ergebnis == 255)
        return 0;
    refreshAndLocate(neu);
    if (bearbeiten) {
        try {
            if (uFormArtikel::Bearbeiten(nullptr, neu) != -1000)
                refreshAndLocate(neu);
        } catch (const std::exception&) {
            // the form reported its own failures; the copy stays in the list
        }
    }
    return neu;
}

void TFrameArtikel::ArchivierenUmschalten()
{
    const int id = AktuelleID();
    if (id <= 0 || !ArtikelRechtPruefen() || DataModuleMain->DatenSatzInBearbeitung(kTabelle, id, true))
        return;
    // Read before the write, since both the new value and the focus depend on the old state.
    // Archiving an active article sets ARCHIV to 1: with bound 1 the row drops out and the
    // neighbour is focused, with bound 2 it stays and keeps the focus. Activating keeps the row in
    // either case.
    const bool archiviert = AktuelleArchiviert();
    // in mode 1 an archived row leaves the list: the focus goes to its neighbour
    const QVariant fokus = !archiviert && !host()->archiveMode() ? neighbourKey() : QVariant(id);
    if (SetzeArchivBeiDatensatz(kTabelle, id, archiviert ? 0 : 1) != 1)
        return;
    refreshMitSperre();
    focusAfterDelete(fokus);
    // The focus may have moved after refreshMitSperre, so the enabled actions and the text of the
    // archive entry are worked out again for the row now focused.
    AktionenAnpassen();
}

void TFrameArtikel::InaktiveArchivieren()
{
    if (listeLeer() || !ArtikelRechtPruefen())
        return;
    QDate datum;
    const int gewaehlt = ArtikelArchivierungsDatum(datum);
    // Both are required: the dialog's result 1 and a valid date. The date goes on as the start of
    // that day, so its own hours lie after the limit.
    if (gewaehlt != 1 || !datum.isValid())
        return;
    if (ArtikelArchiveren(datum.startOfDay()) == 1)
        refreshMitSperre();
}

// Does not ask for a filled list: with archived articles hidden, the list can be empty while there
// are still some to activate.
void TFrameArtikel::AlleArchiviertenAktivieren()
{
    if (!ArtikelRechtPruefen())
        return;
    if (AktivereArchivBeiTabelle(kTabelle) == 1)
        refreshMitSperre();
}

void TFrameArtikel::Preisbearbeitung()
{
    if (!ArtikelRechtPruefen())
        return;
    // Passes the same bound as the list query, so the price table follows the archive mode of the
    // list. Results of 0 or less leave the list as it is.
    if (uFormArtikelPreiseJePreisliste::Anzeigen(host()->archiveMode() ? 2 : 1) > 0)
        refreshMitSperre();
}

void TFrameArtikel::Zeichnung()
{
    const int id = AktuelleID();
    if (id <= 0 || !ArtikelRechtPruefen() || !ArtikelFensterDienste().ZeichnungenBearbeiten)
        return;
    // Works in the transaction of the list query. No result is looked at, so the list is always
    // reread afterwards and the "Zeichnung" column follows the change.
    ArtikelFensterDienste().ZeichnungenBearbeiten(&IBOQueryBAS_ARTICLES->transaction(), id);
    refreshMitSperre();
}

// Checks no right, in line with AktionenAnpassen, which enables printing for any focused article.
void TFrameArtikel::StammblattDrucken()
{
    if (const int id = AktuelleID(); id > 0)
        ArtikelstammblattSeitenansicht(nullptr, id);
}

void TFrameArtikel::IndividuelleFelderPruefen()
{
    IndividuelleArtikelspaltenPruefen(*cxGrid1DBTableViewArtikel);
}

void TFrameArtikel::AfterScroll()
{
    AktionenAnpassen();
    if (Details && Details->shown())
        detailsLaden();
}

// Can be called repeatedly for the same page: the flag lets the deactivation through only once per
// activation, and it is cleared before the call. Page 1 just closes the customer query.
void TFrameArtikel::detailsSeiteVerlassen(int seite)
{
    if (seite == 0 && lagerbewegungenAktiv_) {
        lagerbewegungenAktiv_ = false;
        if (ArtikelFensterDienste().LagerbewegungenDeaktivieren)
            ArtikelFensterDienste().LagerbewegungenDeaktivieren();
    }
    if (seite == 1)
        IBOQueryKundenbezug->close();
}

void TFrameArtikel::detailsLaden()
{
    if (!Details->shown())
        return;
    const int id = AktuelleID();
    // This page is activated again on every row change without a deactivation between, so the
    // service has to cope with repeated calls. Without the service the page stays empty and the
    // flag unset. With no focused row the ID passed is 0.
    if (PageControlDetails->activePageIndex() == 0) {
        if (ArtikelFensterDienste().LagerbewegungenAktivieren) {
            ArtikelFensterDienste().LagerbewegungenAktivieren(
                TabSheetLagerbewegungen, id, &IBOQueryBAS_ARTICLES->transaction());
            lagerbewegungenAktiv_ = true;
        }
        return;
    }
    fb::Query& q = *IBOQueryKundenbezug;
    try {
        // Closed first so that open runs the query anew with the ID of the present article.
        q.close();
        q.paramByName(QStringLiteral("ARTID")).setInteger(id);
        q.open();
    } catch (const std::exception& e) {
        // The error is shown and ends here, because this method also runs from Qt signal handlers,
        // which exceptions must not leave.
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("kaufende Kunden"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
}

// Null before the first activation and after ArtikelListeFreigeben, so callers have to check it.
TFrameArtikel* FrameArtikel()
{
    return frame;
}

// The host counts only when the frame is created; later calls with another host keep the first
// one. The result is always false and says nothing about success.
bool FrameArtikelActivate(QWidget* panel, ui::FrameHost* host)
{
    if (!frame)
        frame = new TFrameArtikel(host ? host : hauptfenster());
    frame->FrameArtikelActivate(panel);
    return false;
}

bool FrameArtikelDeactivate()
{
    if (frame)
        frame->FrameArtikelDeactivate();
    return false;
}

// Deleting null does nothing, so this may be called without a frame. Settings are stored by
// FrameArtikelDeactivate, not by the destructor here, so the deactivation belongs before it.
void ArtikelListeFreigeben()
{
    delete frame.data();
}

// Hands the register two callbacks under kFrameArtikel. The frame itself is created only when the
// first of them runs, so registering costs no query and no widgets.
void ArtikelListeRegistrieren()
{
    FrameRegistrieren(kFrameArtikel,
        { QStringLiteral("FrameArtikel"), [](QWidget* panel) { FrameArtikelActivate(panel); },
            [] { FrameArtikelDeactivate(); } });
}
