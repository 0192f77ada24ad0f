// The dunning history dialog on a copy of the test database: the layout rule, the tick and
// untick arithmetic of the next dunning date, the exclusion, the close question and the
// editor's variant that only posts.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/receivables/uFormMahnhistory.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>

using namespace zahlungen_test;
namespace t = ui::test;

namespace {

// Object names of the level boxes in the order of the levels: index k goes with REMINDDATE(k+1)
// and DateTimePicker(k+1). The digits returned by frei and the expected strings in the tests rest
// on this order.
const char* const Kaesten[4]
    = { "CheckBoxZahlungserinnerung", "CheckBox1Mahnung", "CheckBox2Mahnung", "CheckBox3Mahnung" };

// k indexes Kaesten directly, so it must be 0 to 3.
QCheckBox* kasten(QDialog& d, int k)
{
    return t::find<QCheckBox>(d, QString::fromLatin1(Kaesten[k]));
}

// which of the four boxes are enabled, "1100" for the first two
QString frei(QDialog& d)
{
    // One digit is appended per level, lowest level first: "0110" means that levels 2 and 3 can be
    // changed while 1 and 4 are locked.
    QString s;
    for (int k = 0; k < 4; ++k)
        s += kasten(d, k)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

} // namespace

// The tests that open the dialog work on the single invoice 801. Their handlers are registered
// before the opening call, because that call returns only once the dialog has closed; what was
// stored is then read back from the database.
class MahnhistoryTest : public ZahlungenTest
{
protected:
    // invoice 801 of 1 March, 10 days to pay, dunning days 14/21/28/35, the given dates set
    void mahnRechnung(const QString& daten = {})
    {
        // The row is inserted first and completed by an update. The text in daten is pasted behind
        // the last assignment of the SET list, so it has to begin with a comma; left empty, it
        // sets no level. The next date is the one for level 1: 1 March + 10 days to pay + 14 days
        // = 25 March.
        rechnung(801, KundeA, 119);
        sql(QStringLiteral("update MOV_INVOICES set PAYDAYS = 10, REMIND = 1, REMINDDAYS1 = 14, REMINDDAYS2 = 21, "
                           "REMINDDAYS3 = 28, REMINDDAYS4 = 35, NEXTREMINDDATE = '2026-03-25'%1 where ID = 801;")
                .arg(daten));
    }
    QDate datum(const char* spalte) const
    {
        // The column name goes into the SQL text as it stands. A null column gives an invalid
        // QDate, which differs from every real date a test expects.
        return wert(QStringLiteral("select %1 from MOV_INVOICES where ID = 801").arg(QString::fromLatin1(spalte)))
            .toDate();
    }
};

// The highest level set may be taken back and the one after it may be set; the others are locked,
// so no gap can arise in the sequence. Without any level only the first box is free, and at level
// 4 there is no next one, which leaves "0001".
TEST_F(MahnhistoryTest, OnlyTheHighestLevelAndTheNextCanBeChanged)
{
    struct Fall
    {
        const char* name;
        // Tail of the SET list for mahnRechnung, hence the leading comma.
        const char* daten;
        const char* frei;
    };
    const Fall faelle[] = {
        { "none", "", "1000" },
        { "level 1", ", REMINDDATE1 = '2026-03-25'", "1100" },
        { "level 2", ", REMINDDATE1 = '2026-03-25', REMINDDATE2 = '2026-04-01'", "0110" },
        { "level 3", ", REMINDDATE1 = '2026-03-25', REMINDDATE2 = '2026-04-01', REMINDDATE3 = '2026-04-08'", "0011" },
        { "level 4",
            ", REMINDDATE1 = '2026-03-25', REMINDDATE2 = '2026-04-01', REMINDDATE3 = '2026-04-08', REMINDDATE4 = "
            "'2026-04-15'",
            "0001" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The cases share the ID 801, so the row of the case before has to go before the next one
        // is inserted.
        sql(QStringLiteral("delete from MOV_INVOICES where ID = 801;"));
        mahnRechnung(QString::fromLatin1(f.daten));
        t::ModalScript modals;
        modals.on(QStringLiteral("FormMahnhistory"), [&f](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Mahnhistory");
            EXPECT_EQ(frei(d), QString::fromLatin1(f.frei));
            // Opening the dialog shows the stored date and does not recompute it: level 1 of 25
            // March would give 1 April (+ 21 - 14), yet 25 March is expected in all cases.
            EXPECT_EQ(t::find<QLabel>(d, QStringLiteral("LabelNEXTREMINDDATE"))->text(), "25.03.2026");
            if (QString::fromLatin1(f.name) == "level 2")
                bildSichern(d, QStringLiteral("Mahnhistory"));
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionAbbrechen")));
        });
        // Cancelling with nothing changed returns 0, and no message is scripted for it.
        EXPECT_EQ(Anzeigen_FormMahnhistory(801), 0);
    }
}

// The two halves build on each other: the second opens the invoice with the level that the first
// one saved. Ticking counts from today, unticking the only level counts from the invoice date
// again.
TEST_F(MahnhistoryTest, TickingAndUntickingMoveTheNextDate)
{
    mahnRechnung();
    const QDate heute = QDate::currentDate();
    // ticking the reminder: today, next date today + 21 - 14
    t::ModalScript modals;
    modals.on(QStringLiteral("FormMahnhistory"), [](QDialog& d) {
        t::click(kasten(d, 0));
        // The tick unlocks the second box at once, before anything is saved.
        EXPECT_EQ(frei(d), "1100");
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(Anzeigen_FormMahnhistory(801), 1);
    EXPECT_EQ(datum("REMINDDATE1"), heute);
    EXPECT_EQ(datum("NEXTREMINDDATE"), heute.addDays(7));

    // unticking it again: invoice date + pay days + days of level 1
    modals.on(QStringLiteral("FormMahnhistory"), [](QDialog& d) {
        t::click(kasten(d, 0));
        // With the first level gone the second box is locked again, as it may only follow a set
        // level.
        EXPECT_EQ(frei(d), "1000");
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(Anzeigen_FormMahnhistory(801), 1);
    EXPECT_TRUE(wert(QStringLiteral("select REMINDDATE1 from MOV_INVOICES where ID = 801")).isNull());
    // 1 March + 10 + 14, the same day that mahnRechnung stored at the start.
    EXPECT_EQ(datum("NEXTREMINDDATE"), QDate(2026, 3, 25));
}

TEST_F(MahnhistoryTest, UntickingTheLastLevelCountsFromTheThird)
{
    mahnRechnung(QStringLiteral(", REMINDDATE1 = '2026-03-25', REMINDDATE2 = '2026-04-01', REMINDDATE3 = "
                                "'2026-04-08', REMINDDATE4 = '2026-04-15'"));
    // The stored date is set to 15 April + 7, a day other than the expected one, so that 15 April
    // can only come from the recalculation on unticking.
    sql(QStringLiteral("update MOV_INVOICES set NEXTREMINDDATE = '2026-04-22' where ID = 801;"));
    t::ModalScript modals;
    modals.on(QStringLiteral("FormMahnhistory"), [](QDialog& d) {
        t::click(kasten(d, 3));
        // Level 3 is now the highest and stays changeable; level 4 is the next one and can be
        // ticked again.
        EXPECT_EQ(frei(d), "0011");
        EXPECT_EQ(t::find<QLabel>(d, QStringLiteral("LabelNEXTREMINDDATE"))->text(), "15.04.2026");
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(Anzeigen_FormMahnhistory(801), 1);
    EXPECT_TRUE(wert(QStringLiteral("select REMINDDATE4 from MOV_INVOICES where ID = 801")).isNull());
    // 8 April + 35 - 28
    EXPECT_EQ(datum("NEXTREMINDDATE"), QDate(2026, 4, 15));
}

// Changing the day of the highest level shifts the next date with it, by the distance between the
// dunning days of that level and the next. Each distance here is 7 days: the first dunning put on
// 30 March gives 6 April.
TEST_F(MahnhistoryTest, AMovedDayOfTheHighestLevelMovesTheNextDate)
{
    struct Fall
    {
        const char* name;
        const char* daten;
        // The pickers and the columns count from 1, so stufe 1 means DateTimePicker2 and
        // REMINDDATE2.
        int stufe; // 0 to 3, the highest level set
        QDate neu, naechste;
    };
    const Fall faelle[] = {
        // 10 April + 21 - 14
        { "reminder", ", REMINDDATE1 = '2026-03-25'", 0, QDate(2026, 4, 10), QDate(2026, 4, 17) },
        // moved back: 20 March + 28 - 21
        { "first dunning", ", REMINDDATE1 = '2026-03-25', REMINDDATE2 = '2026-04-01'", 1, QDate(2026, 3, 30),
            QDate(2026, 4, 6) },
        // the last level keeps the distance of the last two: 1 May + 35 - 28
        { "last dunning",
            ", REMINDDATE1 = '2026-03-25', REMINDDATE2 = '2026-04-01', REMINDDATE3 = '2026-04-08', REMINDDATE4 = "
            "'2026-04-15'",
            3, QDate(2026, 5, 1), QDate(2026, 5, 8) },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        sql(QStringLiteral("delete from MOV_INVOICES where ID = 801;"));
        mahnRechnung(QString::fromLatin1(f.daten));
        QString angezeigt;
        t::ModalScript modals;
        modals.on(QStringLiteral("FormMahnhistory"), [&](QDialog& d) {
            auto* tag = d.findChild<QDateEdit*>(QStringLiteral("DateTimePicker%1").arg(f.stufe + 1));
            // The pointer is checked before it is used, since findChild gives null for an unknown
            // name. A failure here leaves only the handler; the test function itself goes on.
            ASSERT_TRUE(tag && tag->isEnabled());
            tag->setDate(f.neu);
            // The label is read while the dialog is still open and compared after it has closed,
            // so both the display and the stored value are checked.
            angezeigt = t::find<QLabel>(d, QStringLiteral("LabelNEXTREMINDDATE"))->text();
            EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
        });
        EXPECT_EQ(Anzeigen_FormMahnhistory(801), 1);
        EXPECT_EQ(angezeigt, f.naechste.toString(QStringLiteral("dd.MM.yyyy")));
        // The byte array behind constData lives until the end of this full expression, which is
        // long enough for datum to build its query from it.
        EXPECT_EQ(datum(QStringLiteral("REMINDDATE%1").arg(f.stufe + 1).toLatin1().constData()), f.neu);
        EXPECT_EQ(datum("NEXTREMINDDATE"), f.naechste);
    }
}

// Ticking the box turns REMIND from 1, as set by mahnRechnung, to 0: the column holds the opposite
// of the box. The reason is limited to 150 characters already in the memo, so 200 typed ones are
// cut before saving, and the database holds the same 150.
TEST_F(MahnhistoryTest, TheExclusionAndItsReasonAreStored)
{
    mahnRechnung();
    t::ModalScript modals;
    modals.on(QStringLiteral("FormMahnhistory"), [](QDialog& d) {
        t::click(t::find<QCheckBox>(d, QStringLiteral("RzDBCheckBoxNichtMahnen")));
        auto* grund = t::find<QPlainTextEdit>(d, QStringLiteral("DBMemoGrund"));
        grund->setPlainText(QString(200, QLatin1Char('x')));
        EXPECT_EQ(grund->toPlainText().size(), 150);
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(Anzeigen_FormMahnhistory(801), 1);
    EXPECT_EQ(wert(QStringLiteral("select REMIND from MOV_INVOICES where ID = 801")).toInt(), 0);
    EXPECT_EQ(wert(QStringLiteral("select char_length(REMINDREASON) from MOV_INVOICES where ID = 801")).toInt(), 150);
}

// Closing a changed dialog asks whether to save. Cancel returns to the dialog with the change
// kept, Yes saves and returns 1, No drops the change and returns 0.
TEST_F(MahnhistoryTest, TheCloseBoxAsksAndCancelDropsEverything)
{
    mahnRechnung();
    struct Fall
    {
        const char* name;
        ui::Button antwort;
        int ergebnis;
        bool gesetzt;
    };
    const Fall faelle[] = { { "yes saves", ui::Yes, 1, true }, { "no drops", ui::No, 0, false } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The first case saves the level, so it is cleared here; otherwise the click would untick
        // it in the second case.
        sql(QStringLiteral("update MOV_INVOICES set REMINDDATE1 = null where ID = 801;"));
        t::MessageScript meldungen;
        // The same question is expected twice and answered in this order, once for each reject in
        // the handler below.
        meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::Cancel)
            .expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), f.antwort);
        t::ModalScript modals;
        modals.on(QStringLiteral("FormMahnhistory"), [](QDialog& d) {
            t::click(kasten(d, 0));
            d.reject(); // cancel keeps it open
            EXPECT_TRUE(d.isVisible());
            d.reject();
        });
        EXPECT_EQ(Anzeigen_FormMahnhistory(801), f.ergebnis);
        EXPECT_EQ(!wert(QStringLiteral("select REMINDDATE1 from MOV_INVOICES where ID = 801")).isNull(), f.gesetzt);
    }
}

// Called with the editor's query, the dialog writes into that row and posts it, but leaves the
// commit to the owner of the transaction. The change is therefore visible in kopf and not yet to
// wert, which reads outside this transaction.
TEST_F(MahnhistoryTest, FromTheEditorOkOnlyPosts)
{
    mahnRechnung();
    // the editor's own document transaction
    fb::Transaction dokument(DataModuleMain->IB_ConnectionMain);
    // The query is declared after the transaction it points to, so it is destroyed first.
    fb::Query kopf(DataModuleMain->IB_ConnectionMain, &dokument);
    kopf.setSql(QStringLiteral("select * from MOV_INVOICES where ID = 801"));
    kopf.setRequestLive(true);
    kopf.setKeyLinks({ QStringLiteral("ID") });
    kopf.open();
    t::ModalScript modals;
    modals.on(QStringLiteral("FormMahnhistory"), [](QDialog& d) {
        t::click(kasten(d, 0));
        EXPECT_TRUE(t::trigger(d, QStringLiteral("ActionOK")));
    });
    EXPECT_EQ(Anzeigen_FormMahnhistory_Aus_Rechnung(kopf), 1);
    // Browse shows that the edit was posted and no longer hangs in the open row.
    EXPECT_EQ(kopf.state(), fb::DataSetState::Browse);
    EXPECT_FALSE(kopf.fieldByName(QStringLiteral("REMINDDATE1")).isNull());
    // nothing committed yet
    EXPECT_TRUE(wert(QStringLiteral("select REMINDDATE1 from MOV_INVOICES where ID = 801")).isNull());
    // The query is closed before its transaction is rolled back; the rollback discards the posted
    // level.
    kopf.close();
    dokument.rollback();
}

// The result -1 sets a missing invoice apart from a cancelled dialog, which gives 0. No handler is
// registered because only the message is to appear.
TEST_F(MahnhistoryTest, AMissingInvoiceCannotBeShown)
{
    t::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Mahnhistory kann nicht angezeigt werden"), ui::Ok);
    EXPECT_EQ(Anzeigen_FormMahnhistory(999), -1);
}
