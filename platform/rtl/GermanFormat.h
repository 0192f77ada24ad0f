#pragma once
// Dates and times as the German locale shows them (short date "14.12.2026", time
// "05:45:36"), independent of the locale the process runs in.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace rtl {

QString DateToStr(const QDate& date);
QString TimeToStr(const QTime& time);
// "14.12.2026 05:45:36"
QString DateTimeToStr(const QDateTime& dateTime);

} // namespace rtl
