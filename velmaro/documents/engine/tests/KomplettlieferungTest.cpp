// The complete delivery of an order into one new delivery note, on the client database; the
// stored rows are read back through an attachment of their own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/ui/testing/MessageScript.h"
#include "velmaro/documents/engine/uKomplettlieferung.h"

using namespace vorgang_test;

// Delivers whole orders into new notes and compares the notes, the order's lines and its state.
// The return value is the new note's ID, or -1000 when nothing was made. With a null transaction
// the work is committed by the call; with a transaction passed in, the commit is the caller's.
class KomplettlieferungTest : public KopfTest
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        // Leaving the base set-up early does not stop this function, so the inserts have to be
        // held back here.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Order 5001 is the ordinary case. Its line with POSID 3 is stored before the one with
        // POSID 2, so reading in storage order would be noticed. The customer has a delivery
        // address and a delivery condition that differ from the order's, but no delivery contact,
        // which shows where each value in the note comes from.
        sql(QStringLiteral(
            "update BAS_CUSTOMERS set DELNAME1 = 'Kunde Lager', DELSTREET = 'Hof 3', DELCITY = 'Linz', "
            "DELCONDITIONS = 22, CONTACTIDDEL = 0 where ID = 501;"
            // a line delivered already, one open, one whose delivered quantity was never set
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, CUSTKIND, NAME1, DELCONDITION, CONTACTID, "
            "CONTACTNAME1, ORDERCATEGORY, ORDERDELSTATE, LOCATION) values (5001, 5001, 2, 501, 1, 'Kunde GmbH', 21, "
            "601, 'Auftrag', 0, 1, 1);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, INPUTAMOUNT, "
            "DELINPUTAMOUNT) values (5011, 5001, 5001, 1, 1, 1, 1, 1);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, INPUTAMOUNT, "
            "DELINPUTAMOUNT) values (5013, 5001, 5001, 3, 1.5, null, 1.5, null);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, INPUTAMOUNT, "
            "DELINPUTAMOUNT) values (5012, 5001, 5001, 2, 2, 0, 2, 0);"
            // a deleted customer: the order's own address and contact
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, NAME1, CITY, CONTACTID, CONTACTNAME1, "
            "DELCONDITION, LOCATION) values (5002, 5002, 2, -1000, 'Alt Kunde', 'Graz', 0, 'Alter Kontakt', 22, 1);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, INPUTAMOUNT, "
            "DELINPUTAMOUNT) values (5021, 5002, 5002, 1, 4, 1, 4, 1);"
            // every line delivered already
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, LOCATION) values (5003, 5003, 2, 501, 1);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, INPUTAMOUNT, "
            "DELINPUTAMOUNT) values (5031, 5003, 5003, 1, 1, 1, 1, 1);"
            // no lines
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, LOCATION) values (5004, 5004, 2, 501, 1);"));
    }
    // Counts committed notes; the tests compare with an earlier count rather than with a fixed
    // number.
    int lieferscheine() const { return zahl(QStringLiteral("select count(*) from MOV_DELIVERIES")); }
    // nothing of a delivery was written for order 5001
    void unveraendert(int vorher) const
    {
        // No line of 5001 starts with DELCOMPLETE set, not even the delivered one, and the order
        // starts in state 1. A count of 0 and state 1 are therefore the untouched condition.
        EXPECT_EQ(lieferscheine(), vorher);
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS_POSITIONS where ORDERID = 5001 and "
                                      "DELCOMPLETE = 1")),
            0);
        EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 5001")), 1);
    }
};

