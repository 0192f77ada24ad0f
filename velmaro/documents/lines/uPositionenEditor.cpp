/*
 * Edits the lines of one document; an EditorArt supplies the table, the columns and the switches
 * in which the editors differ. zeilenOeffnen loads the lines and sets aktiv_, after which events
 * of query and grid drive prices, totals and the article list, until abschliessen posts, clears
 * aktiv_ and releases the savepoint. Two flags hold the events back: beschaeftigt_ while rows are
 * being rearranged, rechenSperre_ while the program itself sets fields. Inserting and moving post
 * the open line first, change the table by SQL in the engine's transaction and then load the rows
 * again.
 */
#include "velmaro/documents/lines/uPositionenEditor.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/CellEditors.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/grid/LayoutStore.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace positionen {

// Any text that is not a whole number, an empty one included, gives vorgabe: " 24 " is read as 24,
// "24px" falls back.
int iniZahl(const QString& datei, const char* abschnitt, const char* schluessel, int vorgabe)
{
    bool ok = false;
    const int n = ReadINI(datei, S(abschnitt), S(schluessel)).trimmed().toInt(&ok);
    return ok ? n : vorgabe;
}

// The slash is added only where it is missing, and not to an empty folder, which would turn the
// bare file name into a path from the root.
QString einstellungsDatei(const char* datei)
{
    QString ordner = Global->Pfade->Settings;
    if (!ordner.isEmpty() && !ordner.endsWith(QLatin1Char('/')))
        ordner += QLatin1Char('/');
    return ordner + S(datei);
}

// Prepares the three queries but opens none. The article query gets no SQL here, so that has to be
// set before it is opened.
ZeilenEditor::ZeilenEditor(QWidget* parent, const EditorArt& art)
    : ui::Frame(parent)
    , art_(art)
{
    // the names are constants of this program, never input
    const QString tabelle = S(art.tabelle.tabelle), kopf = S(art.tabelle.kopfSpalte);
    const QStringList generator { S("ID=") + S(art.tabelle.generator) };
    fb::Connection& verbindung = DataModuleMain->IB_ConnectionMain;
    zeilen_ = std::make_unique<fb::Query>(verbindung);
    // The head column's name serves as the parameter's name too, which is why zeilenOeffnen sets
    // the parameter by that name. The order by POSID makes the row order the order of the lines.
    zeilen_->setSql(S("select * from %1 where %2 = :%2 order by POSID").arg(tabelle, kopf));
    zeilen_->setRequestLive(true);
    zeilen_->setFetchWholeRows(true);
    zeilen_->setGeneratorLinks(generator);
    artikel_ = std::make_unique<fb::Query>(verbindung);
    artikel_->setFetchWholeRows(true);
    artikel_->setFilterCaseInsensitive(true);
    // Blank lines are appended through a query of their own, so the cursor, the edit state and the
    // events of the line query are not touched.
    neueZeilen_ = std::make_unique<fb::Query>(verbindung);
    neueZeilen_->setSql(S("select * from %1 where %2 = :%2").arg(tabelle, kopf));
    neueZeilen_->setRequestLive(true);
    neueZeilen_->setGeneratorLinks(generator);
    neueZeilen_->onNewRecord = [this](fb::Query& q) { neueZeile(q); };
}

// The query members are freed before the QWidget base class deletes the child widgets, so without
// this the grids would for a while refer to freed queries. Both data sources come from
// rahmenAnlegen, which must have run.
ZeilenEditor::~ZeilenEditor()
{
    // the grids let go of the data sets before these are freed
    DataSourcePositionen->clearDataSet();
    DataSourceArtikel->clearDataSet();
}

TDataModuleVorgaenge& ZeilenEditor::engine() const
{
    return *DataModuleVorgaenge;
}

fb::Transaction& ZeilenEditor::transaktion() const
{
    return engine().IB_TransactionVorgang;
}

// Makes the change handler for a price field. It does nothing for an inactive editor, under
// rechenSperre_ or on a line without number and text. rechnen decides whether prices are
// calculated; if it is empty, they always are.
std::function<void(fb::Query&, fb::Field)> ZeilenEditor::preisfeldAenderung(std::function<bool()> rechnen)
{
    return [this, rechnen = std::move(rechnen)](fb::Query& d, fb::Field f) {
        if (!aktiv_ || rechenSperre_ || (text(d, "ARTNO").isEmpty() && text(d, "ARTDESCR").isEmpty()))
            return;
        if (f.isNull()) {
            // An emptied price counts as 0. The lock covers this assignment alone, so a change
            // event it raises returns at the first test, while PreiseBerechnen below runs without
            // it.
            Schalter sperre(rechenSperre_);
            f.setDouble(0);
        }
        if (!rechnen || rechnen())
            PreiseBerechnen();
    };
}

