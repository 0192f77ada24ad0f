/*
 * Runs the restore tool against real databases and archives, as a child process with update
 * arguments and through its main window with scripted message answers. The usual course is that
 * the backup tool writes a backup, the data is changed or the backup damaged, the restore tool
 * runs, and rows, file lists and leftovers on disk are compared. The installation tests share one
 * source installation and one archive built once for the suite, and the last group lets the schema
 * update driver call both tools itself. Order matters: row snapshots are taken before the step
 * they are compared across.
 */
#include "platform/fb/Connection.h"
#include "platform/fb/testing/TestDatabase.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "tools/common/testing/InstallationFixture.h"
#include "tools/common/testing/ToolsUiTest.h"
#include "tools/common/testing/UpdateFixture.h"
#include "tools/pellwick/tests/PellwickFenster.h"
#include "tools/pellwick/uFormMain.h"
#include "tools/savrow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/dbadmin/uFormUpdateVerarbeitung.h"
#include "velmaro/dbadmin/uUpdateKontext.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <sys/stat.h>

using namespace tools_test;

using PellwickUpdate = UpdateFixture;

TEST_F(PellwickUpdate, RestoresTheSavedStateAndRemovesTheBackup)
{
    // The arguments U and 0 make the backup tool save database 0 into the update folder upd()
    // names; the restore tool is called with the same pair below.
    ASSERT_EQ(starte(programm("SAVROW"), { "U", "0" }, q(home.path())).code, 0);
    const auto saved = zeilen();
    // Two empty lists would compare equal at the end and prove nothing, so the test stops here if
    // no rows were read.
    ASSERT_FALSE(saved.isEmpty());
    // changes after the backup: a new table with rows
    ASSERT_EQ(isql("create table XNACHHER (I integer);\ncommit;\ninsert into XNACHHER values (1);").code, 0);
    // Shows that the change really is visible in the rows. Without it the equality after the
    // restore could also mean that nothing had been altered.
    ASSERT_NE(zeilen(), saved);

    const Lauf r = starte(programm("PELLWICK"), { "U", "0" }, q(home.path()));
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_EQ(zeilen(), saved);
    // Success removes two things: the folder with the used backup, and the .restore file beside
    // the database, in which the new database is built.
    EXPECT_FALSE(QFileInfo::exists(upd()));
    EXPECT_FALSE(QFileInfo::exists(db + ".restore"));
}

TEST_F(PellwickUpdate, ADamagedBackupLeavesTheDatabaseAndTheFile)
{
    ASSERT_EQ(starte(programm("SAVROW"), { "U", "0" }, q(home.path())).code, 0);
    const QString bak = upd() + "/FIRMA.bak";
    QFile f(bak);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // With a backup of 900000 bytes, the 4096 foreign bytes begin at offset 300000 and the cut
    // below comes at 450000, so the remaining half contains the damage as well as a missing end.
    f.seek(size / 3);
    f.write(QByteArray(4096, '\x55'));
    f.close();
    // The resize goes by name and must follow close(): bytes still buffered in f would otherwise
    // be written after the cut.
    QFile::resize(bak, size / 2);
    const auto before = zeilen();

    // The failed run must keep the backup, since it remains the user's saved state, and must take
    // away its own half-built file.
    EXPECT_NE(starte(programm("PELLWICK"), { "U", "0" }, q(home.path())).code, 0);
    EXPECT_TRUE(QFileInfo::exists(bak));
    EXPECT_EQ(zeilen(), before);
    EXPECT_FALSE(QFileInfo::exists(db + ".restore"));
}

// SIGTERM ends the restore at once: the restore program is ended, the half-written new file
// goes, the database and the backup stay, and the tool exits by itself reporting a failure
TEST_F(PellwickUpdate, TerminationRequestEndsTheRun)
{
    ASSERT_EQ(starte(programm("SAVROW"), { "U", "0" }, q(home.path())).code, 0);
    const auto before = zeilen();
    // The helper ends the tool while the restore program is at work. A normal exit together with a
    // non-zero code tells a tool that handled the signal from one that was killed by it.
    const Beendet b = beendetWaehrendGbak("PELLWICK");
    EXPECT_TRUE(b.rechtzeitig) << b.output.toStdString();
    EXPECT_TRUE(b.normal) << b.output.toStdString();
    EXPECT_NE(b.code, 0);
    EXPECT_TRUE(b.gbakEnde);
    EXPECT_FALSE(QFileInfo::exists(db + ".restore"));
    EXPECT_TRUE(QFileInfo::exists(upd() + "/FIRMA.bak"));
    EXPECT_EQ(zeilen(), before);
}

