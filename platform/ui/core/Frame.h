#pragma once
#include <QFrame>

namespace ui {

// Base of the system's frames (embedded panels with their own components).
class Frame : public QFrame
{
    Q_OBJECT
public:
    explicit Frame(QWidget* parent = nullptr);
    // Called by the frame's owner on activation changes: runs the activation hook.
    void brand(bool active);
};

} // namespace ui
