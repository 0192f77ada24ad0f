/*
 * Builds a list of documents from a name, an SQL text and the virtual methods of a derived class:
 * grid, search bar, legend, footer buttons, context menus and a details area below. One frame
 * works in two places: Aktivieren shows it in the main window without a filter, ClientActivate
 * embeds it with the filter PartnerFiltern has set. Both open or refresh the shared query Liste,
 * focus a row and let AuswahlGeaendert and ActionsEnablen adjust the commands. The actions have to
 * exist before createFrame, which builds buttons and menus from them. While data is reloaded,
 * datenAktualisierung_ and scroll locks keep AfterScroll quiet. TListenInstanz creates such a
 * frame on first use and enters it in the frame register.
 */
#include "velmaro/documents/lists/uFrameVorgangsListe.h"
#include "velmaro/documents/lists/uLegendenText.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

// The base class gets Datei, or Name when Datei is empty. No widgets are made here, so a derived
// class can add its actions and call SetCustID before createFrame has run.
TFrameVorgangsListe::TFrameVorgangsListe(const Art& art, ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, art.Datei.isEmpty() ? art.Name : art.Datei, parent)
    , art_(art)
{
    setCaption(art.Name);
    ActionSucheEinblenden
        = aktion("ActionSucheEinblenden", QStringLiteral("Suchen"), {}, [this] { SucheUmschalten(); });
    ActionAlleAnzeigen = aktion("ActionAlleAnzeigen", QStringLiteral("Alle Anzeigen"), {}, [this] { AlleAnzeigen(); });
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // Liste reads in the main transaction; that is why the reload methods refresh this transaction
    // before the query.
    Liste = std::make_unique<fb::Query>(c, &DataModuleMain->IB_TransactionMain());
    Liste->setSql(art.Sql);
    Liste->setFilterCaseInsensitive(true);
    // Rows are identified by ID, so the keys that selectedKeys returns can be handed on as
    // document ids.
    Liste->setKeyLinks({ QStringLiteral("ID") });
    DataSourceListe = new ui::DataSource(*Liste, this);
}

// The data source is a child object and is deleted in the QObject base destructor, after the
// member Liste is gone. It is detached first so that it does not outlive its query while still
// attached to it.
TFrameVorgangsListe::~TFrameVorgangsListe()
{
    DataSourceListe->clearDataSet();
    Liste->close();
}

QAction* TFrameVorgangsListe::aktion(
    const char* name, const QString& text, const QKeySequence& taste, std::function<void()> fn)
{
    return frameActions().add(QLatin1String(name), text, taste, std::move(fn));
}

// An empty neu leaves ActionNeu unset, and the footer, the context menu and the Insert key then
// skip it. The other two actions are made in any case, because later code uses ActionBearbeiten
// and ActionLoeschen without testing them.
void TFrameVorgangsListe::BearbeitenAktionen(
    std::function<void()> neu, std::function<void()> bearbeiten, std::function<void()> loeschen)
{
    if (neu)
        ActionNeu = aktion("ActionNeu", QStringLiteral("Neu..."), QKeySequence(Qt::Key_F10), std::move(neu));
    ActionBearbeiten
        = aktion("ActionBearbeiten", QStringLiteral("Bearbeiten..."), QKeySequence(Qt::Key_F11), std::move(bearbeiten));
    ActionLoeschen
        = aktion("ActionLoeschen", QStringLiteral("Löschen"), QKeySequence(Qt::Key_F12), std::move(loeschen));
}

// Preview and print share one callback and differ just in the flag; each action holds its own copy
// of it.
void TFrameVorgangsListe::DruckAktionen(std::function<void(bool vorschau)> drucken)
{
    ActionSeitenansicht = aktion("ActionSeitenansicht", QStringLiteral("Seitenvorschau..."), QKeySequence(Qt::Key_F7),
        [drucken] { drucken(true); });
    ActionDrucken = aktion(
        "ActionDrucken", QStringLiteral("Drucken..."), QKeySequence(Qt::Key_F8), [drucken] { drucken(false); });
}

// The button is looked up when the action fires, so the action can be made before FussAufbauen
// creates the button. FussAufbauen in turn takes the button's text from this action and hides the
// button when there is none.
void TFrameVorgangsListe::WeitereFunktionenAktion(const QKeySequence& taste)
{
    ActionWeitereFunktionen = aktion("ActionWeitereFunktionen", QStringLiteral("Weitere Funktionen..."), taste,
        [this] { RzMenuButtonWeitereFunktionen->showMenu(); });
}

void TFrameVorgangsListe::KundenAktion()
{
    // The customer is read when the action fires, from the row focused at that moment; a null or
    // zero CUSTID does nothing.
    ActionGeheZuKundenDetails = aktion("ActionGeheZuKundenDetails", QStringLiteral("Gehe zu Kunde..."), {}, [this] {
        if (const int kunde = Feld(QStringLiteral("CUSTID")).toInt(); kunde > 0)
            FrameKundenKundenDetailsAnzeigen(kunde);
    });
}

