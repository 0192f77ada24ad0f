// The dunning history the way a user corrects it in the assembled program on the sample
// database: the sample invoice was reminded ten days ago and is due again; in "Mahnungen"
// "Mahnstatus..." the reminder's day is moved to today (the letter went out late) and OK. The
// next dunning date follows the moved day by the invoice's own days, so the invoice leaves
// the due list until then; the row is read with SQL afterwards.
#include "velmaro/app/tests/ProgrammWeg.h"

#include "velmaro/receivables/uFormMahnhistory.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>

using namespace programmweg;

namespace {

class MahnstatusWegTest : public ProgrammWegTest
{
};

} // namespace

TEST_F(MahnstatusWegTest, AMovedReminderDayMovesTheNextDunningDate)
{
    // reminded ten days ago, the first dunning due since yesterday
    aendern(S("update MOV_INVOICES set INVDATE = current_date - 30, REMINDDATE1 = current_date - 10, REMINDDATE2 = "
              "null, REMINDDATE3 = null, REMINDDATE4 = null, NEXTREMINDDATE = current_date - 1 where ID = 1"));
    const QVariantList tage = zeile(S("select REMINDDAYS1, REMINDDAYS2 from MOV_INVOICES where ID = 1"));
    ASSERT_EQ(tage.size(), 2);
    const int abstand = tage[1].toInt() - tage[0].toInt();
    ASSERT_GT(abstand, 0);
    const QDate heute = QDate::currentDate();

    QString naechsteImFenster;
    dialoge[S("FormMahnhistory")] = [&](QDialog& d) {
        auto& f = static_cast<TFormMahnhistory&>(d);
        ASSERT_TRUE(f.CheckBox[0]->isChecked());
        ASSERT_TRUE(f.DatePicker[0]->isEnabled());
        // the day typed as a user types it into the date field
        f.DatePicker[0]->setFocus();
        f.DatePicker[0]->setDate(heute);
        ui::test::processEvents();
        naechsteImFenster = f.LabelNEXTREMINDDATE->text();
        ui::test::grabTo(&d, ausgabe("mahnstatus", S("mahnhistory.png")));
        ui::test::trigger(d, S("ActionOK"));
    };

    TFormMain* haupt = starten();
    ASSERT_TRUE(haupt) << protokoll().toStdString();
    rahmenZeigen(*haupt, "ActionMahnungen");
    ui::GridView* liste = sichtbareListe(*haupt, S("cxGrid1DBTableViewMahnungenEinzeln"));
    ASSERT_TRUE(liste);
    ASSERT_TRUE(liste->focusKey(1)) << protokoll().toStdString();
    QAction* status = sichtbareAktion(*haupt, S("ActionMahnstatus"));
    ASSERT_TRUE(status);
    status->trigger();
    ui::test::processEvents(20);
    // the list after the dialog: the invoice is not due before its new date
    rahmenZeigen(*haupt, "ActionMahnungen");
    liste = sichtbareListe(*haupt, S("cxGrid1DBTableViewMahnungenEinzeln"));
    const bool nochFaellig = liste && liste->focusKey(1);
    beenden();
    const std::string log = protokoll().toStdString();

    const QDate naechste = heute.addDays(abstand);
    EXPECT_EQ(naechsteImFenster, naechste.toString(S("dd.MM.yyyy"))) << log;
    const QVariantList z = zeile(S("select REMINDDATE1, NEXTREMINDDATE from MOV_INVOICES where ID = 1"));
    ASSERT_EQ(z.size(), 2);
    EXPECT_EQ(z[0].toDate(), heute) << log;
    EXPECT_EQ(z[1].toDate(), naechste) << log;
    EXPECT_FALSE(nochFaellig) << log;
}
