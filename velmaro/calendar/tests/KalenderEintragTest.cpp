// Calendar entries on a copy of the client database: the rule of every post, the rows the
// document triggers write, the label colours and series with changed occurrences. Rows
// are read back through a second attachment.
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/TColor.h"
#include "velmaro/calendar/tests/KalenderTestDatenbank.h"
#include "velmaro/calendar/uKalenderEintrag.h"
#include "velmaro/calendar/uKalenderSerie.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

using calendar::CalendarStore;
using calendar::Entry;
using calendar::EventType;

using kalender_test::KalenderTest;
using kalender_test::zeit;

using kalender_test::termin;

// One row of the table below: setzen changes a valid entry, spalte names the column read back, and
// the type held in erwartet picks the comparison. An invalid QVariant expects null, a QDateTime is
// compared as a moment, anything else as an integer.
struct PostFall
{
    const char* name;
    std::function<void(Entry&)> setzen;
    const char* spalte;
    QVariant erwartet; // invalid: null
};

TEST_F(KalenderTest, PostRuleOnEveryWrite)
{
    // The begin of every entry posted in the loop, so the reminder cases are derived from it: 15
    // minutes before 10:00 expects 09:45, and without an interval the stored reminder time is the
    // begin itself.
    const QDateTime zehn = zeit("2026-12-14T10:00:00");
    const PostFall faelle[] = {
        { "reminder 15 minutes before", [](Entry& e) { e.remindBefore = 15; }, "REMINDTIMESTAMP",
            QDateTime(zehn.addSecs(-15 * 60)) },
        { "no reminder interval", [](Entry& e) { e.remindBefore.reset(); }, "REMINDTIMESTAMP", QVariant(zehn) },
        { "no owner", [](Entry& e) { e.emplId.reset(); }, "EMPLID", -1000 },
        { "own calendar kept", [](Entry& e) { e.emplId = 901; }, "EMPLID", 901 },
        { "customer 0", [](Entry& e) { e.custId = 0; }, "CUSTID", QVariant() },
        { "customer -1", [](Entry& e) { e.custId = -1; }, "CUSTID", QVariant() },
        { "supplier 0", [](Entry& e) { e.supplierId = 0; }, "SUPPLIERID", QVariant() },
        { "no kind", [](Entry& e) { e.itemKind.reset(); }, "ITEMKIND", 0 },
        { "show-as state", [](Entry& e) { e.sstate = 3; }, "SSTATE", 0 },
        { "editor", [](Entry&) {}, "EDITUSER", 901 },
    };
    for (const PostFall& f : faelle) {
        SCOPED_TRACE(f.name);
        // written new and written again after a change: the rule holds for both
        for (int runde = 0; runde < 2; ++runde) {
            Entry e = termin("2026-12-14T10:00:00", "2026-12-14T11:00:00");
            int id = 0;
            // In round 1 both posts share one transaction; in round 0 this one commits after the
            // first post and the change follows in a second transaction. Entry e is captured by
            // reference, so the id set by the first post is still there for the next one.
            schreiben([&](CalendarStore& s) {
                s.post(e);
                if (runde == 1) {
                    f.setzen(e);
                    s.post(e);
                }
            });
            if (runde == 0) {
                // the change is written on top of a stored row
                schreiben([&](CalendarStore& s) {
                    f.setzen(e);
                    s.post(e);
                });
            }
            id = e.id;
            ASSERT_GT(id, 0);
            // Reading through the second attachment only sees committed data, so the value checked
            // is the one in the table and not the one left in e.
            const QVariant v = spalte(id, QString::fromLatin1(f.spalte));
            if (!f.erwartet.isValid()) {
                EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
            } else if (f.erwartet.typeId() == QMetaType::QDateTime) {
                EXPECT_EQ(v.toDateTime(), f.erwartet.toDateTime());
            } else {
                EXPECT_EQ(v.toInt(), f.erwartet.toInt());
            }
        }
    }
}

