#include "platform/ui/core/Modal.h"

#include "platform/ui/core/Activation.h"

#include <QDebug>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace ui {

namespace {

ModalHandler& handlerSlot()
{
    static ModalHandler handler;
    return handler;
}

} // namespace

void centreOnMainWindow(QWidget& window)
{
    QWidget* anchor = mainWindow();
    if (anchor == &window || (anchor && !anchor->isVisible()))
        anchor = nullptr;
    if (!anchor && window.parentWidget() && window.parentWidget()->isVisible())
        anchor = window.parentWidget()->window();
    if (!window.testAttribute(Qt::WA_Resized))
        window.adjustSize();
    QRect area;
    if (anchor) {
        area = anchor->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

int execModal(QDialog& dialog)
{
    if (handlerSlot())
        return handlerSlot()(dialog);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qWarning().noquote() << "ui: modal dialog without a script on the offscreen platform (nobody can answer it):"
                             << dialog.objectName();
    centreOnMainWindow(dialog);
    return dialog.exec();
}

ModalHandler setModalHandler(ModalHandler handler)
{
    ModalHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

} // namespace ui
