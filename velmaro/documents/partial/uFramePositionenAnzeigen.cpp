/*
 * Builds two widgets that show the positions of the open invoice or delivery note in a grid
 * without editing. Both grids read the engine's report record, so a change in the database appears
 * only after Report_DatenFuellen has filled that record again. The action of each frame follows
 * one path: post the header, let a dialog move positions, refresh the header, refill the record.
 * The invoice frame also shows two totals, which come from the header query and not from the grid
 * rows. The delivery-note frame puts a savepoint around its dialog, so a dialog left unconfirmed
 * changes nothing.
 */
#include "velmaro/documents/partial/uFramePositionenAnzeigen.h"

#include "platform/fb/Query.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/partial/uFormLieferscheinerstellung.h"
#include "velmaro/documents/partial/uFormRechnungserstellung.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One grid column as the frames below describe it; the field name also decides its number format
// and alignment in positionenGrid.
struct Spalte
{
    const char* feld;
    // Width in average characters, not pixels, so the columns follow the font of the grid.
    int zeichen;
    const char* caption;
};

// a read-only grid on the engine's report record: whole rows, wrapped texts, rows of 190 %
ui::GridView* positionenGrid(
    QWidget* parent, ui::DataGrid*& grid, ui::DataSource* quelle, std::initializer_list<Spalte> spalten)
{
    grid = ui::make<ui::DataGrid>(parent, QStringLiteral("cxGrid"));
    ui::GridView* view = grid->addView(QStringLiteral("VorgangsPositionsGrid"));
    view->setDataSource(quelle);
    const int zeichen = grid->fontMetrics().averageCharWidth();
    std::vector<ui::GridColumn> cols;
    for (const Spalte& s : spalten) {
        ui::GridColumn c;
        c.field = QLatin1String(s.feld);
        c.caption = QString::fromUtf8(s.caption);
        // The 8 pixels are added to the text width: 6 characters of 7 pixels give 6 * 7 + 8 = 50.
        c.width = s.zeichen * zeichen + 8;
        if (c.field == QLatin1String("P_POSID"))
            c.displayFormat = QStringLiteral("00");
        // The three text columns keep the default alignment, and the position number is
        // right-aligned along with quantities and prices.
        if (c.field != QLatin1String("P_ARTNO") && c.field != QLatin1String("P_ARTDESCR")
            && c.field != QLatin1String("P_CUSTARTNO"))
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        cols.push_back(std::move(c));
    }
    view->setColumns(std::move(cols));
    view->setEditable(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(true);
    view->setUniformRowHeights(true);
    // Multiplying before dividing keeps the integer result: a font height of 16 gives 16 * 19 / 10
    // = 30 pixels, while 19 / 10 alone would be 1.
    view->setStyleSheet(
        QStringLiteral("QTreeView::item { height: %1px; }").arg(view->fontMetrics().height() * 19 / 10));
    return view;
}

// a document change made through a frame's grid marks the document changed, as the line editor does
void aenderungenMelden(QObject* frame, ui::DataSource* quelle)
{
    // The frame is the context object of the connections, so Qt drops them when the frame is
    // destroyed, even if the source were to live longer.
    for (auto signal : { &ui::DataSource::rowChanged, &ui::DataSource::rowInserted, &ui::DataSource::rowRemoved })
        QObject::connect(quelle, signal, frame, [] {
            // The global is read when the signal arrives, not when connecting, and the flag is
            // left alone if the engine is gone by then.
            if (DataModuleVorgaenge)
                DataModuleVorgaenge->VorgangGeaendert = true;
        });
}

// Formats an amount with two decimals; a null value converts to 0 and is shown as such.
QString betrag(const QVariant& v)
{
    return rtl::FormatFixed(v.toDouble(), 2, true);
}

// Posts the header only while it is being edited or inserted; a closed or merely browsed query is
// left as it is.
void postenFallsBearbeitet(fb::Query& kopf)
{
    if (kopf.active() && (kopf.state() == fb::DataSetState::Edit || kopf.state() == fb::DataSetState::Insert))
        kopf.post();
}

} // namespace

