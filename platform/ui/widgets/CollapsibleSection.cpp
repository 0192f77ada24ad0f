/*
 * Stacks a header button above a content widget and shows or hides the content when the header is
 * clicked. Clicks and calls from code both end in setExpanded, which updates the state, the
 * content and the header before it signals. Colour, font and state changes all rebuild the header
 * through applyHeaderLook.
 */
#include "platform/ui/widgets/CollapsibleSection.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

CollapsibleSection::CollapsibleSection(const QString& caption, QWidget* parent)
    : QWidget(parent)
    , header_(new QToolButton(this))
    , content_(new QWidget(this))
    , contentLayout_(new QVBoxLayout(content_))
    , start_(palette().color(QPalette::Button))
    , end_(start_)
    , fontColor_(palette().color(QPalette::ButtonText))
{
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setMinimumHeight(24);
    header_->setCursor(Qt::PointingHandCursor);
    spalte->addWidget(header_);
    spalte->addWidget(content_);
    contentLayout_->setContentsMargins(2, 2, 2, 2);
    contentLayout_->setSpacing(1);
    setCaption(caption);
    connect(header_, &QToolButton::clicked, this, &CollapsibleSection::toggle);
    // Needed for the first look: the section starts expanded, so setExpanded(true) would return
    // early without drawing the arrow.
    applyHeaderLook();
}

QString CollapsibleSection::caption() const
{
    return header_->text();
}

void CollapsibleSection::setCaption(const QString& caption)
{
    header_->setText(caption);
}

void CollapsibleSection::setExpanded(bool on)
{
    // Setting the same state again is silent, so listeners hear real changes only.
    if (on == expanded_)
        return;
    // The state is stored first because applyHeaderLook picks the arrow from it; the signal comes
    // last, so listeners find the section already updated.
    expanded_ = on;
    content_->setVisible(on);
    applyHeaderLook();
    emit expandedChanged(on);
}

void CollapsibleSection::setHeaderGradient(const QColor& start, const QColor& end)
{
    start_ = start;
    end_ = end;
    applyHeaderLook();
}

void CollapsibleSection::setHeaderFont(const QColor& color, bool bold)
{
    fontColor_ = color;
    bold_ = bold;
    applyHeaderLook();
}

void CollapsibleSection::applyHeaderLook()
{
    header_->setArrowType(expanded_ ? Qt::DownArrow : Qt::RightArrow);
    // The whole sheet is rebuilt each time from the stored values. The gradient runs left to
    // right, and name() yields #rrggbb, so an alpha value in the colours is dropped.
    header_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; text-align: left; padding: 3px 2px; "
                       "font-size: 11px; color: %1; font-weight: %2; background: "
                       "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %3, stop:1 %4); } "
                       "QToolButton:disabled { color: %5; }")
            .arg(fontColor_.name(), bold_ ? QStringLiteral("bold") : QStringLiteral("normal"), start_.name(),
                end_.name(), palette().color(QPalette::Disabled, QPalette::ButtonText).name()));
}

} // namespace ui
