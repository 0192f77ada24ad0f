// The main window's frame switch, the grid menu "Aktuell", the grid commands and handlers
// and the date groups of frame grids.
#include "platform/fb/Query.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/RedrawFreeze.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FbRowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/LayoutStore.h"
#include "platform/ui/lists/ListFrame.h"
#include "platform/ui/print/GridPrint.h"
#include "platform/ui/widgets/Panel.h"
#include "platform/ui/widgets/SideBar.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFormMainTabellen.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>

namespace {

constexpr int kFrameStartseite = 30;
constexpr int kRechtFinanzen[] = { 7, 13, 14, 16, 17, 24, 34, 35 };
constexpr int kRechtStatistik[] = { 8, 9, 10, 11, 15, 26, 36 };

template<std::size_t N> bool enthalten(const int (&liste)[N], int n)
{
    return std::find(std::begin(liste), std::end(liste), n) != std::end(liste);
}

// the data sets whose lists can show archived records
bool archivierbar(const ui::DataSource* ds)
{
    if (!ds)
        return false;
    const QString n = ds->objectName();
    return n == QLatin1String("IBOQueryBAS_ARTICLES") || n == QLatin1String("IBOQueryBAS_CUSTOMERS")
        || n == QLatin1String("IBOQueryBAS_SUPPLIER");
}

void summenZeileAnpassen(ui::GridView* view, bool gewuenscht)
{
    if (!view)
        return;
    view->setFooterVisible(gewuenscht);
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
        if (auto* grid = qobject_cast<ui::DataGrid*>(w)) {
            grid->updateFooter();
            break;
        }
}

// switches a grid view out of grid mode, the frames' detail updates held off meanwhile
void gridModusAus(ui::GridView* view)
{
    DetailAktualisierungGesperrt = true;
    try {
        view->setGridMode(false);
    } catch (...) {
        DetailAktualisierungGesperrt = false;
        throw;
    }
    DetailAktualisierungGesperrt = false;
}

} // namespace

int TFormMain::RechteUmleitung(int Nummer)
{
    if (!BenutzerRecht01 && enthalten(kRechtFinanzen, Nummer))
        return kFrameStartseite;
    if (!BenutzerRecht02 && enthalten(kRechtStatistik, Nummer))
        return kFrameStartseite;
    return Nummer;
}

void TFormMain::SelectFrame(int Nummer)
{
    ui::ScreenCursor::set(ui::ScreenCursor::Wait);
    struct Zurueck
    {
        ~Zurueck() { ui::ScreenCursor::set(ui::ScreenCursor::Default); }
    } zurueck;
    QApplication::processEvents();
    // the panel is painted once, after the switch
    ui::RedrawFreeze frieren(PanelMain);
    Select(Nummer);
}

void TFormMain::Select(int Nummer)
{
    if (FrameWechselGesperrt)
        return;
    gridHandlerLoesen();
    if (DataModuleMain) {
        DataModuleMain->IB_EventsMain.unregisterEvents();
        DataModuleMain->IB_EventsMain.setEvents({});
    }
    ereignisse_.clear();
    Nummer = RechteUmleitung(Nummer);

    for (int n : FrameWechselDeaktivierReihenfolge())
        if (const TFrameEintrag* e = FrameEintrag(n); e && e->Deaktivieren)
            e->Deaktivieren();
    // nothing of a frame that went away stays published
    publish({});

    if (const TFrameEintrag* e = FrameEintrag(Nummer); e && e->Aktivieren)
        e->Aktivieren(PanelMain);
    rahmenGruppeOeffnen(Nummer);
    if (Nummer == 1)
        Aktion(QStringLiteral("ActionKunden"))->setChecked(true);
    if (Nummer == kFrameStartseite)
        mxNavigationBarPro1->setActivePage(QStringLiteral("mxNavigationBarPageOffice"));
    seitenleisteZumAktivenEintrag();

    FrameGridMenusAnpassen();
    if (AktuelleFrameGridView)
        summenZeileAnpassen(AktuelleFrameGridView, Aktion(QStringLiteral("ActionFooterAnzeigen"))->isChecked());
    ContainerAktionBeiFocuswechsel(this, true);
}

