// The calendar frame offscreen on a copy of the client database: the side bar's settings,
// the view the navigator's selection picks and the START it moves, what is loaded, the
// delete and drag rules, the print of the week view and pictures of the four views.
#include "velmaro/calendar/tests/KalenderTestDatenbank.h"
#include "velmaro/calendar/uFormKalenderEintrag.h"
#include "velmaro/calendar/uFormSerienauswahl.h"
#include "velmaro/calendar/uFrameKalender.h"

#include "platform/ui/schedule/DateNavigator.h"
#include "platform/ui/schedule/SchedulePrint.h"
#include "platform/ui/schedule/SchedulerView.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using calendar::Ansicht;
using calendar::CalendarStore;
using calendar::Entry;
using calendar::TFrameKalender;
using kalender_test::ausgabe;
using kalender_test::KalenderTest;

// Runs the calendar frame in an offscreen panel, activated through the frame register, on a test
// database and a settings folder of its own. Tests store entries through the store or by SQL,
// activate the frame, work its boxes, actions and signals, and then compare the loaded entries and
// the table rows. The entry at index i of the loaded list has the key i + 1 in the scheduler, and
// a reload can shift both. Deactivating stores the settings but keeps the frame alive, so a
// reference to it stays good over a second activation.
class FrameKalenderTest : public KalenderTest
{
protected:
    void SetUp() override
    {
        KalenderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString settings = QString::fromStdString(home_->str()) + QStringLiteral("/Settings/");
        QDir().mkpath(settings);
        // The frame's INI file lands in the test's temporary home, so each test starts without
        // stored choices.
        Global->Pfade->Settings = settings;
        Global->Frontend->Edition = 2;
        BenutzerRecht04 = false;
        heute = QDate::currentDate();
        // The register is shared by the whole process; emptying it first keeps registrations of
        // earlier tests from being found.
        FrameRegisterLeeren();
        calendar::KalenderRegistrieren();
        panel = std::make_unique<QWidget>();
        panel->resize(1280, 760);
    }

    void TearDown() override
    {
        // The order matters: deactivation still needs the living frame, and the frame goes before
        // the panel it was activated in. A test may have deactivated it already, so deactivation
        // has to bear a second call.
        if (calendar::FrameKalender()) {
            calendar::FrameKalenderDeactivate();
            delete calendar::FrameKalender();
        }
        panel.reset();
        FrameRegisterLeeren();
        BenutzerRecht04 = false;
        KalenderTest::TearDown();
    }

    TFrameKalender& aktivieren()
    {
        // The frame is fetched by its register key, as a caller that knows only the register would
        // do it. Calling this again after a deactivation brings back the same frame with its
        // settings read anew.
        const TFrameEintrag* e = FrameEintrag(calendar::kFrameKalender);
        EXPECT_NE(e, nullptr);
        e->Aktivieren(panel.get());
        panel->show();
        return *calendar::FrameKalender();
    }

    // an entry stored through the store; its id
    int anlegen(Entry e, int benutzer = 901)
    {
        // The lambda takes the entry by reference, so the id that post assigns is there to return
        // once the write is over.
        schreiben([&](CalendarStore& s) { s.post(e); }, benutzer);
        return e.id;
    }

    // Days count from today, because the frame's loading range does too; fixed dates would drop
    // out of it with time. Kind 0 is a plain entry, while 1 and 4 are used below for offers and
    // invoices.
    Entry eintrag(const QString& label, int tag, int stunde, int kalender, int art = 0)
    {
        Entry e;
        e.label = label;
        e.begin = QDateTime(heute.addDays(tag), QTime(stunde, 0));
        e.end = e.begin.addSecs(3600);
        e.emplId = kalender;
        e.itemKind = art;
        return e;
    }

    QStringList gezeigt(const TFrameKalender& f) const
    {
        QStringList out;
        for (const Entry& e : f.Eintraege())
            out << e.label;
        // Sorted, so comparisons don't depend on the loading order. A series contributes its label
        // once for each loaded occurrence.
        out.sort();
        return out;
    }