// In the loop 0 is a valid number that has no backup folder, 10 lies outside the range and x is no
// number at all; each has to end with a failure code.
TEST_F(PellwickUpdate, NothingToRestore)
{
    // no folder, or numbers out of range: nothing happens
    for (const QStringList& args : { QStringList { "U", "0" }, QStringList { "U", "10" }, QStringList { "U", "x" } })
        EXPECT_NE(starte(programm("PELLWICK"), args, q(home.path())).code, 0) << args.join(' ').toStdString();
    // an empty folder without a backup of that database is removed
    QDir().mkpath(upd());
    // The same call as the first one in the loop, but now the folder exists. It still fails, yet
    // clears the empty folder away.
    EXPECT_NE(starte(programm("PELLWICK"), { "U", "0" }, q(home.path())).code, 0);
    EXPECT_FALSE(QFileInfo::exists(upd()));
}

// ---------------------------------------------------------------- the whole installation

class PellwickInstallation : public ::testing::Test
{
protected:
    // Shared by the tests of this suite, because creating databases and packing them is needed
    // just once. The tests read from both objects and restore into installations of their own.
    static inline Installation* quelle = nullptr;
    static inline testing_support::TempDir* sicherung = nullptr;
    static void SetUpTestSuite()
    {
        quelle = new Installation("pellwicksrc");
        // The databases must exist before the backup tool runs, as they are part of what it packs.
        quelle->datenbankenAnlegen();
        sicherung = new testing_support::TempDir("pellwickbak");
        const Lauf r
            = starte(programm("SAVROW"), { "A", q(sicherung->path()), "true", "true", "false" }, quelle->pfad());
        ASSERT_EQ(r.code, 0) << r.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also works if the setup stopped before the
        // second object was created.
        delete quelle;
        delete sicherung;
        quelle = nullptr;
        sicherung = nullptr;
    }
};

TEST_F(PellwickInstallation, RestoresBothClientsAndAllGroupsIntoAFreshInstallation)
{
    Installation ziel("pellwickdst", false);
    // Has to stand before the window and live as long as it: the window loads its settings in the
    // constructor, and the restore looks up the target folders under this program folder again
    // later.
    ProgrammOrdner programm(ziel.pfad());
    pellwick::TfrmMain w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "Velmaro Datenwiederherstellung");
    EXPECT_FALSE(w.RzGroupBox1->isVisible());
    // The compact height without the selection group; opening the archive below raises it to 489.
    EXPECT_EQ(w.height(), 330);
    EXPECT_TRUE(ui::test::grabTo(&w, bildOrdner() + "/pellwick_main.png"));

    oeffne(w, q(sicherung->path()));
    ASSERT_TRUE(w.RzGroupBox1->isVisible());
    EXPECT_EQ(w.height(), 489);
    // Enter now starts the restore, as it opened the archive
    EXPECT_EQ(w.focusWidget(), w.btnBackup);
    EXPECT_EQ(w.RzCheckBoxMandant1->text(), "Mandant1: Beispieldaten");
    EXPECT_EQ(w.RzCheckBoxMandant2->text(), "Mandant2: Meine Firma");
    EXPECT_TRUE(w.RzCheckBoxMandant1->isChecked() && w.RzCheckBoxMandant1Reports->isChecked());
    // Clients found in the archive arrive ticked together with their templates, while the shared
    // groups are merely enabled and have to be ticked by the user.
    EXPECT_TRUE(w.RzCheckBoxSettings->isEnabled());
    EXPECT_FALSE(w.RzCheckBoxSettings->isChecked());
    EXPECT_EQ(w.RzCheckBoxDocuments->text(), "Gespeicherte Dokumente wiederherstellen (für alle Mandanten)");
    EXPECT_TRUE(ui::test::grabTo(&w, bildOrdner() + "/pellwick_auswahl.png"));

    // the templates box follows its client
    ui::test::click(w.RzCheckBoxMandant2);
    // The click unticked client 2, so its templates box must be both disabled and unticked; the
    // negated "or" demands both.
    EXPECT_FALSE(w.RzCheckBoxMandant2Reports->isEnabled() || w.RzCheckBoxMandant2Reports->isChecked());
    w.UnmarkAllCheckBoxes();
    EXPECT_FALSE(w.IsSelectionValid());
    {
        // The braces limit the script to this one click, so that the next script starts with its
        // own expectations.
        ui::test::MessageScript messages;
        messages.expect("Sie haben keine Dateien für die Wiederherstellung gewählt.", ui::Ok);
        ui::test::click(w.btnBackup);
    }
    // A refused selection leaves the archive open: the window returns before cleaning up, and the
    // next click restores without reading the archive again.
    EXPECT_TRUE(w.RzGroupBox1->isVisible());
    // The templates box of client 2 was disabled by the click above, so this also checks that
    // marking everything enables it again first.
    w.MarkAllCheckBoxes();
    EXPECT_TRUE(w.RzCheckBoxMandant2Reports->isChecked() && w.RzCheckBoxArchiv->isChecked());
    {
        ui::test::MessageScript messages;
        messages.expect("Die Datenwiederherstellung wurde erfolgreich durchgeführt.", ui::Ok);
        ui::test::click(w.btnBackup);
    }
    // After the restore the window is back in its first stage, with the selection hidden and the
    // temporary files gone.
    EXPECT_FALSE(w.RzGroupBox1->isVisible());
    EXPECT_TRUE(tempReste(ziel.pfad()).isEmpty());

    EXPECT_EQ(zeilenIn(ziel.db0), zeilenIn(quelle->db0));
    EXPECT_EQ(zeilenIn(ziel.db1), zeilenIn(quelle->db1));
    // Guards the two comparisons above, which would also hold for two databases without rows.
    EXPECT_FALSE(zeilenIn(ziel.db0).isEmpty());
    // The source folder is checked for content first, since two empty listings would match too.
    for (const char* folder : { "Reports", "Settings", "Daten/Dokumente", "Daten/Archiv" }) {
        EXPECT_FALSE(dateienUnter(quelle->pfad() + "/" + folder).isEmpty()) << folder;
        EXPECT_EQ(dateienUnter(ziel.pfad() + "/" + folder), dateienUnter(quelle->pfad() + "/" + folder)) << folder;
    }
    // drawings are listed but never restored
    EXPECT_FALSE(QFileInfo::exists(ziel.pfad() + "/Zeichnungen"));
    // diff -r prints nothing when both trees hold the same files with the same contents, so empty
    // output is the success case and any output names the difference.
    const QString diff = starte("diff", { "-r", quelle->pfad() + "/Reports", ziel.pfad() + "/Reports" }).output;
    EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
}

