#include "platform/ui/core/Application.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QProxyStyle>
#include <QTranslator>

namespace ui {

namespace {

ExceptionLogger& logger()
{
    static ExceptionLogger l;
    return l;
}

QString textOf(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("Ein unbekannter Fehler ist aufgetreten.");
    }
}

// The platform's style with one change: password fields show "*" for each character.
class ProgramStyle : public QProxyStyle
{
public:
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

bool installGermanQtTexts()
{
    // (belongs to the application object and goes with it)
    static QPointer<QTranslator> geladen;
    if (geladen)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    // "qt_de" gathers the German catalogues of the toolkit's modules (qtbase: dialogs and buttons)
    if (!t->load(QStringLiteral("qt_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    geladen = t;
    return true;
}

void installScreenPresenters()
{
    setMessagePresenter(showMessageBox);
    ScreenCursor::setPresenter([](ScreenCursor::Shape shape) {
        // a command-line tool's QCoreApplication has no cursor
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        if (shape == ScreenCursor::Wait)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setStyle(new ProgramStyle);
    installScreenPresenters();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
        return true;
    }
}

ExceptionLogger setExceptionLogger(ExceptionLogger l)
{
    return std::exchange(logger(), std::move(l));
}

void reportException(std::exception_ptr e) noexcept
{
    if (!e)
        return;
    try {
        if (logger())
            logger()(e);
    } catch (...) {
        // the log is a help only: the error is still shown below
    }
    try {
        showMessage({ Icon::Error, QGuiApplication::applicationDisplayName(), textOf(e), buttons(Ok) });
    } catch (...) {
        // nothing left to tell the user with; the program goes on
    }
}

} // namespace ui
