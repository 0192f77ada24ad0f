// The reminders: the "Fällig in" texts, the window on the due reminders of the user with
// an injected clock (dismiss, postpone, close on the last row) and the main data module's
// poll that opens it.
#include "velmaro/calendar/tests/KalenderTestDatenbank.h"
#include "velmaro/calendar/uFormErinnerung.h"
#include "velmaro/calendar/uFrameKalender.h"

#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using calendar::TFormErinnerung;
using kalender_test::KalenderTest;
using kalender_test::zeit;

// Checks the reminder texts on their own, then drives the reminder window against the test
// database. The fixture puts a counter in place of the sound, and a test can inject its own clock,
// so texts and postponed times come out exact. Rows are written by plain SQL, the window is worked
// from a handler that runs while it is open, and each dismissal or postponement is read back from
// the table. The poll test uses the real time instead, because its query compares with the
// database's own clock.
TEST(FaelligInTest, WholeUnitsCutTowardsZero)
{
    const QDateTime jetzt = zeit("2026-12-14T10:00:00");
    // A larger unit takes over later than at its first whole value: 119 minutes 59 seconds are
    // still "119 Minuten", and 13 days and an hour are still days. What is left over is dropped,
    // so 20 days give 20 / 7 = 2 weeks and 30 days past give 4.
    struct Fall
    {
        qint64 sekunden;
        const char* text;
    } faelle[] = {
        { 90 * 60, "90 Minuten" },
        { 3 * 3600, "3 Stunden" },
        { 10 * 86400, "10 Tagen" },
        { 20 * 86400, "2 Wochen" },
        { 119 * 60 + 59, "119 Minuten" },
        { 13 * 86400 + 3600, "13 Tagen" },
        { -14 * 3600, "seit 14 Stunden" },
        { -30 * 86400, "seit 4 Wochen" },
        { -3 * 86400, "seit 3 Tagen" },
        { 0, "seit 0 Minuten" },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(calendar::FaelligIn(jetzt, jetzt.addSecs(f.sekunden)), QString::fromUtf8(f.text)) << f.sekunden;
    EXPECT_EQ(
        calendar::BeginnText(zeit("2026-12-14T09:05:00")), QStringLiteral("Beginn: Montag, 14. Dezember 2026 09:05"));
}

class ErinnerungTest : public KalenderTest
{
protected:
    void SetUp() override
    {
        KalenderTest::SetUp();
        // A skip or failure in the base SetUp only leaves that function, so it has to be asked for
        // here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        calendar::ErinnerungsKlang() = [this] { ++klaenge; };
    }
    void TearDown() override
    {
        // Both hooks outlive the test, while their lambdas refer to the fixture or to a test's
        // local variables. They must be emptied here, or a later reminder would call into objects
        // that are gone.
        calendar::ErinnerungsUhr() = {};
        calendar::ErinnerungsKlang() = {};
        KalenderTest::TearDown();
    }

    // a row with a reminder due at `faellig`; its id
    int erinnerung(
        const char* betreff, const QDateTime& beginn, const QDateTime& faellig, int kalender = 901, int remind = 1)
    {
        // The arg calls fill the lowest free places first, so their order must follow %1 to %6.
        // EDITDATE gets a fixed old value on purpose: a test can then see whether an action
        // touched it.
        sql(QStringLiteral("insert into MOV_CALENDARITEMS (ID, EMPLID, ITEMBEGIN, ITEMEND, LABEL, ITEMKIND, REMIND, "
                           "REMINDBEFORE, REMINDTIMESTAMP, EDITDATE, EVENTTYPE, OPTIONS, RECURRENCEINDEX) values "
                           "(gen_id(MOV_CALITEMS_PRIMARYKEY, 1), %1, '%2', '%3', '%4', 0, %5, 15, '%6', "
                           "'2026-01-01 00:00:00', 0, 0, -1);")
                .arg(kalender)
                .arg(beginn.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                    beginn.addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::fromUtf8(betreff))
                .arg(remind)
                .arg(faellig.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        // The generator hands out rising numbers, so the highest ID is the row just inserted.
        return zahl(QStringLiteral("select max(ID) from MOV_CALENDARITEMS"));
    }

    int klaenge = 0;
};

TEST_F(ErinnerungTest, DismissPostponeAndTheLastRowClosesTheWindow)
{
    const QDateTime jetzt = zeit("2026-12-14T10:00:00");
    calendar::ErinnerungsUhr() = [&] { return jetzt; };
    // The first three rows are due and belong to user 901 or to the common calendar -1000. The
    // three after them must each stay out for one reason: another user's calendar, REMIND 0, and a
    // reminder that falls due only in 60 seconds.
    const int bald = erinnerung("Anruf Müller", jetzt.addSecs(90 * 60), jetzt.addSecs(-30 * 60));
    const int spaeter = erinnerung("Messe", jetzt.addDays(20), jetzt.addSecs(-60));
    const int vorbei = erinnerung("Abnahme", jetzt.addSecs(-14 * 3600), jetzt.addSecs(-15 * 3600), -1000);
    erinnerung("Fremd", jetzt, jetzt.addSecs(-60), 902);
    erinnerung("Erledigt", jetzt, jetzt.addSecs(-60), 901, 0);
    erinnerung("Noch nicht", jetzt.addDays(1), jetzt.addSecs(60));

    ui::test::ModalScript modal;
    bool gesehen = false;
    modal.on(QStringLiteral("FormErinnerung"), [&](QDialog& d) {
        auto& f = static_cast<TFormErinnerung&>(d);
        d.show();
        // Set before the first assertion, so the check after the window tells a handler that never
        // ran from one that stopped early.
        gesehen = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Erinnerung"));
        ASSERT_EQ(f.Zeilen().size(), 3u);
        QStringList texte;
        for (int i = 0; i < f.cxGridErinnerungen->topLevelItemCount(); ++i)
            texte << f.cxGridErinnerungen->topLevelItem(i)->text(0) + QStringLiteral(": ")
                    + f.cxGridErinnerungen->topLevelItem(i)->text(1);
        // The texts count from the start of the entry, not from the reminder: "Messe" was due a
        // minute ago but starts in 20 days, hence "2 Wochen".
        EXPECT_EQ(texte,
            (QStringList { QStringLiteral("Abnahme: seit 14 Stunden"), QStringLiteral("Anruf Müller: 90 Minuten"),
                QStringLiteral("Messe: 2 Wochen") }));
        EXPECT_EQ(f.cbAdvanceTime->currentText(), QStringLiteral("5 Minuten"));
        EXPECT_EQ(f.cbAdvanceTime->itemText(f.cbAdvanceTime->count() - 1), QStringLiteral("2 Wochen"));
        EXPECT_TRUE(f.timerAktiv());
        const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + QStringLiteral("/calendar"));
        QDir().mkpath(dir);
        EXPECT_TRUE(d.grab().save(dir + QStringLiteral("/reminder.png")));

        // postpone the second row by five minutes: only REMINDTIMESTAMP moves
        f.cxGridErinnerungen->setCurrentItem(f.cxGridErinnerungen->topLevelItem(1));
        EXPECT_EQ(f.LabelBetreff->text(), QStringLiteral("Anruf Müller"));
        f.ActionErneutErinnern->trigger();
        // The five minutes of the combo box count from the clock, not from the old reminder time:
        // 10:00 gives 10:05, not 09:35. That lies in the future, so the row leaves the list
        // although REMIND stays 1.
        EXPECT_EQ(spalte(bald, QStringLiteral("REMINDTIMESTAMP")).toDateTime(), jetzt.addSecs(5 * 60));
        EXPECT_EQ(spalte(bald, QStringLiteral("EDITDATE")).toDateTime(), zeit("2026-01-01T00:00:00"));
        EXPECT_EQ(spalte(bald, QStringLiteral("REMIND")).toInt(), 1);
        ASSERT_EQ(f.Zeilen().size(), 2u);

        // dismiss the first (the common calendar's) and the last row
        f.cxGridErinnerungen->setCurrentItem(f.cxGridErinnerungen->topLevelItem(0));
        f.ActionSchliessen->trigger();
        EXPECT_EQ(spalte(vorbei, QStringLiteral("REMIND")).toInt(), 0);
        ASSERT_EQ(f.Zeilen().size(), 1u);
        EXPECT_EQ(f.result(), 0) << "still open while a row remains";
        // No row is selected by the test this time; the window itself must have moved on to the
        // one that is left.
        f.ActionSchliessen->trigger();
        EXPECT_EQ(spalte(spaeter, QStringLiteral("REMIND")).toInt(), 0);
        EXPECT_EQ(f.result(), QDialog::Accepted) << "the last row closes the window";
    });
    EXPECT_EQ(calendar::ErinnerungenZeigen(), 1);
    EXPECT_TRUE(gesehen);
    // One sound for the whole window, not one for each of the three rows.
    EXPECT_EQ(klaenge, 1);
    EXPECT_EQ(calendar::FormErinnerung(), nullptr);
}

TEST_F(ErinnerungTest, ThePollOfTheMainDataModuleOpensTheWindow)
{
    calendar::KalenderRegistrieren();
    // The query compares with 'Now' on the database side, which an injected clock can't reach. The
    // reminder lies a full hour back, so small differences between the clocks don't matter.
    const QDateTime jetzt = QDateTime::currentDateTime();
    const int id = erinnerung("Fällig", jetzt.addSecs(600), jetzt.addSecs(-3600));
    auto& q = DataModuleMain->IBOQueryKalenderErinnerungen;
    q = std::make_unique<fb::Cursor>(DataModuleMain->IB_ConnectionMain);
    // The test leaves :EMPLID unbound; the poll has to set the user before it opens the query.
    q->setSql(QStringLiteral("SELECT ID, LABEL, REMINDTIMESTAMP FROM MOV_CALENDARITEMS WHERE ((EMPLID=:EMPLID) OR "
                             "(EMPLID=-1000)) AND (REMIND=1) AND (REMINDTIMESTAMP<='Now') order by REMINDTIMESTAMP"));
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormErinnerung"),
        [](QDialog& d) { static_cast<TFormErinnerung&>(d).ActionAlleSchliessen->trigger(); });
    // The timer's handler is called directly, so the test doesn't wait for an interval.
    DataModuleMain->JvThreadTimerKalenderErinnerungenTimer();
    EXPECT_EQ(modal.opened(), QStringList { QStringLiteral("FormErinnerung") });
    EXPECT_EQ(spalte(id, QStringLiteral("REMIND")).toInt(), 0);
    EXPECT_FALSE(q->active()) << "the poll query is closed after the window";
    // nothing due: the next tick shows nothing
    DataModuleMain->JvThreadTimerKalenderErinnerungenTimer();
    // The first tick set REMIND to 0, so the row no longer meets REMIND=1, and the count of opened
    // windows stays at one.
    EXPECT_EQ(modal.opened().size(), 1);
}

} // namespace