void TFormMain::FrameBefehl(int Nummer, QAction* aktion)
{
    if (aktion)
        aktion->setChecked(true);
    SelectFrame(Nummer);
    AktuelleFrameNummer = static_cast<short>(Nummer);
    if (!mxSideBarProMain->explorerStyle())
        rahmenGruppeOeffnen(Nummer);
    navigationsSeiteZeigen(Nummer);
    seitenleisteZumAktivenEintrag();
}

void TFormMain::rahmenGruppeOeffnen(int nummer)
{
    if (const TFrameZeile* z = FrameZeile(nummer))
        mxSideBarProMain->openGroup(QLatin1String(z->gruppe));
}

void TFormMain::navigationsSeiteZeigen(int nummer)
{
    if (const TFrameZeile* z = FrameZeile(nummer); z && z->seite)
        mxNavigationBarPro1->setActivePage(QLatin1String(z->seite));
}

void TFormMain::seitenleisteStil(bool explorer)
{
    mxSideBarProMain->setExplorerStyle(explorer);
    if (explorer) {
        Aktion(QStringLiteral("ActionSideBarKleineSymbole"))->trigger();
        Aktion(QStringLiteral("ActionSideBarAlsExplorer"))->setChecked(true);
        return;
    }
    Aktion(QStringLiteral("ActionSideBarGrosseSymbole"))->trigger();
    Aktion(QStringLiteral("ActionSideBarKlassisch"))->setChecked(true);
    // the group of the frame shown; 33 to 36 have none in the classic view
    const int n = AktuelleFrameNummer;
    if (n >= 33)
        return;
    rahmenGruppeOeffnen(n);
}

void TFormMain::GridViewSpeichern(ui::GridView& View, const QString& Name)
{
    ui::WaitCursor sanduhr;
    const bool gridModus = GridModusDatensatzAnzahl > 0;
    ui::StoreOptions optionen;
    // in grid mode only tag-1 columns keep their sorting and no filter stays
    optionen.gridModeReset = gridModus;
    optionen.autoWidth = View.autoColumnWidth();
    if (gridModus)
        View.clearColumnFilters();
    const QString datei = QFileInfo(Name).isAbsolute()
        ? Name
        : QDir(settingsFolder())
              .filePath(
                  Name.endsWith(QLatin1String(".INI"), Qt::CaseInsensitive) ? Name : Name + QStringLiteral(".INI"));
    ui::LayoutStore::store(View, datei, optionen);
    if (gridModus) {
        // back into grid mode (which drops the sorting the view still shows), no footer
        View.setGridMode(true, GridModusDatensatzAnzahl);
        summenZeileAnpassen(&View, false);
    }
}