    // selects the entries of the labels in the view
    void markieren(TFrameKalender& f, const QStringList& labels)
    {
        f.cxScheduler1->clearSelection();
        // The key is the index plus one, and true adds to the selection instead of replacing it.
        // The keys hold only until the next load.
        for (std::size_t i = 0; i < f.Eintraege().size(); ++i)
            if (labels.contains(f.Eintraege()[i].label))
                f.cxScheduler1->selectEvent(int(i) + 1, true);
    }

    QDate heute;
    std::unique_ptr<QWidget> panel;
};

TEST_F(FrameKalenderTest, WithoutSettingsNoDocumentsAndOwnAndCommonCalendarTicked)
{
    anlegen(eintrag(QStringLiteral("Eigener Termin"), 0, 9, 901));
    anlegen(eintrag(QStringLiteral("RE. 1001 an Muster"), 1, 10, -1000, 4));
    anlegen(eintrag(QStringLiteral("AN. 77 an Muster"), 1, 11, -1000, 1));
    TFrameKalender& f = aktivieren();

    // A ticked box puts its kind into its slot, an unticked one the kind plus 100, which none of
    // the stored entries has. Invoices are kind 4, so slot 4 holds 104 here and 4 after ticking.
    EXPECT_EQ(f.Vorgangsparameter(), (std::array<int, 6> { 107, 101, 102, 103, 104, 108 }));
    EXPECT_EQ(f.Start(), heute.addDays(-30));
    EXPECT_EQ(gezeigt(f), QStringList { QStringLiteral("Eigener Termin") });
    QStringList kalender;
    // A plus or minus after the name stands for the tick, so one comparison covers names, order
    // and state.
    for (QCheckBox* b : f.KalenderBoxen)
        kalender << b->text() + (b->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
    EXPECT_EQ(kalender, (QStringList { QStringLiteral("- Allgemein -+"), QStringLiteral("Eigner+") }))
        << "another user's calendar only with the right";
    // The group grows by 20 for each calendar box: two boxes give 130 + 40 = 170.
    EXPECT_EQ(f.GroupKalender->height(), 130 + 2 * 20);
    EXPECT_EQ(FrameMenueBeschriftung, QStringLiteral("Kalender"));

    // ticking and unticking a kind changes what is shown at once
    f.cxCheckBoxRechnungen->setChecked(true);
    EXPECT_EQ(f.Vorgangsparameter()[4], 4);
    EXPECT_TRUE(gezeigt(f).contains(QStringLiteral("RE. 1001 an Muster")));
    f.cxCheckBoxRechnungen->setChecked(false);
    EXPECT_EQ(f.Vorgangsparameter()[4], 104);
    EXPECT_FALSE(gezeigt(f).contains(QStringLiteral("RE. 1001 an Muster")));

    // the choices are stored on deactivation and read on the next activation
    f.cxCheckBoxAngebote->setChecked(true);
    calendar::FrameKalenderDeactivate();
    // The number in STATE1 and STATE4 is the slot in the parameter array, not the kind: slot 1 is
    // offers, slot 4 invoices.
    EXPECT_EQ(ReadINI(TFrameKalender::IniDatei(), QStringLiteral("VORGAENGE"), QStringLiteral("STATE1")),
        QStringLiteral("1"));
    EXPECT_EQ(ReadINI(TFrameKalender::IniDatei(), QStringLiteral("VORGAENGE"), QStringLiteral("STATE4")),
        QStringLiteral("0"));
    aktivieren();
    EXPECT_TRUE(f.cxCheckBoxAngebote->isChecked());
    EXPECT_TRUE(gezeigt(f).contains(QStringLiteral("AN. 77 an Muster")));
}

TEST_F(FrameKalenderTest, AnotherWorkstationsChangeArrivesThroughTheDatabaseEvent)
{
    TFrameKalender& f = aktivieren();
    // Activation publishes the frame's data set globally; that is how the database event finds
    // what to refresh.
    EXPECT_EQ(AktuellesFrameDataSet, f.DataSourceKalender);
    // The frame has already loaded an empty calendar, so the row written below can reach it only
    // through the refresh.
    EXPECT_TRUE(gezeigt(f).isEmpty());
    // another workstation writes and commits an entry of the common calendar
    sql(QStringLiteral("insert into MOV_CALENDARITEMS (ID, EMPLID, ITEMBEGIN, ITEMEND, LABEL, ITEMKIND, EVENTTYPE, "
                       "OPTIONS, RECURRENCEINDEX, PRIVAT) values (gen_id(MOV_CALITEMS_PRIMARYKEY, 1), -1000, '%1', "
                       "'%2', 'Von nebenan', 0, 0, 0, -1, 0);")
            .arg(QDateTime(heute, QTime(11, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                QDateTime(heute, QTime(12, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    // what the main window does on the event: refresh the published data set
    HauptfensterDiensteEinrichten();
    // Calling an empty function object would throw, so the test stops here if the main window's
    // services left it unset.
    ASSERT_TRUE(DataModuleMainDienste().AktuellesFrameDataSetAktualisieren);
    DataModuleMainDienste().AktuellesFrameDataSetAktualisieren(QStringLiteral("MOV_CALENDARITEMS"), 1);
    EXPECT_EQ(gezeigt(f), QStringList { QStringLiteral("Von nebenan") });
    calendar::FrameKalenderDeactivate();
    // Once deactivated, the frame must take its data set back, or a later event would still
    // refresh a calendar that is no longer active.
    EXPECT_EQ(AktuellesFrameDataSet, nullptr);
}

TEST_F(FrameKalenderTest, NewAtTheSelectionAndEditThroughTheEditor)
{
    const int id = anlegen(eintrag(QStringLiteral("Alt"), 0, 9, 901));
    TFrameKalender& f = aktivieren();
    EXPECT_FALSE(f.ActionBearbeiten->isEnabled()) << "nothing selected";

    // new: the editor opens at the selected time of the selected calendar
    const QDateTime von(heute.addDays(1), QTime(14, 0));
    // Half an hour is selected in the column of the common calendar. The new entry must take both
    // its start and its calendar from there, not from the logged-in user.
    f.cxScheduler1->selectRange(von, von.addSecs(1800), -1000);
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormKalenderEintrag"), [&](QDialog& d) {
        auto& e = static_cast<calendar::TFormKalenderEintrag&>(d);
        EXPECT_EQ(e.entry().begin, von);
        EXPECT_EQ(e.entry().emplId, -1000);
        e.teSubject->setText(QStringLiteral("Neu im Kalender"));
        e.ActionOK->trigger();
    });
    f.ActionNeu->trigger();
    EXPECT_TRUE(gezeigt(f).contains(QStringLiteral("Neu im Kalender")));

    // edit: the first selected entry
    markieren(f, { QStringLiteral("Alt") });
    EXPECT_TRUE(f.ActionBearbeiten->isEnabled());
    modal.on(QStringLiteral("FormKalenderEintrag"), [&](QDialog& d) {
        auto& e = static_cast<calendar::TFormKalenderEintrag&>(d);
        EXPECT_EQ(e.entry().id, id);
        e.teSubject->setText(QStringLiteral("Geändert"));
        // Qt emits textEdited for typing but not for setText, so the signal is sent by hand to
        // make the change look like user input.
        emit e.teSubject->textEdited(e.teSubject->text());
        e.ActionOK->trigger();
    });
    f.ActionBearbeiten->trigger();
    EXPECT_EQ(spalte(id, QStringLiteral("LABEL")).toString(), QStringLiteral("Geändert"));
    EXPECT_TRUE(gezeigt(f).contains(QStringLiteral("Geändert")));
    // One script covers both actions, so the count is the sum: one window for the new entry, one
    // for the edit.
    EXPECT_EQ(modal.opened().size(), 2);
}

TEST_F(FrameKalenderTest, ExportAndImportThroughTheMenu)
{
    anlegen(eintrag(QStringLiteral("Eigen"), 0, 9, 901));
    anlegen(eintrag(QStringLiteral("RE. 9 an Muster"), 0, 10, -1000, 4));
    TFrameKalender& f = aktivieren();
    const QString datei = QString::fromStdString(home_->str()) + QStringLiteral("/kalender.ics");
    // Serves the save and the open dialog alike, so the import reads exactly the file that the
    // export wrote.
    auto waehlen = [&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(datei);
        d.accept();
    };
    {
        // The scripts live in a block of their own, so the expectations of the export are finished
        // before those of the import begin.
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Wollen Sie wirklich alle Einträge in eine iCalendar-Datei exportieren?"), ui::Yes);
        m.expect(QStringLiteral("Daten wurden erfolgreich exportiert."), ui::Ok);
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("SaveFileDialog"), waehlen);
        f.ActionExport->trigger();
    }
    const QByteArray text = QByteArray::fromStdString(testing_support::TempDir::readFile(datei.toStdString()));
    EXPECT_TRUE(text.contains("SUMMARY:Eigen"));
    EXPECT_FALSE(text.contains("RE. 9")) << "document entries belong to their documents";

    // Removes just the plain entries; the invoice row stays, as it is not in the file and could
    // not come back. The SQL goes past the frame, hence the explicit refresh after it.
    sql(QStringLiteral("delete from MOV_CALENDARITEMS where ITEMKIND = 0;"));
    f.Aktualisieren();
    EXPECT_FALSE(gezeigt(f).contains(QStringLiteral("Eigen")));
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("in den Kalender importieren?"), ui::Yes);
        m.expect(QStringLiteral("Daten wurden erfolgreich importiert."), ui::Ok);
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("OpenFileDialog"), waehlen);
        f.ActionImport->trigger();
    }
    EXPECT_TRUE(gezeigt(f).contains(QStringLiteral("Eigen")));
    // cancelled: nothing happens
    ui::test::MessageScript m;
    // No dialog handler is set up here, since cancelling the question must end the import before a
    // file is chosen.
    m.expect(QStringLiteral("in den Kalender importieren?"), ui::Cancel);
    f.ActionImport->trigger();
}

TEST_F(FrameKalenderTest, DeletingAnOccurrenceAsksForTheOccurrenceOrTheSeries)
{
    // The series starts yesterday and runs for five days, so it has occurrences in the current
    // week on whatever weekday the test runs.
    Entry serie = eintrag(QStringLiteral("Täglich"), -1, 8, 901);
    serie.eventType = calendar::EventType::Pattern;
    serie.recurrenceInfo = "FREQ=DAILY;COUNT=5";
    const int id = anlegen(serie);
    TFrameKalender& f = aktivieren();
    f.ansichtWaehlen(Ansicht::Woche);
    const auto anzahl = [&] {
        int n = 0;
        for (const Entry& e : f.Eintraege())
            n += e.label == QStringLiteral("Täglich");
        return n;
    };
    // Two are the least the loop needs, since the first pass removes one and the second must still
    // find another to select. On a Sunday, a week from Monday to Sunday holds just yesterday's and
    // today's.
    ASSERT_GE(anzahl(), 2);
    const int vorher = anzahl();
    // The single occurrence has to go first; after deleting the whole series there would be
    // nothing left to select.
    for (const bool ganzeSerie : { false, true }) {
        // Searched again in each pass, because the deletion before it reloaded the list and moved
        // the indexes.
        std::size_t k = 0;
        while (k < f.Eintraege().size() && f.Eintraege()[k].label != QStringLiteral("Täglich"))
            ++k;
        f.cxScheduler1->selectEvent(int(k) + 1);
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Soll der markierte Eintrag wirklich gelöscht werden?"), ui::Yes);
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormSerienauswahl"), [&](QDialog& d) {
            auto& a = static_cast<calendar::TFormSerienauswahl&>(d);
            (ganzeSerie ? a.rbSerie : a.rbElement)->setChecked(true);
            a.ActionOK->trigger();
        });
        f.ActionLoeschen->trigger();
        EXPECT_EQ(anzahl(), ganzeSerie ? 0 : vorher - 1);
    }
    // Rows with this PARENTID count too: deleting the series must also take along what the removal
    // of the single occurrence left behind. One arg call fills both places of %1.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_CALENDARITEMS where ID = %1 or PARENTID = %1").arg(id)), 0);
}

