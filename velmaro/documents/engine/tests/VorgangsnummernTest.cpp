// Document numbers: the four schemes with an injected date and start-up year, range-full
// messages, duplicates, the copy of a changed number into the lines and the renumbering of a
// number another workstation took meanwhile.
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <functional>

using namespace vorgang_test;

namespace {

// one document kind: its options, table and next-number routine
struct Art
{
    const char* nomen;
    // IDs of the three settings behind a kind: the numbering scheme, the start value and the
    // number of digits. They are keys of SYS_OPTIONS rows: 38, the start value of Rechnung, is the
    // row the options test below changes directly by SQL.
    int schemaOption, startOption, stellenOption;
    // Quotes and orders share MOV_ORDERS, so emptying one of these two kinds removes the other as
    // well.
    const char* leeren; // removes every document of the kind
    // Filled by two chained arg calls. Each call replaces the lowest marker still present, so the
    // ID has to be passed before the number.
    const char* einfuegen; // %1 ID, %2 number
    // A pointer to member lets one table of cases drive all five routines through
    // (e.*art.naechste)(id). The argument is the ID of the document whose own number is to be
    // ignored, or 0 if there is none.
    int (TDataModuleVorgaenge::*naechste)(int);
};

// ORDERTYPE 1 marks a quote. The row must carry it, because the number search tells the two kinds
// in this table apart by that column.
const Art Angebot { "Angebote", 27, 29, 39, "delete from MOV_ORDERS;",
    "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (%1, %2, 1, '2004-01-01', "
    "'2004-01-01 10:00');",
    &TDataModuleVorgaenge::NaechsteAngebotsnummerErmitteln };
// The same table as for quotes, but with ORDERTYPE 2.
const Art Auftrag { "Aufträge", 30, 32, 41, "delete from MOV_ORDERS;",
    "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (%1, %2, 2, '2004-01-01', "
    "'2004-01-01 10:00');",
    &TDataModuleVorgaenge::NaechsteAuftragsnummerErmitteln };
const Art Lieferschein { "Lieferscheine", 33, 35, 43, "delete from MOV_DELIVERIES;",
    "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE) values (%1, %2, '2004-01-01', '2004-01-01 10:00');",
    &TDataModuleVorgaenge::NaechsteLieferscheinnummerErmitteln };
const Art Rechnung { "Rechnungen", 36, 38, 45, "delete from MOV_INVOICES;",
    "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE) values (%1, %2, '2004-01-01', '2004-01-01 10:00');",
    &TDataModuleVorgaenge::NaechsteRechnungsnummerErmitteln };
const Art Bestellung { "Bestellungen", 3, 4, 5, "delete from MOV_PURCHASE;",
    "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, EDITDATE) values (%1, %2, '2004-01-01', '2004-01-01 "
    "10:00');",
    &TDataModuleVorgaenge::NaechsteBestellnummerErmitteln };

// Builds the expected message from the scheme. A full year range leaves just the change to running
// numbers as advice, a full day range (3) also offers to go on tomorrow, and the remaining branch,
// used for the month scheme 4, offers next month.
QString vollText(int schema, const char* nomen)
{
    // The kind's name contains umlauts ("Aufträge") and is a narrow literal, so it has to be
    // decoded as UTF-8 before it is joined to the text.
    const QString rat = QStringLiteral("Um weitere ") + QString::fromUtf8(nomen)
        + QStringLiteral(" erfassen zu können, müssen Sie ")
        + (schema == 2 ? QStringLiteral("die einfache fortlaufende Nummerierung wählen.")
                : schema == 3
                ? QStringLiteral("entweder die einfache fortlaufende Nummerierung wählen oder morgen weitermachen.")
                : QStringLiteral(
                    "entweder die einfache fortlaufende Nummerierung wählen oder nächsten Monat weitermachen."));
    return QStringLiteral("Maximale Zahl für diesen Nummernkreis ist erreicht worden!\r\n\r\n") + rat;
}

} // namespace

class VorgangsnummernTest : public VorgangTest
{
};

