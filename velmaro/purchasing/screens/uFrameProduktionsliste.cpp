/*
 * Shows the open order lines in a grid grouped by the ISO week of their delivery date, and hands
 * the same rows to the list output. The frame is built on first activation. Each activation
 * rereads the customers, selects all of them and thereby opens the query, and deactivation stores
 * the settings and closes the query again. A customer choice filters rows already read, while a
 * change of dates runs the SQL anew. Preview, print and edit are enabled only while the grid shows
 * rows. The free functions at the end pass the main window's calls to a single shared instance.
 */
#include "velmaro/purchasing/screens/uFrameProduktionsliste.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/MyDateTimeRoutines.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/purchasing/screens/uLagerlisten.h"
#include "velmaro/purchasing/screens/uLagerlistenInstanz.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr int kFrameProduktionsliste = 15;
// Data value of the "- alle Kunden -" entry. AuswahlAnwenden sets no customer filter when it meets
// this value.
constexpr int kAlleKunden = -100;
const QString kTitel = QStringLiteral("Produktions-Planungsliste");

QString S(const char* t)
{
    return QString::fromUtf8(t);
}

// A line without a delivery date passes whatever the range is, because the IS NULL branch stands
// beside both date limits. AMOUNT is the remainder of the line and WERT its net value: INPUTAMOUNT
// 10, DELINPUTAMOUNT 4 and PRICENET_AD 2.50 give AMOUNT 6 and WERT 15.00. The outer join keeps
// orders whose category has no match. ID is the line's key and AUFTRAGSNR the order's key, which
// AuftragBearbeiten needs.
const char* const kListe = "SELECT \n"
                           "  MOV_ORDERS_POSITIONS.ID,\n"
                           "  MOV_ORDERS.ID AS AUFTRAGSNR,\n"
                           "  CAST(MOV_ORDERS.ORDERDATE AS DATE) AS ORDERDATE,\n"
                           "  MOV_ORDERS.ORDERNO,\n"
                           "  MOV_ORDERS.NAME1,\n"
                           "  MOV_ORDERS.CUSTORDERNO,\n"
                           "  MOV_ORDERS.CUSTID,\n"
                           "  MOV_ORDERS.ORDERCATEGORY,\n"
                           "  SUP_ORDERCATEGORIES.LABEL AS xORDERCATEGORY,\n"
                           "  (MOV_ORDERS_POSITIONS.INPUTAMOUNT - MOV_ORDERS_POSITIONS.DELINPUTAMOUNT) AS AMOUNT,\n"
                           "  ((MOV_ORDERS_POSITIONS.INPUTAMOUNT - MOV_ORDERS_POSITIONS.DELINPUTAMOUNT) * "
                           "MOV_ORDERS_POSITIONS.PRICENET_AD) AS WERT,\n"
                           "  MOV_ORDERS_POSITIONS.ARTNO,\n"
                           "  MOV_ORDERS_POSITIONS.ARTDESCR,\n"
                           "  CAST(MOV_ORDERS_POSITIONS.DELDATE AS DATE) AS DELDATE\n"
                           "FROM\n"
                           " MOV_ORDERS_POSITIONS\n"
                           " INNER JOIN MOV_ORDERS ON (MOV_ORDERS_POSITIONS.ORDERID=MOV_ORDERS.ID)\n"
                           " LEFT OUTER JOIN SUP_ORDERCATEGORIES ON (SUP_ORDERCATEGORIES.ID=MOV_ORDERS.ORDERCATEGORY)\n"
                           "WHERE\n"
                           "  (MOV_ORDERS_POSITIONS.DELCOMPLETE = 0) AND \n"
                           "  (MOV_ORDERS.ORDERTYPE = 2) AND \n"
                           "  (((MOV_ORDERS_POSITIONS.DELDATE >= :START) AND \n"
                           "  (MOV_ORDERS_POSITIONS.DELDATE <= :ENDE)) OR \n"
                           "  (MOV_ORDERS_POSITIONS.DELDATE IS NULL))\n"
                           "ORDER BY\n"
                           "  MOV_ORDERS_POSITIONS.DELDATE";

