/*
 * Lists the stock-keeping articles with their current, reserved and ordered quantities, and starts
 * from there the article form, the stock update, the stock-taking list, the valuation and the
 * creation of purchase proposals. createFrame builds the query, the data source, the grid and the
 * actions; an activation then restores the settings, sets the archive parameter and loads the
 * rows, and a deactivation stores the settings and closes the query. List and title count share
 * one WHERE text, so both need the parameter ARCHIVIERT from archivSchalter. After a change the
 * rows are read again through aktualisieren or refreshAndLocate, and the enabled actions follow
 * the number of rows in the view. The free functions at the end pass their calls to a single
 * instance object, and LagerlistenDienste holds the output callback without which Inventurliste
 * does nothing.
 */
#include "velmaro/purchasing/screens/uFrameLagerbestaende.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "velmaro/articles/uArtikelIndividuelleSpalten.h"
#include "velmaro/articles/uArtikelListenSuche.h"
#include "velmaro/articles/uArtikelLoeschen.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"
#include "velmaro/purchasing/screens/uFormLagerUebersicht.h"
#include "velmaro/purchasing/screens/uFormLagerbestandBewerten.h"
#include "velmaro/purchasing/screens/uLagerlisten.h"
#include "velmaro/purchasing/screens/uLagerlistenInstanz.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr int kFrameLagerbestaende = 32;
// Names the table both for the change event registered on activation and for the check whether an
// article is being edited.
const QString kTabelle = QStringLiteral("BAS_ARTICLES");
const QString kTitel = QStringLiteral("Lagerbestände");

// The literals carry umlauts and characters such as "³" as UTF-8, so they have to be decoded as
// such; a Latin-1 conversion would garble the captions.
QString S(const char* t)
{
    return QString::fromUtf8(t);
}

// the stock-keeping articles of the archive switch
const char* const kArtikelsatz = "WHERE (BAS_ARTICLES.ID > 0) AND (BAS_ARTICLES.STOCKKIND = 2) AND "
                                 "((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or (BAS_ARTICLES.ARCHIV is null))";

} // namespace

// Builds the list's select with the parameter ARCHIVIERT left open; it must be set before the
// query is opened. The left joins keep articles that have no category or unit, with LABEL or UNIT
// null. The three stock figures come from stored procedures called for each article, so their cost
// grows with the number of rows.
QString LagerbestaendeListenSql(bool linuxServer)
{
    // description and notes travel cut to 1024 characters unless the server lacks the function
    const QString texte = linuxServer ? S("BAS_ARTICLES.DESCRIPTION, BAS_ARTICLES.NOTES")
                                      : S("f_blobleft(BAS_ARTICLES.DESCRIPTION,1024) as DESCRIPTION, "
                                          "f_blobleft(BAS_ARTICLES.NOTES,1024) as NOTES");
    // %1 takes the description and notes fields chosen above. The aliases PRICE, UNIT, LABEL and
    // STOCK_REAL to STOCK_PURCHASED are the names by which the grid columns and the stock-taking
    // list read the values, so a renamed alias must be changed there too.
    return S("select BAS_ARTICLES.ID, BAS_ARTICLES.ARTNO, BAS_ARTICLES.ARTKIND, BAS_ARTICLES.ARTCATEGORY, %1, "
             "BAS_ARTICLES.DRAWING1, BAS_ARTICLES.DRAWING2, BAS_ARTICLES.DRAWING3, BAS_ARTICLES.DRAWING4, "
             "BAS_ARTICLES.DRAWING5, BAS_ARTICLES.INDIVIDUAL1, BAS_ARTICLES.INDIVIDUAL2, BAS_ARTICLES.INDIVIDUAL3, "
             "BAS_ARTICLES.INDIVIDUAL4, BAS_ARTICLES.INDIVIDUAL5, BAS_ARTICLES.STOCK_MINIMUM, "
             "BAS_ARTICLES.STOCK_CRITICAL, BAS_ARTICLES.STOCK_PILE, BAS_ARTICLES.REPLACEMENT_DURATION, "
             "BAS_ARTICLES.WEIGHT, BAS_ARTICLES.VOLUME, BAS_ARTICLES.DEFAULTPRICE as PRICE, "
             "BAS_ARTICLES.PURCHASEPRICE, BAS_ARTICLES.VATCODE, BAS_ARTICLES.ARCHIV, SUP_ARTCATEGORIES.LABEL, "
             "SUP_ARTICLES_UNITS.LABEL as UNIT, "
             "(SELECT WERT FROM GET_STOCK_REAL(BAS_ARTICLES.ID)) AS STOCK_REAL, "
             "(SELECT WERT FROM GET_STOCK_RESERVED(BAS_ARTICLES.ID)) AS STOCK_RESERVED, "
             "(SELECT WERT FROM GET_STOCK_PURCHASED(BAS_ARTICLES.ID)) AS STOCK_PURCHASED "
             "from BAS_ARTICLES "
             "left join SUP_ARTCATEGORIES on (SUP_ARTCATEGORIES.ID = BAS_ARTICLES.ARTCATEGORY) "
             "left join SUP_ARTICLES_UNITS on (SUP_ARTICLES_UNITS.ID = BAS_ARTICLES.UNITCODE) ")
               .arg(texte)
        + S(kArtikelsatz) + S(" order by BAS_ARTICLES.ARTNO");
}

