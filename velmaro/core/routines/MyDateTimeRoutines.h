#pragma once
// Week numbers. A process-wide week setting holds the first day of the week (1 Sunday
// to 7 Saturday) and the minimal number of days of the first week of a year; it starts
// as the ISO 8601 rule (Monday, 4 days).
#include <QDate>
#include <QString>

// Sets the ISO 8601 rule.
void SetISOWeekSetting();
// The current setting as one integer (minimal days * 16 + first day).
int SaveWeekSetting();
void RestoreWeekSetting(int saved);

// Year and week of the date and its day in the week (1 = first day of the week) under
// the current setting. An invalid date gives zeros.
void DateToWeek(const QDate& date, int& year, int& week, int& dayOfWeek);
// "2009 - KW 53"; with a day above 0 "2010 - KW 01 - 1".
QString WeekToISOWeekStr(int year, int week, int day);
// The ISO week of the date as text, with or without the day; the week setting is
// left as it was.
QString DateToISOWeekStr(const QDate& date, bool withDay);