using lagerlisten::wert;

// The global price format applies to the grid column, its footer sum and the report field alike;
// the fixed pattern steps in while that global is empty.
QString waehrungsformat()
{
    return Preisformat.isEmpty() ? S("#,##0.00") : Preisformat;
}

// Together with endDatum this is the range the date fields start with. A line dated outside it
// appears once the user widens the range; undated lines are listed in any case.
QDate startDatum()
{
    return QDate(1990, 1, 1);
}

QDate endDatum()
{
    return QDate(2050, 12, 31);
}

} // namespace

// Both the group heading of the grid and the term column of the printout come from here. A null or
// invalid value and a day up to 30 December 1899 count as no date. 30 December 2009 gives "2009 -
// KW 53". With the year first and the week in two digits, the text sorts in time order, so "2009 -
// KW 53" comes before "2010 - KW 01".
QString ProduktionslisteTermin(const QVariant& lieferdatum)
{
    const QDate d = lieferdatum.toDate();
    if (lieferdatum.isNull() || !d.isValid() || d <= QDate(1899, 12, 30))
        return S("- keine Angabe -");
    // "%.4d - KW %.2d" of the ISO week
    return DateToISOWeekStr(d, false);
}

TFrameProduktionsliste::TFrameProduktionsliste(ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, S("Produktionsliste"), parent)
{
    setCaption(kTitel);
}

// The query is a member and is destroyed before the base class deletes its child objects, the data
// source among them. Detaching the data set here keeps the data source from pointing at a query
// that is gone. The pointer is still null if the frame was never built.
TFrameProduktionsliste::~TFrameProduktionsliste()
{
    if (DataSourceProduktionsliste)
        DataSourceProduktionsliste->clearDataSet();
}

