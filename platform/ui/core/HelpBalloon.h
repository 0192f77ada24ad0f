#pragma once
// Input help of a form: F1 shows the hint of the focused control, the title-bar
// help button that of the control under the mouse, in a balloon headed
// "Eingabe-Hilfe" with the information icon; any key closes it.
#include <QObject>
#include <QPointer>

class QWidget;

namespace ui {

class BalloonHint;

class HelpBalloon : public QObject
{
    Q_OBJECT
public:
    explicit HelpBalloon(QWidget* form);

    // Shows the hint of `control` (radio buttons and grids give their parent's).
    // Returns false when the control has no hint.
    bool showHelpFor(QWidget* control);
    BalloonHint* balloon() const { return balloon_; }

    // The widget whose hint stands for `control`.
    static QWidget* helpTarget(QWidget* control);
    // A hint as shown: "|" becomes a line break.
    static QString hintText(const QString& hint);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* form_;
    BalloonHint* balloon_;
};

} // namespace ui
