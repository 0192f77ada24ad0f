#pragma once
// The picker: a modal list with search bar, letter bar and grid to choose one row;
// "Übernehmen" (F11) takes the focused row's ID, "Abbrechen" (F12) gives -1000.
// preSearch answers without the dialog when it can: one match gives its ID, none gives
// -1001, several open the dialog already filtered.
#include "platform/ui/core/DialogBase.h"

#include <QVariant>

namespace ui {

class DataGrid;
class DataSource;
class GridView;
class LetterBar;
class SearchBar;

class PickerDialog : public DialogBase
{
    Q_OBJECT
public:
    static constexpr int kNothingChosen = -1000;
    static constexpr int kNoMatch = -1001;

    // source: the list to choose from (its key field gives the ID)
    PickerDialog(DataSource* source, const QString& caption, QWidget* parent = nullptr);

    SearchBar* searchBar() const { return search_; }
    LetterBar* letterBar() const { return letters_; }
    DataGrid* grid() const { return grid_; }
    GridView* view() const { return view_; }

    // runs the dialog; the chosen ID or kNothingChosen
    int choose();
    // a text searched in the search bar's column, a number as the ID
    int preSearch(const QString& text);
    int preSearch(qint64 id);
    int chosenId() const { return chosen_; }

    void ActionUebernehmenExecute();
    void ActionAbbrechenExecute();

private:
    int answer(); // one match, none, or the dialog
    DataSource* source_;
    SearchBar* search_;
    LetterBar* letters_;
    DataGrid* grid_;
    GridView* view_;
    int chosen_ = kNothingChosen;
};

} // namespace ui
