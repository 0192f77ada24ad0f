/*
 * Lets the user edit the lines of one offer, order or invoice in a grid, with an article list
 * beside it and totals below. Aktivieren restores the settings, moves the queries onto the
 * engine's document transaction, appends blank lines to type in and sets a savepoint; Deaktivieren
 * removes the blanks and reports whether anything changed, or goes back to that savepoint. In
 * between, field events pass an edit along: article number or input values give the quantity, the
 * quantity the price, and PreiseBerechnen the derived amounts, while a post refreshes the totals.
 * The flags aktiv_, rechenSperre_, mengeWirdZurueckgesetzt_ and beschaeftigt_ decide which
 * handlers respond, so code that writes fields must hold the right one.
 */
#include "velmaro/documents/screens/uFrameVorgangsPositionenBearbeiten.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/CellEditors.h"
#include "platform/ui/grid/ColumnChooser.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/DropDownEditors.h"
#include "platform/ui/grid/LayoutStore.h"
#include "platform/ui/widgets/MenuButton.h"
#include "velmaro/core/MyINIRoutines.h"
#include "velmaro/core/MyMathRoutines.h"
#include "velmaro/core/uAnwendungsparameter.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/core/uFormMain.h"
#include "velmaro/core/uFormMainWerte.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/core/uUN_Recordtypen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/screens/uPositionenGemeinsam.h"
#include "velmaro/documents/screens/uPositionsFarben.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace positionen;

namespace {

// These two defaults apply where the grid's INI file has no usable number. With 20 stored or
// assumed lines, Aktivieren appends 20 + 1 = 21 blank ones.
constexpr int kStandardZeilenhoehe = 30;
constexpr int kStandardAnzahlZeilen = 20;
// In this edition Aktivieren hides the purchase price, profit and AMOUNT columns and switches the
// drop-down for input values off.
constexpr int kEditionOhneKalkulation = 3;

const char* const kPositionenSql = "select * from MOV_ORDERS_POSITIONS where ORDERID= :ORDERID order by POSID";
// Decides what counts as a blank line in the database. The number may be null or empty, but the
// description has to be null, so a line holding an empty string there would survive. vorDemBuchen
// therefore clears ARTDESCR to null before such a line is posted.
const char* const kLeereZeilenLoeschen = "delete from MOV_ORDERS_POSITIONS where ((ORDERID=:ORDERID) and ((ARTNO is "
                                         "null) or (ARTNO='')) and (ARTDESCR is null))";

// the money fields of a line shown in the price format
const char* const kGeldFelder[] = { "PRICENET", "PRICEGROSS", "PRICENET_AD", "PRICEGROSS_AD", "TOTALNET", "TOTALGROSS",
    "TOTALNET_AD", "TOTALGROSS_AD", "PURCHASEPRICE", "TOTALGROSSPROFIT", "DISCOUNT" };

// a whole number from a settings file, or the default when missing or not a whole number
int iniZahl(const QString& datei, const char* abschnitt, const char* schluessel, int vorgabe)
{
    // The text is trimmed before it is converted, so " 25 " gives 25, while "30.5", "abc" or an
    // absent entry leaves ok false and yields vorgabe. No range check takes place: zero and
    // negative numbers are returned as they stand, and callers must cope with them.
    bool ok = false;
    const int n = ReadINI(datei, S(abschnitt), S(schluessel)).trimmed().toInt(&ok);
    return ok ? n : vorgabe;
}

} // namespace

namespace uFrameVorgangsPositionenBearbeiten {

// First entry of the category box, in front of the labels read from the database. It is a display
// text, so any code that tests the box for it should call this function instead of repeating the
// string.
QString AlleKategorien()
{
    return S("- alle -");
}

} // namespace uFrameVorgangsPositionenBearbeiten

// The order matters: setupUi dereferences the position and article queries to build its data
// sources, so they must exist before it runs. The field events are bound last and stay passive
// until Aktivieren raises aktiv_.
TFrameVorgangsPositionenBearbeiten::TFrameVorgangsPositionenBearbeiten(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(S("FrameVorgangsPositionenBearbeiten"));
    fb::Connection& verbindung = DataModuleMain->IB_ConnectionMain;
    IBOQueryMOV_ORDERS_POSITIONS_Neukern = new fb::Query(verbindung);
    IBOQueryMOV_ORDERS_POSITIONS_Neukern->setSql(S(kPositionenSql));
    IBOQueryMOV_ORDERS_POSITIONS_Neukern->setRequestLive(true);
    IBOQueryMOV_ORDERS_POSITIONS_Neukern->setFetchWholeRows(true);
    // New lines take their ID from the database generator, so no code here assigns one. The second
    // query on the same table needs the same link, because it inserts rows too.
    IBOQueryMOV_ORDERS_POSITIONS_Neukern->setGeneratorLinks({ S("ID=MOV_ORDP_PRIMARYKEY") });
    IBOQueryArtikelnummerLookup = new fb::Query(verbindung);
    IBOQueryArtikelnummerLookup->setFetchWholeRows(true);
    IBOQueryArtikelnummerLookup->setFilterCaseInsensitive(true);
    IBOQuerySUP_ARTICLES_UNITS = new fb::Query(verbindung);
    IBOQuerySUP_ARTICLES_UNITS->setSql(S("select ID, LABEL from SUP_ARTICLES_UNITS order by LABEL collate DE_DE;"));
    IBOQuerySUP_ARTICLES_UNITS->setFetchWholeRows(true);
    // A second live query on the same table that serves to append blank lines. The grid's own
    // query keeps its cursor, its edit state and its events out of that work, and the rows show up
    // in it when it is next opened.
    neukernTemp_ = std::make_unique<fb::Query>(verbindung);
    neukernTemp_->setSql(S("select * from MOV_ORDERS_POSITIONS where (ORDERID = :ORDERID)"));
    neukernTemp_->setRequestLive(true);
    neukernTemp_->setGeneratorLinks({ S("ID=MOV_ORDP_PRIMARYKEY") });
    neukernTemp_->onNewRecord = [this](fb::Query& q) { neueZeile(q); };

    setupUi();
    feldEreignisseBinden();
}

TFrameVorgangsPositionenBearbeiten::~TFrameVorgangsPositionenBearbeiten()
{
    // the grids let go of the data sets before these are freed
    DataSourcePositionen->clearDataSet();
    DataSourceArtikel->clearDataSet();
    delete IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    delete IBOQueryArtikelnummerLookup;
    delete IBOQuerySUP_ARTICLES_UNITS;
}

// ------------------------------------------------------------------------------ layout

