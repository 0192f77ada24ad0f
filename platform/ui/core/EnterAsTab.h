#pragma once
#include <QObject>

class QWidget;

namespace ui {

// Enter and Return move the focus to the next control, as Tab does. Push buttons,
// tool buttons and multi-line edits keep their own Enter.
class EnterAsTab : public QObject
{
    Q_OBJECT
public:
    explicit EnterAsTab(QWidget* window);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};

} // namespace ui
