// The engine frame: in-use probes between two workstations, savepoints, the post events of
// order and invoice headers, the lookups following the open header and the start-up slot.
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"

using namespace vorgang_test;

// Runs the document engine against the test database and checks what its transaction
// IB_TransactionVorgang does with row locks, savepoints and posted headers. In the lock tests
// engine() competes with a second engine on its own connection: a probe answers false when it
// found the rows free and now holds them, true when one is in use, and a rollback gives the locks
// up. The header tests pick the current header through wwDataSourceAktuellerVorgangskopf, set its
// ID parameter, open it, and look at the dependent data sets or at what a post stored. The last
// test swaps the globals DataModuleVorgaenge and DataModuleMain and puts both back for the
// fixture.
class VorgangTransaktionTest : public VorgangTest
{
};

TEST_F(VorgangTransaktionTest, ProbesLockTheDocumentAndItsChainAgainstASecondWorkstation)
{
    ketteAnlegen();
    // The connection is declared before the engine that refers to it, so it is destroyed after it.
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    TDataModuleVorgaenge& a = engine();

    // False means the order was free, and from here A holds it until its transaction ends. That is
    // why the same question from B in the next line is answered with true.
    EXPECT_FALSE(a.AuftragDatenSatzInBearbeitung(1001, nullptr, true));
    EXPECT_TRUE(b.AuftragDatenSatzInBearbeitung(1001, nullptr, true));
    // the order's probe also locked the invoice and the delivery note that carry its line
    EXPECT_TRUE(b.RechnungDatenSatzInBearbeitung(4001, nullptr, true));
    EXPECT_TRUE(b.LieferscheinDatenSatzInBearbeitung(3001, nullptr, true));
    // another order is free
    EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(1002, nullptr, true));
    // The flag marks a running probe and has to be down again afterwards, whether the probes found
    // their rows free or in use.
    EXPECT_FALSE(b.SperrpruefungAktiv);

    // The locks belong to the transaction, so one rollback frees order, delivery note and invoice
    // together. B's next probes then take them over.
    a.IB_TransactionVorgang.rollback();
    EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(1001, nullptr, true));
    EXPECT_FALSE(b.RechnungDatenSatzInBearbeitung(4001, nullptr, true));
    // now B holds them
    EXPECT_TRUE(a.RechnungDatenSatzInBearbeitung(4001, nullptr, true));
    b.IB_TransactionVorgang.rollback();

    // a row held elsewhere does not keep the probe from locking the rest of the chain
    a.IB_TransactionVorgang.rollback();
    // Both transactions were rolled back before this, so B starts by holding delivery note 3001
    // and A nothing.
    EXPECT_FALSE(b.LieferscheinDatenSatzInBearbeitung(3001, nullptr, true));
    EXPECT_TRUE(a.AuftragDatenSatzInBearbeitung(1001, nullptr, true));
    // Setting LOCATION to itself changes no data but still needs the row lock. B fails on 4001 and
    // 1001, which shows that A's probe locked both although its answer was true because of 3001.
    for (const char* zeile : { "update MOV_INVOICES set LOCATION = LOCATION where ID = 4001",
             "update MOV_ORDERS set LOCATION = LOCATION where ID = 1001" }) {
        fb::Statement s(*verbindungB, &b.IB_TransactionVorgang);
        s.setSql(QString::fromLatin1(zeile));
        EXPECT_THROW(s.execute(), fb::Error) << zeile;
    }
    b.IB_TransactionVorgang.rollback();
    a.IB_TransactionVorgang.rollback();

    // a change another workstation committed after A's snapshot began counts as in use too
    EXPECT_FALSE(a.BriefDatenSatzInBearbeitung(1, nullptr, true)); // starts A's snapshot
    sql(QStringLiteral("update MOV_ORDERS set LOCATION = 3 where ID = 1002;"));
    // Nobody holds order 1002 at this point. A's snapshot is older than the committed LOCATION =
    // 3, so locking the row is an update conflict and counts as in use. With the third argument
    // true, the same probe no longer depends on the old snapshot and finds the order free.
    EXPECT_TRUE(a.AuftragDatenSatzInBearbeitung(1002));
    EXPECT_FALSE(a.AuftragDatenSatzInBearbeitung(1002, nullptr, true));
    a.IB_TransactionVorgang.rollback();
}