TEST_F(FrameKalenderTest, MalformedSettingsAndEditionThree)
{
    const QString ini = TFrameKalender::IniDatei();
    // The values must be in the file before the frame is activated, since that is when they are
    // read.
    WriteINI(ini, QStringLiteral("VORGAENGE"), QStringLiteral("STATE0"), QStringLiteral("ja"));
    WriteINI(ini, QStringLiteral("VORGAENGE"), QStringLiteral("STATE2"), QStringLiteral("1"));
    WriteINI(ini, QStringLiteral("VORGAENGE"), QStringLiteral("STATE3"), QStringLiteral("2"));
    WriteINI(ini, QStringLiteral("VORGAENGE"), QStringLiteral("STATE5"), QStringLiteral("1"));
    // Edition 3 has no order and delivery note boxes. STATE2 and STATE3 are stored as set on
    // purpose, to show that the edition wins over the settings.
    Global->Frontend->Edition = 3;
    TFrameKalender& f = aktivieren();
    EXPECT_FALSE(f.cxCheckBoxBriefe->isChecked()) << "a value that is no number counts as unticked";
    EXPECT_TRUE(f.cxCheckBoxBestellungen->isChecked());
    for (QCheckBox* b : { f.cxCheckBoxAuftraege, f.cxCheckBoxLieferscheine }) {
        EXPECT_FALSE(b->isChecked());
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->isVisibleTo(&f));
    }
    // Each hidden box takes its 20 off the group's height: 145 - 40 = 105.
    EXPECT_EQ(f.GroupVorgaenge->height(), 145 - 2 * 20);
    // Slots 2 and 3 keep 102 and 103 despite their stored values, and only slot 5 is switched on,
    // giving 8 instead of 108.
    EXPECT_EQ(f.Vorgangsparameter(), (std::array<int, 6> { 107, 101, 102, 103, 104, 8 }));
}

