// The exchange of entries with iCalendar files: what an outside reader finds in the file,
// the rows an import into an empty calendar gives, and a second import that changes
// nothing.
#include "velmaro/calendar/tests/KalenderTestDatenbank.h"
#include "velmaro/calendar/uKalenderAustausch.h"

#include <QProcess>

#include <map>

#include <gtest/gtest.h>

namespace {

using calendar::CalendarStore;
using calendar::Entry;
using calendar::EventType;
using kalender_test::ausgabe;
using kalender_test::KalenderTest;
using kalender_test::termin;
using kalender_test::zeit;

// Sends entries out to iCalendar files and back, and compares the table rows before and after.
// Exported files are also read by an independent Python library and searched as raw bytes, so a
// mistake shared by the export and the import would still show. Imports run on files written here
// as well as on hand-made text with foreign features, and both the return value and the result
// lists are checked. The tests clear or fill the table themselves, and rows are compared without
// their ids, since an import assigns new ones.
class AustauschTest : public KalenderTest
{
protected:
    // the rows as text, without ids and edit stamps, in a fixed order
    QStringList zeilen()
    {
        QStringList out;
        // The store reads inside a transaction of its own, started before the query and committed
        // once the rows have been turned into text.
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
        // An import may store the rows in another order than they were made, so sorting keeps the
        // comparison to their content.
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
        // The semicolon and the comma are separators in iCalendar text and need escaping. Finding
        // the label unchanged in the reader's output shows that this was done properly.
        a.label = QStringLiteral("Besprechung; Vertrieb, Süd");
        a.slocation = QStringLiteral("Raum 2");
        // Longer than the 75 bytes the format advises for a line and full of multi-byte
        // characters, so the note tests both folding and the line break inside a text.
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
        // Occurrences are numbered from 0: with the start on 7 December, number 2 is the 21st and
        // number 3 the 28th. The first is removed, the second moved by an hour.
        s.removeOccurrence(p, 2);
        Entry anders = *CalendarStore::occurrence(p, 3);
        anders.begin = anders.begin.addSecs(3600);
        anders.end = anders.end.addSecs(3600);
        anders.label = QStringLiteral("Jour fixe (verschoben)");
        s.changeOccurrence(p, 3, anders);
    });
    const QStringList vorher = zeilen();
    // Three entries were posted, and the removed and the changed occurrence add one row each.
    ASSERT_EQ(vorher.size(), 5);

    const QString datei = ausgabe() + QStringLiteral("/export.ics");
    QString fehler;
    ASSERT_TRUE(calendar::KalenderExportieren(alle(), datei, fehler)) << fehler.toStdString();

    // the outside reader: python3-icalendar
    QProcess py;
    // Prints one line for each event, with UID, summary, start, rule, a RID mark for a changed
    // occurrence, and the place. The checks below search for pieces of these lines.
    py.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sys, icalendar\n"
                           "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                           "for e in cal.walk('VEVENT'):\n"
                           "    print(e.get('UID'), '|', e.get('SUMMARY'), '|', e.decoded('DTSTART'), '|',\n"
                           "          e.get('RRULE').to_ical().decode() if e.get('RRULE') else '', '|',\n"
                           "          'RID' if e.get('RECURRENCE-ID') else '', '|', e.get('LOCATION') or '')\n"),
            datei });
    ASSERT_TRUE(py.waitForFinished(120000));
    const QString gelesen = QString::fromUtf8(py.readAllStandardOutput());
    // Only a missing module skips the test; another error of the script goes on to the exit code
    // check and fails there.
    if (py.exitCode() != 0 && QString::fromUtf8(py.readAllStandardError()).contains(QStringLiteral("No module")))
        GTEST_SKIP() << "python3-icalendar is not installed";
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QString uid = calendar::KalenderUid(serienId);
    EXPECT_TRUE(gelesen.contains(QStringLiteral("Besprechung; Vertrieb, Süd | 2026-12-14 09:00:00")))
        << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains(QStringLiteral("Messe Leipzig | 2026-12-16 |"))) << gelesen.toStdString();
    // The rule was stored with BYDAY before COUNT. The expected text follows the order in which
    // the reader prints the parts, not the stored one.
    EXPECT_TRUE(
        gelesen.contains(uid + QStringLiteral(" | Jour fixe | 2026-12-07 08:00:00 | FREQ=WEEKLY;COUNT=6;BYDAY=MO")))
        << gelesen.toStdString();
    // The moved occurrence keeps the UID of its series and is told apart by its RECURRENCE-ID. It
    // has no rule of its own, hence the empty place before RID.
    EXPECT_TRUE(gelesen.contains(uid + QStringLiteral(" | Jour fixe (verschoben) | 2026-12-28 09:00:00 |  | RID")))
        << gelesen.toStdString();
    const QByteArray text = QByteArray::fromStdString(testing_support::TempDir::readFile(datei.toStdString()));
    // The removed occurrence is no event of its own in the file, just an exception date on the
    // series: 21 December at the series' usual 08:00.
    EXPECT_TRUE(text.contains("EXDATE:20261221T080000")) << text.toStdString();
    EXPECT_TRUE(text.contains("TRIGGER:-PT15M"));

    // into an empty calendar: the same rows
    sql(QStringLiteral("delete from MOV_CALENDARITEMS;"));
    calendar::ImportErgebnis erg;
    // The file holds four events; the fifth row comes from the exception date, so removed
    // occurrences are counted as well.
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
    // A line break followed by a space is a fold and both are removed, so "Kunden" and "besuch"
    // join without a gap.
    EXPECT_EQ(rows[0].label, QStringLiteral("Kundenbesuch"));
    EXPECT_EQ(rows[0].emplId, -1000) << "an unknown calendar becomes the calendar of every user";
    EXPECT_EQ(rows[0].itemKind, 0);
    EXPECT_EQ(rows[1].label, QStringLiteral("Heiligabend"));
    EXPECT_TRUE(rows[1].allDay());
    // The event has only a start date. Without an end it lasts that one day, so it ends at
    // midnight on the 25th.
    EXPECT_EQ(rows[1].end, zeit("2026-12-25T00:00:00"));

    EXPECT_EQ(calendar::KalenderImportieren(*std::make_unique<CalendarStore>(DataModuleMain->IB_ConnectionMain,
                                                DataModuleMain->IB_ConnectionMain.defaultTransaction(), 901, false),
                  QStringLiteral("/nicht/vorhanden.ics"), fehler),
        -1);
    EXPECT_TRUE(fehler.contains(QStringLiteral("kann nicht gelesen werden")));
    // Text that is no calendar gives -1 and not 0, so a caller can tell it from a valid file with
    // nothing new in it.
    schreiben([&](CalendarStore& s) { EXPECT_EQ(calendar::KalenderImportierenText(s, "kein Kalender", fehler), -1); });
}