namespace {

// Upper bound for ARCHIV in the WHERE text, which compares with "less than". With 1 an article
// whose ARCHIV is 1 drops out (1 < 1 is false); with 2 it appears beside the others (1 < 2). Rows
// with ARCHIV null pass either way, and without a host the value is 1.
int archivSchalter(ui::FrameHost* host)
{
    return host && host->archiveMode() ? 2 : 1;
}

using lagerlisten::wert;

// Gives a column the look of a number: right-aligned, with thousands separators and two decimals
// unless another format is passed.
ui::GridColumn zahlSpalte(const char* feld, const QString& titel, int breite, ui::ColumnVisibility sichtbar,
    const QString& format = S("#,##0.00"))
{
    ui::GridColumn c = ui::gridColumn(feld, titel, breite, sichtbar);
    c.displayFormat = format;
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The globally set price format, or two decimals as long as none is set. Grid and stock-taking
// list both take it from here and so show prices alike.
QString preisformat()
{
    return Preisformat.isEmpty() ? S("#,##0.00") : Preisformat;
}

// the list's columns: the article, its stock figures, its prices and what the list offers besides
std::vector<ui::GridColumn> bestandsSpalten()
{
    using V = ui::ColumnVisibility;
    std::vector<ui::GridColumn> spalten { ui::gridColumn("ID", {}, 0, V::Never),
        ui::gridColumn("ARTNO", S("Artikelnummer"), 90, V::Shown),
        ui::gridColumn("LABEL", S("Artikelkategorie"), 110, V::Shown),
        ui::gridColumn("DESCRIPTION", S("Artikelbezeichnung"), 260, V::Shown) };
    // the quantities the list is for come right after the article: with all captions whole the
    // shown columns need more than a 1024-pixel screen leaves the list, so what runs out of view
    // on the right is the least asked for
    spalten.push_back(zahlSpalte("STOCK_REAL", S("Lagerbestand aktuell"), 135, V::Shown));
    spalten.push_back(zahlSpalte("STOCK_RESERVED", S("reserviert"), 80, V::Shown));
    spalten.push_back(zahlSpalte("STOCK_PURCHASED", S("bestellt"), 80, V::Shown));
    spalten.push_back(zahlSpalte("STOCK_MINIMUM", S("Mindestbestand"), 105, V::Shown));
    IndividuelleArtikelspaltenAnfuegen(spalten);
    // PRICE is the select's alias for DEFAULTPRICE. The column is offered but not shown at first,
    // like the gross price after it.
    ui::GridColumn netto = zahlSpalte("PRICE", S("Nettopreis/Stk"), 100, V::Offered, preisformat());
    netto.roundCents = true;
    spalten.push_back(netto);
    // xPreisBrutto is no field of the select: the value comes from ArtikelBruttoPreis for each
    // row. Inventurdaten calls the same function, so the printed gross price does not depend on
    // this column being shown.
    ui::GridColumn brutto = zahlSpalte("xPreisBrutto", S("Bruttopreis/Stk"), 100, V::Offered, preisformat());
    brutto.roundCents = true;
    brutto.calc = ArtikelBruttoPreis;
    spalten.push_back(brutto);
    spalten.push_back(ui::gridColumn("UNIT", S("Einheit"), 70, V::Offered));
    spalten.push_back(zahlSpalte("PURCHASEPRICE", S("EK-Preis"), 80, V::Shown, preisformat()));
    ui::GridColumn zeichnung = ui::gridColumn("xDRAWING_EXISTS", S("Zeichnung"), 70, V::Offered);
    zeichnung.alignment = Qt::AlignCenter;
    zeichnung.valueList = { { 1, S("vorhanden") }, { 0, QString() } };
    // Yields 1 at the first of the five drawing fields that holds text and 0 when all are empty;
    // the value list turns 1 into "vorhanden" and 0 into a blank cell. An article with only
    // DRAWING3 filled therefore shows "vorhanden".
    zeichnung.calc = [](const ui::RowSource& q, int zeile) {
        for (const char* feld : { "DRAWING1", "DRAWING2", "DRAWING3", "DRAWING4", "DRAWING5" })
            if (!wert(q, zeile, feld).toString().isEmpty())
                return QVariant(1);
        return QVariant(0);
    };
    spalten.push_back(zeichnung);
    spalten.push_back(ui::gridColumn("NOTES", S("Anmerkungen"), 200, V::Offered));
    spalten.push_back(zahlSpalte("STOCK_CRITICAL", S("kritischer bestand"), 95, V::Never));
    spalten.push_back(ui::gridColumn("STOCK_PILE", S("Lagerort"), 90, V::Shown));
    spalten.push_back(zahlSpalte("REPLACEMENT_DURATION", S("Wiederbeschaffungsdauer"), 90, V::Offered, S("0")));
    spalten.push_back(zahlSpalte("WEIGHT", S("Gewicht (kg)"), 80, V::Offered));
    spalten.push_back(zahlSpalte("VOLUME", S("Volumen (m³)"), 80, V::Offered));
    // Fields without a caption that never show. The DRAWING fields among them are what the
    // calculation of xDRAWING_EXISTS reads, so they must stay in the select.
    for (const char* intern :
        { "ARTKIND", "ARTCATEGORY", "VATCODE", "ARCHIV", "DRAWING1", "DRAWING2", "DRAWING3", "DRAWING4", "DRAWING5" })
        spalten.push_back(ui::gridColumn(intern, {}, 0, V::Never));
    return spalten;
}

} // namespace

// Sums up a run over many articles from two flags: whether one failed and whether a proposal came
// about. The case with both flags has to be tested first, since the plain error test after it
// would otherwise catch it and claim that no proposals were created.
QString BestellvorschlagsPruefungMeldung(bool fehler, bool vorschlaege)
{
    if (fehler && vorschlaege)
        return S("Trotz Fehlers bei einem oder mehreren Artikels wurden teilweise Bestellvorschläge erstellt!");
    if (fehler)
        return S("Es ist ein Fehler aufgetreten! Es wurden keine Bestellvorschläge erstellt!");
    if (vorschlaege)
        return S("Bestellvorschläge wurden erfolgreich erstellt!");
    return S("Es werden keine Bestellvorschläge benötigt!");
}

// Sets no more than the caption; query, data source and widgets come with createFrame. That is why
// AktuelleID, listeLeer, SucheSichtbar and aktualisieren test their pointers and can be called
// earlier.
TFrameLagerbestaende::TFrameLagerbestaende(ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, S("Lagerbestaende"), parent)
{
    setCaption(kTitel);
}

// The query is a member and is destroyed before the base class deletes the child objects, the data
// source among them. Detaching it here keeps the data source from holding a query that is already
// gone.
TFrameLagerbestaende::~TFrameLagerbestaende()
{
    if (DataSourceBestaende)
        DataSourceBestaende->clearDataSet();
}

// The order matters: the data source needs the query, title bar and view need the data source, and
// buttons and menus need the actions.
void TFrameLagerbestaende::createFrame()
{
    // The query works on the data module's main connection and its transaction; Titel and Bewerten
    // use that same transaction through the query.
    IBOQueryBAS_ARTICLESBestaende
        = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    IBOQueryBAS_ARTICLESBestaende->setSql(LagerbestaendeListenSql(Global->Anwendungsparameter->LinuxDBServer()));
    DataSourceBestaende = new ui::DataSource(*IBOQueryBAS_ARTICLESBestaende, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    ButtonSuchen = ui::make<QPushButton>(this, S("ButtonSuchen"), S("Suchen"));
    ButtonSuchen->setCheckable(true);
    // ButtonAlleAnzeigen is passed into this call and used from the next statement on, so the
    // title bar has to be added before the tab order and the connection to ActionAlleAnzeigen.
    LabelTitel
        = addTitleBar(layout, DataSourceBestaende, ButtonAlleAnzeigen, [this] { titelSetzen(); }, { ButtonSuchen });
    setTabOrder(ButtonAlleAnzeigen, ButtonSuchen);

    SearchBarLagerbestaende = ui::make<ui::SearchBar>(this, S("SearchBarLagerbestaende"));
    layout->addWidget(SearchBarLagerbestaende);
    // The comparison stops a loop, because SucheUmschalten itself sets the button's checked state.
    // Click with the bar hidden: an is true, the bar is not visible, so it is switched on. If
    // SetSucheSichtbar shows the bar instead, the button's signal arrives when the bar is already
    // there and nothing more happens.
    connect(ButtonSuchen, &QPushButton::toggled, this, [this](bool an) {
        if (an != SucheSichtbar())
            SucheUmschalten();
    });

    cxGrid1 = ui::make<ui::DataGrid>(this, S("cxGrid1"));
    cxGrid1DBTableViewLagerbestaende = cxGrid1->addView(S("cxGrid1DBTableViewLagerbestaende"));
    cxGrid1DBTableViewLagerbestaende->setDataSource(DataSourceBestaende);
    cxGrid1DBTableViewLagerbestaende->setColumns(bestandsSpalten());
    layout->addWidget(cxGrid1, 1);
    setList(cxGrid1, cxGrid1DBTableViewLagerbestaende, DataSourceBestaende);

    // The filter is set on the row source and not in the SQL, so a search does not run the query
    // again. Focus then goes to the first row, as the row focused before may have dropped out.
    SearchBarLagerbestaende->applyFilter = [this](const QString& filter) {
        if (ui::RowSource* src = DataSourceBestaende->source())
            src->setFilterText(filter);
        cxGrid1DBTableViewLagerbestaende->focusFirst();
        titelSetzen();
    };

    ui::ActionList& a = frameActions();
    ActionNeu = a.add(S("ActionNeu"), S("Artikel &neu..."), QKeySequence(Qt::Key_F10), [this] { Neu(); });
    ActionBearbeiten = a.add(
        S("ActionBearbeiten"), S("Artikel &bearbeiten..."), QKeySequence(Qt::Key_F11), [this] { Bearbeiten(); });
    ActionLoeschen
        = a.add(S("ActionLoeschen"), S("Artikel &löschen"), QKeySequence(Qt::Key_F12), [this] { Loeschen(); });
    ActionBestaendeAktualisieren = a.add(S("ActionBestaendeAktualisieren"), S("Bestände aktualisieren..."),
        QKeySequence(Qt::Key_F7), [this] { BestaendeAktualisieren(); });
    ActionInventurliste
        = a.add(S("ActionInventurliste"), S("Inventurliste..."), QKeySequence(Qt::Key_F6), [this] { Inventurliste(); });
    ActionBewerten = a.add(S("ActionBewerten"), S("Bewerten..."), QKeySequence(Qt::Key_F8), [this] { Bewerten(); });
    ActionBestellvorschlaege = a.add(S("ActionBestellvorschlaege"), S("nötige Bestellvorschläge erzeugen"),
        QKeySequence(Qt::Key_F3), [this] { BestellvorschlaegeErzeugen(); });
    ActionEinzeilig = a.add(S("ActionEinzeilig"), S("&Ansicht einzeilig"), {}, {});
    // Checked before the handler is connected, so the starting state does not run the handler. A
    // later change, such as a click in the menu, switches word wrap and row heights together.
    ActionEinzeilig->setCheckable(true);
    ActionEinzeilig->setChecked(true);
    connect(ActionEinzeilig, &QAction::toggled, this, [this](bool einzeilig) {
        // off: the cells grow to show all their lines
        cxGrid1DBTableViewLagerbestaende->setWordWrap(!einzeilig);
        cxGrid1DBTableViewLagerbestaende->setUniformRowHeights(einzeilig);
        cxGrid1DBTableViewLagerbestaende->doItemsLayout();
    });
    // The button is created further down; the lambda reads the member when the action is
    // triggered, so this order does no harm.
    ActionWeitereFunktionen = a.add(S("ActionWeitereFunktionen"), S("Weitere Funktionen..."), QKeySequence(Qt::Key_F2),
        [this] { ButtonWeitereFunktionen->showMenu(); });
    ActionAlleAnzeigen = a.add(S("ActionAlleAnzeigen"), S("Alle anzeigen"), {}, [this] { AlleAnzeigen(); });
    connect(ButtonAlleAnzeigen, &QPushButton::clicked, ActionAlleAnzeigen, &QAction::trigger);

    auto* fuss = new QHBoxLayout;
    fuss->addStretch();
    // Each footer button takes its name and text from its action: mid(6) cuts off "Action", so
    // ActionNeu gives ButtonNeu, and the "&" of the shortcut letter is removed. An action with
    // another prefix would get a wrong name. The connection to enabledChanged makes the buttons
    // follow AktionenAnpassen without code of their own.
    for (QAction* act : { ActionNeu, ActionBearbeiten, ActionLoeschen }) {
        auto* b
            = ui::make<QPushButton>(this, S("Button") + act->objectName().mid(6), act->text().remove(QLatin1Char('&')));
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
        connect(act, &QAction::enabledChanged, b, &QWidget::setEnabled);
        fuss->addWidget(b);
    }
    PopupMenuBestaende = new QMenu(this);
    PopupMenuBestaende->setObjectName(S("PopupMenuBestaende"));
    PopupMenuBestaende->addActions({ ActionNeu, ActionBearbeiten, ActionLoeschen });
    // Shown as the default entry because a double click on a row does the same.
    PopupMenuBestaende->setDefaultAction(ActionBearbeiten);
    PopupMenuBestaende->addSeparator();
    PopupMenuWeitere = new QMenu(this);
    PopupMenuWeitere->setObjectName(S("PopupMenuWeitere"));
    // Context menu and button menu share the same action objects, so an action that is disabled is
    // disabled in both.
    for (QMenu* m : { PopupMenuBestaende, PopupMenuWeitere })
        m->addActions({ ActionBestellvorschlaege, ActionInventurliste, ActionBestaendeAktualisieren, ActionBewerten });
    PopupMenuBestaende->addSeparator();
    PopupMenuBestaende->addAction(ActionEinzeilig);
    ButtonWeitereFunktionen = ui::make<QPushButton>(this, S("ButtonWeitereFunktionen"), S("Weitere Funktionen..."));
    ButtonWeitereFunktionen->setMenu(PopupMenuWeitere);
    fuss->addWidget(ButtonWeitereFunktionen);
    layout->addLayout(fuss);
    cxGrid1DBTableViewLagerbestaende->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1DBTableViewLagerbestaende, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // For a scroll area the signal's position is relative to the viewport, so the viewport has
        // to map it; mapping through the view itself would shift the menu by the header's height.
        PopupMenuBestaende->popup(cxGrid1DBTableViewLagerbestaende->viewport()->mapToGlobal(p));
    });
    // The double click calls the method directly and not through the action, so it has to check
    // the action's state itself.
    cxGrid1DBTableViewLagerbestaende->onDblClick = [this](const QModelIndex&) {
        if (ActionBearbeiten->isEnabled())
            Bearbeiten();
    };
    cxGrid1DBTableViewLagerbestaende->onCustomization = [this] {
        IndividuelleFelderPruefen();
        SearchBarLagerbestaende->setView(cxGrid1DBTableViewLagerbestaende);
        // the gross price and drawing columns compute only while they show
        aktualisieren();
    };
    // Opening and rereading both change the number of rows, on which the enabled actions depend.
    connect(DataSourceBestaende, &ui::DataSource::refreshed, this, [this] { AktionenAnpassen(); });
    connect(DataSourceBestaende, &ui::DataSource::opened, this, [this] { AktionenAnpassen(); });

