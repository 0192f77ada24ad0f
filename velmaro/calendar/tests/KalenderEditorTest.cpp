// The entry editor offscreen: what it shows per kind of entry, the all-day and time
// rules, and what the routines opening it by id write.
#include "velmaro/calendar/tests/KalenderTestDatenbank.h"
#include "velmaro/calendar/uFormKalenderEintrag.h"
#include "velmaro/calendar/uFormSerienauswahl.h"
#include "velmaro/calendar/uFormSerienmuster.h"

#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/widgets/GradientPanel.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/testing/UiTest.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using calendar::CalendarStore;
using calendar::Entry;
using calendar::TFormKalenderEintrag;
using kalender_test::KalenderTest;
using kalender_test::termin;
using kalender_test::zeit;

// Unchecked downcast: it holds because the callers pass the dialog that opened under the name
// FormKalenderEintrag. A step registered under another dialog name must not use it.
TFormKalenderEintrag& form(QDialog& d)
{
    return static_cast<TFormKalenderEintrag&>(d);
}

// the captions of the footer buttons that are shown
QStringList knoepfe(QDialog& d)
{
    // isVisibleTo(&d) asks whether a button would be visible if the dialog were, so the list is
    // right before d.show() as well as after it. Buttons without a text are left out.
    QStringList out;
    for (auto* b : static_cast<ui::DialogBase&>(d).footer()->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&d) && !b->text().isEmpty())
            out << b->text();
    // Sorted so that the expected lists do not depend on the order of the buttons in the footer; a
    // new caption has to be put into them in sorted order.
    out.sort();
    return out;
}

// Saves a picture of the dialog to the directory named in VELMARO_TEST_OUTPUT, or to the temp
// directory if that is not set. A picture that cannot be saved fails the test, but the test goes
// on.
void grab(QDialog& d, const QString& name)
{
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    // save() does not create missing directories, so the path is made first.
    QDir().mkpath(ordner);
    EXPECT_TRUE(d.grab().save(ordner + QLatin1Char('/') + name));
}

// Calendars offered to editors that are built directly, as pairs of id and caption. The tests pass
// 901 as the user, so 902 is somebody else's calendar and -1000 the common one.
std::vector<CalendarStore::Resource> kalender()
{
    return { { -1000, QStringLiteral("Alle") }, { 901, QStringLiteral("Eigner") }, { 902, QStringLiteral("Andere") } };
}

// The entry of an invoice is locked except for the way to its document. The test writes no
// calendar row itself: it stores invoice 801 and relies on a row with that INVID being there
// afterwards.
TEST_F(KalenderTest, InvoiceEntryOnlyOpensItsInvoice)
{
    // INVNO and NAME1 come back in the window title checked below: 9001 and "Muster GmbH" give
    // "RE. 9001 an Muster GmbH".
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE) values (801, 9001, '2026-12-13', "
                       "'2026-12-13 09:00:00');"
                       "update MOV_INVOICES set NAME1 = 'Muster GmbH' where ID = 801;"));
    const int id = zahl(QStringLiteral("select ID from MOV_CALENDARITEMS where INVID = 801"));
    ui::test::MessageScript m;
    // No document opener is set in this test, so the invoice command ends in this message instead
    // of opening something.
    m.expect(QStringLiteral("nicht integriert"), ui::Ok);
    ui::test::ModalScript s;
    s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
        auto& f = form(d);
        // isVisible() is false for all children of a dialog that is not shown. Without this call
        // the checks for hidden controls would pass whatever the editor did.
        d.show();
        EXPECT_EQ(knoepfe(d), QStringList({ "Abbrechen", "OK", "Rechnung öffnen..." }));
        EXPECT_FALSE(f.teLocation->isVisible());
        EXPECT_FALSE(f.icbLabel->isVisible());
        EXPECT_FALSE(f.RzPanelReminder->isVisible());
        EXPECT_FALSE(f.RzPanelStartEnde->isEnabled());
        EXPECT_EQ(f.windowTitle(), QStringLiteral("RE. 9001 an Muster GmbH"));
        EXPECT_EQ(f.ActionRechnung->shortcut(), QKeySequence(Qt::Key_F7));
        EXPECT_FALSE(f.ActionAuftrag->isEnabled());
        EXPECT_FALSE(f.ActionLoeschen->isEnabled());
        EXPECT_FALSE(f.ActionSerie->isEnabled());
        grab(d, QStringLiteral("eintrag-rechnung.png"));
        f.ActionRechnung->trigger();
        f.ActionOK->trigger();
    });
    // nothing changed: nothing written
    EXPECT_EQ(calendar::EventBereitstellen(id), 0);
    // Nothing pending means that the invoice command really brought up its message.
    EXPECT_EQ(m.pending(), 0);
}

