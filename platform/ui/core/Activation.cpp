/*
 * Holds one main window and one activation hook for the process, and feeds window events to that
 * hook. installActivationHook attaches an event filter to a window; the filter turns activate and
 * deactivate events into activationHook calls with true or false. Without a hook these calls do
 * nothing.
 */
#include "platform/ui/core/Activation.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

QPointer<QWidget>& mainWindowSlot()
{
    // Reads as null once the window is destroyed, so nobody has to clear it.
    static QPointer<QWidget> window;
    return window;
}

ActivationHook& hookSlot()
{
    static ActivationHook hook;
    return hook;
}

// The filter carries no meta-object of its own, so it is found again by its name.
constexpr const char* kActivationFilterName = "ui_ActivationFilter";

class ActivationFilter : public QObject
{
public:
    explicit ActivationFilter(QObject* parent)
        : QObject(parent)
    {
        setObjectName(QLatin1String(kActivationFilterName));
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
            if (auto* w = qobject_cast<QWidget*>(watched))
                activationHook(w, event->type() == QEvent::WindowActivate);
        }
        // The filter only observes; returning true would keep the event from the window.
        return false;
    }
};

} // namespace

QWidget* mainWindow()
{
    return mainWindowSlot().data();
}
void setMainWindow(QWidget* window)
{
    mainWindowSlot() = window;
}

ActivationHook setActivationHook(ActivationHook hook)
{
    ActivationHook previous = std::move(hookSlot());
    hookSlot() = std::move(hook);
    return previous;
}

void activationHook(QWidget* container, bool active)
{
    if (hookSlot())
        hookSlot()(container, active);
}

void installActivationHook(QWidget* window)
{
    // A second filter on the same window would run the hook twice for each change.
    if (!window || window->findChild<QObject*>(QLatin1String(kActivationFilterName), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new ActivationFilter(window));
}

} // namespace ui