TEST(PellwickMandanten, TargetsAndRegistrationComeFromTheInstallation)
{
    // home plays the installation and archiv the folder into which an archive's settings file was
    // unpacked. No database is opened here; the test covers the path rules and the registration
    // alone.
    testing_support::TempDir home("pellwickini"), archiv("pellwickarc");
    const QString p = q(home.path());
    home.writeFile("velmaro", "");
    home.writeFile(
        "velmaro.ini", "[Database 0]\nDBName=Eigene\nServerIP=localhost\nServerType=LOCAL\nDatabasePath=/eigen.fdb\n");
    // Occupies a file name in the database folder, which forces the second case below to move on
    // to Belegt-2.fdb.
    home.writeFile("Datenbanken/Belegt.fdb", "eine Datei der Installation");
    archiv.writeFile("velmaro.ini",
        "[Database 0]\nDBName=Alt\nServerIP=srv\nServerType=TCP\nDatabasePath=/alt0.fdb\n"
        "[Database 1]\nDBName=Zweite\nServerIP=srv\nServerType=TCP\nDatabasePath=D:\\DATEN\\FIRMA.FDB\n");
    ProgrammOrdner programm(p);
    tools::TToolsCommon installation(tools::TToolKind::Restore), archived(tools::TToolKind::Restore);
    installation.LadeGrafiken();
    archived.LadeGrafiken();
    // From here on this object describes the archive, while installation keeps the values found
    // under the program folder. The restore window works with the same pair.
    ASSERT_TRUE(archived.ReadINIEntries(q(archiv.path())));
    const pellwick::TZiel ziel = pellwick::ZielDerInstallation(installation);
    // folders the settings file does not name are the program's default folders
    EXPECT_EQ(ziel.PathReports, p + "/Reports");
    EXPECT_EQ(ziel.PathDocuments, p + "/Dokumente");
    EXPECT_EQ(ziel.PathArchive, p + "/Archiv");
    EXPECT_EQ(ziel.SettingsFolder, p + "/Settings");

    // the installation's database; a new local one for the client it lacks, whatever the
    // archive names
    struct Case
    {
        const char* archivedPath;
        const char* target;
    };
    // FIRMA.FDB is taken from the end of a Windows path and is still free. Belegt.fdb already
    // exists, so a -2 goes before the suffix. A path ending in .. yields no usable file name, so
    // the name is built from the client: entry 1 becomes Mandant2.fdb.
    const Case cases[] = {
        { "D:\\DATEN\\FIRMA.FDB", "/Datenbanken/FIRMA.FDB" },
        { "/srv/daten/Belegt.fdb", "/Datenbanken/Belegt-2.fdb" },
        { "/srv/daten/..", "/Datenbanken/Mandant2.fdb" },
        { "", "/Datenbanken/Mandant2.fdb" },
    };
    for (const Case& c : cases) {
        // The run is built anew for each case after the archived path has been replaced, so that
        // the target is worked out from the path of this case.
        archived.entries[1].DatabasePath = QString::fromUtf8(c.archivedPath);
        const pellwick::TWiederherstellungsLauf lauf(archived, ziel);
        // The installation already has client 0, so its own path wins over the /alt0.fdb of the
        // archive.
        EXPECT_EQ(lauf.ZielEintrag(0).DatabasePath, "/eigen.fdb");
        const tools::TINIEntry neu = lauf.ZielEintrag(1);
        EXPECT_EQ(neu.DatabasePath, p + c.target) << c.archivedPath;
        // The archive registers this client on a TCP server, but a client new to the installation
        // becomes a local database.
        EXPECT_TRUE(neu.isLocal());
    }

    // only the client the installation lacked is registered, at its new place
    const pellwick::TWiederherstellungsLauf lauf(archived, ziel);
    // Both entries are handed over although client 0 is already registered; the method has to
    // leave that one alone. archived still carries the path of the last table row, hence
    // Mandant2.fdb in the expectations below.
    pellwick::TWiederherstellungsLauf::MandantenEintragen(
        installation, q(archiv.path()), { lauf.ZielEintrag(0), lauf.ZielEintrag(1) });
    const QString ini = p + "/velmaro.ini";
    struct Key
    {
        const char* section;
        const char* key;
        QString value;
    };
    // Database 0 must keep the installation's name and path. Database 1 takes its name from the
    // archive but its server type, address and path from the new local target.
    const Key keys[] = {
        { "Database 0", "DBName", "Eigene" },
        { "Database 0", "DatabasePath", "/eigen.fdb" },
        { "Database 1", "DBName", "Zweite" },
        { "Database 1", "ServerType", "LOCAL" },
        { "Database 1", "ServerIP", "localhost" },
        { "Database 1", "DatabasePath", p + "/Datenbanken/Mandant2.fdb" },
        { "Database 2", "DBName", "" },
    };
    for (const Key& k : keys)
        EXPECT_EQ(ReadINI(ini, k.section, k.key), k.value) << k.section << " " << k.key;
}