TEST_F(KalenderTest, InvoiceRowComesAndGoesWithTheInvoice)
{
    // the subject is written when the invoice is saved after its insert
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE) values (801, 9001, '2026-12-13', "
                       "'2026-12-13 09:00:00');"
                       "update MOV_INVOICES set NAME1 = 'Muster GmbH' where ID = 801;"));
    // Common tail of the queries, so that count, kind, owner and id all speak of the same row. A
    // count of 1 also shows that the update of the invoice rewrote the row of the insert instead
    // of adding another.
    const QString wo = QStringLiteral("from MOV_CALENDARITEMS where INVID = 801");
    EXPECT_EQ(zahl(QStringLiteral("select count(*) ") + wo), 1);
    EXPECT_EQ(zahl(QStringLiteral("select ITEMKIND ") + wo), 4);
    // The same number post stores for an entry without an owner.
    EXPECT_EQ(zahl(QStringLiteral("select EMPLID ") + wo), -1000);
    const int id = zahl(QStringLiteral("select ID ") + wo);
    EXPECT_EQ(spalte(id, QStringLiteral("LABEL")).toString(), QStringLiteral("RE. 9001 an Muster GmbH"));
    // The colour comes from option 94, so the expectation is read from the options and not written
    // here as a number.
    EXPECT_EQ(spalte(id, QStringLiteral("ITEMCOLOR")).toInt(), DataModuleMain->HoleOptionsWert(94).toInt());

    // the calendar shows it as a document entry and refuses to delete it
    const auto eintraege = lesen(zeit("2026-12-13T00:00:00"), zeit("2026-12-14T00:00:00"));
    // Must stop the test when it fails, because the next line indexes the first element.
    ASSERT_EQ(eintraege.size(), 1u);
    EXPECT_TRUE(eintraege[0].isDocument());
    // The transaction commits although remove refused, so the count afterwards proves that nothing
    // was deleted, not merely that a delete was rolled back.
    schreiben([&](CalendarStore& s) { EXPECT_FALSE(s.remove(id)); });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) ") + wo), 1);

    sql(QStringLiteral("delete from MOV_INVOICES where ID = 801;"));
    // Looks for the row by its own ID and not by INVID; a row that had only lost its link to the
    // invoice would still be counted.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_CALENDARITEMS where ID = %1").arg(id)), 0);
}

TEST_F(KalenderTest, DocumentColourOptionsAsColours)
{
    // gespeichert holds red in the lowest byte and blue in the highest, the reverse of the usual
    // RGB notation. Example: 13735772 is 0xD1975C, which gives red 0x5C, green 0x97 and blue 0xD1.
    struct Farbe
    {
        int option;
        int gespeichert;
        QColor farbe;
    };
    const Farbe farben[] = {
        { 90, 7012351, QColor(0xFF, 0xFF, 0x6A) },
        { 91, 13434828, QColor(0xCC, 0xFF, 0xCC) },
        { 92, 16766894, QColor(0xAE, 0xD7, 0xFF) },
        { 93, 9680639, QColor(0xFF, 0xB6, 0x93) },
        { 94, 13735772, QColor(0x5C, 0x97, 0xD1) },
        { 95, 32768, QColor(0x00, 0x80, 0x00) },
    };
    for (const Farbe& f : farben) {
        SCOPED_TRACE(f.option);
        // Three separate promises: the option in the database has this number, the number converts
        // to the colour, and the colour converts back to the same number.
        EXPECT_EQ(DataModuleMain->HoleOptionsWert(f.option).toInt(), f.gespeichert);
        EXPECT_EQ(calendar::colorFromColorref(f.gespeichert), f.farbe);
        EXPECT_EQ(calendar::colorrefFromColor(f.farbe), f.gespeichert);
    }
    // Both "no colour" and a missing value become an invalid QColor, but an invalid QColor is
    // written back as kNoColor, so a missing value does not survive a round trip as missing.
    EXPECT_FALSE(calendar::colorFromColorref(calendar::kNoColor).isValid());
    EXPECT_FALSE(calendar::colorFromColorref(std::nullopt).isValid());
    EXPECT_EQ(calendar::colorrefFromColor(QColor()), calendar::kNoColor);
    // a system colour number shows the colour of the palette, not a shade of red or none
    EXPECT_EQ(calendar::colorFromColorref(ui::clWindow), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(calendar::colorFromColorref(ui::clInfoBk), QApplication::palette().color(QPalette::ToolTipBase));

    // the eleven labels: "Keine" and the ten captions; every label colour maps back
    const auto l = calendar::labels();
    // The loop below indexes up to 10, so a different size has to end the test here.
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[0].caption, QStringLiteral("Keine"));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(calendar::labelIndex(l[size_t(i)].itemColor), i);
    EXPECT_EQ(calendar::colorFromColorref(l[1].itemColor), QColor(0xFC, 0x96, 0x84));
    // A colour that belongs to no label gives -1 and not 0, since 0 is already the label "Keine".
    EXPECT_EQ(calendar::labelIndex(12345), -1);
}