namespace {

// The list's context menu: the one its grid names, else the menu with a default entry that the
// grid's frame holds beside it (the list frames build their menu so and open it on the grid's
// context request); the grid then names it for the next time.
QMenu* kontextMenue(QWidget* ziel)
{
    if (auto* m = ziel->property("popupMenu").value<QMenu*>())
        return m;
    for (QWidget* w = ziel->parentWidget(); w; w = w->parentWidget()) {
        for (QMenu* m : w->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            if (m->defaultAction()) {
                ziel->setProperty("popupMenu", QVariant::fromValue(m));
                return m;
            }
        if (qobject_cast<ui::ListFrame*>(w))
            break;
    }
    return nullptr;
}

} // namespace

void TFormMain::FrameGridMenusAnpassen()
{
    QMenu* aktuell = Menue(QStringLiteral("MenuAktuelleAnsicht"));
    aktuell->clear();
    aktuell->setTitle(FrameMenueBeschriftung);
    aktuell->menuAction()->setVisible(false);
    static const char* kGridAktionen[] = { "ActionGroupBoxAnzeigen", "ActionColumnAutoWidth", "ActionFilterAnzeigen",
        "ActionExcelExport", "ActionGridExport", "ActionSpaltenDefinieren", "ActionAktive",
        "ActionAktiveUndArchivierte", "ActionAnsichtDrucken", "ActionFooterAnzeigen" };
    if (!AktuellesFrameGrid) {
        for (const char* n : kGridAktionen)
            Aktion(QLatin1String(n))->setEnabled(false);
        Aktion(QStringLiteral("ActionFooterAnzeigen"))->setVisible(false);
        return;
    }
    for (int i = 0; i < 7; ++i)
        Aktion(QLatin1String(kGridAktionen[i]))->setEnabled(true);
    // the view's print follows the grid too (else it stayed off after an empty panel)
    Aktion(QStringLiteral("ActionAnsichtDrucken"))->setEnabled(true);
    QAction* summen = Aktion(QStringLiteral("ActionFooterAnzeigen"));
    if (AktuelleFrameGridView) {
        const bool hatSummen = !AktuelleFrameGridView->footerSummaries().empty();
        summen->setVisible(hatSummen);
        summen->setEnabled(hatSummen);
    }
    const bool archiv = archivierbar(AktuellesFrameDataSet);
    Aktion(QStringLiteral("ActionAktive"))->setEnabled(archiv);
    Aktion(QStringLiteral("ActionAktiveUndArchivierte"))->setEnabled(archiv);
    if (archiv)
        Aktion(ArchivAnzeigeModus == 2 ? QStringLiteral("ActionAktiveUndArchivierte") : QStringLiteral("ActionAktive"))
            ->setChecked(true);
    aktuell->menuAction()->setVisible(true);

    // the frame's own context menu: its entries in "Aktuell", the default entry for the
    // double-click, the standard grid commands under its tag-1 entry
    QWidget* ziel = AktuelleFrameGridView ? static_cast<QWidget*>(AktuelleFrameGridView.data())
                                          : static_cast<QWidget*>(AktuellesFrameGrid.data());
    QMenu* kontext = kontextMenue(ziel);
    if (kontext) {
        for (QAction* e : kontext->actions()) {
            if (e->isSeparator()) {
                aktuell->addSeparator();
                continue;
            }
            if (ui::tag(e) != 1) {
                QAction* kopie = aktuell->addAction(e->text());
                connect(kopie, &QAction::triggered, e, &QAction::trigger);
                kopie->setEnabled(e->isEnabled());
            }
            if (kontext->defaultAction() == e)
                DoppelklickAktion = e;
            if (ui::tag(e) == 1 && !e->menu()) {
                auto* unter = new QMenu(e->text(), kontext);
                for (QAction* g : PopupMenuFrameGrids->actions()) {
                    if (g->isSeparator()) {
                        unter->addSeparator();
                        continue;
                    }
                    QAction* kopie = unter->addAction(g->text());
                    kopie->setObjectName(g->objectName());
                    connect(kopie, &QAction::triggered, g, &QAction::trigger);
                }
                e->setMenu(unter);
            }
        }
    } else {
        ziel->setProperty("popupMenu", QVariant::fromValue(PopupMenuFrameGrids));
        ziel->setContextMenuPolicy(Qt::CustomContextMenu);
        // once per grid, however often its frame is shown
        connect(
            ziel, &QWidget::customContextMenuRequested, this, &TFormMain::frameGridMenueZeigen, Qt::UniqueConnection);
    }
    gridHandlerAnhaengen();
    AnsichtDruckVorbereiten(AktuellesFrameGrid);
}

void TFormMain::frameGridMenueZeigen(const QPoint& p)
{
    if (auto* grid = qobject_cast<QWidget*>(sender()))
        PopupMenuFrameGrids->popup(grid->mapToGlobal(p));
}

void TFormMain::gridHandlerAnhaengen()
{
    ui::GridView* v = AktuelleFrameGridView;
    if (!v)
        return;
    gridHandlerView_ = v;
    v->onDblClick = [](const QModelIndex& index) {
        // a data cell (not a group row) runs the grid's default entry
        if (index.isValid() && DoppelklickAktion)
            DoppelklickAktion->trigger();
    };
    v->onFilterGetValueList = [v](int, bool& abbrechen) {
        // in grid mode the first request loads every record and shows nothing; the next
        // one offers all values
        if (v->gridMode()) {
            gridModusAus(v);
            abbrechen = true;
        }
    };
    v->onFilterChanged = [v] {
        if (v->gridMode())
            gridModusAus(v);
    };
    v->onSortingChanged = [v] {
        if (v->gridMode())
            gridModusAus(v);
        // the frame's detail area follows the new current record
        if (auto* ds = v->dataSource(); ds && ds->active())
            emit ds->scrolled();
    };
}

void TFormMain::gridHandlerLoesen()
{
    if (!gridHandlerView_)
        return;
    gridHandlerView_->onSortingChanged = nullptr;
    gridHandlerView_->onFilterChanged = nullptr;
    gridHandlerView_ = nullptr;
}

void TFormMain::AnsichtDruckVorbereiten(ui::DataGrid* grid)
{
    ansichtDruckLink_ = grid ? grid->activeView() : nullptr;
}

void TFormMain::archivModusSetzen(int modus)
{
    ArchivAnzeigeModus = static_cast<unsigned char>(modus);
    Aktion(modus == 2 ? QStringLiteral("ActionAktiveUndArchivierte") : QStringLiteral("ActionAktive"))
        ->setChecked(true);
    if (!archivierbar(AktuellesFrameDataSet))
        return;
    if (auto* fbq = dynamic_cast<ui::FbRowSource*>(AktuellesFrameDataSet->source())) {
        if (fb::Param* p = fbq->query()->findParam(QStringLiteral("ARCHIVIERT")))
            *p = modus;
        fbq->refresh();
    }
}

void TFormMain::ansichtSchalter(QAction* a)
{
    ui::WaitCursor sanduhr;
    // the action ticked itself; the active view follows
    ui::GridView* v = AktuelleFrameGridView;
    if (!v)
        return;
    const QString n = a->objectName();
    if (n == QLatin1String("ActionColumnAutoWidth"))
        v->setAutoColumnWidth(a->isChecked());
    else if (n == QLatin1String("ActionFooterAnzeigen"))
        summenZeileAnpassen(v, a->isChecked());
    else if (n == QLatin1String("ActionFilterAnzeigen"))
        v->setFilterButtonsShown(a->isChecked());
    else if (n == QLatin1String("ActionGroupBoxAnzeigen") && AktuellesFrameGrid)
        AktuellesFrameGrid->setGroupByBoxVisible(a->isChecked());
}

int TFormMain::DaysBetween(const QDateTime& a, const QDateTime& b)
{
    return static_cast<int>(std::llabs(a.msecsTo(b)) / (24LL * 60 * 60 * 1000));
}

int TFormMain::GetDateValueIndex(const QDateTime& d)
{
    const int tage = DaysBetween(d, QDateTime::currentDateTime());
    if (tage == 0)
        return 0;
    if (tage == 1)
        return 1;
    if (tage <= 6)
        return 2;
    if (tage <= 13)
        return 3;
    return 4;
}

void TFormMain::GetGroupDateDisplayText(const QDateTime& d, QString& text)
{
    static const char* kTexte[] = { "Heute", "Gestern", "Letzte Woche", "Vorletzte Woche", "Älter" };
    text = QString::fromUtf8(kTexte[GetDateValueIndex(d)]);
}

int TFormMain::cxFrameGridDBTableViewDataControllerCompare(const QVariant& a, const QVariant& b)
{
    if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime)
        return GetDateValueIndex(a.toDateTime()) - GetDateValueIndex(b.toDateTime());
    const QPartialOrdering o = QVariant::compare(a, b);
    return o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
}