void TFrameVorgangsPositionenBearbeiten::setupUi()
{
    // Builds the whole frame once: header row, line grid with the article panel beside it, footer,
    // then the commands, menus and signal connections. Nothing is loaded here; the queries are
    // closed and aktiv_ is false, so handlers fired by initial values return early or touch
    // widgets alone.
    auto* haupt = new QVBoxLayout(this);
    haupt->setContentsMargins(4, 4, 4, 4);

    auto* oben = new QHBoxLayout;
    auto* spalten = ui::make<QPushButton>(this, S("ButtonSpaltenDefinieren"), S("Spalten definieren..."));
    spalten->setFlat(true);
    oben->addWidget(spalten);
    LabelKundenlimit = ui::make<QLabel>(this, S("LabelKundenlimit"));
    QFont fett = LabelKundenlimit->font();
    fett.setBold(true);
    LabelKundenlimit->setFont(fett);
    LabelKundenlimit->hide();
    oben->addWidget(LabelKundenlimit, 1);
    LabelFormelfehler = ui::make<QLabel>(this, S("LabelFormelfehler"));
    LabelFormelfehler->setStyleSheet(S("color: rgb(200, 0, 0);"));
    oben->addWidget(LabelFormelfehler, 1);
    CheckBoxArtikellisteEinblenden
        = ui::make<QCheckBox>(this, S("CheckBoxArtikellisteEinblenden"), S("Artikelliste einblenden"));
    CheckBoxArtikellisteEinblenden->setChecked(true);
    oben->addWidget(CheckBoxArtikellisteEinblenden);
    haupt->addLayout(oben);

    auto* mitte = new QHBoxLayout;
    cxGridPositionsBearbeitung = ui::make<ui::DataGrid>(this, S("cxGridPositionsBearbeitung"));
    cxGridPositionsBearbeitungDBTableView1
        = cxGridPositionsBearbeitung->addView(S("cxGridPositionsBearbeitungDBTableView1"));
    // The source has to be attached before the connection to the view's selection model further
    // down, since Qt gives a view a new selection model when its model is set and a connection to
    // the old one would be lost.
    DataSourcePositionen = new ui::DataSource(*IBOQueryMOV_ORDERS_POSITIONS_Neukern, this);
    cxGridPositionsBearbeitungDBTableView1->setDataSource(DataSourcePositionen);
    cxGridPositionsBearbeitungDBTableView1->setEditable(true);
    cxGridPositionsBearbeitungDBTableView1->setRootIsDecorated(false);
    mitte->addWidget(cxGridPositionsBearbeitung, 3);

    PanelArtikelliste = ui::make<QWidget>(this, S("PanelArtikelliste"));
    auto* liste = new QVBoxLayout(PanelArtikelliste);
    liste->setContentsMargins(0, 0, 0, 0);
    auto* kopfzeile = new QHBoxLayout;
    kopfzeile->addWidget(ui::make<QLabel>(PanelArtikelliste, S("LabelArtikelstamm"), S("Artikelstamm")), 1);
    auto* schliessen = ui::make<QPushButton>(PanelArtikelliste, S("ButtonArtikellisteSchliessen"), S("x"));
    schliessen->setFixedSize(18, 18);
    kopfzeile->addWidget(schliessen);
    liste->addLayout(kopfzeile);
    auto* kategorie = new QHBoxLayout;
    kategorie->addWidget(ui::make<QLabel>(PanelArtikelliste, S("LabelKategorie"), S("Kategorie:")));
    ComboBoxArtikelKategorien = ui::make<QComboBox>(PanelArtikelliste, S("ComboBoxArtikelKategorien"));
    ComboBoxArtikelKategorien->setToolTip(
        S("Klicken Sie hier, um Ihre Artikelstammdaten\rnach der Artikelkategorie einzuschränken."));
    kategorie->addWidget(ComboBoxArtikelKategorien, 1);
    liste->addLayout(kategorie);
    auto* suche = new QHBoxLayout;
    suche->addWidget(ui::make<QLabel>(PanelArtikelliste, S("LabelSuche"), S("Suche in Nr. u. Text:")));
    RzEditSucheingabe = ui::make<QLineEdit>(PanelArtikelliste, S("RzEditSucheingabe"));
    suche->addWidget(RzEditSucheingabe, 1);
    liste->addLayout(suche);
    cxGridArtikel = ui::make<ui::DataGrid>(PanelArtikelliste, S("cxGridArtikel"));
    cxGridArtikelDBTableView1 = cxGridArtikel->addView(S("cxGridArtikelDBTableView1"));
    DataSourceArtikel = new ui::DataSource(*IBOQueryArtikelnummerLookup, this);
    cxGridArtikelDBTableView1->setDataSource(DataSourceArtikel);
    cxGridArtikelDBTableView1->setRootIsDecorated(false);
    cxGridArtikelDBTableView1->setToolTip(S("Wählen Sie aus dieser Liste den Artikel aus,\rden Sie in Ihren Auftrag "
                                            "oder in Ihre Rechnung\rübernehmen möchten."));
    {
        std::vector<ui::GridColumn> sp(2);
        sp[0].field = S("ARTNO");
        sp[0].caption = S("Artikel-Nr.");
        sp[0].width = 90;
        sp[1].field = S("DESCRIPTION");
        sp[1].caption = S("Beschreibung");
        sp[1].width = 200;
        cxGridArtikelDBTableView1->setColumns(std::move(sp));
    }
    liste->addWidget(cxGridArtikel, 1);
    auto* fuss = new QHBoxLayout;
    CheckBoxAnzeigeEinzeilig
        = ui::make<QCheckBox>(PanelArtikelliste, S("CheckBoxAnzeigeEinzeilig"), S("Anzeige einzeilig"));
    CheckBoxAnzeigeEinzeilig->setChecked(true);
    fuss->addWidget(CheckBoxAnzeigeEinzeilig, 1);
    ButtonUebernehmen = ui::make<QPushButton>(PanelArtikelliste, S("ButtonUebernehmen"), S("Übernehmen"));
    ButtonUebernehmen->setToolTip(S("Klicken Sie hier, um den ausgewählten\rArtikel zu übernehmen."));
    fuss->addWidget(ButtonUebernehmen);
    liste->addLayout(fuss);
    PanelArtikelliste->setMinimumWidth(250);
    PanelArtikelliste->setMaximumWidth(320);
    // Hidden until artikellisteZeigen decides otherwise; Aktivieren hides it again at every start.
    PanelArtikelliste->hide();
    mitte->addWidget(PanelArtikelliste, 1);
    haupt->addLayout(mitte, 1);

    auto* unten = new QHBoxLayout;
    ComboBoxPreisart = ui::make<QComboBox>(this, S("ComboBoxPreisart"));
    // The index of each entry is the value stored in PRICEKIND: 0 for net, 1 for gross. Reordering
    // or translating is harmless to the texts, but a changed order would alter the meaning of
    // saved documents.
    ComboBoxPreisart->addItems({ S("netto"), S("brutto") });
    ComboBoxPreisart->setToolTip(S("Preisart für diesen Vorgang"));
    unten->addWidget(ComboBoxPreisart);
    auto* stapel = ui::make<QPushButton>(this, S("ButtonStapelHolen"), S("Stapel aus Artikelstamm holen..."));
    unten->addWidget(stapel);
    LabelLagerbestand = ui::make<QLabel>(this, S("LabelLagerbestand"));
    unten->addWidget(LabelLagerbestand, 1);
    LabelNettobetrag = ui::make<QLabel>(this, S("LabelNettobetrag"));
    LabelBruttobetrag = ui::make<QLabel>(this, S("LabelBruttobetrag"));
    unten->addWidget(ui::make<QLabel>(this, S("LabelNetto"), S("Nettobetrag:")));
    unten->addWidget(LabelNettobetrag);
    unten->addWidget(ui::make<QLabel>(this, S("LabelBrutto"), S("Bruttobetrag:")));
    unten->addWidget(LabelBruttobetrag);
    haupt->addLayout(unten);

    // commands
    auto* aktionen = new ui::ActionList(this);
    // The commands are created once and shared by the context menu, the drop-down button and the
    // shortcuts, so enabling or disabling an action in one place takes effect in all of them.
    ActionNeuePosition = aktionen->add(S("ActionNeuePosition"), S("leere Position einfügen"),
        QKeySequence(S("Ctrl+Ins")), [this] { ZeileEinfuegen(); });
    ActionPositionLoeschen = aktionen->add(S("ActionPositionLoeschen"), S("Position löschen..."),
        QKeySequence(S("Ctrl+Del")), [this] { PositionLoeschen(); });
    ActionZeileKopieren = aktionen->add(
        S("ActionZeileKopieren"), S("Position kopieren"), QKeySequence(S("Ctrl+Alt+C")), [this] { ZeileKopieren(); });
    ActionKopierenEinfuegen = aktionen->add(S("ActionKopierenEinfuegen"), S("Position einfügen"),
        QKeySequence(S("Ctrl+Alt+V")), [this] { KopieEinfuegen(); });
    // There is nothing to insert before a line has been copied. Aktivieren disables the command
    // again and empties kopierteZeile_, so a copy does not carry over from one activation to the
    // next.
    ActionKopierenEinfuegen->setEnabled(false);
    ActionZeileNachOben = aktionen->add(S("ActionZeileNachOben"), S("Position nach oben verschieben"),
        QKeySequence(S("Ctrl+O")), [this] { ZeileNachOben(); });
    ActionZeileNachUnten = aktionen->add(S("ActionZeileNachUnten"), S("Position nach unten verschieben"),
        QKeySequence(S("Ctrl+U")), [this] { ZeileNachUnten(); });
    ActionStapelHolen
        = aktionen->add(S("ActionStapelHolen"), S("Stapel aus Artikelstamm holen..."), {}, [this] { StapelHolen(); });
    ActionSpaltenDefinieren = aktionen->add(S("ActionSpaltenDefinieren"), S("Spalten definieren..."), {},
        [this] { ui::ColumnChooser::edit(*cxGridPositionsBearbeitungDBTableView1); });
    ActionAutoSpaltenbreite = aktionen->add(S("ActionAutoSpaltenbreite"), S("Automatische Spaltenbreite"), {}, [this] {
        cxGridPositionsBearbeitungDBTableView1->header()->setStretchLastSection(ActionAutoSpaltenbreite->isChecked());
    });
    ActionAutoSpaltenbreite->setCheckable(true);
    connect(spalten, &QPushButton::clicked, ActionSpaltenDefinieren, &QAction::trigger);
    connect(stapel, &QPushButton::clicked, ActionStapelHolen, &QAction::trigger);

    PopupMenuGrid = ui::make<QMenu>(this, S("PopupMenuGrid"));
    PopupMenuGrid->addActions({ ActionSpaltenDefinieren, ActionAutoSpaltenbreite });
    PopupMenuGrid->addSeparator();
    PopupMenuGrid->addActions({ ActionNeuePosition, ActionPositionLoeschen });
    PopupMenuGrid->addSeparator();
    PopupMenuGrid->addActions({ ActionZeileKopieren, ActionKopierenEinfuegen });
    PopupMenuGrid->addSeparator();
    PopupMenuGrid->addActions({ ActionZeileNachOben, ActionZeileNachUnten });
    PopupMenuGrid->addSeparator();
    PopupMenuGrid->addAction(ActionStapelHolen);
    PopupMenuZeilenFunktionen = ui::make<QMenu>(this, S("PopupMenuZeilenFunktionen"), S("Positionen bearbeiten..."));
    PopupMenuZeilenFunktionen->addActions({ ActionNeuePosition, ActionPositionLoeschen });
    PopupMenuZeilenFunktionen->addSeparator();
    PopupMenuZeilenFunktionen->addActions({ ActionZeileKopieren, ActionKopierenEinfuegen });
    PopupMenuZeilenFunktionen->addSeparator();
    PopupMenuZeilenFunktionen->addActions({ ActionZeileNachOben, ActionZeileNachUnten });
    auto* zeilenFunktionen = ui::make<ui::MenuButton>(this, S("ButtonZeilenFunktionen"), PopupMenuZeilenFunktionen);
    zeilenFunktionen->setText(S("Positionen bearbeiten..."));
    // Position 2 places the button behind the price kind box (0) and the batch button (1), in
    // front of the stock label. Widgets inserted earlier in this row shift that index.
    unten->insertWidget(2, zeilenFunktionen);

    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
        [this, view](const QPoint& p) { PopupMenuGrid->popup(view->viewport()->mapToGlobal(p)); });
    // Colours the lines of an order by delivery state, comparing AMOUNT with DELAMOUNT. It runs
    // while the grid paints, so it reads the cells by row and column index and leaves the query's
    // cursor where it is; moving it would fire afterScroll. Offers pass the mode flag but are
    // stopped by the test for vaAuftrag.
    view->onCellStyle = [this](int sourceRow, QStyleOptionViewItem& o) {
        if (!aktiv_ || !angebotAuftragModus_ || engine().Vorgangsart != vaAuftrag)
            return;
        fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
        const int menge = q.fieldIndex(S("AMOUNT")), geliefert = q.fieldIndex(S("DELAMOUNT"));
        // The grid may ask for a row that the query no longer holds, or ask while a field is
        // unknown; both leave the default background.
        if (sourceRow < 0 || sourceRow >= q.rowCount() || menge < 0 || geliefert < 0)
            return;
        const auto farbe = positionsfarben::PositionHintergrund(positionsfarben::PositionLieferZustand(
            q.value(sourceRow, menge).toDouble(), q.value(sourceRow, geliefert).toDouble()));
        if (farbe)
            o.backgroundBrush = *farbe;
    };
    view->onFocusedRowChanged = [this] { artikellisteZeigen(); };
    view->onCustomization = [this] { spaltenAnlegen(); };
    view->cellEditors()->onEditorKey
        = [this](QWidget* editor, QKeyEvent* e) { return artikelnummerTaste(editor, e->key()); };
    view->viewport()->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { GridGescrollt(); });
    view->viewport()->setAcceptDrops(true);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { artikellisteZeigen(); });

    connect(CheckBoxArtikellisteEinblenden, &QCheckBox::toggled, this, [this] { artikellisteZeigen(); });
    connect(schliessen, &QPushButton::clicked, PanelArtikelliste, &QWidget::hide);
    // currentIndexChanged also fires when code changes the box, so the test of aktiv_ keeps
    // loading from setting the filter on an article query that is not ready. The search field
    // below needs the same test, because Aktivieren clears it without blocking its signals.
    connect(ComboBoxArtikelKategorien, &QComboBox::currentIndexChanged, this, [this] {
        if (!aktiv_)
            return;
        ArtikelListenFilterSetzen();
        cxGridArtikelDBTableView1->setFocus();
    });
    connect(RzEditSucheingabe, &QLineEdit::textChanged, this, [this] {
        if (!aktiv_)
            return;
        ArtikelListenFilterSetzen();
        cxGridArtikelDBTableView1->focusFirst();
    });
    RzEditSucheingabe->installEventFilter(this);
    cxGridArtikelDBTableView1->installEventFilter(this);
    connect(ButtonUebernehmen, &QPushButton::clicked, this, [this] { artikelAusListeMitWeitergehen(); });
    cxGridArtikelDBTableView1->onDblClick = [this](const QModelIndex&) { artikelAusListeMitWeitergehen(); };
    cxGridArtikelDBTableView1->onFocusedRowChanged = [this] { artikelzeileGewechselt(); };
    connect(CheckBoxAnzeigeEinzeilig, &QCheckBox::toggled, this, [this](bool einzeilig) {
        // The two settings belong together: uniform row heights let Qt measure one row and use it
        // for the rest, which holds for single-line display but would cut off wrapped
        // descriptions.
        cxGridArtikelDBTableView1->setWordWrap(!einzeilig);
        cxGridArtikelDBTableView1->setUniformRowHeights(einzeilig);
        cxGridArtikelDBTableView1->setFocus();
    });
    // Uses activated, which Qt emits for a choice by the user and not for setCurrentIndex.
    // Aktivieren can thus preselect the stored kind without writing PRICEKIND back or marking the
    // document as changed.
    connect(ComboBoxPreisart, &QComboBox::activated, this, [this](int art) {
        if (!aktiv_)
            return;
        fb::Query& k = kopf();
        // bearbeiten may leave the header in browse state, so the value is written just when an
        // edit has really begun.
        bearbeiten(k);
        if (k.state() != fb::DataSetState::Browse)
            setzen(k, "PRICEKIND", art);
        preisSpaltenSetzen();
        geaendert_ = true;
    });
    // Two change flags exist. VorgangGeaendert belongs to the engine and is raised as soon as a
    // field changes; geaendert_ belongs to this frame, is raised by posts and deletes among
    // others, and becomes the result of Deaktivieren.
    connect(DataSourcePositionen, &ui::DataSource::fieldChanged, this, [this] {
        if (aktiv_)
            engine().VorgangGeaendert = true;
    });
    connect(DataSourcePositionen, &ui::DataSource::scrolled, this, [this] {
        if (aktiv_)
            engine().VorgangGeaendert = true;
    });

    // Toggles the limit label between red and the default colour twice a second, using the style
    // sheet itself as state: empty means red is next. Whoever stops the timer must also set the
    // style, as it may stop in either phase; kreditlinieSetzen does so.
    blinken_ = new QTimer(this);
    blinken_->setInterval(500);
    connect(blinken_, &QTimer::timeout, this, [this] {
        LabelKundenlimit->setStyleSheet(LabelKundenlimit->styleSheet().isEmpty() ? S("color: red;") : QString());
    });
    // First call with an empty view, which builds the columns. They must exist before a stored
    // layout can be applied to them in Aktivieren.
    spaltenAnlegen();
}

