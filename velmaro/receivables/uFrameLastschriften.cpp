/*
 * Shows direct debits on three tabs: the due ones, which can be ticked and processed, a planner
 * with sums by day, and the executed jobs with their records. The list faellige_ is the leading
 * copy for the first two tabs; the memory table behind the grid is refilled from it, and summe_
 * holds the sum of its ticked debits. The jobs tab reads two queries on MOV_BANKINGRECORDS
 * instead. Aktivieren creates the widgets, loads the list and opens the first tab. A successful
 * run, an edited invoice or an attempt to delete a job loads the list again.
 */
#include "velmaro/receivables/uFrameLastschriften.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/memtable/MemTable.h"
#include "platform/rtl/NumberFormat.h"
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
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/receivables/uFormLastschriftVerarbeitung.h"
#include "velmaro/receivables/uListenTeile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using listenteile::betragsformat;
using listenteile::betragsspalte;
using listenteile::knopf;
using listenteile::wert;

constexpr int kFrameNummer = 24;
const QString kTitel = QStringLiteral("Lastschriften");
// The values are the page indexes of PageControl1, so they must follow the order of the addTab
// calls in createFrame.
enum Reiter { tabOffen = 0, tabPlaner = 1, tabJobs = 2 };

// the whole euros of a sum, the cents cut off
qint64 ganzeEuro(const rtl::Money& summe)
{
    constexpr qint64 kCentProEuro = 100;
    // Integer division: 1234.56 is 123456 cents and gives 1234, while 0.99 gives 0. The result
    // also decides whether "Verarbeiten" is enabled, so a selection below one euro leaves that
    // action off.
    return summe.toCents() / kCentProEuro;
}

// The one holder that the free functions at the end of the file share.
TFrameHalter<TFrameLastschriften> instanz;

// Reads the literal as UTF-8, which the umlauts in the captions need. Field and object names go
// through it too.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// A column that shows a text in place of the stored code, for example "weitergeleitet" for STATE
// 20.
ui::GridColumn liste(const char* feld, const QString& caption, int breite, std::vector<ui::ValueListItem> werte)
{
    ui::GridColumn c = ui::gridColumn(feld, caption, breite);
    c.valueList = std::move(werte);
    return c;
}

} // namespace

