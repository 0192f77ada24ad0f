#pragma once
// Dates and times as the German locale shows them (short date "14.12.2026", time
// "05:45:36"), independent of the locale the process runs in: the program writes its own
// dates this way, so its files read the same on every machine. Month and day names, dates
// with names and the locale of widgets that show numbers and dates come from here too: the
// program is German whatever the machine's locale, and no other unit names a QLocale.
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

namespace rtl {

QString DateToStr(const QDate& date);
QString TimeToStr(const QTime& time);
// "14.12.2026 05:45:36"
QString DateTimeToStr(const QDateTime& dateTime);
// The one reader of a moment a text names, as typed or as stored: a German date "1.2.2026",
// "01.02.2026" or "01.02.26" (a two-digit year is one of 2000..2099), or the ISO date
// "2026-02-01"; after blanks a time of day may follow ("14:30", "9:05:15" or "14:30:15.250"),
// after a 'T' an ISO time, which may name its zone ("2026-02-01T14:30:15Z"). A date alone is its
// midnight. An invalid moment when the text names none ("31.02.2026", "1.2.2026 24:00",
// "1.2.026" name none).
QDateTime StrToDateTime(const QString& text);
// the date of a date text that StrToDateTime reads, without a time of day ("14.12.2026",
// "7.1.26", "2026-12-14"); an invalid date when the text is none
QDate StrToDate(const QString& text);

// The local clock now as a stamp stores it: the local date and time as they stand, in UTC
// terms (nothing converts them to another moment; see fb::Field::asStoredDateTime). Read
// with the zone the C library holds, which it loads again whenever a local time is converted
// (Qt does so with each conversion), instead of a look at /etc/localtime on every call.
QDateTime NowAsStored();
// today's local date, read the same way
QDate Today();

// German (Germany): for widgets that show and read numbers or dates (spin boxes, calendars)
const QLocale& GermanLocale();

enum class NameForm { Long, Short, Narrow }; // "Montag", "Mo.", "M"; "Januar", "Jan.", "J"
// the German name of a month 1..12
QString MonthName(int month, NameForm form = NameForm::Long);
// the German name of a weekday 1 (Monday) .. 7 (Sunday)
QString DayName(int dayOfWeek, NameForm form = NameForm::Long);
// a date or a time of day in a pattern of QDate::toString with German names:
// FormatDate(d, "dddd, d. MMMM yyyy") == "Dienstag, 15. Dezember 2026"
QString FormatDate(const QDate& date, const QString& pattern);
QString FormatDateTime(const QDateTime& dateTime, const QString& pattern);
// the long German form of a date: "Dienstag, 15. Dezember 2026"
QString LongDate(const QDate& date);
// upper case by the German rules ("Straße" -> "STRASSE")
QString UpperGerman(const QString& text);
// a date in the short format of the machine's own locale; only for reading entries that
// earlier versions wrote that way. An invalid date when the text is none.
QDate StrToDateOfMachine(const QString& text);

} // namespace rtl