TEST_F(FrameKalenderTest, NavigatorPicksTheViewAndMovesStartOnlyBack)
{
    TFrameKalender& f = aktivieren();
    // In these cases the number of selected days decides and the view before it does not: 1 gives
    // the day, 2 and 5 the work week, 7 the week, 14 the month.
    struct Fall
    {
        Ansicht vorher;
        int tage; // selected days
        Ansicht danach;
    } faelle[] = {
        { Ansicht::Woche, 5, Ansicht::Arbeitswoche },
        { Ansicht::Woche, 7, Ansicht::Woche },
        { Ansicht::Monat, 1, Ansicht::Tag },
        { Ansicht::Monat, 5, Ansicht::Arbeitswoche },
        { Ansicht::Arbeitswoche, 7, Ansicht::Woche },
        { Ansicht::Woche, 14, Ansicht::Monat },
        { Ansicht::Tag, 2, Ansicht::Arbeitswoche },
        { Ansicht::Tag, 1, Ansicht::Tag },
    };
    // dayOfWeek runs from 1 for Monday to 7, so on a Wednesday this goes back 1 - 3 = -2 days.
    // Selections of 5 and 7 days then line up with real weeks.
    const QDate montag = heute.addDays(1 - heute.dayOfWeek());
    for (const Fall& c : faelle) {
        f.ansichtWaehlen(c.vorher);
        f.NavigatorAuswahl(montag, montag.addDays(c.tage - 1));
        EXPECT_EQ(f.aktuelleAnsicht(), c.danach) << int(c.vorher) << " " << c.tage;
    }
    EXPECT_TRUE(f.ActionArbeitswochenansicht->isChecked() || f.aktuelleAnsicht() != Ansicht::Arbeitswoche);

    // a series pattern of two months ago is loaded whatever START is
    Entry serie = eintrag(QStringLiteral("Jour fixe"), -60, 8, 901);
    serie.eventType = calendar::EventType::Pattern;
    serie.recurrenceInfo = "FREQ=WEEKLY";
    anlegen(serie);
    // Lies 70 days back and thus before START, so it can be loaded only after the navigator has
    // moved START back.
    anlegen(eintrag(QStringLiteral("Vor langer Zeit"), -70, 9, 901));
    f.Aktualisieren();

    const QDate start = f.Start();
    // A plain refresh does not move START.
    EXPECT_EQ(start, heute.addDays(-30));
    // forward: START stays
    f.cxDateNavigator1->setMonth(heute.addMonths(2));
    EXPECT_EQ(f.Start(), start);
    // back before START: the navigator's first date minus its weekday number
    f.cxDateNavigator1->setMonth(heute.addMonths(-3));
    const QDate erster = f.cxDateNavigator1->firstDate();
    // The weekday number is at least 1, so START falls before the first date shown: a Monday gives
    // the Sunday before it, a Sunday the Sunday a week earlier.
    EXPECT_EQ(f.Start(), erster.addDays(-erster.dayOfWeek()));
    // forward again: START does not follow
    f.cxDateNavigator1->setMonth(heute);
    EXPECT_EQ(f.Start(), erster.addDays(-erster.dayOfWeek()));

    f.ansichtWaehlen(Ansicht::Monat);
    f.NavigatorAuswahl(heute.addDays(-70), heute.addDays(-70));
    EXPECT_TRUE(gezeigt(f).contains(QStringLiteral("Vor langer Zeit")));
    // The series first occurs ten days after the selected day, so the loaded list reaches beyond
    // what the day view displays.
    EXPECT_TRUE(gezeigt(f).contains(QStringLiteral("Jour fixe")));
}