// The cases run in sequence on one engine, which remembers the highest number it has found. The
// order of the rows is therefore part of the test: the case with 1002 checks something only
// because 1004 came before it.
TEST_F(VorgangsnummernTest, NextNumberPerSchemeAndKind)
{
    struct Fall
    {
        const char* name;
        const Art& art;
        const char* schema; // option text
        const char* start;
        const char* stellen;
        QDate heute;
        std::vector<std::pair<int, int>> vorhanden; // ID, number
        // A document that is being renumbered must not count its own number. With 1006 on ID 11
        // and 1005 on ID 12, leaving out 11 makes 1005 the highest, so the result is 1006 again
        // and not 1007.
        int ohneID; // the document being numbered
        int erwartet;
        // When set, the routine must return NummernkreisVoll and show exactly the scripted
        // warning.
        bool voll; // the range-full message is shown
        // Further SQL appended after the generated rows. The orders case uses it to add a quote
        // numbered 900, which must not lift the next order number above 41.
        const char* zusatz = ""; // further rows
    };
    const QDate tag(2004, 2, 18);
    // The prefix is part of the number. Year scheme with four digits: 2004 and 0119 give 20040119,
    // next 20040120, full at 20049999; with six digits it is full at 2004999999, which still fits
    // a 32-bit int. Day scheme: 20040218 and 03 give 2004021803, next 2004021804, full at
    // 2004021899, so two digits count although the option says 4. Month scheme: 200402 and 0119
    // give 2004020119, next 2004020120.
    const std::vector<Fall> faelle {
        { "running, none yet: the start value", Angebot, "1", "1000", "4", tag, {}, 0, 1000, false },
        { "running after the highest", Angebot, "1", "1000", "4", tag, { { 11, 1004 } }, 0, 1005, false },
        // the engine looks from the highest number it found before; that one is gone now
        { "running after the highest was deleted", Angebot, "1", "1000", "4", tag, { { 11, 1002 } }, 0, 1003, false },
        { "running below the start value", Angebot, "1", "1000", "4", tag, { { 11, 500 } }, 0, 1000, false },
        { "own number left out", Angebot, "1", "1000", "4", tag, { { 11, 1006 }, { 12, 1005 } }, 11, 1006, false },
        { "orders apart from quotes", Auftrag, "1", "0", "4", tag, { { 11, 40 } }, 0, 41, false,
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (12, 900, 1, '2004-01-01', "
            "'2004-01-01 10:00');" },
        { "unreadable start value", Rechnung, "1", "x", "4", tag, { { 11, 7 } }, 0, 8, false },
        { "year, first of the year", Auftrag, "2", "0", "4", tag, { { 11, 20031234 } }, 0, 20040001, false },
        { "year, the 120th", Auftrag, "2", "0", "4", tag, { { 11, 20040119 } }, 0, 20040120, false },
        { "year, range full", Angebot, "2", "0", "4", tag, { { 11, 20049999 } }, 0, NummernkreisVoll, true },
        { "year, six digits", Bestellung, "2", "0", "6", tag, { { 11, 2004999998 } }, 0, 2004999999, false },
        { "year, six digits full", Bestellung, "2", "0", "6", tag, { { 11, 2004999999 } }, 0, NummernkreisVoll, true },
        { "year, unreadable digits", Lieferschein, "2", "0", "", tag, { { 11, 20040005 } }, 0, 20040006, false },
        { "day, the fourth", Lieferschein, "3", "0", "4", tag, { { 11, 2004021803 } }, 0, 2004021804, false },
        { "day, after the highest was deleted", Lieferschein, "3", "0", "4", tag, { { 11, 2004021801 } }, 0, 2004021802,
            false },
        { "day, next day restarts", Lieferschein, "3", "0", "4", QDate(2004, 2, 19), { { 11, 2004021803 } }, 0,
            2004021901, false },
        { "day, range full", Lieferschein, "3", "0", "4", tag, { { 11, 2004021899 } }, 0, NummernkreisVoll, true },
        { "unreadable scheme counts as day", Rechnung, "?", "0", "4", tag, {}, 0, 2004021801, false },
        { "month, the 120th", Rechnung, "4", "0", "4", tag, { { 11, 2004020119 } }, 0, 2004020120, false },
        { "month, range full", Rechnung, "4", "0", "4", tag, { { 11, 2004029999 } }, 0, NummernkreisVoll, true },
        { "unknown scheme", Bestellung, "7", "0", "4", tag, { { 11, 5 } }, 0, 0, false },
    };
    TDataModuleVorgaenge& e = engine();
    // Pinned together with Heute below, so that the expected numbers do not depend on the day the
    // test runs.
    e.Startjahr = 2004;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        DataModuleMain->SchreibeOptionsWert(f.art.schemaOption, QString::fromUtf8(f.schema));
        DataModuleMain->SchreibeOptionsWert(f.art.startOption, QString::fromUtf8(f.start));
        DataModuleMain->SchreibeOptionsWert(f.art.stellenOption, QString::fromUtf8(f.stellen));
        // Every case first empties its table and then inserts its own rows, so that no document of
        // an earlier case is left in that table. What does carry over is the engine's memory of
        // earlier numbers.
        QString s = QString::fromUtf8(f.art.leeren);
        for (const auto& [id, nr] : f.vorhanden)
            s += QString::fromUtf8(f.art.einfuegen).arg(id).arg(nr);
        sql(s + QString::fromUtf8(f.zusatz));
        // The date is captured by value. The engine belongs to the fixture and outlives this loop
        // and its list of cases, so a reference to f would be left dangling in the stored
        // function.
        e.Heute = [h = f.heute] { return h; };

        ui::test::MessageScript boxen;
        // The answer has to be scripted before the call, since the routine shows its message while
        // it is running.
        if (f.voll)
            boxen.expect(QStringLiteral("Maximale Zahl"), ui::Ok);
        EXPECT_EQ((e.*f.art.naechste)(f.ohneID), f.erwartet);
        // The size is tested first so that a missing message fails as an expectation and does not
        // lead to first() on an empty list.
        if (f.voll && boxen.shown().size() == 1) {
            const ui::MessageRequest& box = boxen.shown().first();
            // The scheme text can be converted here because the cases with a full range use "2",
            // "3" or "4". The unreadable "?" does not get this far.
            EXPECT_EQ(box.text, vollText(std::atoi(f.schema), f.art.nomen));
            EXPECT_EQ(box.caption, QStringLiteral("Maximale Zahl erreicht..."));
            EXPECT_EQ(box.icon, ui::Icon::Warning);
        }
    }
}