// DURATION stands for DTEND; a rule the calendar cannot repeat (BYSETPOS, hourly, two
// ordinal weekdays) leaves its event out, listed and not counted, together with its changed
// occurrences.
TEST_F(AustauschTest, DurationAndRulesThatCannotBeKept)
{
    // The properties passed in rest must each end with a line break of their own, because
    // END:VEVENT is appended directly behind them.
    auto ereignis = [](const char* uid, const char* summary, const char* rest) {
        return QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + summary + "\r\n" + rest + "END:VEVENT\r\n";
    };
    const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
        + ereignis("d1", "Workshop", "DTSTART:20261201T090000\r\nDURATION:PT1H30M\r\n")
        + ereignis("d2", "Urlaub", "DTSTART;VALUE=DATE:20261221\r\nDURATION:P2W\r\n")
        + ereignis("r1", "Letzter Werktag",
            "DTSTART:20261130T160000\r\nDTEND:20261130T170000\r\n"
            "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1\r\n")
        + ereignis("r2", "Messung", "DTSTART:20261201T080000\r\nRRULE:FREQ=HOURLY;COUNT=5\r\n")
        + ereignis("r3", "Stammtisch",
            "DTSTART:20261201T190000\r\nDTEND:20261201T220000\r\nRRULE:FREQ=MONTHLY;BYDAY=1TU,3TU\r\n")
        + ereignis("r3", "Stammtisch (verlegt)",
            "RECURRENCE-ID:20261215T190000\r\nDTSTART:20261216T190000\r\nDTEND:20261216T220000\r\n")
        + ereignis("w1", "Jour fixe", "DTSTART:20261207T080000\r\nDURATION:PT30M\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n")
        + "END:VCALENDAR\r\n";
    QString fehler;
    calendar::ImportErgebnis erg;
    // Only "Workshop", "Urlaub" and "Jour fixe" get through. A rule that cannot be kept does not
    // stop the import or turn it into a failure.
    schreiben([&](CalendarStore& s) { EXPECT_EQ(calendar::KalenderImportierenText(s, text, fehler, &erg), 3); });
    EXPECT_EQ(erg.neu, 3);
    // Three events with such rules plus the moved "Stammtisch". That one has no rule itself, but
    // it shares the UID r3 with a series that was left out.
    ASSERT_EQ(erg.nichtImportiert.size(), 4) << erg.nichtImportiert.join('\n').toStdString();
    EXPECT_TRUE(erg.nichtImportiert[0].startsWith(QStringLiteral("\"Letzter Werktag\" (30.11.2026 16:00): Die "
                                                                 "Wiederholungsregel \"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,"
                                                                 "FR;BYSETPOS=-1\"")))
        << erg.nichtImportiert[0].toStdString();
    EXPECT_TRUE(erg.nichtImportiert[1].contains(QStringLiteral("FREQ=HOURLY")));
    EXPECT_TRUE(erg.nichtImportiert[2].contains(QStringLiteral("BYDAY=1TU,3TU")));
    EXPECT_EQ(erg.nichtImportiert[3],
        QStringLiteral("\"Stammtisch (verlegt)\" (16.12.2026 19:00): Die Serie des Termins wurde nicht importiert."));

    const auto rows = alle();
    ASSERT_EQ(rows.size(), 3u);
    // Looked up by label, since the order of the rows is not part of what is tested; the three
    // labels differ.
    std::map<QString, Entry> nach;
    for (const Entry& e : rows)
        nach[e.label] = e;
    EXPECT_EQ(nach[QStringLiteral("Workshop")].end, zeit("2026-12-01T10:30:00"));
    EXPECT_TRUE(nach[QStringLiteral("Urlaub")].allDay());
    // Two weeks from 21 December end at midnight on 4 January, so the last day of the holiday is
    // the 3rd and the year changes on the way.
    EXPECT_EQ(nach[QStringLiteral("Urlaub")].end, zeit("2027-01-04T00:00:00"));
    EXPECT_EQ(nach[QStringLiteral("Jour fixe")].end, zeit("2026-12-07T08:30:00"));
    EXPECT_EQ(nach[QStringLiteral("Jour fixe")].eventType, EventType::Pattern);
}