// each document command hands the id of its own field of the entry to the program's opener;
// quotes and orders share one field
TEST_F(KalenderTest, DocumentCommandsOpenTheirOwnDocument)
{
    // Different numbers in the id fields, so that a command reading the wrong field is noticed by
    // the id it hands over.
    Entry e = termin("2026-12-13T09:00:00", "2026-12-13T09:30:00");
    e.emplId = 901;
    e.letterId = 11;
    e.orderId = 22;
    e.delId = 33;
    e.invId = 44;
    e.purchaseId = 55;
    std::vector<std::pair<calendar::EntryKind, int>> geoeffnet;
    // The opener belongs to the program, not to the editor, and this one refers to a local vector.
    // It has to be taken out again before the vector goes.
    calendar::setDocumentOpener([&geoeffnet](calendar::EntryKind art, int id) { geoeffnet.emplace_back(art, id); });
    {
        TFormKalenderEintrag f(e, kalender(), 901);
        for (QAction* a : { f.ActionBrief, f.ActionAngebot, f.ActionAuftrag, f.ActionLieferschein, f.ActionRechnung,
                 f.ActionBestellung }) {
            // Enabled by hand so that the command can run whatever state the editor gave it for
            // this entry; the test is about the ids, not about which commands are offered.
            a->setEnabled(true);
            a->trigger();
        }
    }
    calendar::setDocumentOpener({});
    using calendar::EntryKind;
    const std::vector<std::pair<EntryKind, int>> erwartet
        = { { EntryKind::Letter, 11 }, { EntryKind::Quote, 22 }, { EntryKind::Order, 22 },
              { EntryKind::DeliveryNote, 33 }, { EntryKind::Invoice, 44 }, { EntryKind::PurchaseOrder, 55 } };
    // Compares the order too: the calls must come in the order of the loop, one for each command.
    // Quote and order differ in kind but both carry 22.
    EXPECT_EQ(geoeffnet, erwartet);
}

// Builds the editor directly on an entry, without a store. What the rules do is read from the
// controls and, after SaveChanges(), from entry(); no database row is involved.
TEST_F(KalenderTest, EditorTimeRules)
{
    // clearing "Ganztägig" on an all-day entry gives 08:00 to 08:30
    Entry ganz = termin("2026-12-13T00:00:00", "2026-12-14T00:00:00");
    ganz.setAllDay(true);
    ganz.emplId = 901;
    {
        TFormKalenderEintrag f(ganz, kalender(), 901);
        // The end of an all-day entry is exclusive: it is stored as midnight of the 14th, while
        // the field shows the last day it covers, the 13th.
        EXPECT_EQ(f.deEnd->date(), QDate(2026, 12, 13));
        EXPECT_FALSE(f.teStart->isVisibleTo(&f));
        f.cbAllDayEvent->setChecked(false);
        // The form is not shown here, so visibility is asked relative to the form.
        EXPECT_TRUE(f.teStart->isVisibleTo(&f));
        EXPECT_EQ(f.teStart->time(), QTime(8, 0));
        EXPECT_EQ(f.teEnd->time(), QTime(8, 30));
    }
    // moving the start by two days keeps the 90 minutes
    {
        Entry e = termin("2026-12-14T10:00:00", "2026-12-14T11:30:00");
        e.emplId = 901;
        TFormKalenderEintrag f(e, kalender(), 901);
        // Only the start date is set. The end date has to follow from the 14th to the 16th, with
        // the times staying 10:00 and 11:30.
        f.deStart->setDate(QDate(2026, 12, 16));
        // entry() is compared after this call, which takes the values of the controls over into
        // the entry.
        f.SaveChanges();
        EXPECT_EQ(f.entry().begin, zeit("2026-12-16T10:00:00"));
        EXPECT_EQ(f.entry().end, zeit("2026-12-16T11:30:00"));
        EXPECT_TRUE(f.changed());
    }
    // another user's calendar: "Privat" cleared and hidden; back in one's own it shows
    {
        Entry e = termin("2026-12-14T10:00:00", "2026-12-14T11:00:00");
        e.emplId = 901;
        e.privat = true;
        TFormKalenderEintrag f(e, kalender(), 901);
        EXPECT_TRUE(f.cxCheckBoxPrivat->isVisibleTo(&f));
        EXPECT_TRUE(f.cxCheckBoxPrivat->isChecked());
        // The calendar is looked up by its id, so the test does not depend on the order in the
        // box.
        f.cbResources->setCurrentIndex(f.cbResources->findData(902));
        EXPECT_FALSE(f.cxCheckBoxPrivat->isVisibleTo(&f));
        EXPECT_FALSE(f.cxCheckBoxPrivat->isChecked());
        f.SaveChanges();
        // The cleared tick must reach the entry as well: a private entry moved to calendar 902 is
        // saved there as not private.
        EXPECT_FALSE(f.entry().privat);
        EXPECT_EQ(f.entry().emplId, 902);
        f.cbResources->setCurrentIndex(f.cbResources->findData(901));
        EXPECT_TRUE(f.cxCheckBoxPrivat->isVisibleTo(&f));
    }
    // a new entry asked for as a series: the pattern dialog when the editor first becomes
    // active, a series once it is confirmed
    {
        // The options ask for a series, while the entry handed over is still a single one. It
        // turns into a series through the pattern dialog, not in the constructor.
        calendar::EditorOptionen o;
        o.serie = true;
        TFormKalenderEintrag f(termin("2026-12-14T10:00:00", "2026-12-14T11:00:00"), kalender(), 901, o);
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormSerienmuster"),
            [](QDialog& d) { static_cast<calendar::TFormSerienmuster&>(d).ActionOK->trigger(); });
        // Activated twice, because a window becomes active again whenever the user returns to it.
        // The pattern dialog may open at the first activation only, hence the single name in
        // opened().
        for (int i = 0; i < 2; ++i) {
            QEvent aktiv(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&f, &aktiv);
        }
        EXPECT_EQ(s.opened(), QStringList({ "FormSerienmuster" }));
        EXPECT_EQ(f.entry().eventType, calendar::EventType::Pattern);
        // The pattern dialog was confirmed with its defaults: 2026-12-14 is a Monday, which gives
        // BYDAY=MO, and the count starts at 10.
        EXPECT_EQ(f.entry().recurrenceInfo, QByteArray("FREQ=WEEKLY;BYDAY=MO;COUNT=10"));
    }
    // a stored reminder interval is selected, none stored gives 15 minutes
    {
        Entry e = termin("2026-12-14T10:00:00", "2026-12-14T11:00:00");
        // Built before remindBefore is set, so this editor gets the entry without a stored
        // interval.
        TFormKalenderEintrag ohne(e, kalender(), 901);
        EXPECT_EQ(ohne.cbAdvanceTime->currentText(), QStringLiteral("15 Minuten"));
        // The interval is in minutes: 120 has to select the caption "2 Stunden".
        e.remindBefore = 120;
        TFormKalenderEintrag mit(e, kalender(), 901);
        EXPECT_EQ(mit.cbAdvanceTime->currentText(), QStringLiteral("2 Stunden"));
        EXPECT_EQ(calendar::reminderIntervals().size(), 25u);
    }
}

