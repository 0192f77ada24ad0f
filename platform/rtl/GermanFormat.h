#pragma once
// Dates and times as the German locale shows them (short date "14.12.2026", time
// "05:45:36"), independent of the locale the process runs in: the program writes its own
// dates this way, so its files read the same on every machine.
#include <QDate>
#include <QDateTime>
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

} // namespace rtl