TFrameRechnungsPositionenAnzeigen::TFrameRechnungsPositionenAnzeigen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameRechnungsPositionenAnzeigen"));
    // The engine's data module must exist before the frame is built, because its report record is
    // dereferenced here.
    DataSourceReport = new ui::DataSource(DataModuleVorgaenge->dxMemDataReport, this);
    auto* haupt = new QVBoxLayout(this);
    haupt->setContentsMargins(0, 0, 0, 0);
    cxGridView = positionenGrid(this, cxGrid, DataSourceReport,
        { { "P_POSID", 6, "Pos." }, { "P_INPUTAMOUNT", 10, "Menge" }, { "P_ARTNO", 19, "Artikel-Nr." },
            { "P_ARTDESCR", 47, "Beschreibung" }, { "P_CUSTARTNO", 12, "Art.-Nr. d. Kd." },
            { "P_AMOUNT", 6, "Anzahl PE" }, { "P_DISCOUNTPERC", 10, "Rabatt" }, { "P_PRICENET", 11, "Einzelpreis" },
            { "P_TOTALNET", 11, "Gesamtpreis" } });
    haupt->addWidget(cxGrid, 1);
    auto* fuss = new QHBoxLayout;
    ActionPositionenZuordnen = new QAction(QStringLiteral("&Positionen zuordnen..."), this);
    ActionPositionenZuordnen->setObjectName(QStringLiteral("ActionPositionenZuordnen"));
    connect(ActionPositionenZuordnen, &QAction::triggered, this, [this] { ActionPositionenZuordnenExecute(); });
    RzBitBtnPositionenZuordnen = ui::make<QPushButton>(this, QStringLiteral("RzBitBtnPositionenZuordnen"));
    RzBitBtnPositionenZuordnen->setText(ActionPositionenZuordnen->text());
    // The button only triggers the action, so a click and any other trigger run the same code. Its
    // caption was copied once and does not follow a later change of the action's text.
    connect(RzBitBtnPositionenZuordnen, &QPushButton::clicked, ActionPositionenZuordnen, &QAction::trigger);
    fuss->addWidget(RzBitBtnPositionenZuordnen);
    fuss->addStretch();
    LabelNetto = ui::make<QLabel>(this, QStringLiteral("LabelNetto"));
    LabelBrutto = ui::make<QLabel>(this, QStringLiteral("LabelBrutto"));
    QFont fett = LabelNetto->font();
    fett.setBold(true);
    LabelNetto->setFont(fett);
    LabelBrutto->setFont(fett);
    fuss->addWidget(new QLabel(QStringLiteral("Nettobetrag:"), this));
    fuss->addWidget(LabelNetto);
    fuss->addSpacing(16);
    fuss->addWidget(new QLabel(QStringLiteral("Bruttobetrag:"), this));
    fuss->addWidget(LabelBrutto);
    haupt->addLayout(fuss);
    aenderungenMelden(this, DataSourceReport);
}

void TFrameRechnungsPositionenAnzeigen::Aktivieren()
{
    // An exception in one step skips the steps after it: if setting the price format fails, the
    // grid is not disabled and the totals are not filled.
    try {
        // the layout file is named, storing the layout is not switched on
        if (Global && Global->Pfade)
            cxGrid->setProperty("Layoutdatei",
                QDir(Global->Pfade->Settings).filePath(QStringLiteral("GridFrameRechnungsPositionenAnzeigen.INI")));
        // prices in the program's price format
        const QString format
            = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Preisformat : QString();
        // Without a configured format both price columns keep the display they were built with.
        if (!format.isEmpty()) {
            // The view hands out its columns as a list, so the changed list has to be set again
            // below to take effect.
            std::vector<ui::GridColumn> cols = cxGridView->columns();
            for (ui::GridColumn& c : cols)
                if (c.field == QLatin1String("P_PRICENET") || c.field == QLatin1String("P_TOTALNET"))
                    c.displayFormat = format;
            cxGridView->setColumns(std::move(cols));
        }
        cxGrid->setEnabled(false);
        summenZeigen();
    } catch (const std::exception&) {
        // the frame shows what it can
    }
}