// Opens entries by id and compares the return value of EventBereitstellen with the row: 1 if
// something was written, 0 if not.
TEST_F(KalenderTest, EditorByIdWritesOnlyWhatIsRight)
{
    Entry e = termin("2026-12-13T10:00:00", "2026-12-13T11:00:00");
    e.emplId = 901;
    schreiben([&](CalendarStore& s) { s.post(e); });
    // Kept as the mark of the last write. If OK without a change wrote the row after all, a new
    // EDITDATE could give it away even with all other columns the same.
    const QDateTime bearbeitet = spalte(e.id, QStringLiteral("EDITDATE")).toDateTime();

    // OK without change: nothing written
    {
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) { form(d).ActionOK->trigger(); });
        EXPECT_EQ(calendar::EventBereitstellen(e.id), 0);
        // The return value 0 also stands for an entry that could not be opened, as further down.
        // This check makes sure that the editor did open.
        EXPECT_EQ(s.opened().size(), 1);
        EXPECT_EQ(spalte(e.id, QStringLiteral("EDITDATE")).toDateTime(), bearbeitet);
    }
    // end before start: the message, the dialog stays, nothing written; then all-day
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Das eingegebene Enddatum endet vor dem Startdatum."), ui::Ok);
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormKalenderEintrag"), [&](QDialog& d) {
            auto& f = form(d);
            // With the times unchanged the entry would now run from the 13th, 10:00 to the 12th,
            // 11:00.
            f.deEnd->setDate(QDate(2026, 12, 12));
            f.ActionOK->trigger();
            // An accepted dialog would have the result 1 here. The row is read while the editor is
            // still open, to show that the refused OK has not written the new end.
            EXPECT_EQ(d.result(), 0);
            EXPECT_EQ(spalte(e.id, QStringLiteral("ITEMEND")).toDateTime(), zeit("2026-12-13T11:00:00"));
            // The end date goes back to the start date first, so that the all-day entry covers
            // exactly one day.
            f.deEnd->setDate(QDate(2026, 12, 13));
            f.cbAllDayEvent->setChecked(true);
            d.show();
            grab(d, QStringLiteral("eintrag-einzeln.png"));
            f.ActionOK->trigger();
        });
        EXPECT_EQ(calendar::EventBereitstellen(e.id), 1);
        EXPECT_EQ(m.pending(), 0);
    }
    EXPECT_EQ(spalte(e.id, QStringLiteral("ITEMBEGIN")).toDateTime(), zeit("2026-12-13T00:00:00"));
    // The reverse of what the editor shows: the last day is the 13th, stored as the exclusive end
    // at midnight of the 14th.
    EXPECT_EQ(spalte(e.id, QStringLiteral("ITEMEND")).toDateTime(), zeit("2026-12-14T00:00:00"));
    // OPTIONS holds several flags in one number, so just the all-day bit is compared.
    EXPECT_EQ(spalte(e.id, QStringLiteral("OPTIONS")).toInt() & calendar::kOptionAllDay, calendar::kOptionAllDay);

    // an id that does not exist and another user's private entry: the warning, no window
    Entry fremd = termin("2026-12-13T10:00:00", "2026-12-13T11:00:00");
    fremd.emplId = 902;
    fremd.privat = true;
    schreiben([&](CalendarStore& s) { s.post(fremd); }, 902);
    // Both ids must look the same to the user: same message, return value 0, no window. A
    // different answer for the private entry would tell that it exists.
    for (int id : { 9999, fremd.id }) {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("IBOQueryMOV_CALENDARITEMS2.RecordCount ist 0"), ui::Ok);
        ui::test::ModalScript s;
        EXPECT_EQ(calendar::EventBereitstellen(id), 0);
        EXPECT_TRUE(s.opened().isEmpty());
        EXPECT_EQ(m.pending(), 0);
    }
}