    // Search field and grid send their key events through eventFilter, which tells them apart by
    // these two objects.
    SearchBarLagerbestaende->RzEditSucheingabe->installEventFilter(this);
    cxGrid1DBTableViewLagerbestaende->installEventFilter(this);
    declareSetting(S("RzComboBoxSuchfeld"), "currentText");
    declareSetting(S("ActionEinzeilig"), "checked");
    declareSetting(QString(), "SucheSichtbar");
}

// Brings the frame to the front with fresh rows. createOnce has to come first, as everything after
// it uses the widgets and the query. Layouts are restored before the rows are loaded, and at the
// end the focus goes to the search field if the search bar is showing, else to the grid.
void TFrameLagerbestaende::FrameLagerbestaendeActivate(QWidget* panel)
{
    ui::WaitCursor sanduhr;
    createOnce(panel);
    restoreSettings();
    restoreLayouts();
    fb::Query& q = *IBOQueryBAS_ARTICLESBestaende;
    {
        // The lock lasts just for this block, so it covers setting the parameter and loading but
        // is released before the grid is set up. A query that is still active is refreshed, since
        // the archive switch may have changed; a closed one is opened.
        ui::ScrollLock sperre(*this);
        q.paramByName(S("ARCHIVIERT")).setInteger(archivSchalter(host()));
        if (q.active())
            refreshKeepingPosition();
        else
            q.open();
    }
    applyGridMode(*cxGrid1DBTableViewLagerbestaende);
    applyHostSwitches(*cxGrid1DBTableViewLagerbestaende);
    IndividuelleFelderPruefen();
    showInPanel(panel);
    publish();
    SearchBarLagerbestaende->setView(cxGrid1DBTableViewLagerbestaende);
    // The restored settings may have shown or hidden the search bar, so the button is brought in
    // line with it; the handler's comparison keeps this from switching the bar again.
    ButtonSuchen->setChecked(SucheSichtbar());
    // Has to come after showInPanel, because titelSetzen passes the title to the host only when
    // the frame is visible in its parent.
    titelSetzen();
    cxGrid1DBTableViewLagerbestaende->focusFirst();
    AktionenAnpassen();
    registerEvent(kTabelle);
    if (SucheSichtbar())
        SearchBarLagerbestaende->RzEditSucheingabe->setFocus();
    else
        cxGrid1DBTableViewLagerbestaende->setFocus();
}