// ------------------------------------------------------------------------------ layout

void ZeilenEditor::zeilenEreignisseBinden()
{
    fb::Query& q = zeilen();
    q.beforePost = [this](fb::Query& d) {
        if (aktiv_)
            vorDemBuchen(d);
    };
    q.afterPost = [this](fb::Query& d) {
        // the posted number is the line's number from now on (Esc goes back to it)
        vorigeArtikelnummer_ = feld(d, "ARTNO").value();
        // Operations that post several rows hold beschaeftigt_ and calculate the total themselves
        // once at the end, instead of after each row.
        if (aktiv_ && !beschaeftigt_)
            GesamtwertBerechnen();
    };
    // The change is noted even during a line operation, but the total is left to that operation:
    // zeileLoeschenNachFrage deletes under beschaeftigt_ and calculates afterwards.
    q.afterDelete = [this](fb::Query&) {
        if (aktiv_)
            geaendert_ = true;
        if (art_.summeNachLoeschen && aktiv_ && !beschaeftigt_)
            GesamtwertBerechnen();
    };
    // a post scrolls to the row it posted: only a move to another line counts
    q.afterScroll = [this](fb::Query& d) {
        // An invalid value stands for no current row, so leaving the last row and coming back to
        // it counts as entering it again.
        const QVariant id = d.recNo() >= 0 ? feld(d, "ID").value() : QVariant();
        if (id == fokusZeile_)
            return;
        fokusZeile_ = id;
        zeileBetreten(d);
    };
    // The lock lets the program set a number without the article being looked up again.
    q.setFieldChange(S("ARTNO"), [this](fb::Query&, fb::Field) {
        if (aktiv_ && !rechenSperre_)
            artikelnummerGeaendert();
    });
}

// Builds the widgets both editors share and keeps the ones used here as members; the returned
// frame gives the caller the layouts, the column button and the panel parts to add its own to. The
// connections follow in gemeinsamVerbinden.
ZeilenEditor::Rahmen ZeilenEditor::rahmenAnlegen(bool mitSuche)
{
    Rahmen r;
    r.haupt = new QVBoxLayout(this);
    r.haupt->setContentsMargins(4, 4, 4, 4);
    r.oben = new QHBoxLayout;
    r.spalten = ui::make<QPushButton>(this, S("ButtonSpaltenDefinieren"), S("Spalten definieren..."));
    r.spalten->setFlat(true);
    r.oben->addWidget(r.spalten);
    CheckBoxArtikellisteEinblenden
        = ui::make<QCheckBox>(this, S("CheckBoxArtikellisteEinblenden"), S("Artikelliste einblenden"));
    CheckBoxArtikellisteEinblenden->setChecked(true);
    r.oben->addWidget(CheckBoxArtikellisteEinblenden);
    r.haupt->addLayout(r.oben);

    // the line grid on the line query, editable
    auto* mitte = new QHBoxLayout;
    cxGridPositionsBearbeitung = ui::make<ui::DataGrid>(this, S("cxGridPositionsBearbeitung"));
    cxGridPositionsBearbeitungDBTableView1
        = cxGridPositionsBearbeitung->addView(S("cxGridPositionsBearbeitungDBTableView1"));
    DataSourcePositionen = new ui::DataSource(zeilen(), this);
    cxGridPositionsBearbeitungDBTableView1->setDataSource(DataSourcePositionen);
    cxGridPositionsBearbeitungDBTableView1->setEditable(true);
    // the lines keep their order (a click on a header sorts nothing), and F2 opens the cell as
    // in every grid rather than reaching the window's function on that key
    cxGridPositionsBearbeitungDBTableView1->setHeaderSorting(false);
    cxGridPositionsBearbeitungDBTableView1->setF2OpensCell(true);
    // the line's own keys lead through its cells (article, quantity, price) and Enter after the
    // last one goes on to the next line, which posts the line and updates the totals; along the
    // row, the line would stay open and the totals behind what was typed
    cxGridPositionsBearbeitungDBTableView1->setTabAlongRow(false);
    cxGridPositionsBearbeitungDBTableView1->setRootIsDecorated(false);
    // Lines and list share the width three to one, within the 250 to 320 pixels the panel allows
    // itself. Of 1600 pixels a quarter would be 400, so the list stays at 320 and the lines get
    // the rest.
    mitte->addWidget(cxGridPositionsBearbeitung, 3);

    r.artikel = artikelpanelAnlegen(this, *artikel_, mitSuche);
    PanelArtikelliste = r.artikel.panel;
    ComboBoxArtikelKategorien = r.artikel.kategorien;
    cxGridArtikel = r.artikel.grid;
    cxGridArtikelDBTableView1 = r.artikel.view;
    DataSourceArtikel = r.artikel.quelle;
    CheckBoxAnzeigeEinzeilig = r.artikel.einzeilig;
    ButtonUebernehmen = r.artikel.uebernehmen;
    mitte->addWidget(PanelArtikelliste, 1);
    r.haupt->addLayout(mitte, 1);
    return r;
}