TEST_F(VorgangsnummernTest, DuplicatesAreFoundPerKind)
{
    // A single quote, ID 21 with number 300. The expectations below vary the kind and the ID left
    // out against this one row.
    sql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (21, 300, 1, "
                       "'2004-01-01', '2004-01-01 10:00');"));
    TDataModuleVorgaenge& e = engine();
    EXPECT_TRUE(e.VorgangsnummerDoppelt(vaAngebot, 300, 0));
    EXPECT_FALSE(e.VorgangsnummerDoppelt(vaAngebot, 300, 21)); // its own row
    EXPECT_FALSE(e.VorgangsnummerDoppelt(vaAuftrag, 300, 0)); // a quote is no order
    EXPECT_FALSE(e.VorgangsnummerDoppelt(vaLieferschein, 300, 0));
    // A letter has no number range to search. The call is expected to throw and not to answer "no
    // duplicate".
    EXPECT_THROW(e.VorgangsnummerDoppelt(vaBrief, 300, 0), fb::Error);
}

// With many documents of a kind, the first next number of a fresh engine and the duplicate
// test read a few rows from the top of the number's index, not every document of the table
// (a cost that would grow with the documents on every start of the program).
TEST_F(VorgangsnummernTest, NextNumberAndDuplicateTestReadTheTopOfTheNumbersOnly)
{
    // The numbers run from 1001 to 1300, so 1301 is the next one, 1150 is a number in use and 1301
    // is still free. A pass over the whole table would read at least 300 rows, far above the limit
    // of 10 checked below.
    constexpr int Dokumente = 300;
    struct Fall
    {
        const Art& art;
        TVorgangsart vorgangsart;
        const char* tabelle;
    };
    const Fall faelle[] {
        { Auftrag, vaAuftrag, "MOV_ORDERS" },
        { Angebot, vaAngebot, "MOV_ORDERS" },
        { Lieferschein, vaLieferschein, "MOV_DELIVERIES" },
        { Rechnung, vaRechnung, "MOV_INVOICES" },
        { Bestellung, vaBestellung, "MOV_PURCHASE" },
    };
    // Orders and quotes use the same table, which is why each kind starts by emptying it.
    // Otherwise the IDs from 101 on would be inserted twice.
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.art.nomen);
        DataModuleMain->SchreibeOptionsWert(f.art.schemaOption, QStringLiteral("1"));
        DataModuleMain->SchreibeOptionsWert(f.art.startOption, QStringLiteral("1"));
        QString s = QString::fromUtf8(f.art.leeren);
        for (int i = 1; i <= Dokumente; ++i)
            s += QString::fromUtf8(f.art.einfuegen).arg(100 + i).arg(1000 + i);
        sql(s);
        // a fresh engine has seen no number of the kind yet
        TDataModuleVorgaenge e(DataModuleMain->IB_ConnectionMain);
        // The count is taken on the new engine's own connection and before its first search, so
        // the difference at the end covers the three calls below and not the inserts made by
        // sql().
        const qint64 vorher = zeilenGelesen(e.Verbindung(), f.tabelle);
        EXPECT_EQ((e.*f.art.naechste)(0), 1000 + Dokumente + 1);
        EXPECT_TRUE(e.VorgangsnummerDoppelt(f.vorgangsart, 1000 + Dokumente / 2, 0));
        EXPECT_FALSE(e.VorgangsnummerDoppelt(f.vorgangsart, 1000 + Dokumente + 1, 0));
        EXPECT_LT(zeilenGelesen(e.Verbindung(), f.tabelle) - vorher, 10);
    }
}