// Stores settings and layouts while the rows are still loaded and closes the query last; the
// widgets stay, so the next activation just opens the query again. The folder is created
// beforehand because storing may be the first write into it.
void TFrameLagerbestaende::FrameLagerbestaendeDeactivate()
{
    ui::WaitCursor sanduhr;
    QDir().mkpath(host()->settingsFolder());
    storeSettings();
    storeLayouts();
    IBOQueryBAS_ARTICLESBestaende->close();
    hideFromPanel();
}

// Keys in the search field start the search, and keys in the grid go to delete, edit or new. A key
// used here returns true and goes no further; everything else passes to the base class.
bool TFrameLagerbestaende::eventFilter(QObject* o, QEvent* e)
{
    if (searchKey(o, e, SearchBarLagerbestaende->RzEditSucheingabe, [this] { Suchen(); }))
        return true;
    if (o == cxGrid1DBTableViewLagerbestaende && listKey(e, ActionLoeschen, ActionBearbeiten, ActionNeu))
        return true;
    return ui::ListFrame::eventFilter(o, e);
}

// The caption with the number of articles, for example "Lagerbestände (240 Einträge)". The number
// comes from a count with the list's own WHERE text and archive value, so a search filter does not
// change it. While the query is closed there is no number, and if the count fails the base class's
// titleText takes over.
QString TFrameLagerbestaende::Titel()
{
    fb::Query& q = *IBOQueryBAS_ARTICLESBestaende;
    if (!q.active())
        return kTitel;
    try {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &q.transaction());
        s.setSql(S("select count(ID) as ANZAHL from BAS_ARTICLES ") + S(kArtikelsatz));
        s.paramByName(S("ARCHIVIERT")).setInteger(archivSchalter(host()));
        s.execute();
        const qint64 n = s.hasRow() ? s.fields(0).asInteger() : 0;
        return kTitel + S(" (") + QString::number(n) + S(" Einträge)");
    } catch (const std::exception&) {
        return titleText(kTitel);
    }
}