// The probes after a save reach rows the transaction holds already: they find those free and
// the rows stay locked against the second workstation; a row held there stays in use for each
// probe that reaches it.
TEST_F(VorgangTransaktionTest, ProbesOfRowsTheTransactionHoldsFindThemFreeAndKeepThemLocked)
{
    ketteAnlegen();
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    TDataModuleVorgaenge& a = engine();

    EXPECT_FALSE(a.AuftragDatenSatzInBearbeitung(1001, nullptr, true));
    // This probe and the next leave out the third argument, because they have to run in the very
    // transaction that locked the chain in the line above.
    EXPECT_FALSE(a.LieferscheinDatenSatzInBearbeitung(3001));
    EXPECT_FALSE(a.RechnungDatenSatzInBearbeitung(4001));
    EXPECT_TRUE(b.AuftragDatenSatzInBearbeitung(1001, nullptr, true));
    EXPECT_TRUE(b.LieferscheinDatenSatzInBearbeitung(3001, nullptr, true));
    EXPECT_TRUE(b.RechnungDatenSatzInBearbeitung(4001, nullptr, true));
    a.IB_TransactionVorgang.rollback();
    b.IB_TransactionVorgang.rollback();

    EXPECT_FALSE(b.LieferscheinDatenSatzInBearbeitung(3001, nullptr, true));
    EXPECT_TRUE(a.AuftragDatenSatzInBearbeitung(1001, nullptr, true));
    EXPECT_TRUE(a.LieferscheinDatenSatzInBearbeitung(3001));
    // Invoice 4001 itself is not what B probed. The answer is still true because the probe of the
    // invoice also reaches delivery note 3001, which B holds.
    EXPECT_TRUE(a.RechnungDatenSatzInBearbeitung(4001));
    b.IB_TransactionVorgang.rollback();
    a.IB_TransactionVorgang.rollback();
}

// A probe may translate a lock conflict into true, but another database error has to reach the
// caller, and the probe must clean up after itself on that path too.
TEST_F(VorgangTransaktionTest, AProbeThatFailsOtherwiseRaisesAndRemovesItsHandler)
{
    sql(QStringLiteral("insert into MOV_LETTERS (ID, LETTERDATE, EDITDATE, LOCATION) values (77, '2024-03-01', "
                       "'2024-03-01 10:00', 1);"
                       "create exception E_TEST_PROBE 'gesperrt fuer den Test';"));
    // The trigger names E_TEST_PROBE, so the exception has to be created first. Its body contains
    // semicolons, hence the other terminator. It fires on updates, which leaves the insert of
    // letter 77 untouched and makes the probe's own update fail for a reason that is no lock
    // conflict.
    sql(QStringLiteral("set term ^;"
                       "create trigger T_TEST_PROBE for MOV_LETTERS before update as begin "
                       "exception E_TEST_PROBE; end^"
                       "set term ;^"));
    // The probe is given a transaction of the caller's. Without lock waiting, a conflict would be
    // reported at once instead of blocking the test.
    fb::Transaction eigene(engine().Verbindung());
    eigene.setIsolation(fb::Isolation::Concurrency);
    eigene.setLockWait(false);
    EXPECT_THROW(engine().BriefDatenSatzInBearbeitung(77, &eigene), fb::Error);
    // The handler the probe put on the foreign transaction must be gone although the probe threw.
    // Left behind, it would still be called for later errors of that transaction.
    EXPECT_FALSE(eigene.onError);
    EXPECT_FALSE(engine().SperrpruefungAktiv);
    eigene.rollback();

    // on the document transaction its own handler stays, and raises outside a probe
    EXPECT_THROW(engine().BriefDatenSatzInBearbeitung(77), fb::Error);
    ASSERT_TRUE(engine().IB_TransactionVorgang.onError);
    // A second letter 77 violates the key. With no probe running, the handler of the document
    // transaction must let this error through.
    fb::Statement doppelt(engine().Verbindung(), &engine().IB_TransactionVorgang);
    doppelt.setSql(QStringLiteral("insert into MOV_LETTERS (ID) values (77)"));
    EXPECT_THROW(doppelt.execute(), fb::Error);
    engine().IB_TransactionVorgang.rollback();
}

