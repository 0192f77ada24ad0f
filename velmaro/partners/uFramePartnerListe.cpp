/*
 * Shows the customers or the suppliers as a filterable list with a details area below it; one
 * class serves both, and art_ picks the table, the columns, the texts and the dialogs. createFrame
 * builds the query, the grid, the commands and the menus, and Activate then binds the archive
 * mode, opens or refreshes the query and brings back the stored state, which Deactivate writes.
 * The search strip and the letter bar work on one shared filter of the list, and AlleAnzeigen
 * resets both. A command takes its record from the focused row, hands the change to a dialog or a
 * statement, then refreshes and puts the focus on a sensible row. The free functions at the end
 * hold one frame per kind, create it on first use and register both with the main window.
 */
#include "velmaro/partners/uFramePartnerListe.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/commands/uFormDatenArchivierenDatum.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/partners/uFO_Stammblatt.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormKundenDialog.h"
#include "velmaro/partners/uFormLieferanten.h"
#include "velmaro/partners/uFormLieferantenDialog.h"
#include "velmaro/partners/uFrameDokumente.h"
#include "velmaro/partners/uPartnerKopieren.h"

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
#include <QStackedWidget>

#include <functional>
#include <span>
#include <vector>

namespace {

// Each number is used twice, when the frame is registered and when detailsAnzeigen switches to it
// through FrameBefehl, so both places have to go through these constants.
constexpr int kFrameKunden = 1;
constexpr int kFrameLieferanten = 27;

// One list column as plain data. A column with sichtbar false is not lost: listenSpalten makes it
// Offered, so it stays available without being shown at first.
struct Spalte
{
    // Field names are read as Latin-1 and titles as UTF-8, so an umlaut or an "ß" may stand in
    // titel but not in feld.
    const char* feld;
    const char* titel;
    int breite;
    bool sichtbar;
};

// the list columns after the number column: customers, then suppliers
const Spalte kKundenSpalten[] = {
    { "NAME1", "Nachname/Firma", 200, true },
    { "NAME2", "Vorname", 120, true },
    { "NAME3", "Namenszusatz", 140, true },
    { "COUNTRY", "Land", 50, true },
    { "ZIPCODE", "PLZ", 60, true },
    { "CITY", "Ort", 150, true },
    { "PHONE1", "Telefon 1", 120, true },
    { "PHONE2", "Telefon 2", 120, false },
    { "MOBILE", "Mobiltelefon", 120, false },
    { "NOTES", "Anmerkungen", 200, false },
    { "ADDRESS", "Anrede", 80, false },
    { "STREET", "Straße", 160, false },
    { "FAX", "Fax", 120, false },
    { "EMAIL", "E-Mail", 160, false },
    { "WEBSITE", "Website", 160, false },
    { "DEBITORNO", "Debitoren-Nr.", 90, false },
    { "DISCOUNT", "Rabatt in %", 80, false },
    { "VATID", "USt.-ID", 120, false },
};
// The supplier query also selects ADDRESS and TITLE, which get no column here. A field added to
// this table must be in the select list of createFrame too, or the column has no data behind it.
const Spalte kLieferantenSpalten[] = {
    { "NAME1", "Firmenname", 200, true },
    { "NAME2", "Vorname", 120, true },
    { "NAME3", "Namenszusatz", 140, true },
    { "STREET", "Straße", 160, false },
    { "COUNTRY", "Land", 50, true },
    { "ZIPCODE", "PLZ", 60, true },
    { "CITY", "Ort", 150, true },
    { "PHONE1", "Telefon1", 120, true },
    { "PHONE2", "Telefon2", 120, false },
    { "FAX", "Fax", 120, false },
    { "MOBILE", "Mobiltelefon", 120, false },
    { "EMAIL", "E-Mail", 160, false },
    { "WEBSITE", "Webseite", 160, false },
    { "KREDITORNO", "Kreditoren-Nr.", 90, false },
    { "NOTES", "Anmerkungen", 200, false },
};

// the list's columns: the key, the number, the table's columns, the individual fields (they
// show under the names the installation gave them) and the archive flag
std::vector<ui::GridColumn> listenSpalten(bool kunden)
{
    std::vector<ui::GridColumn> spalten { ui::gridColumn("ID", {}, 100, ui::ColumnVisibility::Never),
        ui::gridColumn(kunden ? QStringLiteral("CUSTNO") : QStringLiteral("SUPPNO"),
            kunden ? QStringLiteral("Kunden-Nr.") : QStringLiteral("Lieferanten-Nr."), 80) };
    // Index 1 is the number column only because the initializer above puts the key first; a column
    // inserted before it would take over the right alignment.
    spalten[1].alignment = Qt::AlignRight | Qt::AlignVCenter;
    const std::span<const Spalte> liste
        = kunden ? std::span<const Spalte>(kKundenSpalten) : std::span<const Spalte>(kLieferantenSpalten);
    for (const Spalte& s : liste) {
        ui::GridColumn c = ui::gridColumn(QString::fromLatin1(s.feld), QString::fromUtf8(s.titel), s.breite,
            s.sichtbar ? ui::ColumnVisibility::Shown : ui::ColumnVisibility::Offered);
        // Only the customer table has DISCOUNT, so for suppliers this branch is not taken.
        if (c.field == QLatin1String("DISCOUNT")) {
            c.displayFormat = QStringLiteral("#,##0.00");
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        }
        spalten.push_back(c);
    }
    // These start without a title and as Never. IndividuelleFelderPruefen later gives the used
    // ones their caption and raises them to Offered.
    for (int n = 1; n <= 5; ++n)
        spalten.push_back(ui::gridColumn(QStringLiteral("INDIVIDUAL%1").arg(n), {}, 100, ui::ColumnVisibility::Never));
    spalten.push_back(ui::gridColumn("ARCHIV", {}, 100, ui::ColumnVisibility::Never));
    return spalten;
}

// owned by the main panel once shown
QPointer<TFramePartnerListe> frames[2];

using F = TFramePartnerListe;

// The list's commands in the order of the action list, as customers have them; the object
// name and the text for suppliers where they differ.
struct Befehl
{
    ui::Command<F> befehl;
    // A nullptr here or in textLieferanten makes the supplier list use the customers' name or text
    // from befehl.
    const char* nameLieferanten = nullptr;
    const char* textLieferanten = nullptr;
};
// The handlers are captureless lambdas that get the frame as an argument, so one table serves both
// lists. ActionPreview has no handler because createFrame makes it checkable and connects its
// toggled signal instead.
constexpr Befehl kBefehle[] = {
    { { &F::ActionNeu, "ActionNeu", "Neu...", Qt::Key_F10, [](F& f) { f.Neu(); } } },
    { { &F::ActionBearbeiten, "ActionBearbeiten", "Bearbeiten...", Qt::Key_F11, [](F& f) { f.Bearbeiten(); } } },
    { { &F::ActionLoeschen, "ActionLoeschen", "Löschen", Qt::Key_F12, [](F& f) { f.Loeschen(); } } },
    { { &F::ActionArchivieren, "ActionArchivieren", "Kunden archivieren", 0, [](F& f) { f.ArchivierenUmschalten(); } },
        nullptr, "Lieferanten archivieren" },
    { { &F::ActionAktivereAlleArchivierten, "ActionAktivereAlleArchivierten", "Alle archivierten Kunden aktiveren", 0,
          [](F& f) { f.AlleArchiviertenAktivieren(); } },
        nullptr, "Alle archivierten Lieferanten aktiveren" },
    { { &F::ActionStammblatt, "ActionStammblatt", "Kundenstammblatt drucken...", Qt::Key_F4,
          [](F& f) {
              if (const int id = f.AktuelleID(); id > 0)
                  f.art() == F::kKunden ? KundenstammblattSeitenansicht(id) : LieferantenstammblattSeitenansicht(id);
          } },
        nullptr, "Lieferantenstammblatt drucken..." },
    { { &F::ActionVorgaenge, "ActionVorgaenge", "Details", Qt::Key_F2, [](F& f) { f.Details->toggle(); } } },
    { { &F::ActionKopieren, "ActionKopieren", "Kunden kopieren", Qt::Key_F6, [](F& f) { f.Kopieren(false); } }, nullptr,
        "Lieferanten kopieren" },
    { { &F::ActionKopierenBearbeiten, "ActionKopierenBearbeiten", "Kunden kopieren u. bearbeiten...", Qt::Key_F7,
          [](F& f) { f.Kopieren(true); } },
        nullptr, "Lieferanten kopieren u. bearbeiten..." },
    { { &F::ActionArchivierenDatum, "ActionKundenArchivierenDatum", "inaktive Kunden archivieren...", 0,
          [](F& f) { f.InaktiveArchivieren(); } },
        "ActionLieferantenArchivierenDatum", "inaktive Lieferanten archivieren..." },
    { { &F::ActionPreview, "ActionPreview", "Anmerkungen anzeigen", Qt::Key_F5, nullptr } },
    { { &F::ActionAlleAnzeigen, "ActionAlleAnzeigen", "Alle anzeigen", 0, [](F& f) { f.AlleAnzeigen(); } } },
};

// archive (1) or activate (0) rows of a partner table in a transaction of their own
int archivSetzen(const QString& tabelle, const QString& bedingung, int id, int wert)
{
    // Returns 1 once the update is committed, even if no row matched, and -1 after showing the
    // error. Callers test for a result below 1 and then leave the list as it is.
    try {
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
        // Table and condition become part of the SQL text, so they must be fixed texts of the
        // program; values go in as parameters. With "ID = :ID" this gives "update BAS_CUSTOMERS
        // set ARCHIV = :ARCHIV where ID = :ID".
        s.setSql(QStringLiteral("update %1 set ARCHIV = :ARCHIV where %2").arg(tabelle, bedingung));
        s.paramByName(QStringLiteral("ARCHIV")).setInteger(wert);
        // An id of 0 means the condition has no :ID parameter, as in the call that activates all
        // archived rows.
        if (id)
            s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
        t.commit();
        return 1;
    } catch (const std::exception& e) {
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Archivieren..."), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return -1;
    }
}

ui::FrameHost* hauptfenster()
{
    return FormMain;
}

} // namespace