// The static object is built on the first call and handed out by reference, so a function entered
// here stays for later calls. The actions look into it when they are triggered, not when the frame
// is built; an entry made after the frame exists therefore still takes effect.
TLastschriftenFrameDienste& LastschriftenFrameDienste()
{
    static TLastschriftenFrameDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(LastschriftenFrameDienste,
    { QStringLiteral("Verarbeiten"), QStringLiteral("empty: the run of this unit") },
    { QStringLiteral("RechnungOeffnen"), QStringLiteral("empty: the invoice editor of the engine") })

QList<TPlanerTag> PlanerTage(const QList<TLastschrift>& liste, const QDate& heute)
{
    // Adds up neighbouring debits of the same day, so the list must come sorted by EXECDATE; a
    // date that returns later would start a second entry. Debits of 50.00 and 70.00 on one day and
    // 30.00 on the next give the sums 120 and 30 and the shares 100 and 25.
    QList<TPlanerTag> tage;
    TPlanerTag tag;
    // The first group is opened for today without looking at the list. If nothing is due today,
    // its sum stays zero and schliessen drops it.
    tag.Tag = heute;
    rtl::Money summe;
    // Works by reference on the group being built and appends it only with a sum above zero; a day
    // without one disappears together with its text. It does not reset the group, that is left to
    // the loop.
    auto schliessen = [&tage, &tag, &summe] {
        if (summe.sign() > 0) {
            tag.Summe = summe.toDouble();
            tag.Titel = L("Summe : ") + rtl::FormatFloat(betragsformat(), tag.Summe);
            tag.Wert = int(ganzeEuro(summe));
            tage.append(tag);
        }
    };
    for (const TLastschrift& l : liste) {
        if (l.EXECDATE != tag.Tag) {
            // The old day has to be stored before tag and summe are replaced. The fresh TPlanerTag
            // also empties Text, so no lines of the day before are carried over.
            schliessen();
            tag = TPlanerTag();
            tag.Tag = l.EXECDATE;
            summe = {};
        }
        summe += rtl::Money::fromAmount(l.AMOUNT);
        // The line break goes in front of the second and later debits, so the text neither starts
        // nor ends with an empty line.
        tag.Text += (tag.Text.isEmpty() ? QString() : L("\n")) + rtl::FormatFloat(betragsformat(), l.AMOUNT) + L(" : ")
            + l.NAME1;
    }
    // No change of date follows the last day, so it is closed here.
    schliessen();
    // The shares need the greatest day, which is known only after all days are summed, hence two
    // passes. It stays 0 if there are no days or if each is below one euro, and the check in the
    // second pass then avoids a division by zero.
    int groesster = 0;
    for (const TPlanerTag& t : tage)
        groesster = std::max(groesster, t.Wert);
    // The cast to double comes before the division; with whole numbers 30 / 120 would already be 0
    // instead of 25 percent. The final int cuts off, so 2 of 3 gives 66.
    for (TPlanerTag& t : tage)
        t.Fortschritt = groesster > 0 ? int(double(t.Wert) / groesster * 100.0) : 0;
    return tage;
}

// Prepares actions, memory table, queries and data sources, which createFrame later ties to the
// widgets. The job queries only receive their SQL here and are opened by JobsOeffnen.
// DataModuleMain must already exist, as its connection is used at once.
TFrameLastschriften::TFrameLastschriften(ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, QStringLiteral("Lastschriften"), parent)
{
    setObjectName(QStringLiteral("FrameLastschriften"));
    ui::ActionList& a = frameActions();
    // The whole list is handed over, unticked debits included; the choice is carried in TMPSELECT.
    // Only a result above 0 reloads the list, otherwise the ticks on screen stay as they are.
    ActionAusfuehren = a.add(L("ActionAusfuehren"), L("Verarbeiten"), {}, [this] {
        const auto& verarbeiten = LastschriftenFrameDienste().Verarbeiten;
        const int r = verarbeiten ? verarbeiten(faellige_) : LastschriftenVerarbeiten(faellige_);
        if (r > 0)
            MemDataFuellen_Faellige();
    });
    // The focused key of the grid is passed on as the invoice number. An invalid key would become
    // 0, but aktionenEinstellen keeps the action disabled in that case.
    ActionRechnungOeffnen = a.add(L("ActionRechnungOeffnen"), L("Rechnung öffnen..."), {}, [this] {
        const QVariant id = cxGrid1DBTableViewLastschriften->focusedKey();
        const auto& oeffnen = LastschriftenFrameDienste().RechnungOeffnen;
        const int r = oeffnen ? oeffnen(id.toInt()) : RechnungBearbeiten(id.toInt());
        if (r > 0)
            MemDataFuellen_Faellige();
    });
    ActionJobLoeschen = a.add(L("ActionJobLoeschen"), L("Job löschen"), {}, [this] { JobLoeschenAusfuehren(); });

    dxMemDataLASTSCHRIFTEN = std::make_unique<memtable::Table>();
    memtable::Table& t = *dxMemDataLASTSCHRIFTEN;
    using F = memtable::FieldType;
    // These names are repeated as plain strings in tabelleFuellen and in the columns of
    // createFrame. A new field has to be added here and filled there, and needs a column to be
    // seen.
    const std::pair<const char*, F> felder[] = { { "TMPSELECT", F::Boolean }, { "INVID", F::Integer },
        { "CUSTID", F::Integer }, { "STATE", F::Integer }, { "EXECUTEKIND", F::Integer }, { "DEBITKIND", F::Integer },
        { "EXECDATE", F::Date }, { "BANKINGDATE", F::Date }, { "NAME1", F::String }, { "NAME2", F::String },
        { "CITY", F::String }, { "COUNTRY", F::String }, { "ACCNAME", F::String }, { "ACCNO", F::String },
        { "BANKNAME", F::String }, { "BANKCODE", F::String }, { "DESCRIPTION1", F::String },
        { "DESCRIPTION2", F::String }, { "ATTEMPNO", F::Integer }, { "BANKCHARGE", F::Float }, { "AMOUNT", F::Float } };
    for (const auto& [name, art] : felder)
        t.addField(QLatin1String(name), art);
    t.fieldDef(t.fieldByName(L("DESCRIPTION1"))).size = 28;
    t.fieldDef(t.fieldByName(L("DESCRIPTION2"))).size = 28;
    t.open();
    DataSourceLastschriften = new ui::DataSource(t, this);

    fb::Connection& v = DataModuleMain->IB_ConnectionMain;
    IBOQueryBANKINGJOBS = std::make_unique<fb::Query>(v);
    // One row for each job, the highest number first. Three records of 10, 20 and 30 in one job
    // become ANZAHL 3 and SUMME 60. Date and account are taken with MAX, so if they differ within
    // a job the largest value is shown.
    IBOQueryBANKINGJOBS->setSql(L(
        "SELECT Count(ID) as ANZAHL, JOBID, MAX(STARTINGDATE) AS TERMIN, MAX(SELFBANKACCOUNT) as "
        "SELFBANKACCOUNTID , SUM(DEPOSITAMOUNT) AS SUMME FROM MOV_BANKINGRECORDS GROUP BY JOBID ORDER BY JOBID DESC"));
    IBOQueryBANKINGJOBSSINGLE = std::make_unique<fb::Query>(v);
    // The parameter is set by jobDetailsLaden before each opening.
    IBOQueryBANKINGJOBSSINGLE->setSql(L("SELECT * FROM MOV_BANKINGRECORDS where JOBID = :JOBID"));
    DataSourceJobs = new ui::DataSource(*IBOQueryBANKINGJOBS, this);
    DataSourceJobDetails = new ui::DataSource(*IBOQueryBANKINGJOBSSINGLE, this);
}

// The queries belong to members of this class, which are destroyed before the base class part,
// while the data sources were created with the frame as parent. The sources are therefore detached
// first, and the queries closed after that.
TFrameLastschriften::~TFrameLastschriften()
{
    DataSourceJobs->clearDataSet();
    DataSourceJobDetails->clearDataSet();
    IBOQueryBANKINGJOBSSINGLE->close();
    IBOQueryBANKINGJOBS->close();
}

// Needs the actions and data sources of the constructor. The signal for the change of tab is
// connected at the very end, when the widgets that TabWechseln uses exist.
void TFrameLastschriften::createFrame()
{
    const auto [layout, leiste, knoepfe] = listenteile::aktionsleisteAnlegen(this);
    ButtonAktion = knopf(leiste, "ButtonAktion", ActionAusfuehren);
    knoepfe->addWidget(ButtonAktion);
    knoepfe->addWidget(knopf(leiste, "ButtonRechnungOeffnen", ActionRechnungOeffnen));
    knoepfe->addStretch(1);
    LabelSumme = ui::make<QLabel>(leiste, L("LabelSumme"));
    QFont fett = LabelSumme->font();
    fett.setBold(true);
    LabelSumme->setFont(fett);
    knoepfe->addWidget(LabelSumme);

    PageControl1 = ui::make<QTabWidget>(this, L("PageControl1"));
    // the due debits
    auto* offen = new QWidget(PageControl1);
    auto* ov = new QVBoxLayout(offen);
    ov->setContentsMargins(0, 0, 0, 0);
    cxGrid1 = ui::make<ui::DataGrid>(offen, L("cxGrid1"));
    cxGrid1DBTableViewLastschriften = cxGrid1->addView(L("cxGrid1DBTableViewLastschriften"));
    ui::GridView* g = cxGrid1DBTableViewLastschriften;
    g->setDataSource(DataSourceLastschriften);
    std::vector<ui::GridColumn> s;
    ui::GridColumn auswahl = ui::gridColumn("TMPSELECT", L("Auswahl"), 55);
    auswahl.editor = ui::EditorKind::Check;
    auswahl.alignment = Qt::AlignCenter;
    s.push_back(auswahl);
    s.push_back(ui::gridColumn("INVID", L("INVID"), 50, ui::ColumnVisibility::Never));
    s.push_back(ui::gridColumn("CUSTID", L("CUSTID"), 50, ui::ColumnVisibility::Never));
    s.push_back(liste("STATE", L("Status"), 110,
        { { 10, L("nicht verarbeitet") }, { 20, L("weitergeleitet") }, { 30, L("ausgeführt") } }));
    // Codes 2, 3 and 4 share one text, so the grid does not tell them apart although the stored
    // values differ.
    s.push_back(liste("EXECUTEKIND", L("Verarbeitung"), 130,
        { { 0, L("nicht möglich (fehlerhafte Bankdaten)") }, { 1, L("Ausdruck") }, { 2, L("elektronisch") },
            { 3, L("elektronisch") }, { 4, L("elektronisch") } }));
    s.push_back(liste("DEBITKIND", L("Einzugsart"), 90, { { 0, L("Lastschrift") }, { 1, L("Abbuchung") } }));
    s.push_back(ui::gridColumn("EXECDATE", L("Fällig am"), 85));
    s.push_back(ui::gridColumn("BANKINGDATE", L("Termin"), 85));
    s.push_back(ui::gridColumn("NAME1", L("Firmen- / Nachname"), 150));
    s.push_back(ui::gridColumn("NAME2", L("Vorname"), 100));
    s.push_back(ui::gridColumn("CITY", L("Ort"), 100));
    s.push_back(ui::gridColumn("COUNTRY", L("Land"), 45, ui::ColumnVisibility::Offered));
    s.push_back(ui::gridColumn("ACCNAME", L("Konto Inhaber"), 140));
    s.push_back(ui::gridColumn("ACCNO", L("Konto"), 90));
    s.push_back(ui::gridColumn("BANKNAME", L("Bank"), 110, ui::ColumnVisibility::Offered));
    s.push_back(ui::gridColumn("BANKCODE", L("BLZ"), 75));
    s.push_back(ui::gridColumn("DESCRIPTION1", L("Verwendungszweck 1"), 160));
    s.push_back(ui::gridColumn("DESCRIPTION2", L("Verwendungszweck 2"), 120, ui::ColumnVisibility::Offered));
    s.push_back(ui::gridColumn("ATTEMPNO", L("Versuch"), 55));
    s.push_back(betragsspalte("BANKCHARGE", L("Gebühren"), 75));
    s.push_back(betragsspalte("AMOUNT", L("Betrag"), 85));
    g->setColumns(s);
    // The tick is not edited by the grid either. A click on its column goes to Umschalten, which
    // keeps list, table and sum in step.
    g->setEditable(false);
    // This sum runs over the Betrag column regardless of ticks; the ticked amount stands in
    // LabelSumme.
    g->footerSummaries() = { { L("AMOUNT"), ui::SummaryKind::Sum, betragsformat() } };
    // The debit is identified by its INVID and not by its row number, so the order of the rows in
    // the grid does not matter. Clicks without a valid view row are ignored.
    connect(g, &QAbstractItemView::clicked, this, [this, g](const QModelIndex& i) {
        if (i.column() == g->columnIndex(L("TMPSELECT")) && g->viewRowOf(i) >= 0)
            Umschalten(g->cellValue(g->viewRowOf(i), L("INVID")).toInt());
    });
    g->onFocusedRowChanged = [this] { aktionenEinstellen(); };
    // the list's menu: the run and the invoice
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    menu->setObjectName(L("PopupMenuLastschriften"));
    menu->addActions({ ActionAusfuehren, ActionRechnungOeffnen });
    // The position arrives in coordinates of the viewport, so it is mapped to the screen from
    // there and not from the view itself.
    connect(g, &QWidget::customContextMenuRequested, this,
        [menu, g](const QPoint& p) { menu->popup(g->viewport()->mapToGlobal(p)); });
    ov->addWidget(cxGrid1, 1);
    auto* legende = ui::make<QLabel>(offen, L("LabelLegende"),
        L("Verarbeitung:  nicht möglich = Ausgabe nicht möglich    Ausdruck = Ausgabe auf Drucker    "
          "elektronisch = Elektronische Ausgabe"));
    legende->setContentsMargins(6, 3, 6, 3);
    ov->addWidget(legende);
    PageControl1->addTab(offen, L("Offene Lastschriften"));

    // the coming days
    auto* planer = new QWidget(PageControl1);
    auto* pv = new QVBoxLayout(planer);
    pv->setContentsMargins(0, 0, 0, 0);
    auto* kopf = ui::make<QLabel>(planer, L("LabelPlaner"), L("   Lastschriften-Übersicht der nächsten Tage"));
    kopf->setFont(fett);
    pv->addWidget(kopf);
    Planer = ui::make<QTreeWidget>(planer, L("Planer"));
    Planer->setHeaderLabels({ L("Tag"), L("Zeit"), L("Summe"), L("Anteil"), L("Lastschriften") });
    Planer->setRootIsDecorated(false);
    Planer->setWordWrap(true);
    Planer->setColumnWidth(0, 130);
    Planer->setColumnWidth(1, 90);
    Planer->setColumnWidth(2, 140);
    Planer->setColumnWidth(3, 60);
    pv->addWidget(Planer, 1);
    PageControl1->addTab(planer, L("Lastschriften-Übersicht"));

    // the executed jobs with their records
    auto* jobs = new QSplitter(Qt::Vertical, PageControl1);
    jobs->setObjectName(L("SplitterJobs"));
    cxGridJobs = ui::make<ui::DataGrid>(jobs, L("cxGridJobs"));
    cxGridJobsView = cxGridJobs->addView(L("cxGridJobsView"));
    cxGridJobsView->setDataSource(DataSourceJobs);
    // JOBTEXT is no field of the query; the text is computed from JOBID, for example "Job Nr. 7".
    // JOBID itself is a hidden column, whose value is read when details are loaded or a job is
    // deleted.
    ui::GridColumn job = ui::gridColumn("JOBTEXT", L("Job"), 110);
    job.calc = [](const ui::RowSource& q, int zeile) {
        return QVariant(L("Job Nr. ") + q.value(zeile, q.fieldIndex(L("JOBID"))).toString());
    };
    ui::GridColumn summe = betragsspalte("SUMME", L("Summe"), 100);
    cxGridJobsView->setColumns({ ui::gridColumn("JOBID", L("JOBID"), 50, ui::ColumnVisibility::Never), job,
        ui::gridColumn("TERMIN", L("Termin"), 130), ui::gridColumn("ANZAHL", L("Anzahl"), 70),
        ui::gridColumn("SELFBANKACCOUNTID", L("Konto"), 60, ui::ColumnVisibility::Offered), summe });
    cxGridJobsView->setEditable(false);
    // Ties the two grids together: a new focus in the upper one loads the records of that job into
    // the lower one.
    cxGridJobsView->onFocusedRowChanged = [this] { jobDetailsLaden(); };
    cxGridJobDetails = ui::make<ui::DataGrid>(jobs, L("cxGridJobDetails"));
    cxGridJobDetailsView = cxGridJobDetails->addView(L("cxGridJobDetailsView"));
    cxGridJobDetailsView->setDataSource(DataSourceJobDetails);
    cxGridJobDetailsView->setColumns({ ui::gridColumn("CUSTNAME", L("Konto Inhaber"), 160),
        ui::gridColumn("CUSTACCNO", L("Konto"), 100), ui::gridColumn("BANKNAME", L("Bank"), 120),
        ui::gridColumn("BANKCODE", L("BLZ"), 80), betragsspalte("DEPOSITAMOUNT", L("Betrag"), 90),
        ui::gridColumn("DESCRIPTION1", L("Verwendungszweck 1"), 160),
        ui::gridColumn("DESCRIPTION2", L("Verwendungszweck 2"), 160) });
    cxGridJobDetailsView->setEditable(false);
    PageControl1->addTab(jobs, L("Ausgeführte Lastschriften"));
    layout->addWidget(PageControl1, 1);
    setList(cxGrid1, g, DataSourceLastschriften);
    // QTabWidget already reports a change when the first page is added. Connected earlier,
    // TabWechseln would run on a half-built frame.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int tab) { TabWechseln(tab); });
}

// createOnce must come first, since the steps after it use the grid. The stored layout is restored
// before the list is loaded, and the list is loaded anew on each activation.
void TFrameLastschriften::Aktivieren(QWidget* panel)
{
    const ui::WaitCursor sanduhr;
    createOnce(panel);
    restoreSettings();
    ui::LayoutStore::restore(*cxGrid1DBTableViewLastschriften, layoutFile());
    MemDataFuellen_Faellige();
    ui::GridView& v = *cxGrid1DBTableViewLastschriften;
    applyGridMode(v);
    applyHostSwitches(v);
    v.expandAllGroups();
    {
        // With the signal let through, a return from another tab would run TabWechseln twice. If
        // the first tab is already current, Qt sends no signal at all, so the direct call below
        // covers both cases.
        const QSignalBlocker ruhe(PageControl1);
        PageControl1->setCurrentIndex(tabOffen);
    }
    TabWechseln(tabOffen);
    showInPanel(panel);
    v.setFocus();
}

// Stores the grid layout under the same layoutFile() that Aktivieren reads. The job queries are
// closed, and JobsOeffnen opens them again when that tab is next chosen.
void TFrameLastschriften::Deaktivieren()
{
    storeSettings();
    host()->storeGridView(*cxGrid1DBTableViewLastschriften, layoutFile());
    IBOQueryBANKINGJOBSSINGLE->close();
    IBOQueryBANKINGJOBS->close();
    hideFromPanel();
}

void TFrameLastschriften::MemDataFuellen_Faellige()
{
    const ui::WaitCursor sanduhr;
    // Heute, if set, replaces the system date; PlanerAufbauen uses the same rule, so list and
    // planner count from the same day.
    faellige_ = FaelligeLastschriften(Heute ? Heute() : QDate::currentDate());
    tabelleFuellen();
    // Tells PlanerAufbauen that the list has been loaded, even if it turned out empty.
    geoeffnet_ = true;
}

void TFrameLastschriften::tabelleFuellen()
{
    // Lives to the end of the method and so spans the emptying, the appended rows and the jump to
    // the first one.
    ui::ScrollLock sperre(*this);
    memtable::Table& t = *dxMemDataLASTSCHRIFTEN;
    t.emptyTable();
    // The sum is built again from the ticks in the list; a leftover from the previous fill would
    // be counted twice.
    summe_ = {};
    for (const TLastschrift& l : faellige_) {
        t.append();
        t.setValue(L("TMPSELECT"), l.TMPSELECT);
        t.setValue(L("INVID"), l.INVID);
        t.setValue(L("CUSTID"), l.CUSTID);
        t.setValue(L("STATE"), l.STATE);
        t.setValue(L("EXECUTEKIND"), l.EXECUTEKIND);
        t.setValue(L("DEBITKIND"), l.DEBITKIND);
        t.setValue(L("EXECDATE"), l.EXECDATE);
        t.setValue(L("BANKINGDATE"), l.BANKINGDATE);
        t.setValue(L("NAME1"), l.NAME1);
        t.setValue(L("NAME2"), l.NAME2);
        t.setValue(L("CITY"), l.CITY);
        t.setValue(L("COUNTRY"), l.COUNTRY);
        t.setValue(L("ACCNAME"), l.ACCNAME);
        t.setValue(L("ACCNO"), l.ACCNO);
        t.setValue(L("BANKNAME"), l.BANKNAME);
        t.setValue(L("BANKCODE"), l.BANKCODE);
        t.setValue(L("DESCRIPTION1"), l.DESCRIPTION1);
        t.setValue(L("DESCRIPTION2"), l.DESCRIPTION2);
        t.setValue(L("ATTEMPNO"), l.ATTEMPNO);
        t.setValue(L("BANKCHARGE"), l.BANKCHARGE);
        t.setValue(L("AMOUNT"), l.AMOUNT);
        t.post();
        if (l.TMPSELECT)
            summe_ += rtl::Money::fromAmount(l.AMOUNT);
    }
    // After the appends the table stands on the last row, so it is moved back to the top.
    t.first();
    summeZeigen();
    if (host() && !embedded())
        host()->setTitle(titleText(kTitel));
}

// Flips the tick in the list, the sum and the table row together; changing only one of them would
// make display and run disagree. An unknown invoice number changes nothing, and the search ends at
// the first match.
void TFrameLastschriften::Umschalten(int rechnungID)
{
    memtable::Table& t = *dxMemDataLASTSCHRIFTEN;
    for (TLastschrift& l : faellige_) {
        if (l.INVID != rechnungID)
            continue;
        // a debit that cannot be carried out cannot be ticked
        if (l.EXECUTEKIND == afNichtMoeglich)
            return;
        l.TMPSELECT = !l.TMPSELECT;
        // Reads the tick after it was flipped, so the order matters: with 100.00 selected, ticking
        // a debit of 50.00 gives 150.00 and unticking it leads back to 100.00.
        summe_ += l.TMPSELECT ? rtl::Money::fromAmount(l.AMOUNT) : -rtl::Money::fromAmount(l.AMOUNT);
        if (t.locate(L("INVID"), rechnungID)) {
            t.edit();
            t.setValue(L("TMPSELECT"), l.TMPSELECT);
            t.post();
        }
        summeZeigen();
        return;
    }
}

// The actions are set here too, because the sum decides whether a run can be started.
void TFrameLastschriften::summeZeigen()
{
    LabelSumme->setText(L("ausgewählt: ") + rtl::FormatFloat(betragsformat(), summe_.toDouble()));
    aktionenEinstellen();
}

// The result depends on the tab, the selected sum, the focused row and the job query, so it has to
// be called after a change to any of these.
void TFrameLastschriften::aktionenEinstellen()
{
    ui::ActionList& a = frameActions();
    const int tab = PageControl1 ? PageControl1->currentIndex() : tabOffen;
    // whole euros selected
    a.setEnabled(ActionAusfuehren, tab == tabOffen && ganzeEuro(summe_) != 0);
    // The cell is read only on the first tab and with a valid key, as the conditions are tested
    // from left to right.
    a.setEnabled(ActionRechnungOeffnen,
        tab == tabOffen && cxGrid1DBTableViewLastschriften->focusedKey().isValid()
            && cxGrid1DBTableViewLastschriften->cellValue(cxGrid1DBTableViewLastschriften->focusedRow(), L("INVID"))
                    .toInt()
                > 0);
    a.setEnabled(ActionJobLoeschen, tab == tabJobs && IBOQueryBANKINGJOBS->active() && !IBOQueryBANKINGJOBS->isEmpty());
}

void TFrameLastschriften::AfterScroll()
{
    aktionenEinstellen();
}

// One button serves two tabs. Setting it visible also brings it back after the planner has hidden
// it; a null action hides it.
void TFrameLastschriften::aktionBinden(QAction* a)
{
    ButtonAktion->setDefaultAction(a);
    ButtonAktion->setVisible(a != nullptr);
}

// Runs on a change of tab and directly from Aktivieren. Planner and jobs are built afresh on each
// visit, while the due list is shown as last loaded. The planner has no data grid and so publishes
// nothing to the host.
void TFrameLastschriften::TabWechseln(int tab)
{
    if (tab == tabPlaner) {
        PlanerAufbauen();
        ButtonAktion->setVisible(false);
    } else if (tab == tabJobs) {
        JobsOeffnen();
        aktionBinden(ActionJobLoeschen);
        if (host() && !embedded())
            host()->publish({ cxGridJobs, cxGridJobsView, DataSourceJobs, titleText(kTitel) });
    } else {
        aktionBinden(ActionAusfuehren);
        setList(cxGrid1, cxGrid1DBTableViewLastschriften, DataSourceLastschriften);
        if (host() && !embedded())
            host()->publish({ cxGrid1, cxGrid1DBTableViewLastschriften, DataSourceLastschriften, titleText(kTitel) });
    }
    aktionenEinstellen();
}

void TFrameLastschriften::PlanerAufbauen()
{
    if (!geoeffnet_)
        MemDataFuellen_Faellige();
    const QDate heute = Heute ? Heute() : QDate::currentDate();
    // Without banking settings the planner looks 180 days ahead.
    const int tage = Global && Global->BankingEinstellungen ? Global->BankingEinstellungen->DebitsPreviewDays : 180;
    Planer->clear();
    // The shares are computed over the whole list before later days are left out. If the greatest
    // day lies beyond the preview, no visible row reaches 100 %.
    for (const TPlanerTag& t : PlanerTage(faellige_, heute)) {
        // The last day of the preview still counts: with 30 days from 1 March, 31 March is shown
        // and 1 April is not. Days before today pass as well.
        if (t.Tag > heute.addDays(tage))
            continue;
        auto* e = new QTreeWidgetItem(Planer);
        e->setText(0, rtl::FormatDate(t.Tag, QStringLiteral("ddd, dd.MM.yyyy")));
        e->setText(1, L("9:00 - 10:00"));
        e->setText(2, t.Titel);
        e->setText(3, QStringLiteral("%1 %").arg(t.Fortschritt));
        e->setText(4, t.Text);
        // Date and whole euros are kept as raw values beside the formatted texts, so they can be
        // read without parsing.
        e->setData(0, Qt::UserRole, t.Tag);
        e->setData(2, Qt::UserRole, t.Wert);
    }
}

void TFrameLastschriften::JobsOeffnen()
{
    ui::ScrollLock sperre(*this);
    // Closing and opening runs the SQL again, which is how new or deleted jobs get into the list.
    IBOQueryBANKINGJOBS->close();
    IBOQueryBANKINGJOBS->open();
    IBOQueryBANKINGJOBS->fetchAll();
    IBOQueryBANKINGJOBS->first();
    jobDetailsLaden();
}

void TFrameLastschriften::jobDetailsLaden()
{
    // Closed before the check, so that an empty job list also leaves the details empty.
    IBOQueryBANKINGJOBSSINGLE->close();
    if (!IBOQueryBANKINGJOBS->active() || IBOQueryBANKINGJOBS->isEmpty())
        return;
    // Without a focused row the current record of the job query is used, which JobsOeffnen has
    // just set to the first.
    const QVariant job = cxGridJobsView->focusedRow() >= 0
        ? cxGridJobsView->cellValue(cxGridJobsView->focusedRow(), L("JOBID"))
        : IBOQueryBANKINGJOBS->fieldByName(L("JOBID")).value();
    IBOQueryBANKINGJOBSSINGLE->paramByName(L("JOBID")).setInteger(job.toInt());
    IBOQueryBANKINGJOBSSINGLE->open();
    IBOQueryBANKINGJOBSSINGLE->fetchAll();
    aktionenEinstellen();
}

void TFrameLastschriften::JobLoeschenAusfuehren()
{
    if (!IBOQueryBANKINGJOBS->active() || IBOQueryBANKINGJOBS->isEmpty())
        return;
    // Picks the job by the same rule as jobDetailsLaden, so the one deleted is the one whose
    // records are shown.
    const int zeile = cxGridJobsView->focusedRow();
    const int job = (zeile >= 0 ? cxGridJobsView->cellValue(zeile, L("JOBID"))
                                : IBOQueryBANKINGJOBS->fieldByName(L("JOBID")).value())
                        .toInt();
    if (ui::showMessage({ ui::Icon::Question, L("Job löschen..."),
            L("Das Löschen des Jobs entfernt ebenfalls die zugeordneten Zahlungseingänge.\n\nWollen Sie tatsächlich "
              "löschen?"),
            ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    try {
        // Declared inside the try block, so the wait cursor is gone before the error message
        // appears.
        const ui::WaitCursor sanduhr;
        JobLoeschen(job);
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, L("Fehler..."),
            L("Der Job konnte nicht gelöscht werden. Es wurde nichts geändert.\n\n") + QString::fromUtf8(e.what()),
            ui::buttons(ui::Ok) });
    }
    // Both lists are reloaded after success and after an error. By the text of the question,
    // deleting a job also removes its incoming payments, so the due debits may have changed too.
    JobsOeffnen();
    MemDataFuellen_Faellige();
}

// Gives out the same holder that the functions below use, so its callers work on the same frame.
TFrameHalter<TFrameLastschriften>& FrameLastschriftenHalter()
{
    return instanz;
}

bool FrameLastschriftenActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz.Activate(panel, host);
}

bool FrameLastschriftenDeactivate()
{
    return instanz.Deactivate();
}

// The name is the same as the object name set in the constructor; keep the two alike.
void LastschriftenFrameRegistrieren()
{
    instanz.Registrieren(kFrameNummer, QStringLiteral("FrameLastschriften"));
}