namespace {

using L = TFrameVorgangsListe;

// the commands the footer shows as buttons and the context menu names first
constexpr QAction* L::*kBearbeitenBefehle[] = { &L::ActionNeu, &L::ActionBearbeiten, &L::ActionLoeschen };

// the ways to the customer of the focused document, in both context menus
struct Kundenmenue
{
    // A pointer to the member, so that the one table fills both KundenmenuesPopup1 and
    // KundenmenuesPopup2.
    QMenu* L::Kundenmenues::*menue;
    const char* text;
};
// The submenus appear in the order of this table.
constexpr Kundenmenue kKundenmenues[] = {
    { &L::Kundenmenues::Anrufen, "&Kunden anrufen..." },
    { &L::Kundenmenues::SMS, "&SMS schicken..." },
    { &L::Kundenmenues::Brief, "Neuer Brief an Kunde..." },
    { &L::Kundenmenues::Email, "E-Mail senden an Kunde" },
    { &L::Kundenmenues::Vorgang, "Neuer Vorgang" },
};

// what the frame keeps with its settings: a child's property (no child: the frame's own)
struct Einstellung
{
    const char* kind;
    const char* eigenschaft;
};
// The first entry names a child widget and has to match its object name, such as RzPanelSuche in
// SucheAufbauen.
constexpr Einstellung kEinstellungen[] = {
    { "DetailsArea", "shown" },
    { nullptr, "DetailsSeite" },
    { "RzPanelSuche", "visible" },
    { "RzComboBoxSuchfeld", "currentText" },
};

// a panel of the frame with a row of its own, margins left and right 8, above and below as given
QHBoxLayout* Zeile(QWidget* panel, int rand)
{
    auto* zeile = new QHBoxLayout(panel);
    zeile->setContentsMargins(8, rand, 8, rand);
    return zeile;
}

} // namespace

// The order of the steps matters: FussAufbauen makes RzBitBtnDetails, which the details area takes
// over, and PopupMenu2, which MenuesAufbauen fills. setList needs the grid and its views from
// ListeAufbauen.
void TFrameVorgangsListe::createFrame()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    KopfAufbauen(layout);
    SucheAufbauen(layout);

    // the upper panel: grid, legend and footer buttons
    auto* oben = ui::make<QWidget>(this, QStringLiteral("PanelOben"));
    auto* obenLayout = new QVBoxLayout(oben);
    obenLayout->setContentsMargins(0, 0, 0, 0);
    obenLayout->setSpacing(0);
    ListeAufbauen(oben, obenLayout);
    FussAufbauen(oben, obenLayout);
    DetailsBereichAufbauen(layout, oben);
    setList(Grid, HauptView, DataSourceListe);
    MenuesAufbauen();

    for (const Einstellung& e : kEinstellungen)
        declareSetting(e.kind ? QLatin1String(e.kind) : QString(), e.eigenschaft);
    RzEditSucheingabe->installEventFilter(this);
    connect(RzEditSucheingabe, &QLineEdit::returnPressed, this, [this] { Suchen(); });
    // With text typed but not searched for yet, choosing a column starts the search. If the last
    // search is still current, the focus just goes back to the input so that a new text can be
    // typed.
    connect(RzComboBoxSuchfeld, &QComboBox::activated, this, [this] {
        if (sucheAusgefuehrt_)
            RzEditSucheingabe->setFocus();
        else
            Suchen();
    });
    // Runs after each refresh the data source reports, whoever caused it; AlleDrucken blocks these
    // signals while it prints.
    connect(DataSourceListe, &ui::DataSource::refreshed, this, [this] {
        TitelAktualisieren();
        ActionsEnablen();
    });
}

void TFrameVorgangsListe::KopfAufbauen(QVBoxLayout* layout)
{
    // the header strip: title, "Alle Anzeigen" while a search filters, the search switch
    PanelFrameHeader = ui::make<QWidget>(this, QStringLiteral("PanelFrameHeader"));
    QHBoxLayout* kopf = Zeile(PanelFrameHeader, 4);
    LabelTitel = ui::make<QLabel>(PanelFrameHeader, QStringLiteral("LabelTitel"));
    LabelTitel->setText(art_.Name);
    QFont f = LabelTitel->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    LabelTitel->setFont(f);
    kopf->addWidget(LabelTitel, 1);
    auto knopf = [this, kopf](const char* name, QAction* aktion) {
        auto* b = ui::make<QToolButton>(PanelFrameHeader, QLatin1String(name));
        b->setDefaultAction(aktion);
        kopf->addWidget(b);
        return b;
    };
    RzToolButtonAlleAnzeigen = knopf("RzToolButtonAlleAnzeigen", ActionAlleAnzeigen);
    RzToolButtonAlleAnzeigen->hide();
    RzToolButtonSuchen = knopf("RzToolButtonSuchen", ActionSucheEinblenden);
    layout->addWidget(PanelFrameHeader);
}

void TFrameVorgangsListe::SucheAufbauen(QVBoxLayout* layout)
{
    // the search bar, hidden until asked for
    RzPanelSuche = ui::make<QWidget>(this, QStringLiteral("RzPanelSuche"));
    QHBoxLayout* suche = Zeile(RzPanelSuche, 2);
    suche->addWidget(new QLabel(QStringLiteral("Suchen nach:"), RzPanelSuche));
    RzEditSucheingabe = ui::make<QLineEdit>(RzPanelSuche, QStringLiteral("RzEditSucheingabe"));
    suche->addWidget(RzEditSucheingabe, 1);
    suche->addWidget(new QLabel(QStringLiteral("In Spalte:"), RzPanelSuche));
    RzComboBoxSuchfeld = ui::make<QComboBox>(RzPanelSuche, QStringLiteral("RzComboBoxSuchfeld"));
    RzComboBoxSuchfeld->setMinimumWidth(160);
    suche->addWidget(RzComboBoxSuchfeld);
    RzPanelSuche->hide();
    layout->addWidget(RzPanelSuche);
}

