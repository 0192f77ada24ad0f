// The exchange of entries with iCalendar files: what an outside reader finds in the file,
// the rows an import into an empty calendar gives, and a second import that changes
// nothing.
#include "velmaro/calendar/tests/KalenderTestDatenbank.h"
#include "velmaro/calendar/uKalenderAustausch.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using calendar::CalendarStore;
using calendar::Entry;
using calendar::EventType;
using kalender_test::ausgabe;
using kalender_test::KalenderTest;
using kalender_test::termin;
using kalender_test::zeit;

class AustauschTest : public KalenderTest
{
protected:
    // the rows as text, without ids and edit stamps, in a fixed order
    QStringList zeilen()
    {
        QStringList out;
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.start();
        CalendarStore s(DataModuleMain->IB_ConnectionMain, t, 901, false);
        for (const Entry& e : s.all())
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
                       .arg(e.label, e.begin.toString(Qt::ISODate), e.end.toString(Qt::ISODate), e.slocation, e.notes)
                       .arg(e.emplId.value_or(0))
                       .arg(int(e.eventType))
                       .arg(QString::fromUtf8(e.recurrenceInfo))
                       .arg(e.recurrenceIndex)
                       .arg(e.itemColor.value_or(0))
                       .arg(QStringLiteral("%1/%2/%3").arg(e.privat).arg(e.remindBefore.value_or(-1)).arg(e.options));
        t.commit();
        out.sort();
        return out;
    }

    std::vector<Entry> alle()
    {
        std::vector<Entry> out;
        schreiben([&](CalendarStore& s) { out = s.all(); });
        return out;
    }
};

TEST_F(AustauschTest, ExportReadByAnOutsideReaderAndImportedBackWithoutDuplicates)
{
    int serienId = 0;
    schreiben([&](CalendarStore& s) {
        Entry a = termin("2026-12-14T09:00:00", "2026-12-14T10:30:00");
        a.label = QStringLiteral("Besprechung; Vertrieb, Süd");
        a.slocation = QStringLiteral("Raum 2");
        a.notes = QStringLiteral("Erste Zeile\nZweite Zeile mit einem sehr langen Text, der über die Zeilenlänge "
                                 "einer iCalendar-Datei hinausgeht, damit gefaltet wird: äöüß€");
        a.emplId = 901;
        a.itemColor = 8689404;
        a.remindBefore = 15;
        a.remind = true;
        s.post(a);
        Entry b = termin("2026-12-16T00:00:00", "2026-12-17T00:00:00");
        b.label = QStringLiteral("Messe Leipzig");
        b.setAllDay(true);
        b.emplId = -1000;
        s.post(b);
        Entry p = termin("2026-12-07T08:00:00", "2026-12-07T08:30:00");
        p.label = QStringLiteral("Jour fixe");
        p.emplId = 901;
        p.privat = true;
        p.eventType = EventType::Pattern;
        p.recurrenceInfo = "FREQ=WEEKLY;BYDAY=MO;COUNT=6";
        s.post(p);
        serienId = p.id;
        s.removeOccurrence(p, 2);
        Entry anders = *CalendarStore::occurrence(p, 3);
        anders.begin = anders.begin.addSecs(3600);
        anders.end = anders.end.addSecs(3600);
        anders.label = QStringLiteral("Jour fixe (verschoben)");
        s.changeOccurrence(p, 3, anders);
    });
    const QStringList vorher = zeilen();
    ASSERT_EQ(vorher.size(), 5);

    const QString datei = ausgabe() + QStringLiteral("/export.ics");
    QString fehler;
    ASSERT_TRUE(calendar::KalenderExportieren(alle(), datei, fehler)) << fehler.toStdString();

    // the outside reader: python3-icalendar
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sys, icalendar\n"
                           "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                           "for e in cal.walk('VEVENT'):\n"
                           "    print(e.get('UID'), '|', e.get('SUMMARY'), '|', e.decoded('DTSTART'), '|',\n"
                           "          e.get('RRULE').to_ical().decode() if e.get('RRULE') else '', '|',\n"
                           "          'RID' if e.get('RECURRENCE-ID') else '', '|', e.get('LOCATION') or '')\n"),
            datei });
    ASSERT_TRUE(py.waitForFinished(30000));
    const QString gelesen = QString::fromUtf8(py.readAllStandardOutput());
    if (py.exitCode() != 0 && QString::fromUtf8(py.readAllStandardError()).contains(QStringLiteral("No module")))
        GTEST_SKIP() << "python3-icalendar is not installed";
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QString uid = calendar::KalenderUid(serienId);
    EXPECT_TRUE(gelesen.contains(QStringLiteral("Besprechung; Vertrieb, Süd | 2026-12-14 09:00:00")))
        << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains(QStringLiteral("Messe Leipzig | 2026-12-16 |"))) << gelesen.toStdString();
    EXPECT_TRUE(
        gelesen.contains(uid + QStringLiteral(" | Jour fixe | 2026-12-07 08:00:00 | FREQ=WEEKLY;COUNT=6;BYDAY=MO")))
        << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains(uid + QStringLiteral(" | Jour fixe (verschoben) | 2026-12-28 09:00:00 |  | RID")))
        << gelesen.toStdString();
    const QByteArray text = QByteArray::fromStdString(testing_support::TempDir::readFile(datei.toStdString()));
    EXPECT_TRUE(text.contains("EXDATE:20261221T080000")) << text.toStdString();
    EXPECT_TRUE(text.contains("TRIGGER:-PT15M"));

    // into an empty calendar: the same rows
    sql(QStringLiteral("delete from MOV_CALENDARITEMS;"));
    calendar::ImportErgebnis erg;
    schreiben([&](CalendarStore& s) { ASSERT_EQ(calendar::KalenderImportieren(s, datei, fehler, &erg), 5); });
    EXPECT_EQ(erg.neu, 5);
    EXPECT_EQ(zeilen(), vorher);
    // again: nothing changes
    schreiben([&](CalendarStore& s) { EXPECT_EQ(calendar::KalenderImportieren(s, datei, fehler, &erg), 0); });
    EXPECT_EQ(erg.neu, 0);
    EXPECT_EQ(erg.geaendert, 0);
    EXPECT_EQ(zeilen(), vorher);
}

