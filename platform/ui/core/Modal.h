#pragma once
// The program's only way to run a dialog modally. A test replaces the handler
// (ui::test::ModalScript) and works the dialog without an event loop.
#include <functional>

class QDialog;
class QWidget;

namespace ui {

// Centres the dialog on the main window (or its parent), runs it and returns its
// modal result (1 OK, 2 cancel, 6 yes, 7 no, or the form's own values).
int execModal(QDialog& dialog);

// Centres a window on the main window, or on the screen when there is none.
void centreOnMainWindow(QWidget& window);

using ModalHandler = std::function<int(QDialog&)>;
// Replaces the handler; an empty function restores exec(). Returns the previous one.
ModalHandler setModalHandler(ModalHandler handler);

} // namespace ui