// Does two jobs depending on the view. Without columns it builds the full set with editors and
// read-only flags; with columns it just refreshes the captions and visibility of the five user
// fields from the settings table. The second job needs aktiv_, because it reads through the
// document transaction.
void TFrameVorgangsPositionenBearbeiten::spaltenAnlegen()
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    if (!view->columns().empty()) {
        // customised columns: the user-field captions again
        if (!aktiv_)
            return;
        fb::Cursor c(DataModuleMain->IB_ConnectionMain, &transaktion());
        c.setSql(S("select ID, USED, NAME from SYS_INDIVIDUAL_FIELDS where (ID >= 6) and (ID <= 10) order by ID"));
        for (c.open(); !c.eof(); c.next()) {
            // The settings rows 6 to 10 describe INDIVIDUAL1 to INDIVIDUAL5, so ID 6 gives 6 - 5 =
            // 1 and ID 10 gives 5.
            const int n = c.fieldByName(S("ID")).asInteger() - 5;
            ui::GridColumn* sp = view->column(S("INDIVIDUAL%1").arg(n));
            if (!sp)
                continue;
            const bool benutzt = !c.fieldByName(S("USED")).isNull() && c.fieldByName(S("USED")).asInteger() == 1;
            if (benutzt) {
                sp->caption = c.fieldByName(S("NAME")).asString();
                // Lifts a field out of Never and no further, so that a column the user has already
                // chosen to show keeps that state. A null USED counts as not used and ends in the
                // other branch.
                if (sp->visibility == ui::ColumnVisibility::Never)
                    sp->visibility = ui::ColumnVisibility::Offered;
            } else {
                sp->visibility = ui::ColumnVisibility::Never;
            }
        }
        c.close();
        view->applyColumns();
        return;
    }
    struct Spalte
    {
        const char* feld;
        const char* titel;
        int breite;
        ui::ColumnVisibility sicht;
        bool rechts;
    };
    using V = ui::ColumnVisibility;
    // Net and gross prices exist as pairs of columns with the same title. The gross half starts as
    // Never, and preisSpaltenSetzen swaps the halves, so just one of each pair is visible or
    // offered. A new price column needs its partner here and a line there.
    const Spalte spalten[] = {
        { "POSID", "Pos.", 34, V::Shown, true },
        { "INPUTAMOUNT", "Menge", 60, V::Shown, true },
        { "ARTNO", "Artikel-Nr.", 90, V::Shown, false },
        { "ARTDESCR", "Beschreibung", 200, V::Shown, false },
        { "CUSTARTNO", "Art.-Nr. d. Kd.", 80, V::Offered, false },
        { "UNITCODE", "Einheit", 50, V::Shown, false },
        { "VATCODE", "MwSt. Satz", 66, V::Shown, true },
        { "PRICENET", "Listenpreis", 80, V::Shown, true },
        { "PRICEGROSS", "Listenpreis", 80, V::Never, true },
        { "DISCPERC", "Rabatt (%)", 60, V::Shown, true },
        { "DISCOUNT", "Rabatt netto", 70, V::Offered, true },
        { "PRICENET_AD", "Einzelpreis", 80, V::Shown, true },
        { "PRICEGROSS_AD", "Einzelpreis", 80, V::Never, true },
        { "TOTALNET", "Gesamtpreis ohne Rabatt", 90, V::Offered, true },
        { "TOTALGROSS", "Gesamtpreis ohne Rabatt", 90, V::Never, true },
        { "TOTALNET_AD", "Gesamtpreis", 90, V::Shown, true },
        { "TOTALGROSS_AD", "Gesamtpreis", 90, V::Never, true },
        { "AMOUNT", "Anz.PE", 60, V::Offered, true },
        { "PURCHASEPRICE", "Einkaufspreis je Stck.", 80, V::Offered, true },
        { "TOTALGROSSPROFIT", "Rohgewinn gesamt", 80, V::Offered, true },
        { "DELDATE", "Liefertermin", 80, V::Offered, false },
        { "DELAMOUNT", "Geliefert", 60, V::Offered, true },
        { "TMPAMOUNT", "Noch zu liefern", 60, V::Offered, true },
        { "WEIGHTSINGLE", "Stückgewicht kg", 70, V::Offered, true },
        { "VOLUMESINGLE", "Stückvolumen m³", 70, V::Offered, true },
        { "INDIVIDUAL1", "Benutzerfeld 1", 80, V::Never, false },
        { "INDIVIDUAL2", "Benutzerfeld 2", 80, V::Never, false },
        { "INDIVIDUAL3", "Benutzerfeld 3", 80, V::Never, false },
        { "INDIVIDUAL4", "Benutzerfeld 4", 80, V::Never, false },
        { "INDIVIDUAL5", "Benutzerfeld 5", 80, V::Never, false },
    };
    std::vector<ui::GridColumn> cols;
    for (const Spalte& s : spalten) {
        ui::GridColumn c;
        c.field = S(s.feld);
        c.caption = S(s.titel);
        c.width = s.breite;
        c.visibility = s.sicht;
        c.alignment = (s.rechts ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        c.readOnly = false;
        cols.push_back(std::move(c));
    }
    // Sets what the table above cannot express: computed columns become read-only, and article
    // number, description and quantity get their own editors. Fields written by PreiseBerechnen
    // must stay read-only unless an edit of them is also handled, since the next calculation would
    // overwrite the typed value.
    for (ui::GridColumn& c : cols) {
        if (c.field == QLatin1String("POSID")) {
            // the record number, drawn like a fixed column
            c.readOnly = true;
            // Shows the place of the row in the view's source, not the stored POSID: row 0 appears
            // as "01", row 11 as "12". The display is therefore right even while stored numbers
            // lag behind after an insertion or deletion.
            c.calc = [](const ui::RowSource&, int row) { return QVariant(QString::asprintf("%02d", row + 1)); };
        } else if (c.field == QLatin1String("AMOUNT") || c.field == QLatin1String("TOTALGROSSPROFIT")
            || c.field == QLatin1String("DELAMOUNT") || c.field == QLatin1String("TMPAMOUNT")
            || c.field.startsWith(QLatin1String("TOTAL")) || c.field.endsWith(QLatin1String("_AD"))
            || c.field == QLatin1String("DISCOUNT")) {
            c.readOnly = true;
        } else if (c.field == QLatin1String("ARTNO")) {
            c.createEditor = [this](QWidget* parent) { return artikelnummerEditor(parent); };
        } else if (c.field == QLatin1String("ARTDESCR")) {
            c.createEditor = [](QWidget* parent) -> QWidget* {
                auto* memo = new ui::MemoDropDown(parent);
                memo->setObjectName(S("MemoBeschreibung"));
                return memo;
            };
        } else if (c.field == QLatin1String("INPUTAMOUNT")) {
            c.createEditor = [this](QWidget* parent) { return mengenEditor(parent); };
        }
    }
    view->setColumns(std::move(cols));
}

// Supplies the editor of the quantity cell. An article that asks for input values gets a panel
// with the quantity and one line per question; for anything else nullptr selects the plain editor.
// The panel writes through the data source, so each entry fires the same field events as typing in
// the grid.
QWidget* TFrameVorgangsPositionenBearbeiten::mengenEditor(QWidget* parent)
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    // A closed query or a cursor on no row counts as no article. The flag formelArtikelVorhanden_,
    // read once in Aktivieren, spares the database query below when no article has questions at
    // all.
    const int artikel = q.active() && q.recNo() >= 0 ? ganzzahl(q, "ARTID") : 0;
    if (!formelArtikelVorhanden_ || artikel <= 0)
        return nullptr; // the plain number editor
    fb::Statement c(DataModuleMain->IB_ConnectionMain, &transaktion());
    c.setSql(S("select ID, ARTNO, INPUTLABEL1, INPUTLABEL2, INPUTLABEL3, INPUTLABEL4, INPUTLABEL5, INPUTQUESTION1, "
               "INPUTQUESTION2, INPUTQUESTION3, INPUTQUESTION4, INPUTQUESTION5, FORMULAR from BAS_ARTICLES WHERE "
               "ID=:ARTID"));
    c.paramByName(S("ARTID")).setInteger(artikel);
    c.execute();
    if (!c.hasRow())
        return nullptr;
    // the quantity and each input value the article asks for
    std::vector<ui::DropDownPanel::Line> zeilen { { S("Anzahl:"), S("INPUTAMOUNT") } };
    // Only questions flagged with 1 get a line. If questions 1 and 3 are set, the panel shows the
    // quantity, INPUTVALUE1 and INPUTVALUE3, each under the label stored with the article.
    for (int n = 1; n <= 5; ++n) {
        const fb::Field frage = c.fieldByName(S("INPUTQUESTION%1").arg(n));
        if (frage.isNull() || frage.asInteger() != 1)
            continue;
        zeilen.push_back({ c.fieldByName(S("INPUTLABEL%1").arg(n)).asString() + S(":"), S("INPUTVALUE%1").arg(n) });
    }
    // The quantity line is there from the start, so a size of 1 means the article asks for
    // nothing.
    if (zeilen.size() == 1)
        return nullptr;
    auto* panel = new ui::DropDownPanel(DataSourcePositionen, zeilen, parent);
    panel->setObjectName(S("PanelEingabewerte"));
    return panel;
}

// Swaps the net and gross halves of the four price column pairs to suit the document's price kind.
// Must run again whenever PRICEKIND changes or a stored layout has been restored, as a layout may
// come from a document of the other kind.
void TFrameVorgangsPositionenBearbeiten::preisSpaltenSetzen()
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    const bool b = brutto();
    const auto umschalten = [&](const char* netto, const char* bruttoFeld) {
        ui::GridColumn* n = view->column(S(netto));
        ui::GridColumn* g = view->column(S(bruttoFeld));
        if (!n || !g)
            return;
        ui::GridColumn& an = b ? *g : *n;
        ui::GridColumn& aus = b ? *n : *g;
        // Carries the user's choice over to the column that takes its place: if PRICENET was shown
        // 95 wide, PRICEGROSS becomes shown and 95 wide. If the outgoing half is already Never,
        // there is nothing to carry over, and a repeated call leaves the layout as it is.
        if (aus.visibility != ui::ColumnVisibility::Never) {
            an.visibility = aus.visibility;
            an.width = aus.width;
        }
        aus.visibility = ui::ColumnVisibility::Never;
    };
    umschalten("PRICENET", "PRICEGROSS");
    umschalten("PRICENET_AD", "PRICEGROSS_AD");
    umschalten("TOTALNET", "TOTALGROSS");
    umschalten("TOTALNET_AD", "TOTALGROSS_AD");
    view->applyColumns();
}