TEST_F(KomplettlieferungTest, EveryOpenLineGoesIntoOneNewDeliveryNote)
{
    const int id = AuftragKomplettlieferung(5001, false, false, nullptr, false);
    ASSERT_GT(id, 0);
    const QString note = QStringLiteral("select * from MOV_DELIVERIES where ID = %1").arg(id);
    // The address is the customer's delivery address, but condition 21 comes from the order and
    // not the 22 of the customer. Contact 601 is the order's too, since the customer names none
    // for deliveries. The number is the day 2026-03-02 followed by 01.
    pruefen(zeile(note),
        { { "DELNO", 2026030201 }, { "DELDATE", Heute }, { "DELINVSTATE", 0 }, { "CUSTID", 501 },
            { "NAME1", "Kunde Lager" }, { "STREET", "Hof 3" }, { "CITY", "Linz" }, { "DELCONDITION", 21 },
            { "CONTACTID", 601 }, { "CONTACTNAME1", "Auftrag" }, { "EMPLID", Mitarbeiter }, { "EMPLNAME1", "Muster" },
            { "TEXT1", "Lieferschein Anfang" }, { "TEXT2", "Lieferschein Ende" } });
    // the open lines in POSID order, the one without a delivered quantity too
    struct Soll
    {
        int posid, auftragsZeile;
        double menge;
    };
    for (const Soll& s : { Soll { 1, 5012, 2 }, Soll { 2, 5013, 1.5 } }) {
        SCOPED_TRACE(s.posid);
        pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where DELID = %1 and POSID = %2")
                          .arg(id)
                          .arg(s.posid)),
            { { "ORDPOSID", s.auftragsZeile }, { "ORDERNO", 5001 }, { "AMOUNT", s.menge }, { "INPUTAMOUNT", s.menge },
                { "TMPAMOUNT", s.menge }, { "INVAMOUNT", 0 } });
        // A delivered quantity of null is treated as 0, so 1.5 is delivered and stored in full.
        // The temporary quantity must be back at 0.
        pruefen(zeile(QStringLiteral("select * from MOV_ORDERS_POSITIONS where ID = %1").arg(s.auftragsZeile)),
            { { "DELCOMPLETE", 1 }, { "DELAMOUNT", s.menge }, { "DELINPUTAMOUNT", s.menge }, { "TMPAMOUNT", 0 } });
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = %1").arg(id)), 2);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 5001")), 2);

    // a deleted customer's order keeps its own address and contact
    const int alt = AuftragKomplettlieferung(5002, false, false, nullptr, false);
    ASSERT_GT(alt, 0);
    // Customer -1000 has no master data to take an address from, and condition 22 is the order's
    // own. The second note of the day gets the ending 02.
    pruefen(zeile(QStringLiteral("select * from MOV_DELIVERIES where ID = %1").arg(alt)),
        { { "NAME1", "Alt Kunde" }, { "CITY", "Graz" }, { "CONTACTNAME1", "Alter Kontakt" }, { "DELCONDITION", 22 },
            { "DELNO", 2026030202 } });
    // Only the rest is delivered: 4 ordered less 1 delivered earlier gives 3.
    EXPECT_EQ(zahl(QStringLiteral("select AMOUNT from MOV_DELIVERIES_POSITIONS where DELID = %1").arg(alt)), 3);

    // an order delivered completely gives a note without lines
    const int leer = AuftragKomplettlieferung(5003, false, false, nullptr, false);
    ASSERT_GT(leer, 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES_POSITIONS where DELID = %1").arg(leer)), 0);
    // The state is brought up to date even when the note has no lines.
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 5003")), 2);
}

// An order that never had lines is refused, unlike one whose lines are all delivered, which still
// gets an empty note. The flag for an invoice changes caption and text of the message, not the
// result.
TEST_F(KomplettlieferungTest, AnOrderWithoutLinesGivesNoNoteAndSaysWhy)
{
    const int vorher = lieferscheine();
    struct Fall
    {
        bool rechnung;
        const char* beschriftung;
        const char* text;
    };
    const Fall faelle[] = {
        { false, "Lieferschein erstellen...", "Bei diesem Auftrag sind keine Positionen angelegt worden!" },
        { true, "Rechnung erstellen...", "Bei dieser Rechnung sind keine Positionen angelegt worden!" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.beschriftung);
        ui::test::MessageScript boxen;
        boxen.expect(QString::fromUtf8(f.text), ui::Ok);
        EXPECT_EQ(AuftragKomplettlieferung(5004, false, f.rechnung, nullptr, false), -1000);
        // An assertion that ends the test, because the next line reads the first box and needs one
        // to be there.
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_EQ(boxen.shown().first().caption, QString::fromUtf8(f.beschriftung));
    }
    EXPECT_EQ(lieferscheine(), vorher);
}

TEST_F(KomplettlieferungTest, TheCallersTransactionIsLeftToTheCaller)
{
    TDataModuleVorgaenge& e = engine();
    const int vorher = lieferscheine();
    const int id = AuftragKomplettlieferung(5001, false, false, &e.IB_TransactionVorgang, false);
    ASSERT_GT(id, 0);
    // The call may neither commit nor roll back a transaction it was handed.
    EXPECT_TRUE(e.IB_TransactionVorgang.started());
    EXPECT_EQ(lieferscheine(), vorher); // another workstation sees nothing yet
    e.IB_TransactionVorgang.rollback();
    unveraendert(vorher);

    // The rollback must have restored the order completely, otherwise this second delivery of the
    // same order would find nothing open.
    EXPECT_GT(AuftragKomplettlieferung(5001, false, false, &e.IB_TransactionVorgang, false), 0);
    e.IB_TransactionVorgang.commit();
    EXPECT_EQ(lieferscheine(), vorher + 1);
}