// The label in the frame is set every time, the host's title only for a frame that is not embedded
// and is visible in its parent. Otherwise a hidden or embedded frame would overwrite the title of
// the one on display.
void TFrameLagerbestaende::titelSetzen()
{
    const QString t = Titel();
    LabelTitel->setText(t);
    if (!embedded() && host() && isVisibleTo(parentWidget()))
        host()->setTitle(t);
}

bool TFrameLagerbestaende::Suchen()
{
    return ArtikelListeSuchen(suche());
}

void TFrameLagerbestaende::AlleAnzeigen()
{
    ArtikelListeAlleAnzeigen(suche());
}

// Bundles what the shared article search works on. It is put together anew for each call and keeps
// no state between Suchen and AlleAnzeigen.
TArtikelListenSuche TFrameLagerbestaende::suche()
{
    // a price text that is no number hides "Alle anzeigen": the list shows every row again
    return { SearchBarLagerbestaende, DataSourceBestaende, cxGrid1DBTableViewLagerbestaende, ButtonAlleAnzeigen,
        [this] { titelSetzen(); }, false };
}

// Flips the search bar. Hiding it also shows all rows again, since otherwise the list would stay
// filtered with no search field in sight to explain it.
void TFrameLagerbestaende::SucheUmschalten()
{
    const bool zeigen = SearchBarLagerbestaende->isHidden();
    SearchBarLagerbestaende->setVisible(zeigen);
    ButtonSuchen->setChecked(zeigen);
    if (zeigen) {
        SearchBarLagerbestaende->setView(cxGrid1DBTableViewLagerbestaende);
        SearchBarLagerbestaende->RzEditSucheingabe->setFocus();
    } else {
        AlleAnzeigen();
        cxGrid1DBTableViewLagerbestaende->setFocus();
    }
}

