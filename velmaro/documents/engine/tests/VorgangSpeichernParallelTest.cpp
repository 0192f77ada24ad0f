// Two workstations saving new documents at the same instant: each engine on an attachment of
// its own, in a thread of its own, as two programs would run them.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/testing/MessageScript.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace vorgang_test;

namespace {

// a workstation: its own attachment and engine
struct Arbeitsplatz
{
    std::unique_ptr<fb::Connection> verbindung;
    std::unique_ptr<TDataModuleVorgaenge> engine;
};

// a new invoice (without customer: the totals module works on the main connection only) as
// the invoice operation leaves it before the save: posted with the next
// number the workstation found free, not committed
void neueRechnung(TDataModuleVorgaenge& e)
{
    fb::Query& kopf = e.IBOQueryMOV_INVOICES;
    e.VorgangsstatusZuruecksetzen();
    e.Vorgangsart = vaRechnung;
    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
    kopf.close();
    kopf.paramByName(QStringLiteral("ID")).setInteger(-1);
    kopf.open();
    kopf.append();
    kopf.fieldByName(QStringLiteral("INVNO")).setInteger(e.NaechsteRechnungsnummerErmitteln(0));
    kopf.fieldByName(QStringLiteral("INVDATE")).setDateTime(QDateTime(Heute, QTime(0, 0)));
    kopf.fieldByName(QStringLiteral("NAME1")).setString(QStringLiteral("Kunde GmbH"));
    kopf.fieldByName(QStringLiteral("PAYCONDITION")).setInteger(11);
    kopf.fieldByName(QStringLiteral("LOCKED")).setInteger(0);
    kopf.fieldByName(QStringLiteral("LOCATION")).setInteger(1);
    kopf.post();
    e.RechnungID = kopf.fieldByName(QStringLiteral("ID")).asInteger();
    e.RechnungNr = kopf.fieldByName(QStringLiteral("INVNO")).asInteger();
}

} // namespace

class VorgangSpeichernParallelTest : public KopfTest
{
protected:
    Arbeitsplatz arbeitsplatz() const
    {
        Arbeitsplatz a;
        a.verbindung = zweiteVerbindung();
        a.engine = std::make_unique<TDataModuleVorgaenge>(*a.verbindung);
        a.engine->Heute = [] { return Heute; };
        return a;
    }
};

