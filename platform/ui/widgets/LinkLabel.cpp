/*
 * Turns a plain-text label into a link by handling mouse, Space and focus painting itself. Both
 * the mouse and the key path end in activate, which reports target_ if the label is enabled.
 * updateLook derives underline, colour and cursor from the enabled state and color_, so it has to
 * run after either changes.
 */
#include "platform/ui/widgets/LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace ui {

LinkLabel::LinkLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::TabFocus);
    setLinkText(text);
    updateLook();
}

void LinkLabel::setLinkText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setText(t);
}

void LinkLabel::setLinkColor(const QColor& color)
{
    color_ = color;
    updateLook();
}

void LinkLabel::activate()
{
    if (isEnabled())
        emit linkActivated(target_);
}

void LinkLabel::updateLook()
{
    QFont f = font();
    f.setUnderline(isEnabled());
    setFont(f);
    // the enabled groups take the link colour; the disabled group stays grey
    QPalette p = palette();
    // An invalid color_ falls back to the palette's Link role, which is not overwritten here, so
    // clearing a custom colour brings the default back.
    for (const auto group : { QPalette::Active, QPalette::Inactive })
        p.setColor(group, QPalette::WindowText, color_.isValid() ? color_ : p.color(group, QPalette::Link));
    setPalette(p);
    if (isEnabled())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void LinkLabel::changeEvent(QEvent* e)
{
    // Setting font and palette in updateLook sends other change events, not EnabledChange, so this
    // does not recurse.
    if (e->type() == QEvent::EnabledChange)
        updateLook();
    QLabel::changeEvent(e);
}

void LinkLabel::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton && isEnabled();
    QLabel::mousePressEvent(e);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // The button must have gone down on the label and come up inside it; releasing outside cancels
    // the click.
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(e);
    if (click)
        activate();
}

void LinkLabel::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
        activate();
        return;
    }
    QLabel::keyPressEvent(e);
}

void LinkLabel::paintEvent(QPaintEvent* e)
{
    QLabel::paintEvent(e);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect o;
    o.initFrom(this);
    o.rect = contentsRect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &painter, this);
}

} // namespace ui
