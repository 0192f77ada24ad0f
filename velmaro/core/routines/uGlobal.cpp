/*
 * Appends text blocks to daily log files and sorts dates into relative groups with a display text.
 * Both logs end in appendToFile and take their file name from ZerlegeDatum, so one moment decides
 * both the time printed in a block and the file it goes to. An exception travels from
 * ExceptionMelden or LogException through raisedStackOf and logWithStack to exceptionBlock, which
 * compares the raising stack with the reporting stack. The only state that changes between calls
 * is the atomic switch, and only ExceptionMelden obeys it. The date functions keep no state: a
 * date becomes a code, and the code becomes a text.
 */
#include "velmaro/core/routines/uGlobal.h"

#include "platform/rtl/CallStack.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <typeinfo>
#include <unistd.h>

namespace {

const char* const ProgrammVersion = "6.00.000";
const char* const Crlf = "\r\n";

// Off until ExceptionLogEinschalten is called. LogException does not look at it and writes in
// either case.
std::atomic<bool> exceptionLogAn { false };

// Appends the bytes in one write to the file, creating it (and its folder) when missing.
// Returns an error text, empty on success.
std::string appendToFile(const QString& folder, const QString& fileName, const QByteArray& bytes)
{
    // mkpath also succeeds when the folder already exists, so this can run before each append.
    if (!QDir().mkpath(folder))
        return "Ordner " + folder.toStdString() + " kann nicht angelegt werden";
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName));
    // O_APPEND places each write at the current end of the file, so blocks already there are kept
    // even when another process writes to it.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return path.toStdString() + ": " + std::strerror(errno);
    const char* p = bytes.constData();
    size_t left = size_t(bytes.size());
    std::string error;
    // write may take fewer bytes than asked, so the loop moves p on until nothing is left. An
    // interrupted call (EINTR) is repeated with the same bytes.
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno and would keep the loop running forever, so it ends here and
        // is reported as a full disk.
        if (w <= 0) {
            error = path.toStdString() + ": " + std::strerror(w < 0 ? errno : ENOSPC);
            break;
        }
        p += w;
        left -= size_t(w);
    }
    // Some file systems report a failed write only on close. An earlier write error is kept, as it
    // is nearer to the cause.
    if (::close(fd) != 0 && error.empty())
        error = path.toStdString() + ": " + std::strerror(errno);
    return error;
}

QString logFileName(const QDateTime& zeitpunkt)
{
    return ZerlegeDatum(zeitpunkt.date()) + QStringLiteral(".LOG");
}

QString locationLines(const rtl::StackFrame& f, const QString& klasse, const QString& meldung)
{
    const QFileInfo file(f.file);
    QString s;
    s += QStringLiteral("Unit     : ") + file.completeBaseName() + Crlf;
    s += QStringLiteral("Procedure: ") + f.function + Crlf;
    s += QStringLiteral("Datei    : ") + file.fileName() + Crlf;
    s += QStringLiteral("Zeile    : ") + QString::number(f.line) + Crlf;
    s += QStringLiteral("Exception: ") + klasse + Crlf;
    s += QStringLiteral("Meldung  : ") + meldung + Crlf;
    return s;
}

QString frameHeader(int n)
{
    const QString dashes(103, u'-');
    return dashes + Crlf + QStringLiteral("Frame ") + QString::number(n) + Crlf + dashes + Crlf;
}