TEST_F(KomplettlieferungTest, AFailureLeavesNothingBehind)
{
    const int vorher = lieferscheine();
    // another workstation holds the order
    {
        auto verbindungB = zweiteVerbindung();
        TDataModuleVorgaenge b(*verbindungB);
        // False means the order was free; from here on B holds it, and A's attempt below meets the
        // lock.
        EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(5001, nullptr, true));
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        EXPECT_EQ(AuftragKomplettlieferung(5001, false, false, nullptr, false), -1000);
        // Releases the order, as the attempts further down must get as far as the stock issues.
        b.IB_TransactionVorgang.rollback();
    }
    unveraendert(vorher);

    // the stock issues fail, in the own and in the caller's transaction
    TDataModuleVorgaenge& e = engine();
    int gebucht = 0;
    // Refuses the booking with -1 and counts the calls. The count of 2 expected at the end proves
    // that both attempts failed at this step and not earlier.
    VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen = [&](fb::Transaction&, int, int, const QDateTime&) {
        ++gebucht;
        return -1;
    };
    EXPECT_EQ(AuftragKomplettlieferung(5001, false, false, nullptr, false), -1000);
    EXPECT_EQ(AuftragKomplettlieferung(5001, false, false, &e.IB_TransactionVorgang, false), -1000);
    EXPECT_TRUE(e.IB_TransactionVorgang.started());
    // Committing after the failure is the real check: the call must have undone its own rows
    // inside the caller's transaction while leaving that transaction open, or a half-made note
    // would be stored now.
    e.IB_TransactionVorgang.commit();
    // The function refers to a local counter and must not stay installed beyond this test.
    VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen = nullptr;
    EXPECT_EQ(gebucht, 2);
    unveraendert(vorher);
}

// Provokes a clash of numbers in both kinds of transaction. In the first round B takes 2026030201
// and the new note must move on to 02; in the second B takes 03 and the note gets 04.
TEST_F(KomplettlieferungTest, ANumberAnotherWorkstationCommitsMeanwhileIsReplaced)
{
    TDataModuleVorgaenge& e = engine();
    // The cast gives both entries of the list the same pointer type, which a bare nullptr would
    // not.
    for (fb::Transaction* t : { static_cast<fb::Transaction*>(nullptr), &e.IB_TransactionVorgang }) {
        SCOPED_TRACE(t ? "caller's transaction" : "own transaction");
        // The first round delivers 5001 completely, so the second needs an order with something
        // still open.
        const int auftrag = t ? 5002 : 5001;
        // the day is read for the number and again for the header: in between workstation B
        // commits a note with the number just found
        int tage = 0;
        e.Heute = [&] {
            // Only the second reading triggers B's insert. It computes the highest number plus
            // one, the same value the engine has just found but not stored yet.
            if (++tage == 2)
                sql(QStringLiteral(
                    "insert into MOV_DELIVERIES (ID, DELNO, LOCATION) select gen_id(MOV_DEL_PRIMARYKEY, "
                    "1), coalesce(max(DELNO), 2026030200) + 1, 1 from MOV_DELIVERIES where DELNO > 2026030200;"));
            return Heute;
        };
        const int id = AuftragKomplettlieferung(auftrag, false, false, t, false);
        ASSERT_GT(id, 0);
        // Makes sure the day was read twice, because otherwise B's note was never stored and the
        // test would prove nothing.
        ASSERT_GE(tage, 2);
        if (t)
            t->commit();
        // the note took the next number after B's
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_DELIVERIES where ID = %1 and DELNO = (select "
                                      "max(DELNO) from MOV_DELIVERIES)")
                           .arg(id)),
            1);
        // The difference between all notes and their distinct numbers is 0 only if no number was
        // given twice.
        EXPECT_EQ(zahl(QStringLiteral("select count(*) - count(distinct DELNO) from MOV_DELIVERIES")), 0);
    }
    // The function set in the loop refers to a counter that no longer exists, so the plain day is
    // put back.
    e.Heute = [] { return Heute; };
}