TEST(PellwickArchiv, HostileAndInvalidArchivesAreRefused)
{
    // Python's zipfile stores entry names such as ../x just as they are given, which makes it a
    // handy builder for these archives.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    Installation ziel("pellwickhost", false);
    testing_support::TempDir quelle("pellwickevil");
    const QString archive = q(quelle.path()) + "/Datensicherung Velmaro.qvb";
    // Wraps the lines of a case between opening and closing the archive. A failing ASSERT leaves
    // the lambda alone, so the caller carries on with the failure already recorded.
    auto baue = [&](const QString& script) {
        const Lauf r = starte(python,
            { "-c", "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" + script + "\nz.close()\n",
                archive });
        ASSERT_EQ(r.code, 0) << r.output.toStdString();
    };
    ProgrammOrdner programm(ziel.pfad());

    struct Case
    {
        const char* name;
        const char* script;
    };
    // One bad entry per case. The four backslashes shrink to two in the Python text and to one in
    // the stored name, giving ..\x. For the link, the zip format keeps the Unix mode in the upper
    // 16 bits of external_attr, and this mode marks a symbolic link, here to /etc.
    const Case hostile[] = {
        { "dotdot", "z.writestr('../x', 'boese')" },
        { "absolute", "z.writestr('/tmp/x', 'boese')" },
        { "inner", "z.writestr('Settings/../../x', 'boese')" },
        { "backslash", "z.writestr('..\\\\x', 'boese')" },
        { "link", "i = zipfile.ZipInfo('Settings/link')\ni.external_attr = 0o120777 << 16\nz.writestr(i, '/etc')" },
    };
    for (const Case& c : hostile) {
        // Each case starts without an archive, so that one which could not be built is not
        // mistaken for the one before it.
        QFile::remove(archive);
        // Two good entries come first: the settings file lets the archive pass the check when it
        // is opened, and Settings/a.ini shows later whether good files are held back along with
        // the bad one.
        baue(QString("z.writestr('velmaro.ini', '[Database 0]\\nDBName=X\\n')\nz.writestr('Settings/a.ini', "
                     "'a')\n")
            + c.script);
        pellwick::TfrmMain w;
        w.show();
        oeffne(w, q(quelle.path()));
        ASSERT_TRUE(w.RzGroupBox1->isVisible()) << c.name;
        // The archive holds no database for client 1, so that box is cleared. With the settings
        // group alone, the error logged below comes from unpacking.
        w.RzCheckBoxMandant1->setChecked(false);
        w.RzCheckBoxSettings->setChecked(true);
        ui::test::MessageScript messages;
        messages.expect("Während der Datenwiederherstellung sind Fehler aufgetreten.", ui::Ok);
        // Must exist before the click, because the window shows the error log while the click is
        // still being handled.
        LogFenster log;
        ui::test::click(w.btnBackup);
        EXPECT_TRUE(log.lines.contains("Die Dateien konnten nicht entpackt werden")) << c.name;
        // One bad entry gives one logged error for the whole archive, not one per entry or group.
        EXPECT_EQ(log.lines.filter("(Fehler: ").size(), 1) << c.name;
        EXPECT_FALSE(QFileInfo::exists(ziel.pfad() + "/../x")) << c.name;
        // The good file must stay out as well: the archive is refused as a whole.
        EXPECT_FALSE(QFileInfo::exists(ziel.pfad() + "/Settings/a.ini")) << c.name;
        EXPECT_TRUE(tempReste(ziel.pfad()).isEmpty()) << c.name;
    }

    // Here the name is the expected message itself, and the script is the content that leads to
    // it.
    const Case invalid[] = {
        { "Das ausgewählte Datensicherungsarchiv ist ungültig (FileCount=0).", "" },
        { "Das ausgewählte Datensicherungsarchiv ist ungültig (FoundINI=0).", "z.writestr('Settings/a.ini', 'a')" },
    };
    for (const Case& c : invalid) {
        QFile::remove(archive);
        baue(c.script);
        pellwick::TfrmMain w;
        w.show();
        ui::test::MessageScript messages;
        // The window's real text goes on after these words, so the script is given the beginning
        // of the message. The hint comes first, the refusal second.
        messages.expect("Der Inhalt der Sicherungsdatei wird jetzt überprüft", ui::Ok);
        messages.expect(QString::fromUtf8(c.name), ui::Ok);
        w.RzEditBackupPath->setText(q(quelle.path()));
        ui::test::click(w.btnBackup);
        // Index 1 is the refusal; index 0 is the hint shown before the archive is read.
        EXPECT_EQ(messages.shown().value(1).caption, "Ungültiges Archiv...");
        EXPECT_FALSE(w.RzGroupBox1->isVisible());
    }

    // no folder, a folder without the archive
    pellwick::TfrmMain w;
    w.show();
    ui::test::MessageScript messages;
    // Both refusals run through one window, so the second click also shows that the first left it
    // usable. Neither gets as far as reading an archive.
    messages.expect("Das Verzeichnis für die Datensicherung ist ungültig oder existiert nicht.", ui::Ok);
    messages.expect("Die Datensicherungsdatei ist ungültig oder existiert nicht.", ui::Ok);
    w.RzEditBackupPath->setText("");
    ui::test::click(w.btnBackup);
    w.RzEditBackupPath->setText(ziel.pfad());
    ui::test::click(w.btnBackup);
}