// ------------------------------------------------------------------------------ context

TDataModuleVorgaenge& TFrameVorgangsPositionenBearbeiten::engine() const
{
    return *DataModuleVorgaenge;
}

// The transaction owned by the engine. The lines, headers and checks of this frame go through it
// so that they see each other's uncommitted changes and fall under the same savepoint.
fb::Transaction& TFrameVorgangsPositionenBearbeiten::transaktion() const
{
    return engine().IB_TransactionVorgang;
}

// The header the user is working on, as given by the engine's current data source, with the order
// header as fallback when no data set is attached. Price kind and VAT rates come from here, so it
// need not be the same query as auftragskopf().
fb::Query& TFrameVorgangsPositionenBearbeiten::kopf() const
{
    fb::Query* k = engine().wwDataSourceAktuellerVorgangskopf.DataSet();
    return k ? *k : engine().IBOQueryMOV_ORDERS;
}

// Returns the order header standing on auftragID_, reloading it if it is closed, empty or on
// another order. Although const, it may thus post and reopen an engine query; a reference held
// from before such a call can then show a different record.
fb::Query& TFrameVorgangsPositionenBearbeiten::auftragskopf() const
{
    fb::Query& a = engine().IBOQueryMOV_ORDERS;
    if (!a.active() || a.isEmpty() || a.fieldByName(S("ID")).asInteger() != auftragID_) {
        // Pending changes have to be posted before close, as the query is about to be reused for
        // another ID.
        buchen(a);
        a.close();
        a.paramByName(S("ID")).setInteger(auftragID_);
        a.open();
    }
    return a;
}

// Without an open header the answer is false, so prices are treated as net.
bool TFrameVorgangsPositionenBearbeiten::brutto() const
{
    fb::Query& k = kopf();
    return k.active() && !k.isEmpty() && ganzzahl(k, "PRICEKIND") == 1;
}

// Percentage for a line's VATCODE: 1 and 2 pick the two rates stored in the header, anything else
// gives 0. With umrechnen set, a customer free of VAT gets 0 for each code; without it the
// header's rate is returned even for him.
double TFrameVorgangsPositionenBearbeiten::mwstSatz(int code, bool umrechnen) const
{
    // a customer free of VAT pays no VAT: his prices are net prices whatever the entry
    if (umrechnen && engine().KundeMwstFrei)
        return 0;
    fb::Query& k = kopf();
    if (!k.active() || k.isEmpty())
        return 0;
    if (code == 1)
        return zahl(k, "VAT1PERC");
    if (code == 2)
        return zahl(k, "VAT2PERC");
    return 0;
}

// Any setting other than the exact text "VAT2" means code 1, so an absent or misspelt setting
// still yields a usable code.
int TFrameVorgangsPositionenBearbeiten::standardMwstCode() const
{
    return StandardMwStSatzText == QLatin1String("VAT2") ? 2 : 1;
}

QString TFrameVorgangsPositionenBearbeiten::preisformat() const
{
    const QString f = Global->Anwendungsparameter->Preisformat;
    return f.isEmpty() ? S("#,##0.00 €") : f;
}

// Orders keep their grid layout apart from the other document kinds, because they offer extra
// columns such as DELDATE. The name depends on Vorgangsart at the time of the call, so the kind
// must not change between Aktivieren and Deaktivieren or the layout would be saved under the wrong
// name.
QString TFrameVorgangsPositionenBearbeiten::einstellungsDatei() const
{
    QString ordner = Global->Pfade->Settings;
    if (!ordner.isEmpty() && !ordner.endsWith(QLatin1Char('/')))
        ordner += QLatin1Char('/');
    return ordner
        + (engine().Vorgangsart == vaAuftrag ? S("GridFrameVorgangsPositionenBearbeitenAuftrag.INI")
                                             : S("GridFrameVorgangsPositionenBearbeiten.INI"));
}

// ------------------------------------------------------------------------------ activation

void TFrameVorgangsPositionenBearbeiten::Aktivieren()
{
    // Prepares the frame for the document the engine currently holds. aktiv_ stays false for
    // almost all of it so that opening queries and filling boxes sets off no calculation. The
    // engine must already know Vorgangsart, AuftragID and the customer's data.
    ui::WaitCursor sanduhr;
    TDataModuleVorgaenge& e = engine();
    const TAnwendungsparameter& p = *Global->Anwendungsparameter;
    typeAheadGemerkt_ = false;
    typeAheadPraefix_.clear();
    kopierteZeile_ = QVariant();
    ActionKopierenEinfuegen->setEnabled(false);
    CheckBoxArtikellisteEinblenden->setVisible(p.ArtikellisteAusblenden());
    LabelLagerbestand->clear();
    LabelLagerbestand->setVisible(p.ArtikellisteLagerbestaende());
    LabelFormelfehler->clear();
    // Forgets the article whose stock was last shown; otherwise ArtikelBestaendeSetzen would skip
    // the same article in the next document and leave the cleared label empty.
    zuletztGezeigterArtikel_ = -1;

    // settings of the grid
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    const QString ini = einstellungsDatei();
    // The stored layout comes first. The rules for price kind, delivery date, edition and user
    // fields follow it and may overrule what it says about visibility.
    ui::LayoutStore::restore(*view, ini);
    zeilenHoehe_ = iniZahl(ini, "OptionsView", "DataRowHeight", kStandardZeilenhoehe);
    anzahlZeilen_ = iniZahl(ini, "TempZeilen", "AnzahlZeilen", kStandardAnzahlZeilen);
    // An entry other than "0", including an absent one, switches the list on. Where the option to
    // hide the list is not offered, the box is forced on, since the user would have no means of
    // switching it back.
    if (CheckBoxArtikellisteEinblenden->isVisibleTo(this) || p.ArtikellisteAusblenden())
        CheckBoxArtikellisteEinblenden->setChecked(
            ReadINI(ini, S("Artikelliste"), S("ArtikellisteEinblenden")) != S("0"));
    else
        CheckBoxArtikellisteEinblenden->setChecked(true);
    ActionAutoSpaltenbreite->setChecked(view->header()->stretchLastSection());

    // modes
    auftragID_ = e.AuftragID;
    angebotAuftragModus_ = e.Vorgangsart == vaAngebot || e.Vorgangsart == vaAuftrag;
    rechnungModus_ = e.Vorgangsart == vaRechnung;

    // price kind, formats, VAT choices, user fields
    fb::Query& k = kopf();
    ComboBoxPreisart->setCurrentIndex(brutto() ? 1 : 0);
    preisSpaltenSetzen();
    for (const char* f : kGeldFelder)
        if (ui::GridColumn* c = view->column(S(f))) {
            c->displayFormat = preisformat();
            // Selects PRICENET, PRICEGROSS, their _AD counterparts and DISCOUNT. PURCHASEPRICE
            // does not begin with "PRICE" and is left out, as are the totals.
            c->roundCents = QByteArray(f).startsWith("PRICE") || QByteArray(f) == "DISCOUNT";
        }
    if (ui::GridColumn* c = view->column(S("VATCODE"))) {
        // The cell stores the code and shows the rate behind it. The list is built from the header
        // once per activation, so rates changed in the header later are not reflected here until
        // the next one.
        c->valueList = { { 0, rtl::FormatFloat(S("0.00 %"), 0) },
            { 1, rtl::FormatFloat(S("0.00 %"), k.active() ? zahl(k, "VAT1PERC") : 0) },
            { 2, rtl::FormatFloat(S("0.00 %"), k.active() ? zahl(k, "VAT2PERC") : 0) } };
    }
    if (ui::GridColumn* c = view->column(S("DISCPERC")))
        c->displayFormat = S("0.0%");
    // A delivery date makes sense for orders alone. There the column becomes at least offered,
    // while a stored choice to show it is kept; elsewhere it is removed altogether.
    if (ui::GridColumn* c = view->column(S("DELDATE")))
        c->visibility = e.Vorgangsart == vaAuftrag
            ? (c->visibility == ui::ColumnVisibility::Never ? ui::ColumnVisibility::Offered : c->visibility)
            : ui::ColumnVisibility::Never;
    if (Global->Frontend->Edition == kEditionOhneKalkulation) {
        formelArtikelVorhanden_ = false;
        for (const char* f : { "PURCHASEPRICE", "TOTALGROSSPROFIT", "AMOUNT" })
            if (ui::GridColumn* c = view->column(S(f)))
                c->visibility = ui::ColumnVisibility::Never;
    } else {
        fb::Statement anzahl(DataModuleMain->IB_ConnectionMain, &transaktion());
        anzahl.setSql(S("SELECT COUNT(ID) AS ANZAHL FROM  BAS_ARTICLES WHERE ((INPUTQUESTION1>0) OR (INPUTQUESTION2>0) "
                        "OR (INPUTQUESTION3>0) OR (INPUTQUESTION4>0) OR (INPUTQUESTION5>0))"));
        anzahl.execute();
        formelArtikelVorhanden_ = anzahl.hasRow() && anzahl.fields(0).asInteger() > 0;
    }
    // aktiv_ is raised for this one call because spaltenAnlegen returns early without it. It has
    // to drop again straight away, as the data sets below are still to be reopened.
    aktiv_ = true; // the user-field captions read in the document transaction
    spaltenAnlegen();
    aktiv_ = false;

    // the data sets move onto the document transaction
    for (fb::Query* q : { IBOQueryMOV_ORDERS_POSITIONS_Neukern, IBOQueryArtikelnummerLookup, IBOQuerySUP_ARTICLES_UNITS,
             neukernTemp_.get() })
        q->setTransaction(&transaktion());

    // the article list with its categories, the units
    const bool linux = p.LinuxDBServer();
    IBOQueryArtikelnummerLookup->close();
    // Without the Linux server setting, the description is cut to 1024 by a database function;
    // with it, the field is read in full. artikelnummerGeaendert copies descriptions, prices and
    // input values from this result, so a column removed here is also missing there.
    IBOQueryArtikelnummerLookup->setSql(S("select BAS_ARTICLES.ID, BAS_ARTICLES.ARTNO, ")
        + (linux ? S("BAS_ARTICLES.DESCRIPTION") : S("f_blobleft(BAS_ARTICLES.DESCRIPTION, 1024) as DESCRIPTION"))
        + S(", BAS_ARTICLES.VATCODE, BAS_ARTICLES.UNITCODE, BAS_ARTICLES.NO_DISCOUNT, "
            "BAS_ARTICLES.INPUTLABEL1, BAS_ARTICLES.INPUTLABEL2, BAS_ARTICLES.INPUTLABEL3, BAS_ARTICLES.INPUTLABEL4, "
            "BAS_ARTICLES.INPUTLABEL5, BAS_ARTICLES.INPUTQUESTION1, BAS_ARTICLES.INPUTQUESTION2, "
            "BAS_ARTICLES.INPUTQUESTION3, BAS_ARTICLES.INPUTQUESTION4, BAS_ARTICLES.INPUTQUESTION5, "
            "BAS_ARTICLES.INPUTVALUE1, BAS_ARTICLES.INPUTVALUE2, BAS_ARTICLES.INPUTVALUE3, BAS_ARTICLES.INPUTVALUE4, "
            "BAS_ARTICLES.INPUTVALUE5, BAS_ARTICLES.FORMULAR, BAS_ARTICLES.PURCHASEPRICE, BAS_ARTICLES.INDIVIDUAL1, "
            "BAS_ARTICLES.INDIVIDUAL2, BAS_ARTICLES.INDIVIDUAL3, BAS_ARTICLES.INDIVIDUAL4, BAS_ARTICLES.INDIVIDUAL5, "
            "BAS_ARTICLES.WEIGHT, BAS_ARTICLES.VOLUME, BAS_ARTICLES.STOCKKIND, SUP_ARTCATEGORIES.ID as KATEGORIEID, "
            "SUP_ARTCATEGORIES.LABEL from BAS_ARTICLES left join SUP_ARTCATEGORIES on "
            "BAS_ARTICLES.ARTCATEGORY=SUP_ARTCATEGORIES.ID WHERE (BAS_ARTICLES.ID > 0) AND ((ARTKIND=0) OR (ARTKIND "
            "IS NULL) OR (ARTKIND=-1)) AND ((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or (BAS_ARTICLES.ARCHIV is null)) "
            "order by BAS_ARTICLES.ARTNO Collate DE_DE"));
    IBOQueryArtikelnummerLookup->paramByName(S("ARCHIVIERT")).setInteger(ArchivAnzeigeModus);
    {
        // Refilling the box would otherwise emit an index change for the first entry added.
        // Articles without a category produce a null label through the left join, and those are
        // skipped in the loop.
        const QSignalBlocker still(ComboBoxArtikelKategorien);
        ComboBoxArtikelKategorien->clear();
        ComboBoxArtikelKategorien->addItem(uFrameVorgangsPositionenBearbeiten::AlleKategorien());
        fb::Cursor c(DataModuleMain->IB_ConnectionMain);
        c.setSql(
            S("select SUP_ARTCATEGORIES.ID, SUP_ARTCATEGORIES.LABEL from BAS_ARTICLES left join SUP_ARTCATEGORIES "
              "on BAS_ARTICLES.ARTCATEGORY=SUP_ARTCATEGORIES.ID WHERE (BAS_ARTICLES.ID > 0) AND "
              "((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or (BAS_ARTICLES.ARCHIV is null)) group by SUP_ARTCATEGORIES.ID, "
              "SUP_ARTCATEGORIES.LABEL order by SUP_ARTCATEGORIES.LABEL"));
        c.paramByName(S("ARCHIVIERT")).setInteger(ArchivAnzeigeModus);
        for (c.open(); !c.eof(); c.next())
            if (!c.fieldByName(S("LABEL")).isNull())
                ComboBoxArtikelKategorien->addItem(c.fieldByName(S("LABEL")).asString());
        c.close();
        ComboBoxArtikelKategorien->setCurrentIndex(0);
        RzEditSucheingabe->clear();
    }
    IBOQueryArtikelnummerLookup->setFilter(QString());
    IBOQueryArtikelnummerLookup->setFiltered(false);
    IBOQueryArtikelnummerLookup->open();
    IBOQuerySUP_ARTICLES_UNITS->close();
    IBOQuerySUP_ARTICLES_UNITS->open();
    if (ui::GridColumn* c = view->column(S("UNITCODE"))) {
        c->valueList.clear();
        // Code 0 stands for no unit and shows an empty text. Blank lines and free article numbers
        // are given this code, so the entry must stay in the list.
        c->valueList.push_back({ 0, QString() });
        for (IBOQuerySUP_ARTICLES_UNITS->first(); !IBOQuerySUP_ARTICLES_UNITS->eof();
             IBOQuerySUP_ARTICLES_UNITS->next())
            c->valueList.push_back(
                { ganzzahl(*IBOQuerySUP_ARTICLES_UNITS, "ID"), text(*IBOQuerySUP_ARTICLES_UNITS, "LABEL") });
    }
    view->applyColumns();

    // blank lines: the old ones go, AnzahlZeilen + 1 new ones below the lines
    leereZeilenLoeschen();
    LeereZeilenAnfuegen(anzahlZeilen_ + 1);

    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    q.close();
    q.paramByName(S("ORDERID")).setInteger(auftragID_);
    q.open();
    PanelArtikelliste->hide();
    geaendert_ = false;
    // Opening the query may already have scrolled and stored the first line's ID while aktiv_ was
    // false. Resetting it makes the next scroll count as a move to another line, so that the line
    // gets initialised.
    fokusZeile_ = QVariant();
    aktiv_ = true;
    view->setMinimumHeight(0);
    for (int r = 0; r < view->viewRowCount(); ++r)
        view->setRowHidden(r, QModelIndex(), false);
    if (q.rowCount() > 1)
        q.moveTo(1);
    q.moveTo(0);
    // Called directly in case the scroll events did not reach the first line as a change of line.
    // A second run does no harm: once the line's total is 0 instead of null, the block with the
    // defaults is skipped.
    zeileInitialisieren();
    GesamtwertBerechnen();

    if (!p.ArtikelTextSucheVorgaenge()) {
        RzEditSucheingabe->hide();
        PanelArtikelliste->findChild<QLabel*>(S("LabelSuche"))->hide();
    }
    // Set last, so that going back to it in Deaktivieren returns to the document as it was
    // prepared here, not to the state before Aktivieren.
    e.SavepointSetzen(S("RPos"));
}