void TFrameRechnungsPositionenAnzeigen::summenZeigen()
{
    // Reads the header's current record, so after a change the header must be refreshed before
    // this is called.
    fb::Query& kopf = DataModuleVorgaenge->IBOQueryMOV_INVOICES;
    LabelNetto->setText(betrag(feldwerte::wert(kopf, "TOTALNET")));
    LabelBrutto->setText(betrag(feldwerte::wert(kopf, "TOTALGROSS")));
}

void TFrameRechnungsPositionenAnzeigen::ActionPositionenZuordnenExecute()
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Query& kopf = e.IBOQueryMOV_INVOICES;
    // The pending edit is posted first, so that the dialog works on the stored header and the
    // refresh below does not meet an open edit.
    postenFallsBearbeitet(kopf);
    PositionsZuordnungZuRechnung(feldwerte::ganz(kopf, "ID"));
    // The re-read does not depend on the dialog's outcome. Header first, then report record, then
    // labels, since the labels take their amounts from the refreshed header.
    kopf.refresh();
    e.Report_DatenFuellen();
    summenZeigen();
}

TFrameLieferscheinPositionenAnzeigen::TFrameLieferscheinPositionenAnzeigen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameLieferscheinPositionenAnzeigen"));
    DataSourceReport = new ui::DataSource(DataModuleVorgaenge->dxMemDataReport, this);
    auto* haupt = new QVBoxLayout(this);
    haupt->setContentsMargins(0, 0, 0, 0);
    cxGridView = positionenGrid(this, cxGrid, DataSourceReport,
        { { "P_POSID", 5, "Pos." }, { "P_INPUTAMOUNT", 9, "Menge" }, { "P_ARTNO", 17, "Artikel-Nr." },
            { "P_ARTDESCR", 59, "Beschreibung" }, { "P_AMOUNT", 9, "Anzahl PE" },
            { "P_CUSTARTNO", 18, "Art.-Nr. d. Kd." } });
    // Disabled already while building, whereas the invoice frame does it in Aktivieren.
    cxGrid->setEnabled(false);
    haupt->addWidget(cxGrid, 1);
    ActionPositionenZuordnen = new QAction(QStringLiteral("Positionen zuordnen..."), this);
    ActionPositionenZuordnen->setObjectName(QStringLiteral("ActionPositionenZuordnen"));
    connect(ActionPositionenZuordnen, &QAction::triggered, this, [this] { ActionPositionenZuordnenExecute(); });
    RzBitBtn3 = ui::make<QPushButton>(this, QStringLiteral("RzBitBtn3"));
    RzBitBtn3->setText(ActionPositionenZuordnen->text());
    connect(RzBitBtn3, &QPushButton::clicked, ActionPositionenZuordnen, &QAction::trigger);
    auto* fuss = new QHBoxLayout;
    fuss->addWidget(RzBitBtn3);
    fuss->addStretch();
    haupt->addLayout(fuss);
    aenderungenMelden(this, DataSourceReport);
}

void TFrameLieferscheinPositionenAnzeigen::ActionPositionenZuordnenExecute()
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Query& kopf = e.IBOQueryDELIVERIES;
    // Posted before the savepoint is set, so a rollback to LPos takes back the dialog's moves but
    // keeps the user's header edit.
    postenFallsBearbeitet(kopf);
    const QString punkt = QStringLiteral("LPos");
    e.SavepointSetzen(punkt);
    bool behalten = false;
    try {
        // The order ID 0 makes Teillieferung find the order through the note's first position. The
        // caller name makes it leave the transaction alone, neither committing nor rolling back,
        // which is why undoing is done here with the savepoint.
        behalten = Teillieferung(0, feldwerte::ganz(kopf, "ID"), QStringLiteral("LieferscheinFormular"));
    } catch (...) {
        // the dialog's moves go with the savepoint, which is released on every path
        try {
            // An error while undoing is caught separately, so that the rethrow below still
            // delivers the original exception.
            e.SavepointZuruecksetzen(punkt);
            e.SavepointFreigeben(punkt);
        } catch (const std::exception&) {
            // the transaction is gone with the connection
        }
        throw;
    }
    // Rolling back to a savepoint does not remove it, so the release follows in both cases.
    if (!behalten)
        e.SavepointZuruecksetzen(punkt);
    e.SavepointFreigeben(punkt);
    kopf.refresh();
    e.Report_DatenFuellen();
}
