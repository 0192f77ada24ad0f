// A quote made into an order and the user's choice how an order is delivered and invoiced,
// on the client database; the dialogs, lists and copies of the program are fakes that record
// their calls, and the stored rows are read back through an attachment of their own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/documents/engine/uAuftragWandeln.h"

#include <QStringList>

#include <stdexcept>

using namespace vorgang_test;

namespace {

// an order (ORDERTYPE 2) or a quote (1) of customer 501 with one open line of 3 at 5.00
QString beleg(int id, int art)
{
    // The ID also serves as order number and as the ID of the line, so a test can find all rows by
    // one number. The gross price is 5.00 plus 19 percent, 5.95.
    return QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, CUSTKIND, NAME1, PAYCONDITION, "
                          "DELCONDITION, ORDERCATEGORY, ORDERDELSTATE, LOCATION) values (%1, %1, %2, 501, 1, "
                          "'Kunde GmbH', 11, 21, 0, 0, 1);"
                          "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, INPUTAMOUNT, "
                          "DELAMOUNT, DELINPUTAMOUNT, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, VATCODE) "
                          "values (%1, %1, %1, 1, 3, 3, 0, 0, 5, 5, 5.95, 5.95, 1);")
        .arg(id)
        .arg(art);
}

} // namespace

// Runs the conversion and delivery functions with the surrounding services replaced. The fakes
// append to aufrufe in the order they are called, so comparing the list checks the sequence of
// steps as well as their arguments. The copy fake writes real rows, because the later steps need
// an order they can deliver.
class AuftragWandelnTest : public KopfTest
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // One quote and three orders, because a delivery changes the order it works on and would
        // disturb a later case on the same one.
        sql(beleg(8001, 1) + beleg(8002, 2) + beleg(8003, 2) + beleg(8004, 2));
        // The services are shared by the whole program, so the previous set is kept before any
        // fake replaces it.
        vorher_ = VorgaengeDienste();
        TVorgaengeDienste& d = VorgaengeDienste();
        // the copy of the quote: a new order with the quote's line, the quote marked converted
        d.AngebotInAuftragKopieren = [this](fb::Transaction& t, int angebot, int& auftrag) {
            // Recorded before the possible exception, so that a failed attempt also shows in the
            // list.
            aufrufe << QStringLiteral("kopieren %1").arg(angebot);
            if (kopieFehlschlag)
                throw std::runtime_error("Kopie fehlgeschlagen");
            // The first copy gets 8101, the next 8102. The counter is not reset by a rollback, so
            // a discarded copy uses up its number.
            auftrag = 8100 + ++kopien;
            // The statement runs in the transaction it was handed. Whoever called decides whether
            // the copy is kept.
            fb::Statement s(engine().Verbindung(), &t);
            s.setSql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, CUSTKIND, PAYCONDITION, "
                                    "DELCONDITION, ORDERCATEGORY, ORDERDELSTATE, LOCATION) values (%1, %1, 2, 501, 1, "
                                    "11, 21, 0, 0, 1)")
                         .arg(auftrag));
            s.execute();
            // The amounts are taken over but the delivered ones start at 0, so the whole quantity
            // of 3 is open in the new order.
            s.setSql(QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, "
                                    "INPUTAMOUNT, DELAMOUNT, DELINPUTAMOUNT, PRICENET_AD, VATCODE) select %1, %1, %1, "
                                    "POSID, AMOUNT, INPUTAMOUNT, 0, 0, PRICENET_AD, VATCODE from MOV_ORDERS_POSITIONS "
                                    "where ORDERID = %2")
                         .arg(auftrag)
                         .arg(angebot));
            s.execute();
            // The mark on the quote belongs to the same transaction as the copy, so a rollback
            // takes back both.
            s.setSql(QStringLiteral("update MOV_ORDERS set ORDERDELSTATE = 1 where ID = %1").arg(angebot));
            s.execute();
        };
        d.BestellVorschlagAusAuftragErzeugen = [this](int auftrag, fb::Transaction& t, bool fragen) {
            // The proposals must be made in the document transaction, since the new order is not
            // yet visible outside it.
            EXPECT_EQ(&t, &engine().IB_TransactionVorgang);
            aufrufe << QStringLiteral("Bestellvorschlag %1 %2").arg(auftrag).arg(fragen);
            return 0;
        };
        d.FrameAuftraegeAuftragAnzeigen
            = [this](int auftrag) { aufrufe << QStringLiteral("Auftrag zeigen %1").arg(auftrag); };
        d.Anzeigen_FormMeldungKomplettlieferung = [this] {
            aufrufe << QStringLiteral("Auswahl");
            // Read when the dialog is called, not when the fake is installed, so a test can change
            // the answer between calls.
            return wahl;
        };
        d.FrameLieferscheineNeuenLieferscheinAnzeigen
            = [this](int) { aufrufe << QStringLiteral("Lieferschein zeigen"); };
        d.LieferscheinDrucken
            = [this](int, bool refresh) { aufrufe << QStringLiteral("Lieferschein drucken %1").arg(refresh); };
        d.FrameRechnungenRechnungAnzeigen = [this](int) { aufrufe << QStringLiteral("Rechnung zeigen"); };
        d.Teillieferung = [this](int auftrag, int lieferschein, const QString& aufrufer) {
            aufrufe << QStringLiteral("Teillieferung %1 %2 %3").arg(auftrag).arg(lieferschein).arg(aufrufer);
            return teillieferung;
        };
    }
    void TearDown() override
    {
        // The fakes hold a pointer to this fixture and must not stay installed after it is gone.
        VorgaengeDienste() = vorher_;
        KopfTest::TearDown();
    }
    int anzahl(const char* tabelle) const
    {
        return zahl(QStringLiteral("select count(*) from %1").arg(QLatin1String(tabelle)));
    }

    QStringList aufrufe;
    // The answers of the dialogs: wahl 0 is a cancelled choice and teillieferung 0 a cancelled
    // partial delivery. kopien counts the quotes copied so far.
    int wahl = 0, teillieferung = 0, kopien = 0;
    bool kopieFehlschlag = false;

