/*
 * Lays out a fixed-size window from a background, a frame, labels and one or two bars, and
 * advances the bars for a caller that runs a long loop. restart and setDetailRange set the totals;
 * step and stepDetail count up to them. The totals are kept beside the bars because a bar without
 * steps still has the range 0 to 1.
 */
#include "platform/ui/widgets/ProgressWindow.h"

#include "platform/ui/core/Modal.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/Shape.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

namespace ui {

namespace {

QLabel* transparentLabel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setAutoFillBackground(false);
    return l;
}

} // namespace

// The labels and the main bar take background_ as parent in the initialiser list, so background_
// has to stay declared before them in the class.
ProgressWindow::ProgressWindow(bool withDetail, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , background_(new GradientPanel(this))
    , frame_(new Shape(this))
    , caption_(transparentLabel(background_, QString()))
    , mainBar_(new QProgressBar(background_))
    , info_(transparentLabel(background_, QString()))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // With detail the second bar ends at 70 + 10 = 80, without it the info label ends at 54 + 17 =
    // 71; both leave 9 pixels to the lower edge.
    const int height = withDetail ? 89 : 80;
    setFixedSize(410, height);
    background_->setGeometry(0, 0, 410, height);
    background_->setGradient(QColor(0xC0, 0xC0, 0xC0), QColor(0x80, 0x80, 0x80), GradientDirection::HorizontalEnd);
    frame_->setGeometry(0, 0, 410, height);
    frame_->setPen(QColor(0x35, 0x4C, 0x7B), 5);

    caption_->setGeometry(22, 8, 365, 17);
    mainBar_->setGeometry(22, 28, 365, 20);
    mainBar_->setRange(0, 1);
    mainBar_->setValue(0);
    mainBar_->setAlignment(Qt::AlignCenter);
    if (withDetail) {
        info_->setGeometry(22, 51, 365, 17);
        detailBar_ = new QProgressBar(background_);
        detailBar_->setGeometry(22, 70, 365, 10);
        detailBar_->setTextVisible(false);
        detailBar_->setRange(0, 1);
        detailBar_->setValue(0);
        detailBar_->hide();
    } else {
        info_->setGeometry(22, 54, 365, 17);
    }
    // The frame lies above background_ and has no fill, so the labels and bars show through it.
    frame_->raise();
    setLabelColor(Qt::white);
}

void ProgressWindow::setLabelColor(const QColor& c)
{
    for (QLabel* l : { caption_, info_ }) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, c);
        l->setPalette(pal);
    }
}

void ProgressWindow::restart(int total)
{
    mainTotal_ = std::max(total, 0);
    // a bar without steps stays empty (a range of 0 would make it a busy bar)
    mainBar_->setRange(0, std::max(mainTotal_, 1));
    mainBar_->setValue(0);
}

void ProgressWindow::showAndPaint()
{
    centreOnMainWindow(*this);
    show();
    raise();
    repaint();
}

void ProgressWindow::step()
{
    // With a total of 0 the test fails at once and the bar stays empty although its range ends at
    // 1. Surplus steps are ignored as well.
    if (mainBar_->value() < mainTotal_)
        mainBar_->setValue(mainBar_->value() + 1);
    if (isVisible())
        mainBar_->repaint();
}

void ProgressWindow::stepDetail()
{
    if (!detailBar_)
        return;
    if (detailBar_->value() < detailTotal_)
        detailBar_->setValue(detailBar_->value() + 1);
    if (isVisible())
        detailBar_->repaint();
}

void ProgressWindow::setDetail(const QString& text)
{
    info_->setText(text);
    if (isVisible())
        info_->repaint();
}

void ProgressWindow::setDetailRange(int total, int done)
{
    if (!detailBar_)
        return;
    if (total <= 0) {
        detailTotal_ = 0;
        detailBar_->setRange(0, 1);
        detailBar_->setValue(0);
        detailBar_->hide();
        return;
    }
    detailTotal_ = total;
    detailBar_->setRange(0, total);
    // A done above total counts as complete: 12 of 10 shows 10.
    detailBar_->setValue(std::min(done, total));
    detailBar_->show();
    if (isVisible())
        detailBar_->repaint();
}

} // namespace ui