// Asks isHidden and not isVisible: isVisible would also be false while the frame itself is not
// shown, and the stored setting would then lose the user's choice. Before createFrame the answer
// is false.
bool TFrameLagerbestaende::SucheSichtbar() const
{
    return SearchBarLagerbestaende && !SearchBarLagerbestaende->isHidden();
}

// SucheUmschalten can only flip the state, so it is called just when the wanted state differs; a
// plain call would hide a bar that is meant to stay.
void TFrameLagerbestaende::SetSucheSichtbar(bool sichtbar)
{
    if (SearchBarLagerbestaende && sichtbar != SucheSichtbar())
        SucheUmschalten();
}

// ID of the focused article, or 0 without a focused row. The list's WHERE text admits only IDs
// above 0, so callers can test for "id <= 0".
int TFrameLagerbestaende::AktuelleID() const
{
    const QVariant k = cxGrid1DBTableViewLagerbestaende ? cxGrid1DBTableViewLagerbestaende->focusedKey() : QVariant();
    return k.isValid() ? k.toInt() : 0;
}

// A missing or closed source counts as empty too. These tests come first so that the view is not
// touched before createFrame has made it.
bool TFrameLagerbestaende::listeLeer() const
{
    ui::RowSource* src = DataSourceBestaende ? DataSourceBestaende->source() : nullptr;
    return !src || !src->active() || cxGrid1DBTableViewLagerbestaende->viewRowCount() <= 0;
}

// A new article can be created in an empty list as well; the other actions listed here need at
// least one row. ButtonWeitereFunktionen is switched separately because, unlike the three footer
// buttons, it is not connected to its action's enabled state.
void TFrameLagerbestaende::AktionenAnpassen()
{
    const bool zeilen = !listeLeer();
    ui::ActionList& a = frameActions();
    a.setEnabled(ActionNeu, true);
    for (QAction* act : { ActionBearbeiten, ActionLoeschen, ActionBestaendeAktualisieren, ActionInventurliste,
             ActionBewerten, ActionBestellvorschlaege, ActionEinzeilig, ActionWeitereFunktionen })
        a.setEnabled(act, zeilen);
    if (ButtonWeitereFunktionen)
        ButtonWeitereFunktionen->setEnabled(zeilen);
}

void TFrameLagerbestaende::AfterScroll()
{
    AktionenAnpassen();
}

// Rereads the rows and brings title and actions into line. Before createFrame or while the query
// is closed it does nothing, so it never opens the list by itself.
void TFrameLagerbestaende::aktualisieren()
{
    if (!IBOQueryBAS_ARTICLESBestaende || !IBOQueryBAS_ARTICLESBestaende->active())
        return;
    refreshKeepingPosition();
    titelSetzen();
    AktionenAnpassen();
}

void TFrameLagerbestaende::Neu()
{
    if (!ArtikelRechtPruefen())
        return;
    // Lifts the search filter before the form opens; otherwise the new article could be filtered
    // out and not be found when the list looks for it.
    AlleAnzeigen();
    const int id = ArtikelFormularAusfuehren([] { return uFormArtikel::Neu(nullptr, S("-1")); });
    // Any result but -1000 is taken as the article's ID: the list is reread, that row is focused
    // and the count in the title is renewed.
    if (id != -1000) {
        refreshAndLocate(id);
        titelSetzen();
    }
}

// Opens the form for the focused article, unless no row is focused or the article is reported as
// being edited. The row is read again and focused under the same ID, except when the form returns
// -1000.
void TFrameLagerbestaende::Bearbeiten()
{
    const int id = AktuelleID();
    if (id <= 0 || DataModuleMain->DatenSatzInBearbeitung(kTabelle, id, true))
        return;
    if (ArtikelFormularAusfuehren([id] { return uFormArtikel::Bearbeiten(nullptr, id); }) != -1000)
        refreshAndLocate(id);
}