TEST_F(VorgangTransaktionTest, RollbackToASavepointRemovesOnlyTheLaterRows)
{
    TDataModuleVorgaenge& e = engine();
    fb::Statement s(e.Verbindung(), &e.IB_TransactionVorgang);
    s.setSql(QStringLiteral("insert into SUP_RATELISTS (ID, RATELIST) values (:ID, 'Test')"));
    s.paramByName(QStringLiteral("ID")).setInteger(901);
    s.execute();
    // The savepoint lies between the two inserts: 901 is written before it, 902 after it. Going
    // back to it drops 902 and leaves 901 for the commit.
    e.SavepointSetzen(QStringLiteral("Rechnung"));
    s.paramByName(QStringLiteral("ID")).setInteger(902);
    s.execute();
    e.SavepointZuruecksetzen(QStringLiteral("Rechnung"));
    e.SavepointSetzen(QStringLiteral("RPos"));
    e.SavepointFreigeben(QStringLiteral("RPos"));
    // Savepoint names are not free to choose: an unknown one raises. The transaction survives
    // that, as the commit below still stores row 901.
    EXPECT_THROW(e.SavepointSetzen(QStringLiteral("Beliebig")), fb::Error);
    e.IB_TransactionVorgang.commit();
    EXPECT_TRUE(e.VorgangFestgeschrieben);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_RATELISTS where ID = 901")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SUP_RATELISTS where ID = 902")), 0);
}

TEST_F(VorgangTransaktionTest, PostingAnOrderComputesItsDeliveryStateFromTheStoredLines)
{
    // One order to post: its kind, its stored lines and the ORDERDELSTATE expected afterwards.
    struct Fall
    {
        const char* name;
        TVorgangsart art;
        std::vector<std::pair<double, double>> zeilen; // AMOUNT, DELAMOUNT
        int erwartet;
    };
    // Amounts are compared after rounding to two places: 1.001 ordered and 1.004 delivered are
    // both 1.00, so the line counts as complete. An order without lines is still to be delivered,
    // not complete. The quote expects 1, the value it is inserted with, although its line is fully
    // delivered.
    const Fall faelle[] = {
        { "nothing delivered", vaAuftrag, { { 5, 0 }, { 3, 0 } }, lsNochZuLiefern },
        { "partly delivered", vaAuftrag, { { 5, 5 }, { 3, 1 } }, lsTeilweiseGeliefert },
        { "completely delivered", vaAuftrag, { { 5, 5 }, { 3, 3 } }, lsKomplettGeliefert },
        { "equal in cents", vaAuftrag, { { 1.001, 1.004 } }, lsKomplettGeliefert },
        { "no lines", vaAuftrag, {}, lsNochZuLiefern },
        { "a quote keeps its state", vaAngebot, { { 5, 5 } }, 1 },
    };
    TDataModuleVorgaenge& e = engine();
    int id = 1100;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++id;
        QString s = QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDELSTATE, ORDERDATE, "
                                   "EDITDATE, LOCATION) values (%1, %1, %2, 1, '2024-03-01', '2024-03-01 10:00', 1);")
                        .arg(id)
                        .arg(f.art == vaAngebot ? 1 : 2);
        int pos = 0;
        for (const auto& [menge, geliefert] : f.zeilen) {
            ++pos;
            // Line IDs are the order ID times ten plus the position, so order 1101 gets 11011 and
            // 11012 and the cases don't collide. QString::arg writes the amounts with a decimal
            // point whatever the locale, as SQL needs it.
            s += QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT) "
                                "values (%1, %2, %2, %3, %4, %5);")
                     .arg(id * 10 + pos)
                     .arg(id)
                     .arg(pos)
                     .arg(menge)
                     .arg(geliefert);
        }
        sql(s);
        // Kind and current header are set before the query is opened, since the engine's header
        // events work with them.
        e.Vorgangsart = f.art;
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryMOV_ORDERS);
        e.IBOQueryMOV_ORDERS.paramByName(QStringLiteral("ID")).setInteger(id);
        e.IBOQueryMOV_ORDERS.open();
        e.IBOQueryMOV_ORDERS.edit();
        // The test touches nothing but the notes. A new delivery state can therefore come only
        // from the post event, which works it out from the lines.
        e.IBOQueryMOV_ORDERS.fieldByName(QStringLiteral("NOTES")).setString(QStringLiteral("geändert"));
        e.IBOQueryMOV_ORDERS.post();
        e.IBOQueryMOV_ORDERS.close();
        e.IB_TransactionVorgang.commit();
        EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = %1").arg(id)), f.erwartet);
    }
}

