/*
 * Lays out, paints and operates a calendar as a time grid or a month. geometry() turns the mode,
 * dates, grouping and working hours into captions and cells, and place() fits the events into
 * those cells. Painting, eventAt(), eventRect() and timeAt() recompute both from the current state
 * instead of caching them, so hits match what is drawn. Dragging never changes an event: the
 * release emits eventMoved and the owner answers with setEvents(). Key 0 stands for no event and
 * resource id 0 for a column of all calendars, so real keys and ids must differ from 0.
 */
#include "platform/ui/schedule/SchedulerView.h"
#include "platform/rtl/GermanFormat.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui::schedule {

namespace {

constexpr int kHeader = 22; // height of a caption row
constexpr int kGutter = 46; // width of the hour captions
constexpr int kLine = 18; // height of an event line in the month and the all-day row
// Further all-day events of a day get no rectangle, so they are neither drawn nor clickable.
constexpr int kMaxAllDayLanes = 3;
// Grid that timeAt() rounds down to, and also the shortest duration a resize can leave.
constexpr int kSnapMinutes = 15;
constexpr int kMinEventHeight = 16;
// Pixels the mouse must exceed before a press counts as a drag; also the depth of the resize grip
// at an event's lower edge.
constexpr int kDragDistance = 4;
const QColor kDefaultEvent(0xD6, 0xE4, 0xF8);
const QColor kHeaderBack(0xE6, 0xEC, 0xF4);
const QColor kTodayBack(0xFF, 0xE8, 0xA8);
const QColor kSelectionBack(0xC8, 0xDC, 0xFF);
const QColor kGridLine(0xC8, 0xC8, 0xC8);
const QColor kHalfHourLine(0xE6, 0xE6, 0xE6);

QDate monday(const QDate& d)
{
    return d.addDays(1 - d.dayOfWeek());
}

QString dayCaption(const QDate& d)
{
    return rtl::DayName(d.dayOfWeek(), rtl::NameForm::Short) + QStringLiteral(" ")
        + d.toString(QStringLiteral("dd.MM."));
}

// an event belongs to the all-day row when it is marked so or lasts a day or longer
bool inAllDayRow(const Event& e)
{
    // An event from 22:00 to 06:00 lasts 8 hours and stays in the time grid, split over two days;
    // one from 20:00 to 20:00 the next day goes to the all-day row.
    return e.allDay || e.start.secsTo(e.finish) >= 24 * 3600;
}

bool onDay(const Event& e, const QDate& day)
{
    // The day is half open, so an event ending at midnight does not reach into the following day.
    // Events without a positive length are tested by their start alone; otherwise one starting and
    // ending at 00:00 would be on no day.
    const QDateTime from(day, QTime(0, 0)), to(day.addDays(1), QTime(0, 0));
    if (e.finish <= e.start)
        return e.start >= from && e.start < to;
    return e.start < to && e.finish > from;
}

QColor eventColor(const Event& e)
{
    return e.color.isValid() ? e.color : kDefaultEvent;
}

} // namespace

QDate firstDayOf(ViewMode mode, const QDate& date)
{
    switch (mode) {
    case ViewMode::Day:
        return date;
    case ViewMode::WorkWeek:
    case ViewMode::Week:
        return monday(date);
    case ViewMode::Month:
        // Together with lastDayOf() this yields whole weeks, which geometry() relies on when it
        // divides the days by 7. A month from Wednesday the 1st to Friday the 31st is widened by 2
        // days on each side to 35 days, or 5 rows.
        return monday(QDate(date.year(), date.month(), 1));
    }
    return date;
}

QDate lastDayOf(ViewMode mode, const QDate& date)
{
    switch (mode) {
    case ViewMode::Day:
        return date;
    case ViewMode::WorkWeek:
        return monday(date).addDays(4);
    case ViewMode::Week:
        return monday(date).addDays(6);
    case ViewMode::Month:
        return monday(QDate(date.year(), date.month(), date.daysInMonth())).addDays(6);
    }
    return date;
}