TEST_F(KalenderTest, SeriesWithAMovedAndARemovedOccurrence)
{
    Entry muster = termin("2026-12-14T10:00:00", "2026-12-14T11:30:00");
    muster.emplId = 901;
    muster.eventType = EventType::Pattern;
    muster.recurrenceInfo = "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6";
    // post fills in muster.id, which the later calls need to link exceptions to the pattern and to
    // delete the series.
    schreiben([&](CalendarStore& s) { s.post(muster); });

    const QDateTime von = zeit("2026-12-01T00:00:00"), bis = zeit("2027-01-31T00:00:00");
    auto eintraege = lesen(von, bis);
    // Six occurrences and no seventh entry for the pattern row itself. 14 December 2026 is a
    // Monday, so they fall on 14, 16, 21, 23, 28 and 30 December.
    ASSERT_EQ(eintraege.size(), 6u);
    EXPECT_EQ(eintraege[2].begin, zeit("2026-12-21T10:00:00"));
    // The end follows from the pattern's length: 10:00 to 11:30 is 90 minutes, added to each
    // occurrence's start.
    EXPECT_EQ(eintraege[2].end, zeit("2026-12-21T11:30:00"));
    EXPECT_EQ(eintraege[2].eventType, EventType::Occurrence);
    EXPECT_EQ(eintraege[2].parentId, muster.id);

    // the third occurrence moved to the Tuesday afternoon, the fifth removed
    Entry verschoben = *CalendarStore::occurrence(muster, 2);
    verschoben.begin = zeit("2026-12-22T15:00:00");
    verschoben.end = zeit("2026-12-22T16:00:00");
    int geaendert = 0;
    schreiben([&](CalendarStore& s) {
        geaendert = s.changeOccurrence(muster, 2, verschoben).id;
        s.removeOccurrence(muster, 4);
    });
    // A changed occurrence is a row of its own. PARENTID and RECURRENCEINDEX tie it to the place
    // in the series it replaces, which its new date no longer reveals.
    EXPECT_EQ(spalte(geaendert, QStringLiteral("EVENTTYPE")).toInt(), 4);
    EXPECT_EQ(spalte(geaendert, QStringLiteral("PARENTID")).toInt(), muster.id);
    EXPECT_EQ(spalte(geaendert, QStringLiteral("RECURRENCEINDEX")).toInt(), 2);

    eintraege = lesen(von, bis);
    QStringList beginne;
    for (const Entry& e : eintraege)
        beginne << e.begin.toString(QStringLiteral("dd.MM. HH:mm"));
    // 21 December has given way to the 22nd at 15:00 and 28 December is missing, which leaves
    // five. The moved entry stands where its new begin sorts it.
    EXPECT_EQ(beginne, QStringList({ "14.12. 10:00", "16.12. 10:00", "22.12. 15:00", "23.12. 10:00", "30.12. 10:00" }));

    // deleting the series removes the pattern and its exceptions
    schreiben([&](CalendarStore& s) { EXPECT_TRUE(s.remove(muster.id)); });
    // The single arg call replaces both %1 with the pattern's id, so the count covers the pattern
    // and every row that names it as parent.
    EXPECT_EQ(
        zahl(QStringLiteral("select count(*) from MOV_CALENDARITEMS where ID = %1 or PARENTID = %1").arg(muster.id)),
        0);
    EXPECT_TRUE(lesen(von, bis).empty());
}

