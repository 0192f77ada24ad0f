#pragma once
// Exchange of calendar entries with iCalendar files (RFC 5545): single entries, series
// (RRULE, removed occurrences as EXDATE, changed ones as events with RECURRENCE-ID),
// all-day entries, places, notes, reminders, privacy, label colour and calendar.
#include "velmaro/calendar/uKalenderEintrag.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace calendar {

// the UID of a row: its id at this installation
QString KalenderUid(int id);

// the calendar text of the rows (patterns, singles, changed and removed occurrences)
QByteArray KalenderAlsICalendar(const std::vector<Entry>& rows);
// writes the rows as an .ics file; false with the reason in `fehler`
bool KalenderExportieren(const std::vector<Entry>& rows, const QString& datei, QString& fehler);

// What an import did
struct ImportErgebnis
{
    int neu = 0; // rows inserted
    int geaendert = 0; // rows updated (the UID or the same subject, time and calendar found)
    // the events left out, one line each with subject, start and reason (a series whose
    // rule this calendar cannot repeat, and its changed occurrences)
    QStringList nichtImportiert;
};
// Imports the events of an .ics text through the store (the post rule applies): an event
// whose UID names a row of the same subject, or a row of the same subject, start, end and
// calendar, updates that row; any other one becomes a new row. An event whose rule cannot
// be kept is left out and listed, never written as a single entry. Returns the rows written,
// -1 with the reason in `fehler`.
int KalenderImportieren(
    CalendarStore& store, const QString& datei, QString& fehler, ImportErgebnis* ergebnis = nullptr);
int KalenderImportierenText(
    CalendarStore& store, const QByteArray& text, QString& fehler, ImportErgebnis* ergebnis = nullptr);

} // namespace calendar