SchedulerView::SchedulerView(QWidget* parent)
    : QWidget(parent)
{
    // Focus by click or Tab lets the Delete key reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setMinimumSize(320, 240);
    setAutoFillBackground(false);
}

void SchedulerView::setEvents(std::vector<Event> events)
{
    // The new events must be in place before the selection is pruned, because eventByKey()
    // searches events_. Pointers it returned earlier are invalid from here on. Keys that still
    // exist stay selected, and no signal is sent.
    events_ = std::move(events);
    std::erase_if(selected_, [this](int k) { return !eventByKey(k); });
    update();
}

const Event* SchedulerView::eventByKey(int key) const
{
    // With duplicate keys the first event wins.
    for (const Event& e : events_)
        if (e.key == key)
            return &e;
    return nullptr;
}

void SchedulerView::setResources(std::vector<Resource> resources)
{
    resources_ = std::move(resources);
    update();
}

void SchedulerView::setResourceVisible(int id, bool visible)
{
    for (Resource& r : resources_)
        if (r.id == id)
            r.visible = visible;
    // Events that have just been hidden leave the selection, so a delete request cannot concern
    // something the user no longer sees. The test for a missing event comes first because shown()
    // needs a real one.
    std::erase_if(selected_, [this](int k) { return !eventByKey(k) || !shown(*eventByKey(k)); });
    update();
}

void SchedulerView::setGrouping(Grouping g)
{
    grouping_ = g;
    update();
}

void SchedulerView::setViewMode(ViewMode mode)
{
    mode_ = mode;
    update();
}

void SchedulerView::setDate(const QDate& date)
{
    // An invalid date is ignored and the current one kept.
    if (date.isValid())
        date_ = date;
    update();
}

void SchedulerView::setWorkingHours(int firstHour, int lastHour)
{
    firstHour_ = std::clamp(firstHour, 0, 23);
    // At least one hour always remains, since geometry() divides by the difference: 18 and 8
    // become 18 to 19.
    lastHour_ = std::clamp(lastHour, firstHour_ + 1, 24);
    update();
}

void SchedulerView::selectEvent(int key, bool add)
{
    if (!add)
        selected_.clear();
    // An unknown key is not added, but without add the old selection is still cleared. The signal
    // follows in either case, even when nothing changed.
    if (std::find(selected_.begin(), selected_.end(), key) == selected_.end() && eventByKey(key))
        selected_.push_back(key);
    update();
    emit selectionChanged();
}

void SchedulerView::clearSelection()
{
    // Only the event selection goes; the time range from selectRange() stays.
    selected_.clear();
    update();
    emit selectionChanged();
}

void SchedulerView::selectRange(const QDateTime& start, const QDateTime& finish, int resourceId)
{
    // The finish is exclusive: a whole day runs to the next midnight. No signal is sent here;
    // mousePressEvent() emits it once both kinds of selection are updated.
    selStart_ = start;
    selFinish_ = finish;
    selResource_ = resourceId;
    update();
}

std::vector<int> SchedulerView::visibleResources() const
{
    std::vector<int> out;
    for (const Resource& r : resources_)
        if (r.visible)
            out.push_back(r.id);
    return out;
}

bool SchedulerView::shown(const Event& e) const
{
    // Without resources every event is shown. Once there are some, an event whose resource is not
    // among them is hidden.
    if (resources_.empty())
        return true;
    for (const Resource& r : resources_)
        if (r.id == e.resourceId)
            return r.visible;
    return false;
}

