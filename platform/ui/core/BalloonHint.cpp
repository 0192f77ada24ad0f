/*
 * Fills a frameless tool-tip window with an icon, a header and a text, shows it at a screen point
 * and hides it again by a single-shot timer. showFor() works out the point below a widget and
 * hands over to showAt(), which fills the labels, sizes and shows the window and starts the timer.
 * The timer ends in cancel(), which callers also use to close the balloon early.
 */
#include "platform/ui/core/BalloonHint.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

namespace ui {

BalloonHint::BalloonHint(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , icon_(new QLabel(this))
    , header_(new QLabel(this))
    , text_(new QLabel(this))
{
    setObjectName(QStringLiteral("BalloonHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    setPalette(pal);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    text_->setWordWrap(false);
    // Plain text keeps characters such as < and & in a hint from being read as markup.
    text_->setTextFormat(Qt::PlainText);
    header_->setTextFormat(Qt::PlainText);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->addWidget(icon_, 0, 0);
    grid->addWidget(header_, 0, 1);
    grid->addWidget(text_, 1, 1);
    grid->setColumnStretch(1, 1);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &BalloonHint::cancel);
}

QString BalloonHint::header() const
{
    return header_->text();
}
QString BalloonHint::text() const
{
    return text_->text();
}

void BalloonHint::showAt(const QPoint& globalPos, const QString& header, const QString& text, Icon icon)
{
    QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
    switch (icon) {
    case Icon::Warning:
        sp = QStyle::SP_MessageBoxWarning;
        break;
    case Icon::Error:
        sp = QStyle::SP_MessageBoxCritical;
        break;
    case Icon::Question:
        sp = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        break;
    }
    if (icon == Icon::None)
        icon_->clear();
    else
        icon_->setPixmap(style()->standardIcon(sp).pixmap(16, 16));
    header_->setText(header);
    text_->setText(text);
    // The labels must be filled before this: the size is taken from their present contents.
    adjustSize();
    move(globalPos);
    show();
    raise();
    timeoutMs_ = timeoutFor(text);
    // Starting a running timer begins its time anew. A text of 20 characters stays for 50 * 20 =
    // 1000 ms; the header does not count.
    timer_.start(timeoutMs_);
}

void BalloonHint::showFor(QWidget* target, const QString& header, const QString& text, Icon icon)
{
    if (!target)
        return;
    // The middle of the lower edge: a target 100 wide and 20 high gives the local point (50, 20).
    showAt(target->mapToGlobal(QPoint(target->width() / 2, target->height())), header, text, icon);
}

void BalloonHint::cancel()
{
    timer_.stop();
    hide();
}

} // namespace ui
