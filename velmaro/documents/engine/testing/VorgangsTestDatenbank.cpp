/*
 * Builds a document engine on the client test database for each test, and offers two data sets and
 * a counter of rows read. SetUp publishes the engine through the global DataModuleVorgaenge, which
 * only points to it; engine_ owns it. The data sets are not part of SetUp: a test calls
 * stammdatenAnlegen or ketteAnlegen when it needs them.
 */
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/lists/uVorgangsBoxen.h"

namespace vorgang_test {

void VorgangTest::SetUp()
{
    ClientDatenbankTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    // Needs the main connection, so the base SetUp must have succeeded; hence the check above.
    engine_ = std::make_unique<TDataModuleVorgaenge>(DataModuleMain->IB_ConnectionMain);
    DataModuleVorgaenge = engine_.get();
    // the engine's messages and questions as the program shows them
    VorgangsBoxenEinsetzen();
}

void VorgangTest::TearDown()
{
    // Undoes SetUp from the top down: the functions module goes while the engine still exists, the
    // global pointer is cleared before its target is destroyed, and the base class comes last
    // because the engine works on its connection.
    DataModuleVorgangsFunktionenFreigeben();
    DataModuleVorgaenge = nullptr;
    engine_.reset();
    ClientDatenbankTest::TearDown();
}

// Article 601 has prices 10.00 (AMOUNT 1) and 9.00 (AMOUNT 10) on rate list 0, and 8.50 on list 2.
// Customer 501 belongs to list 2 and customer 502 to list 0, so the two lead to different prices.
void VorgangTest::stammdatenAnlegen() const
{
    sql(QStringLiteral(
        "update or insert into SUP_RATELISTS (ID, RATELIST) values (2, 'Händler') matching (ID);"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, RATELISTID) values (501, 501, 'Kunde Liste', 2);"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, RATELISTID) values (502, 502, 'Kunde Standard', 0);"
        "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (601, 'A-601', 'Schraube');"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (701, 601, 1, 10.00, 0, "
        "-100);"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (702, 601, 10, 9.00, 0, "
        "-100);"
        "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (703, 601, 1, 8.50, 2, "
        "-100);"));
}

// One chain linked at position level: order position 2001, delivery position 3101 pointing to it,
// and invoice position 4101 pointing to both, each with amount 2. Rows are inserted before those
// that refer to them. Order 1002 has no positions and stays outside the chain.
void VorgangTest::ketteAnlegen() const
{
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) "
        "values (1001, 5001, 2, '2024-03-01', '2024-03-01 10:00', 1);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT) "
        "values (2001, 1001, 5001, 1, 2, 2);"
        "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION) "
        "values (3001, 7001, '2024-03-02', '2024-03-02 10:00', 1);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) "
        "values (3101, 3001, 1, 2001, 5001, 2);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION) "
        "values (4001, 9001, '2024-03-03', '2024-03-03 10:00', 1);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT) "
        "values (4101, 4001, 1, 2001, 5001, 3101, 7001, 2);"
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) "
        "values (1002, 5002, 2, '2024-03-01', '2024-03-01 10:00', 1);"));
}

// the rows of tabelle the attachment of c has read so far (the monitoring tables, which keep
// one snapshot per transaction: a new transaction each time)
qint64 zeilenGelesen(fb::Connection& c, const char* tabelle)
{
    fb::Transaction t(c);
    fb::Statement s(c, &t);
    // Adds indexed and sequential reads; coalesce turns a table without statistics into 0. The
    // count is a running total of the attachment, so take it before and after the work: 120 and
    // then 125 means 5 rows read.
    s.setSql(QStringLiteral(
        "select coalesce(sum(R.MON$RECORD_IDX_READS + R.MON$RECORD_SEQ_READS), 0) from MON$TABLE_STATS T "
        "join MON$RECORD_STATS R on R.MON$STAT_ID = T.MON$RECORD_STAT_ID join MON$ATTACHMENTS A on A.MON$STAT_ID = "
        "T.MON$STAT_ID where T.MON$STAT_GROUP = 1 and A.MON$ATTACHMENT_ID = current_connection and "
        "T.MON$TABLE_NAME = :TABELLE"));
    // The name is compared as stored in the monitoring table, so pass unquoted identifiers in
    // upper case.
    s.paramByName(QStringLiteral("TABELLE")).setString(QString::fromLatin1(tabelle));
    s.execute();
    const qint64 n = s.fields(0).asInt64();
    t.commit();
    return n;
}

} // namespace vorgang_test