SchedulerView::Geometry SchedulerView::geometry(const QRect& r) const
{
    Geometry g;
    std::vector<QDate> days;
    for (QDate d = firstDay(); d <= lastDay(); d = d.addDays(1))
        days.push_back(d);
    // Without grouping a single column per day with id 0 takes the events of all visible
    // calendars. The same id fills in when grouping finds no visible resource, so the divisions by
    // the number of bands or columns below never meet a zero.
    std::vector<int> res = grouping_ == Grouping::None ? std::vector<int> { 0 } : visibleResources();
    if (res.empty())
        res.push_back(0);
    auto name = [this](int id) {
        for (const Resource& x : resources_)
            if (x.id == id)
                return x.name;
        return QString();
    };

    if (mode_ == ViewMode::Month) {
        // Cell edges are truncated from shared products here and in colRect below, so rounding
        // leaves no gaps between neighbours and captions line up with their columns.
        const double colW = r.width() / 7.0;
        for (int c = 0; c < 7; ++c)
            g.headers.emplace_back(
                QRect(r.left() + int(c * colW), r.top(), int((c + 1) * colW) - int(c * colW), kHeader),
                rtl::DayName(c + 1));
        const int weeks = int(days.size()) / 7;
        const double bandH = double(r.height() - kHeader) / double(res.size());
        // Each resource gets a horizontal band with a full month in it; when grouped, the band
        // gives up its first 22 pixels to the resource's name.
        for (std::size_t b = 0; b < res.size(); ++b) {
            int top = r.top() + kHeader + int(b * bandH);
            const int bottom = r.top() + kHeader + int((b + 1) * bandH);
            if (grouping_ != Grouping::None) {
                g.headers.emplace_back(QRect(r.left(), top, r.width(), kHeader), name(res[b]));
                top += kHeader;
            }
            const double rowH = double(bottom - top) / weeks;
            for (std::size_t i = 0; i < days.size(); ++i) {
                const int row = int(i) / 7, col = int(i) % 7;
                const QRect cell(r.left() + int(col * colW), top + int(row * rowH),
                    int((col + 1) * colW) - int(col * colW), int((row + 1) * rowH) - int(row * rowH));
                g.cells.push_back({ days[i], res[b], cell });
            }
        }
        return g;
    }

    // the columns of the time grid: a day of a calendar each
    std::vector<std::pair<QDate, int>> cols;
    // For calendars A and B the order is Mon A, Mon B, Tue A and so on by date, otherwise all days
    // of A and then all days of B. The caption rows below depend on this order.
    if (grouping_ == Grouping::ByDate) {
        for (const QDate& d : days)
            for (int id : res)
                cols.emplace_back(d, id);
    } else {
        for (int id : res)
            for (const QDate& d : days)
                cols.emplace_back(d, id);
    }
    const int rows = grouping_ == Grouping::None ? 1 : 2;
    // The fullest day sets one height for the whole row, from 1 to 3 lanes: two lanes give 2 * 18
    // + 4 = 40 pixels. The test must match the one in place(), or events would not fit the row.
    int lanes = 1;
    for (const auto& [d, id] : cols) {
        int n = 0;
        for (const Event& e : events_)
            if (inAllDayRow(e) && shown(e) && (id == 0 || e.resourceId == id) && onDay(e, d))
                ++n;
        lanes = std::max(lanes, std::min(n, kMaxAllDayLanes));
    }
    const int allDayH = lanes * kLine + 4;
    const double colW = double(r.width() - kGutter) / double(cols.size());
    const int left = r.left() + kGutter;
    g.gutter = QRect(r.left(), r.top(), kGutter, r.height());
    g.allDayArea = QRect(left, r.top() + rows * kHeader, r.width() - kGutter, allDayH);
    // QRect::bottom() is the last row inside the rectangle, so the time area starts one below it
    // and ends exactly at the bottom of r.
    g.timeArea = QRect(left, g.allDayArea.bottom() + 1, r.width() - kGutter, r.bottom() - g.allDayArea.bottom());
    g.hourHeight = double(g.timeArea.height()) / (lastHour_ - firstHour_);
    auto colRect = [&](std::size_t from, std::size_t count, int y, int h) {
        const int x0 = left + int(from * colW), x1 = left + int((from + count) * colW);
        return QRect(x0, y, x1 - x0, h);
    };
    // the caption rows: the outer grouping above, the inner one below
    const std::size_t inner = grouping_ == Grouping::ByDate ? res.size() : days.size();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const auto& [d, id] = cols[i];
        if (grouping_ == Grouping::None) {
            g.headers.emplace_back(colRect(i, 1, r.top(), kHeader), dayCaption(d));
            continue;
        }
        // The first column of each outer group draws the caption for the whole group. Five days of
        // two calendars give captions at columns 0, 2, 4, 6 and 8 by date, or at 0 and 5 by
        // resource.
        if (i % inner == 0)
            g.headers.emplace_back(
                colRect(i, inner, r.top(), kHeader), grouping_ == Grouping::ByDate ? dayCaption(d) : name(id));
        g.headers.emplace_back(
            colRect(i, 1, r.top() + kHeader, kHeader), grouping_ == Grouping::ByDate ? name(id) : dayCaption(d));
    }
    for (std::size_t i = 0; i < cols.size(); ++i)
        g.cells.push_back({ cols[i].first, cols[i].second, colRect(i, 1, g.timeArea.top(), g.timeArea.height()) });
    return g;
}