// The base class is initialized before art_, so the title has to be chosen from the parameter art
// and not from the member.
TFramePartnerListe::TFramePartnerListe(Art art, ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, art == kKunden ? QStringLiteral("Kunden") : QStringLiteral("Lieferanten"), parent)
    , art_(art)
{
}

TFramePartnerListe::~TFramePartnerListe()
{
    // The data source is a child object and is destroyed after the members, among them the query
    // it points to, so it has to let go of the query first. The check covers a frame whose
    // createFrame has not run.
    if (DataSourceListe)
        DataSourceListe->clearDataSet();
}

QString TFramePartnerListe::tabelle() const
{
    return art_ == kKunden ? QStringLiteral("BAS_CUSTOMERS") : QStringLiteral("BAS_SUPPLIER");
}

void TFramePartnerListe::createFrame()
{
    const bool kunden = art_ == kKunden;
    IBOQueryListe
        = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    // ARCHIVIERT is an upper bound: with 1 the rows with ARCHIV 0 are listed, with 2 those with
    // ARCHIV 1 as well. Null needs its own test, because a comparison with null is not true in SQL
    // and such rows would drop out.
    IBOQueryListe->setSql(kunden
            ? QStringLiteral("select ID, CUSTNO, ADDRESS, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, PHONE1, "
                             "PHONE2, FAX, MOBILE, EMAIL, WEBSITE, DEBITORNO, DISCOUNT, VATID, NOTES, INDIVIDUAL1, "
                             "INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5, ARCHIV "
                             "from BAS_CUSTOMERS where (ID > 0) and ((ARCHIV < :ARCHIVIERT) or (ARCHIV is null)) "
                             "order by NAME1")
            : QStringLiteral(
                "select ID, SUPPNO, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, "
                "PHONE1, PHONE2, FAX, MOBILE, EMAIL, WEBSITE, KREDITORNO, NOTES, INDIVIDUAL1, INDIVIDUAL2, "
                "INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5, ARCHIV from BAS_SUPPLIER "
                "where (ID > 0) and ((ARCHIV < :ARCHIVIERT) or (ARCHIV is null)) order by NAME1"));
    DataSourceListe = new ui::DataSource(*IBOQueryListe, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    addTitleBar(layout, DataSourceListe, ButtonAlleAnzeigen);
    listeAnlegen(layout);

    // The commands have to exist before the footer and the menus are built, since both take over
    // the finished actions, the footer buttons even copying their texts.
    for (const Befehl& b : kBefehle)
        ui::addCommand(frameActions(), *this, b.befehl, kunden ? nullptr : b.nameLieferanten,
            kunden ? nullptr : b.textLieferanten);
    ActionPreview->setCheckable(true);
    // toggled also fires when code changes the check state, so the notes in the grid follow the
    // action even without a click.
    connect(ActionPreview, &QAction::toggled, this, [this](bool an) { GridViewListe->setPreviewShown(an); });
    connect(ButtonAlleAnzeigen, &QPushButton::clicked, ActionAlleAnzeigen, &QAction::trigger);
    QHBoxLayout* fuss = fussAnlegen(layout);
    menuesAnlegen(fuss);
    listeVerbinden();

    declareSetting(QStringLiteral("RzComboBoxSuchfeld"), "currentText");
    // the details come back as they were left: open or closed, on the same tab
    Details->setObjectName(QStringLiteral("Details"));
    // The object names set here are the ones handed to declareSetting below, so a change to one
    // has to be made to the other.
    PageControlDetails->tabBar()->setObjectName(QStringLiteral("PageControl1Reiter"));
    declareSetting(QStringLiteral("Details"), "shown");
    declareSetting(QStringLiteral("PageControl1Reiter"), "currentIndex");
    declareSetting(QStringLiteral("ActionPreview"), "checked");
}

// the search strip, the letter bar, the list and the details below it
void TFramePartnerListe::listeAnlegen(QVBoxLayout* layout)
{
    SearchBarListe = ui::make<ui::SearchBar>(this, QStringLiteral("SearchBarListe"));
    layout->addWidget(SearchBarListe);
    LetterBarListe = new ui::LetterBar(QStringLiteral("NAME1"), this);
    LetterBarListe->setObjectName(QStringLiteral("LetterBarListe"));
    layout->addWidget(LetterBarListe);

    cxGrid1 = ui::make<ui::DataGrid>(this, QStringLiteral("cxGrid1"));
    GridViewListe = cxGrid1->addView(
        art_ == kKunden ? QStringLiteral("cxGrid1DBTableViewKunden") : QStringLiteral("cxGrid1DBTableViewLieferanten"));
    GridViewListe->setDataSource(DataSourceListe);
    GridViewListe->setColumns(listenSpalten(art_ == kKunden));
    GridViewListe->setPreviewField(QStringLiteral("NOTES"));
    detailsAufbauen();
    // PageControlDetails is the first page of the stack and the label without details the second,
    // so detailsAufbauen has to come before this.
    detailsStapel_ = new QStackedWidget(this);
    detailsStapel_->addWidget(PageControlDetails);
    PanelKeineDetails = ui::make<QLabel>(
        detailsStapel_, QStringLiteral("PanelKeineDetails"), QStringLiteral("keine Details verfügbar..."));
    PanelKeineDetails->setAlignment(Qt::AlignCenter);
    detailsStapel_->addWidget(PanelKeineDetails);
    Details = addDetailsArea(layout, cxGrid1, detailsStapel_, nullptr);
    setList(cxGrid1, GridViewListe, DataSourceListe);

    // the filters of the search strip and the letter bar replace each other
    SearchBarListe->applyFilter = [this](const QString& filter) {
        ButtonAlleAnzeigen->setVisible(!filter.isEmpty());
        filterList(filter);
    };
    LetterBarListe->applyFilter = [this](const QString& filter) {
        // Choosing "Alle" arrives as an empty filter and resets everything. A letter instead
        // clears the search text, so the strip does not show a term that no longer filters the
        // list.
        if (filter.isEmpty()) {
            AlleAnzeigen();
            return;
        }
        SearchBarListe->RzEditSucheingabe->clear();
        filterList(filter);
    };
}

// the footer: the details' button and the buttons of the commands on a row
QHBoxLayout* TFramePartnerListe::fussAnlegen(QVBoxLayout* layout)
{
    auto* fuss = new QHBoxLayout;
    fuss->addStretch();
    auto* detailsKnopf = ui::make<QPushButton>(this, QStringLiteral("ButtonDetails"), QStringLiteral("Details"));
    Details->setButton(detailsKnopf);
    // Position 0 lies before the stretch, which puts the details button at the left edge while the
    // buttons added below line up on the right.
    fuss->insertWidget(0, detailsKnopf);
    for (QAction* act : { ActionNeu, ActionBearbeiten, ActionLoeschen }) {
        // mid(6) cuts off the six letters of "Action", so "ActionNeu" gives "ButtonNeu". An action
        // whose name starts differently would get a mangled button name.
        auto* b = ui::make<QPushButton>(this, QStringLiteral("Button") + act->objectName().mid(6), act->text());
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
        // The button mirrors the action's enabled state, so aktionenAnpassen needs to switch only
        // the action.
        connect(act, &QAction::enabledChanged, b, &QWidget::setEnabled);
        fuss->addWidget(b);
    }
    layout->addLayout(fuss);
    return fuss;
}

// the list's context menu and "Weitere Funktionen..." at the footer's end
void TFramePartnerListe::menuesAnlegen(QHBoxLayout* fuss)
{
    // what both menus hold: the copies, the archive, the ways to reach the partner, the details
    // (the context menu only), the master sheet and the notes
    auto abschnitte = [this](QMenu* m, const std::function<void()>& wege, bool details) {
        // wege is called on the spot and adds the submenus between two separators. The first menu
        // creates them there, the second only links to them.
        m->addActions({ ActionKopieren, ActionKopierenBearbeiten });
        m->addSeparator();
        m->addActions({ ActionArchivieren, ActionArchivierenDatum, ActionAktivereAlleArchivierten });
        m->addSeparator();
        wege();
        m->addSeparator();
        if (details) {
            m->addAction(ActionVorgaenge);
            m->addSeparator();
        }
        m->addAction(ActionStammblatt);
        m->addSeparator();
        m->addAction(ActionPreview);
    };
    const bool kunden = art_ == kKunden;
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({ ActionNeu, ActionBearbeiten, ActionLoeschen });
    PopupMenu1->setDefaultAction(ActionBearbeiten);
    PopupMenu1->addSeparator();
    abschnitte(
        PopupMenu1,
        [this, kunden] {
            auto untermenue = [this](const char* name, const QString& titel) {
                QMenu* m = PopupMenu1->addMenu(titel);
                m->setObjectName(QLatin1String(name));
                return m;
            };
            MenuAnrufen = untermenue("MenuAnrufen",
                kunden ? QStringLiteral("&Kunden anrufen...") : QStringLiteral("&Lieferanten anrufen..."));
            MenuSMS = untermenue("MenuSMS", QStringLiteral("&SMS schicken..."));
            // Suppliers have no letter menu, so MenuBrief stays null for them and each use has to
            // check it.
            if (kunden)
                MenuBrief = untermenue("MenuBrief", QStringLiteral("Neuer Brief an Kunde..."));
            MenuEmail = untermenue("MenuEmail",
                kunden ? QStringLiteral("E-Mail senden an Kunde") : QStringLiteral("E-Mail senden an Lieferant"));
            MenuVorgang = untermenue("MenuVorgang", QStringLiteral("Neuer Vorgang"));
        },
        true);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    abschnitte(
        PopupMenu2,
        [this] {
            // Adding the menu actions shares the submenus of PopupMenu1 instead of building a
            // second set, so filling them once serves both menus. That is why PopupMenu1 has to be
            // built first.
            for (QMenu* m : { MenuAnrufen, MenuSMS, MenuBrief, MenuEmail, MenuVorgang })
                if (m)
                    PopupMenu2->addAction(m->menuAction());
        },
        false);
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { KommunikationAnpassen(); });
    ButtonWeitere
        = ui::make<QPushButton>(this, QStringLiteral("ButtonWeitere"), QStringLiteral("Weitere Funktionen..."));
    ButtonWeitere->setMenu(PopupMenu2);
    fuss->addWidget(ButtonWeitere);
}

