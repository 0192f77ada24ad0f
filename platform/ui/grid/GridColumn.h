#pragma once
// One column of a grid view: the field it shows and how (caption, width, format, value
// list), whether the user sees it, its sort and group state and the system code's hooks.
#include "platform/ui/data/ValueListCombo.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace ui {

class DataSource;
class RowSource;

enum class ColumnVisibility {
    Shown, // visible
    Offered, // hidden, offered in the column chooser
    Never, // hidden and never offered
};

enum class SortDirection { None, Ascending, Descending };

// how a cell of the column is edited in place (Auto: by the field's kind); a Check column
// shows a check box in place of the text
enum class EditorKind { Auto, Text, Number, Date, Check, ValueList, Lookup };

// the lookup a Lookup cell chooses from
struct ColumnLookup
{
    DataSource* source = nullptr;
    QString keyField; // stored in the column's field
    QStringList listFields; // shown in the drop-down, the first in the cell
};

struct GridColumn
{
    QString field;
    QString caption;
    int width = 100;
    ColumnVisibility visibility = ColumnVisibility::Shown;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString displayFormat; // numbers: "#,##0.00 €"; empty: the field's format
    bool roundCents = false; // values round to cents before they show and add up
    std::vector<ValueListItem> valueList; // value to text
    int tag = 0;
    bool readOnly = true; // editable in place only when false (and the view edits)
    EditorKind editor = EditorKind::Auto;
    ColumnLookup lookup;
    // builds a cell editor of the system code's own (memo drop-down, drop-down panel); it is
    // bound to the column's field of the current row like the built-in ones
    std::function<QWidget*(QWidget* parent)> createEditor;
    // a value computed per row (only while the column is visible)
    std::function<QVariant(const RowSource&, int row)> calc;
    // replaces the order of values (e.g. date groups by period); <0, 0, >0
    std::function<int(const QVariant&, const QVariant&)> compare;
    // replaces the text of a group row of this column (e.g. "Kalenderwoche 50")
    std::function<QString(const QVariant&)> groupText;

    SortDirection sort = SortDirection::None;
    int sortIndex = -1; // order among the sorted columns
    int groupIndex = -1; // order among the grouped columns

    bool visible() const { return visibility == ColumnVisibility::Shown; }
};

// a plain column of the field with its caption and width, shown or not; the caller sets the
// rest (alignment, format, hooks) on the result
inline GridColumn gridColumn(
    const QString& field, const QString& caption, int width, ColumnVisibility visibility = ColumnVisibility::Shown)
{
    GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.visibility = visibility;
    return c;
}

} // namespace ui
