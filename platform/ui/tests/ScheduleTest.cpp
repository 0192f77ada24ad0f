// The scheduler offscreen: the periods of the views, where events sit and how they share
// a column, selection, drag with its veto, the navigator's selection, and the pictures and
// the PDF of the four views.
#include "platform/ui/schedule/DateNavigator.h"
#include "platform/ui/schedule/SchedulePrint.h"
#include "platform/ui/schedule/SchedulerView.h"

#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace ui::schedule;

// The texts carry no zone, so they are read as local time. A text that is not ISO gives an invalid
// QDateTime and no error.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Here the subfolder is added to the value of the variable too, not only to the temp folder.
QString outputFolder()
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath()) + QStringLiteral("/schedule");
    QDir().mkpath(dir);
    return dir;
}

// sendEvent delivers both events before it returns, so the caller can check the result at once. As
// Qt does it, the release names the left button as its cause but no longer lists it among the
// buttons held.
void click(QWidget& w, const QPoint& p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent press(QEvent::MouseButtonPress, p, w.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(&w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w.mapToGlobal(p), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(&w, &release);
}

// A single move event covers the whole way. It has no causing button but lists the left one as
// held, which is how a widget tells dragging from mere hovering.
void drag(QWidget& w, const QPoint& from, const QPoint& to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, w.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &press);
    QMouseEvent move(QEvent::MouseMove, to, w.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, w.mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&w, &release);
}

class Scheduler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(1000, 620);
        view.setResources({ { -1000, QStringLiteral("Alle Benutzer") }, { 901, QStringLiteral("Eva Eigner") } });
        // Events 1 and 2 overlap from 10:00 to 10:30. Event 3 lasts all day and ends at midnight
        // of the following day, event 4 takes only a quarter of an hour, and event 5 lies in the
        // week after the others and has no colour of its own.
        view.setEvents({
            { 1, 901, at("2026-12-14T09:00:00"), at("2026-12-14T10:30:00"), QStringLiteral("Besprechung Vertrieb"),
                QStringLiteral("Raum 2"), QColor(0xFC, 0x96, 0x84) },
            { 2, 901, at("2026-12-14T10:00:00"), at("2026-12-14T11:00:00"), QStringLiteral("Telefonat Kunde"), {},
                QColor(0xE4, 0xE6, 0xD4) },
            { 3, -1000, at("2026-12-16T00:00:00"), at("2026-12-17T00:00:00"), QStringLiteral("Messe Leipzig"), {},
                QColor(0xD4, 0xCE, 0x84), true },
            { 4, -1000, at("2026-12-17T14:00:00"), at("2026-12-17T14:15:00"), QStringLiteral("RE. 1001 an Muster GmbH"),
                {}, QColor(0x84, 0x9E, 0xE4) },
            { 5, 901, at("2026-12-22T08:00:00"), at("2026-12-22T09:00:00"), QStringLiteral("Inventur"), {}, {} },
        });
        view.setDate(QDate(2026, 12, 15));
    }

    // An event that is not shown has an empty rectangle and gives (-1, -1). The tests therefore
    // read a negative x as hidden and any other as visible.
    QPoint centreOf(int key)
    {
        const QRect r = view.eventRect(key);
        return r.isEmpty() ? QPoint(-1, -1) : r.center();
    }

    SchedulerView view;
};

TEST_F(Scheduler, PeriodsOfTheViews)
{
    const QDate tue(2026, 12, 15);
    struct Case
    {
        ViewMode mode;
        QDate first, last;
    } cases[] = {
        { ViewMode::Day, tue, tue },
        { ViewMode::WorkWeek, QDate(2026, 12, 14), QDate(2026, 12, 18) },
        { ViewMode::Week, QDate(2026, 12, 14), QDate(2026, 12, 20) },
        { ViewMode::Month, QDate(2026, 11, 30), QDate(2027, 1, 3) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstDayOf(c.mode, tue), c.first) << int(c.mode);
        EXPECT_EQ(lastDayOf(c.mode, tue), c.last) << int(c.mode);
    }
}

TEST_F(Scheduler, OverlappingEventsShareTheColumnAndHiddenCalendarsVanish)
{
    view.setViewMode(ViewMode::WorkWeek);
    const QPoint a = centreOf(1), b = centreOf(2);
    ASSERT_GE(a.x(), 0);
    ASSERT_GE(b.x(), 0);
    EXPECT_LT(a.x(), b.x()) << "two overlapping events lie side by side";
    EXPECT_GE(centreOf(3).x(), 0) << "the all-day event is shown";
    EXPECT_LT(centreOf(5).x(), 0) << "next week's event is not in this week";

    // Hides the calendar of event 1; event 4 belongs to -1000 and has to stay.
    view.setResourceVisible(901, false);
    EXPECT_LT(centreOf(1).x(), 0);
    EXPECT_GE(centreOf(4).x(), 0);

    // side by side: each calendar has its own columns, the event in its calendar's
    view.setResourceVisible(901, true);
    view.setGrouping(Grouping::ByResource);
    int res = 0;
    // Only the calendar that timeAt writes to res is of interest here; the time it returns is
    // dropped.
    view.timeAt(centreOf(1), &res);
    EXPECT_EQ(res, 901);
    view.timeAt(centreOf(4), &res);
    EXPECT_EQ(res, -1000);
}

