#include "platform/ui/core/Modal.h"

#include "platform/ui/core/Activation.h"

#include <QDebug>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace ui {

namespace {

ModalHandler& handlerSlot()
{
    static ModalHandler handler;
    return handler;
}

// Keeps a window inside the free area of its screen: no larger than the area (as far as its
// minimum size allows) and moved back in where it reaches beyond an edge.
void keepOnScreen(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QSize rand = frame.size() - window.size();
    const QSize passend = window.size().boundedTo(area.size() - rand);
    if (passend != window.size())
        window.resize(passend.expandedTo(window.minimumSize()));
    const QSize aussen = window.size() + rand;
    const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - aussen.width()));
    const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - aussen.height()));
    if (QPoint(x, y) != frame.topLeft())
        window.move(x, y);
}

// moves its window back onto the screen when it is shown or resized
class OnScreenKeeper : public QObject
{
public:
    explicit OnScreenKeeper(QWidget& window)
        : QObject(&window)
    {
        setObjectName(QStringLiteral("OnScreenKeeper"));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!busy_ && (e->type() == QEvent::Show || e->type() == QEvent::Resize) && o == parent()) {
            busy_ = true;
            keepOnScreen(*static_cast<QWidget*>(o));
            busy_ = false;
        }
        return false;
    }

private:
    bool busy_ = false;
};

// Keeps the window on its screen whenever it is shown or grows (a wizard's larger page).
void keepOnScreenWhenShown(QWidget& window)
{
    if (!window.findChild<OnScreenKeeper*>(QStringLiteral("OnScreenKeeper"), Qt::FindDirectChildrenOnly))
        new OnScreenKeeper(window);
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
    keepOnScreen(window);
}

int execModal(QDialog& dialog)
{
    keepOnScreenWhenShown(dialog);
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
