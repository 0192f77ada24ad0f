// The states of orders and delivery notes and the 1:1 test of invoices, on the client
// database; stored states are read back through an attachment of their own.
#include "velmaro/documents/engine/testing/KopfTest.h"

using namespace vorgang_test;

// Adds nothing to its base and only groups the tests. Both keep fixed header rows, exchange the
// lines for each case of a table and then ask the engine for its verdict.
class KettenstatusTest : public KopfTest
{
};

// State 0 means nothing moved, 1 a part and 2 everything. The same pairs of quantities go into an
// order and a delivery note, so one table checks the delivery state of the one and the invoice
// state of the other.
TEST_F(KettenstatusTest, OrderAndDeliveryNoteStatesFollowTheirLines)
{
    sql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDELSTATE, LOCATION) values (4001, 4001, "
                       "2, 0, 1);"
                       "insert into MOV_DELIVERIES (ID, DELNO, DELINVSTATE, LOCATION) values (4101, 4101, 0, 1);"));
    struct Fall
    {
        const char* name;
        const char* zeilen; // (entered, moved) per line; none: no lines
        int zustand;
    };
    // The state is worked out afresh from all lines: raising an entry from 2 to 4 brings a
    // finished document back to 1. Moving 5 against an entry of 2 also gives 1, not 2. A gap of
    // 0.003, as between 0.333 and 0.33, still counts as complete.
    const Fall faelle[] = {
        { "entered 3 and 2, delivered 3 and 0", "(3, 3),(2, 0)", 1 },
        { "a further 2 delivered", "(3, 3),(2, 2)", 2 },
        { "entered changed afterwards", "(3, 3),(4, 2)", 1 },
        { "nothing delivered", "(3, 0),(2, 0)", 0 },
        { "delivered beyond the entry", "(3, 3),(2, 5)", 1 },
        { "0.333 entered, delivered completely", "(0.333, 0.33)", 2 },
        { "no lines", "", 0 },
    };
    TDataModuleVorgaenge& e = engine();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Both states are set to 9 first, a value no case expects, so a routine that writes
        // nothing is noticed even where 0 is the right answer.
        QString s = QStringLiteral("delete from MOV_ORDERS_POSITIONS where ORDERID = 4001;"
                                   "delete from MOV_DELIVERIES_POSITIONS where DELID = 4101;"
                                   "update MOV_ORDERS set ORDERDELSTATE = 9 where ID = 4001;"
                                   "update MOV_DELIVERIES set DELINVSTATE = 9 where ID = 4101;");
        int n = 0;
        // "(3, 3),(2, 0)" is split into "(3, 3" and "2, 0)"; removing the brackets leaves two
        // values that fill two columns through a single marker. An empty text gives no parts and
        // so no lines.
        for (const QString& z : QString::fromLatin1(f.zeilen).split(QStringLiteral("),("), Qt::SkipEmptyParts)) {
            const QString werte = QString(z).remove(QLatin1Char('(')).remove(QLatin1Char(')'));
            ++n;
            s += QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, INPUTAMOUNT, "
                                "DELINPUTAMOUNT) values (%1, 4001, 4001, %2, %3);")
                     .arg(4010 + n)
                     .arg(n)
                     .arg(werte);
            s += QStringLiteral("insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, INPUTAMOUNT, INVINPUTAMOUNT) "
                                "values (%1, 4101, %2, %3);")
                     .arg(4110 + n)
                     .arg(n)
                     .arg(werte);
        }
        sql(s);
        EXPECT_EQ(e.LieferstatusAktualisieren(4001, nullptr), f.zustand);
        // No result is taken from this call, so the note's state is checked only in the table,
        // after the commit.
        e.RechnungsstatusAktualisieren(4101, nullptr);
        e.IB_TransactionVorgang.commit();
        EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 4001")), f.zustand);
        EXPECT_EQ(zahl(QStringLiteral("select DELINVSTATE from MOV_DELIVERIES where ID = 4101")), f.zustand);
    }
}

TEST_F(KettenstatusTest, AnInvoiceIs1to1OnlyWhenItTakesAllOfOneOrderThroughOneNote)
{
    // Order 4201 has 2 + 1.5 = 3.5 pieces. The quote with the same number adds a line of 7, which
    // no invoice below covers, so counting it would spoil the first case.
    sql(QStringLiteral(
        "insert into MOV_INVOICES (ID, INVNO, LOCATION) values (4301, 4301, 1);"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (4201, 4201, 2, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT) values (4211, 4201, 4201, 1, 2);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT) values (4212, 4201, 4201, 2, 1.5);"
        // a quote with the order's number does not count
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, LOCATION) values (4202, 4201, 1, 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT) values (4213, 4202, 4201, 1, 7);"));
    struct Fall
    {
        const char* name;
        const char* zeilen; // (DELNO, AMOUNT) of the invoice's lines
        unsigned char ergebnis;
        int auftrag;
    };
    // The first two cases invoice the same full 3.5 pieces and differ only in the delivery note of
    // the second line, which is enough to turn 1 into 0. The third leaves 1.5 pieces open.
    const Fall faelle[] = {
        { "one note covering the order", "(7001, 2),(7001, 1.5)", 1, 4201 },
        { "two notes of the order", "(7001, 2),(7002, 1.5)", 0, 0 },
        { "a partial invoice", "(7001, 2)", 0, 0 },
        { "no lines", "", 0, 0 },
    };
    TDataModuleVorgaenge& e = engine();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QString s = QStringLiteral("delete from MOV_INVOICES_POSITIONS where INVID = 4301;");
        int n = 0;
        for (const QString& z : QString::fromLatin1(f.zeilen).split(QStringLiteral("),("), Qt::SkipEmptyParts)) {
            ++n;
            s += QStringLiteral("insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDERNO, DELNO, AMOUNT) values "
                                "(%1, 4301, %2, 4201, %3);")
                     .arg(4310 + n)
                     .arg(n)
                     .arg(QString(z).remove(QLatin1Char('(')).remove(QLatin1Char(')')));
        }
        sql(s);
        // Starts at -1 so that the 0 expected for a negative answer must have been written by the
        // call.
        int auftrag = -1;
        EXPECT_EQ(e.IstRechnung1zu1(4301, auftrag), f.ergebnis);
        EXPECT_EQ(auftrag, f.auftrag);
        // the default transaction is read committed: it sees the next case's lines
    }
}