TEST_F(VorgangsnummernTest, ChangedOrderNumberIsCopiedIntoItsLinesOnly)
{
    // Supplies order 1001 with number 5001, whose line is carried by delivery note 3001 (7001) and
    // invoice 4001. The quote added next has the same number 5001, so an update that matched by
    // number alone would be caught.
    ketteAnlegen();
    // a quote with the old number and a delivery-note line of it must keep theirs
    sql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE) values (1003, 5001, 1, "
                       "'2004-01-01', '2004-01-01 10:00');"
                       "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT) values (2003, 1003, "
                       "5001, 1, 1);"
                       "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values "
                       "(3103, 3001, 2, 2003, 5001, 1);"));
    TDataModuleVorgaenge& e = engine();
    // The new number has to reach the order's line, the delivery-note line and the invoice line
    // that stem from order 1001.
    EXPECT_TRUE(e.UpdateAuftragsnummer(5001, 5100, 1001, true, true));
    EXPECT_TRUE(e.UpdateLieferscheinnummer(7001, 7100, false)); // nothing to do
    // zahl() sees committed data, so the updates have to be committed before they can be checked.
    e.IB_TransactionVorgang.commit();
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_ORDERS_POSITIONS where ID = 2001")), 5100);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_DELIVERIES_POSITIONS where ID = 3101")), 5100);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_INVOICES_POSITIONS where ID = 4101")), 5100);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_DELIVERIES_POSITIONS where ID = 3103")), 5001);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_ORDERS_POSITIONS where ID = 2003")), 5001);
    EXPECT_EQ(zahl(QStringLiteral("select DELNO from MOV_INVOICES_POSITIONS where ID = 4101")), 7001);

    EXPECT_TRUE(e.UpdateAngebotsnummer(5200, 1003));
    // With true as the last argument the new number is copied into the invoice line. The call with
    // false above reported success and left 7001 there.
    EXPECT_TRUE(e.UpdateLieferscheinnummer(7001, 7100, true));
    e.IB_TransactionVorgang.commit();
    EXPECT_EQ(zahl(QStringLiteral("select ORDERNO from MOV_ORDERS_POSITIONS where ID = 2003")), 5200);
    EXPECT_EQ(zahl(QStringLiteral("select DELNO from MOV_INVOICES_POSITIONS where ID = 4101")), 7100);
}

