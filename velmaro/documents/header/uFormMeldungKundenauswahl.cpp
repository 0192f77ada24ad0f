/*
 * Shows the partners found for a typed name in a read-only grid and lets the user take one or
 * decline. The dialog works directly on the caller's open query, so the selected grid row and the
 * query's current row belong together. Anzeigen reduces the modal result to 1 or 0; after a 1 the
 * caller reads the chosen partner from that same query.
 */
#include "velmaro/documents/header/uFormMeldungKundenauswahl.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridColumn.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

} // namespace

// The query is borrowed, not copied: it must be open when it comes in and must outlive the dialog.
// The flag lieferanten changes texts and columns only, not the rows.
TFormMeldungKundenauswahl::TFormMeldungKundenauswahl(fb::Query& treffer, bool lieferanten, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormMeldungKundenauswahl"));
    setWindowTitle(lieferanten ? QStringLiteral("Lieferantenauswahl...") : QStringLiteral("Kundenauswahl..."));
    resize(640, 330);
    auto* layout = new QVBoxLayout(clientArea());
    auto* text1 = ui::make<QLabel>(clientArea(), QStringLiteral("LabelText1"),
        lieferanten ? QStringLiteral("Zu dem von Ihnen eingegebenen Lieferantennamen wurden folgende passende Einträge "
                                     "in den Stammdaten gefunden:")
                    : QStringLiteral("Zu dem von Ihnen eingegebenen Kundennamen wurden folgende passende Einträge in "
                                     "den Kundenstammdaten gefunden:"));
    text1->setWordWrap(true);
    layout->addWidget(text1);
    DataSourceTreffer = new ui::DataSource(treffer, this);
    cxGridTreffer = ui::make<ui::DataGrid>(clientArea(), QStringLiteral("cxGridTreffer"));
    cxGridTrefferDBTableView1 = cxGridTreffer->addView(QStringLiteral("cxGridTrefferDBTableView1"));
    cxGridTrefferDBTableView1->setDataSource(DataSourceTreffer);
    // Suppliers get no NAME2 column, and their NAME1 column is 180 wide instead of 160. The
    // remaining columns, from NAME3 to CITY, are the same in both cases.
    std::vector<ui::GridColumn> spalten;
    if (lieferanten) {
        spalten.push_back(ui::gridColumn("NAME1", QStringLiteral("Firmenname"), 180));
    } else {
        spalten.push_back(ui::gridColumn("NAME1", QStringLiteral("Nachname/Firmenname"), 160));
        spalten.push_back(ui::gridColumn("NAME2", QStringLiteral("Vorname"), 100));
    }
    spalten.push_back(ui::gridColumn("NAME3", QStringLiteral("Namenszusatz"), 110));
    spalten.push_back(ui::gridColumn("COUNTRY", QStringLiteral("Land"), 45));
    spalten.push_back(ui::gridColumn("ZIPCODE", QStringLiteral("PLZ"), 60));
    spalten.push_back(ui::gridColumn("CITY", QStringLiteral("Ort"), 130));
    cxGridTrefferDBTableView1->setColumns(spalten);
    cxGridTrefferDBTableView1->setEditable(false);
    layout->addWidget(cxGridTreffer, 1);
    auto* text2 = ui::make<QLabel>(clientArea(), QStringLiteral("LabelText2"),
        lieferanten
            ? QStringLiteral("Wenn Sie einen dieser Lieferanten übernehmen möchten, können Sie entweder den "
                             "Lieferanten anklicken und dann auf \"Übernehmen\" klicken oder den Lieferanten in "
                             "der Liste doppelt anklicken.")
            : QStringLiteral("Wenn Sie einen dieser Kunden übernehmen möchten, können Sie entweder den Kunden "
                             "anklicken und dann auf \"Übernehmen\" klicken oder den Kunden in der Liste "
                             "doppelt anklicken."));
    text2->setWordWrap(true);
    layout->addWidget(text2);

    ActionUebernehmen = actions().add(QStringLiteral("ActionUebernehmen"), QStringLiteral("Übernehmen"),
        QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionUebernehmen, QStringLiteral("RzBitBtnUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    // A double click ends the dialog with the same result as the button, so Anzeigen cannot tell
    // the two apart and needs no separate path.
    cxGridTrefferDBTableView1->onDblClick = [this](const QModelIndex&) { setModalResult(mrOk); };
    // Comes last, because the view needs its data source and columns before a row can take the
    // focus.
    cxGridTrefferDBTableView1->focusFirst();
}

int uFormMeldungKundenauswahl::Anzeigen(fb::Query& treffer, bool lieferanten)
{
    // The wait cursor covers building the form and is taken back before the dialog waits for the
    // user.
    ui::WaitCursor sanduhr;
    TFormMeldungKundenauswahl form(treffer, lieferanten, ui::mainWindow());
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    // Cancelling and closing the window both count as declined. The caller then keeps the typed
    // name, as KundeneingabePruefen does when it goes on without a master customer.
    return ui::execModal(form) == ui::DialogBase::mrOk ? 1 : 0;
}