// Needs the widgets from rahmenAnlegen. The context menu is read only when it is asked for, so
// PopupMenuGrid must exist by the first right click, not yet here.
void ZeilenEditor::gemeinsamVerbinden(QPushButton* schliessen)
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
        [this, view](const QPoint& p) { PopupMenuGrid->popup(view->viewport()->mapToGlobal(p)); });
    view->onFocusedRowChanged = [this] { artikellisteZeigen(); };
    view->cellEditors()->onEditorKey = [this](QWidget* editor, QKeyEvent* e) {
        if (artikelnummerTaste(editor, e->key()))
            return true;
        // Enter in any other cell moves on to the next cell, as Tab does: the value reaches the
        // line at once and with it the totals under the grid
        if (aktiv_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
            // Posted, not sent, so that this key event is finished before the Tab arrives. An
            // empty article cell gets here as well, since artikelnummerTaste declines Enter there;
            // its Tab is then turned into a Return for the grid.
            QApplication::postEvent(editor, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
            return true;
        }
        return false;
    };
    // Mouse and drop events of an item view arrive at its viewport, key events at the view itself.
    // Hence the line grid is watched at the viewport for dragging and the article list, below, at
    // the view for its keys.
    view->viewport()->installEventFilter(this);
    view->viewport()->setAcceptDrops(true);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { GridGescrollt(); });
    cxGridArtikelDBTableView1->installEventFilter(this);
    connect(CheckBoxArtikellisteEinblenden, &QCheckBox::toggled, this, [this] { artikellisteZeigen(); });
    connect(schliessen, &QPushButton::clicked, PanelArtikelliste, &QWidget::hide);
    connect(ButtonUebernehmen, &QPushButton::clicked, this, [this] { artikelAusListeMitWeitergehen(); });
    cxGridArtikelDBTableView1->onDblClick = [this](const QModelIndex&) { artikelAusListeMitWeitergehen(); };
    connect(CheckBoxAnzeigeEinzeilig, &QCheckBox::toggled, this, [this](bool einzeilig) {
        cxGridArtikelDBTableView1->setWordWrap(!einzeilig);
        // Equal row heights are a promise to the view that spares it measuring each row; with
        // wrapped text it would not hold, so the two settings change together.
        cxGridArtikelDBTableView1->setUniformRowHeights(einzeilig);
    });
    // every change of the lines, moving to another line included, is a change of the document
    const auto geaendert = [this] {
        // Without the test, events raised while aktiv_ is off, as when ZeileVerschieben closes and
        // reopens the query, would mark the document as changed.
        if (aktiv_)
            engine().VorgangGeaendert = true;
    };
    connect(DataSourcePositionen, &ui::DataSource::fieldChanged, this, geaendert);
    connect(DataSourcePositionen, &ui::DataSource::scrolled, this, geaendert);
}

// ------------------------------------------------------------------------------ activation

void ZeilenEditor::einstellungenLesen(const QString& ini)
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    ui::LayoutStore::restore(*view, ini);
    zeilenHoehe_ = iniZahl(ini, "OptionsView", "DataRowHeight", kStandardZeilenhoehe);
    // Read from the header after the layout is restored, so that the menu's check mark agrees with
    // what the grid really does. The action must have been created before.
    ActionAutoSpaltenbreite->setChecked(view->header()->stretchLastSection());
}

void ZeilenEditor::einstellungenSpeichern(const QString& ini)
{
    ui::StoreOptions optionen;
    optionen.autoWidth = ActionAutoSpaltenbreite->isChecked();
    ui::LayoutStore::store(*cxGridPositionsBearbeitungDBTableView1, ini, optionen);
    WriteINI(ini, S("OptionsView"), S("DataRowHeight"), QString::number(zeilenHoehe_));
    WriteINI(ini, S("Artikelliste"), S("ArtikellisteEinblenden"),
        CheckBoxArtikellisteEinblenden->isChecked() ? S("1") : S("0"));
}

