#pragma once
// The value-list popup of a column filter: "(Alle)" and the column's distinct values, one
// click filters; below them a user pattern with * and ? (Enter filters).
#include <QFrame>
#include <QPointer>

class QListWidget;
class QLineEdit;

namespace ui {

class GridView;

class ColumnFilterPopup : public QFrame
{
    Q_OBJECT
public:
    // items as GridView::filterValueList gives them ("(Alle)" first)
    ColumnFilterPopup(GridView* view, const QString& field, const QStringList& items);
    QListWidget* ListFilterValues;
    QLineEdit* EditFilterPattern;
    const QString& field() const { return field_; }
    // "(Alle)" clears the column's filter, another item filters to its value
    void choose(const QString& itemText);
    void applyPattern();

private:
    QPointer<GridView> view_;
    QString field_;
};

} // namespace ui