// Builds the block. raised: the stack where the exception was made (may be empty);
// here: the stack of the place that reports it, starting with the catching function.
QString exceptionBlock(const std::exception& e, const rtl::CallStack& raised, const rtl::CallStack& here, bool os,
    const QDateTime& zeitpunkt)
{
    // typeid on the reference gives the class of the actual object, not std::exception.
    const QString klasse = rtl::demangle(typeid(e).name());
    const QString meldung = QString::fromUtf8(e.what());

    std::vector<std::uintptr_t> frames = raised.addresses();
    const bool ausgeloest = !frames.empty();
    const size_t first = 0;
    if (!ausgeloest)
        frames = here.addresses();

    // frames the exception passed: those of the raising stack above the frames it shares
    // with the reporting stack; the last of them caught it
    size_t end = frames.size();
    bool behandeltGefunden = false;
    if (ausgeloest) {
        // Both lists run from the innermost to the outermost frame, so they are compared from the
        // back. Example: raised {r, f, c1, m} and here {c2, m}, with c1 and c2 two places in the
        // catching function, share only m. Then common is 1 and end is 3: r, f and c1 are written,
        // and c1 is marked as the handler. With nothing in common, all raised frames are written
        // and none is marked.
        const auto& h = here.addresses();
        size_t common = 0;
        while (common < h.size() && common < frames.size() - first
            && frames[frames.size() - 1 - common] == h[h.size() - 1 - common])
            ++common;
        if (common > 0) {
            end = frames.size() - common;
            behandeltGefunden = true;
        }
    } else {
        // Without a raising stack only the reporting place is written: the loop below starts at
        // index 1 and does not run.
        end = frames.empty() ? 0 : 1;
    }

    const QString stars(103, u'*');
    QString s;
    s += stars + Crlf;
    s += QStringLiteral("* ") + rtl::DateToStr(zeitpunkt.date()) + QLatin1Char(' ') + rtl::TimeToStr(zeitpunkt.time())
        + QString(81, u' ') + QLatin1Char('*') + Crlf;
    // The padding fits a version of 8 characters: 19 + 8 + 75 + 1 = 103, the width of the star
    // lines. A longer or shorter version moves the closing star.
    s += QStringLiteral("* Programmversion: ") + QLatin1String(ProgrammVersion) + QString(75, u' ') + QLatin1Char('*')
        + Crlf;
    s += stars + Crlf;
    s += frameHeader(1);
    // Frame 1 is written even when there are no addresses at all; an empty StackFrame then stands
    // in, and class and message still reach the log.
    s += locationLines(
        first < frames.size() ? rtl::CallStack::resolve(frames[first]) : rtl::StackFrame {}, klasse, meldung);
    if (os)
        s += QStringLiteral("           (BetriebsSystem Exception)") + Crlf;
    int n = 2;
    for (size_t i = first + 1; i < end; ++i, ++n) {
        const bool behandelt = behandeltGefunden && i + 1 == end;
        s += Crlf;
        s += Crlf;
        s += frameHeader(n);
        s += locationLines(rtl::CallStack::resolve(frames[i]), klasse, meldung);
        s += QStringLiteral("FrameArt : ")
            + (behandelt ? QStringLiteral("efkOnException") : QStringLiteral("efkUnknown"));
        s += Crlf;
        s += behandelt ? QStringLiteral("Exception wird in diesem Frame behandelt")
                       : QStringLiteral("Exception wird in diesem Frame nicht behandelt");
        s += Crlf;
        s += Crlf;
    }
    return s;
}

// The static object outlives the call, so raisedStackOf can hand out a reference for exceptions
// that carry no stack.
const rtl::CallStack& noStack()
{
    static const rtl::CallStack empty;
    return empty;
}

// Throws when the file cannot be written. LogException passes that on to its caller, while
// ExceptionMelden drops it.
__attribute__((noinline)) void logWithStack(const std::exception& e, const rtl::CallStack& raisedAt, bool os,
    const QDateTime& zeitpunkt, const rtl::CallStack& here)
{
    const QString text = exceptionBlock(e, raisedAt, here, os, zeitpunkt);
    const std::string error
        = appendToFile(rtl::programFile(QStringLiteral("ErrorLog")), logFileName(zeitpunkt), text.toUtf8());
    if (!error.empty())
        throw std::runtime_error("Das Fehlerprotokoll kann nicht geschrieben werden: " + error);
}

// The pointer form of dynamic_cast gives null instead of throwing when the exception is not an
// rtl::StackTraced; the empty stack returned then makes exceptionBlock use the reporting stack.
const rtl::CallStack& raisedStackOf(const std::exception& e)
{
    if (const auto* t = dynamic_cast<const rtl::StackTraced*>(&e))
        return t->raisedAt();
    return noStack();
}

} // namespace

// ---------------------------------------------------------------------------------

void StoreError(const QString& meldung, const QString& funktionsName, const QDateTime& zeitpunkt)
{
    try {
        const QString dashes(80, u'-');
        QString s;
        s += dashes + Crlf;
        s += QStringLiteral("Datum: ") + rtl::DateToStr(zeitpunkt.date()) + Crlf;
        s += QStringLiteral("Uhrzeit: ") + rtl::TimeToStr(zeitpunkt.time()) + Crlf + Crlf;
        s += QStringLiteral("Name der Funktion: ") + funktionsName + Crlf + Crlf;
        s += QStringLiteral("Fehlermeldung: ") + meldung + Crlf;
        s += dashes + Crlf + Crlf;
        // The returned error text is dropped on purpose: a failed write here stays silent, just
        // like an exception.
        appendToFile(rtl::programFile(QStringLiteral("Logs")), logFileName(zeitpunkt), s.toUtf8());
    } catch (...) {
        // the error log must never raise
    }
}

void StoreError(const QString& meldung, const QString& funktionsName)
{
    StoreError(meldung, funktionsName, QDateTime::currentDateTime());
}

void StoreInit(const QString&) { }

bool ExceptionLogEinschalten()
{
    exceptionLogAn = true;
    return true;
}

void ExceptionLogAusschalten()
{
    exceptionLogAn = false;
}

bool ExceptionLogAktiv()
{
    return exceptionLogAn;
}