QString TFormMain::cxFrameGridDBTableViewColumnGetDisplayText(const QVariant& v)
{
    QString text = v.toString();
    if (v.metaType().id() == QMetaType::QDateTime)
        GetGroupDateDisplayText(v.toDateTime(), text);
    return text;
}

// ---- the window as the list frames see it

QWidget* TFormMain::mainPanel()
{
    return PanelMain;
}

void TFormMain::publish(const ui::PublishedList& list)
{
    AktuellesFrameGrid = list.grid;
    AktuelleFrameGridView = list.view;
    AktuellesFrameDataSet = list.dataSet;
    // the menu caption is the list's title as the frame shows it ("Aufträge (12 Einträge)");
    // a list without one goes by its frame's name
    QString caption = list.title;
    for (QWidget* w = list.grid; caption.isEmpty() && w; w = w->parentWidget())
        if (auto* f = qobject_cast<ui::ListFrame*>(w))
            caption = f->caption();
    FrameMenueBeschriftung = caption;
}

void TFormMain::setTitle(const QString& title)
{
    // the frames show their title in their own header; the menu named after the list follows
    // its count ("Angebote (2 Einträge)") when the list is read again. A title of another
    // list (a frame that reads while hidden) leaves the menu alone.
    static const QRegularExpression anzahl(QStringLiteral(" \\(\\d+ Eintr(ag|äge)\\)$"));
    auto ohneAnzahl = [](QString t) { return t.remove(anzahl); };
    if (title.isEmpty() || FrameMenueBeschriftung.isEmpty() || title == FrameMenueBeschriftung
        || ohneAnzahl(title) != ohneAnzahl(FrameMenueBeschriftung))
        return;
    FrameMenueBeschriftung = title;
    if (QMenu* aktuell = Menue(QStringLiteral("MenuAktuelleAnsicht")))
        aktuell->setTitle(title);
}