// ---------------------------------------------------------------- a database on the server

TEST(PellwickServer, UpdateBackupAndRestoreOfAServerDatabase)
{
    const auto cfg = testing_support::serverConfig();
    if (!cfg)
        GTEST_SKIP() << testing_support::noServerMessage();
    testing_support::TempDir home("toolsserver");
    // the server (another user) opens and replaces the file
    ::chmod(home.str().c_str(), 0777);
    const QString db = q(home.path()) + "/SERVER.FDB";
    const Lauf made = angelegt(db, { "--sample" });
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    ::chmod(db.toLocal8Bit().constData(), 0666);
    home.writeFile("velmaro", "");
    home.writeFile("velmaro.ini",
        ("[Database Server]\nProgramUser=" + cfg->user + "\nProgramPassword=" + cfg->password
            + "\n[Database 0]\nDBName=Server\nServerIP=127.0.0.1\nServerType=TCP\nDatabasePath=" + db + "\n")
            .toStdString());
    // The test reads rows over the server too, in the form server:path, and so sees the same
    // database as the tools.
    const QString remote = cfg->server + ":" + db;
    const auto saved = zeilenIn(remote);
    ASSERT_FALSE(saved.isEmpty());

    const Lauf backup = starte(programm("SAVROW"), { "U", "0" }, q(home.path()));
    ASSERT_EQ(backup.code, 0) << backup.output.toStdString();
    // QFileInfo reports size 0 for a missing file, so this one check covers both existence and
    // content.
    EXPECT_GT(QFileInfo(q(home.path()) + "/UPDBCK/SERVER.bak").size(), 0);
    // The tool gets the password from the settings file and must not repeat it in its output.
    EXPECT_FALSE(backup.output.contains(cfg->password));

    ASSERT_EQ(isqlIn(remote, "create table XNACHHER (I integer);\ncommit;\ninsert into XNACHHER values (1);").code, 0);
    ASSERT_NE(zeilenIn(remote), saved);
    const Lauf restore = starte(programm("PELLWICK"), { "U", "0" }, q(home.path()));
    EXPECT_EQ(restore.code, 0) << restore.output.toStdString();
    EXPECT_EQ(zeilenIn(remote), saved);
    EXPECT_FALSE(QFileInfo::exists(q(home.path()) + "/UPDBCK"));
}

