#pragma once
// A flat button that drops a menu down when clicked. Its caption is the menu's title; it
// shows, hides and enables itself as the menu's own action does, so a menu hidden or
// disabled by code takes its button along.
#include <QPointer>
#include <QToolButton>

#include <QMenu>

namespace ui {

class MenuButton : public QToolButton
{
    Q_OBJECT
public:
    explicit MenuButton(QMenu* menu, QWidget* parent = nullptr);
    QMenu* dropDown() const { return menu_; }
    // takes over the menu's title, visibility and enabled state again
    void sync();

private:
    QPointer<QMenu> menu_;
};

} // namespace ui