TEST_F(FrameKalenderTest, PrivateEntriesOfOthersAreNeverLoaded)
{
    // With the right, the other user's calendar gets a box that can be ticked. The missing entries
    // are then due to their private mark alone and not to a hidden calendar.
    BenutzerRecht04 = true;
    Entry privat = eintrag(QStringLiteral("Arzt"), 0, 10, 902);
    privat.privat = true;
    anlegen(privat, 902);
    // Starts 40 days back, before START. Series are loaded whatever START is, so the private mark
    // has to be checked for them as well.
    Entry privateSerie = eintrag(QStringLiteral("Sport"), -40, 18, 902);
    privateSerie.privat = true;
    privateSerie.eventType = calendar::EventType::Pattern;
    privateSerie.recurrenceInfo = "FREQ=DAILY";
    anlegen(privateSerie, 902);
    anlegen(eintrag(QStringLiteral("Offen"), 0, 14, 902), 902);
    TFrameKalender& f = aktivieren();
    f.KalenderBoxen.back()->setChecked(true);
    EXPECT_EQ(gezeigt(f), QStringList { QStringLiteral("Offen") });
}

TEST_F(FrameKalenderTest, DeleteAndDragRules)
{
    // Each row names who owns the entry, its kind, whether the user holds the right, and the
    // expected outcome. For refused entries the message is the refusal, for the others the
    // question before deletion.
    struct Fall
    {
        const char* name;
        int kalender;
        int art;
        bool recht;
        bool geloescht;
        const char* meldung;
    } faelle[] = {
        { "Beleg", -1000, 4, true, false, "Einträge, die mit Vorgängen verknüpft sind" },
        { "Fremd", 902, 0, false, false, "Es können keine Einträge anderer Benutzer gelöscht werden!" },
        { "FremdMitRecht", 902, 0, true, true, "Soll der markierte Eintrag wirklich gelöscht werden?" },
        { "Eigen", 901, 0, false, true, "Soll der markierte Eintrag wirklich gelöscht werden?" },
        { "Gemeinsam", -1000, 0, false, true, "Soll der markierte Eintrag wirklich gelöscht werden?" },
    };
    // The same rules must hold for the menu action, for the Delete key in the scheduler and for a
    // selection of several entries.
    enum Weg { Aktion, Taste, Mehrfach };
    for (Weg weg : { Aktion, Taste, Mehrfach }) {
        for (const Fall& c : faelle) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(weg)));
            BenutzerRecht04 = c.recht;
            const int id = anlegen(eintrag(QString::fromLatin1(c.name), 0, 9, c.kalender, c.art));
            // A deletable entry that is selected along with the case in the multiple run. It must
            // go even when the other one is refused, and must stay in the single runs.
            const int eigen = anlegen(eintrag(QStringLiteral("Begleiter"), 0, 15, 901));
            TFrameKalender& f = aktivieren();
            f.cxCheckBoxRechnungen->setChecked(true);
            for (QCheckBox* b : f.KalenderBoxen)
                b->setChecked(true);
            f.ansichtWaehlen(Ansicht::Woche);
            ASSERT_TRUE(gezeigt(f).contains(QString::fromLatin1(c.name)));
            {
                ui::test::MessageScript script;
                if (weg == Mehrfach) {
                    markieren(f, { QString::fromLatin1(c.name), QStringLiteral("Begleiter") });
                    // Several entries are asked about once, and a refusal follows for the one that
                    // may not go. For "Fremd" that means Yes, then Ok: its row stays and the
                    // companion's is deleted.
                    script.expect(QStringLiteral("Sollen die markierten Einträge wirklich gelöscht werden?"), ui::Yes);
                    if (!c.geloescht)
                        script.expect(QString::fromUtf8(c.meldung), ui::Ok);
                    f.ActionLoeschen->trigger();
                } else {
                    markieren(f, { QString::fromLatin1(c.name) });
                    // For a single entry that is refused, no question comes first; the refusal is
                    // the only message.
                    script.expect(QString::fromUtf8(c.meldung), c.geloescht ? ui::Yes : ui::Ok);
                    if (weg == Taste) {
                        QKeyEvent taste(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                        QApplication::sendEvent(f.cxScheduler1, &taste);
                    } else {
                        f.ActionLoeschen->trigger();
                    }
                }
            }
            EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_CALENDARITEMS where ID = %1").arg(id)),
                c.geloescht ? 0 : 1);
            EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_CALENDARITEMS where ID = %1").arg(eigen)),
                weg == Mehrfach ? 0 : 1);
            // dragging follows the same rights
            Entry e;
            e.itemKind = c.art;
            e.emplId = c.kalender;
            // The entry is never stored, so kind and calendar alone decide. "Beleg" may not be
            // dragged even with the right, because its kind is 4; "Fremd" may not for want of the
            // right.
            EXPECT_EQ(f.Verschiebbar(e), c.art == 0 && (c.recht || c.kalender != 902));
            // Emptied before the frame is left, so the next case loads its own two rows and no
            // leftovers.
            sql(QStringLiteral("delete from MOV_CALENDARITEMS;"));
            calendar::FrameKalenderDeactivate();
        }
    }
}