// The statement must have a parameter ARCHIVIERT and return a column LABEL; null labels are left
// out. The entry for all categories has to stay at index 0, which the code uses to mean no
// restriction. Signals are blocked, so applying the filter is left to the caller.
void ZeilenEditor::kategorienFuellen(const char* sql, fb::Transaction* t)
{
    const QSignalBlocker still(ComboBoxArtikelKategorien);
    ComboBoxArtikelKategorien->clear();
    ComboBoxArtikelKategorien->addItem(uFrameVorgangsPositionenBearbeiten::AlleKategorien());
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, t);
    c.setSql(S(sql));
    c.paramByName(S("ARCHIVIERT")).setInteger(ArchivAnzeigeModus);
    for (c.open(); !c.eof(); c.next())
        if (!c.fieldByName(S("LABEL")).isNull())
            ComboBoxArtikelKategorien->addItem(c.fieldByName(S("LABEL")).asString());
    c.close();
    ComboBoxArtikelKategorien->setCurrentIndex(0);
}

// Loads the lines of the current document. The query is closed first, so that it runs again with
// the new parameter.
void ZeilenEditor::zeilenOeffnen()
{
    fb::Query& q = zeilen();
    q.close();
    q.paramByName(S(art_.tabelle.kopfSpalte)).setInteger(kopfID());
    q.open();
    PanelArtikelliste->hide();
    geaendert_ = false;
    // Forgotten after the opening, so that the next scroll counts as entering a line, even one
    // with the ID that was current before.
    fokusZeile_ = QVariant();
    // Comes last, so that on a first opening the events raised by loading change neither prices
    // nor the document's state.
    aktiv_ = true;
}

// afterScroll ignores a scroll that stays on the same ID. The detour makes the remembered line a
// different one, so that going back to row 0 is noticed; with a single row there is nothing to
// pass through, and zeileInitialisieren is called in either case.
void ZeilenEditor::ersteZeileWaehlen()
{
    // through the second line, so that the first is entered as a move
    fb::Query& q = zeilen();
    if (q.rowCount() > 1)
        q.moveTo(1);
    q.moveTo(0);
    zeileInitialisieren();
}

// The order matters: blank lines go first, then the count shows whether one has to be added, and
// the numbering at the end covers exactly the lines that remain.
void ZeilenEditor::zeilenAbschliessen()
{
    leereZeilenLoeschen();
    if (positionenAnzahl(transaktion(), art_.tabelle, kopfID()) == 0) {
        // a document always keeps one line
        LeereZeilenAnfuegen(1);
        geaendert_ = true;
    }
    positionenNummerieren(transaktion(), art_.tabelle, kopfID());
}

// Ends the editing and returns 1 if lines were changed, 0 if not and 255 after an error. On an
// error the changes since the savepoint are dropped and the user is told; the savepoint is
// released on both ways out. auchSchliessen is handed on to zeilenVerwerfen.
unsigned char ZeilenEditor::abschliessen(
    const QString& savepoint, const std::function<void()>& abschluss, bool mitUrsache, fb::Query* auchSchliessen)
{
    ui::WaitCursor sanduhr;
    unsigned char ergebnis = 255;
    try {
        // a line of an article being typed is posted while the line's own rules still run: a
        // quantity still in its cell, not confirmed, reaches the line with the amounts it gives
        // (blank lines are left to the closing below, which drops them)
        if (fb::Query& q = zeilen(); q.active() && !(text(q, "ARTNO").isEmpty() && text(q, "ARTDESCR").isEmpty()))
            buchen(q);
        // From here on the handlers of the line query stay quiet, so that the closing work does
        // not calculate prices and totals again.
        aktiv_ = false;
        abschluss();
        // Read after abschluss, which can itself set geaendert_, as zeilenAbschliessen does when
        // it adds a line.
        ergebnis = geaendert_ ? 1 : 0;
    } catch (const std::exception& fehler) {
        const QString ursache = QString::fromUtf8(fehler.what());
        // The changes are taken back before the message appears, so that nothing half done stays
        // open while the box waits for the user.
        zeilenVerwerfen(zeilen(), engine(), savepoint, auchSchliessen);
        QString meldung
            = S("Es ist ein Fehler bei der Bearbeitung der Positionen aufgetreten. Änderungen wurden verworfen!");
        if (mitUrsache)
            meldung += S(" : ") + ursache;
        ui::showMessage({ ui::Icon::Error, QString(), meldung, ui::buttons(ui::Ok) });
        ergebnis = 255;
    }
    savepointFreigeben(engine(), savepoint);
    return ergebnis;
}

