// The fingerprint of a kept read: a check tells every change another workstation committed to
// the rows read (also one a plain count, the highest record version or a plain sum of versions
// would miss) and none that leaves them as they were.
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <functional>

using namespace vorgang_test;

namespace {

constexpr int Gruppe = 1;
const QString Bedingung = QStringLiteral("ID in (9001, 9002, 9003)");

// a transaction of another workstation, read committed as the program's writes are
struct Fremd
{
    explicit Fremd(fb::Connection& c)
        : transaktion(c)
    {
        transaktion.start();
    }
    void sql(const QString& text)
    {
        fb::Statement s(transaktion.connection(), &transaktion);
        s.setSql(text);
        s.execute();
    }
    qint64 nummer()
    {
        fb::Statement s(transaktion.connection(), &transaktion);
        s.setSql(QStringLiteral("select CURRENT_TRANSACTION from RDB$DATABASE"));
        s.execute();
        return s.fields(0).asInt64();
    }
    fb::Transaction transaktion;
};

} // namespace

class LesestandTest : public VorgangTest
{
protected:
    // the rows the read selects, as the check sees them: fingerprint noted with the read
    void lesen(TLesestand& stand)
    {
        fb::Cursor c(engine().Verbindung());
        c.setSql(QStringLiteral("select ID, OPTIONVALUE, %1 from SYS_OPTIONS where %2")
                     .arg(TLesestand::spalten(QStringLiteral("ID")), Bedingung));
        TLesestand::Abdruck abdruck;
        for (c.open(); !c.eof(); c.next())
            TLesestand::zaehlen(abdruck, c);
        c.close();
        stand.merken(Gruppe, QStringLiteral("SYS_OPTIONS"), QStringLiteral("ID"), Bedingung, abdruck);
    }
    qint64 version(int id) const
    {
        return wert(QStringLiteral("select RDB$RECORD_VERSION from SYS_OPTIONS where ID = %1").arg(id)).toLongLong();
    }
};

TEST_F(LesestandTest, ACheckTellsEveryCommittedChangeOfTheRowsRead)
{
    std::unique_ptr<fb::Connection> zweite = zweiteVerbindung();
    struct Fall
    {
        const char* name;
        // runs before the read and after it, with a transaction of the other workstation
        // started before the read (it has the lower number)
        std::function<void(Fremd&aelter)> vorher, nachher;
        bool geaendert;
    };
    auto schreiben = [&](const QString& text) {
        Fremd t(*zweite);
        t.sql(text);
        t.transaktion.commit();
    };
    const std::vector<Fall> faelle {
        { "nothing changed", [](Fremd&) {}, [](Fremd&) {}, false },
        { "a row read updated", [](Fremd&) {},
            [&](Fremd&) { schreiben(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'x' where ID = 9001")); },
            true },
        { "the same value written again", [](Fremd&) {},
            [&](Fremd&) { schreiben(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'a' where ID = 9001")); },
            true },
        { "a row inserted under the condition", [](Fremd&) {},
            [&](Fremd&) { schreiben(QStringLiteral("insert into SYS_OPTIONS (ID, OPTIONVALUE) values (9003, 'c')")); },
            true },
        { "a row inserted elsewhere", [](Fremd&) {},
            [&](Fremd&) { schreiben(QStringLiteral("insert into SYS_OPTIONS (ID, OPTIONVALUE) values (9004, 'd')")); },
            false },
        { "a row read deleted", [](Fremd&) {},
            [&](Fremd&) { schreiben(QStringLiteral("delete from SYS_OPTIONS where ID = 9002")); }, true },
        { "one row deleted and another inserted", [](Fremd&) {},
            [&](Fremd&) {
                schreiben(QStringLiteral("delete from SYS_OPTIONS where ID = 9002;"));
                schreiben(QStringLiteral("insert into SYS_OPTIONS (ID, OPTIONVALUE) values (9003, 'b')"));
            },
            true },
        // the highest version stays that of the newer writer
        { "an older transaction commits after a newer one",
            [&](Fremd&) { schreiben(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'n' where ID = 9002")); },
            [](Fremd& aelter) {
                aelter.sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'o' where ID = 9001"));
                aelter.transaktion.commit();
            },
            true },
        // Row 9001 goes back from version t1 to the older a, row 9002 forward from v2 to a
        // number b taken so that b - v2 = t1 - a: the plain sum of versions stays.
        { "two updates whose versions cancel out in a plain sum",
            [&](Fremd&) {
                // numbers to spare between the older transaction and the write of row 9002
                for (int i = 0; i < 50; ++i)
                    Fremd(*zweite).transaktion.commit();
                schreiben(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'b2' where ID = 9002"));
                schreiben(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'a2' where ID = 9001"));
            },
            [&](Fremd& aelter) {
                const qint64 a = aelter.nummer(), t1 = version(9001), v2 = version(9002);
                ASSERT_LT(a, v2);
                aelter.sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'a3' where ID = 9001"));
                aelter.transaktion.commit();
                const qint64 b = v2 + t1 - a;
                for (;;) {
                    Fremd t(*zweite);
                    if (t.nummer() == b) {
                        t.sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = 'b3' where ID = 9002"));
                        t.transaktion.commit();
                        break;
                    }
                    ASSERT_LT(t.nummer(), b);
                    t.transaktion.commit();
                }
                ASSERT_EQ(version(9001) + version(9002), t1 + v2);
            },
            true },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        sql(QStringLiteral("delete from SYS_OPTIONS where ID between 9001 and 9004;"
                           "insert into SYS_OPTIONS (ID, OPTIONVALUE) values (9001, 'a');"
                           "insert into SYS_OPTIONS (ID, OPTIONVALUE) values (9002, 'b');"));
        Fremd aelter(*zweite);
        f.vorher(aelter);
        TLesestand stand(engine().Verbindung());
        lesen(stand);
        f.nachher(aelter);
        if (aelter.transaktion.started())
            aelter.transaktion.commit();
        EXPECT_EQ(stand.pruefen().contains(Gruppe), f.geaendert);
        // what a check found changed is forgotten; read again, it counts as it is
        lesen(stand);
        EXPECT_TRUE(stand.pruefen().empty());
    }
}