int SchedulerView::yOf(const Geometry& g, const QRect& cell, const QTime& t) const
{
    // Times outside the working hours stick to the nearer edge. With hours from 8 and 40 pixels an
    // hour, 9:30 lies 60 pixels below the top of the cell and 7:00 right at the top.
    const double hours = std::clamp(t.msecsSinceStartOfDay() / 3600000.0, double(firstHour_), double(lastHour_));
    return cell.top() + int(std::lround((hours - firstHour_) * g.hourHeight));
}

std::vector<SchedulerView::Placed> SchedulerView::place(const Geometry& g) const
{
    std::vector<Placed> out;
    // An event gets one rectangle for each cell it touches, so a key can occur several times in
    // the result. The order of the result is also the painting order.
    for (const Cell& c : g.cells) {
        std::vector<const Event*> here;
        for (const Event& e : events_)
            if (shown(e) && (c.resourceId == 0 || e.resourceId == c.resourceId) && onDay(e, c.day))
                here.push_back(&e);
        // The lanes below need the timed events in order of start. Equal starts keep their order
        // from events_, so the layout does not jump between calls.
        std::stable_sort(here.begin(), here.end(), [](const Event* a, const Event* b) {
            if (inAllDayRow(*a) != inAllDayRow(*b))
                return inAllDayRow(*a);
            return a->start < b->start;
        });
        if (mode_ == ViewMode::Month) {
            int y = c.rect.top() + kLine;
            for (const Event* e : here) {
                // The first line is left to the day number, and events that no longer fit are
                // dropped. A cell 80 pixels high holds 3: the fourth would need the rows up to 90.
                if (y + kLine > c.rect.bottom())
                    break;
                out.push_back({ e->key, QRect(c.rect.left() + 2, y, c.rect.width() - 4, kLine - 2) });
                y += kLine;
            }
            continue;
        }
        // the all-day row
        int lane = 0;
        // Lanes are counted anew in each cell, so an event over several days can sit at different
        // heights on different days.
        for (const Event* e : here) {
            if (!inAllDayRow(*e) || lane >= kMaxAllDayLanes)
                continue;
            out.push_back({ e->key,
                QRect(c.rect.left() + 2, g.allDayArea.top() + 2 + lane * kLine, c.rect.width() - 4, kLine - 2) });
            ++lane;
        }
        // timed events: overlapping ones share the width in lanes
        std::vector<const Event*> timed;
        for (const Event* e : here)
            if (!inAllDayRow(*e))
                timed.push_back(e);
        std::size_t i = 0;
        while (i < timed.size()) {
            // one cluster of events that overlap each other in a chain
            std::size_t j = i;
            QDateTime clusterEnd = timed[i]->finish;
            std::vector<QDateTime> laneEnds;
            std::vector<int> laneOf;
            for (; j < timed.size(); ++j) {
                const Event* e = timed[j];
                // The test on j lets the first event in even if it has no length, so each round
                // consumes at least one event and the outer loop ends.
                if (j > i && e->start >= clusterEnd)
                    break;
                clusterEnd = std::max(clusterEnd, e->finish);
                std::size_t l = 0;
                // Takes the first lane that is free at the event's start. For 9:00-11:00,
                // 10:00-12:00 and 11:30-13:00 the lanes are 0, 1 and 0: the third joins the
                // cluster through the second but reuses the first's lane, so all three are half a
                // column wide.
                while (l < laneEnds.size() && laneEnds[l] > e->start)
                    ++l;
                if (l == laneEnds.size())
                    laneEnds.push_back(e->finish);
                else
                    laneEnds[l] = e->finish;
                laneOf.push_back(int(l));
            }
            const double w = double(c.rect.width() - 6) / double(laneEnds.size());
            for (std::size_t k = i; k < j; ++k) {
                const Event* e = timed[k];
                const QDateTime dayStart(c.day, QTime(0, 0));
                // A part that began on an earlier day is drawn from the start of this one.
                const QTime from = e->start < dayStart ? QTime(0, 0) : e->start.time();
                // A finish at or after the next midnight runs to the bottom of the cell; its time
                // of day alone, such as 00:00 or 06:00, would put the end near the top.
                const bool endsLater = e->finish >= dayStart.addDays(1);
                int y0 = yOf(g, c.rect, from);
                int y1 = endsLater ? c.rect.bottom() : yOf(g, c.rect, e->finish.time());
                // Short events stay readable and clickable: 5 minutes at 40 pixels an hour would
                // be 3 pixels and become 16. Near the lower edge the box is shifted up so it stays
                // in the cell, which also keeps events outside the working hours visible.
                if (y1 - y0 < kMinEventHeight) {
                    y0 = std::min(y0, c.rect.bottom() - kMinEventHeight);
                    y1 = y0 + kMinEventHeight;
                }
                const int x = c.rect.left() + 2 + int(laneOf[k - i] * w);
                out.push_back({ e->key, QRect(x, y0 + 1, int(w) - 1, y1 - y0 - 1) });
            }
            i = j;
        }
    }
    return out;
}

