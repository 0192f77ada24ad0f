#pragma once
// The date navigator beside the scheduler: one month of days in week rows, the month
// changed with its arrows, one day or a run of days selected by click, drag or
// shift-click.
#include <QDate>
#include <QWidget>

namespace ui::schedule {

class DateNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit DateNavigator(QWidget* parent = nullptr);

    // the month shown (the day is ignored)
    void setMonth(const QDate& month);
    QDate month() const { return month_; }
    // the first day shown: the Monday on or before the first of the month
    QDate firstDate() const;
    QDate lastDate() const { return firstDate().addDays(kDays - 1); }
    void select(const QDate& first, const QDate& last);
    QDate selectionFirst() const { return selFirst_; }
    QDate selectionLast() const { return selLast_; }
    // the day under a point, invalid outside the days
    QDate dateAt(const QPoint& pos) const;
    QSize sizeHint() const override;

    static constexpr int kDays = 42;

signals:
    // the user changed the selection
    void selectionChanged(const QDate& first, const QDate& last);
    // the month shown changed
    void periodChanged(const QDate& firstDate);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRect titleRect() const;
    QRect dayRect(int index) const;

    QDate month_;
    QDate selFirst_, selLast_;
    QDate anchor_;
    bool selecting_ = false;
};

} // namespace ui::schedule
