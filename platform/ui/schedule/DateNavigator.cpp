/*
 * Draws a six-week grid of days and turns presses and drags into a selected run of days. Painting
 * and hit-testing both go through dayRect() and firstDate(), so a day is picked exactly where it
 * is drawn. A plain press sets the anchor, moves stretch the range from it and the release reports
 * it. select() emits nothing itself, so a caller can set the selection without getting a signal
 * back.
 */
#include "platform/ui/schedule/DateNavigator.h"
#include "platform/rtl/GermanFormat.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace ui::schedule {

namespace {
constexpr int kTitle = 22;
constexpr int kWeekdays = 18;
constexpr int kArrow = 22;
} // namespace

DateNavigator::DateNavigator(QWidget* parent)
    : QWidget(parent)
    , month_(QDate::currentDate().addDays(1 - QDate::currentDate().day()))
{
    setMinimumSize(180, 150);
}

QSize DateNavigator::sizeHint() const
{
    return { 210, 170 };
}

void DateNavigator::setMonth(const QDate& month)
{
    // Reduced to the first of the month, so another day of the month already shown causes neither
    // a repaint nor a signal.
    const QDate m(month.year(), month.month(), 1);
    if (m == month_)
        return;
    month_ = m;
    update();
    emit periodChanged(firstDate());
}

QDate DateNavigator::firstDate() const
{
    // dayOfWeek() is 1 for Monday, so a month starting on a Wednesday (3) goes back 2 days. At
    // most 6 leading days plus 31 make 37, which the 42 cells hold.
    return month_.addDays(1 - month_.dayOfWeek());
}

void DateNavigator::select(const QDate& first, const QDate& last)
{
    selFirst_ = std::min(first, last);
    selLast_ = std::max(first, last);
    update();
}

QRect DateNavigator::titleRect() const
{
    return { 0, 0, width(), kTitle };
}

QRect DateNavigator::dayRect(int index) const
{
    const int top = kTitle + kWeekdays;
    // Neighbouring cells truncate the same product for their shared edge, so no gap opens: at a
    // width of 200, column 0 covers 28 pixels and column 1 starts at 28 and covers 29.
    const double w = width() / 7.0, h = double(height() - top) / 6.0;
    const int col = index % 7, row = index / 7;
    return QRect(
        int(col * w), top + int(row * h), int((col + 1) * w) - int(col * w), int((row + 1) * h) - int(row * h));
}

QDate DateNavigator::dateAt(const QPoint& pos) const
{
    for (int i = 0; i < kDays; ++i)
        if (dayRect(i).contains(pos))
            return firstDate().addDays(i);
    return {};
}

void DateNavigator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(titleRect(), QColor(0xE6, 0xEC, 0xF4));
    p.setPen(Qt::black);
    p.drawText(titleRect(), Qt::AlignCenter,
        rtl::MonthName(month_.month()) + QStringLiteral(" ") + QString::number(month_.year()));
    p.drawText(QRect(0, 0, kArrow, kTitle), Qt::AlignCenter, QStringLiteral("◀"));
    p.drawText(QRect(width() - kArrow, 0, kArrow, kTitle), Qt::AlignCenter, QStringLiteral("▶"));
    for (int c = 0; c < 7; ++c) {
        const QRect r = dayRect(c);
        p.drawText(
            QRect(r.left(), kTitle, r.width(), kWeekdays), Qt::AlignCenter, rtl::DayName(c + 1, rtl::NameForm::Narrow));
    }
    p.setPen(QColor(0xC8, 0xC8, 0xC8));
    p.drawLine(0, kTitle + kWeekdays - 1, width(), kTitle + kWeekdays - 1);
    const QDate today = QDate::currentDate();
    for (int i = 0; i < kDays; ++i) {
        const QDate d = firstDate().addDays(i);
        const QRect r = dayRect(i);
        if (selFirst_.isValid() && d >= selFirst_ && d <= selLast_)
            p.fillRect(r, QColor(0xC8, 0xDC, 0xFF));
        if (d == today) {
            p.setPen(QColor(0xD0, 0x40, 0x30));
            p.drawRect(r.adjusted(1, 1, -2, -2));
        }
        p.setPen(d.month() == month_.month() ? Qt::black : Qt::gray);
        p.drawText(r, Qt::AlignCenter, QString::number(d.day()));
    }
}

void DateNavigator::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (pos.y() < kTitle) {
        if (pos.x() < kArrow)
            setMonth(month_.addMonths(-1));
        else if (pos.x() > width() - kArrow)
            setMonth(month_.addMonths(1));
        return;
    }
    const QDate d = dateAt(pos);
    if (!d.isValid())
        return;
    // The anchor stays put on a shift-click: a click on the 10th, then shift-clicks on the 15th
    // and the 5th, give 10 to 15 and then 5 to 10.
    if ((e->modifiers() & Qt::ShiftModifier) && selFirst_.isValid()) {
        select(anchor_.isValid() ? anchor_ : selFirst_, d);
    } else {
        anchor_ = d;
        select(d, d);
    }
    selecting_ = true;
}

void DateNavigator::mouseMoveEvent(QMouseEvent* e)
{
    if (!selecting_)
        return;
    const QDate d = dateAt(e->position().toPoint());
    if (d.isValid() && anchor_.isValid())
        select(anchor_, d);
}

void DateNavigator::mouseReleaseEvent(QMouseEvent*)
{
    // A press on the title never sets selecting_, so changing the month reports no selection.
    if (!selecting_)
        return;
    selecting_ = false;
    emit selectionChanged(selFirst_, selLast_);
}

} // namespace ui::schedule
