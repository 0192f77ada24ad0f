// The change to the next booking year: a chart of 300 accounts copied, a next year that
// already has accounts, cancelling.
#include "velmaro/bookkeeping/chart/tests/KontenplanTestDatenbank.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/bookkeeping/chart/uFO_NeuesBuchungsjahrDM.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDialog>
#include <QLabel>

namespace {

// The test numbers these accounts from 1000 to 1299, so 1299 is the last one and serves as the
// sample row after the copy.
constexpr int kKonten = 300;

} // namespace

class BuchungsjahrTest : public KontenplanTest
{
protected:
    // Reads the year stored as option 14, so a test can compare it with the year held in memory in
    // Global->Anwendungsparameter. The two are separate and a change of year has to move both.
    int jahrInDb() const
    {
        return zahl(QStringLiteral("select cast(OPTIONVALUE as integer) from SYS_OPTIONS where ID = 14"));
    }
};

TEST_F(BuchungsjahrTest, CopiesTheChartAndMakesTheNextYearCurrent)
{
    // The delete has no year condition, so it also clears the fixture's 2008 accounts. With those
    // left in place the copy would be refused, as the next test shows.
    QString skript = QStringLiteral("delete from BAS_FINACC_PLAN;\n");
    // Both places of %1 take the account number, and %2.25 is place %2 followed by the text ".25".
    // For i = 299 this gives account 1299 with 'Konto 1299' and a balance of 299.25.
    for (int i = 0; i < kKonten; ++i)
        skript += QStringLiteral("insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, BEGINBALANCE, INSERTUSER) "
                                 "values (%1, 2007, 'Konto %1', %2.25, 1);\n")
                      .arg(1000 + i)
                      .arg(i);
    sql(skript);
    buchungsjahrSetzen(2007);

    ui::test::MessageScript boxes;
    boxes.expect(QStringLiteral("Der Wechsel des Buchungsjahres wurde erfolgreich durchgeführt!"), ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_NeuesBuchungsjahr01"), [&](QDialog& d) {
        EXPECT_EQ(ui::test::find<QLabel>(d, QStringLiteral("LabelAktuellesJahr"))->text(),
            QStringLiteral("aktuelles Buchungsjahr: 2007"));
        EXPECT_EQ(ui::test::find<QLabel>(d, QStringLiteral("LabelNeuesJahr"))->text(),
            QStringLiteral("neues Buchungsjahr: 2008"));
        // nothing is said about balances: there is no carry-over to choose
        for (const QLabel* l : d.findChildren<QLabel*>()) {
            EXPECT_FALSE(l->text().contains(QStringLiteral("Salden"))) << l->text().toStdString();
        }
        EXPECT_TRUE(ui::test::grabTo(&d, Ausgabe(QStringLiteral("new-year.png"))));
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionWeiter")));
    });
    // The answers and the dialog handler have to be registered before this call, because it
    // returns only after the dialog has closed.
    EXPECT_TRUE(uFO_NeuesBuchungsjahrDM::Anzeigen(nullptr));
    EXPECT_EQ(konten(2008).size(), kKonten);
    EXPECT_EQ(konten(2007).size(), kKonten);
    EXPECT_EQ(jahrInDb(), 2008);
    EXPECT_EQ(Global->Anwendungsparameter->AktuellesBuchungsjahr, 2008);
    // One count checks every condition at once: text and balance come over unchanged, while both
    // user columns change from the source's 1 to kBenutzer.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_FINACC_PLAN where BOOKINGYEAR = 2008 and INSERTUSER = %1 "
                                  "and EDITUSER = %1 and ID = 1299 and ACCOUNTTEXT = 'Konto 1299' and BEGINBALANCE = "
                                  "299.25")
                       .arg(kBenutzer)),
        1);
    // The source rows must keep their own user, so the copy may not stamp the old year.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_FINACC_PLAN where BOOKINGYEAR = 2007 and INSERTUSER = 1")),
        kKonten);
}

TEST_F(BuchungsjahrTest, ANextYearWithAccountsStopsTheChange)
{
    buchungsjahrSetzen(2007); // 2008 has 1000, 4400 and 5000 already
    // The test passes in its own transaction so that it can look at the state the refused change
    // leaves there before anything is rolled back.
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    ui::test::MessageScript boxes;
    boxes.expect(QStringLiteral("Beim Kopieren des Kontenplans ist ein Fehler aufgetreten!"), ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_NeuesBuchungsjahr01"), [&](QDialog& d) {
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionWeiter")));
        // The failed copy keeps the dialog open, so the handler has to cancel it or the modal call
        // would not return.
        EXPECT_TRUE(d.isVisible());
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_FALSE(uFO_NeuesBuchungsjahrDM::Anzeigen(&t));
    // in the caller's transaction, still open: nothing copied, the year unchanged
    fb::Statement q(DataModuleMain->IB_ConnectionMain, &t);
    // The count and the stored year come back in one row, read inside t. Three accounts are the
    // fixture's own 2008 rows, so no part of the 2007 chart was left behind.
    q.setSql(QStringLiteral("select count(*), (select OPTIONVALUE from SYS_OPTIONS where ID = 14) from BAS_FINACC_PLAN "
                            "where BOOKINGYEAR = 2008"));
    q.execute();
    EXPECT_EQ(q.fields(0).asInteger(), 3);
    EXPECT_EQ(q.fields(1).asString(), QStringLiteral("2007"));
    t.rollback();
    EXPECT_EQ(Global->Anwendungsparameter->AktuellesBuchungsjahr, 2007);
    EXPECT_EQ(konten(2008), (QList<int> { 1000, 4400, 5000 }));
}

TEST_F(BuchungsjahrTest, CancelLeavesTheDatabaseAlone)
{
    struct Fall
    {
        const char* name;
    } faelle[] = { { "Abbrechen" }, { "Schliessen ohne Speichern" } };
    // With 2008 empty a copy would be possible, so an empty 2008 afterwards shows that leaving the
    // dialog really copied nothing. The second case relies on the first one leaving it empty too.
    sql(QStringLiteral("delete from BAS_FINACC_PLAN where BOOKINGYEAR = 2008;"));
    buchungsjahrSetzen(2007);
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        ui::test::MessageScript boxes;
        // The case name also selects the way out. Closing the window asks whether to save and is
        // answered with No, while the cancel action is expected to ask nothing.
        const bool schliessen = QByteArray(fall.name).startsWith("Schliessen");
        if (schliessen)
            boxes.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_NeuesBuchungsjahr01"), [&](QDialog& d) {
            if (schliessen)
                ui::test::closeWindow(&d);
            else
                ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        EXPECT_FALSE(uFO_NeuesBuchungsjahrDM::Anzeigen(nullptr));
        EXPECT_EQ(konten(2008), QList<int> {});
        EXPECT_EQ(jahrInDb(), 2007);
        EXPECT_EQ(Global->Anwendungsparameter->AktuellesBuchungsjahr, 2007);
    }
}
