/*
 * Shows the payments of one invoice in a read-only grid with a sum and lets the user add or delete
 * payments through the services in VorgangsMaskenDienste. The caller's transaction is used for the
 * query and passed on to the services, so changes still uncommitted show up in the list.
 * GeleisteteZahlungenAnzeigen sets the invoice id, the state and the query parameter before it
 * opens the query and runs the dialog. Zahlungsstatus carries the result: the services' answers
 * replace it, and the function returns its last value.
 */
#include "velmaro/documents/header/uFormGeleisteteZahlungen.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/Summaries.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"

#include <QVBoxLayout>

namespace {

// the currency display format of the client firm (option 58)
QString betragsformat()
{
    // Both the amount column and the footer sum take their format from here, so they stay alike;
    // an empty setting falls back to two decimals with grouping.
    return Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat;
}

} // namespace

TFormGeleisteteZahlungen::TFormGeleisteteZahlungen(fb::Transaction& transaktion, QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(transaktion)
{
    setObjectName(QStringLiteral("FormGeleisteteZahlungen"));
    resize(460, 300);
    IBOQueryMOV_PAYMENTS = std::make_unique<fb::Query>(transaktion.connection(), &transaktion);
    // The "is null" branch is needed: in SQL a comparison of NULL with <> is not true, so without
    // it payments that have no FINANCIALACCOUNTING value would drop out of the list.
    IBOQueryMOV_PAYMENTS->setSql(
        QStringLiteral("select ID, MAINPAYMENTID, PAYDATE, AMOUNT, EMPLNAME"
                       " from MOV_PAYMENTS"
                       " where INVID = :INVID and (((MOV_PAYMENTS.FINANCIALACCOUNTING <> 1) and "
                       "(MOV_PAYMENTS.FINANCIALACCOUNTING <> 3)"
                       " and (MOV_PAYMENTS.FINANCIALACCOUNTING <> 4)) or (MOV_PAYMENTS.FINANCIALACCOUNTING is null))"
                       " order by PAYDATE"));
    IBOQueryMOV_PAYMENTS->setFetchWholeRows(true);
    DataSourceMOV_PAYMENTS = new ui::DataSource(*IBOQueryMOV_PAYMENTS, this);

    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(6, 6, 6, 6);
    cxGridZahlungen = ui::make<ui::DataGrid>(clientArea(), QStringLiteral("cxGridZahlungen"));
    cxGridZahlungenDBTableView1 = cxGridZahlungen->addView(QStringLiteral("cxGridZahlungenDBTableView1"));
    ui::GridColumn betrag = ui::gridColumn("AMOUNT", QStringLiteral("Betrag"), 110);
    betrag.alignment = Qt::AlignRight | Qt::AlignVCenter;
    betrag.displayFormat = betragsformat();
    betrag.roundCents = true;
    cxGridZahlungenDBTableView1->setDataSource(DataSourceMOV_PAYMENTS);
    cxGridZahlungenDBTableView1->setColumns({ ui::gridColumn("PAYDATE", QStringLiteral("Datum"), 130),
        ui::gridColumn("EMPLNAME", QStringLiteral("Sachbearbeiter"), 200), betrag });
    cxGridZahlungenDBTableView1->setEditable(false);
    cxGridZahlungenDBTableView1->footerSummaries()
        = { { QStringLiteral("AMOUNT"), ui::SummaryKind::Sum, betragsformat() } };
    cxGridZahlungenDBTableView1->setFooterVisible(true);
    layout->addWidget(cxGridZahlungen);

    ActionNeu = actions().add(QStringLiteral("ActionNeu"), QStringLiteral("Neu..."), QKeySequence(Qt::Key_F2),
        [this] { ActionNeuExecute(); });
    ActionLoeschen = actions().add(QStringLiteral("ActionLoeschen"), QStringLiteral("Löschen"),
        QKeySequence(Qt::Key_F3), [this] { ActionLoeschenExecute(); });
    ActionSchliessen = actions().add(QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionNeu, QStringLiteral("RzBitBtnNeu"));
    addFooterButton(ActionLoeschen, QStringLiteral("RzBitBtnLoeschen"));
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"), true);
    setSizeGripEnabled(false);

    // Opening, closing, refreshing and scrolling can each change whether there is a row to delete,
    // so all four signals lead to the same check. The direct call afterwards sets the starting
    // state, with the button disabled because the query is not open yet.
    for (auto signal :
        { &ui::DataSource::opened, &ui::DataSource::closed, &ui::DataSource::refreshed, &ui::DataSource::scrolled })
        connect(DataSourceMOV_PAYMENTS, signal, this, [this] { loeschenFreigeben(); });
    loeschenFreigeben();
}

// Defined here and not in the header, because the unique_ptr needs the complete fb::Query type to
// destroy it and the header only declares that type.
TFormGeleisteteZahlungen::~TFormGeleisteteZahlungen() = default;

void TFormGeleisteteZahlungen::loeschenFreigeben()
{
    ActionLoeschen->setEnabled(IBOQueryMOV_PAYMENTS->active() && !IBOQueryMOV_PAYMENTS->isEmpty());
}

void TFormGeleisteteZahlungen::ActionNeuExecute()
{
    // The service is a replaceable hook. If it is not set, or no document header is open, no
    // payment is made and the code below just reloads the list.
    auto& dienst = VorgangsMaskenDienste().Neu_NachZahlungsstatusaenderungInDerRechnung;
    fb::Query* kopf = DataModuleVorgaenge ? DataModuleVorgaenge->wwDataSourceAktuellerVorgangskopf.DataSet() : nullptr;
    if (dienst && kopf && kopf->active()) {
        // A header without a positive customer id is passed on as -1000: CUSTID 57 goes through as
        // 57, while 0 becomes -1000.
        const int kunde = kopf->fieldByName(QStringLiteral("CUSTID")).asInteger();
        Zahlungsstatus
            = static_cast<unsigned char>(dienst(RechnungID, kopf->fieldByName(QStringLiteral("INVNO")).asInteger(),
                kunde > 0 ? kunde : -1000, Zahlungsstatus, kopf->fieldByName(QStringLiteral("TOTALGROSS")).asDouble(),
                kopf->fieldByName(QStringLiteral("NAME1")).asString(), transaktion_));
    }
    IBOQueryMOV_PAYMENTS->refresh();
    loeschenFreigeben();
    // The test looks at the stored state after the service has answered; any other value keeps the
    // dialog open for further payments.
    if (Zahlungsstatus == 30)
        setModalResult(mrOk);
}

void TFormGeleisteteZahlungen::ActionLoeschenExecute()
{
    if (!IBOQueryMOV_PAYMENTS->active() || IBOQueryMOV_PAYMENTS->isEmpty())
        return;
    // The group key is read before the service runs, since the current row belongs to the group
    // that is to be deleted.
    const int gruppe = IBOQueryMOV_PAYMENTS->fieldByName(QStringLiteral("MAINPAYMENTID")).asInteger();
    if (auto& dienst = VorgangsMaskenDienste().LoeschenKomplett) {
        // The service works on an int copy. The copy goes back into Zahlungsstatus only when the
        // service answers 1; with any other answer the old state stands.
        int status = Zahlungsstatus;
        if (dienst(gruppe, status, true, IBOQueryMOV_PAYMENTS->transaction()) == 1)
            Zahlungsstatus = static_cast<unsigned char>(status);
    }
    IBOQueryMOV_PAYMENTS->refresh();
    loeschenFreigeben();
}

unsigned char GeleisteteZahlungenAnzeigen(
    int rechnungID, int rechnungsNr, unsigned char zahlungsstatus, fb::Transaction& transaktion)
{
    ui::WaitCursor sanduhr;
    // Starts with the state passed in, so that a failure while the form is being built still
    // returns a valid value. The inner try covers opening and running the dialog, and its handler
    // lets control reach the line that reads form.Zahlungsstatus.
    unsigned char ergebnis = zahlungsstatus;
    try {
        TFormGeleisteteZahlungen form(transaktion, ui::mainWindow());
        form.RechnungID = rechnungID;
        form.Zahlungsstatus = zahlungsstatus;
        form.setWindowTitle(QStringLiteral("Geleistete Zahlungen zur Rechnung ") + QString::number(rechnungsNr));
        try {
            form.IBOQueryMOV_PAYMENTS->paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
            form.IBOQueryMOV_PAYMENTS->open();
            {
                ui::ScreenCursor::set(ui::ScreenCursor::Default);
                ui::execModal(form);
            }
        } catch (...) {
            // an error ends the dialog early; the state recorded so far is still returned
        }
        ergebnis = form.Zahlungsstatus;
        form.IBOQueryMOV_PAYMENTS->close();
    } catch (...) {
        // the dialog could not be built: nothing was changed, the state passed in stands
    }
    return ergebnis;
}
