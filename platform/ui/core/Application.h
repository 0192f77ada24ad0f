#pragma once
// The programs' application object. An exception that leaves an event handler (an action,
// a slot, a timer, a dialog's handler) is caught where the event is dispatched: it goes to
// the exception logger and is shown in a message box, and the program and any open dialog
// go on. Password fields show "*" for each character. Message boxes and the wait cursor
// reach the screen through it (installScreenPresenters).
#include <QApplication>
#include <exception>
#include <functional>

namespace ui {

// Lets the message seam and the wait cursor reach the screen: ui::showMessage shows
// showMessageBox's box and the wait cursor becomes the application's override cursor.
// The application object calls it; a program that makes a plain QApplication calls it
// once after making it.
void installScreenPresenters();

// Lets the toolkit's own dialogs and buttons (file and folder dialogs, colours, standard
// buttons) speak German: loads Qt's German translations once. False when they are not
// installed (the texts stay English).
bool installGermanQtTexts();

class Application : public QApplication
{
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Receives every exception caught at the event dispatch before it is shown (the program's
// exception log). Returns the logger installed before; an empty function logs nothing.
using ExceptionLogger = std::function<void(std::exception_ptr)>;
ExceptionLogger setExceptionLogger(ExceptionLogger logger);

// Logs an exception and shows its text in an error box captioned with the application's
// name, as the event dispatch does with one it caught. Never throws.
void reportException(std::exception_ptr e) noexcept;

} // namespace ui