void TFrameVorgangsListe::ListeAufbauen(QWidget* oben, QVBoxLayout* obenLayout)
{
    // the main view and the customer list's view: the same documents, read-only, several rows
    // selectable, each with the context menu
    Grid = ui::make<ui::DataGrid>(oben, QStringLiteral("cxGrid") + art_.Name);
    // Both views sit on the same DataSourceListe, so changing the active view needs no second
    // query. Sums are set up for the main view alone.
    auto ansicht = [this](const QString& name, std::vector<ui::GridColumn> spalten, bool summen) {
        ui::GridView* v = Grid->addView(name);
        v->setDataSource(DataSourceListe);
        v->setColumns(std::move(spalten));
        v->setEditable(false);
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (summen)
            v->footerSummaries() = Summen();
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        return v;
    };
    HauptView = ansicht(art_.HauptView, Spalten(), true);
    ClientView = ansicht(art_.ClientView, ClientSpalten(), false);
    Grid->setActiveView(HauptView);
    obenLayout->addWidget(Grid, 1);
    // the first column is the state: its picture from the legend
    if (!Legende().isEmpty())
        for (ui::GridView* v : { HauptView, ClientView })
            SymbolzelleSetzen(v, 0, Legende());

    PanelSymbole = ui::make<QWidget>(oben, QStringLiteral("PanelSymbole"));
    QHBoxLayout* symbole = Zeile(PanelSymbole, 2);
    auto* legende = ui::make<QLabel>(PanelSymbole, QStringLiteral("LabelSymbolerklaerung"), LegendenText(Legende()));
    legende->setTextFormat(Qt::RichText);
    legende->setWordWrap(true);
    symbole->addWidget(legende, 1);
    // a list without states (letters) has no legend
    PanelSymbole->setVisible(!Legende().isEmpty());
    obenLayout->addWidget(PanelSymbole);
}

void TFrameVorgangsListe::FussAufbauen(QWidget* oben, QVBoxLayout* obenLayout)
{
    auto* fuss = ui::make<QWidget>(oben, QStringLiteral("PanelFrameFooter"));
    QHBoxLayout* knoepfe = Zeile(fuss, 4);
    RzBitBtnDetails = ui::make<QPushButton>(fuss, QStringLiteral("RzBitBtnDetails"));
    RzBitBtnDetails->setText(QStringLiteral("Details"));
    RzBitBtnDetails->setCheckable(true);
    connect(RzBitBtnDetails, &QPushButton::clicked, this, [this] {
        if (ActionDetails)
            ActionDetails->trigger();
    });
    // a list without details (letters) has no button for them
    RzBitBtnDetails->setVisible(ActionDetails != nullptr);
    knoepfe->addWidget(RzBitBtnDetails);
    knoepfe->addStretch(1);
    for (QAction* L::*befehl : kBearbeitenBefehle) {
        QAction* a = this->*befehl;
        if (!a)
            continue;
        auto* b = new QPushButton(a->text(), fuss);
        // The first six characters, "Action", are cut off, so ActionNeu gives ButtonNeu; action
        // names have to keep that prefix.
        b->setObjectName(QStringLiteral("Button") + a->objectName().mid(6));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // A push button does not follow an action by itself, so text, enabled and visible state
        // are copied at each change. This is how "Alle löschen..." from AuswahlGeaendert gets to
        // the footer.
        connect(a, &QAction::changed, b, [a, b] {
            b->setText(a->text());
            b->setEnabled(a->isEnabled());
            b->setVisible(a->isVisible());
        });
        knoepfe->addWidget(b);
    }
    // The menu is still empty here and is filled by MenuesAufbauen; it has to exist now because
    // the button takes it.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    RzMenuButtonWeitereFunktionen = ui::make<QPushButton>(fuss, QStringLiteral("RzMenuButtonWeitereFunktionen"));
    RzMenuButtonWeitereFunktionen->setMenu(PopupMenu2);
    if (ActionWeitereFunktionen) {
        RzMenuButtonWeitereFunktionen->setText(ActionWeitereFunktionen->text());
        connect(ActionWeitereFunktionen, &QAction::changed, RzMenuButtonWeitereFunktionen,
            [this] { RzMenuButtonWeitereFunktionen->setEnabled(ActionWeitereFunktionen->isEnabled()); });
    } else {
        RzMenuButtonWeitereFunktionen->hide();
    }
    knoepfe->addWidget(RzMenuButtonWeitereFunktionen);
    obenLayout->addWidget(fuss);
}

void TFrameVorgangsListe::DetailsBereichAufbauen(QVBoxLayout* layout, QWidget* oben)
{
    // the details below
    auto* unten = ui::make<QWidget>(this, QStringLiteral("PanelUnten"));
    auto* untenLayout = new QVBoxLayout(unten);
    untenLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = ui::make<ui::PageControl>(unten, QStringLiteral("PageControl1"));
    untenLayout->addWidget(PageControl1);
    Details = addDetailsArea(layout, oben, unten, RzBitBtnDetails);
    // The derived class adds its pages to PageControl1 here, for example with DetailsGridSeite, so
    // the page control must exist and the pages can be counted afterwards.
    DetailsAufbauen();
    // the tabs show when there is more than one detail (the layout does not size the bar
    // that had no tabs when it was laid out first)
    QTabBar* reiter = PageControl1->tabBar();
    reiter->setVisible(PageControl1->count() > 1);
    // The height does not fall below the text height plus 10: with a font height of 16 the bar
    // gets at least 26 pixels, even if its size hint is smaller.
    reiter->setMinimumHeight(std::max(reiter->sizeHint().height(), reiter->fontMetrics().height() + 10));
    // Connected after DetailsAufbauen, so that adding the pages loads nothing. On a change of page
    // the open details are closed first and then loaded anew.
    connect(PageControl1, &ui::PageControl::changed, this, [this] {
        DetailsSchliessen();
        DetailsLaden();
    });
}