// ------------------------------------------------------------------------------ deactivation

unsigned char TFrameVorgangsPositionenBearbeiten::Deaktivieren()
{
    // Ends the editing and returns 1 if the lines were changed, 0 if not, and 255 after an error.
    // In the error case the user has been told and the work since the savepoint is taken back, so
    // a caller should not treat 255 as a change to be saved.
    ui::WaitCursor sanduhr;
    TDataModuleVorgaenge& e = engine();
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    unsigned char ergebnis = 255;
    try {
        // Switches the field and scroll handlers off first, so that closing the data sets does not
        // initialise lines or recompute totals.
        aktiv_ = false;
        blinken_->stop();
        const QString ini = einstellungsDatei();
        ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
        ui::StoreOptions optionen;
        optionen.autoWidth = ActionAutoSpaltenbreite->isChecked();
        ui::LayoutStore::store(*view, ini, optionen);
        WriteINI(ini, S("OptionsView"), S("DataRowHeight"), QString::number(zeilenHoehe_));
        // Derives the number of blank lines for next time from the height of the grid: 600 pixels
        // at 30 per row give 20, stored as 21. The tests against zero height and for at least one
        // row keep the stored number at 2 or more.
        const int sichtbar = zeilenHoehe_ > 0 ? view->viewport()->height() / zeilenHoehe_ : 0;
        WriteINI(ini, S("TempZeilen"), S("AnzahlZeilen"), QString::number(std::max(sichtbar, 1) + 1));
        WriteINI(ini, S("Artikelliste"), S("ArtikellisteEinblenden"),
            CheckBoxArtikellisteEinblenden->isChecked() ? S("1") : S("0"));

        // The open line must be posted before the blanks are deleted, because the delete statement
        // judges lines by what the database holds.
        if (q.active())
            buchen(q);
        // The sequence is fixed: remove blanks, append one line if none is left, then number.
        // Numbering earlier would count lines that are about to disappear.
        leereZeilenLoeschen();
        {
            fb::Statement anzahl(DataModuleMain->IB_ConnectionMain, &transaktion());
            anzahl.setSql(S("select count(*) from MOV_ORDERS_POSITIONS where ORDERID = :ORDERID"));
            anzahl.paramByName(S("ORDERID")).setInteger(auftragID_);
            anzahl.execute();
            if (anzahl.fields(0).asInteger() == 0) {
                // a document always keeps one line
                LeereZeilenAnfuegen(1);
                geaendert_ = true;
            }
        }
        AuftragspositionenNummerieren(auftragID_, transaktion());
        q.close();
        IBOQueryArtikelnummerLookup->close();
        IBOQuerySUP_ARTICLES_UNITS->close();
        buchen(auftragskopf());
        if (rechnungModus_) {
            buchen(e.IBOQueryMOV_INVOICES);
            // The invoice's own lines are produced anew only after a change. Both headers are
            // posted by then, because GesamtwertBerechnen merely puts them into edit state and
            // writes the totals.
            if (geaendert_)
                rechnungPositionenErzeugen();
        }
        ergebnis = geaendert_ ? 1 : 0;
    } catch (const std::exception& fehler) {
        const QString text = QString::fromUtf8(fehler.what());
        try {
            // The open edit is dropped before the query is closed, so that closing does not try to
            // save the line that may have caused the error. A second failure here is swallowed in
            // order that the user still sees the first message.
            if (q.active() && q.state() != fb::DataSetState::Browse)
                q.cancel();
            q.close();
            e.SavepointZuruecksetzen(S("RPos"));
        } catch (const std::exception&) {
            // the message below tells the user; the document transaction decides the rest
        }
        ui::showMessage({ ui::Icon::Error, QString(),
            S("Es ist ein Fehler bei der Bearbeitung der Positionen aufgetreten. Änderungen wurden verworfen! : ")
                + text,
            ui::buttons(ui::Ok) });
        ergebnis = 255;
    }
    try {
        // Reached on success and after an error alike, so the savepoint name is free again for the
        // next activation.
        e.SavepointFreigeben(S("RPos"));
    } catch (const std::exception&) {
        // a savepoint that is gone already needs no release
    }
    typeAheadGemerkt_ = false;
    typeAheadPraefix_.clear();
    return ergebnis;
}

// Works on the table directly and knows nothing of the grid's query. While that query is open, its
// rows would no longer match the table, so the callers run this before opening it or after
// posting, shortly before closing.
void TFrameVorgangsPositionenBearbeiten::leereZeilenLoeschen()
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
    s.setSql(S(kLeereZeilenLoeschen));
    s.paramByName(S("ORDERID")).setInteger(auftragID_);
    s.execute();
}

// Fills a row appended through neukernTemp_. The article fields and totals stay null on purpose:
// that null total is how zeileInitialisieren later recognises a line that has not been touched.
void TFrameVorgangsPositionenBearbeiten::neueZeile(fb::Query& q)
{
    fb::Statement hoechste(DataModuleMain->IB_ConnectionMain, &transaktion());
    hoechste.setSql(S("select max(POSID) as MAXID from MOV_ORDERS_POSITIONS where ORDERID=:ORDERID"));
    hoechste.paramByName(S("ORDERID")).setInteger(auftragID_);
    hoechste.execute();
    const int pos = hoechste.hasRow() && !hoechste.fields(0).isNull() ? hoechste.fields(0).asInteger() + 1 : 1;
    setzen(q, "POSID", pos);
    setzen(q, "LOCATION", Global->Location->ID);
    setzen(q, "ORDERNO", engine().AuftragNr);
    setzen(q, "DELCOMPLETE", 0);
    setzen(q, "TMPAMOUNT", 1);
    setzen(q, "TMPSELECT", 0);
    setzen(q, "EDITUSER", Global->User->ID);
    setzen(q, "EDITDATE", QDateTime::currentDateTime());
    setzen(q, "ORDERID", auftragID_);
}