TEST_F(VorgangTransaktionTest, PostingAnInvoiceKeepsFailedDebitAttemptsOnlyForDirectDebit)
{
    // Condition 801 is of KIND 3, direct debit, and 802 of KIND 1. The invoice starts on 801 and
    // its insert names no ATTEMPTSFAIL, so the 0 found after the first post was written by the
    // engine.
    sql(QStringLiteral("insert into SUP_PAYCONDITIONS (ID, LABEL, KIND) values (801, 'Lastschrift Test', 3);"
                       "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND) values (802, 'Rechnung Test', 1);"
                       "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (501, 501, 'Kunde');"
                       "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, PAYCONDITION, CUSTID) "
                       "values (4002, 9002, '2024-03-03', '2024-03-03 10:00', 1, 801, 501);"));
    TDataModuleVorgaenge& e = engine();
    fb::Query& kopf = e.IBOQueryMOV_INVOICES;
    // The invoice query is already the current header here, which is why this test opens it
    // without calling SetDataSet.
    ASSERT_EQ(e.wwDataSourceAktuellerVorgangskopf.DataSet(), &kopf);
    kopf.paramByName(QStringLiteral("ID")).setInteger(4002);
    kopf.open();
    // the lookups follow the open header
    ASSERT_TRUE(e.IBOTableBAS_CUSTOMERS.active());
    EXPECT_EQ(e.IBOTableBAS_CUSTOMERS.fieldByName(QStringLiteral("NAME1")).asString(), QStringLiteral("Kunde"));
    EXPECT_EQ(e.IBOTableSUP_PAYCONDITIONS.fieldByName(QStringLiteral("KIND")).asInteger(), 3);
    // Opening the header is enough to set VorgangGeaendert, before anything is edited. The commit
    // below takes it back.
    EXPECT_TRUE(e.VorgangGeaendert);

    kopf.edit();
    kopf.fieldByName(QStringLiteral("NOTES")).setString(QStringLiteral("x"));
    kopf.post();
    e.IB_TransactionVorgang.commit();
    EXPECT_FALSE(e.VorgangGeaendert);
    EXPECT_EQ(zahl(QStringLiteral("select ATTEMPTSFAIL from MOV_INVOICES where ID = 4002")), 0);

    kopf.open();
    kopf.edit();
    kopf.fieldByName(QStringLiteral("PAYCONDITION")).setInteger(802);
    kopf.post();
    e.IB_TransactionVorgang.commit();
    // Away from direct debit the field becomes null, not 0. The coalesce turns null into -1 so
    // that the two can be told apart in an integer.
    EXPECT_EQ(zahl(QStringLiteral("select coalesce(ATTEMPTSFAIL, -1) from MOV_INVOICES where ID = 4002")), -1);

    // closing the header closes its lookups and its lines
    kopf.open();
    e.IBOQueryMOV_INVOICES_POSITIONS.paramByName(QStringLiteral("INVID")).setInteger(4002);
    e.IBOQueryMOV_INVOICES_POSITIONS.open();
    kopf.close();
    EXPECT_FALSE(e.IBOQueryMOV_INVOICES_POSITIONS.active());
    EXPECT_FALSE(e.IBOTableBAS_CUSTOMERS.active());
    e.IB_TransactionVorgang.rollback();
}