void TFrameVorgangsListe::MenuesAufbauen()
{
    // the context menu of the views; the footer's menu button shows the same without the
    // edit commands
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (QAction* L::*befehl : kBearbeitenBefehle)
        if (QAction* a = this->*befehl)
            PopupMenu1->addAction(a);
    PopupMenu1->setDefaultAction(ActionBearbeiten);
    PopupMenu1->addSeparator();
    PopupMenu1->addActions(MenueAktionen());
    PopupMenu1->addSeparator();
    // Adds the submenus of kKundenmenues to the given menu and returns the pointers, so that
    // KundenmenuesAnpassen can address those of the menu about to show.
    auto kundenmenues = [](QMenu* menue) {
        Kundenmenues m;
        for (const Kundenmenue& k : kKundenmenues)
            m.*k.menue = menue->addMenu(QString::fromUtf8(k.text));
        return m;
    };
    KundenmenuesPopup1 = kundenmenues(PopupMenu1);
    PopupMenu1->addAction(ActionGeheZuKundenDetails);
    PopupMenu2->addActions(MenueAktionen());
    PopupMenu2->addSeparator();
    KundenmenuesPopup2 = kundenmenues(PopupMenu2);
    PopupMenu2->addAction(ActionGeheZuKundenDetails);
    // The customer submenus are adjusted when the menu opens, not on scrolling, so the partner is
    // looked up just when the entries are needed and belongs to the row focused then.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { KundenmenuesAnpassen(KundenmenuesPopup1); });
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { KundenmenuesAnpassen(KundenmenuesPopup2); });
    for (ui::GridView* v : { HauptView, ClientView }) {
        // Scroll areas report the position in coordinates of their viewport, so it has to be
        // mapped from the viewport and not from the view.
        connect(v, &QWidget::customContextMenuRequested, this,
            [this, v](const QPoint& p) { PopupMenu1->popup(v->viewport()->mapToGlobal(p)); });
        v->onSelectionChanged = [this] { AuswahlGeaendert(); };
        v->installEventFilter(this);
    }
    ClientView->onDblClick = [this](const QModelIndex&) {
        if (ActionBearbeiten->isEnabled())
            ActionBearbeiten->trigger();
    };
    // After the user has changed the columns, the user-defined ones are checked again before the
    // search fields are updated.
    HauptView->onCustomization = [this] {
        IndividuelleFelderPruefen();
        SuchfelderAktualisieren();
    };
}

// Shows the partner submenus for a single document and has them filled for the partner of the
// focused row. With two or more rows marked they are hidden, and no query runs.
void TFrameVorgangsListe::KundenmenuesAnpassen(const Kundenmenues& m)
{
    const bool einer = !MehrereMarkiert();
    // A submenu is hidden through its menu action, since that is the entry the parent menu shows.
    for (QMenu* x : { m.Anrufen, m.SMS, m.Brief, m.Email, m.Vorgang })
        x->menuAction()->setVisible(einer);
    if (!einer)
        return;
    // the partner kind the menu builders take: 0 customer, 1 supplier
    const int art = art_.Lieferanten ? 1 : 0;
    // The query is made at the first call and kept. After the builders have run it stays open
    // until the next call closes it.
    if (!kunde_) {
        kunde_ = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
        kunde_->setSql(art_.Lieferanten ? QStringLiteral("select ID, NAME1 from BAS_SUPPLIER where ID = :ID")
                                        : QStringLiteral("select ID, NAME1 from BAS_CUSTOMERS where ID = :ID"));
    }
    try {
        kunde_->close();
        // A row without a partner, or no focused row, gives the id 0.
        kunde_->paramByName(QStringLiteral("ID"))
            .setInteger(Feld(art_.Lieferanten ? QStringLiteral("SUPPLIERID") : QStringLiteral("CUSTID")).toInt());
        kunde_->open();
        // without a partner the builders see no id and disable their entries
        const QString name = kunde_->isEmpty() ? QString() : kunde_->fieldByName(QStringLiteral("NAME1")).asString();
        const QString feld = QStringLiteral("ID");
        TAnwendungsFunktionen& f = AnwendungsFunktionen();
        f.AnrufMenusAnpassen(art, name, m.Anrufen, *kunde_, feld);
        f.SMSMenusAnpassen(art, name, m.SMS, *kunde_, feld);
        f.BriefeMenusAnpassen(art, name, m.Brief, *kunde_, feld);
        f.EmailMenusAnpassen(art, name, m.Email, *kunde_, feld);
        // a new document of the list's own kind refreshes the list
        using N = Art::Neu;
        // The list is passed in the slot of its own kind and null in the others: with
        // NeueVorgaenge set to Rechnungen, the third of the four gets Liste.
        auto liste = [this](N neu) { return art_.NeueVorgaenge == neu ? Liste.get() : nullptr; };
        f.VorgangMenusAnpassen(art, name, m.Vorgang, *kunde_, feld, liste(N::Angebote), liste(N::Auftraege),
            liste(N::Rechnungen), liste(N::Bestellungen));
    } catch (const std::exception& e) {
        // This runs from a menu signal, and Qt does not support exceptions leaving a slot, so the
        // failure is shown here and goes no further.
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(e.what()) });
    }
}