// what the list sets off
void TFramePartnerListe::listeVerbinden()
{
    GridViewListe->setContextMenuPolicy(Qt::CustomContextMenu);
    // The submenus are filled for the focused row before the menu opens. The point is relative to
    // the viewport, not to the whole grid, hence the mapping through the viewport.
    connect(GridViewListe, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        KommunikationAnpassen();
        PopupMenu1->popup(GridViewListe->viewport()->mapToGlobal(p));
    });
    // The double click calls Bearbeiten directly and not through the action, so it has to check
    // the enabled state itself.
    GridViewListe->onDblClick = [this](const QModelIndex&) {
        if (ActionBearbeiten->isEnabled())
            Bearbeiten();
    };
    GridViewListe->onFocusedRowChanged = [this] { aktionenAnpassen(); };
    // The individual fields are settled first, because they can change which columns exist for the
    // user, and the search strip then reads the columns from the view.
    GridViewListe->onCustomization = [this] {
        IndividuelleFelderPruefen();
        SearchBarListe->setView(GridViewListe);
    };
    // A refresh can change the row under an unmoved focus, for instance its ARCHIV value, so
    // watching the focused row alone would leave the commands out of date.
    connect(DataSourceListe, &ui::DataSource::refreshed, this, [this] { aktionenAnpassen(); });
    connect(DataSourceListe, &ui::DataSource::opened, this, [this] { aktionenAnpassen(); });
    SearchBarListe->RzEditSucheingabe->installEventFilter(this);
    GridViewListe->installEventFilter(this);
}