TEST_F(FrameKalenderTest, DragMovesAnOwnEntryAndTheVetoKeepsADocument)
{
    const int id = anlegen(eintrag(QStringLiteral("Verschieben"), 0, 9, 901));
    anlegen(eintrag(QStringLiteral("RE. 5 an Muster"), 0, 11, -1000, 4));
    TFrameKalender& f = aktivieren();
    f.cxCheckBoxRechnungen->setChecked(true);
    for (std::size_t i = 0; i < f.Eintraege().size(); ++i) {
        const Entry& e = f.Eintraege()[i];
        const ui::schedule::Event* ev = f.cxScheduler1->eventByKey(int(i) + 1);
        ASSERT_NE(ev, nullptr);
        // The scheduler asks the frame's rule before a drag: the invoice is refused and the user's
        // own entry is let through.
        EXPECT_EQ(f.cxScheduler1->canMove(*ev), !e.isDocument()) << e.label.toStdString();
    }
    // The signal stands in for the mouse: it carries the key, the new start and end, and the
    // calendar dropped on. Reading the row back afterwards shows that the move was saved and not
    // just drawn.
    for (std::size_t i = 0; i < f.Eintraege().size(); ++i)
        if (f.Eintraege()[i].id == id)
            emit f.cxScheduler1->eventMoved(
                int(i) + 1, QDateTime(heute, QTime(13, 0)), QDateTime(heute, QTime(14, 0)), 901);
    EXPECT_EQ(spalte(id, QStringLiteral("ITEMBEGIN")).toDateTime(), QDateTime(heute, QTime(13, 0)));
}