// Appends the given number of blank lines behind the last one; zero or less does nothing. Each row
// is posted before the next is appended, since neueZeile looks up the highest stored POSID and two
// unposted rows would get the same number.
void TFrameVorgangsPositionenBearbeiten::LeereZeilenAnfuegen(int anzahl)
{
    fb::Query& t = *neukernTemp_;
    t.close();
    t.paramByName(S("ORDERID")).setInteger(auftragID_);
    t.open();
    for (int i = 0; i < anzahl; ++i) {
        t.append();
        t.post();
    }
    t.close();
}

// ------------------------------------------------------------------------------ rows

void TFrameVorgangsPositionenBearbeiten::zeileInitialisieren()
{
    // Runs when another line receives the focus. It notes the article number for a later
    // comparison, locks columns of delivered order lines, and gives an untouched line its defaults
    // so that the user can start typing. During batch work (beschaeftigt_) it does nothing.
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    if (!aktiv_ || beschaeftigt_ || !q.active() || q.recNo() < 0)
        return;
    TDataModuleVorgaenge& e = engine();
    vorigeArtikelnummer_ = feld(q, "ARTNO").value();
    LabelFormelfehler->clear();

    // delivered order lines keep their article, prices and terms
    if (e.Vorgangsart == vaAuftrag) {
        const bool geliefert = zahl(q, "DELAMOUNT") != 0;
        // The flag belongs to the column, not to the cell, so it has to be set anew for each
        // focused line, in both directions. A delivered line locks the columns, and the next
        // undelivered one opens them again.
        for (const char* f : { "ARTNO", "ARTDESCR", "CUSTARTNO", "DISCPERC", "PRICENET", "PRICEGROSS", "UNITCODE",
                 "PURCHASEPRICE", "VATCODE", "DELDATE" })
            if (ui::GridColumn* c = cxGridPositionsBearbeitungDBTableView1->column(S(f)))
                c->readOnly = geliefert;
    }

    const char* summe = brutto() ? "TOTALGROSS" : "TOTALNET";
    // A null total together with empty number and text marks an untouched line. The defaults set
    // the total to 0, so the line is not filled a second time; vorDemBuchen uses just this
    // difference to turn an abandoned line back into a blank one.
    if (feld(q, summe).isNull() && text(q, "ARTDESCR").isEmpty() && text(q, "ARTNO").isEmpty()) {
        {
            // Without the lock, each assignment below would fire its field event and calculate
            // with a half-filled line. The braces end the lock before PreiseBerechnen, which
            // returns at once while it is held.
            Schalter sperre(rechenSperre_);
            bearbeiten(q);
            setzen(q, "LOCATION", Global->Location->ID);
            setzen(q, "ORDERNO", e.AuftragNr);
            setzen(q, "INPUTAMOUNT", 1);
            for (const char* f : { "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
                setzen(q, f, 0);
            setzen(q, "AMOUNT", 1);
            setzen(q, "UNITCODE", 0);
            setzen(q, brutto() ? "PRICEGROSS" : "PRICENET", 0);
            if (zahl(q, "DISCPERC") <= 0 && e.KundeRabatt > 0)
                setzen(q, "DISCPERC", e.KundeRabatt);
            setzen(q, "DISCOUNT", 0);
            setzen(q, "DELAMOUNT", 0);
            setzen(q, "DELINPUTAMOUNT", 0);
            fb::Query& a = auftragskopf();
            if (!feld(a, "DELDATE").isNull())
                setzen(q, "DELDATE", feld(a, "DELDATE").value());
            setzen(q, "DELCOMPLETE", 0);
            setzen(q, summe, 0);
            setzen(q, "TMPAMOUNT", 1);
            setzen(q, "TMPSELECT", 0);
            setzen(q, "EDITUSER", Global->User->ID);
            setzen(q, "EDITDATE", QDateTime::currentDateTime());
            setzen(q, "PURCHASEPRICE", 0);
            setzen(q, "TOTALGROSSPROFIT", 0);
            setzen(q, "WEIGHTSINGLE", 0);
            setzen(q, "VOLUMESINGLE", 0);
            // recNo counts from 0 and positions from 1, so the first line gets 1.
            setzen(q, "POSID", q.recNo() + 1);
            setzen(q, "VATCODE", standardMwstCode());
        }
        PreiseBerechnen();
    }
    ArtikelBestaendeSetzen(ganzzahl(q, "ARTID"));
}

// Last step before a line is written: it binds the line to the order, sets number and delivery
// state, and empties lines the user merely passed through. It writes to the record being posted
// and must not post or move the query itself.
void TFrameVorgangsPositionenBearbeiten::vorDemBuchen(fb::Query& q)
{
    setzen(q, "ORDERID", auftragID_);
    setzen(q, "ORDERNO", engine().AuftragNr);
    // During batch work POSID is left alone so that the code doing that work can assign numbers
    // itself. Otherwise a line being inserted takes its place from insertPosition, as it has no
    // row of its own yet.
    if (!beschaeftigt_) {
        const int pos = q.state() == fb::DataSetState::Insert ? q.insertPosition() : q.recNo();
        setzen(q, "POSID", pos + 1);
    }
    if (angebotAuftragModus_) {
        const double geliefert = zahl(q, "DELAMOUNT");
        // Complete means something was delivered and it equals the ordered amount: 5 of 5 gives 1,
        // 3 of 5 gives 0, and 0 of 0 gives 0 as well.
        setzen(q, "DELCOMPLETE", geliefert > 0 && zahl(q, "AMOUNT") == geliefert ? 1 : 0);
    }
    geaendert_ = true;
    const char* summe = brutto() ? "TOTALGROSS" : "TOTALNET";
    if (!feld(q, summe).isNull() && text(q, "ARTDESCR").isEmpty() && text(q, "ARTNO").isEmpty()) {
        // a line without article and text is a blank line again
        {
            Schalter sperre(rechenSperre_);
            // Clears to null rather than to 0, so that the line again meets the test for an
            // untouched line and ARTDESCR is null as the delete statement for blanks demands.
            // ARTNO may stay an empty string, as that statement accepts both.
            for (const char* f :
                { "INPUTAMOUNT", "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5", "AMOUNT",
                    "UNITCODE", "ARTDESCR", "CUSTARTNO", "PRICENET", "PRICEGROSS", "PRICENET_AD", "PRICEGROSS_AD",
                    "DISCPERC", "TOTALNET_AD", "TOTALGROSS_AD", "TOTALGROSSPROFIT", "DELAMOUNT", "DELDATE", "DISCOUNT",
                    "VATCODE", "PURCHASEPRICE", "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4",
                    "INDIVIDUAL5", "WEIGHTSINGLE", "VOLUMESINGLE", "TOTALNET", "TOTALGROSS" })
                feld(q, f).clear();
        }
        // Returns at the price that has just been cleared, so the emptied fields stay null.
        PreiseBerechnen();
    }
}

// Totals are refreshed after the post because they are summed from the stored lines. Batch work
// posts many lines and has to call for the totals itself once it is done.
void TFrameVorgangsPositionenBearbeiten::nachDemBuchen()
{
    if (aktiv_ && !beschaeftigt_)
        GesamtwertBerechnen();
}

// ------------------------------------------------------------------------------ field changes

void TFrameVorgangsPositionenBearbeiten::feldEreignisseBinden()
{
    // Connects the grid's query with the calculation. Each handler tests aktiv_ and the locks, so
    // writing a field from code has the same effect as typing unless a lock is held. Which lock is
    // used matters: rechenSperre_ silences all field handlers, mengeWirdZurueckgesetzt_ only those
    // for quantities.
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    q.beforePost = [this](fb::Query& d) {
        if (aktiv_)
            vorDemBuchen(d);
    };
    q.afterPost = [this](fb::Query& d) {
        // the posted number is the line's number from now on (Esc goes back to it)
        vorigeArtikelnummer_ = feld(d, "ARTNO").value();
        nachDemBuchen();
    };
    q.afterDelete = [this](fb::Query&) {
        if (aktiv_)
            geaendert_ = true;
        nachDemBuchen();
    };
    // a post scrolls to the row it posted: only a move to another line initialises
    q.afterScroll = [this](fb::Query& d) {
        // The ID is compared, not the row number, since rows can shift when lines are inserted or
        // removed while the same line keeps the focus.
        const QVariant id = d.recNo() >= 0 ? feld(d, "ID").value() : QVariant();
        if (id == fokusZeile_)
            return;
        fokusZeile_ = id;
        zeileInitialisieren();
    };

    const auto leer = [](fb::Query& d) { return text(d, "ARTNO").isEmpty() && text(d, "ARTDESCR").isEmpty(); };
    q.setFieldChange(S("ARTNO"), [this](fb::Query&, fb::Field) {
        if (aktiv_ && !rechenSperre_)
            artikelnummerGeaendert();
    });
    q.setFieldChange(S("INPUTAMOUNT"), [this](fb::Query&, fb::Field) {
        if (aktiv_ && !rechenSperre_ && !mengeWirdZurueckgesetzt_)
            eingabemengeGeaendert(false);
    });
    for (const char* f : { "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
        q.setFieldChange(S(f), [this](fb::Query&, fb::Field) {
            if (aktiv_ && !rechenSperre_ && !mengeWirdZurueckgesetzt_)
                eingabemengeGeaendert(true);
        });
    // the quantity before a change (for the refusal below the delivered one)
    auto alteMenge = std::make_shared<double>(0);
    q.setFieldValidate(S("AMOUNT"),
        [alteMenge](fb::Query&, fb::Field f, const QVariant&) { *alteMenge = f.isNull() ? 0 : f.asDouble(); });
    q.setFieldChange(S("AMOUNT"), [this, alteMenge](fb::Query&, fb::Field) {
        if (aktiv_ && !rechenSperre_ && !mengeWirdZurueckgesetzt_)
            mengeGeaendert(*alteMenge);
    });
    // Builds the handler for one half of the price pair. Only the half that matches the document's
    // price kind starts a calculation; the other is its result. Lines without number and text are
    // ignored, so that defaults and clearing cause no work.
    const auto preisFeld = [this, leer](bool fuerBrutto) {
        return [this, leer, fuerBrutto](fb::Query& d, fb::Field f) {
            if (!aktiv_ || rechenSperre_ || leer(d))
                return;
            // An emptied price becomes 0, because PreiseBerechnen stops at null and the old totals
            // would remain. The lock keeps this assignment from calling the handler again.
            if (f.isNull()) {
                Schalter sperre(rechenSperre_);
                f.setDouble(0);
            }
            if (brutto() == fuerBrutto)
                PreiseBerechnen();
        };
    };
    q.setFieldChange(S("PRICENET"), preisFeld(false));
    q.setFieldChange(S("PRICEGROSS"), preisFeld(true));
    for (const char* name : { "DISCPERC", "PURCHASEPRICE" })
        q.setFieldChange(S(name), [this, leer](fb::Query& d, fb::Field f) {
            if (!aktiv_ || rechenSperre_ || leer(d))
                return;
            if (f.isNull()) {
                Schalter sperre(rechenSperre_);
                f.setDouble(0);
            }
            PreiseBerechnen();
        });
    // Unlike the price handlers, this one does not test for an empty line.
    q.setFieldChange(S("VATCODE"), [this](fb::Query&, fb::Field) {
        if (aktiv_ && !rechenSperre_)
            PreiseBerechnen();
    });
}

// Article prices are held net. In a gross document, 100 net at 19 percent become (19 + 100) * 100
// / 100 = 119; for a customer free of VAT the rate is 0 and the price stays 100.
double TFrameVorgangsPositionenBearbeiten::artikelpreisInPreisart(double netto, int mwstCode) const
{
    if (!brutto())
        return netto;
    // the rates of the document's header, which the line is computed with too
    return (mwstSatz(mwstCode, true) + 100) * netto / 100;
}

// Takes over an article after its number was entered. If the number is found in the article list,
// the line's data, quantity, price and discount come from there; otherwise the text is kept as a
// free number and the article data are cleared. Both ways end in one calculation of the line.
void TFrameVorgangsPositionenBearbeiten::artikelnummerGeaendert()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    TDataModuleVorgaenge& e = engine();
    const QString nummer = text(q, "ARTNO");
    const int alterArtikel = ganzzahl(q, "ARTID");
    // Positioning alone is not proof, since the cursor may stand on a neighbouring number. The
    // comparison accepts a different case but no partial match, so an incomplete number is treated
    // as a free one.
    const bool gefunden = !nummer.trimmed().isEmpty() && ArtikellistePositionieren(nummer)
        && text(*IBOQueryArtikelnummerLookup, "ARTNO").compare(nummer, Qt::CaseInsensitive) == 0;

    // The check stands last because it has a side effect: with mode 2 it deletes a purchase advice
    // that has not been ordered yet. The tests before it limit that to lines whose article really
    // changes. Result 1 means goods are already on order, and the user must confirm.
    if (alterArtikel > 0 && vorigeArtikelnummer_.toString() != nummer && bestellvorschlagPruefen(2) == 1) {
        if (ui::showMessage({ ui::Icon::Question, S("Artikel ändern..."),
                S("Basierend auf dieser Position wurde ein Bestellvorschlag erzeugt, aus dem bereits eine Bestellung "
                  "erstellt wurde.\n\rDurch die Änderung des Artikels würde die bestellte Anzahl der tatsächlich "
                  "benötigten Anzahl nicht mehr entsprechen,\n\rso dass Sie die Bestellung ggf. anpassen "
                  "müssen.\n\r\n\rSoll die Änderung trotzdem durchgeführt werden?"),
                ui::buttons(ui::Yes, ui::No) })
            != ui::Yes) {
            // Under the lock the restored number does not start this method again, and the line's
            // other fields are still those of the old article, as nothing has been copied yet.
            Schalter sperre(rechenSperre_);
            setzen(q, "ARTNO", vorigeArtikelnummer_);
            return;
        }
    }

    {
        // One lock spans the whole takeover so that the many assignments do not each trigger a
        // calculation. It must end before PreiseBerechnen below, which does nothing while it is
        // held.
        Schalter sperre(rechenSperre_);
        if (gefunden) {
            fb::Query& a = *IBOQueryArtikelnummerLookup;
            setzen(q, "ARTID", feld(a, "ID").value());
            setzen(q, "ARTDESCR", feld(a, "DESCRIPTION").value());
            setzen(q, "VATCODE", feld(a, "VATCODE").value());
            for (const char* f : { "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
                setzen(q, f, zahl(a, f));
            setzen(q, "UNITCODE", feld(a, "UNITCODE").value());
            setzen(q, "PURCHASEPRICE", zahl(a, "PURCHASEPRICE"));
            for (const char* f : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" })
                setzen(q, f, feld(a, f).value());
            setzen(q, "WEIGHTSINGLE", zahl(a, "WEIGHT"));
            setzen(q, "VOLUMESINGLE", zahl(a, "VOLUME"));
            QString fehler;
            const double menge = e.MengenVerechnen(ganzzahl(q, "ARTID"), zahl(q, "INPUTAMOUNT"),
                { zahl(q, "INPUTVALUE1"), zahl(q, "INPUTVALUE2"), zahl(q, "INPUTVALUE3"), zahl(q, "INPUTVALUE4"),
                    zahl(q, "INPUTVALUE5") },
                &fehler);
            LabelFormelfehler->setText(fehler.isEmpty() ? QString() : S("Formel: ") + fehler);
            if (fehler.isEmpty())
                setzen(q, "AMOUNT", menge);
            // Quantity and VAT code have to be in the line already: the price is asked for with
            // the quantity, and its conversion to gross uses the code. mengeGeaendert does not run
            // under the lock, hence the price is fetched here.
            const double preis = e.ArtikelPreisHolen(ganzzahl(q, "ARTID"), e.KundeID, zahl(q, "AMOUNT"));
            setzen(q, brutto() ? "PRICEGROSS" : "PRICENET", artikelpreisInPreisart(preis, ganzzahl(q, "VATCODE")));
            feld(q, "DISCOUNT").clear();
            // The customer's discount applies unless the article is excluded from discounts by
            // NO_DISCOUNT = 1.
            setzen(q, "DISCPERC", ganzzahl(a, "NO_DISCOUNT") == 1 ? 0.0 : e.KundeRabatt);
        } else {
            // a free article number: the text stays, the article data go
            feld(q, "ARTID").clear();
            feld(q, "ARTDESCR").clear();
            for (const char* f : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5",
                     "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
                feld(q, f).clear();
            setzen(q, "UNITCODE", 0);
            setzen(q, "VATCODE", standardMwstCode());
            for (const char* f :
                { brutto() ? "PRICEGROSS" : "PRICENET", "PURCHASEPRICE", "WEIGHTSINGLE", "VOLUMESINGLE" })
                feld(q, f).clear();
            setzen(q, "DISCPERC", e.KundeRabatt);
        }
    }
    PreiseBerechnen();
    ArtikelBestaendeSetzen(ganzzahl(q, "ARTID"));
}

// Turns the typed quantity and the five input values into AMOUNT by way of the engine. Writing
// AMOUNT then fires mengeGeaendert, which looks after price and discount, so nothing is calculated
// here directly.
void TFrameVorgangsPositionenBearbeiten::eingabemengeGeaendert(bool eingabeWert)
{
    (void)eingabeWert;
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    QString fehler;
    const double menge = engine().MengenVerechnen(ganzzahl(q, "ARTID"), zahl(q, "INPUTAMOUNT"),
        { zahl(q, "INPUTVALUE1"), zahl(q, "INPUTVALUE2"), zahl(q, "INPUTVALUE3"), zahl(q, "INPUTVALUE4"),
            zahl(q, "INPUTVALUE5") },
        &fehler);
    if (!fehler.isEmpty()) {
        // a formula that cannot be evaluated keeps the line's quantity
        LabelFormelfehler->setText(S("Formel: ") + fehler);
        return;
    }
    LabelFormelfehler->clear();
    const double alt = zahl(q, "AMOUNT");
    // Compares magnitudes so that negative quantities are covered: with -5 delivered, a change to
    // -3 is refused and one to -8 accepted. The test comes before AMOUNT is written, so a refusal
    // leaves price and totals as they were.
    if (std::abs(zahl(q, "DELAMOUNT")) > std::abs(menge) && angebotAuftragModus_) {
        // the typed quantity goes back with the quantity it would have changed
        ui::showMessage({ ui::Icon::Error, S("Ungültige Eingabe..."),
            S("Die Anzahl kann nicht auf einen Wert geändert werden, der unter der gelieferten Anzahl liegt!"),
            ui::buttons(ui::Ok) });
        // Keeps the resets below from entering this method again, each with a mixture of old and
        // new input values.
        Schalter zurueck(mengeWirdZurueckgesetzt_);
        const int zeile = q.recNo();
        for (const char* f :
            { "INPUTAMOUNT", "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
            setzen(q, f, q.value(zeile, q.fieldIndex(S(f))));
        return;
    }
    // An unchanged quantity is not written, which avoids a needless price lookup. A null AMOUNT is
    // written in any case, so that it also becomes a real 0.
    if (menge != alt || feld(q, "AMOUNT").isNull())
        setzen(q, "AMOUNT", menge);
    // What remains to be delivered, counted in input units: 10 entered and 4 delivered leave 6.
    setzen(q, "TMPAMOUNT", zahl(q, "INPUTAMOUNT") - zahl(q, "DELINPUTAMOUNT"));
}

// Follows a change of AMOUNT: refuses less than was delivered, fetches the price for the new
// quantity, settles the discount, recalculates, and asks back if goods for the line are already on
// order. alt is the value the validate handler kept from before the change.
void TFrameVorgangsPositionenBearbeiten::mengeGeaendert(double alt)
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    TDataModuleVorgaenge& e = engine();
    const double neu = zahl(q, "AMOUNT");
    if (angebotAuftragModus_ && std::abs(zahl(q, "DELAMOUNT")) > std::abs(neu)) {
        ui::showMessage({ ui::Icon::Error, S("Ungültige Eingabe..."),
            S("Die Anzahl kann nicht auf einen Wert geändert werden, der unter der gelieferten Anzahl liegt!"),
            ui::buttons(ui::Ok) });
        Schalter zurueck(mengeWirdZurueckgesetzt_);
        setzen(q, "AMOUNT", alt);
        return;
    }
    if (text(q, "ARTNO").isEmpty() && text(q, "ARTDESCR").isEmpty())
        return;
    const int artikel = ganzzahl(q, "ARTID");
    if (artikel >= 1) {
        // scale prices follow the quantity
        const double p = e.ArtikelPreisHolen(artikel, e.KundeID, neu);
        const double inPreisart = artikelpreisInPreisart(p, ganzzahl(q, "VATCODE"));
        const char* preisFeld = brutto() ? "PRICEGROSS" : "PRICENET";
        // A price of 0 is taken as no price found and leaves the line's own price alone. The lock
        // is held since the calculation follows further down, after the discount is settled.
        if (p != 0 && inPreisart != zahl(q, preisFeld)) {
            Schalter sperre(rechenSperre_);
            setzen(q, preisFeld, inPreisart);
        }
    }
    // A discount already in the line is kept. Only a line without one gets the customer's
    // discount, and then just if the article allows it.
    if (zahl(q, "DISCPERC") > 0 || e.KundeRabatt <= 0) {
        PreiseBerechnen();
    } else {
        bool rabattSperre = false;
        if (artikel > 0) {
            fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
            s.setSql(S("SELECT ID, NO_DISCOUNT FROM BAS_ARTICLES WHERE ID=:ID"));
            s.paramByName(S("ID")).setInteger(artikel);
            s.execute();
            rabattSperre = s.hasRow() && !s.fields(1).isNull() && s.fields(1).asInteger() == 1;
        }
        setzen(q, "DISCPERC", rabattSperre ? 0.0 : e.KundeRabatt);
        PreiseBerechnen();
    }
    // The check runs first and therefore on every change of quantity that gets this far, so an
    // advice not yet ordered is deleted for increases too. The question is asked only when the
    // magnitude falls, for example from 10 to 6.
    if (bestellvorschlagPruefen(1) == 1 && std::abs(neu) < std::abs(alt)) {
        if (ui::showMessage({ ui::Icon::Question, S("Anzahl ändern..."),
                S("Basierend auf dieser Position wurde ein Bestellvorschlag erzeugt, aus dem bereits eine Bestellung "
                  "erstellt wurde.\n\rDurch die Änderung der Anzahl würde die bestellte Anzahl der tatsächlich "
                  "benötigten Anzahl nicht mehr entsprechen,\n\rso dass Sie die Bestellung ggf. anpassen "
                  "müssen.\n\r\n\rSoll die Anzahl trotzdem geändert werden?"),
                ui::buttons(ui::Yes, ui::No) })
            != ui::Yes) {
            Schalter zurueck(mengeWirdZurueckgesetzt_);
            setzen(q, "AMOUNT", alt);
            PreiseBerechnen();
        }
    }
}

// Looks for a purchase advice created from this line. Returns 0 for an empty line or when there is
// none, 1 when it has already been ordered, 2 when it was not and has been deleted, and 255 after
// an error. Mode 0 only looks and never deletes; the other modes do delete, so they suit real
// changes only.
int TFrameVorgangsPositionenBearbeiten::bestellvorschlagPruefen(int modus)
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    try {
        if (text(q, "ARTNO").isEmpty() && text(q, "ARTDESCR").isEmpty())
            return 0;
        const int zeile = ganzzahl(q, "ID");
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
        s.setSql(S("select ID, ORDERPOSID, ARTID, PURCHASEPOSID, AMOUNT from MOV_PURCHASE_ADVICES where ORDERPOSID = "
                   ":ORDERPOSID"));
        s.paramByName(S("ORDERPOSID")).setInteger(zeile);
        s.execute();
        if (!s.hasRow())
            return 0;
        const int bestellung
            = s.fieldByName(S("PURCHASEPOSID")).isNull() ? 0 : s.fieldByName(S("PURCHASEPOSID")).asInteger();
        if (modus == 0)
            return bestellung > 0 ? 1 : 0;
        if (bestellung >= 1)
            return 1;
        fb::Statement loeschen(DataModuleMain->IB_ConnectionMain, &transaktion());
        loeschen.setSql(S("delete from MOV_PURCHASE_ADVICES where ORDERPOSID = :ORDERPOSID"));
        loeschen.paramByName(S("ORDERPOSID")).setInteger(zeile);
        loeschen.execute();
        return 2;
    } catch (const std::exception&) {
        return 255;
    }
}

// Computes the derived amounts of the current line from quantity, discount, VAT rate and the price
// that matches the price kind. It needs the line in edit or insert state and no lock held,
// otherwise it returns without a word. The derived fields are written under its own lock, so they
// cause no further round.
void TFrameVorgangsPositionenBearbeiten::PreiseBerechnen()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    if (rechenSperre_ || !q.active() || q.state() == fb::DataSetState::Browse)
        return;
    Schalter sperre(rechenSperre_);
    const bool b = brutto();
    TAuftragsposition r;
    AuftragspositionRecordBearbeitungInitialisieren(r);
    r.ARTID = ganzzahl(q, "ARTID");
    r.AMOUNT = zahl(q, "AMOUNT");
    r.DISCPERC = zahl(q, "DISCPERC");
    // For gross prices a customer free of VAT is computed with 0 percent; for net prices the
    // header's rate is passed on unchanged.
    r.VAT_PERC = mwstSatz(ganzzahl(q, "VATCODE"), b);
    r.PURCHASEPRICE = zahl(q, "PURCHASEPRICE");
    const fb::Field eingabe = feld(q, b ? "PRICEGROSS" : "PRICENET");
    // No entered price means nothing to derive from. Callers that want a calculation for an
    // emptied price must set it to 0 first.
    if (eingabe.isNull())
        return;
    r.NETENTRY = b ? 0 : 1;
    if (b)
        r.PRICEGROSS = eingabe.asDouble();
    else
        r.PRICENET = eingabe.asDouble();
    AuftragspositionRecordRechnen(r);
    // Writes the other half of the price pair only, leaving the entered price exactly as the user
    // typed it.
    setzen(q, b ? "PRICENET" : "PRICEGROSS", b ? r.PRICENET : r.PRICEGROSS);
    setzen(q, "DISCOUNT", r.DISCOUNT);
    setzen(q, "PRICENET_AD", r.PRICENET_AD);
    setzen(q, "PRICEGROSS_AD", r.PRICEGROSS_AD);
    setzen(q, "TOTALNET", r.TOTALNET);
    setzen(q, "TOTALNET_AD", r.TOTALNET_AD);
    setzen(q, "TOTALGROSS", r.TOTALGROSS);
    setzen(q, "TOTALGROSS_AD", r.TOTALGROSS_AD);
    const QWidget* fokus = focusWidget();
    // While the purchase price itself is being typed, it must not be replaced by the sales price
    // beneath the user's cursor.
    const bool einkaufspreisWirdBearbeitet = fokus && fokus->property("dataField").toString() == S("PURCHASEPRICE");
    if (!einkaufspreisWirdBearbeitet && r.ARTID < 1 && !feld(q, "PRICENET_AD").isNull())
        setzen(q, "PURCHASEPRICE", r.PRICENET_AD); // free lines show no profit
    // With 270 as discounted net total, a quantity of 3 and a purchase price of 60, the profit is
    // 270 - 3 * 60 = 90. A free line takes its net unit price of 90 as purchase price and comes to
    // 0.
    setzen(q, "TOTALGROSSPROFIT", zahl(q, "TOTALNET_AD") - zahl(q, "AMOUNT") * zahl(q, "PURCHASEPRICE"));
}

// ------------------------------------------------------------------------------ totals

double TFrameVorgangsPositionenBearbeiten::GesamtwertBerechnen()
{
    // Sums the order, writes the result into the order header and, for invoices, into that header
    // too, then updates labels and credit limit. The helper gets just the transaction and the
    // order's ID, so lines must be posted first. If it fails, 0 is returned and headers and labels
    // stay as they are.
    TDataModuleVorgaenge& e = engine();
    // Within this method brutto is the gross sum and hides the member function of the same name;
    // the price kind cannot be asked for by that name here.
    double mwst1 = 0, mwst2 = 0, netto = 0, brutto = 0, rohgewinn = 0;
    if (SummenBerechnen_AngebotAuftrag(
            transaktion(), auftragID_, e.KundeMwstFrei, mwst1, mwst2, netto, brutto, rohgewinn)
        != 1)
        return 0;
    summeNetto_ = netto;
    summeMwst1_ = mwst1;
    summeMwst2_ = mwst2;
    summeBrutto_ = brutto;
    const auto eintragen = [&](fb::Query& k) {
        if (!k.active() || k.isEmpty())
            return;
        // The header is left in edit state on purpose of the callers' flow: Deaktivieren posts it,
        // so the totals are not written to the database after each line.
        bearbeiten(k);
        setzen(k, "TOTALNET", netto);
        setzen(k, "VAT1", mwst1);
        setzen(k, "VAT2", mwst2);
        setzen(k, "TOTALGROSS", brutto);
        setzen(k, "GROSSPROFIT", rohgewinn);
    };
    eintragen(auftragskopf());
    if (rechnungModus_)
        eintragen(e.IBOQueryMOV_INVOICES);
    LabelNettobetrag->setText(rtl::FormatFloat(preisformat(), netto));
    LabelBruttobetrag->setText(rtl::FormatFloat(preisformat(), brutto));
    kreditlinieSetzen(brutto);
    return brutto;
}

// Shows how much of the customer's credit limit is left, or warns in blinking red. Timer and
// colour are reset first, so that an earlier warning does not outlast the reason for it.
void TFrameVorgangsPositionenBearbeiten::kreditlinieSetzen(double brutto)
{
    TDataModuleVorgaenge& e = engine();
    blinken_->stop();
    LabelKundenlimit->setStyleSheet(QString());
    const bool mitLimit = (e.Vorgangsart == vaAuftrag || e.Vorgangsart == vaRechnung) && e.KundeID > 0;
    double limit = -1, frei = 0;
    // The short-circuit order counts: limit and frei are filled by the call in the middle and
    // tested after it. Offers, documents without a customer, a failed lookup and a negative limit
    // all hide the label.
    if (!mitLimit
        || KundeFreierBetrag(&transaktion(), e.KundeID, e.Vorgangsart == vaRechnung ? e.RechnungID : -1, limit, frei)
            != 1
        || limit < 0) {
        LabelKundenlimit->hide();
        return;
    }
    // With 1000 free and a document of 800, the label shows 200 remaining; a document of exactly
    // 1000 still counts as within the limit.
    if (brutto <= frei) {
        LabelKundenlimit->setText(S("verbleibendes Kundenlimit: ") + rtl::FormatFloat(preisformat(), frei - brutto));
    } else {
        const double betrag = frei >= 0 ? brutto - frei : frei - brutto;
        LabelKundenlimit->setText(
            S("Überschreitung Kundenlimit: ") + rtl::FormatFloat(preisformat(), betrag) + S(" !"));
        LabelKundenlimit->setStyleSheet(S("color: red;"));
        blinken_->start();
    }
    LabelKundenlimit->show();
}

// Shows current, reserved and purchased stock of the focused line's article. The last article is
// remembered to save the query when moving between lines of the same one, so stock that changes
// meanwhile is not shown until another article was displayed or the frame is activated anew.
void TFrameVorgangsPositionenBearbeiten::ArtikelBestaendeSetzen(int artikelID)
{
    if (!LabelLagerbestand->isVisibleTo(this) && !Global->Anwendungsparameter->ArtikellisteLagerbestaende()) {
        LabelLagerbestand->clear();
        return;
    }
    if (artikelID <= 0) {
        LabelLagerbestand->clear();
        zuletztGezeigterArtikel_ = -1;
        return;
    }
    if (artikelID == zuletztGezeigterArtikel_)
        return;
    zuletztGezeigterArtikel_ = artikelID;
    fb::Statement c(DataModuleMain->IB_ConnectionMain, &transaktion());
    // Articles with a STOCKKIND other than 2 return no row, and the label is then cleared.
    c.setSql(S("SELECT BAS_ARTICLES.ID, (SELECT WERT FROM GET_STOCK_REAL(BAS_ARTICLES.ID)) AS STOCK_REAL, (SELECT WERT "
               "FROM GET_STOCK_RESERVED(BAS_ARTICLES.ID)) AS STOCK_RESERVED, (SELECT WERT FROM "
               "GET_STOCK_PURCHASED(BAS_ARTICLES.ID)) AS STOCK_PURCHASED FROM BAS_ARTICLES WHERE (ID=:ARTID) AND "
               "(STOCKKIND=2)"));
    c.paramByName(S("ARTID")).setInteger(artikelID);
    c.execute();
    if (!c.hasRow()) {
        LabelLagerbestand->clear();
        return;
    }
    const auto wert = [&](const char* f) {
        const fb::Field x = c.fieldByName(S(f));
        return rtl::FormatFloat(S("0,"), x.isNull() ? 0 : x.asDouble());
    };
    LabelLagerbestand->setText(S("Lager = Aktuell: ") + wert("STOCK_REAL") + S("   Reserviert: ")
        + wert("STOCK_RESERVED") + S("   Bestellt: ") + wert("STOCK_PURCHASED") + S(" "));
}

// Sets the move and copy commands for the focused line. The first line cannot go up; moving down
// and copying need a line with number or text and a calculated total, which keeps blank lines out
// of both. Without a current line the previous states remain.
void TFrameVorgangsPositionenBearbeiten::befehlszustaendeSetzen()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    if (!aktiv_ || beschaeftigt_ || !q.active() || q.recNo() < 0)
        return;
    const bool gefuellt
        = (!text(q, "ARTNO").isEmpty() || !text(q, "ARTDESCR").isEmpty()) && !feld(q, "TOTALGROSS").isNull();
    ActionZeileNachOben->setEnabled(q.recNo() > 0);
    ActionZeileNachUnten->setEnabled(gefuellt);
    ActionZeileKopieren->setEnabled(gefuellt);
}