// Cancelling a changed editor asks whether to save. Cancel goes back to the editor, No drops the
// change, Yes saves it as OK would.
TEST_F(KalenderTest, CancelAfterAChangeAsks)
{
    Entry e = termin("2026-12-13T10:00:00", "2026-12-13T11:00:00");
    e.emplId = 901;
    schreiben([&](CalendarStore& s) { s.post(e); });
    struct Fall
    {
        ui::Button antwort;
        int ergebnis;
        const char* betreff;
    };
    // The order matters, as both cases use the same row: No comes first and leaves "Besprechung"
    // stored, then Yes replaces it with "Neu".
    const Fall faelle[] = { { ui::No, 0, "Besprechung" }, { ui::Yes, 1, "Neu" } };
    for (const Fall& f : faelle) {
        ui::test::MessageScript m;
        // The question comes twice in each case: the first is answered with Cancel, the second
        // with the answer under test.
        m.expect(QStringLiteral("Änderungen speichern?"), ui::Cancel);
        m.expect(QStringLiteral("Änderungen speichern?"), f.antwort);
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
            auto& k = form(d);
            k.teSubject->setText(QStringLiteral("Neu"));
            // QLineEdit::setText() does not emit textEdited, which stands for typing by the user.
            // The signal is emitted by hand so that the editor takes the new text for an edit.
            emit k.teSubject->textEdited(QStringLiteral("Neu"));
            k.ActionAbbrechen->trigger();
            EXPECT_EQ(d.result(), 0); // Cancel in the question stays in the editor
            k.ActionAbbrechen->trigger();
        });
        EXPECT_EQ(calendar::EventBereitstellen(e.id), f.ergebnis);
        EXPECT_EQ(spalte(e.id, QStringLiteral("LABEL")).toString(), QString::fromLatin1(f.betreff));
    }
}

// A new entry opens as an all-day entry of today in the user's own calendar, and confirming it
// unchanged stores it: unlike with an existing entry, OK without a change writes here.
TEST_F(KalenderTest, NewEntryOfACustomer)
{
    // The customer comes from whatever the database holds. If there is none, the entry is made
    // with customer 0 and the check of CUSTID at the end is left out.
    const int kunde = zahl(QStringLiteral("select min(ID) from BAS_CUSTOMERS where ID > 0"));
    int id = 0;
    ui::test::ModalScript s;
    s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
        auto& f = form(d);
        EXPECT_TRUE(f.cbAllDayEvent->isChecked());
        EXPECT_EQ(f.deStart->date(), QDate::currentDate());
        // the user's own calendar and the common one only
        EXPECT_EQ(f.cbResources->count(), 2);
        f.ActionOK->trigger();
    });
    EXPECT_EQ(calendar::EventBereitstellenNeu(id, kunde > 0 ? kunde : 0), 1);
    // The id is filled in by the call. The queries below need a real one, so the test stops here
    // without it.
    ASSERT_GT(id, 0);
    EXPECT_EQ(spalte(id, QStringLiteral("EMPLID")).toInt(), 901);
    EXPECT_EQ(spalte(id, QStringLiteral("ITEMBEGIN")).toDateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    if (kunde > 0) {
        EXPECT_EQ(spalte(id, QStringLiteral("CUSTID")).toInt(), kunde);
    }
}

// The same entry of user 902 is opened without and with the right. Without it the editor still
// opens, but its commands are disabled and OK leaves the row as it is.
TEST_F(KalenderTest, AnotherUsersCalendarOnlyWithTheRight)
{
    Entry e = termin("2026-12-14T10:00:00", "2026-12-14T11:00:00");
    e.emplId = 902;
    schreiben([&](CalendarStore& s) { s.post(e); }, 902);
    // Without the right first: that pass expects the original subject, which the pass with the
    // right overwrites.
    for (bool recht : { false, true }) {
        SCOPED_TRACE(recht);
        // This flag outlives the test, so it is put back to false at the end; otherwise later
        // tests would run with the right.
        BenutzerRecht04 = recht;
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormKalenderEintrag"), [recht](QDialog& d) {
            auto& f = form(d);
            EXPECT_EQ(f.ActionLoeschen->isEnabled(), recht);
            EXPECT_EQ(f.RzPanelCaption->isEnabled(), recht);
            // Setting the text from code works on a disabled field too. So this checks more than
            // the locked panel: even a changed subject must not be written without the right.
            f.teSubject->setText(QStringLiteral("Fremd"));
            emit f.teSubject->textEdited(QStringLiteral("Fremd"));
            f.ActionOK->trigger();
        });
        EXPECT_EQ(calendar::EventBereitstellen(e.id), recht ? 1 : 0);
        EXPECT_EQ(spalte(e.id, QStringLiteral("LABEL")).toString(),
            recht ? QStringLiteral("Fremd") : QStringLiteral("Besprechung"));
    }
    BenutzerRecht04 = false;
}

