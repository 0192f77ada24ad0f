#pragma once
// The main window as the rest of the layer sees it, and the activation hook
// through which the system code brands a form or frame when it becomes active.
#include <functional>

class QWidget;

namespace ui {

// The window message boxes and modal dialogs are centred on (may be null).
QWidget* mainWindow();
void setMainWindow(QWidget* window);

// Called with (container, active) on each activation change of a DialogBase,
// of a window given to installActivationHook, and by Frame::brand().
using ActivationHook = std::function<void(QWidget* container, bool active)>;
ActivationHook setActivationHook(ActivationHook hook); // returns the previous hook
void activationHook(QWidget* container, bool active); // runs the hook when one is set

// Gives a window (the main window) the activation handling of DialogBase.
void installActivationHook(QWidget* window);

} // namespace ui