// noinline keeps this function a frame of its own, so that capture(1) counts from the same depth
// for every caller; exceptionBlock relies on the reporting stack starting with the catching
// function. Moving the capture into a helper would shift it.
__attribute__((noinline)) void ExceptionMelden(const std::exception& e, bool betriebssystemException) noexcept
{
    if (!exceptionLogAn)
        return;
    try {
        logWithStack(
            e, raisedStackOf(e), betriebssystemException, QDateTime::currentDateTime(), rtl::CallStack::capture(1));
    } catch (...) {
        // a log that cannot be written does not disturb the program
    }
}

__attribute__((noinline)) void ExceptionMelden(std::exception_ptr e, bool betriebssystemException) noexcept
{
    // std::rethrow_exception must not be given a null pointer, so an empty e is turned away first.
    if (!exceptionLogAn || !e)
        return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        // The inner try is needed because the outer catch (...) does not cover exceptions thrown
        // inside a sibling handler. Without it a failed log write would leave this noexcept
        // function and end the program.
        try {
            logWithStack(ex, raisedStackOf(ex), betriebssystemException, QDateTime::currentDateTime(),
                rtl::CallStack::capture(1));
        } catch (...) {
            // a log that cannot be written does not disturb the program
        }
    } catch (...) {
        // not an exception object: ignored
    }
}

__attribute__((noinline)) void LogException(const std::exception& e, bool betriebssystemException)
{
    logWithStack(
        e, raisedStackOf(e), betriebssystemException, QDateTime::currentDateTime(), rtl::CallStack::capture(1));
}

// Uses the given stack even if the exception carries its own. An empty raisedAt leads to a block
// with only the reporting place.
__attribute__((noinline)) void LogException(
    const std::exception& e, const rtl::CallStack& raisedAt, bool betriebssystemException, const QDateTime& zeitpunkt)
{
    logWithStack(e, raisedAt, betriebssystemException, zeitpunkt, rtl::CallStack::capture(1));
}

// ---------------------------------------------------------------------------------

QString ZerlegeDatum(const QDate& datum)
{
    if (!datum.isValid() || datum.year() < 1 || datum.year() > 9999)
        return QStringLiteral("20020228");
    // Month and day get a leading zero, the year is not padded: 4 March 2026 gives "20260304".
    return QString::number(datum.year()) + QString::asprintf("%2.2d%2.2d", datum.month(), datum.day());
}

QString ZerlegeDatum(const QDateTime& datum)
{
    return ZerlegeDatum(datum.date());
}

int HoleDatumsWertIndex(const QDate& datum, const QDate& heute)
{
    // daysTo returns 0 for an invalid date, which would count as today without this check.
    if (!datum.isValid() || !heute.isValid())
        return dgAelter;
    const qint64 d = datum.daysTo(heute); // today minus the date, in whole days
    if (d < -2)
        return dgZukuenftig;
    // Values below -2 are already gone, so default is reached only from 3 days back onwards.
    switch (d) {
    case -2:
        return dgUebermorgen;
    case -1:
        return dgMorgen;
    case 0:
        return dgHeute;
    case 1:
        return dgGestern;
    case 2:
        return dgVorgestern;
    default:
        break;
    }
    // The limits are inclusive and must be tested in rising order. With 14 February 2026 as today,
    // 11 February (d = 3) falls in the 7 day group, 31 January (d = 14) in the 14 day group, 15
    // January (d = 30) in the 30 day group, and 14 January is older.
    if (d <= 7)
        return dgLetzte7Tage;
    if (d <= 14)
        return dgLetzte14Tage;
    if (d <= 30)
        return dgLetzte30Tage;
    return dgAelter;
}

int HoleDatumsWertIndex(const QDateTime& datum, const QDate& heute)
{
    return HoleDatumsWertIndex(datum.date(), heute);
}

// Reads the current day on each call, so the same date can change its group after midnight.
int HoleDatumsWertIndex(const QDateTime& datum)
{
    return HoleDatumsWertIndex(datum.date(), QDate::currentDate());
}

QString DatumsGruppeText(int code)
{
    // by code, dgZukuenftig to dgAelter
    static const char* const texte[] = { "Zukünftig", "Nächster Monat", "Nächste Woche", "Übermorgen", "Morgen",
        "Heute", "Gestern", "Vorgestern", "Letzte 7 Tage", "Letzte 14 Tage", "Letzte 30 Tage", "Älter" };
    // The code is used directly as array index, so the order of texte must match DatumsGruppe,
    // including the two codes that are not produced. Codes outside 0 to 11 give an empty string.
    if (code < dgZukuenftig || code > dgAelter)
        return {};
    return QString::fromUtf8(texte[code]);
}

QString HoleDatumsGruppierungsDisplayText(const QDateTime& datum, const QDate& heute)
{
    return DatumsGruppeText(HoleDatumsWertIndex(datum, heute));
}

QString HoleDatumsGruppierungsDisplayText(const QDateTime& datum)
{
    return DatumsGruppeText(HoleDatumsWertIndex(datum));
}
