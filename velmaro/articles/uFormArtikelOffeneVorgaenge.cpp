/*
 * Shows the delivery backlog of one article in a grid that has one view over order positions and
 * one over purchase order positions. OffeneVorgaengeZeigen drives it: it builds the form, binds
 * the article id to the query it needs, opens that query, activates the matching view and runs the
 * dialog modally. Each view reads its query through a DataSource, and the field names in the two
 * select statements have to agree with those that spalten looks up. The constructor opens nothing,
 * so the parameter has to be set and the query opened before the grid has rows to show.
 */
#include "velmaro/articles/uFormArtikelOffeneVorgaenge.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/dialogs/uFussBereich.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

ui::GridColumn spalte(const char* feld, const QString& titel, int breite, const QString& format = {})
{
    ui::GridColumn c = ui::gridColumn(QLatin1String(feld), titel, breite);
    c.displayFormat = format;
    return c;
}

// the columns of one view: status, number, date, quantity, planned date, delivered, the
// partner's article number
std::vector<ui::GridColumn> spalten(bool auftraege)
{
    // Both views show the same three labels under different keys: ORDERDELSTATE uses 0, 1 and 2,
    // PURCHASESTATE uses 10, 20 and 30.
    const int basis = auftraege ? 0 : 10;
    ui::GridColumn status = spalte(auftraege ? "ORDERDELSTATE" : "PURCHASESTATE", QStringLiteral("Status"), 120);
    status.valueList
        = { { basis, QStringLiteral("noch zu liefern") }, { auftraege ? 1 : 20, QStringLiteral("teilweise geliefert") },
              { auftraege ? 2 : 30, QStringLiteral("komplett geliefert") } };
    // what is still to deliver
    ui::GridColumn offen = spalte("xOFFEN", QStringLiteral("offen"), 80, QStringLiteral("#,##0.00"));
    // The names are held as QString and captured by value because the lambda is stored in the
    // column and runs after this function has returned.
    const QString menge = auftraege ? QStringLiteral("INPUTAMOUNT") : QStringLiteral("AMOUNT");
    const QString geliefert = auftraege ? QStringLiteral("DELINPUTAMOUNT") : QStringLiteral("DELAMOUNT");
    // Neither select delivers xOFFEN; it is worked out for each row from the row source. An amount
    // of 10 with 4 delivered gives 6, and a delivery above the ordered amount gives a negative
    // number.
    offen.calc = [menge, geliefert](const ui::RowSource& q, int zeile) {
        return QVariant(
            q.value(zeile, q.fieldIndex(menge)).toDouble() - q.value(zeile, q.fieldIndex(geliefert)).toDouble());
    };
    offen.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return { status,
        spalte(auftraege ? "ORDERNO" : "PURCHASENO",
            auftraege ? QStringLiteral("Auftrags-Nr.") : QStringLiteral("Bestell-Nr."), 100),
        spalte(auftraege ? "ORDERDATE" : "PURCHASEDATE", QStringLiteral("Datum"), 100, QStringLiteral("dd.MM.yyyy")),
        spalte(auftraege ? "INPUTAMOUNT" : "AMOUNT", QStringLiteral("Anzahl"), 80, QStringLiteral("#,##0.00")),
        spalte(auftraege ? "DELDATE" : "DELDATE_PLANNED", QStringLiteral("gepl. Liefertermin"), 110,
            QStringLiteral("dd.MM.yyyy")),
        spalte(auftraege ? "DELINPUTAMOUNT" : "DELAMOUNT", QStringLiteral("geliefert"), 80, QStringLiteral("#,##0.00")),
        offen,
        spalte(auftraege ? "CUSTARTNO" : "SUPARTNO",
            auftraege ? QStringLiteral("Art.-Nr. d. Kunden") : QStringLiteral("Art.-Nr. d. Lieferanten"), 140) };
}

} // namespace