private:
    TVorgaengeDienste vorher_;
};

// AuftragAusAngebotGenerieren returns 1 on success and 255 on failure, and leaves the transaction
// to its caller in both cases. That is why this test commits or rolls back after each call.
TEST_F(AuftragWandelnTest, AQuoteBecomesAnOrderWithItsPurchaseProposals)
{
    TDataModuleVorgaenge& e = engine();
    int auftrag = 0;
    {
        ui::test::MessageScript boxen; // no box
        EXPECT_EQ(AuftragAusAngebotGenerieren(8001, auftrag, true), 1);
    }
    EXPECT_EQ(auftrag, 8101);
    EXPECT_EQ(aufrufe,
        QStringList({ QStringLiteral("kopieren 8001"), QStringLiteral("Bestellvorschlag 8101 1"),
            QStringLiteral("Auftrag zeigen 8101") }));
    // the new order is the document transaction's, for the caller to commit
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ID = 8101")), 0);
    e.IB_TransactionVorgang.commit();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ID = 8101")), 1);

    // without the show flag the order is not opened; a failed copy gives 255 without a box
    aufrufe.clear();
    EXPECT_EQ(AuftragAusAngebotGenerieren(8001, auftrag, false), 1);
    EXPECT_FALSE(aufrufe.contains(QStringLiteral("Auftrag zeigen 8102")));
    // Discards order 8102 and the mark on the quote, so the failing copy starts from the committed
    // state.
    e.IB_TransactionVorgang.rollback();
    kopieFehlschlag = true;
    {
        ui::test::MessageScript boxen;
        // The exception of the copy does not reach the caller; it is turned into 255.
        EXPECT_EQ(AuftragAusAngebotGenerieren(8001, auftrag, true), 255);
    }
    e.IB_TransactionVorgang.rollback();
    kopieFehlschlag = false;

    // another workstation holds the quote: nothing is copied
    aufrufe.clear();
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    // False means that nobody else is editing the quote. The call also claims it for the second
    // engine, which holds it until its transaction is rolled back below.
    EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(8001, nullptr, true));
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        EXPECT_EQ(AuftragAusAngebotGenerieren(8001, auftrag, true), 255);
    }
    b.IB_TransactionVorgang.rollback();
    // The empty list shows that the lock is checked before the copy is attempted.
    EXPECT_TRUE(aufrufe.isEmpty());
    e.IB_TransactionVorgang.rollback();
}