// ---------------------------------------------------------------- removable volumes

TEST_F(PellwickInstallation, AnArchiveAcrossVolumesIsWrittenAndRestored)
{
    // laufwerk stands for the drive and holds one medium at a time while writing; ablage is the
    // shelf on which the written media are collected.
    testing_support::TempDir laufwerk("pellwickdrive"), ablage("pellwickshelf");
    const QString drive = q(laufwerk.path());
    // Bytes the simulated drive reports as free. It is small enough to split the archive, and it
    // is the exact size expected of each full volume below.
    constexpr qint64 kFrei = 60000;
    tools::TLaufwerk wechsel;
    wechsel.removable = [](const QString&) { return true; };
    wechsel.ready = [](const QString&) { return true; };
    // The free space is reported unchanged for each volume, which fits because the message handler
    // empties the drive before the next one is written.
    wechsel.facts = [](const QString&, tools::TDiskDaten& f) {
        f = {};
        f.size = 1440 * 1024;
        f.free = kFrei;
        f.driveType = tools::DriveRemovable;
    };
    // each prompt for a next medium takes the written one out of the drive
    QStringList prompts;
    auto handler = [&](const ui::MessageRequest& r) {
        prompts << r.text;
        // The space after the 1 matters: it exempts the prompt for medium 1, when nothing has been
        // written yet, but still lets "Datenträger 10 von" through as a later medium.
        if (r.text.startsWith("Bitte legen Sie jetzt Datenträger")
            && !r.text.startsWith("Bitte legen Sie jetzt Datenträger 1 "))
            for (const QString& f : QDir(drive).entryList(QDir::Files))
                QFile::rename(drive + "/" + f, q(ablage.path()) + "/" + f);
        return ui::Ok;
    };
    {
        ProgrammOrdner programm(quelle->pfad());
        // The handler refers to local variables, so the previous one is put back as soon as the
        // click has returned.
        const ui::MessageHandler previous = ui::setMessageHandler(handler);
        savrow::TfrmMain w(wechsel);
        w.show();
        w.RzEditBackupPath->setText(drive);
        ui::test::click(w.btnBackup);
        ui::setMessageHandler(previous);
        EXPECT_TRUE(tempReste(quelle->pfad()).isEmpty());
    }
    ASSERT_FALSE(prompts.isEmpty());
    EXPECT_EQ(prompts.last(), "Die Datensicherung wurde erfolgreich durchgeführt.");
    // every volume but the last is full
    for (const QString& f : QDir(drive).entryList(QDir::Files))
        QFile::rename(drive + "/" + f, q(ablage.path()) + "/" + f);
    // Sorted by name, .qvb comes before .z01, so the last volume of the set stands first in this
    // list.
    const QStringList volumes = QDir(q(ablage.path())).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(volumes.size(), 3) << volumes.join(' ').toStdString();
    EXPECT_EQ(volumes.first(), "Datensicherung Velmaro.qvb");
    EXPECT_EQ(volumes.at(1), "Datensicherung Velmaro.z01");
    const int count = static_cast<int>(volumes.size());
    // The line break in the prompt may arrive in either form, so both spellings are accepted.
    EXPECT_TRUE(prompts.contains("Bitte legen Sie jetzt Datenträger 1 von " + QString::number(count) + "\nin Laufwerk "
                    + drive + ": ein.")
        || prompts.contains("Bitte legen Sie jetzt Datenträger 1 von " + QString::number(count) + "\r\nin Laufwerk "
            + drive + ": ein."));
    // The last volume is left out, as it holds whatever remains. With three volumes, numbers 1 and
    // 2 must be exactly full.
    for (int n = 1; n < count; ++n)
        EXPECT_EQ(QFileInfo(q(ablage.path()) + "/" + tools::VolumeName("Datensicherung Velmaro.qvb", n, count)).size(),
            kFrei);
    // the joined volumes are the archive an outside reader accepts
    const QString joined = q(ablage.path()) + "/joined.zip";
    {
        // The surrounding braces close the file before unzip opens it, so that nothing is left in
        // its buffer.
        QFile out(joined);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Order counts here: the parts are joined from volume 1 to the last, which is the one with
        // the plain .qvb name.
        for (int n = 1; n <= count; ++n) {
            QFile in(q(ablage.path()) + "/" + tools::VolumeName("Datensicherung Velmaro.qvb", n, count));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            out.write(in.readAll());
        }
    }
    EXPECT_EQ(starte("unzip", { "-tq", joined }).code, 0);
    QFile::remove(joined);

    // the restore starts with the last volume and asks for the others
    Installation ziel("pellwickvol", false);
    ProgrammOrdner programm(ziel.pfad());
    // volumes was listed before the joined file existed, so it names the parts alone.
    for (const QString& f : volumes)
        QFile::copy(q(ablage.path()) + "/" + f, drive + "/" + f);
    prompts.clear();
    // all volumes lie in the drive: every prompt is simply confirmed
    const ui::MessageHandler previous = ui::setMessageHandler([&](const ui::MessageRequest& r) {
        prompts << r.text;
        return ui::Ok;
    });
    pellwick::TfrmMain w(wechsel);
    w.show();
    w.RzEditBackupPath->setText(drive);
    ui::test::click(w.btnBackup);
    ASSERT_TRUE(w.RzGroupBox1->isVisible()) << prompts.join('|').toStdString();
    w.MarkAllCheckBoxes();
    ui::test::click(w.btnBackup);
    ui::setMessageHandler(previous);
    // The last volume is read first and its prompt is worded differently, so the filter finds one
    // prompt for each other volume: two of them for a set of three.
    EXPECT_EQ(prompts.filter("Bitte legen Sie jetzt Datenträger").size(), count - 1);
    // The same run must also end in success, with the data rebuilt from the joined parts and not
    // just the prompts in order.
    EXPECT_EQ(prompts.last(), "Die Datenwiederherstellung wurde erfolgreich durchgeführt.");
    EXPECT_EQ(dateienUnter(ziel.pfad() + "/Reports"), dateienUnter(quelle->pfad() + "/Reports"));
    EXPECT_EQ(zeilenIn(ziel.db1), zeilenIn(quelle->db1));
    EXPECT_TRUE(tempReste(ziel.pfad()).isEmpty());
}