void SchedulerView::paintView(QPainter& p, const QRect& r) const
{
    // The view is painted into any rectangle of any painter, which is how a printed page gets the
    // same drawing. The caller chooses the font, and the painter's state is restored at the end.
    p.save();
    p.setClipRect(r);
    p.fillRect(r, Qt::white);
    const Geometry g = geometry(r);
    const QFontMetrics fm = p.fontMetrics();
    const QDate today = QDate::currentDate();

    // captions
    for (const auto& [rect, text] : g.headers) {
        p.fillRect(rect, kHeaderBack);
        p.setPen(kGridLine);
        // A one-pixel outline covers one column and one row more than the rectangle's size, hence
        // the -1 that keeps it inside.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, rect.width() - 4));
    }

    if (mode_ == ViewMode::Month) {
        for (const Cell& c : g.cells) {
            const bool inMonth = c.day.month() == date_.month();
            p.fillRect(c.rect, inMonth ? QColor(Qt::white) : QColor(0xF4, 0xF4, 0xF4));
            // the selection ends before its finish (a whole day ends at the next midnight)
            if (selStart_.isValid() && c.day >= selStart_.date() && c.day <= selFinish_.addSecs(-1).date()
                && (c.resourceId == 0 || c.resourceId == selResource_))
                p.fillRect(c.rect, kSelectionBack);
            const QRect num(c.rect.left(), c.rect.top(), c.rect.width(), kLine);
            if (c.day == today)
                p.fillRect(num, kTodayBack);
            p.setPen(kGridLine);
            p.drawRect(c.rect.adjusted(0, 0, -1, -1));
            p.setPen(inMonth ? Qt::black : Qt::gray);
            // The 1st carries its month's name, which marks where the neighbouring month begins.
            p.drawText(num.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter,
                c.day.day() == 1 ? rtl::FormatDate(c.day, QStringLiteral("d. MMM")) : QString::number(c.day.day()));
        }
    } else {
        // hour lines and captions
        p.fillRect(g.gutter, kHeaderBack);
        p.fillRect(g.allDayArea, QColor(0xF0, 0xF0, 0xF0));
        for (const Cell& c : g.cells) {
            if (c.day == today)
                p.fillRect(QRect(c.rect.left(), g.allDayArea.top(), c.rect.width(), 3), kTodayBack.darker(110));
            if (selStart_.isValid() && (c.resourceId == 0 || c.resourceId == selResource_)) {
                const QDateTime dayStart(c.day, QTime(0, 0)), dayEnd = dayStart.addDays(1);
                if (selStart_ < dayEnd && selFinish_ > dayStart) {
                    const int y0 = selStart_ <= dayStart ? c.rect.top() : yOf(g, c.rect, selStart_.time());
                    // As with events, a finish at the next midnight has to fill the column to the
                    // bottom.
                    const int y1 = selFinish_ >= dayEnd ? c.rect.bottom() : yOf(g, c.rect, selFinish_.time());
                    // A range wholly outside the working hours is clamped to no height and still
                    // shows as a line of 2 pixels.
                    p.fillRect(QRect(c.rect.left(), y0, c.rect.width(), std::max(y1 - y0, 2)), kSelectionBack);
                }
            }
        }
        // The last hour only closes the grid, so it gets a line but neither a caption nor a
        // half-hour line. The rounding is that of yOf(), which puts events on these lines.
        for (int h = firstHour_; h <= lastHour_; ++h) {
            const int y = g.timeArea.top() + int(std::lround((h - firstHour_) * g.hourHeight));
            p.setPen(kGridLine);
            p.drawLine(g.timeArea.left(), y, g.timeArea.right(), y);
            p.drawLine(g.gutter.left() + 4, y, g.gutter.right(), y);
            if (h < lastHour_) {
                const int yh = y + int(g.hourHeight / 2);
                p.setPen(kHalfHourLine);
                p.drawLine(g.timeArea.left(), yh, g.timeArea.right(), yh);
                p.setPen(Qt::black);
                p.drawText(QRect(g.gutter.left(), y + 1, kGutter - 4, kLine), Qt::AlignRight | Qt::AlignTop,
                    QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
            }
        }
        p.setPen(kGridLine);
        for (const Cell& c : g.cells) {
            p.drawLine(c.rect.left(), g.allDayArea.top(), c.rect.left(), c.rect.bottom());
            p.drawLine(c.rect.right(), g.allDayArea.top(), c.rect.right(), c.rect.bottom());
        }
        p.drawLine(g.allDayArea.left(), g.allDayArea.bottom(), g.allDayArea.right(), g.allDayArea.bottom());
    }

    // the events
    for (const Placed& pl : place(g)) {
        // The key was just taken from events_, so the lookup cannot fail.
        const Event* e = eventByKey(pl.key);
        const bool sel = std::find(selected_.begin(), selected_.end(), pl.key) != selected_.end();
        const QColor c = eventColor(*e);
        p.fillRect(pl.rect, c);
        p.setPen(QPen(sel ? QColor(Qt::black) : c.darker(160), sel ? 2 : 1));
        p.drawRect(pl.rect.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        QString text = e->caption;
        // Times and caption need two lines of text; a lower box gets a single elided line without
        // the times.
        const bool oneLine = mode_ == ViewMode::Month || inAllDayRow(*e) || pl.rect.height() < 2 * fm.height() + 2;
        // The month has no hour scale, so the start time goes into the text.
        if (mode_ == ViewMode::Month && !inAllDayRow(*e))
            text = e->start.toString(QStringLiteral("HH:mm ")) + text;
        if (oneLine && !e->location.isEmpty())
            text += QStringLiteral(" (") + e->location + QStringLiteral(")");
        const QRect tr = pl.rect.adjusted(3, 1, -3, -1);
        p.save();
        // setClipRect() replaces the clip set at the top, so r is intersected again to keep text
        // from spilling out of the view.
        p.setClipRect(tr.intersected(r));
        if (oneLine) {
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, tr.width()));
        } else {
            const QString times = e->start.toString(QStringLiteral("HH:mm")) + QStringLiteral("–")
                + e->finish.toString(QStringLiteral("HH:mm"));
            QString all = times + QStringLiteral("\n") + text;
            if (!e->location.isEmpty())
                all += QStringLiteral("\n") + e->location;
            p.drawText(tr, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, all);
        }
        p.restore();
    }
    p.restore();
}

void SchedulerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintView(p, rect());
    // Drawn here and not in paintView(), so the focus frame never appears in print.
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

QRect SchedulerView::eventRect(int key) const
{
    // For an event over several days this is the part in the first cell; the result is empty when
    // the event is hidden, unknown or left out for lack of room.
    for (const Placed& pl : place(geometry(rect())))
        if (pl.key == key)
            return pl.rect;
    return {};
}

int SchedulerView::eventAt(const QPoint& pos) const
{
    const auto placed = place(geometry(rect()));
    // Searched backwards because later rectangles are painted over earlier ones, so the topmost
    // event is hit.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it)
        if (it->rect.contains(pos))
            return it->key;
    return 0;
}

QDateTime SchedulerView::timeAt(const QPoint& pos, int* resourceId) const
{
    const Geometry g = geometry(rect());
    for (const Cell& c : g.cells) {
        // In the time grid a column reaches up through the all-day row. Captions and the hour
        // gutter hit nothing, which gives an invalid time and leaves resourceId as it was.
        const bool hit = mode_ == ViewMode::Month ? c.rect.contains(pos)
                                                  : pos.x() >= c.rect.left() && pos.x() <= c.rect.right()
                && pos.y() >= g.allDayArea.top() && pos.y() <= c.rect.bottom();
        if (!hit)
            continue;
        if (resourceId)
            *resourceId = c.resourceId;
        if (mode_ == ViewMode::Month || pos.y() < g.timeArea.top())
            return QDateTime(c.day, QTime(0, 0));
        // With hours from 8 and 40 pixels an hour, a point 65 pixels down is 9.625 hours or 577
        // minutes, rounded down to 570, that is 9:30.
        const double hours = firstHour_ + (pos.y() - c.rect.top()) / g.hourHeight;
        int minutes = int(hours * 60);
        minutes -= minutes % kSnapMinutes;
        return QDateTime(c.day, QTime(0, 0)).addSecs(qint64(std::clamp(minutes, 0, 24 * 60 - 1)) * 60);
    }
    return {};
}

