#pragma once
// A tool bar: a row of buttons, menu buttons and other widgets on a background running
// from one colour to another (equal colours: a plain background), with a border on the
// chosen sides.
#include <QColor>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;

namespace ui {

class MenuButton;

class ToolBarPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ToolBarPanel(QWidget* parent = nullptr);

    // a flat button that triggers the action and follows its caption, icon and state
    QToolButton* addAction(QAction* action);
    // a button that drops the menu down
    MenuButton* addMenu(QMenu* menu);
    void addWidget(QWidget* w, int stretch = 0);
    void addSeparator();
    void addStretch();
    // removes every button and widget added
    void clear();

    void setColor(const QColor& c) { setGradient(c, c); }
    void setGradient(const QColor& start, const QColor& end);
    QColor startColor() const { return start_; }
    QColor endColor() const { return end_; }
    void setBorderSides(Qt::Edges sides);
    Qt::Edges borderSides() const { return sides_; }
    void setFlatBorder(bool flat);
    bool flatBorder() const { return flat_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QHBoxLayout* row_;
    QColor start_;
    QColor end_;
    Qt::Edges sides_ {};
    bool flat_ = false;
};

} // namespace ui