// Shows the list in panel. createOnce has to come first, as everything after it uses the query and
// the widgets; a later call reuses them and only brings data and state up to date.
void TFramePartnerListe::Activate(QWidget* panel)
{
    ui::WaitCursor sanduhr;
    createOnce(panel);
    restoreLayouts();
    fb::Query& q = *IBOQueryListe;
    // The parameter has to be set before the query is opened or refreshed. Without archive mode it
    // is 1 and hides the archived rows, with it 2 and shows them.
    q.paramByName(QStringLiteral("ARCHIVIERT")).setInteger(host()->archiveMode() ? 2 : 1);
    if (q.active())
        refreshKeepingPosition();
    else
        q.open();
    IndividuelleFelderPruefen();
    // the search columns are the visible columns of the open list
    SearchBarListe->setView(GridViewListe);
    // Comes after setView, because a combo box that cannot be edited accepts a currentText only if
    // it already has that entry. The details are loaded afterwards, since the stored settings can
    // open them or change their tab.
    restoreSettings();
    detailsLaden();
    applyGridMode(*GridViewListe);
    applyHostSwitches(*GridViewListe);
    showInPanel(panel);
    publish();
    registerEvent(tabelle());
    // Focuses the first row only if there is no focus, so a position kept by the refresh survives.
    if (GridViewListe->focusedRow() < 0)
        GridViewListe->focusFirst();
    aktionenAnpassen();
    SearchBarListe->RzEditSucheingabe->setFocus();
}

