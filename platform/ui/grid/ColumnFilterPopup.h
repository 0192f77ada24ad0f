#pragma once
// The value-list popup of a column filter: "(Alle)" and the column's distinct values, one
// click on a value filters by it; values ticked in their boxes filter together with "OK";
// below them a user pattern with * and ? (Enter filters).
#include <QFrame>
#include <QPointer>

class QListWidget;
class QLineEdit;
class QPushButton;

namespace ui {

class GridView;
struct ColumnFilter;

class ColumnFilterPopup : public QFrame
{
    Q_OBJECT
public:
    // items as GridView::filterValueList gives them ("(Alle)" first)
    ColumnFilterPopup(GridView* view, const QString& field, const QStringList& items);
    QListWidget* ListFilterValues;
    QLineEdit* EditFilterPattern;
    QPushButton* ButtonFilterOk;
    const QString& field() const { return field_; }
    // "(Alle)" clears the column's filter, another item filters to its value
    void choose(const QString& itemText);
    void applyPattern();
    // the values ticked (the column's current values when it opens)
    QStringList checkedValues() const;
    void setChecked(const QString& itemText, bool on);
    // filters by the ticked values (none ticked: no filter)
    void applyChecked();

private:
    void apply(const ColumnFilter& f);
    QPointer<GridView> view_;
    QString field_;
    bool toggled_ = false; // the click went to a value's box
};

} // namespace ui