TEST_F(VorgangsnummernTest, ANumberTakenMeanwhileIsReplacedWithItsLines)
{
    // Options 33 and 35 are the scheme and start value of delivery notes. With running numbers
    // from 1, the replacement for 7001 can be foreseen as the highest number plus one, 7002.
    DataModuleMain->SchreibeOptionsWert(33, QStringLiteral("1"));
    DataModuleMain->SchreibeOptionsWert(35, QStringLiteral("1"));
    // another workstation has committed delivery note 7001 and an invoice line of it
    sql(QStringLiteral("insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE) values (3012, 7001, '2004-01-01', "
                       "'2004-01-01 10:00');"
                       "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, AMOUNT) values (3112, 3012, 1, 1);"
                       "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE) values (4012, 9012, '2004-01-01', "
                       "'2004-01-01 10:00');"
                       "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, DELPOSID, DELNO, AMOUNT) values (4112, "
                       "4012, 1, 3112, 7001, 1);"));
    // this workstation drew the same number before and creates its note with an invoice line
    TDataModuleVorgaenge& e = engine();
    // The rows are written in the document transaction and stay uncommitted, as they are while a
    // note is being created. The check below has to run in the same transaction to find note 3011.
    fb::Statement s(e.Verbindung(), &e.IB_TransactionVorgang);
    for (const char* t : { "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE) values (3011, 7001, "
                           "'2004-01-01', '2004-01-01 10:00')",
             "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, AMOUNT) values (3111, 3011, 1, 1)",
             "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE) values (4011, 9011, '2004-01-01', '2004-01-01 "
             "10:00')",
             "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, DELPOSID, DELNO, AMOUNT) values (4111, 4011, 1, "
             "3111, 7001, 1)" }) {
        s.setSql(QString::fromUtf8(t));
        s.execute();
    }
    // Passed as a variable because the check writes the replacement number back into it.
    int nummer = 7001;
    EXPECT_TRUE(e.PruefeVorgangsNummern(tbLieferschein, nummer, &e.IB_TransactionVorgang, 3011));
    EXPECT_EQ(nummer, 7002);
    // a number nobody else has stays
    EXPECT_TRUE(e.PruefeVorgangsNummern(tbLieferschein, nummer, &e.IB_TransactionVorgang, 3011));
    EXPECT_EQ(nummer, 7002);
    e.IB_TransactionVorgang.commit();
    EXPECT_EQ(zahl(QStringLiteral("select DELNO from MOV_DELIVERIES where ID = 3011")), 7002);
    EXPECT_EQ(zahl(QStringLiteral("select DELNO from MOV_INVOICES_POSITIONS where ID = 4111")), 7002);
    // the other workstation's invoice line keeps pointing at its own note
    EXPECT_EQ(zahl(QStringLiteral("select DELNO from MOV_INVOICES_POSITIONS where ID = 4112")), 7001);

    // other categories do nothing
    int brief = 5;
    // The null transaction is accepted here because this category returns true before anything is
    // looked up, and the number stays 5.
    EXPECT_TRUE(e.PruefeVorgangsNummern(tbBrief, brief, nullptr, 1));
    EXPECT_EQ(brief, 5);
}

