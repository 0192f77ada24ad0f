/*
 * Lays out widgets in one horizontal row and paints a vertical colour gradient with optional edge
 * lines behind them. The row ends in a stretch that the constructor puts in, and new items go in
 * front of it, so they stay packed at the start in the order they were added. The setters for
 * colours and borders store their value and ask for a repaint, in which paintEvent reads them.
 */
#include "platform/ui/widgets/ToolBarPanel.h"

#include "platform/ui/widgets/MenuButton.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

namespace ui {

ToolBarPanel::ToolBarPanel(QWidget* parent)
    : QWidget(parent)
    , row_(new QHBoxLayout(this))
    , start_(palette().color(QPalette::Button))
    , end_(start_)
{
    row_->setContentsMargins(4, 2, 4, 2);
    row_->setSpacing(2);
    // Stays the last item for good: insertions go to count() - 1 and clear() stops at one item.
    row_->addStretch(1);
}

QToolButton* ToolBarPanel::addAction(QAction* action)
{
    auto* b = new QToolButton(this);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setToolButtonStyle(action->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    addWidget(b);
    return b;
}

MenuButton* ToolBarPanel::addMenu(QMenu* menu)
{
    auto* b = new MenuButton(menu, this);
    addWidget(b);
    return b;
}

void ToolBarPanel::addWidget(QWidget* w, int stretch)
{
    // everything goes before the closing stretch
    row_->insertWidget(row_->count() - 1, w, stretch);
}

void ToolBarPanel::addSeparator()
{
    auto* linie = new QFrame(this);
    linie->setFrameShape(QFrame::VLine);
    linie->setFrameShadow(QFrame::Sunken);
    addWidget(linie);
}

void ToolBarPanel::addStretch()
{
    row_->insertStretch(row_->count() - 1, 1);
}

void ToolBarPanel::clear()
{
    while (row_->count() > 1) {
        // takeAt hands the item over, and a layout item does not own its widget, so both are
        // deleted here.
        QLayoutItem* item = row_->takeAt(0);
        if (QWidget* w = item->widget())
            delete w;
        delete item;
    }
}

void ToolBarPanel::setGradient(const QColor& start, const QColor& end)
{
    start_ = start;
    end_ = end;
    update();
}

void ToolBarPanel::setBorderSides(Qt::Edges sides)
{
    sides_ = sides;
    update();
}

void ToolBarPanel::setFlatBorder(bool flat)
{
    flat_ = flat;
    update();
}

void ToolBarPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height()); // top to bottom
    g.setColorAt(0, start_);
    g.setColorAt(1, end_);
    p.fillRect(rect(), g);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const QColor dunkel = start_.darker(150);
    // Light top and left lines with dark bottom and right ones look raised; a flat border uses the
    // dark shade on all sides.
    const QColor hell = flat_ ? dunkel : start_.lighter(140);
    if (sides_ & Qt::TopEdge) {
        p.setPen(hell);
        p.drawLine(r.topLeft(), r.topRight());
    }
    if (sides_ & Qt::LeftEdge) {
        p.setPen(hell);
        p.drawLine(r.topLeft(), r.bottomLeft());
    }
    if (sides_ & Qt::BottomEdge) {
        p.setPen(dunkel);
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }
    if (sides_ & Qt::RightEdge) {
        p.setPen(dunkel);
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

} // namespace ui