// ------------------------------------------------------------------------------ blank lines

int ZeilenEditor::naechstePosition()
{
    // the names are constants of this program, never input
    fb::Statement hoechste(DataModuleMain->IB_ConnectionMain, &transaktion());
    hoechste.setSql(
        S("select max(POSID) as MAXID from %1 where %2=:%2").arg(S(art_.tabelle.tabelle), S(art_.tabelle.kopfSpalte)));
    hoechste.paramByName(S(art_.tabelle.kopfSpalte)).setInteger(kopfID());
    hoechste.execute();
    // max over no rows returns one row holding null, so the first line of a document gets 1; with
    // a highest number of 7 the result is 8.
    return hoechste.hasRow() && !hoechste.fields(0).isNull() ? hoechste.fields(0).asInteger() + 1 : 1;
}

void ZeilenEditor::leereZeilenLoeschen()
{
    // the names are constants of this program, never input
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
    // Both conditions must hold: no article number, null or empty, and a null text. A line with
    // only a text is kept.
    s.setSql(S("delete from %1 where ((%2=:%2) and ((ARTNO is null) or (ARTNO='')) and (ARTDESCR is null))")
                 .arg(S(art_.tabelle.tabelle), S(art_.tabelle.kopfSpalte)));
    s.paramByName(S(art_.tabelle.kopfSpalte)).setInteger(kopfID());
    s.execute();
}

// Adds blank lines at the table level; the line query shows them only after a refresh, which the
// caller has to do if it wants to see them.
void ZeilenEditor::LeereZeilenAnfuegen(int anzahl)
{
    fb::Query& t = *neueZeilen_;
    const QString kopf = S(art_.tabelle.kopfSpalte);
    // Closed and opened again each time, so that the query belongs to the current document and not
    // to one edited earlier.
    t.close();
    t.paramByName(kopf).setInteger(kopfID());
    t.open();
    for (int i = 0; i < anzahl; ++i) {
        // append runs neueZeile through onNewRecord, which fills the new record; the link to the
        // document is set after it and the ID comes from the generator link.
        t.append();
        t.fieldByName(kopf).setValue(kopfID());
        t.post();
    }
    t.close();
}

void ZeilenEditor::GridGescrollt()
{
    fb::Query& q = zeilen();
    ui::GridView& view = *cxGridPositionsBearbeitungDBTableView1;
    if (!aktiv_ || beschaeftigt_ || !q.active() || !amUnterenEnde(view))
        return;
    // one more blank line below the lines, the current line and the scroll position kept
    const int scroll = view.verticalScrollBar()->value();
    const QVariant aktuell = q.recNo() >= 0 ? feld(q, "ID").value() : QVariant();
    {
        // The refresh can move the scroll bar, which calls this method again; the flag makes that
        // call return, so that one scroll adds one line. It also holds back the total when the
        // open line is posted.
        Schalter still(beschaeftigt_);
        buchen(q);
        LeereZeilenAnfuegen(1);
        q.refresh();
        if (aktuell.isValid())
            q.locate(S("ID"), aktuell);
    }
    view.verticalScrollBar()->setValue(scroll);
}

// ------------------------------------------------------------------------------ line operations

void ZeilenEditor::offeneNummerieren()
{
    offeneZeilenNummerieren(zeilen(), transaktion(), art_.tabelle, kopfID(), beschaeftigt_);
}