TEST_F(VorgangsnummernTest, OptionsAreReadOncePerOperationAndAChangeIsSeen)
{
    TDataModuleVorgaenge& e = engine();
    auto optionen = [&e] { return zeilenGelesen(e.Verbindung(), "SYS_OPTIONS"); };
    DataModuleMain->SchreibeOptionsWert(Rechnung.schemaOption, QStringLiteral("1"));
    DataModuleMain->SchreibeOptionsWert(Rechnung.startOption, QStringLiteral("100"));
    // With no invoices left, the next number equals the start value. The result of each call thus
    // shows which start value the engine is working with.
    sql(QString::fromUtf8(Rechnung.leeren));
    // Ends a document transaction without having changed anything. This is the event after which
    // the engine has to check its kept options against the database.
    auto transaktionsende = [&e] {
        e.IB_TransactionVorgang.start();
        e.IB_TransactionVorgang.rollback();
    };
    // another workstation's transaction that starts before a newer one and commits after it
    std::unique_ptr<fb::Connection> zweite = zweiteVerbindung();
    // Declared after its connection, so it is destroyed before it.
    fb::Transaction aelter(*zweite);

    struct Fall
    {
        const char* name;
        std::function<void()> vorher;
        int erwartet;
        // how often the engine passes over the options' rows: none, one read or check, the
        // check and the new read after a change
        int durchgaenge;
    };
    // The cases build on each other. The start value goes from 100 to 500, 900 and 950, the row is
    // then deleted, which gives 1, inserted again with 700 and finally updated to 800. Removing or
    // moving a case changes what the later ones find.
    const std::vector<Fall> faelle {
        { "first read", [] {}, 100, 1 },
        { "read once per operation", [] {}, 100, 0 },
        // the settings dialog of this workstation writes through the main data module
        { "written here: seen at once",
            [] { DataModuleMain->SchreibeOptionsWert(Rechnung.startOption, QStringLiteral("500")); }, 500, 1 },
        { "written by another workstation: not within the operation",
            [this] { sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '900' where ID = 38;")); }, 500, 0 },
        { "but in the next operation", [&e] { e.VorgangsstatusZuruecksetzen(); }, 900, 2 },
        { "and after the end of the document transaction",
            [&] {
                sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '950' where ID = 38;"));
                transaktionsende();
            },
            950, 2 },
        { "unchanged: kept across document transactions, only checked", [&] { transaktionsende(); }, 950, 1 },
        { "deleted by another workstation",
            [&] {
                sql(QStringLiteral("delete from SYS_OPTIONS where ID = 38;"));
                transaktionsende();
            },
            1, 2 },
        { "inserted by another workstation",
            [&] {
                // The transaction is opened before the insert is committed and stays open beyond
                // this case, so that the next case can commit an older transaction after a newer
                // one.
                aelter.start();
                sql(QStringLiteral("insert into SYS_OPTIONS (ID, OPTIONVALUE) values (38, '700');"));
                transaktionsende();
            },
            700, 2 },
        // the highest record version among the options stays that of the newer insert
        { "updated by an older transaction committing later",
            [&] {
                // The update runs in the transaction started in the previous case. A check that
                // looked just at the highest record version would miss it and keep 700.
                fb::Statement s(*zweite, &aelter);
                s.setSql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '800' where ID = 38"));
                s.execute();
                aelter.commit();
                transaktionsende();
            },
            800, 2 },
    };
    qint64 zeilen = 0; // the rows of one pass, as the first read finds them
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        f.vorher();
        // Counted after the case's own preparation, so that rows read by the preparation are not
        // charged to the number routine.
        const qint64 vorher = optionen();
        EXPECT_EQ(e.NaechsteRechnungsnummerErmitteln(0), f.erwartet);
        const qint64 gelesen = optionen() - vorher;
        if (zeilen == 0)
            zeilen = gelesen;
        // Turns rows into passes by comparing them with the first read. If that read 40 rows, 0
        // counts as none, up to 40 as one pass and anything above as two. After the delete, a
        // check and a read of 39 rows each make 78 and still count as two.
        EXPECT_EQ(gelesen == 0 ? 0 : gelesen <= zeilen ? 1 : 2, f.durchgaenge) << gelesen << " rows";
    }
}