// One command per partner has two uses: with a partner assigned it removes the link after a
// question, without one it starts the search. The caption tells which of them is current.
TEST_F(KalenderTest, CustomerAndSupplierOfAnEntry)
{
    Entry e = kundenTermin();
    schreiben([&](CalendarStore& s) { s.post(e); });
    // Stands in for the partner search of the program: kind 1, the supplier, finds 9702, another
    // kind finds nothing (0). It is shared by the whole program and therefore taken out again
    // below.
    calendar::setPartnerSearch([](int art) { return art == 1 ? 9702 : 0; });
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Soll die Zuordnung vom Kunden wirklich entfernt werden?"), ui::Yes);
    ui::test::ModalScript s;
    s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
        auto& f = form(d);
        EXPECT_EQ(f.cxTextEditKunde->text(), QStringLiteral("Kunde Eins"));
        EXPECT_EQ(f.ActionKundensuche->text(), QStringLiteral("Kundenzuordnung löschen"));
        EXPECT_TRUE(f.cxTextEditLieferant->text().isEmpty());
        EXPECT_EQ(f.ActionLieferantensuche->text(), QStringLiteral("Lieferanten zuordnen..."));
        // Kunde Eins is assigned, so this asks the question scripted above and clears the field
        // instead of searching.
        f.ActionKundensuche->trigger();
        EXPECT_TRUE(f.cxTextEditKunde->text().isEmpty());
        f.ActionLieferantensuche->trigger();
        EXPECT_EQ(f.cxTextEditLieferant->text(), QStringLiteral("Lieferant Zwei"));
        f.ActionOK->trigger();
    });
    EXPECT_EQ(calendar::EventBereitstellen(e.id), 1);
    calendar::setPartnerSearch({});
    // A removed link is stored as null, not as 0.
    EXPECT_TRUE(spalte(e.id, QStringLiteral("CUSTID")).isNull());
    EXPECT_EQ(spalte(e.id, QStringLiteral("SUPPLIERID")).toInt(), 9702);
}

// Makes a series from a single entry in the editor, then deletes it there. Both parts work on the
// same row, so the second needs the first to have succeeded.
TEST_F(KalenderTest, SeriesDialogAndDelete)
{
    Entry e = termin("2026-12-14T10:00:00", "2026-12-14T11:30:00");
    e.emplId = 901;
    schreiben([&](CalendarStore& s) { s.post(e); });

    // the single entry becomes a weekly series on Monday and Wednesday ending after 6
    {
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
            auto& f = form(d);
            EXPECT_EQ(knoepfe(d), QStringList({ "Abbrechen", "Löschen", "OK", "Serientyp" }));
            // The pattern dialog runs inside this call, nested in the editor's own step. The
            // series is written only with the OK of the editor that follows.
            f.ActionSerie->trigger();
            f.ActionOK->trigger();
        });
        s.on(QStringLiteral("FormSerienmuster"), [](QDialog& d) {
            auto& m = static_cast<calendar::TFormSerienmuster&>(d);
            // the defaults follow the start, a Monday
            EXPECT_TRUE(m.rbWoechentlich->isChecked());
            EXPECT_TRUE(m.cbTage[0]->isChecked());
            // The boxes count from Monday as 0, so 2 is Wednesday. Together with the default
            // Monday this gives BYDAY=MO,WE.
            m.cbTage[2]->setChecked(true);
            m.rbEndetNach->setChecked(true);
            m.seAnzahl->setValue(6);
            d.show();
            grab(d, QStringLiteral("serienmuster.png"));
            m.ActionOK->trigger();
        });
        EXPECT_EQ(calendar::EventBereitstellen(e.id), 1);
        EXPECT_EQ(s.opened(), QStringList({ "FormKalenderEintrag", "FormSerienmuster" }));
    }
    EXPECT_EQ(spalte(e.id, QStringLiteral("EVENTTYPE")).toInt(), 1);
    EXPECT_EQ(
        spalte(e.id, QStringLiteral("RECURRENCEINFO")).toByteArray(), QByteArray("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6"));
    // The six dates are 14, 16, 21, 23, 28 and 30 December. The range reaches to the end of
    // January on purpose: without the count there would be 14 of them in it.
    EXPECT_EQ(lesen(zeit("2026-12-01T00:00:00"), zeit("2027-02-01T00:00:00")).size(), 6u);

    // a changed occurrence, then the series deleted from the editor: a change made
    // before asks first
    Entry muster = *[&] {
        std::optional<Entry> m;
        schreiben([&](CalendarStore& s) {
            // Read again from the store, because e is still the single entry it was before the
            // editor turned its row into a series.
            m = s.byId(e.id);
            // Occurrences count from 0, so this is the second one, Wednesday 16 December. Changing
            // it adds a row of its own, which gives the deletion below more than the pattern row
            // to remove.
            Entry o = *CalendarStore::occurrence(*m, 1);
            o.label = QStringLiteral("Verschoben");
            s.changeOccurrence(*m, 1, o);
        });
        return m;
    }();
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Sind Sie sicher"), ui::No);
    m.expect(QStringLiteral("Sind Sie sicher"), ui::Yes);
    ui::test::ModalScript s;
    // the series opens at its first occurrence: the whole series is chosen
    s.on(QStringLiteral("FormSerienauswahl"), [](QDialog& d) {
        auto& a = static_cast<calendar::TFormSerienauswahl&>(d);
        a.rbSerie->setChecked(true);
        a.ActionOK->trigger();
    });
    s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
        auto& f = form(d);
        // The change is what brings up the question before deleting; an untouched series opened as
        // a whole is deleted without one, as OneOccurrenceOfASeries shows.
        f.teSubject->setText(QStringLiteral("Anders"));
        emit f.teSubject->textEdited(QStringLiteral("Anders"));
        f.ActionLoeschen->trigger();
        EXPECT_EQ(d.result(), 0); // No: the editor stays
        f.ActionLoeschen->trigger();
    });
    // A deletion counts as written, so the result is 1 although the edited subject is never saved.
    EXPECT_EQ(calendar::EventBereitstellen(muster.id), 1);
    EXPECT_EQ(m.pending(), 0);
    // Counts the pattern together with the rows that name it as parent: the changed occurrence
    // must not be left behind without its series.
    EXPECT_EQ(
        zahl(QStringLiteral("select count(*) from MOV_CALENDARITEMS where ID = %1 or PARENTID = %1").arg(muster.id)),
        0);
}