// ---------------------------------------------------------------- the schema update with both tools

namespace {

// A database at 5.00.043 made by the schema tool in an installation, and the update
// driver with the real backup and restore tools of the build as its tools.
class UpdateMitWerkzeugen : public UpdateFixture
{
protected:
    std::unique_ptr<fb::Connection> c;
    // Receives a plain pointer to the connection owned above, so that connection has to outlive
    // every use of the context.
    dbadmin::UpdateKontext kontext;

    // Stops the creation of the database at this version, so that the driver finds an update still
    // to be done.
    QStringList weitereErstellArgumente() const override { return { "--until", "5.00.043" }; }

    void SetUp() override
    {
        UpdateFixture::SetUp();
        // A fatal failure in the base method returns from that method alone. Without this check
        // the code below would go on with a database that was never created.
        if (HasFatalFailure())
            return;
        // the tools find the installation through the environment they inherit
        qputenv("VELMARO_HOME", home.str().c_str());
        c = std::make_unique<fb::Connection>();
        c->setProtocol(fb::Protocol::Local);
        c->setDatabaseName(db);
        c->setUserName("SYSDBA");
        c->setCharSet("ISO8859_1");
        dbadmin::datenbankVerbinden(*c);
        kontext.verbindung = c.get();
        kontext.datenbankNummer = 0;
        kontext.anwendungsnameKurz = "Velmaro";
        kontext.programmOrdner = q(home.path()) + "/";
        kontext.sqlOrdner = q(testing_support::sourceDir() / "velmaro/dbadmin/sql") + "/";
        kontext.programmZugang = { "SYSDBA", "masterkey" };
        // The driver starts these two programs itself, first for its backup and, if a step fails,
        // for bringing that backup back.
        kontext.werkzeuge = { programm("SAVROW"), programm("PELLWICK") };
        // No pause before the restore, so the failing update is not slowed down.
        kontext.wartezeitVorWiederherstellungMs = 0;
    }
    void TearDown() override
    {
        qunsetenv("VELMARO_HOME");
        // The hook is shared static state and may refer to locals of a test that ended early, so
        // it is cleared here in any case.
        dbadmin::UpdateVerarbeitung::Unterbrechung() = nullptr;
        // c is still null when SetUp returned early.
        if (c && c->connected())
            c->disconnect();
    }