// An all-day series ends with a DATE, not a DATE-TIME (RFC 5545 3.3.10); control
// characters of a note do not reach the file. Read back by python3-icalendar.
TEST_F(AustauschTest, AllDaySeriesEndAndControlCharactersOnExport)
{
    // Both series carry the same rule text and differ in being all-day or not, so the two forms of
    // UNTIL in the file can only come from that.
    schreiben([&](CalendarStore& s) {
        Entry p = termin("2026-12-01T00:00:00", "2026-12-02T00:00:00");
        p.label = QStringLiteral("Inventur");
        p.setAllDay(true);
        // The spaces after \x01 and \x1b also end the hex escapes; "A" and "2" are hex digits and
        // would otherwise be read as part of them. The tab and the line break are the two control
        // characters that must survive.
        p.notes = QStringLiteral("Lager\x01 A\x07\tHalle\x1b 2\x7f\nEnde");
        p.eventType = EventType::Pattern;
        p.recurrenceInfo = "FREQ=DAILY;UNTIL=20261205T235959";
        s.post(p);
        Entry q = termin("2026-12-01T09:00:00", "2026-12-01T10:00:00");
        q.label = QStringLiteral("Frühbesprechung");
        q.eventType = EventType::Pattern;
        q.recurrenceInfo = "FREQ=DAILY;UNTIL=20261205T235959";
        s.post(q);
    });
    const QString datei = ausgabe() + QStringLiteral("/ganztags-serie.ics");
    QString fehler;
    ASSERT_TRUE(calendar::KalenderExportieren(alle(), datei, fehler)) << fehler.toStdString();
    const QByteArray text = QByteArray::fromStdString(testing_support::TempDir::readFile(datei.toStdString()));
    // The time of day is dropped from UNTIL and the date stays, so 5 December is still the last
    // day of the series.
    EXPECT_TRUE(text.contains("RRULE:FREQ=DAILY;UNTIL=20261205\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("RRULE:FREQ=DAILY;UNTIL=20261205T235959\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("DESCRIPTION:Lager A\tHalle 2\\nEnde\r\n")) << text.toStdString();
    // Compared as unsigned, because plain char may be signed and the bytes of the umlauts would
    // then be negative and count as control characters.
    for (char c : text)
        EXPECT_FALSE((uchar(c) < 0x20 && c != '\r' && c != '\n' && c != '\t') || uchar(c) == 0x7F) << int(c);

    QProcess py;
    // The script itself asserts that start and UNTIL have the same type for each event, both dates
    // or both date-times. A mismatch ends it with an error and so fails the exit code check.
    py.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sys, datetime, icalendar\n"
                           "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                           "for e in cal.walk('VEVENT'):\n"
                           "    s = e.decoded('DTSTART'); u = e['RRULE']['UNTIL'][0]\n"
                           "    assert type(s) == type(u), (e['SUMMARY'], s, u)\n"
                           "    print(e['SUMMARY'], type(u).__name__, repr(str(e.get('DESCRIPTION', ''))))\n"),
            datei });
    ASSERT_TRUE(py.waitForFinished(120000));
    if (py.exitCode() != 0 && QString::fromUtf8(py.readAllStandardError()).contains(QStringLiteral("No module")))
        GTEST_SKIP() << "python3-icalendar is not installed";
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QString gelesen = QString::fromUtf8(py.readAllStandardOutput());
    // The script prints the note with repr, which writes the tab and the line break as backslash
    // sequences; that is why they are doubled in the expected text.
    EXPECT_TRUE(gelesen.contains(QStringLiteral("Inventur date 'Lager A\\tHalle 2\\nEnde'"))) << gelesen.toStdString();
    EXPECT_TRUE(gelesen.contains(QStringLiteral("Frühbesprechung datetime"))) << gelesen.toStdString();
}

} // namespace