TEST_F(FrameKalenderTest, PrintOfTheWeekAndPicturesOfTheViews)
{
    Entry a = eintrag(QStringLiteral("Besprechung Vertrieb"), 0, 9, 901);
    a.itemColor = 8689404;
    a.slocation = QStringLiteral("Raum 2");
    anlegen(a);
    Entry b = eintrag(QStringLiteral("Telefonat Kunde"), 0, 9, 901);
    // Only the start moves by half an hour, so the call runs from 09:30 to 10:00 and overlaps the
    // meeting. The pictures then show two entries sharing one time span.
    b.begin = b.begin.addSecs(1800);
    b.itemColor = 13952740;
    anlegen(b);
    // the all-day fair and the invoice lie in the week the views show, whatever day it is
    const int montag = 1 - heute.dayOfWeek();
    Entry c = eintrag(QStringLiteral("Messe Leipzig"), montag + 5, 0, -1000);
    // The end of an all-day entry is the midnight after its last day, so one day is a full 24
    // hours.
    c.end = c.begin.addDays(1);
    c.setAllDay(true);
    c.itemColor = 8703700;
    anlegen(c);
    anlegen(eintrag(QStringLiteral("RE. 1001 an Muster GmbH"), montag + 3, 14, -1000, 4));
    TFrameKalender& f = aktivieren();
    f.cxCheckBoxRechnungen->setChecked(true);

    const QString dir = ausgabe();
    const std::pair<Ansicht, const char*> ansichten[]
        = { { Ansicht::Tag, "frame-day" }, { Ansicht::Arbeitswoche, "frame-workweek" },
              { Ansicht::Woche, "frame-week" }, { Ansicht::Monat, "frame-month" } };
    for (const auto& [a, name] : ansichten) {
        f.ansichtWaehlen(a);
        // Only the saving is checked; whether the view looks right has to be judged from the
        // picture itself.
        EXPECT_TRUE(panel->grab().save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(name))));
    }
    f.ansichtWaehlen(Ansicht::Woche);
    f.rbNebeneinander->setChecked(true);
    EXPECT_TRUE(panel->grab().save(dir + QStringLiteral("/frame-week-nebeneinander.png")));
    // Back to the combined calendars, so the preview and the PDF below don't depend on the picture
    // taken in between.
    f.rbKombiniert->setChecked(true);

    // the preview opens with the week's days
    {
        ui::test::ModalScript modal;
        // Rejecting closes the preview without printing; that it opened is all this step needs.
        modal.on(QStringLiteral("Druckvorschau"), [](QDialog& d) { d.reject(); });
        f.ActionSeitenvorschau->trigger();
        EXPECT_EQ(modal.opened(), QStringList { QStringLiteral("Druckvorschau") });
    }
    const QString pdf = dir + QStringLiteral("/week.pdf");
    // Prints straight to a file with the days of the week view, without the preview dialog. The
    // outside tools below then judge the result.
    ASSERT_TRUE(ui::schedule::printScheduleToPdf(
        *f.cxScheduler1, { QStringLiteral("Kalender"), f.cxScheduler1->firstDay(), f.cxScheduler1->lastDay() }, pdf));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { pdf });
    // A program that cannot be started fails here as well, so a machine without the tool skips the
    // rest instead of failing.
    if (!info.waitForFinished(10000))
        GTEST_SKIP() << "pdfinfo is not installed";
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("842 x 595 pts (A4)"))) << out.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    ASSERT_TRUE(text.waitForFinished(120000));
    const QString worte = QString::fromUtf8(text.readAllStandardOutput());
    // The fair lies on the Saturday, so finding it proves that the weekend is printed too and that
    // all-day entries reach the page.
    for (const char* s : { "Messe Leipzig", "RE. 1001 an Muster" })
        EXPECT_TRUE(worte.contains(QString::fromLatin1(s))) << s << "\n" << worte.toStdString();
    // Turns the pages into pictures for viewing; its result is not checked, so it cannot fail the
    // test.
    QProcess::execute(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf, dir + QStringLiteral("/week-pdf") });
}

} // namespace