TFormArtikelOffeneVorgaenge::TFormArtikelOffeneVorgaenge(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormArtikelOffeneVorgaenge"));
    setWindowTitle(QStringLiteral("Offene Aufträge"));
    // The queries have to exist before the data sources that take them by reference, and the data
    // sources before the views that use them.
    IBOQueryAuftraege = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    // DELCOMPLETE and the amounts belong to the position, but ORDERDELSTATE comes from the order
    // header. The status therefore describes the whole order, and an order with two open positions
    // for the article appears as two rows with the same status.
    IBOQueryAuftraege->setSql(QStringLiteral(
        "select MOV_ORDERS_POSITIONS.ORDERNO, MOV_ORDERS_POSITIONS.ARTNO, MOV_ORDERS_POSITIONS.CUSTARTNO, "
        "MOV_ORDERS_POSITIONS.INPUTAMOUNT, MOV_ORDERS_POSITIONS.DELINPUTAMOUNT, MOV_ORDERS_POSITIONS.DELDATE, "
        "MOV_ORDERS.ORDERDATE, MOV_ORDERS.ORDERDELSTATE from MOV_ORDERS_POSITIONS join MOV_ORDERS on "
        "MOV_ORDERS_POSITIONS.ORDERID=MOV_ORDERS.ID where (MOV_ORDERS_POSITIONS.DELCOMPLETE = 0) and "
        "(MOV_ORDERS_POSITIONS.ARTID = :ARTID) and (MOV_ORDERS.ORDERTYPE = 2) order by MOV_ORDERS_POSITIONS.ORDERNO"));
    IBOQueryBestellungen = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    // Built like the order query, but without a restriction on a type field; the header again
    // supplies date and status. The planned date is called DELDATE_PLANNED here and DELDATE in the
    // order query.
    IBOQueryBestellungen->setSql(QStringLiteral(
        "select MOV_PURCHASE_POSITIONS.PURCHASENO, MOV_PURCHASE_POSITIONS.ARTNO, MOV_PURCHASE_POSITIONS.SUPARTNO, "
        "MOV_PURCHASE_POSITIONS.AMOUNT, MOV_PURCHASE_POSITIONS.DELAMOUNT, MOV_PURCHASE_POSITIONS.DELDATE_PLANNED, "
        "MOV_PURCHASE.PURCHASEDATE, MOV_PURCHASE.PURCHASESTATE from MOV_PURCHASE_POSITIONS join MOV_PURCHASE on "
        "MOV_PURCHASE_POSITIONS.PURCHASEID=MOV_PURCHASE.ID where (MOV_PURCHASE_POSITIONS.DELCOMPLETE = 0) and "
        "(MOV_PURCHASE_POSITIONS.ARTID = :ARTID) order by MOV_PURCHASE_POSITIONS.PURCHASENO"));
    DataSourceAuftraege = new ui::DataSource(*IBOQueryAuftraege, this);
    DataSourceBestellungen = new ui::DataSource(*IBOQueryBestellungen, this);

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    cxGrid1 = ui::make<ui::DataGrid>(client, QStringLiteral("cxGrid1"));
    cxGrid1DBTableViewAuftraege = cxGrid1->addView(QStringLiteral("cxGrid1DBTableViewAuftraege"));
    cxGrid1DBTableViewAuftraege->setDataSource(DataSourceAuftraege);
    cxGrid1DBTableViewAuftraege->setColumns(spalten(true));
    cxGrid1DBTableViewBestellungen = cxGrid1->addView(QStringLiteral("cxGrid1DBTableViewBestellungen"));
    cxGrid1DBTableViewBestellungen->setDataSource(DataSourceBestellungen);
    cxGrid1DBTableViewBestellungen->setColumns(spalten(false));
    layout->addWidget(cxGrid1, 1);
    LabelSymbolerklaerung = ui::make<QLabel>(client, QStringLiteral("LabelSymbolerklaerung"),
        QStringLiteral("Symbolerklärung:   nicht geliefert   teilweise geliefert"));
    layout->addWidget(LabelSymbolerklaerung);

    ActionSchliessen = actions().add(QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionSchliessen->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"), true);
    resize(760, 420);
}

// The queries are members and are destroyed right after this body, while the data sources are
// children of the form and are deleted later by the QObject base destructor. Detaching them here
// keeps them from referring to destroyed queries in between.
TFormArtikelOffeneVorgaenge::~TFormArtikelOffeneVorgaenge()
{
    DataSourceAuftraege->clearDataSet();
    DataSourceBestellungen->clearDataSet();
}

void TFormArtikelOffeneVorgaenge::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
}

// Any art other than 0 takes the purchase order branch. A std::exception does not reach the
// caller; it ends in a message box.
void OffeneVorgaengeZeigen(unsigned char art, int artId)
{
    ui::WaitCursor sanduhr;
    try {
        TFormArtikelOffeneVorgaenge form;
        const bool auftraege = art == 0;
        // Only the chosen query is bound and opened. The other one stays closed, as its view is
        // not the active one.
        fb::Query& q = auftraege ? *form.IBOQueryAuftraege : *form.IBOQueryBestellungen;
        q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        q.open();
        ui::GridView* view = auftraege ? form.cxGrid1DBTableViewAuftraege : form.cxGrid1DBTableViewBestellungen;
        form.cxGrid1->setActiveView(view);
        view->setToolTip(QStringLiteral("Hier sehen Sie alle offenen\n\r(nicht komplett gelieferten)\n\r")
            + (auftraege ? QStringLiteral("Aufträge zu diesem Artikel.")
                         : QStringLiteral("Bestellungen zu diesem Artikel.")));
        // The article number in the title is read from the result's current row, so the empty
        // result has to be handled first. The window still opens in that case and says in its
        // title that nothing was found.
        if (q.isEmpty())
            form.setWindowTitle(auftraege
                    ? QStringLiteral("Es wurden keine offenen Aufträge zu dem gewünschten Artikel gefunden")
                    : QStringLiteral("Es wurden keine offenen Bestellungen zu dem gewünschten Artikel gefunden"));
        else
            form.setWindowTitle((auftraege ? QStringLiteral("Offene Aufträge zu Artikel: ")
                                           : QStringLiteral("Offene Bestellungen zu Artikel: "))
                + q.fieldByName(QStringLiteral("ARTNO")).asString());
        ui::execModal(form);
        // Both are closed so that this step need not know which branch ran.
        form.IBOQueryAuftraege->close();
        form.IBOQueryBestellungen->close();
    } catch (const std::exception&) {
        // The form was local to the try block, so it is already destroyed when this message
        // appears. The text is fixed and does not include the exception's own message.
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Die gewünschten Vorgänge konnten nicht ermittelt bzw. angezeigt werden!"),
            ui::buttons(ui::Ok) });
    }
}
