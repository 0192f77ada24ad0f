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
// the date of a German date text "14.12.2026" (also "7.1.2026"); an invalid date when the
// text is none
QDate StrToDate(const QString& text);
// The one reader of a moment a text names, as typed or as stored: a German date "1.2.2026" or
// "01.02.2026" with an optional time "14:30", "14:30:15" or "14:30:15.250", or the ISO forms
// "2026-02-01", "2026-02-01 14:30:15[.250]" and "2026-02-01T14:30:15"; a date alone is its
// midnight. An invalid moment when the text names none ("31.02.2026" names none).
QDateTime StrToDateTime(const QString& text);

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
