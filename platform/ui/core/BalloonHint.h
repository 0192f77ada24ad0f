#pragma once
// A tool-tip-style balloon (header, icon, text) that never takes activation and
// hides after 50 ms per character of its text.
#include "platform/ui/core/Message.h"

#include <QFrame>
#include <QPoint>
#include <QTimer>

class QLabel;

namespace ui {

class BalloonHint : public QFrame
{
    Q_OBJECT
public:
    explicit BalloonHint(QWidget* parent = nullptr);

    // Shows the balloon with its tip at `globalPos` (below the point).
    void showAt(const QPoint& globalPos, const QString& header, const QString& text, Icon icon = Icon::Information);
    // Shows it below the middle of a widget.
    void showFor(QWidget* target, const QString& header, const QString& text, Icon icon = Icon::Information);
    void cancel();

    bool isShowing() const { return isVisible(); }
    int timeoutMs() const { return timeoutMs_; }
    QString header() const;
    QString text() const;

    static int timeoutFor(const QString& text) { return 50 * static_cast<int>(text.size()); }

private:
    QLabel* icon_;
    QLabel* header_;
    QLabel* text_;
    QTimer timer_;
    int timeoutMs_ = 0;
};

} // namespace ui