void TFrameLagerbestaende::Loeschen()
{
    const int id = AktuelleID();
    if (id <= 0 || DataModuleMain->DatenSatzInBearbeitung(kTabelle, id, true))
        return;
    // The neighbour has to be fetched before deleting, while the row still has a place in the
    // list. A result below 1 leaves list and focus as they are.
    const QVariant nachbar = neighbourKey();
    if (uFormArtikel::Loeschen(id) < 1)
        return;
    aktualisieren();
    focusAfterDelete(nachbar);
}

// The stock form gets the same archive switch as the list, and just a result of 1 rereads the
// rows. The wait cursor appears after the form has closed, not over it.
void TFrameLagerbestaende::BestaendeAktualisieren()
{
    if (uFormLagerUebersicht::Anzeigen(archivSchalter(host())) != 1)
        return;
    ui::WaitCursor sanduhr;
    aktualisieren();
}

// Copies the displayed rows into a pipeline for the report. Field definitions and row values are
// matched by position, so a field added to one list must go into the other at the same place:
// PRICEGROSS, the fifth field, receives the fifth value, ArtikelBruttoPreis.
std::shared_ptr<report::Pipeline> TFrameLagerbestaende::Inventurdaten() const
{
    using report::FieldDef;
    using report::FieldType;
    const QString pf = preisformat();
    const QString mf = S("#,##0.00");
    QList<FieldDef> felder { { S("ID"), FieldType::Integer }, { S("ARTNO"), FieldType::String, 50, S("Artikelnummer") },
        { S("ARTCATEGORY_LABEL"), FieldType::String, 50, S("Artikelkategorie") },
        { S("PRICENET"), FieldType::Float, 0, S("Nettopreis/Stk"), pf },
        { S("PRICEGROSS"), FieldType::Float, 0, S("Bruttopreis/Stk"), pf },
        { S("PURCHASEPRICE"), FieldType::Float, 0, S("EK-Preis"), pf },
        { S("UNIT"), FieldType::String, 30, S("Einheit") },
        { S("STOCK_MINIMUM"), FieldType::Float, 0, S("Mindestbestand"), mf },
        { S("STOCK_CRITICAL"), FieldType::Float, 0, S("kritischer Bestand"), mf },
        { S("STOCK_REAL"), FieldType::Float, 0, S("Lagerbestand aktuell"), mf },
        { S("STOCK_RESERVED"), FieldType::Float, 0, S("reserviert"), mf },
        { S("STOCK_PURCHASED"), FieldType::Float, 0, S("bestellt"), mf },
        { S("STOCK_PILE"), FieldType::String, 30, S("Lagerort") },
        { S("REPLACEMENT_DURATION"), FieldType::Float, 0, S("Wiederbeschaffungsdauer") },
        { S("WEIGHT"), FieldType::Float, 0, S("Gewicht (kg)"), mf },
        { S("VOLUME"), FieldType::Float, 0, S("Volumen (m³)"), mf }, { S("REGISTRATION_NAME"), FieldType::String, 100 },
        { S("MANDATOR"), FieldType::String, 100 }, { S("CURRENCY"), FieldType::String, 5 },
        { S("DESCRIPTION"), FieldType::Memo, 0, S("Artikelbezeichnung") } };
    // Fetched once before the loop; company, client and currency are then repeated in each row,
    // where the report reads them as ordinary fields.
    const TLagerlistenKopf kopf = LagerlistenKopf();
    std::vector<QVariantList> zeilen;
    const ui::RowSource* q = DataSourceBestaende ? DataSourceBestaende->source() : nullptr;
    // the rows in the order the list shows them
    for (int v = 0; q && v < cxGrid1DBTableViewLagerbestaende->viewRowCount(); ++v) {
        // Sorting makes view rows and source rows differ, so each position is translated; a
        // negative result means there is no source row and is skipped.
        const int r = cxGrid1DBTableViewLagerbestaende->sourceRowOf(v);
        if (r < 0)
            continue;
        zeilen.push_back({ wert(*q, r, "ID"), wert(*q, r, "ARTNO"), wert(*q, r, "LABEL"), wert(*q, r, "PRICE"),
            ArtikelBruttoPreis(*q, r), wert(*q, r, "PURCHASEPRICE"), wert(*q, r, "UNIT"), wert(*q, r, "STOCK_MINIMUM"),
            wert(*q, r, "STOCK_CRITICAL"), wert(*q, r, "STOCK_REAL"), wert(*q, r, "STOCK_RESERVED"),
            wert(*q, r, "STOCK_PURCHASED"), wert(*q, r, "STOCK_PILE"), wert(*q, r, "REPLACEMENT_DURATION"),
            wert(*q, r, "WEIGHT"), wert(*q, r, "VOLUME"), kopf.Firma, kopf.Mandant, Waehrung,
            wert(*q, r, "DESCRIPTION") });
    }
    return std::make_shared<report::RowSetPipeline>(S("ARTICLES_DATA"), felder, std::move(zeilen));
}