void SchedulerView::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    const int key = eventAt(pos);
    dragged_ = false;
    dragKey_ = 0;
    if (key) {
        const bool toggle = e->modifiers() & Qt::ControlModifier;
        const bool isSelected = std::find(selected_.begin(), selected_.end(), key) != selected_.end();
        // A Ctrl-click on a selected event takes it out of the selection and starts no drag.
        if (toggle && isSelected) {
            std::erase(selected_, key);
            update();
            emit selectionChanged();
            return;
        }
        // A plain press on an already selected event leaves a multiple selection as it is.
        if (!isSelected || toggle)
            selectEvent(key, toggle);
        dragKey_ = key;
        dragFrom_ = pos;
        resizing_ = false;
        if (mode_ != ViewMode::Month)
            for (const Placed& pl : place(geometry(rect())))
                if (pl.key == key && pl.rect.contains(pos) && pos.y() >= pl.rect.bottom() - kDragDistance
                    && !inAllDayRow(*eventByKey(key)))
                    resizing_ = true;
        return;
    }
    int res = 0;
    const QDateTime t = timeAt(pos, &res);
    selected_.clear();
    if (t.isValid()) {
        // A month cell or the all-day row yields midnight and selects up to the next one; a press
        // at 9:40 in the time grid selects 9:30 to 10:00.
        const bool wholeDay = mode_ == ViewMode::Month || t.time() == QTime(0, 0);
        selectRange(t, wholeDay ? t.addDays(1) : t.addSecs(30 * 60), res);
    }
    update();
    emit selectionChanged();
}