// Inside the list of one partner the name would repeat in the rows, so a shown NAME1 column is
// reduced to offered; a hidden one stays as it is. GROSSPROFIT cannot be switched on there at all.
std::vector<ui::GridColumn> TFrameVorgangsListe::ClientSpalten() const
{
    std::vector<ui::GridColumn> s = Spalten();
    for (ui::GridColumn& c : s) {
        if (c.field == QLatin1String("NAME1") && c.visibility == ui::ColumnVisibility::Shown)
            c.visibility = ui::ColumnVisibility::Offered;
        if (c.field == QLatin1String("GROSSPROFIT"))
            c.visibility = ui::ColumnVisibility::Never;
    }
    return s;
}

// Shows the list in the main window. The grid is filled and focused with the details closed, then
// the details are reopened if they were open before, so they load once for the row finally
// focused.
void TFrameVorgangsListe::Aktivieren(QWidget* panel)
{
    const ui::WaitCursor sanduhr;
    createOnce(panel);
    // Undoes what an embedded use may have left behind; the partner filter is removed further
    // down, before the query is opened.
    setEmbedded(false);
    clientKundenID_ = 0;
    sucheAusgefuehrt_ = true;
    Grid->setActiveView(HauptView);
    setList(Grid, HauptView, DataSourceListe);
    restoreSettings();
    // Has to be read after restoreSettings, which brings back the stored state, and before
    // setShown(false) overwrites it.
    const bool detailsOffen = Details->shown();
    restoreLayouts();
    Details->setShown(false);
    {
        // Opening moves the current row; the lock and the flag each make AfterScroll return, so no
        // details are loaded for rows in passing.
        ui::ScrollLock sperre(*this);
        datenAktualisierung_ = true;
        Liste->setFiltered(false);
        Liste->setFilter(QString());
        if (Liste->active())
            Liste->refresh();
        else
            Liste->open();
        datenAktualisierung_ = false;
    }
    PanelFrameHeader->show();
    applyHostSwitches(*HauptView);
    applyGridMode(*HauptView);
    IndividuelleFelderPruefen();
    SuchfelderAktualisieren();
    publish();
    ListeGeladen();
    // The focus comes before AuswahlGeaendert because the commands are enabled by the ID of the
    // focused row.
    HauptView->focusFirst();
    AuswahlGeaendert();
    if (detailsOffen && DetailsWiederOeffnen())
        DetailsUmschalten();
    showInPanel(panel);
    if (!art_.Ereignis.isEmpty())
        registerEvent(art_.Ereignis);
    TitelAktualisieren();
    // isVisible is true just when the parents are visible as well, so this test has to follow
    // showInPanel.
    if (RzPanelSuche->isVisible())
        RzEditSucheingabe->setFocus();
    else
        HauptView->setFocus();
}

// Settings and layouts are stored first: once the frame is hidden, the visible property of the
// search panel would read false and the open search bar would be lost.
void TFrameVorgangsListe::Deaktivieren()
{
    const ui::WaitCursor sanduhr;
    storeSettings();
    storeLayouts();
    DetailsSchliessen();
    Liste->close();
    hideFromPanel();
}

void TFrameVorgangsListe::SetCustID(int kundeID)
{
    PartnerFiltern(QStringLiteral("CUSTID"), kundeID);
}

// Limits the list to one partner, for example with the filter "CUSTID=42". It may be called before
// the widgets exist, since it needs nothing but Liste; the filter then applies when ClientActivate
// opens the query.
void TFrameVorgangsListe::PartnerFiltern(const QString& feld, int partnerID)
{
    clientKundenID_ = partnerID;
    if (!Liste)
        return;
    ui::ScrollLock sperre(*this);
    // the partner id is a number of the program, never text of the user
    Liste->setFilter(feld + QLatin1Char('=') + QString::number(partnerID));
    Liste->setFiltered(true);
}

// Shows the list inside another frame. Unlike Aktivieren it leaves the filter alone, so the
// partner has to be set before; it also restores the layouts but not the settings, hides header
// and search bar and starts with the details closed.
void TFrameVorgangsListe::ClientActivate()
{
    const ui::WaitCursor sanduhr;
    setEmbedded(true);
    createOnce(parentWidget());
    Grid->setActiveView(ClientView);
    setList(Grid, ClientView, DataSourceListe);
    restoreLayouts();
    Details->setShown(false);
    {
        ui::ScrollLock sperre(*this);
        datenAktualisierung_ = true;
        if (Liste->active())
            Liste->refresh();
        else
            Liste->open();
        datenAktualisierung_ = false;
    }
    PanelFrameHeader->hide();
    RzPanelSuche->hide();
    frameActions().resume();
    ListeGeladen();
    ClientView->focusFirst();
    AuswahlGeaendert();
    show();
}

// Closes the query but keeps its filter, which stays until PartnerFiltern sets another or
// Aktivieren removes it.
void TFrameVorgangsListe::ClientDeactivate()
{
    storeLayouts();
    DetailsSchliessen();
    Liste->close();
    clientKundenID_ = 0;
}

QString TFrameVorgangsListe::Titel() const
{
    return titleText(art_.Name);
}

void TFrameVorgangsListe::TitelAktualisieren()
{
    // An embedded list has its header hidden and no title to keep; before createFrame there is no
    // label yet.
    if (embedded() || !LabelTitel)
        return;
    LabelTitel->setText(Titel());
    updateTitle();
}

