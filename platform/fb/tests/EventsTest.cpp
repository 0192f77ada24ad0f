// Database events reach the main thread; nothing arrives after unregistering.
#include "platform/fb/Events.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Statement.h"
#include "platform/fb/testing/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Processes the calling thread's Qt events until done() holds or ms milliseconds have passed. It
// doesn't report which of the two ended it, so callers check the result themselves. A predicate
// that stays false makes it a plain wait during which late events can still arrive.
void pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// The trigger turns each insert by writer into one event. Firebird delivers events on commit, so
// the inserts rely on auto-commit to reach listener.
void eventsRoundTrip(fb::Connection& listener, fb::Connection& writer)
{
    fb::Script s(writer);
    s.setSql(R"(create table BAS_CUSTOMERS (ID integer);
commit;
set term ^ ;
create trigger BAS_CUSTOMERS_AI for BAS_CUSTOMERS after insert as
begin
  post_event 'BAS_CUSTOMERS';
end^
set term ; ^
commit;)");
    s.execute();

    fb::Events ev(listener);
    std::vector<std::pair<QString, int>> got;
    Qt::HANDLE mainThread = QThread::currentThreadId();
    bool onMain = true;
    ev.onEventAlert = [&](const QString& name, int count) {
        got.emplace_back(name, count);
        // Once an alert has come on another thread this stays false, whatever thread later ones
        // use.
        onMain = onMain && QThread::currentThreadId() == mainThread;
    };
    ev.setEvents({ "BAS_CUSTOMERS", "MOV_ORDERS" });
    ev.registerEvents();
    EXPECT_TRUE(ev.registered());

    // posted at once after the registration, before the main thread has seen the server's
    // first answer: it is reported, and the registration itself is not
    fb::Statement ins(writer);
    ins.setSql("insert into BAS_CUSTOMERS values (1)");
    ins.execute(); // auto-commit
    pumpUntil([&] { return !got.empty(); }, 10000);
    // Waits on after the first alert, so that a surplus one would show up in the size check below.
    pumpUntil([] { return false; }, 100);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, QString("BAS_CUSTOMERS"));
    EXPECT_EQ(got[0].second, 1);
    EXPECT_TRUE(onMain);

    // re-armed: a second delivery
    ins.execute();
    ins.execute();
    // Sums the counts instead of the alerts, since two quick commits may be reported together: 1,
    // 1, 1 and 1, 2 both give 3.
    auto total = [&] {
        int n = 0;
        for (auto& g : got)
            n += g.second;
        return n;
    };
    pumpUntil([&] { return total() >= 3; }, 10000);
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(total(), 3);

    ev.unregisterEvents();
    EXPECT_FALSE(ev.registered());
    const size_t before = got.size();
    // The trigger still posts here, so an unchanged size after the wait shows that unregistering
    // stopped the delivery.
    ins.execute();
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(got.size(), before);
}

TEST(FbEvents, EmbeddedReachMainThread)
{
    testing_support::TestDatabase db;
    auto a = db.connect();
    auto b = db.connect();
    eventsRoundTrip(*a, *b);
}

TEST(FbEvents, ServerReachMainThread)
{
    if (!testing_support::serverConfigured())
        GTEST_SKIP() << testing_support::noServerMessage();
    testing_support::ServerTestDatabase db;
    auto a = db.connect();
    auto b = db.connect();
    eventsRoundTrip(*a, *b);
}

TEST(FbEvents, DisconnectUnregisters)
{
    testing_support::TestDatabase db;
    auto a = db.connect();
    fb::Events ev(*a);
    ev.setEvents({ "X" });
    ev.registerEvents();
    bool before = false;
    // Samples the state while the disconnect is under way. As before starts false, the check also
    // fails if this handler is not called.
    a->beforeDisconnect = [&](fb::Connection&) { before = ev.eventsPending(); };
    a->disconnect();
    EXPECT_TRUE(before);
    EXPECT_FALSE(ev.registered());
}

} // namespace
