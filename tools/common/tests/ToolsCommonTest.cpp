/*
 * Pins down the path helpers, the settings reading, the product detection and the run log of
 * TToolsCommon, mostly through tables of input and expected output. Tests that read settings or
 * product files write them into a ProgramFolder first and then call LadeGrafiken, which sets the
 * settingsFileName that ReadINIEntries depends on. The backup and the restore kind read the same
 * settings text, so that their different choice of entries and local server text shows. The run
 * log test works on lines in memory and carries its error total from case to case.
 */
#include "tools/common/uToolsCommon.h"

#include "testing/TempDir.h"

#include <gtest/gtest.h>

using namespace tools;
using testing_support::ProgramFolder;

TEST(ToolsPaths, Helpers)
{
    struct Case
    {
        const char* in;
        const char* last;
        const char* first;
    };
    // Both separators count, and separators at either end are ignored: "/srv/daten/Dokumente/"
    // gives "Dokumente" and "srv". A drive keeps its colon, and a single part is first and last at
    // once.
    const Case cases[] = {
        { "C:\\Daten\\Archiv\\", "Archiv", "C:" },
        { "Archiv", "Archiv", "Archiv" },
        { "/srv/daten/Dokumente/", "Dokumente", "srv" },
        { "\\Reports\\0\\rechnung.rtm", "rechnung.rtm", "Reports" },
        { "Reports/1/x.rtm", "x.rtm", "Reports" },
        { "", "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetLastPath(c.in), QString::fromUtf8(c.last)) << c.in;
        EXPECT_EQ(GetFirstPath(c.in), QString::fromUtf8(c.first)) << c.in;
    }
    // The separator added is "/", and only when it is absent. An empty path must stay empty, since
    // "/" alone would name the root folder.
    EXPECT_EQ(AddBackSlash("/srv/x"), "/srv/x/");
    EXPECT_EQ(AddBackSlash("/srv/x/"), "/srv/x/");
    EXPECT_EQ(AddBackSlash(""), "");
    // The folder is cut off under either separator, and the ending is replaced by ".bak".
    EXPECT_EQ(SicherungsDateiName("D:\\DATEN\\FIRMA1.GDB"), "FIRMA1.bak");
    EXPECT_EQ(SicherungsDateiName("/var/lib/firebird/FIRMA.GDB"), "FIRMA.bak");

    TINIEntry e;
    e.ServerIP = "srv/5143";
    e.DatabasePath = "D:\\DATEN\\FIRMA1.GDB";
    e.ServerType = "TCP";
    EXPECT_EQ(DatenbankName(e), "srv/5143:D:\\DATEN\\FIRMA1.GDB");
    // ServerIP is still set here; the local type alone makes the server prefix disappear.
    e.ServerType = "local";
    EXPECT_EQ(DatenbankName(e), "D:\\DATEN\\FIRMA1.GDB");
}

TEST(ToolsServerText, The5143Rule)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Text that already ends with "/5143" stays as it is. A different port does not count as one,
    // so "srv/3050" becomes "srv/3050/5143".
    const Case cases[] = {
        { "127.0.0.5", "127.0.0.5/5143" },
        { "srv/5143", "srv/5143" },
        { "", "/5143" },
        { "srv/3050", "srv/3050/5143" },
        { "127.0.0.1", "127.0.0.1/5143" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerMitPort(c.in), QString::fromUtf8(c.out)) << c.in;
}

namespace {

// Section 1 has an empty server, section 2 has neither ServerType nor DatabasePath, and numbers 3
// and 4 are absent, so position and number of an entry drift apart.
const char* kSettings
    = "[System Configuration]\n"
      "PathImages=/daten/Zeichnungen\nPathDocuments=/daten/Dokumente/\nPathReports=/daten/Reports\nPathArchive=/daten/"
      "Archiv\n"
      "[Database 0]\nDBName=Muster GmbH\nServerIP=127.0.0.5\nDatabasePath=/db/MUSTER.GDB\nServerType=TCP\n"
      "DatabaseCompletePath=/db/MUSTER.GDB\n"
      "[Database 1]\nDBName=Lokal KG\nServerIP=\nDatabasePath=/db/LOKAL.GDB\nServerType=local\n"
      "[Database 2]\nDBName=Ohne Typ\nServerIP=srv/5143\n"
      "[Database 5]\nDBName=Fünf\nServerIP=srv/5143\nServerType=TCP\nDatabasePath=/db/F.GDB\n";

} // namespace

TEST(ToolsEntries, ReadVariants)
{
    ProgramFolder p;
    // An empty file is enough: without a layout file the product is told from the program's name
    // in the folder.
    p.writeFile("velmaro", "");
    p.writeFile("velmaro.ini", kSettings);

    TToolsCommon t(TToolKind::Backup);
    t.LadeGrafiken();
    ASSERT_EQ(t.settingsFileName, "velmaro.ini");
    t.ReadINIEntries();
    ASSERT_EQ(t.entries.size(), 3);
    EXPECT_EQ(t.entries[0].number, 0);
    EXPECT_EQ(t.entries[0].ServerIP, "127.0.0.5/5143");
    EXPECT_EQ(t.entries[1].number, 1);
    EXPECT_EQ(t.entries[1].ServerIP, "/5143"); // empty, yet the entry counts
    // Section 2 is incomplete and drops out, so number 5 stands at index 2. Look entries up by
    // number, not by index.
    EXPECT_EQ(t.entries[2].number, 5);
    EXPECT_EQ(t.entries[2].DBName, QString::fromUtf8("Fünf"));
    EXPECT_EQ(t.PathDocuments, "/daten/Dokumente/");
    EXPECT_EQ(t.SettingsFolder, QString::fromStdString(p.str()) + "/Settings");
    EXPECT_EQ(t.ZipLibraryFolder, QString::fromStdString(p.str()));

    // The read of a single number replaces the list; asking for the incomplete section 2 leaves it
    // empty.
    t.ReadINIEntries(5);
    ASSERT_EQ(t.entries.size(), 1);
    EXPECT_EQ(t.entries[0].number, 5);
    t.ReadINIEntries(2);
    EXPECT_TRUE(t.entries.isEmpty());

    // restore variant: numbers 0 and 1, a local database on 127.0.0.1
    testing_support::TempDir unpacked;
    unpacked.writeFile("velmaro.ini", kSettings);
    TToolsCommon r(TToolKind::Restore);
    r.LadeGrafiken();
    ASSERT_TRUE(r.ReadINIEntries(QString::fromStdString(unpacked.str())));
    // Section 5 is complete but beyond the two numbers a restore reads.
    ASSERT_EQ(r.entries.size(), 2);
    EXPECT_EQ(r.entries[0].ServerIP, "127.0.0.5/5143");
    // The same empty ServerIP gave "/5143" in the backup variant above.
    EXPECT_EQ(r.entries[1].ServerIP, "127.0.0.1/5143");
    EXPECT_EQ(r.PathReports, "/daten/Reports");
    // A failed restore read returns false and also clears the two entries read before.
    EXPECT_FALSE(r.ReadINIEntries(QString::fromStdString((unpacked / "missing").string())));
    EXPECT_TRUE(r.entries.isEmpty());

    // a missing settings file leaves the single read's list as it was
    std::filesystem::remove(p / "velmaro.ini");
    t.entries = { TINIEntry {} };
    t.ReadINIEntries(0);
    EXPECT_EQ(t.entries.size(), 1);
}

TEST(ToolsEdition, LadeGrafiken)
{
    struct Case
    {
        const char* layoutName;
        const char* exe;
        const char* app;
        const char* ini;
    };
    // A layout name is taken over in its own spelling and wins; otherwise the program file
    // decides, with or without ".exe". With neither, the name stays empty and Kestor.ini is used.
    const Case cases[] = {
        { "Ofisbrev", nullptr, "Ofisbrev", "Kestor.ini" },
        { "parVELIN", nullptr, "parVELIN", "Parvelin.ini" },
        { "Velmaro", nullptr, "Velmaro", "velmaro.ini" },
        { nullptr, "velmaro", "Velmaro", "velmaro.ini" },
        { nullptr, "Kestor.exe", "Ofisbrev", "Kestor.ini" },
        { nullptr, "parvelin", "Parvelin", "Parvelin.ini" },
        { nullptr, nullptr, "", "Kestor.ini" },
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the files of the previous one from deciding the
        // product.
        ProgramFolder p;
        if (c.layoutName)
            p.writeFile("qvc.dll", std::string("[LAYOUT]\nAPPNAME_SHORT=") + c.layoutName + "\n");
        if (c.exe)
            p.writeFile(c.exe, "");
        TToolsCommon t(TToolKind::Backup);
        t.LadeGrafiken();
        EXPECT_EQ(t.applicationName, QString::fromUtf8(c.app));
        EXPECT_EQ(t.settingsFileName, QString::fromUtf8(c.ini));
        // Only a layout name reaches the caption. A product told from its program file changes
        // applicationName but leaves the preset caption.
        if (c.layoutName) {
            EXPECT_EQ(t.caption, QString::fromUtf8(c.app) + " Datensicherung");
        } else {
            EXPECT_EQ(t.caption, "Parvelin Datensicherung");
        }
    }

    ProgramFolder p;
    p.writeFile("qvc.dll", "[LAYOUT]\nAPPNAME_SHORT=Velmaro\n");
    p.writeFile("Headline.jpg", "jpg");
    TToolsCommon r(TToolKind::Restore);
    r.LadeGrafiken();
    EXPECT_EQ(r.caption, "Velmaro Datenwiederherstellung");
    EXPECT_EQ(r.headerPicture, QString::fromStdString((p / "Headline.jpg").string()));
}

TEST(ToolsRunLog, HeaderSectionsAndSteps)
{
    TToolsCommon t(TToolKind::Backup);
    t.FehlerProtokollNeu();
    t.FehlerProtokollSchreibeHeader("Velmaro Backup", QDateTime(QDate(2031, 3, 5), QTime(9, 30, 7)));
    EXPECT_EQ(t.runLog.mid(0, 4),
        (QStringList { "Velmaro Backup", "Fehlerprotokoll vom 05.03.2031 09:30:07:", QString(62, '-'), "" }));

    struct Case
    {
        int errors;
        QStringList tail;
    };
    const Case cases[] = {
        { 0, { "Abschnitt fehlerfrei durchgeführt", "" } },
        { 1, { "", "In diesem Abschnitt ist 1 Fehler aufgetreten", "" } },
        { 3, { "", "In diesem Abschnitt sind 3 Fehler aufgetreten", "" } },
    };
    int total = 0;
    // The same object runs through all cases: AbschnittEnde resets sectionErrors, while
    // totalErrors grows from 0 to 1 to 4.
    for (const auto& c : cases) {
        t.runLog.clear();
        t.AbschnittBeginn("Druckvorlagen:", 14);
        for (int i = 0; i < c.errors; ++i)
            t.FehlerProtokollSchreibeEintrag("Fehler", true);
        // A line written with false must not count as an error, or the totals below would be too
        // high.
        t.FehlerProtokollSchreibeEintrag("", false);
        t.AbschnittEnde();
        total += c.errors;
        EXPECT_EQ(t.runLog.first(), "Druckvorlagen:");
        EXPECT_EQ(t.runLog[1], QString(14, '-'));
        EXPECT_EQ(t.runLog.mid(t.runLog.size() - c.tail.size()), c.tail);
        EXPECT_EQ(t.sectionErrors, 0);
        EXPECT_EQ(t.totalErrors, total);
    }

    t.runLog.clear();
    // The first argument picks the ordinal, the second the wording for none, one or several
    // errors.
    t.SchrittZusammenfassung(1, 0);
    t.SchrittZusammenfassung(2, 1);
    t.SchrittZusammenfassung(3, 3);
    t.FehlerProtokollSchreibeFooter();
    EXPECT_EQ(t.runLog,
        (QStringList { "Bei der Durchführung des ersten Schrittes sind keine Fehler aufgetreten.",
            "Bei der Durchführung des zweiten Schrittes ist ein Fehler aufgetreten.",
            "Bei der Durchführung des dritten Schrittes sind 3 Fehler aufgetreten.", "", QString(62, '-') }));
}
