/*
 * Keeps a tab bar and a page stack on the same index. The bar moves first and its currentChanged
 * signal leads to onBarChanged, which may ask changing, then switches the stack and emits changed.
 * byCode_ is set while addPage or setActivePageIndex moves the bar, so changing is skipped;
 * reverting_ marks the step back after a refusal.
 */
#include "platform/ui/widgets/PageControl.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace ui {

PageControl::PageControl(QWidget* parent)
    : QWidget(parent)
    , bar_(new QTabBar(this))
    , stack_(new QStackedWidget(this))
{
    bar_->setObjectName(QStringLiteral("TabBar"));
    bar_->setExpanding(false);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(bar_);
    l->addWidget(stack_, 1);
    connect(bar_, &QTabBar::currentChanged, this, &PageControl::onBarChanged);
}

int PageControl::addPage(QWidget* page, const QString& caption)
{
    // The page enters the stack before the bar gets its tab: the first tab signals index 0, which
    // the stack then already shows, so no changed is emitted.
    const int index = stack_->addWidget(page);
    byCode_ = true;
    bar_->insertTab(index, caption);
    byCode_ = false;
    return index;
}

int PageControl::count() const
{
    return stack_->count();
}
QWidget* PageControl::page(int index) const
{
    return stack_->widget(index);
}
int PageControl::activePageIndex() const
{
    return stack_->currentIndex();
}
QWidget* PageControl::activePage() const
{
    return stack_->currentWidget();
}

void PageControl::setActivePageIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    byCode_ = true;
    bar_->setCurrentIndex(index);
    byCode_ = false;
    // If the bar signalled, onBarChanged has already moved the stack and emitted changed, so it is
    // not emitted twice.
    if (stack_->currentIndex() != index) {
        stack_->setCurrentIndex(index);
        emit changed(index);
    }
}

void PageControl::setActivePage(QWidget* page)
{
    setActivePageIndex(stack_->indexOf(page));
}

void PageControl::setTabVisible(int index, bool visible)
{
    bar_->setTabVisible(index, visible);
}

void PageControl::onBarChanged(int to)
{
    if (reverting_ || to < 0)
        return;
    const int from = stack_->currentIndex();
    if (to == from)
        return;
    if (!byCode_ && changing) {
        bool allow = true;
        changing(from, to, allow);
        if (!allow) {
            reverting_ = true;
            bar_->setCurrentIndex(from);
            reverting_ = false;
            return;
        }
    }
    stack_->setCurrentIndex(to);
    emit changed(to);
}

} // namespace ui