void ZeilenEditor::ZeileEinfuegen()
{
    fb::Query& q = zeilen();
    if (!aktiv_ || !q.active())
        return;
    // Posted before the SQL below, as the refresh reads the rows again from the table.
    buchen(q);
    int neueId = 0;
    {
        Schalter still(beschaeftigt_);
        // The new line takes the number of the current one. If that is 3, positionenNachruecken
        // has to run for 3 before the insert, or two lines would share the number. Without a
        // current line the new one gets 1.
        const int n = q.recNo() >= 0 ? ganzzahl(q, "POSID") : 1;
        positionenNachruecken(transaktion(), art_.tabelle, kopfID(), n);
        // The ID is drawn in advance, so that the line can be found again after the refresh.
        neueId = int(DataModuleMain->IB_ConnectionMain.genId(S(art_.tabelle.generator)));
        // the names are constants of this program, never input
        const QString kopf = S(art_.tabelle.kopfSpalte), nummer = S(art_.nummerSpalte);
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
        // leerzeileSpalten and leerzeileWerte are put in as they stand, at %4 and %5, so they must
        // list the same number of entries in the same order.
        s.setSql(S("insert into %1 (ID, LOCATION, %2, %3, POSID, %4, EDITUSER, EDITDATE) values (:ID, :LOCATION, :%2, "
                   ":%3, :POSID, %5, :EDITUSER, :EDITDATE)")
                     .arg(S(art_.tabelle.tabelle), kopf, nummer, S(art_.leerzeileSpalten), S(art_.leerzeileWerte)));
        s.paramByName(S("ID")).setInteger(neueId);
        s.paramByName(S("LOCATION")).setInteger(Global->Location->ID);
        s.paramByName(kopf).setInteger(kopfID());
        s.paramByName(nummer).setInteger(kopfNr());
        s.paramByName(S("POSID")).setInteger(n);
        s.paramByName(S("EDITUSER")).setInteger(Global->User->ID);
        s.paramByName(S("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        s.execute();
        geaendert_ = true;
        q.refresh();
    }
    // the new line is focused and filled as a blank line
    q.locate(S("ID"), neueId);
    zeileInitialisieren();
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    if (art_.neueZeileSpalte && view->focusedRow() >= 0)
        view->setCurrentIndex(view->viewIndex(view->focusedRow(), view->columnIndex(S(art_.neueZeileSpalte))));
    bearbeiten(q);
    // bearbeiten may leave the line in browse state, and then nothing may be set. The quantity 1
    // is set under the lock, so that handlers testing it do not start calculating for a line
    // without an article.
    if (q.state() != fb::DataSetState::Browse) {
        Schalter sperre(rechenSperre_);
        setzen(q, "AMOUNT", 1);
    }
    view->setFocus();
}

void ZeilenEditor::geliefertMelden()
{
    ui::showMessage({ ui::Icon::Information, S("Löschbestätigung..."),
        S("Diese Position wurde bereits geliefert und kann nicht mehr gelöscht werden!"), ui::buttons(ui::Ok) });
}

void ZeilenEditor::zeileLoeschenNachFrage(const QString& frage)
{
    if (ui::showMessage({ ui::Icon::Question, S("Löschbestätigung..."), frage, ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    fb::Query& q = zeilen();
    ui::WaitCursor sanduhr;
    {
        // Under the flag afterDelete leaves the total alone; it is calculated once below, after
        // the remaining lines have been numbered.
        Schalter still(beschaeftigt_);
        // Open input is thrown away, not posted: a line about to go should not have to pass the
        // checks and calculations of a post.
        if (q.state() != fb::DataSetState::Browse)
            q.cancel();
        q.remove();
        geaendert_ = true;
    }
    offeneNummerieren();
    GesamtwertBerechnen();
}

// Moves or copies the line with the ID quellId to the position ziel, a POSID and not a row index;
// vor places it before that line, otherwise behind it. The query is closed meanwhile and aktiv_ is
// off, so that closing and reopening count neither as a change nor as entering a line.
void ZeilenEditor::ZeileVerschieben(int ziel, int quellId, bool vor, bool kopieren)
{
    fb::Query& q = zeilen();
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    // an open cell editor is closed keeping its value
    if (QWidget* fokus = QApplication::focusWidget();
        art_.zelleSchliessenVorVerschieben && fokus && fokus != view && view->isAncestorOf(fokus))
        view->setFocus();
    buchen(q);
    aktiv_ = false;
    q.close();
    // Behind the line with number 4 means position 5.
    if (!vor)
        ++ziel;
    positionVerschieben(transaktion(), art_.tabelle, kopfID(), ziel, quellId, kopieren);
    q.open();
    // Found by the position, since a copy has an ID not known here. This has to happen before the
    // callers number the lines anew.
    q.locate(S("POSID"), ziel);
    aktiv_ = true;
    geaendert_ = true;
    // A copy adds its amount to the total; moving a line leaves the sum as it was.
    if (kopieren)
        GesamtwertBerechnen();
}

void ZeilenEditor::ZeileFallenLassen(int zielZeile, int quellId, bool kopieren)
{
    fb::Query& q = zeilen();
    if (!aktiv_ || !q.active() || zielZeile < 0 || zielZeile >= q.rowCount())
        return;
    // Compared by ID, not by row. With kopieAufSichSelbst a copy dropped on its own line goes
    // through and duplicates it.
    if ((!kopieren || !art_.kopieAufSichSelbst) && q.value(zielZeile, q.fieldIndex(S("ID"))).toInt() == quellId)
        return; // a line dropped on itself
    const int ziel = q.value(zielZeile, q.fieldIndex(S("POSID"))).toInt();
    Schalter still(beschaeftigt_);
    // A dropped line goes before the line it was dropped on.
    ZeileVerschieben(ziel, quellId, true, kopieren);
    offeneNummerieren();
}

void ZeilenEditor::umEinsVerschieben(int schritt)
{
    fb::Query& q = zeilen();
    if (!aktiv_ || !q.active() || q.recNo() < 0 || q.recNo() + schritt < 0 || q.recNo() + schritt >= q.rowCount())
        return;
    buchen(q);
    // The neighbour's own number is read instead of adding 1 to the current one, so gaps in the
    // numbering do no harm.
    const int ziel = q.value(q.recNo() + schritt, q.fieldIndex(S("POSID"))).toInt();
    const int quelle = ganzzahl(q, "ID");
    {
        Schalter still(beschaeftigt_);
        ZeileVerschieben(ziel, quelle, schritt < 0, false);
        offeneNummerieren();
    }
    // up from the second line on, down for a line with an article or a text, both only once
    // the line has its total
    const bool summe = !feld(q, art_.summenFeld).isNull();
    ActionZeileNachOben->setEnabled(ganzzahl(q, "POSID") >= 2 && summe);
    ActionZeileNachUnten->setEnabled((!text(q, "ARTNO").isEmpty() || !text(q, "ARTDESCR").isEmpty()) && summe);
}

void ZeilenEditor::ZeileNachOben()
{
    umEinsVerschieben(-1);
}

void ZeilenEditor::ZeileNachUnten()
{
    umEinsVerschieben(1);
}

void ZeilenEditor::ZeileKopieren()
{
    fb::Query& q = zeilen();
    if (!aktiv_ || !q.active() || q.recNo() < 0)
        return;
    buchen(q);
    // Only the ID is remembered; the copy is made from it when KopieEinfuegen runs. Posting first
    // makes sure that the line and its input are in the table by then.
    kopierteZeile_ = feld(q, "ID").value();
    ActionKopierenEinfuegen->setEnabled(true);
}

void ZeilenEditor::KopieEinfuegen()
{
    fb::Query& q = zeilen();
    if (!aktiv_ || !q.active() || !kopierteZeile_.isValid() || q.recNo() < 0)
        return;
    buchen(q);
    {
        Schalter still(beschaeftigt_);
        // The copy goes in before the current line, by the same way as a line dropped with Ctrl
        // held down.
        ZeileVerschieben(ganzzahl(q, "POSID"), kopierteZeile_.toInt(), true, true);
        offeneNummerieren();
    }
    // one paste per copy
    kopierteZeile_ = QVariant();
    ActionKopierenEinfuegen->setEnabled(false);
}

// Puts a batch of articles into the blank lines at the end, one line for each number, and
// calculates the total once afterwards. fuellen sets the fields of the line that is current and in
// edit state.
void ZeilenEditor::stapelEinfuegen(
    const QStringList& nummern, const std::function<void(const QString&)>& fuellen, bool gesperrt)
{
    fb::Query& q = zeilen();
    {
        Schalter still(beschaeftigt_);
        // As many lines are added as there are numbers, so there are always enough, even if no
        // blank one was left. With rows 0 to 2 filled, 3 and 4 blank and three numbers, rows 5 to
        // 7 are added and 3 to 5 are filled.
        LeereZeilenAnfuegen(int(nummern.size()));
        q.refresh();
        // the first blank line after the last one with an article or a text
        q.last();
        while (q.recNo() > 0 && text(q, "ARTNO").isEmpty() && text(q, "ARTDESCR").isEmpty())
            q.prior();
        // If the search ended on row 0 and that is blank too, it is itself the first free line and
        // must not be skipped.
        if (!text(q, "ARTNO").isEmpty() || !text(q, "ARTDESCR").isEmpty())
            q.next();
        for (qsizetype i = 0; i < nummern.size(); ++i) {
            // Brings the list to the article first, so that fuellen can take its data from the
            // list's current row.
            ArtikellistePositionieren(nummern[i]);
            q.edit();
            fuellen(nummern[i]);
            // The OR keeps a lock that the caller has already set; gesperrt can add one for the
            // post but not lift it.
            Schalter sperre(rechenSperre_, rechenSperre_ || gesperrt);
            q.post();
            if (i + 1 < nummern.size())
                q.next();
        }
    }
    GesamtwertBerechnen();
}

bool ZeilenEditor::zeileAbgelegt(QDropEvent* d, const char* mime)
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    const int zeile = view->viewRowOf(view->indexAt(d->position().toPoint()));
    if (!d->mimeData()->hasFormat(S(mime)) || zeile < 0)
        return false;
    // The dragged data holds the line's ID as text. The row under the mouse is turned from a row
    // of the view into one of the query, and Ctrl makes the drop a copy.
    ZeileFallenLassen(
        view->sourceRowOf(zeile), d->mimeData()->data(S(mime)).toInt(), d->modifiers() & Qt::ControlModifier);
    d->acceptProposedAction();
    return true;
}

// ------------------------------------------------------------------------------ article list

void ZeilenEditor::artikelInZeile()
{
    fb::Query& q = zeilen();
    // the article before the focus moves (the list follows the focused cell)
    const QString nummer = text(artikel(), "ARTNO");
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    view->setFocus();
    // Edit state comes before the focus moves to the article cell, so that the line is already
    // open when its number is set.
    bearbeiten(q);
    if (view->focusedRow() >= 0)
        view->setCurrentIndex(view->viewIndex(view->focusedRow(), view->columnIndex(S("ARTNO"))));
    // Setting the number is what fetches the article: the field's change handler calls
    // artikelnummerGeaendert, unless rechenSperre_ is on.
    setzen(q, "ARTNO", nummer);
}

// Handles a key pressed in the article list and tells whether it was used up. The moving keys
// shift the list here and take the article it arrives at straight into the line; Esc, Tab and
// Enter only lead back to the lines and take nothing.
bool ZeilenEditor::listenTaste(int taste)
{
    fb::Query& a = artikel();
    switch (taste) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!a.active())
            return false;
        if (taste == Qt::Key_Up)
            a.prior();
        else if (taste == Qt::Key_Down)
            a.next();
        else if (taste == Qt::Key_Home)
            a.first();
        else
            a.last();
        ArtikelAusListeUebernehmen();
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        cxGridPositionsBearbeitungDBTableView1->setFocus();
        return true;
    default:
        return false;
    }
}

void ZeilenEditor::artikelnummerUebernehmen(QLineEdit* edit)
{
    // the cell stays open: the line takes the list's article, the cell shows it
    fb::Query& q = zeilen();
    bearbeiten(q);
    setzen(q, "ARTNO", text(artikel(), "ARTNO"));
    // setText emits no textEdited, so the number shown here does not set off the type-ahead.
    if (edit)
        edit->setText(text(artikel(), "ARTNO"));
}

// Handles the keys of the open article cell, which it knows by the name given in
// artikelnummerEditor. True means that the key is used up; with false onEditorKey goes on, and
// Enter there becomes a Tab.
bool ZeilenEditor::artikelnummerTaste(QWidget* editor, int taste)
{
    if (!aktiv_ || !editor || editor->objectName() != S("EditArtikelnummer"))
        return false;
    fb::Query& a = artikel();
    auto* edit = qobject_cast<QLineEdit*>(editor);
    switch (taste) {
    case Qt::Key_Escape: {
        // back to the line's number
        const QString vorher = vorigeArtikelnummer_.toString();
        if (edit)
            edit->setText(vorher);
        // The cell's text is already back at this point, so the subclass only has to bring the
        // list and the line into step with it.
        artikelnummerZurueck(edit, vorher);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An empty cell has no article to confirm, so Enter is left to the general rule of moving
        // on to the next cell.
        if (!edit || edit->text().isEmpty())
            return false;
        artikelnummerBestaetigen(edit);
        // Put off until this key event is over, because the method closes the very editor that is
        // still handling the key.
        QTimer::singleShot(0, this, [this] { artikelAusListeMitWeitergehen(); });
        return true;
    case Qt::Key_Up:
        if (a.active() && a.prior())
            artikelnummerUebernehmen(edit);
        // Used up even at the top of the list, so that the arrow key does not carry the grid to
        // another line while a number is being typed.
        return true;
    case Qt::Key_Down:
        // When next finds no further row, the line keeps its number; with amListenendeZumLetzten
        // the list is then set back on its last row.
        if (a.active() && a.next())
            artikelnummerUebernehmen(edit);
        else if (a.active() && art_.amListenendeZumLetzten)
            a.last();
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (a.active()) {
            taste == Qt::Key_Home ? a.first() : a.last();
            artikelnummerUebernehmen(edit);
        }
        return true;
    case Qt::Key_Tab:
        // Sent on to the grid as Return, not to the editor, so that the grid's own way through the
        // line's cells decides where the focus goes.
        QApplication::postEvent(
            cxGridPositionsBearbeitungDBTableView1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        return true;
    default:
        return false;
    }
}

} // namespace positionen