// the question for one entry of a series, answered with the entry alone or the series
ui::test::ModalScript::Fn auswahl(bool serie)
{
    // The answer is captured by value, since the returned function runs long after this call has
    // ended. It can also be called directly on a dialog, after a step has made its own checks.
    return [serie](QDialog& d) {
        auto& a = static_cast<calendar::TFormSerienauswahl&>(d);
        (serie ? a.rbSerie : a.rbElement)->setChecked(true);
        a.ActionOK->trigger();
    };
}

// Changes the subject as if typed: setText() alone does not emit textEdited.
void betreff(TFormKalenderEintrag& f, const QString& text)
{
    f.teSubject->setText(text);
    emit f.teSubject->textEdited(text);
}

// Follows one series of six through its life: the first occurrence is changed alone, the third
// deleted alone, then the whole series deleted. Each block builds on the rows the block before has
// left.
TEST_F(KalenderTest, OneOccurrenceOfASeries)
{
    Entry muster = termin("2026-12-14T10:00:00", "2026-12-14T11:30:00");
    muster.emplId = 901;
    muster.eventType = calendar::EventType::Pattern;
    muster.recurrenceInfo = "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6";
    schreiben([&](CalendarStore& s) { s.post(muster); });
    const QDateTime von = zeit("2026-12-01T00:00:00"), bis = zeit("2027-02-01T00:00:00");

    // the series by id opens at its first occurrence, which is changed alone
    {
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormSerienauswahl"), [](QDialog& d) {
            auto& a = static_cast<calendar::TFormSerienauswahl&>(d);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Terminserie öffnen"));
            EXPECT_EQ(a.LabelFrage->text(),
                QStringLiteral("\"Besprechung\" ist eine Terminserie. Möchten Sie nur diesen Termin oder die "
                               "Terminserie öffnen?"));
            EXPECT_EQ(a.rbElement->text(), QStringLiteral("Dieses Serienelement öffnen."));
            EXPECT_EQ(a.rbSerie->text(), QStringLiteral("Die Serie öffnen."));
            d.show();
            grab(d, QStringLiteral("serie-oeffnen.png"));
            auswahl(false)(d);
        });
        s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
            auto& f = form(d);
            EXPECT_TRUE(f.seriesMember());
            EXPECT_EQ(f.deStart->date(), QDate(2026, 12, 14));
            EXPECT_TRUE(f.ActionLoeschen->isEnabled());
            betreff(f, QStringLiteral("Nur heute"));
            // Only the start time is moved, from 10:00 to 12:00. The 90 minutes are kept, which
            // gives the end 13:30 checked below.
            f.teStart->setTime(QTime(12, 0));
            f.ActionOK->trigger();
        });
        EXPECT_EQ(calendar::EventBereitstellen(muster.id), 1);
    }
    // A changed occurrence is a row of its own with event type 4, tied to the series by PARENTID
    // and by its place in it, 0 for the first.
    const int geaendert = zahl(QStringLiteral("select ID from MOV_CALENDARITEMS where PARENTID = %1 and "
                                              "RECURRENCEINDEX = 0 and EVENTTYPE = 4")
                                   .arg(muster.id));
    ASSERT_GT(geaendert, 0);
    EXPECT_EQ(spalte(geaendert, QStringLiteral("LABEL")).toString(), QStringLiteral("Nur heute"));
    EXPECT_EQ(spalte(geaendert, QStringLiteral("ITEMBEGIN")).toDateTime(), zeit("2026-12-14T12:00:00"));
    EXPECT_EQ(spalte(geaendert, QStringLiteral("ITEMEND")).toDateTime(), zeit("2026-12-14T13:30:00"));
    EXPECT_EQ(spalte(muster.id, QStringLiteral("LABEL")).toString(), QStringLiteral("Besprechung"));
    auto alle = lesen(von, bis);
    // Still six: the changed row takes the place of the computed first occurrence and does not
    // come on top of it.
    ASSERT_EQ(alle.size(), 6u);
    EXPECT_EQ(alle[0].label, QStringLiteral("Nur heute"));

    // the calendar's third occurrence (computed): the question cancelled opens nothing;
    // then it alone is deleted
    const Entry dritte = alle[2];
    // It must be a computed occurrence: deleting one that has no changed row is a case of its own.
    ASSERT_EQ(dritte.eventType, calendar::EventType::Occurrence);
    {
        // Steps with the same name are used up in the order they are added. The first question is
        // cancelled, the second opens the occurrence, and the third is the one asked when
        // deleting.
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormSerienauswahl"),
            [](QDialog& d) { static_cast<calendar::TFormSerienauswahl&>(d).ActionAbbrechen->trigger(); });
        s.on(QStringLiteral("FormSerienauswahl"), auswahl(false));
        s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) { form(d).ActionLoeschen->trigger(); });
        s.on(QStringLiteral("FormSerienauswahl"), [](QDialog& d) {
            auto& a = static_cast<calendar::TFormSerienauswahl&>(d);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Löschen bestätigen"));
            EXPECT_EQ(a.rbElement->text(), QStringLiteral("Dieses Serienelement löschen"));
            EXPECT_EQ(a.rbSerie->text(), QStringLiteral("Alle Serienelemente löschen"));
            auswahl(false)(d);
        });
        // The entry is handed over as read from the calendar instead of by id. The first call ends
        // at the cancelled question and reports nothing written; the second reports the deletion.
        schreiben([&](CalendarStore& store) {
            EXPECT_FALSE(calendar::cxShowEventEditor(store, dritte, {}, {}).geschrieben);
            EXPECT_TRUE(calendar::cxShowEventEditor(store, dritte, {}, {}).geschrieben);
        });
    }
    alle = lesen(von, bis);
    ASSERT_EQ(alle.size(), 5u);
    for (const Entry& e : alle)
        EXPECT_NE(e.begin.date(), dritte.begin.date());

    // the series by id again: its changed first occurrence, unchanged: nothing written.
    // Then the whole series of the changed occurrence by id:
    // the pattern dialog opens when the editor becomes active (the focus hook sees the
    // editor), and the series goes with all its rows
    QStringList aktiviert;
    // The hook is shared by the program and refers to a local list, so the previous one is kept
    // and put back before the list goes.
    const auto vorher = ui::setActivationHook([&](QWidget* w, bool aktiv) {
        if (aktiv)
            aktiviert << w->objectName();
    });
    {
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormSerienauswahl"), auswahl(false));
        s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
            // The first call is given the id of the pattern, yet the editor has to show the
            // changed row of the first occurrence, not the values of the pattern.
            EXPECT_EQ(form(d).teSubject->text(), QStringLiteral("Nur heute"));
            form(d).ActionOK->trigger();
        });
        s.on(QStringLiteral("FormSerienauswahl"), auswahl(true));
        s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
            auto& f = form(d);
            EXPECT_FALSE(f.seriesMember());
            // Opened through the changed occurrence but answered with the series, the editor has
            // to hold the pattern: its subject, not "Nur heute".
            EXPECT_EQ(f.teSubject->text(), QStringLiteral("Besprechung"));
            // Sent by hand, so that the activation surely happens. The pattern dialog opens and is
            // cancelled inside sendEvent(), and only then does the deletion follow.
            QEvent aktiv(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&d, &aktiv);
            // the whole series is deleted without a second question
            f.ActionLoeschen->trigger();
        });
        s.on(QStringLiteral("FormSerienmuster"),
            [](QDialog& d) { static_cast<calendar::TFormSerienmuster&>(d).ActionAbbrechen->trigger(); });
        // This call uses the first question and the first editor step, the next call the remaining
        // ones; swapping the two calls would pair them with the wrong answers.
        EXPECT_EQ(calendar::EventBereitstellen(muster.id), 0);
        EXPECT_EQ(calendar::EventBereitstellen(geaendert), 1);
    }
    ui::setActivationHook(vorher);
    // Just asks whether the editor is among the names, as other windows may become active as well.
    EXPECT_TRUE(aktiviert.contains(QStringLiteral("FormKalenderEintrag")));
    EXPECT_EQ(
        zahl(QStringLiteral("select count(*) from MOV_CALENDARITEMS where ID = %1 or PARENTID = %1").arg(muster.id)),
        0);
}

