/*
 * A combo box without free text whose items carry their value as item data. The choice is kept by
 * value, not by index: setItems reads it, replaces the items and sets it again. Index -1 stands
 * for no value.
 */
#include "platform/ui/data/ValueListCombo.h"

#include <QKeyEvent>

namespace ui {

ValueListCombo::ValueListCombo(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
}

void ValueListCombo::setItems(const std::vector<ValueListItem>& items)
{
    const QVariant kept = value();
    QComboBox::clear();
    for (const ValueListItem& i : items)
        addItem(i.text, i.value);
    setValue(kept);
}

QVariant ValueListCombo::value() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

void ValueListCombo::setValue(const QVariant& v)
{
    int i = v.isNull() || !v.isValid() ? -1 : findData(v);
    // Second try by text, so that a stored "3" finds an item with the number 3. The loop runs on,
    // so the last match wins.
    if (i < 0 && !v.isNull() && v.isValid())
        for (int k = 0; k < count(); ++k)
            if (itemData(k).toString() == v.toString())
                i = k;
    setCurrentIndex(i);
}

void ValueListCombo::clearValue()
{
    setCurrentIndex(-1);
    // setCurrentIndex does not emit activated, the signal of a user's choice, so it is sent here.
    emit activated(-1);
}

void ValueListCombo::keyPressEvent(QKeyEvent* e)
{
    // Delete and Backspace empty the choice
    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
        clearValue();
        return;
    }
    QComboBox::keyPressEvent(e);
}

} // namespace ui