void TFramePartnerListe::AfterScroll()
{
    aktionenAnpassen();
    if (Details)
        detailsLaden();
}

void TFramePartnerListe::Deactivate()
{
    ui::WaitCursor sanduhr;
    // The documents browser is released and the tab set back to the first before storeSettings
    // runs, so the stored tab index is 0 and the next Activate does not return to the documents.
    if (PageControlDetails->activePageIndex() == dokumenteSeite_) {
        FrameDokumenteDeactivate();
        PageControlDetails->setActivePageIndex(0);
    }
    IBOQueryArtikel->close();
    if (PageControlDetails->activePageIndex() == historieSeite_)
        historieSchliessen();
    // mkpath also succeeds when the folder already exists; it has to be there before the settings
    // and layouts are stored.
    QDir().mkpath(host()->settingsFolder());
    storeSettings();
    storeLayouts();
    hideFromPanel();
}

// A key handled here returns true and so does not reach the widget as well; the rest goes on to
// the base class.
bool TFramePartnerListe::eventFilter(QObject* o, QEvent* e)
{
    if (searchKey(o, e, SearchBarListe->RzEditSucheingabe, [this] { Suchen(); }))
        return true;
    // the list's keys: Delete deletes, Enter edits, Insert adds
    if (o == GridViewListe && listKey(e, ActionLoeschen, ActionBearbeiten, ActionNeu))
        return true;
    return ui::ListFrame::eventFilter(o, e);
}

// Checks the text only for the number fields and the discount; other fields accept anything. "12a"
// for CUSTNO is refused. Empty text is valid and has to be tested separately, because toInt
// reports a failure for it.
bool TFramePartnerListe::zahlGueltig() const
{
    const QString feld = SearchBarListe->currentField();
    const QString text = SearchBarListe->RzEditSucheingabe->text().trimmed();
    bool ok = true;
    if (feld == QLatin1String("CUSTNO") || feld == QLatin1String("SUPPNO"))
        text.toInt(&ok);
    else if (feld == QLatin1String("DISCOUNT"))
        ok = rtl::StrToFloatGerman(text).has_value();
    return text.isEmpty() || ok;
}

// Returns false without touching the filter when a number field holds other text, and otherwise
// passes on the result of the search strip.
bool TFramePartnerListe::Suchen()
{
    // the number rule comes before the filter: the list stays as it is
    if (!zahlGueltig()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Ungültige Eingabe..."),
            QStringLiteral("Der Wert muss nummerisch sein!"), ui::buttons(ui::Ok) });
        // With the text selected, the next key typed replaces the refused value.
        SearchBarListe->RzEditSucheingabe->selectAll();
        return false;
    }
    // A chosen letter is reset first, so the search runs over the full list. AlleAnzeigen also
    // clears the input, which is why the text is saved before and put back after.
    if (LetterBarListe->current() != QLatin1String("Alle")) {
        const QString text = SearchBarListe->RzEditSucheingabe->text();
        AlleAnzeigen();
        SearchBarListe->RzEditSucheingabe->setText(text);
    }
    return SearchBarListe->search();
}

// Takes the filter off the row source directly and not through the callbacks of the search strip,
// so the input and the button have to be reset here by hand.
void TFramePartnerListe::AlleAnzeigen()
{
    if (ui::RowSource* src = DataSourceListe->source())
        src->setFilterText(QString());
    SearchBarListe->RzEditSucheingabe->clear();
    ButtonAlleAnzeigen->hide();
    // The letter bar's empty filter leads back into this method, so "Alle" is chosen only when it
    // is not yet current; this keeps the two from calling each other in a circle.
    if (LetterBarListe->current() != QLatin1String("Alle"))
        LetterBarListe->choose(QStringLiteral("Alle"));
    GridViewListe->focusFirst();
    updateTitle();
}