TEST_F(KalenderTest, FromThePartnerListsAndGoingToThePartner)
{
    Entry e = kundenTermin();
    e.privat = true;
    schreiben([&](CalendarStore& s) { s.post(e); });

    // from the customer list the entry of that customer shows no partner panels and keeps
    // its customer and "Privat"; from the supplier list it shows them
    struct Fall
    {
        calendar::Herkunft herkunft;
        bool panels;
    };
    // Both passes set the subject to "Anders" and expect 1. The second finds that text already
    // stored, so the edit itself counts as a change, not a difference in the text.
    for (const Fall& fall :
        { Fall { calendar::Herkunft::Kundenliste, false }, Fall { calendar::Herkunft::Lieferantenliste, true } }) {
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormKalenderEintrag"), [&](QDialog& d) {
            auto& f = form(d);
            // The dialog is not shown here, so isVisible() would be false for both panels.
            // isHidden() tells whether the panel itself was hidden.
            EXPECT_EQ(!f.RzPanelSonstiges->isHidden(), fall.panels);
            EXPECT_EQ(!f.RzPanelLieferant->isHidden(), fall.panels);
            EXPECT_FALSE(f.ActionGehezuKunde->isVisible());
            betreff(f, QStringLiteral("Anders"));
            f.ActionOK->trigger();
        });
        EXPECT_EQ(calendar::EventBereitstellen(e.id, fall.herkunft), 1);
        // Hidden partner panels must not cost the entry its links: customer and "Privat" are
        // checked after the save in both passes.
        EXPECT_EQ(spalte(e.id, QStringLiteral("CUSTID")).toInt(), 9701);
        EXPECT_EQ(spalte(e.id, QStringLiteral("PRIVAT")).toInt(), 1);
    }

    // a new entry from the supplier list: linked to the supplier, no panels
    {
        int id = 0;
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
            // Here the list and the partner are of the same kind, so the panel is hidden, and the
            // supplier still has to be stored.
            EXPECT_TRUE(form(d).RzPanelLieferant->isHidden());
            form(d).ActionOK->trigger();
        });
        EXPECT_EQ(calendar::EventBereitstellenNeuFuerLieferant(id, 9702, calendar::Herkunft::Lieferantenliste), 1);
        EXPECT_EQ(spalte(id, QStringLiteral("SUPPLIERID")).toInt(), 9702);
    }

    // "Gehe zu Kunde": without the partner lists a message, with them the customer; no
    // supplier to go to. Without a search "Lieferanten zuordnen..." says it is missing.
    QList<QPair<int, int>> ziele;
    // The pass without partner lists has to come first, as the navigator set in the second one
    // stays until the end of the test.
    for (bool listen : { false, true }) {
        if (listen)
            calendar::setPartnerNavigator([&](int art, int id) { ziele.append({ art, id }); });
        ui::test::MessageScript m;
        if (!listen) {
            // Expected in the order in which the step triggers the commands: the supplier search
            // first, then the customer list.
            m.expect(QStringLiteral("Die Lieferantensuche ist nicht integriert."), ui::Ok);
            m.expect(QStringLiteral("Die Kundenliste ist nicht integriert."), ui::Ok);
        }
        ui::test::ModalScript s;
        s.on(QStringLiteral("FormKalenderEintrag"), [&](QDialog& d) {
            auto& f = form(d);
            EXPECT_TRUE(f.ActionGehezuKunde->isVisible());
            EXPECT_TRUE(f.ActionGehezuKunde->isEnabled());
            EXPECT_TRUE(f.ActionGeheZuLieferant->isVisible());
            EXPECT_FALSE(f.ActionGeheZuLieferant->isEnabled());
            if (!listen) {
                f.ActionLieferantensuche->trigger();
                d.show();
                grab(d, QStringLiteral("eintrag-partner.png"));
            }
            f.ActionGehezuKunde->trigger();
        });
        // Opened from the calendar with the last argument true, the editor shows the commands
        // leading to the partners. Going to a partner is not a change, so the result is 0 in both
        // passes.
        EXPECT_EQ(calendar::EventBereitstellen(e.id, calendar::Herkunft::Kalender, true), 0);
        EXPECT_EQ(m.pending(), 0);
    }
    calendar::setPartnerNavigator({});
    // One entry only: the pass without the navigator ended in its message. Kind 0 is the customer,
    // 9701 the one linked to the entry.
    EXPECT_EQ(ziele, (QList<QPair<int, int>> { { 0, 9701 } }));
}