// Hands the stock-taking list to the output service; with an empty list or no service set it
// returns without a message. The rows are copied before the grid is frozen.
void TFrameLagerbestaende::Inventurliste(bool vorschau)
{
    auto& ausgeben = LagerlistenDienste().ListeAusgeben;
    if (listeLeer() || !ausgeben)
        return;
    report::PipelineSet p { Inventurdaten() };
    // the list keeps still while the preview shows it
    cxGrid1->setEnabled(false);
    DataSourceBestaende->freeze();
    try {
        ausgeben(p, S("Inventurliste.01"), S("42"), vorschau);
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
    // Reached after a caught exception too, so a failed output does not leave the list frozen or
    // disabled.
    DataSourceBestaende->thaw();
    cxGrid1->setEnabled(true);
}

void TFrameLagerbestaende::Bewerten()
{
    if (!IBOQueryBAS_ARTICLESBestaende)
        return;
    // The valuation gets the list's transaction and archive switch, so it works on the same data
    // state and the same choice of articles.
    BewertungVorbereiten(&IBOQueryBAS_ARTICLESBestaende->transaction(), archivSchalter(host()));
}

// Checks the articles in the view one after another and creates the proposals they need. Returns
// the text shown at the end, or an empty string when the user declines.
QString TFrameLagerbestaende::BestellvorschlaegeErzeugen()
{
    if (ui::showMessage({ ui::Icon::Question, S("Bestellvorschläge"),
            S("Sollen für alle Artikel nötige Bestellvorschläge generiert werden?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return {};
    // Remembered before the rows are reread, so that the same article can be focused again
    // afterwards.
    const int fokus = AktuelleID();
    bool fehler = false;
    bool vorschlaege = false;
    {
        // The block ends the wait cursor before the closing message appears.
        ui::WaitCursor sanduhr;
        cxGrid1->setEnabled(false);
        // The IDs are collected first, so the loop that creates proposals no longer depends on the
        // grid's rows.
        std::vector<int> artikel;
        if (const ui::RowSource* q = DataSourceBestaende->source())
            for (int v = 0; v < cxGrid1DBTableViewLagerbestaende->viewRowCount(); ++v)
                if (const int r = cxGrid1DBTableViewLagerbestaende->sourceRowOf(v); r >= 0)
                    artikel.push_back(wert(*q, r, "ID").toInt());
        try {
            for (int id : artikel) {
                // A negative result marks an error, a positive one a proposal, and 0 means none
                // was needed. An error result does not stop the loop: results 0, 1 and -1 set both
                // flags and lead to the message about partly created proposals.
                const int e = BestellvorschlagArtikelPruefenErzeugen(nullptr, id, false);
                if (e < 0)
                    fehler = true;
                else if (e > 0)
                    vorschlaege = true;
            }
        } catch (const std::exception&) {
            // the walk ends here; the report below names the failure
            fehler = true;
        }
        cxGrid1->setEnabled(true);
        aktualisieren();
        if (fokus > 0)
            cxGrid1DBTableViewLagerbestaende->focusKey(fokus);
    }
    const QString text = BestellvorschlagsPruefungMeldung(fehler, vorschlaege);
    // The icon depends on the error flag alone, so a run that was only partly successful also
    // shows a warning.
    ui::showMessage(
        { fehler ? ui::Icon::Warning : ui::Icon::Information, S("Bestellvorschläge"), text, ui::buttons(ui::Ok) });
    return text;
}

void TFrameLagerbestaende::IndividuelleFelderPruefen()
{
    IndividuelleArtikelspaltenPruefen(*cxGrid1DBTableViewLagerbestaende);
}

namespace {

using TInstanz = TLagerlistenInstanz<TFrameLagerbestaende, &TFrameLagerbestaende::FrameLagerbestaendeActivate,
    &TFrameLagerbestaende::FrameLagerbestaendeDeactivate>;

// Created on the first call and kept until the program ends, so even a registration during
// start-up finds a finished object.
TInstanz& instanz()
{
    static TInstanz i(kFrameLagerbestaende, QStringLiteral("FrameLagerbestaende"));
    return i;
}

} // namespace

TFrameLagerbestaende* FrameLagerbestaende()
{
    return instanz().frame();
}

bool FrameLagerbestaendeActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz().Aktivieren(panel, host);
}

bool FrameLagerbestaendeDeactivate()
{
    return instanz().Deaktivieren();
}

void FrameLagerbestaendeFreigeben()
{
    instanz().Freigeben();
}

void LagerbestaendeFrameRegistrieren()
{
    instanz().Registrieren();
}

// Returns the one shared record by reference so that other parts can enter their functions in it.
// Inventurliste checks ListeAusgeben on each call, so it may be set at any time before the first
// output.
TLagerlistenDienste& LagerlistenDienste()
{
    static TLagerlistenDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(LagerlistenDienste)

TLagerlistenKopf LagerlistenKopf()
{
    TLagerlistenKopf k;
    // The company name stays empty as long as the global data are not loaded; the client's name is
    // fetched independently of that.
    if (Global && Global->FirmenDaten)
        k.Firma = Global->FirmenDaten->Name;
    DataModuleMain->MandantennamenFuerListenHolen(k.Mandant);
    return k;
}