TEST_F(VorgangSpeichernParallelTest, TwoWorkstationsSavingInvoicesAtOnceNeverCommitOneNumberTwice)
{
    constexpr int JeArbeitsplatz = 200, Erste = 5000;
    sql(QStringLiteral("delete from MOV_INVOICES_POSITIONS; delete from MOV_PAYMENTS; delete from MOV_INVOICES;"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (36, '1') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (38, '5000') matching (ID);"));
    Arbeitsplatz plaetze[2] = { arbeitsplatz(), arbeitsplatz() };
    // a box shown in a worker thread is recorded (and fails the test below); the note which
    // number an invoice got in place of one the other workstation took is counted apart
    QMutex meldungenSperre;
    QStringList meldungen;
    int neueNummern = 0;
    const ui::MessageHandler vorher = ui::setMessageHandler([&](const ui::MessageRequest& m) {
        QMutexLocker halten(&meldungenSperre);
        if (m.caption == QStringLiteral("Neue Nummer vergeben..."))
            ++neueNummern;
        else
            meldungen << m.text;
        return ui::Ok;
    });
    std::atomic<int> bereit { 0 };
    int fehlschlaege[2] = { 0, 0 };
    auto speichern = [&](int platz) {
        TDataModuleVorgaenge& e = *plaetze[platz].engine;
        ++bereit;
        while (bereit.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < JeArbeitsplatz; ++i) {
            try {
                neueRechnung(e);
                if (e.VorgangSpeichern() != 1)
                    ++fehlschlaege[platz];
                // the operation ends: the row locks taken again after the save go
                e.IB_TransactionVorgang.commit();
            } catch (const std::exception& fehler) {
                QMutexLocker halten(&meldungenSperre);
                meldungen << QString::fromUtf8(fehler.what());
                ++fehlschlaege[platz];
            }
        }
    };
    std::thread a(speichern, 0), b(speichern, 1);
    a.join();
    b.join();
    ui::setMessageHandler(vorher);

    EXPECT_EQ(fehlschlaege[0] + fehlschlaege[1], 0) << meldungen.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(meldungen.isEmpty()) << meldungen.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(neueNummern, 2 * JeArbeitsplatz);
    // 400 distinct running numbers without a gap from the start value
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES")), 2 * JeArbeitsplatz);
    EXPECT_EQ(zahl(QStringLiteral("select count(distinct INVNO) from MOV_INVOICES")), 2 * JeArbeitsplatz);
    EXPECT_EQ(zahl(QStringLiteral("select min(INVNO) from MOV_INVOICES")), Erste);
    EXPECT_EQ(zahl(QStringLiteral("select max(INVNO) from MOV_INVOICES")), Erste + 2 * JeArbeitsplatz - 1);
}

TEST_F(VorgangSpeichernParallelTest, ASaveThatCannotReserveItsNumberCommitsNothing)
{
    sql(QStringLiteral("update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (36, '1') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (38, '5000') matching (ID);"
                       "delete from SYS_OPTIONS where ID = 3;"));
    // workstation B is in the middle of saving an invoice
    Arbeitsplatz b = arbeitsplatz();
    b.engine->NummernSperre.sperren({ 36 });

    TDataModuleVorgaenge& a = engine();
    a.NummernSperre.wartezeit = 1;
    neueRechnung(a);
    const int id = a.RechnungID;
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Fehler beim Speichern Rechnung: ("), ui::Ok);
        EXPECT_EQ(a.VorgangSpeichern(), 255);
    }
    EXPECT_TRUE(a.VorgangGeaendert);
    EXPECT_FALSE(a.NummernSperre.gesperrt());
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES where ID = %1").arg(id)), 0);

    // once B is done, A's invoice is saved; a kind whose option was never set gets its row
    b.engine->NummernSperre.freigeben();
    EXPECT_EQ(a.VorgangSpeichern(), 1);
    EXPECT_EQ(zahl(QStringLiteral("select INVNO from MOV_INVOICES where ID = %1").arg(id)), a.RechnungNr);
    a.IB_TransactionVorgang.commit();
    b.engine->NummernSperre.sperren({ 3, 36 });
    EXPECT_TRUE(b.engine->NummernSperre.gesperrt());
    b.engine->NummernSperre.freigeben();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_OPTIONS where ID = 3 and OPTIONVALUE is null")), 1);
}

// The save of a 1:1 invoice reserves the numbers of order, delivery note and invoice at once:
// every one of them stays reserved until it ends, the other kinds stay free.
TEST_F(VorgangSpeichernParallelTest, ALockOfSeveralKindsReservesEachOfThem)
{
    Arbeitsplatz b = arbeitsplatz();
    const std::vector<int> kette { TDataModuleVorgaenge::nummernOption(vaAuftrag),
        TDataModuleVorgaenge::nummernOption(vaLieferschein), TDataModuleVorgaenge::nummernOption(vaRechnung) };
    b.engine->NummernSperre.sperren(kette);
    TDataModuleVorgaenge& a = engine();
    a.NummernSperre.wartezeit = 1;
    for (int option : kette) {
        EXPECT_THROW(a.NummernSperre.sperren({ option }), std::exception) << option;
        EXPECT_FALSE(a.NummernSperre.gesperrt()) << option;
    }
    for (TVorgangsart frei : { vaAngebot, vaBestellung }) {
        a.NummernSperre.sperren({ TDataModuleVorgaenge::nummernOption(frei) });
        EXPECT_TRUE(a.NummernSperre.gesperrt()) << frei;
        a.NummernSperre.freigeben();
    }
    b.engine->NummernSperre.freigeben();
    a.NummernSperre.sperren(kette);
    EXPECT_TRUE(a.NummernSperre.gesperrt());
    a.NummernSperre.freigeben();
}

// Two workstations wrote a new invoice with the same free number; the one that saves second
// gets the next number and is told which.
TEST_F(VorgangSpeichernParallelTest, TheWorkstationSavingSecondIsToldTheNumberItsDocumentGot)
{
    sql(QStringLiteral("delete from MOV_INVOICES_POSITIONS; delete from MOV_PAYMENTS; delete from MOV_INVOICES;"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (36, '1') matching (ID);"
                       "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (38, '5000') matching (ID);"));
    Arbeitsplatz b = arbeitsplatz();
    TDataModuleVorgaenge& a = engine();
    neueRechnung(a);
    neueRechnung(*b.engine);
    ASSERT_EQ(a.RechnungNr, 5000);
    ASSERT_EQ(b.engine->RechnungNr, 5000);
    {
        // the first to save keeps the number without a word
        ui::test::MessageScript boxen;
        EXPECT_EQ(b.engine->VorgangSpeichern(), 1);
        b.engine->IB_TransactionVorgang.commit();
    }
    const int id = a.RechnungID;
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Die Rechnungsnummer 5000 wurde inzwischen an einem anderen Arbeitsplatz vergeben. "
                                "Gespeichert wurde unter der Rechnungsnummer 5001."),
        ui::Ok);
    EXPECT_EQ(a.VorgangSpeichern(), 1);
    a.IB_TransactionVorgang.commit();
    EXPECT_EQ(a.RechnungNr, 5001);
    EXPECT_EQ(zahl(QStringLiteral("select INVNO from MOV_INVOICES where ID = %1").arg(id)), 5001);
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown().front().caption, QStringLiteral("Neue Nummer vergeben..."));
}

// Holding its number lock, a workstation is still one attachment: the reorganisation and the
// server's list of users count each workstation once.
TEST_F(VorgangSpeichernParallelTest, AWorkstationHoldingItsNumberLockIsOneAttachment)
{
    const QString angemeldet = QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0");
    Arbeitsplatz b = arbeitsplatz();
    const int vorher = zahl(angemeldet);
    b.engine->NummernSperre.sperren({ 36 });
    EXPECT_TRUE(b.engine->NummernSperre.gesperrt());
    EXPECT_EQ(zahl(angemeldet), vorher);
    b.engine->NummernSperre.freigeben();
    EXPECT_FALSE(b.engine->NummernSperre.gesperrt());
}