// Returns the first ID of the user-defined fields: 26 when option 120 reads "true", ignoring case
// and surrounding blanks, otherwise the caller's own. With 26, IndividuelleFelderPruefen reads the
// rows 26 to 30.
int TFrameVorgangsListe::IndividuelleFelderDerKette(int eigene)
{
    const QString kette = DataModuleMain->HoleOptionsWert(120).trimmed();
    return kette.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 26 : eigene;
}

void TFrameVorgangsListe::IndividuelleFelderPruefen()
{
    // the user-defined fields in use show under their names, the others are not offered
    QList<QPair<bool, QString>> felder;
    try {
        fb::Cursor q(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        q.setSql(QStringLiteral(
            "select ID, USED, NAME from SYS_INDIVIDUAL_FIELDS where ID between :VON and :BIS order by ID"));
        const int von = IndividuelleFelderErsteID();
        q.paramByName(QStringLiteral("VON")).setInteger(von);
        // Both bounds count, so von + 4 covers five fields: a first ID of 26 reads 26 to 30.
        q.paramByName(QStringLiteral("BIS")).setInteger(von + 4);
        q.open();
        while (!q.eof() && felder.size() < 5) {
            // The fields are assigned by position: the first row read belongs to INDIVIDUAL1, the
            // fifth to INDIVIDUAL5. The IDs therefore have to be present without gaps.
            felder.append({ q.fields(1).asInteger() == 1, q.fields(2).asString() });
            q.next();
        }
    } catch (const std::exception&) {
        // without the table every user-defined column stays hidden
    }
    for (ui::GridView* v : { HauptView, ClientView }) {
        for (int i = 0; i < 5; ++i) {
            ui::GridColumn* c = v->column(QStringLiteral("INDIVIDUAL%1").arg(i + 1));
            if (!c)
                continue;
            const bool benutzt = i < felder.size() && felder[i].first;
            if (benutzt) {
                c->caption = felder[i].second;
                // Just a column that was never offered is raised to offered; one the user has
                // already shown or hidden keeps its state.
                if (c->visibility == ui::ColumnVisibility::Never)
                    c->visibility = ui::ColumnVisibility::Offered;
            } else {
                c->visibility = ui::ColumnVisibility::Never;
            }
        }
        v->applyColumns();
    }
}

// Reads a field of the focused row in the active view. The result is an invalid variant when the
// query is closed, no row is focused or the field does not exist, so toInt on it gives 0.
QVariant TFrameVorgangsListe::Feld(const QString& name) const
{
    ui::GridView* v = view();
    if (!v || !Liste->active() || v->focusedRow() < 0)
        return {};
    const ui::RowSource* s = DataSourceListe->source();
    // Sorting and column filters make view rows differ from source rows, so the focused row is
    // translated before the value is read.
    const int zeile = v->sourceRowOf(v->focusedRow());
    const int i = s ? s->fieldIndex(name) : -1;
    return zeile < 0 || i < 0 ? QVariant() : s->value(zeile, i);
}

// Returns 0 when there is no focused document; callers test for an id above 0.
int TFrameVorgangsListe::AktuelleID() const
{
    const QVariant id = Feld(QStringLiteral("ID"));
    return id.isNull() ? 0 : id.toInt();
}

// One marked row does not count as several, so commands for a single document stay available with
// it.
bool TFrameVorgangsListe::MehrereMarkiert() const
{
    return view() && view()->selectedKeys().size() >= 2;
}

// Sets the enabled state from the general rules to the special ones: document present, right to
// delete, partner present, and last the rules of the derived class, which can override the earlier
// ones.
void TFrameVorgangsListe::ActionsEnablen()
{
    if (!ActionBearbeiten || !Liste)
        return;
    ui::ActionList& a = frameActions();
    const bool da = Liste->active() && AktuelleID() > 0;
    const Freigaben f = AktionsFreigaben();
    for (QAction* x : f.mitDokument)
        a.setEnabled(x, da);
    // Comes after the loop, so that a delete action enabled there for a present document is
    // limited to administrators here.
    if (f.loeschenNurAdmin) {
        const bool admin = Global && Global->User && Global->User->Group == kAdministratorGruppe;
        a.setEnabled(ActionLoeschen, da && admin);
    }
    if (!f.partnerFeld.isEmpty()) {
        a.setEnabled(ActionGeheZuKundenDetails,
            da && !(f.partnerNurEinzeln && MehrereMarkiert()) && Feld(f.partnerFeld).toInt() > 0 && !ClientModus());
        // With several rows marked the visibility is left alone, because AuswahlGeaendert may just
        // have hidden the action as one for single documents.
        if (!MehrereMarkiert())
            ActionGeheZuKundenDetails->setVisible(!ClientModus());
    }
    EigeneActionsEnablen(a, da);
}

// Switches the commands between one and several marked rows. The visibility is set before
// ActionsEnablen, which relies on it for the partner action.
void TFrameVorgangsListe::AuswahlGeaendert()
{
    const bool mehrere = MehrereMarkiert();
    for (QAction* a : Einzelaktionen())
        a->setVisible(!mehrere);
    if (ActionDrucken)
        ActionDrucken->setText(mehrere ? QStringLiteral("Alle drucken...") : QStringLiteral("Drucken..."));
    ActionLoeschen->setText(mehrere ? QStringLiteral("Alle löschen...") : QStringLiteral("Löschen"));
    ActionsEnablen();
}

// Reloads the list and stays on the current row, or goes to the first when no row is focused any
// more. AfterScroll is called at the end because it was suppressed during the reload and the
// details still have to follow.
void TFrameVorgangsListe::Aktualisieren()
{
    datenAktualisierung_ = true;
    DataModuleMain->IB_TransactionMain().refresh(true);
    refreshKeepingPosition();
    datenAktualisierung_ = false;
    ListeGeladen();
    if (view()->focusedRow() < 0)
        view()->focusFirst();
    TitelAktualisieren();
    ActionsEnablen();
    AfterScroll();
}

// Reloads the list, then focuses the document with this id and makes it the one marked row. The
// flag is reset before refreshAndLocate, so the move to the found row is not suppressed by it.
void TFrameVorgangsListe::AktualisierenUndFinden(int id)
{
    datenAktualisierung_ = true;
    DataModuleMain->IB_TransactionMain().refresh(true);
    datenAktualisierung_ = false;
    view()->selectionModel()->clearSelection();
    refreshAndLocate(id);
    ListeGeladen();
    const int zeile = view()->focusedRow();
    if (zeile >= 0)
        view()->selectionModel()->select(
            view()->viewIndex(zeile), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TitelAktualisieren();
    AuswahlGeaendert();
}

// Creates a document through the callback, which returns a result and the new id. Result 1 with id
// 57 focuses document 57; a result below 1 or no id just reloads the list.
int TFrameVorgangsListe::NeuerVorgang(const std::function<int(int& neu)>& anlegen)
{
    // In the main window the search filter goes first, as it could hide the new document; an
    // embedded list keeps its partner filter.
    if (!ClientModus())
        AlleAnzeigen();
    int neu = 0;
    const int ergebnis = anlegen(neu);
    if (ergebnis >= 1 && neu > 0)
        AktualisierenUndFinden(neu);
    else
        Aktualisieren();
    return ergebnis;
}

void TFrameVorgangsListe::AlleDrucken(const std::function<void(int id)>& drucken)
{
    // The keys are taken once before the run, so later changes to the selection do not affect what
    // is printed.
    const QVariantList ids = view()->selectedKeys();
    // no event refresh of the list while the documents print
    DataSourceListe->blockSignals(true);
    try {
        batch(ids, art_.Drucktext, [&drucken](const QVariant& id) { drucken(id.toInt()); });
    } catch (...) {
        // Signals are released and the list is reloaded before the exception goes on; otherwise
        // the list would no longer react to refreshes.
        DataSourceListe->blockSignals(false);
        Aktualisieren();
        throw;
    }
    DataSourceListe->blockSignals(false);
    Aktualisieren();
}

bool TFrameVorgangsListe::LoeschrechtPruefen()
{
    if (Global && Global->User && Global->User->Group == kAdministratorGruppe)
        return true;
    ui::showMessage({ ui::Icon::Information, QStringLiteral("Löschen..."),
        QStringLiteral("Sie haben keine Berechtigung, diesen Vorgang zu löschen.") });
    return false;
}

void TFrameVorgangsListe::EinzelnLoeschen(const std::function<bool(int id)>& loeschen)
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    // The neighbour has to be determined while the row is still in the view; after the deletion
    // its position would be lost.
    const QVariant nachbar = view()->nextKeyAfterDelete();
    if (loeschen(id))
        NachLoeschen(nachbar);
}

// Returns -1 when the question is not answered with yes, otherwise the number of documents that
// were kept. With five marked and two refused by the callback the result is 2; 0 means all were
// deleted.
int TFrameVorgangsListe::MarkierteLoeschen(const QString& frage, const std::function<bool(int id)>& loeschen)
{
    const QVariantList ids = view()->selectedKeys();
    if (ui::showMessage(
            { ui::Icon::Question, QStringLiteral("Löschbestätigung..."), frage, ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return -1;
    int behalten = 0;
    try {
        const ui::WaitCursor sanduhr;
        batch(ids, art_.Loeschtext, [&behalten, &loeschen](const QVariant& id) {
            if (!loeschen(id.toInt()))
                ++behalten;
        });
    } catch (...) {
        // Documents before the failing one may already be deleted, so the list is reloaded before
        // the exception is passed on.
        Aktualisieren();
        throw;
    }
    Aktualisieren();
    return behalten;
}

// Reloads after a deletion under a scroll lock and then focuses the neighbour found beforehand;
// commands and details follow once at the end.
void TFrameVorgangsListe::NachLoeschen(const QVariant& nachbar)
{
    datenAktualisierung_ = true;
    DataModuleMain->IB_TransactionMain().refresh(true);
    {
        ui::ScrollLock sperre(*this);
        Liste->refresh();
    }
    datenAktualisierung_ = false;
    focusAfterDelete(nachbar);
    TitelAktualisieren();
    AuswahlGeaendert();
    AfterScroll();
}

void TFrameVorgangsListe::DetailsUmschalten()
{
    Details->toggle();
    if (Details->shown())
        DetailsLaden();
    else
        DetailsSchliessen();
}

// Gives 0 before the page control exists and also when no page is active, where the index is
// negative.
int TFrameVorgangsListe::DetailsSeite() const
{
    return PageControl1 ? std::max(PageControl1->activePageIndex(), 0) : 0;
}

// A page outside the range is ignored: with two pages, 0 and 1 are accepted and 2 changes nothing.
void TFrameVorgangsListe::SetDetailsSeite(int seite)
{
    if (PageControl1 && seite >= 0 && seite < PageControl1->count())
        PageControl1->setActivePageIndex(seite);
}

// Lets commands and details follow the focused row. Reloads suppress it, so those that need the
// details updated call it themselves afterwards.
void TFrameVorgangsListe::AfterScroll()
{
    if (datenAktualisierung_ || scrollLocked())
        return;
    ActionsEnablen();
    if (Details->shown())
        DetailsLaden();
}

// Adds a details page with a read-only grid on the given query and hands the view back through
// gridView. The returned layout lets the caller put further widgets below the grid; the data
// source belongs to the page, the query stays with the caller.
QVBoxLayout* TFrameVorgangsListe::DetailsGridSeite(const QString& name, const QString& caption, const QString& view,
    fb::Query& q, std::vector<ui::GridColumn> spalten, ui::GridView*& gridView)
{
    auto* w = new QWidget(PageControl1);
    w->setObjectName(name);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* grid = new ui::DataGrid(w);
    gridView = grid->addView(view);
    gridView->setDataSource(new ui::DataSource(q, w));
    gridView->setColumns(std::move(spalten));
    gridView->setEditable(false);
    l->addWidget(grid, 1);
    PageControl1->addPage(w, caption);
    return l;
}

QAction* TFrameVorgangsListe::AktionFuerTaste(const QKeyEvent& k) const
{
    const QKeySequence taste(k.keyCombination());
    // The constness is cast away just to read the action list. Actions without a shortcut are
    // skipped.
    for (QAction* a : const_cast<TFrameVorgangsListe*>(this)->frameActions().all())
        if (!a->shortcut().isEmpty() && a->shortcut() == taste)
            return a;
    return nullptr;
}

bool TFrameVorgangsListe::eventFilter(QObject* o, QEvent* e)
{
    // inside the customer list both frames know the same function keys: the list that has
    // the focus takes them first
    if (embedded() && (o == view() || o == RzEditSucheingabe)
        && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
        if (QAction* a = AktionFuerTaste(*static_cast<QKeyEvent*>(e))) {
            // Accepting the ShortcutOverride makes Qt deliver the key as a normal key press
            // instead of firing a window shortcut. With F11 the first event is just accepted, and
            // the key press that follows triggers the action once and is consumed.
            e->accept();
            if (e->type() == QEvent::KeyPress && a->isEnabled() && a->isVisible())
                a->trigger();
            return e->type() == QEvent::KeyPress;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (o == view()) {
            QAction* a = k->key() == Qt::Key_Delete                         ? ActionLoeschen
                : k->key() == Qt::Key_Insert                                ? ActionNeu
                : (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) ? ActionBearbeiten
                                                                            : nullptr;
            if (a) {
                if (a->isEnabled() && a->isVisible())
                    a->trigger();
                // The key is consumed even if the action is disabled or hidden, so the grid does
                // not act on it. Without an ActionNeu, Insert passes on to the grid.
                return true;
            }
        }
        if (o == RzEditSucheingabe) {
            if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
                // The arrow keys move the row in the grid while the focus stays in the input: from
                // row 3, Up goes to 2; from row 0 it gives -1 and is ignored.
                const int zeile = view()->focusedRow() + (k->key() == Qt::Key_Up ? -1 : 1);
                if (zeile >= 0)
                    view()->focusRow(zeile);
                return true;
            }
            // Another key may have changed the text, so the last search counts as outdated; the
            // column box then searches at once when a column is chosen.
            if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
                sucheAusgefuehrt_ = false;
        }
    }
    return ui::ListFrame::eventFilter(o, e);
}

TListenInstanz::TListenInstanz(int frameNummer, QString name, Erzeugen erzeugen)
    : nummer_(frameNummer)
    , name_(std::move(name))
    , erzeugen_(std::move(erzeugen))
{
}

// Creates the frame at the first activation and reuses it afterwards. Without a given host the
// main window is taken; if that does not exist either, nothing is created.
bool TListenInstanz::Aktivieren(QWidget* panel, ui::FrameHost* host)
{
    if (!frame_) {
        ui::FrameHost* h = host ? host : static_cast<ui::FrameHost*>(FormMain);
        if (!h)
            return false;
        frame_ = erzeugen_(h);
    }
    frame_->Aktivieren(panel);
    return false;
}

bool TListenInstanz::Deaktivieren()
{
    // A frame that is already hidden is left alone, so its settings are not stored again in the
    // hidden state.
    if (frame_ && !frame_->isHidden())
        frame_->Deaktivieren();
    return false;
}

void TListenInstanz::Freigeben()
{
    delete frame_.data();
}

void TListenInstanz::Registrieren()
{
    // The register's callbacks hold this instance by pointer, so it has to live as long as they
    // can be called.
    FrameRegistrieren(
        nummer_, { name_, [this](QWidget* panel) { Aktivieren(panel, nullptr); }, [this] { Deaktivieren(); } });
}

// Switches the main window to this list and returns its frame, or null when the frame does not
// exist or is hidden afterwards.
TFrameVorgangsListe* TListenInstanz::Zeigen()
{
    if (FormMain)
        FormMain->SelectFrame(nummer_);
    TFrameVorgangsListe* f = frame_.data();
    return f && !f->isHidden() ? f : nullptr;
}

void TListenInstanz::DokumentAnzeigen(int id, const std::function<void(int id)>& bearbeiten)
{
    TFrameVorgangsListe* f = Zeigen();
    if (!f)
        return;
    // A column filter could hide the document, so these filters are cleared before it is searched
    // for.
    f->view()->clearColumnFilters();
    // a document made just now is not in the list yet: the row behind the editor and its
    // follow-up dialogs is the document's own
    f->AktualisierenUndFinden(id);
    bearbeiten(id);
    // The second reload shows what was changed in the editor and focuses the document again.
    f->AktualisierenUndFinden(id);
}
