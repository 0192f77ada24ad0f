/*
 * Runs the error logging of uGlobal in temporary program folders and compares the files it leaves
 * behind, then checks the date helpers with tables. StoreError writes below Logs and the exception
 * log below ErrorLog, with one file per day named by ZerlegeDatum. Helpers build the expected
 * block, throw through a known chain of functions and read a log back as lines. The switch of the
 * exception log keeps its state between calls, so the tests that turn it on turn it off again
 * before they end.
 */
#include "velmaro/core/routines/uGlobal.h"

#include "platform/rtl/CallStack.h"
#include "testing/TempDir.h"

#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>

using testing_support::ProgramFolder;
using testing_support::TempDir;

namespace {
std::string dashes(int n, char c = '-')
{
    return std::string(size_t(n), c);
}

// One complete entry as StoreError must write it, with CR LF line ends and a blank line at the
// end. Entries follow each other without anything between them, so a file with several is the
// plain concatenation of these blocks.
std::string errorBlock(
    const std::string& datum, const std::string& zeit, const std::string& funktion, const std::string& meldung)
{
    return dashes(80) + "\r\nDatum: " + datum + "\r\nUhrzeit: " + zeit + "\r\n\r\nName der Funktion: " + funktion
        + "\r\n\r\nFehlermeldung: " + meldung + "\r\n" + dashes(80) + "\r\n\r\n";
}

// Source line of the latest throw in werfen, set just before it and compared with the "Zeile"
// entry of the log.
int wurfZeile = 0;

// Start of the known call chain. It must not be inlined, or it would have no frame of its own in
// the recorded stack. The assignment and the throw have to share one source line, because __LINE__
// is compared with the line the log reports; the formatter is switched off to keep them together.
__attribute__((noinline)) void werfen(const char* text)
{
    // clang-format off
    wurfZeile = __LINE__; throw rtl::TracedError(text);
    // clang-format on
}

// The middle of the chain: the exception passes through without a handler, which gives the log a
// frame to report as not handling it.
__attribute__((noinline)) void mitte(const char* text)
{
    werfen(text);
    asm volatile(""); // keeps this frame (no tail call)
}

// A text that ends in a line break gives an additional empty entry at the end of the list, which
// the index checks of the callers count on.
QStringList logLines(const ProgramFolder& pf, const QDate& tag)
{
    const std::string text = TempDir::readFile(pf / "ErrorLog" / (ZerlegeDatum(tag).toStdString() + ".LOG"));
    return QString::fromUtf8(text).split(QStringLiteral("\r\n"));
}
} // namespace

// Two entries of one day must land in the same file, the second after the first. The third, one
// second after midnight, must open a file of its own.
TEST(uGlobal, StoreErrorAppendsBlocksToTheDailyFile)
{
    ProgramFolder pf;
    const QDateTime morgens(QDate(2026, 12, 14), QTime(5, 45, 36));
    StoreError(QStringLiteral("Verbindung fehlgeschlagen: Zugriff verweigert"), "TDataModuleMain.Anmelden", morgens);
    StoreError(QString::fromUtf8("Datei für Müller fehlt"), "Drucken", morgens.addSecs(3600));
    StoreError("neuer Tag", "X", QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1)));

    EXPECT_EQ(TempDir::readFile(pf / "Logs" / "20261214.LOG"),
        errorBlock(
            "14.12.2026", "05:45:36", "TDataModuleMain.Anmelden", "Verbindung fehlgeschlagen: Zugriff verweigert")
            + errorBlock("14.12.2026", "06:45:36", "Drucken", "Datei für Müller fehlt"));
    EXPECT_EQ(TempDir::readFile(pf / "Logs" / "20261215.LOG"), errorBlock("15.12.2026", "00:00:01", "X", "neuer Tag"));

    // today's file when no moment is given
    const QDate vorher = QDate::currentDate();
    // Midnight may pass between reading the date and this call, so the file of either day is
    // accepted.
    StoreError("jetzt", "Y");
    EXPECT_TRUE(std::filesystem::exists(pf / "Logs" / (ZerlegeDatum(vorher).toStdString() + ".LOG"))
        || std::filesystem::exists(pf / "Logs" / (ZerlegeDatum(QDate::currentDate()).toStdString() + ".LOG")));
}

// No folder can be created below a regular file, whatever rights the user has, so the write fails
// reliably. The variable is set after the ProgramFolder object is made, so that this value is the
// one in force.
TEST(uGlobal, StoreErrorSwallowsItsOwnErrors)
{
    TempDir t;
    const auto plain = t.writeFile("plain", "x");
    ProgramFolder pf;
    ::setenv("VELMARO_HOME", plain.c_str(), 1); // a program folder below a regular file
    EXPECT_NO_THROW(StoreError("m", "f"));
    // Nothing is compared here; an exception leaving the call would fail the test.
    StoreInit("uGlobal");
}