void SchedulerView::mouseMoveEvent(QMouseEvent* e)
{
    // Once set, dragged_ stays set even if the mouse returns to where it started. The event is not
    // redrawn during the drag; only the cursor changes.
    if (dragKey_ && (e->position().toPoint() - dragFrom_).manhattanLength() > kDragDistance) {
        dragged_ = true;
        setCursor(resizing_ ? Qt::SizeVerCursor : Qt::SizeAllCursor);
    }
}

void SchedulerView::mouseReleaseEvent(QMouseEvent* e)
{
    // The drag state is copied and cleared before any return or signal, so code reacting to
    // eventMoved finds no drag in progress.
    const int key = dragKey_;
    const bool moved = dragged_;
    dragKey_ = 0;
    dragged_ = false;
    unsetCursor();
    if (!key || !moved)
        return;
    // Looked up again because the events may have been replaced during the drag.
    const Event* ev = eventByKey(key);
    if (!ev)
        return;
    int res0 = 0, res1 = 0;
    const QDateTime from = timeAt(dragFrom_, &res0), to = timeAt(e->position().toPoint(), &res1);
    if (!from.isValid() || !to.isValid())
        return;
    // The shift is the difference of two snapped times, so an event keeps its own offset from the
    // grid: grabbed at 9:40 (9:30) and dropped at 11:05 (11:00), 9:10-10:00 becomes 10:40-11:30.
    qint64 delta = from.secsTo(to);
    if (mode_ == ViewMode::Month)
        delta = qint64(from.date().daysTo(to.date())) * 24 * 3600;
    if (delta == 0 && res0 == res1)
        return;
    // An unset canMove allows the change. It is asked only at the drop, for moves and resizes
    // alike.
    if (canMove && !canMove(*ev))
        return;
    QDateTime start = ev->start, finish = ev->finish;
    if (resizing_) {
        // Dragging the end above the start leaves 15 minutes: 9:00-10:00 pulled up by 2 hours
        // becomes 9:00-9:15.
        finish = std::max(finish.addSecs(delta), start.addSecs(kSnapMinutes * 60));
    } else {
        start = start.addSecs(delta);
        finish = finish.addSecs(delta);
    }
    // The resource changes only when the drop column belongs to a particular calendar.
    const int resource = grouping_ == Grouping::None || res1 == 0 ? ev->resourceId : res1;
    emit eventMoved(key, start, finish, resource);
}

void SchedulerView::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int key = eventAt(e->position().toPoint());
    if (key) {
        // Selected before the signal, so a receiver already finds this event as the selection.
        selectEvent(key);
        emit eventDoubleClicked(key);
    } else {
        // The signal carries no time; the first press of the double click has already put the
        // range under the mouse through selectRange().
        emit emptyDoubleClicked();
    }
}

void SchedulerView::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete && !selected_.empty()) {
        // Only a request: the events stay until the owner passes a new list. Other keys, and
        // Delete without a selection, go on to QWidget.
        emit deleteRequested();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SchedulerView::contextMenuEvent(QContextMenuEvent* e)
{
    const int key = eventAt(e->pos());
    // A right click on an unselected event selects it alone, while one inside a multiple selection
    // keeps that selection for the menu's commands.
    if (key && std::find(selected_.begin(), selected_.end(), key) == selected_.end())
        selectEvent(key);
    emit contextMenuAt(e->globalPos(), key);
}

} // namespace ui::schedule
