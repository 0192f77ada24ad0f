#pragma once
// Global services of the business program: error log, exception log, the date text of
// the log file names and the relative date groups of the history grids.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <exception>

namespace rtl {
class CallStack;
}

// ---------------------------------------------------------------------------------
// Error log: one block per message in Logs/<yyyymmdd>.LOG of the program folder.

// Appends one block to today's error log. Never throws.
void StoreError(const QString& meldung, const QString& funktionsName);
// The same for a given moment (which also chooses the day's file).
void StoreError(const QString& meldung, const QString& funktionsName, const QDateTime& zeitpunkt);
// Called by the initialisation of units with their own name; writes nothing.
void StoreInit(const QString& unitName);

// ---------------------------------------------------------------------------------
// Exception log: every exception reported while the log is switched on is written to
// ErrorLog/<yyyymmdd>.LOG of the program folder with the place it was raised and the
// frames it passed until it was caught (exceptions derived from rtl::StackTraced carry
// the place they were raised; for others the place of the report is written).

// Switches the exception log on; true when it is on afterwards.
bool ExceptionLogEinschalten();
void ExceptionLogAusschalten();
bool ExceptionLogAktiv();

// The notifier: hands the exception to LogException when the log is on. Call it where
// an exception is caught (the application's event dispatch, handlers of routines that
// catch). Objects that are not std::exception are ignored. Never throws: a failure to
// write the log is dropped.
void ExceptionMelden(const std::exception& e, bool betriebssystemException = false) noexcept;
void ExceptionMelden(std::exception_ptr e, bool betriebssystemException = false) noexcept;

// Writes the exception's block at the end of today's exception log. The stack is the
// one of the place the exception was raised, when known; otherwise the stack of the
// caller is used. Throws std::runtime_error when the file cannot be written.
void LogException(const std::exception& e, bool betriebssystemException = false);
void LogException(
    const std::exception& e, const rtl::CallStack& raisedAt, bool betriebssystemException, const QDateTime& zeitpunkt);

// ---------------------------------------------------------------------------------
// Dates

// Year, month and day as digits ("20260214"); "20020228" for a date that cannot be decoded.
QString ZerlegeDatum(const QDate& datum);
QString ZerlegeDatum(const QDateTime& datum);

// Relative date groups of the history grids; grids sort rows by the difference of codes.
enum DatumsGruppe : int {
    dgZukuenftig = 0,
    dgNaechsterMonat = 1, // not produced
    dgNaechsteWoche = 2, // not produced
    dgUebermorgen = 3,
    dgMorgen = 4,
    dgHeute = 5,
    dgGestern = 6,
    dgVorgestern = 7,
    dgLetzte7Tage = 8,
    dgLetzte14Tage = 9,
    dgLetzte30Tage = 10,
    dgAelter = 11,
};

// The group code of the date (time of day ignored) against today, or against a given day.
int HoleDatumsWertIndex(const QDateTime& datum);
int HoleDatumsWertIndex(const QDateTime& datum, const QDate& heute);
int HoleDatumsWertIndex(const QDate& datum, const QDate& heute);
// The group's text ("Heute", "Letzte 7 Tage", ...).
QString HoleDatumsGruppierungsDisplayText(const QDateTime& datum);
QString HoleDatumsGruppierungsDisplayText(const QDateTime& datum, const QDate& heute);
QString DatumsGruppeText(int code);