ui::GridSwitches TFormMain::gridSwitches() const
{
    ui::GridSwitches s;
    s.groupBox = Aktion(QStringLiteral("ActionGroupBoxAnzeigen"))->isChecked();
    s.autoWidth = Aktion(QStringLiteral("ActionColumnAutoWidth"))->isChecked();
    s.filterRow = Aktion(QStringLiteral("ActionFilterAnzeigen"))->isChecked();
    s.footer = Aktion(QStringLiteral("ActionFooterAnzeigen"))->isChecked();
    return s;
}

bool TFormMain::archiveMode() const
{
    return ArchivAnzeigeModus == 2;
}

int TFormMain::optimizeRecordCount() const
{
    return GridModusDatensatzAnzahl;
}

void TFormMain::refreshEvents()
{
    if (!DataModuleMain)
        return;
    DataModuleMain->IB_EventsMain.setEvents(ereignisse_);
    if (!ereignisse_.isEmpty() && DataModuleMain->IB_ConnectionMain.connected())
        DataModuleMain->IB_EventsMain.registerEvents();
}

void TFormMain::registerEvent(const QString& name)
{
    if (!ereignisse_.contains(name))
        ereignisse_ << name;
    refreshEvents();
}

void TFormMain::storeGridView(ui::GridView& view, const QString& iniFile)
{
    GridViewSpeichern(view, iniFile);
}

QString TFormMain::settingsFolder() const
{
    return Global && Global->Pfade ? Global->Pfade->Settings : QString();
}

void TFormMain::brand(QWidget* widget, bool active)
{
    ContainerAktionBeiFocuswechsel(widget, active);
}