// Returns 0 when no row has the focus. The query lists only IDs above 0, so callers can take "> 0"
// as the test for a row.
int TFramePartnerListe::AktuelleID() const
{
    const QVariant k = GridViewListe ? GridViewListe->focusedKey() : QVariant();
    return k.isValid() ? k.toInt() : 0;
}

void TFramePartnerListe::aktionenAnpassen()
{
    const bool zeile = AktuelleID() > 0;
    for (QAction* a : { ActionBearbeiten, ActionLoeschen, ActionArchivieren, ActionStammblatt, ActionKopieren,
             ActionKopierenBearbeiten, ActionPreview, ActionVorgaenge })
        frameActions().setEnabled(a, zeile);
    if (ButtonWeitere)
        ButtonWeitere->setEnabled(zeile);
    // The enabled state of PageControlDetails is compared with whether there is a row, and the
    // details are reloaded only when the two differ. An example is a list that has just become
    // empty while the details still belong to its last record.
    if (detailsStapel_ && (AktuelleID() > 0) != PageControlDetails->isEnabled())
        detailsLaden();
    bool archiviert = false;
    if (zeile) {
        ui::RowSource* src = DataSourceListe->source();
        // Filtering and sorting can give a row another place in the view than in the source, so
        // the focused row is translated before its value is read.
        const int row = GridViewListe->sourceRowOf(GridViewListe->focusedRow());
        if (src && row >= 0)
            archiviert = src->value(row, src->fieldIndex(QStringLiteral("ARCHIV"))).toInt() == 1;
    }
    const QString wer = art_ == kKunden ? QStringLiteral("Kunden") : QStringLiteral("Lieferanten");
    // One command does both directions, and its text names what the next click does. A null in
    // ARCHIV reads as 0 and so counts as not archived, as in the query.
    ActionArchivieren->setText(
        archiviert ? QStringLiteral("archivierten %1 aktivieren").arg(wer) : QStringLiteral("%1 archivieren").arg(wer));
}

void TFramePartnerListe::Neu()
{
    // The filter is removed before the dialog opens, since the new record might not match it and
    // could then not be found by refreshAndLocate.
    AlleAnzeigen();
    const QString k = QStringLiteral("keins");
    const int id = art_ == kKunden ? uFormKunden::Neu(k, k, k, k, k, k, k, k, k, k)
                                   : uFormLieferanten::Neu(k, k, k, k, k, k, k, k, k);
    // -1000 is the one result that leaves the list alone; any other is taken as the ID to look
    // for.
    if (id != -1000)
        refreshAndLocate(id);
}

void TFramePartnerListe::Bearbeiten()
{
    const int id = AktuelleID();
    // Stops without a row or when DatenSatzInBearbeitung returns true. Editing, deleting,
    // archiving and copying share this check.
    if (id <= 0 || DataModuleMain->DatenSatzInBearbeitung(tabelle(), id, true))
        return;
    const int ergebnis = art_ == kKunden ? uFormKunden::Bearbeiten(id) : uFormLieferanten::Bearbeiten(id);
    if (ergebnis >= 1)
        refreshAndLocate(id);
}

void TFramePartnerListe::Loeschen()
{
    // the supplier list deletes nothing while its details are open
    if (art_ == kLieferanten && Details && Details->shown())
        return;
    const int id = AktuelleID();
    if (id <= 0 || DataModuleMain->DatenSatzInBearbeitung(tabelle(), id, true))
        return;
    // The neighbour has to be read before the deletion, as its position is found from the row that
    // is about to go.
    const QVariant nachbar = neighbourKey();
    const int ergebnis = art_ == kKunden ? uFormKunden::Loeschen(id, true) : uFormLieferanten::Loeschen(id);
    if (ergebnis < 1)
        return;
    refreshKeepingPosition();
    focusAfterDelete(nachbar);
}

void TFramePartnerListe::ArchivierenUmschalten()
{
    const int id = AktuelleID();
    if (id <= 0 || DataModuleMain->DatenSatzInBearbeitung(tabelle(), id, true))
        return;
    ui::RowSource* src = DataSourceListe->source();
    const int row = GridViewListe->sourceRowOf(GridViewListe->focusedRow());
    const bool archiviert = src && row >= 0 && src->value(row, src->fieldIndex(QStringLiteral("ARCHIV"))).toInt() == 1;
    // in mode 1 an archived row leaves the list: the focus goes to its neighbour
    const QVariant nachbar = !archiviert && !host()->archiveMode() ? neighbourKey() : QVariant(id);
    // Writes the opposite of the present state: 1 for an active row, 0 for an archived one.
    if (archivSetzen(tabelle(), QStringLiteral("ID = :ID"), id, archiviert ? 0 : 1) < 1)
        return;
    refreshKeepingPosition();
    focusAfterDelete(nachbar);
    // The focus may still be on the same row, whose state has changed, so the command's text has
    // to be renewed explicitly.
    aktionenAnpassen();
}

void TFramePartnerListe::AlleArchiviertenAktivieren()
{
    // Works on the whole table and not just on the rows shown, so filter and focus play no part.
    if (archivSetzen(tabelle(), QStringLiteral("ARCHIV = 1"), 0, 0) >= 1)
        refreshKeepingPosition();
}