// The expected file has a fixed layout: the header at indexes 0 to 3, then frame 1 from 4
// (werfen), frame 2 from 16 (mitte) and frame 3 from 30 (this test, which holds the handler). A
// line added to or dropped from a frame shifts all indexes after it.
TEST(uGlobal, LogExceptionWritesTheFramesUpToTheHandler)
{
    ProgramFolder pf;
    const QDateTime zeit(QDate(2026, 12, 14), QTime(8, 1, 2));
    try {
        mitte("Wert ungültig");
    } catch (const rtl::TracedError& e) {
        // The third argument is true here, and the log is expected to carry the "BetriebsSystem"
        // line; the reports made through ExceptionMelden further down must not have it.
        LogException(e, e.raisedAt(), true, zeit);
    }
    const QStringList l = logLines(pf, zeit.date());
    const QString stars(103, u'*');
    const QString striche(103, u'-');
    ASSERT_GE(l.size(), 40) << l.join("\n").toStdString();
    EXPECT_EQ(l[0], stars);
    // The header box is 103 characters wide: 21 for the star, blank, date and time, 81 blanks and
    // the closing star. The version line reaches the same width with 27 and 75.
    EXPECT_EQ(l[1], QStringLiteral("* 14.12.2026 08:01:02") + QString(81, u' ') + "*");
    EXPECT_EQ(l[2], QStringLiteral("* Programmversion: 6.00.000") + QString(75, u' ') + "*");
    EXPECT_EQ(l[3], stars);
    EXPECT_EQ(l.mid(4, 3), QStringList({ striche, "Frame 1", striche }));
    EXPECT_EQ(l[7], QStringLiteral("Unit     : uGlobalTest"));
    // Only part of the name is required, since the logged name may also carry the namespace and
    // the parameters.
    EXPECT_TRUE(l[8].startsWith("Procedure: ") && l[8].contains("werfen")) << l[8].toStdString();
    EXPECT_EQ(l[9], QStringLiteral("Datei    : uGlobalTest.cpp"));
    EXPECT_EQ(l[10], QStringLiteral("Zeile    : ") + QString::number(wurfZeile));
    EXPECT_EQ(l[11], QStringLiteral("Exception: rtl::TracedError"));
    EXPECT_EQ(l[12], QString::fromUtf8("Meldung  : Wert ungültig"));
    EXPECT_EQ(l[13], QStringLiteral("           (BetriebsSystem Exception)"));
    // frame 2: the function the exception passed
    EXPECT_EQ(l.mid(14, 5), QStringList({ "", "", striche, "Frame 2", striche }));
    EXPECT_TRUE(l[20].contains("mitte")) << l[20].toStdString();
    EXPECT_EQ(l[24], QString::fromUtf8("Meldung  : Wert ungültig"));
    EXPECT_EQ(l[25], QStringLiteral("FrameArt : efkUnknown"));
    EXPECT_EQ(l[26], QStringLiteral("Exception wird in diesem Frame nicht behandelt"));
    // frame 3: the test, which caught it; the list ends there
    EXPECT_EQ(l.mid(27, 6), QStringList({ "", "", "", striche, "Frame 3", striche }));
    EXPECT_TRUE(l[34].contains("LogExceptionWritesTheFramesUpToTheHandler")) << l[34].toStdString();
    EXPECT_EQ(l[39], QStringLiteral("FrameArt : efkOnException"));
    EXPECT_EQ(l[40], QStringLiteral("Exception wird in diesem Frame behandelt"));
    EXPECT_EQ(l.mid(41), QStringList({ "", "" }));
}

TEST(uGlobal, NotifierLogsOnlyWhenSwitchedOn)
{
    ProgramFolder pf;
    const auto folder = pf / "ErrorLog";
    // Switched off explicitly, so that the result does not depend on which test ran before.
    ExceptionLogAusschalten();
    ExceptionMelden(std::runtime_error("aus"));
    // While the log is off, not even its folder may appear.
    EXPECT_FALSE(std::filesystem::exists(folder));

    ASSERT_TRUE(ExceptionLogEinschalten());
    EXPECT_TRUE(ExceptionLogAktiv());
    const QDate tag = QDate::currentDate();
    try {
        throw std::runtime_error("ohne Stapel");
    } catch (const std::exception& e) {
        ExceptionMelden(e);
    }
    try {
        throw 42; // not an exception object: ignored
    } catch (...) {
        ExceptionMelden(std::current_exception());
    }
    try {
        mitte("mit Stapel");
    } catch (...) {
        ExceptionMelden(std::current_exception());
    }
    ExceptionLogAusschalten();
    EXPECT_FALSE(ExceptionLogAktiv());

    QStringList l = logLines(pf, tag);
    // Fewer than two lines mean that nothing was logged under tag: the day changed before the
    // reports, and they are in the next day's file.
    if (l.size() < 2)
        l = logLines(pf, QDate::currentDate());
    const QString text = l.join("\n");
    // Three throws were reported while the log was on, but the thrown number 42 must leave no
    // entry, so two headers remain.
    EXPECT_EQ(text.count("Programmversion"), 2) << text.toStdString();
    // an exception without its own stack: the place that reported it, nothing more
    const qsizetype ohne = l.indexOf("Meldung  : ohne Stapel");
    // A missing line gives index -1, and the test must stop here before l[ohne - 4] is read. In
    // the first report the message stands at index 12 and the procedure four lines above it, at 8.
    ASSERT_GT(ohne, 6);
    EXPECT_TRUE(l[ohne - 4].contains("NotifierLogsOnlyWhenSwitchedOn")) << l[ohne - 4].toStdString();
    EXPECT_EQ(l[ohne - 1], "Exception: std::runtime_error");
    // The header of the second report follows at once, which shows that the first one has a single
    // frame and no "FrameArt" line.
    EXPECT_EQ(l[ohne + 1], QString(103, u'*'));
    EXPECT_FALSE(text.contains("BetriebsSystem"));
    EXPECT_TRUE(text.contains("Meldung  : mit Stapel"));
    EXPECT_EQ(text.count("Exception wird in diesem Frame behandelt"), 1);
}