TEST_F(Scheduler, ClickSelectsAndDragAsksTheVeto)
{
    view.setViewMode(ViewMode::Week);
    struct Move
    {
        int key;
        QDateTime start, finish;
    };
    std::vector<Move> moved;
    QObject::connect(&view, &SchedulerView::eventMoved, [&](int key, const QDateTime& s, const QDateTime& f, int) {
        moved.push_back({ key, s, f });
    });
    const QPoint p = centreOf(4);
    ASSERT_GE(p.x(), 0);
    click(view, p);
    EXPECT_EQ(view.selectedKeys(), std::vector<int> { 4 });
    click(view, centreOf(1), Qt::ControlModifier);
    // The keys come in the order of the clicks, not sorted.
    EXPECT_EQ(view.selectedKeys(), (std::vector<int> { 4, 1 }));

    bool asked = false;
    // The veto stays installed for both drags: it refuses event 4 and lets event 1 through. It
    // refers to the local flag, so it may be called only while this test runs.
    view.canMove = [&](const Event& e) {
        asked = true;
        return e.key != 4;
    };
    drag(view, p, p + QPoint(0, 60));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(moved.empty()) << "the veto keeps the event";

    const QPoint q = centreOf(1);
    // The drag goes straight down, so the event gets a later time on the same day. The distance in
    // pixels need not be a whole step: the new start is rounded to a quarter of an hour, and the
    // end follows at the old length of 90 minutes.
    drag(view, q, q + QPoint(0, 80));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].key, 1);
    const QDateTime start = moved[0].start, finish = moved[0].finish;
    EXPECT_GT(start, at("2026-12-14T09:00:00"));
    EXPECT_EQ(start.secsTo(finish), 90 * 60) << "a move keeps the length";
    EXPECT_EQ(start.time().minute() % 15, 0);

    // an empty place selects a time range and no event
    click(view, QPoint(view.width() - 20, view.height() - 20));
    EXPECT_TRUE(view.selectedKeys().empty());
    EXPECT_TRUE(view.selectionStart().isValid());
    EXPECT_EQ(view.selectionStart().date(), QDate(2026, 12, 20));
}

TEST(DateNavigatorTest, DragSelectsARunOfDaysAndArrowsChangeTheMonth)
{
    DateNavigator nav;
    nav.resize(210, 170);
    nav.setMonth(QDate(2026, 12, 1));
    EXPECT_EQ(nav.firstDate(), QDate(2026, 11, 30));
    int selections = 0;
    std::vector<QDate> periods;
    // Connected after setMonth, so only what the mouse causes below is counted.
    QObject::connect(&nav, &DateNavigator::selectionChanged, [&](const QDate&, const QDate&) { ++selections; });
    QObject::connect(&nav, &DateNavigator::periodChanged, [&](const QDate& d) { periods.push_back(d); });
    QPoint from, to;
    // Looks for the first pixel of each of the two days instead of assuming the size of a cell.
    // The 3 pixels added lead away from the edge into the cell. A null point means not found yet.
    for (int y = 0; y < nav.height(); ++y)
        for (int x = 0; x < nav.width(); ++x) {
            if (from.isNull() && nav.dateAt({ x, y }) == QDate(2026, 12, 14))
                from = { x + 3, y + 3 };
            if (to.isNull() && nav.dateAt({ x, y }) == QDate(2026, 12, 18))
                to = { x + 3, y + 3 };
        }
    drag(nav, from, to);
    // Press, move and release together have to give one signal, not one for each event.
    ASSERT_EQ(selections, 1);
    EXPECT_EQ(nav.selectionFirst(), QDate(2026, 12, 14));
    EXPECT_EQ(nav.selectionLast(), QDate(2026, 12, 18));
    // The upper left corner holds the arrow to the previous month.
    click(nav, { 5, 5 });
    ASSERT_EQ(periods.size(), 1u);
    EXPECT_EQ(nav.month(), QDate(2026, 11, 1));
    // The signal carries the first day shown, not the first of the month. 1 November 2026 is a
    // Sunday, so its week begins on Monday, 26 October.
    EXPECT_EQ(periods[0], QDate(2026, 10, 26));
}

TEST_F(Scheduler, PicturesAndPdfOfTheViews)
{
    const QString dir = outputFolder();
    const std::pair<ViewMode, const char*> views[] = { { ViewMode::Day, "day" }, { ViewMode::WorkWeek, "workweek" },
        { ViewMode::Week, "week" }, { ViewMode::Month, "month" } };
    view.setDate(QDate(2026, 12, 14));
    for (const auto& [mode, name] : views) {
        view.setViewMode(mode);
        EXPECT_TRUE(view.grab().save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(name))));
    }
    view.setViewMode(ViewMode::Week);
    view.setGrouping(Grouping::ByDate);
    EXPECT_TRUE(view.grab().save(dir + QStringLiteral("/week-bydate.png")));
    view.setGrouping(Grouping::ByResource);
    EXPECT_TRUE(view.grab().save(dir + QStringLiteral("/week-byresource.png")));

    // Back to no grouping before the print, since the pictures above left the view grouped by
    // calendar.
    view.setGrouping(Grouping::None);
    const QString pdf = dir + QStringLiteral("/week.pdf");
    ASSERT_TRUE(printScheduleToPdf(view, { QStringLiteral("Kalender"), view.firstDay(), view.lastDay() }, pdf));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { pdf });
    // waitForFinished also returns false when the program could not be started. The test is then
    // skipped from here on, but the pictures and the writing of the PDF have been checked already.
    if (!info.waitForFinished(10000))
        GTEST_SKIP() << "pdfinfo is not installed";
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    // The line break in the pattern makes it exactly one page; without it 10 or 12 would match
    // too.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages: +1\\n")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("842 x 595 pts (A4)"))) << out.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    ASSERT_TRUE(text.waitForFinished(120000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains(QStringLiteral("Messe Leipzig"))) << words.toStdString();
    // Looks only for the beginning of the caption, so a line break before its last word does no
    // harm.
    EXPECT_TRUE(words.contains(QStringLiteral("RE. 1001 an Muster"))) << words.toStdString();
}

} // namespace