TEST_F(KalenderTest, PrivateEntriesOfOthersAreNeverRead)
{
    Entry einzel = termin("2026-12-14T10:00:00", "2026-12-14T11:00:00");
    einzel.emplId = 902;
    einzel.privat = true;
    Entry serie = termin("2026-12-15T10:00:00", "2026-12-15T11:00:00");
    serie.emplId = 902;
    serie.privat = true;
    serie.eventType = EventType::Pattern;
    serie.recurrenceInfo = "FREQ=DAILY;COUNT=3";
    Entry offen = termin("2026-12-16T12:00:00", "2026-12-16T13:00:00");
    offen.emplId = 902;
    // Written as user 902, the owner; the helper's default would be user 901.
    schreiben(
        [&](CalendarStore& s) {
            s.post(einzel);
            s.post(serie);
            s.post(offen);
        },
        902);

    const QDateTime von = zeit("2026-12-01T00:00:00"), bis = zeit("2027-01-01T00:00:00");
    // The owner gets everything: one single entry, three daily occurrences and one open entry make
    // 5.
    EXPECT_EQ(lesen(von, bis, 902).size(), 5u);
    const auto fremd = lesen(von, bis, 901);
    ASSERT_EQ(fremd.size(), 1u);
    EXPECT_EQ(fremd[0].id, offen.id);
    // Runs as user 901 again. A private entry of somebody else gives the same empty result as the
    // unknown id 9999, so the caller cannot tell that it exists.
    schreiben([&](CalendarStore& s) {
        EXPECT_FALSE(s.byId(einzel.id));
        EXPECT_FALSE(s.byId(serie.id));
        EXPECT_TRUE(s.byId(offen.id));
        EXPECT_FALSE(s.byId(9999));
        // nor can another user delete them
        EXPECT_FALSE(s.remove(einzel.id));
    });
}

TEST_F(KalenderTest, OldBinarySeriesStaysOneEntry)
{
    Entry alt = termin("2026-12-14T10:00:00", "2026-12-14T11:00:00");
    alt.eventType = EventType::Pattern;
    // The length is passed because the bytes contain zeros; without it QByteArray would end at the
    // first zero and keep a single byte.
    alt.recurrenceInfo = QByteArray("\x01\x00\x00\x00\x07\x10\xff", 7);
    schreiben([&](CalendarStore& s) { s.post(alt); });
    // The bytes must come back unchanged even though they cannot be read as a rule.
    EXPECT_EQ(spalte(alt.id, QStringLiteral("RECURRENCEINFO")).toByteArray(), alt.recurrenceInfo);
    const auto e = lesen(zeit("2026-12-01T00:00:00"), zeit("2027-02-01T00:00:00"));
    ASSERT_EQ(e.size(), 1u);
    // Loaded under the id of the stored row itself, not as an occurrence with a parent.
    EXPECT_EQ(e[0].id, alt.id);
}

TEST_F(KalenderTest, ResourcesFilteredForTheUser)
{
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.start();
    // The two stores differ only in the last argument and share one transaction, so differing
    // lists come from that flag and not from differing data.
    CalendarStore ohneRecht(DataModuleMain->IB_ConnectionMain, t, 901, false);
    CalendarStore mitRecht(DataModuleMain->IB_ConnectionMain, t, 901, true);
    const auto eigene = ohneRecht.resources(true);
    ASSERT_EQ(eigene.size(), 2u);
    // The shared calendar -1000 comes first, followed by the user's own.
    EXPECT_EQ(eigene[0].id, -1000);
    EXPECT_EQ(eigene[1].id, 901);
    EXPECT_EQ(eigene[1].name, QStringLiteral("Eigner"));
    EXPECT_GT(mitRecht.resources(true).size(), eigene.size());
    // Passing false lifts the filter: the user without the right then gets as many calendars as
    // the one with it.
    EXPECT_EQ(ohneRecht.resources(false).size(), mitRecht.resources(true).size());
    t.commit();
}

} // namespace