TEST_F(AustauschTest, ForeignFilesAndBadInput)
{
    // another program's file: UTC and zoned times, a calendar that does not exist, folded
    // lines and a date-only all-day event
    const QByteArray fremd
        = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
          "BEGIN:VEVENT\r\nUID:abc-1@example.invalid\r\nDTSTAMP:20261201T000000Z\r\n"
          "DTSTART;TZID=Europe/Berlin:20261218T100000\r\nDTEND;TZID=Europe/Berlin:20261218T113000\r\n"
          "SUMMARY:Kunden\r\n besuch\r\nX-VELMARO-CALENDAR:4711\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:abc-2@example.invalid\r\nDTSTART;VALUE=DATE:20261224\r\n"
          "SUMMARY:Heiligabend\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    QString fehler;
    schreiben([&](CalendarStore& s) { EXPECT_EQ(calendar::KalenderImportierenText(s, fremd, fehler), 2); });
    const auto rows = alle();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, QStringLiteral("Kundenbesuch"));
    EXPECT_EQ(rows[0].emplId, -1000) << "an unknown calendar becomes the calendar of every user";
    EXPECT_EQ(rows[0].itemKind, 0);
    EXPECT_EQ(rows[1].label, QStringLiteral("Heiligabend"));
    EXPECT_TRUE(rows[1].allDay());
    EXPECT_EQ(rows[1].end, zeit("2026-12-25T00:00:00"));

    EXPECT_EQ(calendar::KalenderImportieren(*std::make_unique<CalendarStore>(DataModuleMain->IB_ConnectionMain,
                                                DataModuleMain->IB_ConnectionMain.defaultTransaction(), 901, false),
                  QStringLiteral("/nicht/vorhanden.ics"), fehler),
        -1);
    EXPECT_TRUE(fehler.contains(QStringLiteral("kann nicht gelesen werden")));
    schreiben([&](CalendarStore& s) { EXPECT_EQ(calendar::KalenderImportierenText(s, "kein Kalender", fehler), -1); });
}

} // namespace