void TFramePartnerListe::IndividuelleFelderPruefen()
{
    // Holds USED and NAME in the order of ID, and entry n - 1 is taken for INDIVIDUALn. This
    // relies on the IDs running from 1 without a gap: the second row read always names
    // INDIVIDUAL2.
    std::vector<std::pair<bool, QString>> felder;
    try {
        fb::Cursor q(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        q.setSql(QStringLiteral("select ID, USED, NAME from SYS_INDIVIDUAL_FIELDS where (ID >= 1) and (ID <= 5) "
                                "order by ID"));
        for (q.open(); !q.eof() && felder.size() < 5; q.next())
            felder.emplace_back(q.fieldByName(QStringLiteral("USED")).asInteger() == 1,
                q.fieldByName(QStringLiteral("NAME")).asString());
    } catch (const std::exception&) {
        // without the table no individual field is offered
        felder.clear();
    }
    for (int n = 1; n <= 5; ++n) {
        ui::GridColumn* c = GridViewListe->column(QStringLiteral("INDIVIDUAL%1").arg(n));
        if (!c)
            continue;
        // The size is checked before the access. With three rows read, n = 4 and n = 5 count as
        // unused; after an exception the list is empty and all five do.
        const bool benutzt = size_t(n) <= felder.size() && felder[size_t(n - 1)].first;
        if (benutzt) {
            c->caption = felder[size_t(n - 1)].second;
            // Only a column at Never is raised, so one the user has already made visible is not
            // pushed back to Offered.
            if (c->visibility == ui::ColumnVisibility::Never)
                c->visibility = ui::ColumnVisibility::Offered;
        } else {
            c->visibility = ui::ColumnVisibility::Never;
        }
    }
    // The loop changes just the column descriptions; this call makes the grid take them over.
    GridViewListe->applyColumns();
}

// Returns the ID of the copy, or 0 if none was made. The copy stays and its ID is returned even if
// the editing that follows ends without a change.
int TFramePartnerListe::Kopieren(bool bearbeiten)
{
    const int id = AktuelleID();
    if (id <= 0 || DataModuleMain->DatenSatzInBearbeitung(tabelle(), id, true))
        return 0;
    int neu = 0;
    const int ergebnis = art_ == kKunden ? KundenKopieren(nullptr, id, neu) : LieferantenKopieren(nullptr, id, neu);
    // Results below 1 and the value 255 both count as "no copy", so neu is used only after this
    // test.
    if (ergebnis < 1 || ergebnis == 255)
        return 0;
    refreshAndLocate(neu);
    if (bearbeiten) {
        const int bearbeitet = art_ == kKunden ? uFormKunden::Bearbeiten(neu) : uFormLieferanten::Bearbeiten(neu);
        if (bearbeitet >= 1)
            refreshAndLocate(neu);
    }
    return neu;
}

void TFramePartnerListe::InaktiveArchivieren()
{
    QDate datum;
    const int gewaehlt = art_ == kKunden ? KundenArchivierungsDatum(datum) : LieferantenArchivierungsDatum(datum);
    if (gewaehlt < 1 || gewaehlt == 255 || !datum.isValid())
        return;
    // The limit is midnight at the start of the chosen day, so no time on that day lies before it.
    const QDateTime vor = datum.startOfDay();
    const int ergebnis = art_ == kKunden ? KundenArchiveren(vor) : LieferantenArchiveren(vor);
    if (ergebnis < 1 || ergebnis == 255)
        return;
    const QVariant behalten = GridViewListe->focusedKey();
    refreshKeepingPosition();
    // The focused record may itself have been archived and be gone after the refresh; focusKey
    // then fails and the first row takes over.
    if (!behalten.isValid() || !GridViewListe->focusKey(behalten))
        GridViewListe->focusFirst();
    aktionenAnpassen();
}

// Refills the communication submenus for the focused row, and runs each time before one of the two
// menus opens.
void TFramePartnerListe::KommunikationAnpassen()
{
    const int art = art_ == kKunden ? 0 : 1;
    // The query is made on first use and then kept. Its SQL can stay fixed because art_ is set
    // only in the constructor; just the ID changes from call to call.
    if (!zeile_) {
        zeile_ = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
        zeile_->setSql(QStringLiteral("select ID, NAME1 from %1 where ID = :ID").arg(tabelle()));
    }
    try {
        // The query is closed before the new ID is set and reopened, so it reads the row focused
        // now and not the one from the last menu.
        zeile_->close();
        zeile_->paramByName(QStringLiteral("ID")).setInteger(AktuelleID());
        zeile_->open();
        // without a row the builders see no id and disable their entries
        const QString name = zeile_->isEmpty() ? QString() : zeile_->fieldByName(QStringLiteral("NAME1")).asString();
        const QString feld = QStringLiteral("ID");
        TAnwendungsFunktionen& f = AnwendungsFunktionen();
        f.AnrufMenusAnpassen(art, name, MenuAnrufen, *zeile_, feld);
        if (MenuBrief)
            f.BriefeMenusAnpassen(art, name, MenuBrief, *zeile_, feld);
        f.EmailMenusAnpassen(art, name, MenuEmail, *zeile_, feld);
        f.VorgangMenusAnpassen(art, name, MenuVorgang, *zeile_, feld, nullptr, nullptr, nullptr, nullptr);
        f.SMSMenusAnpassen(art, name, MenuSMS, *zeile_, feld);
    } catch (const std::exception& e) {
        // The error is shown and handled here, so the menu still opens afterwards, perhaps with
        // submenus only partly renewed.
        ui::showMessage({ ui::Icon::Error, PopupMenu1->title(), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
    aktionenAnpassen();
}

// Brings the record with this ID into view from elsewhere in the program. The filters are dropped
// first because they could hide it, and the first row is taken if the ID is not in the list.
void TFramePartnerListe::DetailsAnzeigen(int id)
{
    GridViewListe->setFilterButtonsShown(false);
    AlleAnzeigen();
    if (!Details->shown())
        Details->setShown(true);
    {
        // The braces end the lock before AfterScroll is called by hand, so the details are loaded
        // for the row finally focused.
        ui::ScrollLock sperre(*this);
        if (!GridViewListe->focusKey(id))
            GridViewListe->focusFirst();
    }
    AfterScroll();
}

namespace {

bool sichtbar(const QString& tabelle, int id)
{
    // Reads the flag from the database and not from the list, so the answer does not depend on a
    // filter or on the list having been opened.
    const int archiv = DataModuleMain->ErmittleWert_Integer(
        nullptr, QStringLiteral("ARCHIV"), tabelle, QStringLiteral("ID=:ID"), { { QStringLiteral("ID"), id } });
    return archiv <= 0;
}

void detailsAnzeigen(int art, int id)
{
    if (!FormMain)
        return;
    const bool kunde = art == 0;
    // The question comes only when the archive mode is 1 and the record is archived. Any answer
    // but Yes ends the call with the window unchanged.
    if (ArchivAnzeigeModus == 1 && !(kunde ? KundeSichtbar(id) : LieferantSichtbar(id))) {
        const QString text = kunde ? QStringLiteral("Dieser Kunde wurde archiviert.")
                                   : QStringLiteral("Dieser Lieferant wurde archiviert.");
        if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Archivierte Daten..."),
                text + QStringLiteral("\n\r\n\rSollen die archivierten Daten eingeblendet werden?"),
                ui::buttons(ui::Yes, ui::No) })
            != ui::Yes)
            return;
        // trigger has no effect on a disabled action, so it is enabled first. This happens before
        // the switch to the list, so the archived record can already be in it when it is looked
        // for.
        if (QAction* a = FormMain->Aktion(QStringLiteral("ActionAktiveUndArchivierte"))) {
            a->setEnabled(true);
            a->trigger();
        }
    }
    // the switch a user makes with the list's command: the list becomes the window's current
    // frame (kept after a backup or a change of client, stored on exit)
    FormMain->FrameBefehl(kunde ? kFrameKunden : kFrameLieferanten,
        FormMain->Aktion(kunde ? QStringLiteral("ActionKunden") : QStringLiteral("ActionLieferanten")));
    // The frame is asked for only after the switch, because it may have been created by it; it can
    // still be null if the switch did not happen.
    if (TFramePartnerListe* f = kunde ? FrameKunden() : FrameLieferanten())
        f->DetailsAnzeigen(id);
}

} // namespace

bool KundeSichtbar(int id)
{
    return sichtbar(QStringLiteral("BAS_CUSTOMERS"), id);
}

bool LieferantSichtbar(int id)
{
    return sichtbar(QStringLiteral("BAS_SUPPLIER"), id);
}

void FrameKundenKundenDetailsAnzeigen(int id)
{
    detailsAnzeigen(0, id);
}

void FrameLieferantenLieferantenDetailsAnzeigen(int id)
{
    detailsAnzeigen(1, id);
}

// Null until the list is first activated, and again once the frame has been deleted, because the
// QPointer then clears itself.
TFramePartnerListe* FrameKunden()
{
    return frames[0];
}

TFramePartnerListe* FrameLieferanten()
{
    return frames[1];
}

namespace {

// The index serves as the place in frames and as the Art value, so 0 has to mean customers and 1
// suppliers in both. host counts only when the frame is created; later calls keep the first one.
void aktivieren(int i, QWidget* panel, ui::FrameHost* host)
{
    if (!frames[i])
        frames[i] = new TFramePartnerListe(TFramePartnerListe::Art(i), host ? host : hauptfenster());
    frames[i]->Activate(panel);
}

// Does nothing for a list that was never opened. The frame itself is kept, so the next activation
// finds it built.
void deaktivieren(int i)
{
    if (frames[i])
        frames[i]->Deactivate();
}

} // namespace

void FrameKundenActivate(QWidget* panel, ui::FrameHost* host)
{
    aktivieren(0, panel, host);
}

void FrameKundenDeactivate()
{
    deaktivieren(0);
}

void FrameLieferantenActivate(QWidget* panel, ui::FrameHost* host)
{
    aktivieren(1, panel, host);
}

void FrameLieferantenDeactivate()
{
    deaktivieren(1);
}

// Deleting a null pointer is harmless, so lists never opened need no check. The pointers turn null
// on their own, and a later activation would create new frames.
void PartnerListenFreigeben()
{
    for (QPointer<TFramePartnerListe>& f : frames)
        delete f.data();
}

void PartnerListenRegistrieren()
{
    // The lambda passes only the panel, so host keeps its default.
    FrameRegistrieren(kFrameKunden,
        { QStringLiteral("FrameKunden"), [](QWidget* panel) { FrameKundenActivate(panel); },
            [] { FrameKundenDeactivate(); } });
    FrameRegistrieren(kFrameLieferanten,
        { QStringLiteral("FrameLieferanten"), [](QWidget* panel) { FrameLieferantenActivate(panel); },
            [] { FrameLieferantenDeactivate(); } });
}
