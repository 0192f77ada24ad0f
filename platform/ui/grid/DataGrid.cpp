/*
 * Stacks several grid views in one place and keeps a summary bar and a group-by box tied to the
 * one on show. setActiveView() is the single point where stack, footer and group box switch
 * together. The footer bar holds no summaries of its own: it asks the view for texts and positions
 * at each paint.
 */
#include "platform/ui/grid/DataGrid.h"

#include "platform/ui/grid/GroupByBox.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ui {

FooterBar::FooterBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FooterBar"));
}

void FooterBar::setView(GridView* view)
{
    if (view_)
        disconnect(view_, nullptr, this, nullptr);
    view_ = view;
    if (view_) {
        // The summaries stand under their columns, so a resized, moved or scrolled column needs a
        // repaint just as a new sum does.
        connect(view_, &GridView::footerChanged, this, qOverload<>(&QWidget::update));
        connect(view_->header(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(view_->header(), &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
        connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

QSize FooterBar::sizeHint() const
{
    return { 100, fontMetrics().height() + 8 };
}

void FooterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().mid().color());
    p.drawLine(0, 0, width(), 0);
    if (!view_ || !view_->footerShown())
        return;
    p.setPen(palette().windowText().color());
    // Shift from the footer's left edge to the view's viewport, taken through global coordinates
    // as the two are not parent and child: a viewport at 120 and a footer at 118 give 2.
    const int offset = view_->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    const auto& cols = view_->columns();
    view_->paintSummaries(p, offset, rect(), [&](int col) { return view_->footerText(cols[size_t(col)].field); });
}

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent)
    , groupBox_(new GroupByBox(this))
    , stack_(new QStackedWidget(this))
    , footer_(new FooterBar(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(groupBox_);
    layout->addWidget(stack_, 1);
    layout->addWidget(footer_);
    footer_->hide();
    groupBox_->hide();
}

void DataGrid::setGroupByBoxVisible(bool on)
{
    groupBox_->setVisible(on);
}

bool DataGrid::groupByBoxVisible() const
{
    // isVisible() would be false as long as the grid itself is not on screen; isHidden() tells
    // only what was set for the box.
    return !groupBox_->isHidden();
}

GridView* DataGrid::addView(const QString& name)
{
    auto* v = new GridView(stack_);
    v->setObjectName(name);
    stack_->addWidget(v);
    views_.push_back(v);
    connect(v, &GridView::footerChanged, this, &DataGrid::updateFooter);
    // The first view added becomes the active one; later ones wait for setActiveView().
    if (!active_)
        setActiveView(v);
    return v;
}

void DataGrid::setActiveView(GridView* view)
{
    active_ = view;
    stack_->setCurrentWidget(view);
    footer_->setView(view);
    groupBox_->setView(view);
    updateFooter();
}

void DataGrid::updateFooter()
{
    // Any view's footerChanged ends here, but only the active view decides.
    footer_->setVisible(active_ && active_->footerShown());
    footer_->update();
}

} // namespace ui
