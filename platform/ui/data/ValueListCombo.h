#pragma once
// A combo box of fixed value-to-text items (salutation codes, kinds, states); bound to a
// field it stores the value of the chosen item. No item chosen is no value (NULL).
#include <QComboBox>
#include <QVariant>

#include <vector>

namespace ui {

struct ValueListItem
{
    QVariant value;
    QString text;
};

class ValueListCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit ValueListCombo(QWidget* parent = nullptr);
    void setItems(const std::vector<ValueListItem>& items);
    QVariant value() const; // invalid when no item is chosen
    void setValue(const QVariant& v); // a value without item chooses none
    // no value, as a user change (bound fields become NULL)
    void clearValue();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace ui