// The editor is opened twice on the same entry: the first time for the help and to set a size, the
// second time to find that size again.
TEST_F(KalenderTest, HelpShowAsAndTheRememberedSize)
{
    Entry e = termin("2026-12-14T10:00:00", "2026-12-14T11:00:00");
    e.emplId = 901;
    e.sstate = 2;
    schreiben([&](CalendarStore& s) { s.post(e); });
    ui::test::ModalScript s;
    s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
        auto& f = form(d);
        // "Anzeigen als" is not offered
        EXPECT_FALSE(f.icbShowTimeAs->isVisibleTo(&d));
        // The box is hidden but still filled with its four choices.
        EXPECT_EQ(f.icbShowTimeAs->count(), 4);
        // F1 shows the hint of the focused control
        d.show();
        // F1 goes by the focused control, so the focus is set first, and that needs the dialog to
        // be shown.
        f.teSubject->setFocus();
        ui::test::pressKey(f.teSubject, Qt::Key_F1);
        ui::BalloonHint* b = f.helpBalloon()->balloon();
        EXPECT_TRUE(b->isShowing());
        EXPECT_EQ(b->header(), QStringLiteral("Eingabe-Hilfe"));
        EXPECT_EQ(b->text(), f.teSubject->toolTip());
        EXPECT_FALSE(b->text().isEmpty());
        // The balloon goes away with the next key pressed in the field.
        ui::test::pressKey(f.teSubject, Qt::Key_A);
        EXPECT_FALSE(b->isShowing());
        // Resized just before cancelling: the size has to be remembered even if the editor is left
        // without OK.
        d.resize(700, 560);
        f.ActionAbbrechen->trigger();
    });
    s.on(QStringLiteral("FormKalenderEintrag"), [](QDialog& d) {
        EXPECT_EQ(d.size(), QSize(700, 560));
        form(d).ActionOK->trigger();
    });
    // The first call uses the step that resizes, the second the one that compares the size.
    // Neither writes the entry; a new window size is no change to it.
    EXPECT_EQ(calendar::EventBereitstellen(e.id), 0);
    EXPECT_EQ(calendar::EventBereitstellen(e.id), 0);
}

} // namespace
