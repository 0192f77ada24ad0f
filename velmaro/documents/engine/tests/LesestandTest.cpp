// The fingerprint of a kept read: a check tells every change another workstation committed to
// the rows read (also one a plain count, the highest record version or a plain sum of versions
// would miss) and none that leaves them as they were.
#include "velmaro/documents/engine/testing/KopfTest.h"
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <functional>
#include <map>
#include <string>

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

// The rows of the header lookups (customer, terms, clerk, country ...) stay from one document
// transaction to the next behind the same check: the next invoice after a commit has what
// another workstation committed to a row kept (changed, deleted, or inserted under a key that
// found nothing), and rows unchanged are only checked, not read again.
class LesestandKopfTest : public KopfTest
{
};

TEST_F(LesestandKopfTest, KeptLookupRowsFollowWhatAnotherWorkstationCommitted)
{
    TDataModuleVorgaenge& e = engine();
    const std::vector<std::string> tabellen { "BAS_EMPLOYEES", "SUP_COUNTRIES" };
    struct Fall
    {
        const char* name;
        const char* aenderung; // committed by another workstation after the last invoice
        // How often the engine passes over the row of a lookup's table in the invoice: once
        // for a first read or for the check alone, twice for the check and a read after a
        // change. (Not counted where the rows read include a deleted version.)
        std::map<std::string, int> durchgaenge;
        std::vector<Soll> soll;
    };
    const std::vector<Fall> faelle {
        // (the customer's country has no row yet: nothing to pass over)
        { "first invoice", "", { { "BAS_EMPLOYEES", 1 }, { "SUP_COUNTRIES", 0 } },
            { { "EMPLNAME1", "Muster" }, { "NAME1", "Kunde Buchhaltung" }, { "PAYDAYS", 30 }, { "COUNTRY", "A" } } },
        { "nothing changed: checked only", "", { { "BAS_EMPLOYEES", 1 }, { "SUP_COUNTRIES", 0 } },
            { { "EMPLNAME1", "Muster" }, { "NAME1", "Kunde Buchhaltung" }, { "PAYDAYS", 30 } } },
        { "the customer updated", "update BAS_CUSTOMERS set INVNAME1 = 'Neue Buchhaltung' where ID = 501;",
            { { "BAS_EMPLOYEES", 1 } }, { { "NAME1", "Neue Buchhaltung" }, { "EMPLNAME1", "Muster" } } },
        { "the customer's term updated", "update SUP_PAYCONDITIONS set PAYDAYS = 45 where ID = 12;",
            { { "BAS_EMPLOYEES", 1 } }, { { "PAYDAYS", 45 }, { "NAME1", "Neue Buchhaltung" } } },
        { "the clerk deleted", "delete from BAS_EMPLOYEES where ID = 7;", {},
            { { "EMPLNAME1", QVariant() }, { "PAYDAYS", 45 } } },
        { "a clerk inserted under the key that found nothing",
            "insert into BAS_EMPLOYEES (ID, ADDRESS, NAME1, NAME2) values (7, 'Herr', 'Neu', 'Norbert');", {},
            { { "EMPLNAME1", "Neu" }, { "EMPLADDR", "Herr" } } },
        // the country is looked up by its code, a text: the check finds it by a quoted literal
        // (the check of the old code, which found nothing, and the read of the new one)
        { "a country whose code has a quote",
            "insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9901, 'Q''X', 'Quux');"
            "update BAS_CUSTOMERS set INVCOUNTRY = 'Q''X' where ID = 501;",
            { { "BAS_EMPLOYEES", 1 }, { "SUP_COUNTRIES", 1 } }, { { "COUNTRY", "Q'X" }, { "EMPLNAME1", "Neu" } } },
        { "nothing changed: the country checked only", "", { { "BAS_EMPLOYEES", 1 }, { "SUP_COUNTRIES", 1 } },
            { { "COUNTRY", "Q'X" } } },
        { "the country updated", "update SUP_COUNTRIES set COUNTRY = 'Quuux' where ID = 9901;",
            { { "BAS_EMPLOYEES", 1 }, { "SUP_COUNTRIES", 2 } }, { { "COUNTRY", "Q'X" } } },
        { "nothing changed after all that", "", { { "BAS_EMPLOYEES", 1 }, { "SUP_COUNTRIES", 1 } },
            { { "EMPLNAME1", "Neu" }, { "NAME1", "Neue Buchhaltung" }, { "PAYDAYS", 45 } } },
    };
    // what one pass over the row of each table counts (its indexes take part), from the first
    // case that passes over it once
    std::map<std::string, qint64> einheit;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        if (*f.aenderung)
            sql(QString::fromUtf8(f.aenderung));
        std::map<std::string, qint64> vorher;
        for (const std::string& t : tabellen)
            vorher[t] = zeilenGelesen(e.Verbindung(), t.c_str());
        oeffnen(vaRechnung, e.IBOQueryMOV_INVOICES);
        ASSERT_EQ(e.StandardwerteSetzen_Rechnung(501), 1);
        for (const auto& [t, n] : f.durchgaenge) {
            SCOPED_TRACE(t);
            const qint64 gelesen = zeilenGelesen(e.Verbindung(), t.c_str()) - vorher[t];
            if (n == 0) {
                EXPECT_EQ(gelesen, 0);
                continue;
            }
            if (!einheit.contains(t)) {
                ASSERT_EQ(n, 1);
                einheit[t] = gelesen;
                EXPECT_GT(gelesen, 0);
            }
            EXPECT_EQ(gelesen, n * einheit.at(t));
        }
        const int id = e.IBOQueryMOV_INVOICES.fieldByName(QStringLiteral("ID")).asInteger();
        e.IB_TransactionVorgang.commit();
        pruefen(KopfTest::zeile(QStringLiteral("select * from MOV_INVOICES where ID = %1").arg(id)), f.soll);
    }
    // the lookups follow the last invoice with what it was made of
    EXPECT_EQ(e.IBOTableSUP_COUNTRIES.fieldByName(QStringLiteral("COUNTRY")).asString(), QStringLiteral("Quuux"));
}
