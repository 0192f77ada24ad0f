/*
 * The window works on a data module it borrows: the chart data set, the standard accounts and the
 * mode belong to the module, while the window holds the controls, the actions and the account it
 * was opened with. uFO_KontenplanBearbeitenDM::Anzeigen builds it, runs it modally and, after
 * mrOk, reads the chosen account from the module's focused row.
 */
#pragma once
// The chart window "Kontenplan bearbeiten...": year list, go to account, text search, the
// chart grid and the chart and account menus.
#include "platform/ui/core/DialogBase.h"

class QComboBox;
class QLineEdit;
class TFO_KontenplanBearbeitenDM;

namespace ui {
class DataGrid;
class DataSource;
class GridView;
class MenuButton;
} // namespace ui

class TFO_KontenplanBearbeiten01 : public ui::DialogBase
{
    Q_OBJECT
public:
    TFO_KontenplanBearbeiten01(TFO_KontenplanBearbeitenDM& dm, int konto, QWidget* parent = nullptr);

    QComboBox* ComboBoxBuchungsjahr;
    QLineEdit* EditGeheZuKonto;
    QLineEdit* EditSucheImText;
    ui::DataSource* DataSourceKontenplan;
    ui::DataGrid* GridKontenplan;
    ui::GridView* GridKontenplanView;
    ui::MenuButton* ButtonKontenplan;
    ui::MenuButton* ButtonKonto;

    QAction *ActionKontenplanBearbeiten, *ActionKontenplanImportieren, *ActionKontenplanExportieren,
        *ActionKontenplanKopieren, *ActionKontoNeu, *ActionKontoBearbeiten, *ActionKontoLoeschen, *ActionOK,
        *ActionAbbrechen;

    void ActionKontenplanBearbeitenExecute();
    void ActionKontenplanImportierenExecute();
    void ActionKontenplanExportierenExecute();
    void ActionKontenplanKopierenExecute();
    void ActionKontoNeuExecute();
    void ActionKontoBearbeitenExecute();
    void ActionKontoLoeschenExecute();
    void ActionOKExecute();
    void ActionAbbrechenExecute();

    void reject() override; // the close box: the question when the chart changed

protected:
    void FormShow() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void aktionenSetzen(bool bearbeiten);
    void filterAnwenden();
    void jahrAnzeigen();
    int angezeigtesJahr() const;
    void kontoFokussieren(int konto);

    // A reference, so the module must outlive the window; Anzeigen declares the module first,
    // which destroys the window before it.
    TFO_KontenplanBearbeitenDM& dm_;
    // A copy of the caller's account: changing it here does not reach the caller, whose `konto` is
    // set by Anzeigen from the focused row.
    int konto_;
    bool abbrechen_ = false;
};