TEST_F(VorgangTransaktionTest, LetterAndPurchaseHeadersOpenWhatTheyNeed)
{
    // The language is stored as text with a leading zero, and the text modules query must receive
    // it as the number 2.
    WriteINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), QStringLiteral("GUILanguage"),
        QStringLiteral("02"));
    sql(QStringLiteral(
        "insert into MOV_LETTERS (ID, LETTERDATE, EDITDATE, LOCATION) values (78, '2024-03-01', '2024-03-01 10:00', 1);"
        "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, EDITDATE) values (8002, 1, '2024-03-01', "
        "'2024-03-01 10:00');"));
    TDataModuleVorgaenge& e = engine();
    // The kind of text module is set before the header opens, because opening the letter fills the
    // KIND parameter and opens the text modules with it.
    e.AktuelleTextbausteinArt = tbBrief;
    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryMOV_LETTERS);
    e.IBOQueryMOV_LETTERS.paramByName(QStringLiteral("ID")).setInteger(78);
    e.IBOQueryMOV_LETTERS.open();
    ASSERT_TRUE(e.IBOQuerySYS_TEXTMODULES.active());
    EXPECT_EQ(e.IBOQuerySYS_TEXTMODULES.paramByName(QStringLiteral("LANGUAGEID")).asInteger(), 2);
    EXPECT_EQ(e.IBOQuerySYS_TEXTMODULES.paramByName(QStringLiteral("KIND")).asInteger(), tbBrief);
    e.IBOQueryMOV_LETTERS.close();
    EXPECT_FALSE(e.IBOQuerySYS_TEXTMODULES.active());

    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryMOV_PURCHASE);
    e.IBOQueryMOV_PURCHASE.paramByName(QStringLiteral("ID")).setInteger(8002);
    e.IBOQueryMOV_PURCHASE.open();
    EXPECT_TRUE(e.IBOTableBAS_SUPPLIER.active());
    e.IBOQueryMOV_PURCHASE_POSITIONS.paramByName(QStringLiteral("PURCHASEID")).setInteger(8002);
    e.IBOQueryMOV_PURCHASE_POSITIONS.open();
    // Closing the header alone must close both the purchase lines, which the test opened itself,
    // and the supplier table, which the header had opened.
    e.IBOQueryMOV_PURCHASE.close();
    EXPECT_FALSE(e.IBOQueryMOV_PURCHASE_POSITIONS.active());
    EXPECT_FALSE(e.IBOTableBAS_SUPPLIER.active());
    e.IB_TransactionVorgang.rollback();
}

TEST_F(VorgangTransaktionTest, StartUpSlotCreatesTheEngineOnceAndReportsAFailure)
{
    // the start-up creates the engine before the login: nothing may need the database yet
    {
        fb::Connection ohneAnmeldung;
        // The connection was never opened, so a constructor that ran a query would throw here.
        EXPECT_NO_THROW(TDataModuleVorgaenge { ohneAnmeldung });
    }
    // The fixture's engine stays owned by engine_. Clearing the global first lets the slot create
    // an engine of its own, and the release below then gets that one and not the fixture's.
    DataModuleVorgaenge = nullptr;
    EXPECT_EQ(uDataModuleVorgaenge::DataModuleVorgaengeErzeugen(), 1);
    ASSERT_NE(DataModuleVorgaenge, nullptr);
    EXPECT_EQ(&DataModuleVorgaenge->Verbindung(), &DataModuleMain->IB_ConnectionMain);
    uDataModuleVorgaenge::DataModuleVorgaengeFreigeben();
    EXPECT_EQ(DataModuleVorgaenge, nullptr);

    TDataModuleMain* main = DataModuleMain;
    // Without the main data module there is no connection to build on. The slot must then show one
    // error box, return 255 instead of 1 and leave the global null.
    DataModuleMain = nullptr;
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Hauptdatenmodul"), ui::Ok);
        EXPECT_EQ(uDataModuleVorgaenge::DataModuleVorgaengeErzeugen(), 255);
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Verbindungsfehler..."));
        EXPECT_EQ(boxen.shown().first().icon, ui::Icon::Error);
    }
    DataModuleMain = main;
    EXPECT_EQ(DataModuleVorgaenge, nullptr);
    // Points the global back at the engine the fixture still owns.
    DataModuleVorgaenge = engine_.get();
}