TEST_F(AuftragWandelnTest, EveryChoiceRunsItsPath)
{
    TDataModuleVorgaenge& e = engine();
    // cancelled: the probe's fresh snapshot committed what the document transaction held
    // before; what the choice began (the probe's locks) is discarded and the order is free
    {
        // The inner block ends the statement before the transaction is committed and discarded by
        // the call.
        fb::Statement s(e.Verbindung(), &e.IB_TransactionVorgang);
        s.setSql(QStringLiteral("update MOV_ORDERS set NOTES = 'vorher bearbeitet' where ID = 8002"));
        s.execute();
    }
    EXPECT_EQ(Auftrag_LieferscheinRechnungErstellen(8002, false), 0);
    EXPECT_FALSE(e.IB_TransactionVorgang.started());
    pruefen(
        zeile(QStringLiteral("select NOTES from MOV_ORDERS where ID = 8002")), { { "NOTES", "vorher bearbeitet" } });
    {
        // A second engine has to ask, because locks of the first one would not stand in its own
        // way.
        auto verbindungB = zweiteVerbindung();
        TDataModuleVorgaenge b(*verbindungB);
        EXPECT_FALSE(b.AuftragDatenSatzInBearbeitung(8002, nullptr, true));
        b.IB_TransactionVorgang.rollback();
    }

    struct Fall
    {
        const char* name;
        int id;
        bool angebot;
        int wahl, teillieferung;
        const char* frage; // the branch question's answer: none, "ja" or "nein"
        int ergebnis;
        QStringList aufrufe;
        int lieferscheine, rechnungen; // committed afterwards
    };
    // The order of the cases matters. The copies are numbered through the whole table, so the
    // three conversions of quote 8001 expect 8101, 8102 and 8103, and moving one changes the
    // others. Order 8004 can appear twice because the faked partial delivery writes nothing.
    const Fall faelle[] = {
        { "delivery note only", 8002, false, 1, 0, nullptr, 1,
            { QStringLiteral("Auswahl"), QStringLiteral("Lieferschein zeigen") }, 1, 0 },
        { "note printed and invoiced", 8003, false, 3, 0, nullptr, 3,
            { QStringLiteral("Auswahl"), QStringLiteral("Lieferschein drucken 1"), QStringLiteral("Rechnung zeigen") },
            1, 1 },
        // the new order of a quote is not refreshed by the print
        { "a quote printed and invoiced", 8001, true, 3, 0, nullptr, 3,
            { QStringLiteral("Auswahl"), QStringLiteral("kopieren 8001"), QStringLiteral("Bestellvorschlag 8101 1"),
                QStringLiteral("Lieferschein drucken 0"), QStringLiteral("Rechnung zeigen") },
            1, 1 },
        { "a quote's partial delivery cancelled, branching to the order", 8001, true, 4, 0, "ja", 4,
            { QStringLiteral("Auswahl"), QStringLiteral("kopieren 8001"), QStringLiteral("Bestellvorschlag 8102 1"),
                QStringLiteral("Teillieferung 8102 0 AuftragsFrame"), QStringLiteral("Auftrag zeigen 8102") },
            0, 0 },
        { "a quote's partial delivery cancelled, staying", 8001, true, 4, 0, "nein", 4,
            { QStringLiteral("Auswahl"), QStringLiteral("kopieren 8001"), QStringLiteral("Bestellvorschlag 8103 1"),
                QStringLiteral("Teillieferung 8103 0 AuftragsFrame") },
            0, 0 },
        { "an order's partial delivery", 8004, false, 4, 1, nullptr, 4,
            { QStringLiteral("Auswahl"), QStringLiteral("Teillieferung 8004 0 AuftragsFrame") }, 0, 0 },
        { "a choice the dialog does not know", 8004, false, 5, 0, nullptr, 5, { QStringLiteral("Auswahl") }, 0, 0 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        aufrufe.clear();
        wahl = f.wahl;
        teillieferung = f.teillieferung;
        // Earlier cases leave their notes and invoices committed, so each case is measured by the
        // increase only.
        const int lieferscheine = anzahl("MOV_DELIVERIES"), rechnungen = anzahl("MOV_INVOICES");
        {
            ui::test::MessageScript boxen;
            // Only a cancelled partial delivery of a new order asks this question. In the other
            // cases the script expects no box.
            if (f.frage)
                boxen.expect(QStringLiteral("Es wurde ein neuer Auftrag  erstellt!"),
                    qstrcmp(f.frage, "ja") == 0 ? ui::Yes : ui::No);
            EXPECT_EQ(Auftrag_LieferscheinRechnungErstellen(f.id, f.angebot), f.ergebnis);
            if (f.frage) {
                EXPECT_EQ(boxen.shown().value(0).caption, QStringLiteral("In Auftrag umwandeln..."));
            }
        }
        EXPECT_EQ(aufrufe, f.aufrufe);
        EXPECT_EQ(anzahl("MOV_DELIVERIES"), lieferscheine + f.lieferscheine);
        EXPECT_EQ(anzahl("MOV_INVOICES"), rechnungen + f.rechnungen);
        // a new order made from a quote is committed with the choice's work
        if (f.angebot) {
            // 8100 + kopien is the latest copy. It must be there even when the partial delivery
            // was cancelled, because the conversion itself is kept.
            EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ID = %1").arg(8100 + kopien)), 1);
        }
        // A transaction still open would carry its locks and snapshot into the next case.
        if (e.IB_TransactionVorgang.started())
            e.IB_TransactionVorgang.rollback();
    }
    // Order 8003 was delivered in full and has state 2. The line of 8101, made from the quote,
    // must be marked complete in the same way.
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 8003")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS_POSITIONS where ORDERID = 8101 and DELCOMPLETE = "
                                  "1")),
        1);
}