// Builds the query, the fields, the grid and the actions but does not open the query; the first
// AuswahlAnwenden does that, when the customer box has been filled.
void TFrameProduktionsliste::createFrame()
{
    using V = ui::ColumnVisibility;
    IBOQueryProduktionsliste
        = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    IBOQueryProduktionsliste->setSql(S(kListe));
    DataSourceProduktionsliste = new ui::DataSource(*IBOQueryProduktionsliste, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    LabelTitel = ui::make<QLabel>(this, S("LabelTitel"), kTitel);
    QFont f = LabelTitel->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    LabelTitel->setFont(f);
    layout->addWidget(LabelTitel);

    auto* auswahl = new QHBoxLayout;
    auswahl->addWidget(new QLabel(S("Kunde:"), this));
    DBLookupComboboxKunde = ui::make<QComboBox>(this, S("DBLookupComboboxKunde"));
    DBLookupComboboxKunde->setMinimumWidth(260);
    auswahl->addWidget(DBLookupComboboxKunde);
    auswahl->addSpacing(16);
    auswahl->addWidget(new QLabel(S("von"), this));
    DateEditVon = ui::make<QDateEdit>(this, S("DateEditVon"));
    DateEditBis = ui::make<QDateEdit>(this, S("DateEditBis"));
    for (QDateEdit* d : { DateEditVon, DateEditBis }) {
        d->setDisplayFormat(S("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }
    DateEditVon->setDate(startDatum());
    DateEditBis->setDate(endDatum());
    auswahl->addWidget(DateEditVon);
    auswahl->addWidget(new QLabel(S("bis"), this));
    auswahl->addWidget(DateEditBis);
    auswahl->addStretch();
    layout->addLayout(auswahl);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so
    // KundeWaehlen has to apply the selection itself.
    connect(DBLookupComboboxKunde, &QComboBox::activated, this, [this] { AuswahlAnwenden(); });
    for (QDateEdit* d : { DateEditVon, DateEditBis })
        connect(d, &QDateEdit::editingFinished, this, [this] { zeitraumAnwenden(); });

    cxGrid1 = ui::make<ui::DataGrid>(this, S("cxGrid1"));
    cxGrid1DBTableViewProduktionsliste = cxGrid1->addView(S("cxGrid1DBTableViewProduktionsliste"));
    cxGrid1DBTableViewProduktionsliste->setDataSource(DataSourceProduktionsliste);
    ui::GridColumn termin = ui::gridColumn("xTermin", S("Termin"), 120, V::Shown);
    // xTermin is not a field of the query. It is worked out for each row from DELDATE and serves
    // as the first grouping level, sorted ascending.
    termin.calc
        = [](const ui::RowSource& q, int zeile) { return QVariant(ProduktionslisteTermin(wert(q, zeile, "DELDATE"))); };
    termin.groupIndex = 0;
    termin.sort = ui::SortDirection::Ascending;
    termin.sortIndex = 0;
    ui::GridColumn anzahl = ui::gridColumn("AMOUNT", S("Anzahl"), 70, V::Shown);
    anzahl.displayFormat = S("#,##0.##");
    anzahl.alignment = Qt::AlignRight | Qt::AlignVCenter;
    ui::GridColumn eingang = ui::gridColumn("ORDERDATE", S("Auftr. Eingang"), 95, V::Shown);
    eingang.displayFormat = S("dd.MM.yyyy");
    ui::GridColumn liefer = ui::gridColumn("DELDATE", S("gepl. Liefertermin"), 110, V::Shown);
    liefer.displayFormat = S("dd.MM.yyyy");
    ui::GridColumn summe = ui::gridColumn("WERT", S("Summe Netto"), 100, V::Offered);
    summe.displayFormat = waehrungsformat();
    summe.roundCents = true;
    summe.alignment = Qt::AlignRight | Qt::AlignVCenter;
    cxGrid1DBTableViewProduktionsliste->setColumns(
        { termin, anzahl, ui::gridColumn("ARTNO", S("Art. Nr."), 90, V::Shown),
            ui::gridColumn("ARTDESCR", S("Bezeichnung"), 260, V::Shown), eingang,
            ui::gridColumn("ORDERNO", S("Auftr. Nr."), 80, V::Shown), liefer,
            ui::gridColumn("NAME1", S("Kunde"), 180, V::Shown),
            ui::gridColumn("AUFTRAGSNR", S("AUFTRAGSNR"), 80, V::Offered),
            ui::gridColumn("CUSTORDERNO", S("Referenznr. d. Kunden"), 120, V::Offered),
            ui::gridColumn("xORDERCATEGORY", S("Auftragsart"), 110, V::Offered), summe,
            ui::gridColumn("ID", {}, 0, V::Never), ui::gridColumn("CUSTID", {}, 0, V::Never),
            ui::gridColumn("ORDERCATEGORY", {}, 0, V::Never) });
    cxGrid1DBTableViewProduktionsliste->footerSummaries()
        = { { S("WERT"), ui::SummaryKind::Sum, S("'Summe: '") + waehrungsformat() } };
    cxGrid1DBTableViewProduktionsliste->setGroupFootersShown(true);
    cxGrid1DBTableViewProduktionsliste->applyGrouping();
    layout->addWidget(cxGrid1, 1);
    setList(cxGrid1, cxGrid1DBTableViewProduktionsliste, DataSourceProduktionsliste);

    ui::ActionList& a = frameActions();
    ActionSeitenansicht = a.add(
        S("ActionSeitenansicht"), S("Seiten&vorschau..."), QKeySequence(Qt::Key_F7), [this] { Ausgeben(true); });
    ActionDrucken = a.add(S("ActionDrucken"), S("&Drucken"), QKeySequence(Qt::Key_F8), [this] { Ausgeben(false); });
    ActionAuftragBearbeiten = a.add(S("ActionAuftragBearbeiten"), S("Auftrag &bearbeiten..."),
        QKeySequence(Qt::Key_F11), [this] { AuftragBearbeiten(); });
    ActionEinzeilig = a.add(S("ActionEinzeilig"), S("&Ansicht einzeilig"), {}, {});
    ActionEinzeilig->setCheckable(true);
    ActionEinzeilig->setChecked(true);
    // Wrapped text needs rows of differing heights, so word wrap and uniform row heights are
    // always switched in opposite directions. The new layout pass then brings the rows to their
    // new height.
    connect(ActionEinzeilig, &QAction::toggled, this, [this](bool einzeilig) {
        cxGrid1DBTableViewProduktionsliste->setWordWrap(!einzeilig);
        cxGrid1DBTableViewProduktionsliste->setUniformRowHeights(einzeilig);
        cxGrid1DBTableViewProduktionsliste->doItemsLayout();
    });

    auto* fuss = new QHBoxLayout;
    auto* einzeilig = ui::make<QCheckBox>(this, S("CheckBoxEinzeilig"), S("Ansicht einzeilig"));
    einzeilig->setChecked(true);
    // Check box and action drive each other. This does not loop, because toggled is emitted only
    // when the state really changes.
    connect(einzeilig, &QCheckBox::toggled, ActionEinzeilig, &QAction::setChecked);
    connect(ActionEinzeilig, &QAction::toggled, einzeilig, &QCheckBox::setChecked);
    fuss->addWidget(einzeilig);
    fuss->addStretch();
    for (QAction* act : { ActionSeitenansicht, ActionDrucken, ActionAuftragBearbeiten }) {
        // Cutting the six letters of "Action" from the object name turns ActionDrucken into
        // ButtonDrucken. The ampersand is removed from a copy of the text, so the action keeps its
        // mnemonic.
        auto* b
            = ui::make<QPushButton>(this, S("Button") + act->objectName().mid(6), act->text().remove(QLatin1Char('&')));
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
        // The button follows its action, so AktionenAnpassen has to switch the actions alone.
        connect(act, &QAction::enabledChanged, b, &QWidget::setEnabled);
        fuss->addWidget(b);
    }
    layout->addLayout(fuss);
    // A double click does not go through the action, so its enabled state is checked here.
    cxGrid1DBTableViewProduktionsliste->onDblClick = [this](const QModelIndex&) {
        if (ActionAuftragBearbeiten->isEnabled())
            AuftragBearbeiten();
    };
    connect(DataSourceProduktionsliste, &ui::DataSource::refreshed, this, [this] { AktionenAnpassen(); });
    connect(DataSourceProduktionsliste, &ui::DataSource::opened, this, [this] { AktionenAnpassen(); });
    DBLookupComboboxKunde->installEventFilter(this);
    DateEditVon->installEventFilter(this);
    DateEditBis->installEventFilter(this);
    declareSetting(S("ActionEinzeilig"), "checked");
}

// Works on the three fields for which createFrame installed this filter; other objects and keys go
// on to the base class.
bool TFrameProduktionsliste::eventFilter(QObject* o, QEvent* e)
{
    // Enter in a selection field applies it
    if ((o == DBLookupComboboxKunde || o == DateEditVon || o == DateEditBis) && e->type() == QEvent::KeyPress) {
        const int taste = static_cast<QKeyEvent*>(e)->key();
        if (taste == Qt::Key_Return || taste == Qt::Key_Enter) {
            if (o == DBLookupComboboxKunde)
                AuswahlAnwenden();
            else
                zeitraumAnwenden();
            // The key press ends here and does not reach the field, so a date field does not add
            // its own editingFinished for the same Enter and run the query a second time.
            return true;
        }
    }
    return ui::ListFrame::eventFilter(o, e);
}

// Refills the customer box. The entry for all customers must stay first, because KundeWaehlen
// falls back to index 0. If reading fails, the error is shown and the box keeps that entry and the
// customers read so far.
void TFrameProduktionsliste::kundenLesen()
{
    // Emptying and refilling the box moves its current index; the blocker keeps these steps from
    // being signalled as changes.
    const QSignalBlocker sperre(DBLookupComboboxKunde);
    DBLookupComboboxKunde->clear();
    DBLookupComboboxKunde->addItem(S("- alle Kunden -"), kAlleKunden);
    try {
        fb::Cursor c(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        c.setSql(S("select ID, NAME1\nfrom BAS_CUSTOMERS order by NAME1"));
        for (c.open(); !c.eof(); c.next())
            DBLookupComboboxKunde->addItem(c.fields(1).asString(), c.fields(0).asInteger());
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
}

// The order matters: createOnce comes first because the later steps use the widgets it makes, and
// the customers must be read before KundeWaehlen can find an entry. KundeWaehlen also opens the
// query, so the list is filled before it is shown. The customer choice starts at all customers on
// each activation.
void TFrameProduktionsliste::FrameProduktionslisteActivate(QWidget* panel)
{
    ui::WaitCursor sanduhr;
    createOnce(panel);
    restoreSettings();
    restoreLayouts();
    // the list is always grouped by its week
    if (!cxGrid1DBTableViewProduktionsliste->groupedFields().contains(QStringLiteral("xTermin")))
        cxGrid1DBTableViewProduktionsliste->groupBy(QStringLiteral("xTermin"), 0);
    applyHostSwitches(*cxGrid1DBTableViewProduktionsliste);
    kundenLesen();
    KundeWaehlen(kAlleKunden);
    showInPanel(panel);
    publish();
    host()->setTitle(kTitel);
    AktionenAnpassen();
}

// Settings and layouts are stored while the list is still open. Closing the query makes the next
// activation read the orders afresh, and kundenLesen fills the emptied customer box again.
void TFrameProduktionsliste::FrameProduktionslisteDeactivate()
{
    ui::WaitCursor sanduhr;
    // The folder must exist before the settings and layouts are written; mkpath also succeeds if
    // it is already there.
    QDir().mkpath(host()->settingsFolder());
    storeSettings();
    storeLayouts();
    IBOQueryProduktionsliste->close();
    DBLookupComboboxKunde->clear();
    hideFromPanel();
}

void TFrameProduktionsliste::KundeWaehlen(int kundeID)
{
    const int i = DBLookupComboboxKunde->findData(kundeID);
    // An id that is not in the box gives -1 and selects index 0, the entry for all customers.
    DBLookupComboboxKunde->setCurrentIndex(i >= 0 ? i : 0);
    AuswahlAnwenden();
}

// Setting a date from code does not emit editingFinished, so the range is applied explicitly, once
// for both dates.
void TFrameProduktionsliste::ZeitraumSetzen(const QDate& von, const QDate& bis)
{
    DateEditVon->setDate(von);
    DateEditBis->setDate(bis);
    zeitraumAnwenden();
}

// Applies the customer to the list. A closed query is opened with the dates of the fields; an open
// one is not run again here, so switching customers only changes the filter on the rows. New dates
// take the way through zeitraumAnwenden.
void TFrameProduktionsliste::AuswahlAnwenden()
{
    fb::Query& q = *IBOQueryProduktionsliste;
    // An empty box has no valid current data and counts as all customers. Without this test toInt
    // would yield 0 and the list would be filtered to CUSTID=0.
    const int kunde
        = DBLookupComboboxKunde->currentData().isValid() ? DBLookupComboboxKunde->currentData().toInt() : kAlleKunden;
    ui::ScrollLock sperre(*this);
    q.paramByName(S("START")).setDate(DateEditVon->date());
    q.paramByName(S("ENDE")).setDate(DateEditBis->date());
    if (!q.active())
        q.open();
    if (ui::RowSource* src = DataSourceProduktionsliste->source()) {
        // the customer id is a number of the program, never text of the user
        src->setFilterText(kunde != kAlleKunden ? S("CUSTID=") + QString::number(kunde) : QString());
    }
    cxGrid1DBTableViewProduktionsliste->expandAllGroups();
    cxGrid1DBTableViewProduktionsliste->focusFirst();
    AktionenAnpassen();
}

// Runs the SQL again for the dates in the fields. The query is closed before the parameters are
// set and reopened afterwards, unlike in AuswahlAnwenden, where an open query stays open.
void TFrameProduktionsliste::zeitraumAnwenden()
{
    fb::Query& q = *IBOQueryProduktionsliste;
    ui::WaitCursor sanduhr;
    ui::ScrollLock sperre(*this);
    // The customer filter is noted before the query closes and put back after it opens, so a new
    // range does not lose the chosen customer.
    const QString filter
        = DataSourceProduktionsliste->source() ? DataSourceProduktionsliste->source()->filterText() : QString();
    q.close();
    q.paramByName(S("START")).setDate(DateEditVon->date());
    q.paramByName(S("ENDE")).setDate(DateEditBis->date());
    q.open();
    if (ui::RowSource* src = DataSourceProduktionsliste->source(); src && !filter.isEmpty())
        src->setFilterText(filter);
    cxGrid1DBTableViewProduktionsliste->expandAllGroups();
    AktionenAnpassen();
}

// Judges by the rows the grid shows, not by those the query read, so a customer without open lines
// counts as an empty list. Before createFrame there is no data source, which counts as empty too.
bool TFrameProduktionsliste::listeLeer() const
{
    ui::RowSource* src = DataSourceProduktionsliste ? DataSourceProduktionsliste->source() : nullptr;
    return !src || !src->active() || cxGrid1DBTableViewProduktionsliste->viewRowCount() <= 0;
}

void TFrameProduktionsliste::AktionenAnpassen()
{
    // AfterScroll can call this method too, and the actions are null until createFrame has made
    // them.
    if (!ActionSeitenansicht)
        return;
    const bool zeilen = !listeLeer();
    ui::ActionList& a = frameActions();
    a.setEnabled(ActionSeitenansicht, zeilen);
    a.setEnabled(ActionDrucken, zeilen);
    a.setEnabled(ActionAuftragBearbeiten, zeilen);
}

void TFrameProduktionsliste::AuftragBearbeiten()
{
    const ui::RowSource* q = DataSourceProduktionsliste->source();
    // The focused row of the view is translated to a row of the data, as grouping and sorting make
    // the two differ. A negative result means there is no line to open.
    const int r = cxGrid1DBTableViewProduktionsliste->sourceRowOf(cxGrid1DBTableViewProduktionsliste->focusedRow());
    if (!q || r < 0)
        return;
    // AUFTRAGSNR holds the key of the order; ID would be that of the line, and ORDERNO is a
    // separate column of the order.
    const int auftrag = wert(*q, r, "AUFTRAGSNR").toInt();
    if (auftrag <= 0)
        return;
    // The leading colons select the free function for the order instead of this method of the same
    // name. A result above 0 reloads the list, since the edited order may have changed its lines.
    if (::AuftragBearbeiten(auftrag) > 0)
        refreshKeepingPosition();
}

// Copies the rows into a pipeline of their own, so the output does not read from the grid or the
// query.
std::shared_ptr<report::Pipeline> TFrameProduktionsliste::Berichtsdaten() const
{
    using report::FieldDef;
    using report::FieldType;
    // Names, types and titles of the report's columns. The values of each row below are matched by
    // position, so a new field must be added at the same place in both lists. Date patterns are
    // written here with a small mm, unlike the Qt patterns of the grid.
    QList<FieldDef> felder { { S("ID"), FieldType::Integer },
        { S("AMOUNT"), FieldType::Float, 0, S("Anzahl"), S("#,##0.##") },
        { S("ARTNO"), FieldType::String, 50, S("Art. Nr.") }, { S("ARTDESCR"), FieldType::Memo, 0, S("Bezeichnung") },
        { S("DELDATE"), FieldType::Date, 0, S("gepl. Liefertermin"), S("dd.mm.yyyy") },
        { S("ORDERDATE"), FieldType::Date, 0, S("Auftr. Eingang"), S("dd.mm.yyyy") },
        { S("ORDERNO"), FieldType::Integer, 0, S("Auftr. Nr.") }, { S("NAME1"), FieldType::String, 100, S("Kunde") },
        { S("WERT"), FieldType::Float, 0, S("Summe Netto"), waehrungsformat() },
        { S("xTermin"), FieldType::String, 40, S("Termin") }, { S("REGISTRATION_NAME"), FieldType::String, 100 },
        { S("CURRENCY"), FieldType::String, 3 }, { S("MANDATOR"), FieldType::String, 100 } };
    const TLagerlistenKopf kopf = LagerlistenKopf();
    std::vector<QVariantList> zeilen;
    const ui::RowSource* q = DataSourceProduktionsliste ? DataSourceProduktionsliste->source() : nullptr;
    // the data set's rows (customer filter included) in the order of the delivery dates
    for (int r = 0; q && q->active() && r < q->rowCount(); ++r) {
        const QVariant datum = wert(*q, r, "DELDATE");
        // A null date gets a wording of its own in the printout, which differs from the group
        // heading on the screen.
        const QString termin = datum.isNull() ? S("(keine Angabe)") : ProduktionslisteTermin(datum);
        // The company, currency and client name are the same in every row, which lets the report
        // take them from whichever row it stands on.
        zeilen.push_back({ wert(*q, r, "ID"), wert(*q, r, "AMOUNT"), wert(*q, r, "ARTNO"), wert(*q, r, "ARTDESCR"),
            datum, wert(*q, r, "ORDERDATE"), wert(*q, r, "ORDERNO"), wert(*q, r, "NAME1"), wert(*q, r, "WERT"), termin,
            kopf.Firma, Waehrung, kopf.Mandant });
    }
    return std::make_shared<report::RowSetPipeline>(S("Produktionsliste"), felder, std::move(zeilen));
}

// Previews or prints the current rows through the ListeAusgeben slot. Nothing happens while the
// list is empty or the slot has not been filled.
void TFrameProduktionsliste::Ausgeben(bool vorschau)
{
    auto& ausgeben = LagerlistenDienste().ListeAusgeben;
    if (listeLeer() || !ausgeben)
        return;
    report::PipelineSet p { Berichtsdaten() };
    // The rows are already copied at this point, so the data source can be frozen while the output
    // runs. An error from the output is caught and shown, and control still reaches the thaw
    // below.
    DataSourceProduktionsliste->freeze();
    try {
        ausgeben(p, S("Produktionsliste.01"), S("32"), vorschau);
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
    DataSourceProduktionsliste->thaw();
}

namespace {

using TInstanz = TLagerlistenInstanz<TFrameProduktionsliste, &TFrameProduktionsliste::FrameProduktionslisteActivate,
    &TFrameProduktionsliste::FrameProduktionslisteDeactivate>;

// Made on the first call and kept until the program ends, so the callbacks that Registrieren hands
// to the frame register, which hold its address, stay valid.
TInstanz& instanz()
{
    static TInstanz i(kFrameProduktionsliste, QStringLiteral("FrameProduktionsliste"));
    return i;
}

} // namespace

// Null before the first activation and again after the frame has been deleted, so callers must
// check the result.
TFrameProduktionsliste* FrameProduktionsliste()
{
    return instanz().frame();
}

// Makes the frame if there is none yet. The host counts only at that moment: a later call with
// another host reuses the existing frame and its first host. The result is always false.
bool FrameProduktionslisteActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz().Aktivieren(panel, host);
}

// Without a frame this does nothing; the result is false either way.
bool FrameProduktionslisteDeactivate()
{
    return instanz().Deaktivieren();
}

// Deleting is harmless if no frame exists. The instance notices the deletion through its QPointer,
// and the next activation makes a new frame.
void FrameProduktionslisteFreigeben()
{
    instanz().Freigeben();
}

// Registering does not build the frame; that waits for the first activation, which then uses the
// main window as host.
void ProduktionslisteFrameRegistrieren()
{
    instanz().Registrieren();
}