    // the stored version, read by another process once the driver's connection is closed
    QString version()
    {
        if (c->connected())
            c->disconnect();
        // Row 17 holds the version; trim removes padding in the database and trimmed() the line
        // end in the isql output.
        return isqlIn(db, "select trim(OPTIONVALUE) from SYS_OPTIONS where ID = 17;").output.trimmed();
    }
    QString upd() const { return q(home / "UPDBCK"); }
};

// Must name the version SetUp stops at and the one the program expects; both tests wait for this
// text.
const char* Zustimmung = "Ein Datenbank-Update von Version 5.00.043 auf Version 6.00.000 ist erforderlich.";

} // namespace

TEST_F(UpdateMitWerkzeugen, ErreichtDieProgrammversionUndRaeumtDieSicherungWeg)
{
    ui::test::MessageScript m;
    m.expect(Zustimmung, ui::Yes);
    EXPECT_TRUE(dbadmin::VersionPruefen(kontext));
    // version() also closes the driver's connection, so the row query after it runs without that
    // connection too.
    EXPECT_EQ(version(), "6.00.000");
    EXPECT_FALSE(QFileInfo::exists(upd()));
    EXPECT_FALSE(zeilenIn(db).isEmpty());
}

// The last step fails after the ones before it have changed the schema: the restore tool
// brings back the database as it was saved.
TEST_F(UpdateMitWerkzeugen, EinFehlschlagenderSchrittStelltDenGesichertenStandWiederHer)
{
    ASSERT_EQ(version(), "5.00.043");
    const auto vorher = zeilenIn(db);
    ASSERT_FALSE(vorher.isEmpty());
    // version() has closed the connection, and the driver is to start with an open one, as SetUp
    // provides it.
    dbadmin::datenbankVerbinden(*c);
    bool getroffen = false;
    // Throws at the first stop that belongs to the last version, when the earlier steps have
    // already changed the schema. getroffen limits it to one throw and later proves that the stop
    // was reached.
    dbadmin::UpdateVerarbeitung::Unterbrechung() = [&](const QString& v, int, dbadmin::UpdateVerarbeitung::Haltepunkt) {
        if (v == "6.00.000" && !getroffen) {
            getroffen = true;
            throw std::runtime_error("Abbruch im Test");
        }
    };
    {
        ui::test::MessageScript m;
        // Three messages in this order: the consent, the text of the thrown exception and the
        // closing notice that the update failed.
        m.expect(Zustimmung, ui::Yes);
        m.expect("Abbruch im Test", ui::Ok);
        m.expect("Das Update Ihrer Velmaro - Version war nicht erfolgreich!", ui::Ok);
        EXPECT_FALSE(dbadmin::VersionPruefen(kontext));
    }
    dbadmin::UpdateVerarbeitung::Unterbrechung() = nullptr;
    EXPECT_TRUE(getroffen);
    // The old version number shows that the steps before the failure are gone as well, and the row
    // comparison does the same for the data.
    EXPECT_EQ(version(), "5.00.043");
    EXPECT_EQ(zeilenIn(db), vorher);
    EXPECT_FALSE(QFileInfo::exists(upd()));
}
