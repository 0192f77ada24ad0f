#pragma once
// The scheduler: day, work-week, week and month views of timed and all-day events, each
// event in the colour of its label, the calendars (resources) combined, side by side or
// below each other, selection of events and of a time range, drag and resize with a veto.
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace ui::schedule {

struct Event
{
    int key = 0; // the caller's key, unique within the view
    int resourceId = 0;
    QDateTime start, finish;
    QString caption, location;
    QColor color; // invalid: the default colour
    bool allDay = false;
};

struct Resource
{
    int id = 0;
    QString name;
    bool visible = true;
};

enum class ViewMode { Day, WorkWeek, Week, Month };
enum class Grouping { None, ByResource, ByDate };

// the first and last day a view shows around a date
QDate firstDayOf(ViewMode mode, const QDate& date);
QDate lastDayOf(ViewMode mode, const QDate& date);

class SchedulerView : public QWidget
{
    Q_OBJECT
public:
    explicit SchedulerView(QWidget* parent = nullptr);

    void setEvents(std::vector<Event> events);
    const std::vector<Event>& events() const { return events_; }
    const Event* eventByKey(int key) const;
    void setResources(std::vector<Resource> resources);
    const std::vector<Resource>& resources() const { return resources_; }
    void setResourceVisible(int id, bool visible);
    void setGrouping(Grouping g);
    Grouping grouping() const { return grouping_; }

    void setViewMode(ViewMode mode);
    ViewMode viewMode() const { return mode_; }
    // shows the period of the view mode around the date
    void setDate(const QDate& date);
    QDate date() const { return date_; }
    QDate firstDay() const { return firstDayOf(mode_, date_); }
    QDate lastDay() const { return lastDayOf(mode_, date_); }
    // the hours the time grid shows; earlier and later events sit at its edges
    void setWorkingHours(int firstHour, int lastHour);

    // ---- selection
    std::vector<int> selectedKeys() const { return selected_; }
    void selectEvent(int key, bool add = false);
    void clearSelection();
    // the selected time range (new entries start there) and its calendar
    void selectRange(const QDateTime& start, const QDateTime& finish, int resourceId);
    QDateTime selectionStart() const { return selStart_; }
    QDateTime selectionFinish() const { return selFinish_; }
    int selectionResource() const { return selResource_; }

    // asked before an event is moved or resized; false keeps it where it is
    std::function<bool(const Event&)> canMove;

    // paints the view into a rectangle of any device (screen, image, printer page)
    void paintView(QPainter& p, const QRect& r) const;

    // where an event is drawn in the widget (its first place), empty when it is not shown
    QRect eventRect(int key) const;
    // the event under a point of the widget, or 0 when there is none
    int eventAt(const QPoint& pos) const;
    // the moment and calendar under a point (invalid outside the days)
    QDateTime timeAt(const QPoint& pos, int* resourceId = nullptr) const;

signals:
    void selectionChanged();
    void eventDoubleClicked(int key);
    void emptyDoubleClicked();
    // an event dragged or resized to a new time (and calendar)
    void eventMoved(int key, const QDateTime& start, const QDateTime& finish, int resourceId);
    void deleteRequested();
    void contextMenuAt(const QPoint& globalPos, int key);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // one column of the time grid or one cell of the month: a day of one calendar
    struct Cell
    {
        QDate day;
        int resourceId = 0; // 0 with no grouping
        QRect rect; // time area (grid) or the whole cell (month)
    };
    struct Geometry
    {
        std::vector<Cell> cells;
        std::vector<std::pair<QRect, QString>> headers;
        QRect timeArea, allDayArea, gutter;
        double hourHeight = 0;
    };
    struct Placed
    {
        int key;
        QRect rect;
    };
    Geometry geometry(const QRect& r) const;
    std::vector<Placed> place(const Geometry& g) const;
    std::vector<int> visibleResources() const;
    bool shown(const Event& e) const;
    int yOf(const Geometry& g, const QRect& cell, const QTime& t) const;

    std::vector<Event> events_;
    std::vector<Resource> resources_;
    Grouping grouping_ = Grouping::None;
    ViewMode mode_ = ViewMode::Week;
    QDate date_ = QDate::currentDate();
    int firstHour_ = 7, lastHour_ = 20;
    std::vector<int> selected_;
    QDateTime selStart_, selFinish_;
    int selResource_ = 0;
    // dragging: the event, where it was taken, resizing its end
    int dragKey_ = 0;
    QPoint dragFrom_;
    bool resizing_ = false;
    bool dragged_ = false;
};

} // namespace ui::schedule
