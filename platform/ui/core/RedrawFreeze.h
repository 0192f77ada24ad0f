#pragma once
#include <QPointer>
#include <QWidget>

namespace ui {

// Suspends painting of a panel while its content is switched.
class RedrawFreeze
{
public:
    explicit RedrawFreeze(QWidget* w)
        : w_(w)
        , was_(w && w->updatesEnabled())
    {
        if (w_)
            w_->setUpdatesEnabled(false);
    }
    ~RedrawFreeze()
    {
        if (w_ && was_) {
            w_->setUpdatesEnabled(true);
            w_->update();
        }
    }
    RedrawFreeze(const RedrawFreeze&) = delete;
    RedrawFreeze& operator=(const RedrawFreeze&) = delete;

private:
    QPointer<QWidget> w_;
    bool was_;
};

} // namespace ui