// LogException passes a failed write on to its caller, whereas ExceptionMelden has to swallow it.
TEST(uGlobal, LogFailureGoesToTheCaller)
{
    TempDir t;
    const auto plain = t.writeFile("plain", "x");
    ProgramFolder pf;
    ::setenv("VELMARO_HOME", plain.c_str(), 1);
    const std::runtime_error e("x");
    EXPECT_THROW(LogException(e), std::runtime_error);
    // Without switching the log on, ExceptionMelden would not try to write and the next check
    // would prove nothing.
    ExceptionLogEinschalten();
    EXPECT_NO_THROW(ExceptionMelden(e));
    ExceptionLogAusschalten();
}

// The year is not padded, so 999 gives a text of seven characters. An invalid date yields a fixed
// text instead of an empty one, and a moment is cut to its day.
TEST(uGlobal, ZerlegeDatum)
{
    EXPECT_EQ(ZerlegeDatum(QDate(2026, 2, 4)), QString("20260204"));
    EXPECT_EQ(ZerlegeDatum(QDate(2010, 12, 31)), QString("20101231"));
    EXPECT_EQ(ZerlegeDatum(QDate(999, 1, 1)), QString("9990101"));
    EXPECT_EQ(ZerlegeDatum(QDate()), QString("20020228"));
    EXPECT_EQ(ZerlegeDatum(QDateTime(QDate(2026, 2, 4), QTime(23, 59))), QString("20260204"));
}

// Positive numbers of tageZurueck lie in the past. The rows stand on both sides of each limit: 7
// days back still gives code 8, while 8 days back, 7 March 2026, gives code 9. More than two days
// ahead is code 0.
TEST(uGlobal, DatumsGruppen)
{
    const QDate heute(2026, 3, 15);
    const struct
    {
        int tageZurueck;
        int code;
        const char* text;
    } cases[] = {
        { -30, 0, "Zukünftig" },
        { -3, 0, "Zukünftig" },
        { -2, 3, "Übermorgen" },
        { -1, 4, "Morgen" },
        { 0, 5, "Heute" },
        { 1, 6, "Gestern" },
        { 2, 7, "Vorgestern" },
        { 3, 8, "Letzte 7 Tage" },
        { 7, 8, "Letzte 7 Tage" },
        { 8, 9, "Letzte 14 Tage" },
        { 14, 9, "Letzte 14 Tage" },
        { 15, 10, "Letzte 30 Tage" },
        { 30, 10, "Letzte 30 Tage" },
        { 31, 11, "Älter" },
        { 4000, 11, "Älter" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tageZurueck);
        // late in the evening and just after midnight: the day counts, not the hours
        for (const QTime zeit : { QTime(23, 59, 59), QTime(0, 0, 1) }) {
            const QDateTime datum(heute.addDays(-c.tageZurueck), zeit);
            EXPECT_EQ(HoleDatumsWertIndex(datum, heute), c.code);
            EXPECT_EQ(HoleDatumsGruppierungsDisplayText(datum, heute), QString::fromUtf8(c.text));
        }
    }
    // A missing moment is no error but falls into the oldest group.
    EXPECT_EQ(HoleDatumsWertIndex(QDateTime(), heute), int(dgAelter));
    // The table above never yields these two groups, so their texts are asked for directly.
    EXPECT_EQ(DatumsGruppeText(dgNaechsterMonat), QString::fromUtf8("Nächster Monat"));
    EXPECT_EQ(DatumsGruppeText(dgNaechsteWoche), QString::fromUtf8("Nächste Woche"));
    EXPECT_EQ(HoleDatumsWertIndex(QDateTime::currentDateTime()), int(dgHeute));
}