// The conversion, the delivery note and the stock issues form one unit. The failure is placed at
// the last of them, when the copy has already succeeded, to show that the earlier steps are undone
// too.
TEST_F(AuftragWandelnTest, AFailedStepCommitsNothingOfTheChoice)
{
    TDataModuleVorgaenge& e = engine();
    const int auftraege = anzahl("MOV_ORDERS"), lieferscheine = anzahl("MOV_DELIVERIES");
    // the stock issues of the delivery note fail: no order from the quote, no note
    VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen
        = [](fb::Transaction&, int, int, const QDateTime&) { return -1; };
    wahl = 2;
    EXPECT_EQ(Auftrag_LieferscheinRechnungErstellen(8001, true), -1);
    // Unlike AuftragAusAngebotGenerieren, this function ends the transaction itself when a step
    // fails.
    EXPECT_FALSE(e.IB_TransactionVorgang.started());
    EXPECT_EQ(anzahl("MOV_ORDERS"), auftraege);
    EXPECT_EQ(anzahl("MOV_DELIVERIES"), lieferscheine);
    // The copy had set this state to 1, so 0 shows that the quote is free to be converted again.
    EXPECT_EQ(zahl(QStringLiteral("select ORDERDELSTATE from MOV_ORDERS where ID = 8001")), 0);

    // the quote's copy fails: the user is told
    VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen = nullptr;
    // Now the first step fails. The 255 that comes without a box from AuftragAusAngebotGenerieren
    // becomes a message and -1 at this level.
    kopieFehlschlag = true;
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Fehler beim Versuch das Angebot in einen Auftrag zu wandeln!"), ui::Ok);
        EXPECT_EQ(Auftrag_LieferscheinRechnungErstellen(8001, true), -1);
        EXPECT_EQ(boxen.shown().value(0).caption, QStringLiteral("Auftrag erstellen..."));
    }
    EXPECT_EQ(anzahl("MOV_ORDERS"), auftraege);
}
