#pragma once
// The positions of the open document shown read-only in the document editor, where other
// documents show the line editor: an invoice made from delivery notes and every delivery
// note. Both read the engine's report record and offer one action that rebuilds the positions
// from delivery notes or orders.
#include <QWidget>

class QAction;
class QLabel;
class QPushButton;
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

class TFrameRechnungsPositionenAnzeigen : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameRechnungsPositionenAnzeigen(QWidget* parent = nullptr);

    // the grid's layout file in the settings folder, the price format of the program; the
    // grid only displays
    void Aktivieren();
    void Deaktivieren() { }

    // "&Positionen zuordnen...": a pending header change is posted, the delivery-note
    // positions of the invoice reassigned (savepoint RPos), header and report record re-read
    void ActionPositionenZuordnenExecute();

    ui::DataSource* DataSourceReport;
    ui::DataGrid* cxGrid;
    ui::GridView* cxGridView;
    QLabel* LabelNetto;
    QLabel* LabelBrutto;
    QAction* ActionPositionenZuordnen;
    QPushButton* RzBitBtnPositionenZuordnen;

private:
    void summenZeigen();
};

class TFrameLieferscheinPositionenAnzeigen : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameLieferscheinPositionenAnzeigen(QWidget* parent = nullptr);

    // "Positionen zuordnen...": a pending header change is posted, the partial delivery dialog
    // runs for the open note inside the savepoint LPos (rolled back when it is not confirmed),
    // header and report record are re-read
    void ActionPositionenZuordnenExecute();

    ui::DataSource* DataSourceReport;
    ui::DataGrid* cxGrid;
    ui::GridView* cxGridView;
    QAction* ActionPositionenZuordnen;
    QPushButton* RzBitBtn3;
};
