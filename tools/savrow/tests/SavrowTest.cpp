/*
 * Checks the backup tool from two sides: as a started program in modes "U" and "A", judged by exit
 * code, files and log, and as a window driven by scripted clicks and messages inside the test
 * process. The update tests use the folder of their own fixture. The installation tests read one
 * source installation that the suite builds once, and write into an output folder that is new for
 * each test. Archives are checked with unzip, zipinfo and gbak, so that the tool does not vouch
 * for its own output. Failing and cancelled runs are checked for what they leave behind as well as
 * for what they report.
 */
#include "platform/fb/Connection.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "tools/common/testing/InstallationFixture.h"
#include "tools/common/testing/ToolsUiTest.h"
#include "tools/common/testing/UpdateFixture.h"
#include "tools/savrow/uFormMain.h"
#include "tools/savrow/uSavrow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace tools_test;

namespace {

// The window runs ask the embedded engine for database names in this process; its threads
// are ended before the process exits, so that nothing of it runs while the leak check stops
// every thread.
class EngineEnde : public ::testing::Environment
{
public:
    // GoogleTest calls this once after the last test, when no window or connection of a test is in
    // use.
    void TearDown() override { fb::shutdownClient(); }
};
// The variable exists only for its initializer, which registers the environment before main starts
// the tests. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const engineEnde = ::testing::AddGlobalTestEnvironment(new EngineEnde);

} // namespace

using SavrowUpdate = UpdateFixture;

TEST_F(SavrowUpdate, WritesTheBackupFileOfTheDatabase)
{
    // Mode "U" takes the number of the client database. It writes the backup into the update
    // folder, named after the database: FIRMA.FDB becomes FIRMA.bak.
    const Lauf r = starte(programm("SAVROW"), { "U", "0" }, q(home.path()));
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_GT(QFileInfo(upd() + "/FIRMA.bak").size(), 0);
    // the name the engine holds the database under is kept for the restore
    EXPECT_TRUE(QString::fromStdString(testing_support::TempDir::readFile(home / "velmaro.ini"))
                    .contains("DatabaseCompletePath=" + db));

    // an older file of that name is replaced
    QFile::resize(upd() + "/FIRMA.bak", 10);
    // The lower-case mode is used on purpose, since main accepts both. The file was cut to 10
    // bytes before, so a size above 10 proves that this run wrote it anew.
    EXPECT_EQ(starte(programm("SAVROW"), { "u", "0" }, q(home.path())).code, 0);
    EXPECT_GT(QFileInfo(upd() + "/FIRMA.bak").size(), 10);
}

// SIGTERM ends the run at once, also with the engine attached: the backup program is ended,
// its unfinished file goes and the tool exits by itself, reporting the run as failed
TEST_F(SavrowUpdate, TerminationRequestEndsTheRun)
{
    // The helper requests the end while the backup program is at work. A run that had already
    // finished would leave FIRMA.bak behind and prove nothing.
    const Beendet b = beendetWaehrendGbak("SAVROW");
    EXPECT_TRUE(b.rechtzeitig) << b.output.toStdString();
    EXPECT_TRUE(b.normal) << b.output.toStdString();
    // A normal exit alone is not enough: the caller sees the missing backup only by the exit code.
    EXPECT_NE(b.code, 0);
    EXPECT_TRUE(b.gbakEnde);
    EXPECT_FALSE(QFileInfo::exists(upd() + "/FIRMA.bak"));
}

// The cases depend on their order: the first ones require that the update folder does not exist,
// and the last one creates it.
TEST_F(SavrowUpdate, FailuresLeaveNothingAndReportIt)
{
    // numbers out of range or missing: nothing happens
    for (const QStringList& args : { QStringList { "U", "10" }, QStringList { "U", "x" }, QStringList { "U" } }) {
        // One number outside the range, one that is no number and one left out. All three pass
        // through UpdateNummer in main, and the refusal shows in the exit code.
        const Lauf r = starte(programm("SAVROW"), args, q(home.path()));
        EXPECT_NE(r.code, 0) << args.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(upd())) << args.join(' ').toStdString();
    }
    // a database that cannot be backed up: no file, no folder, a failure exit
    const Lauf r = starte(programm("SAVROW"), { "U", "1" }, q(home.path()));
    EXPECT_NE(r.code, 0);
    // The folder a run creates for its file has to go again when the backup fails, otherwise an
    // empty folder would stay behind.
    EXPECT_FALSE(QFileInfo::exists(upd()));
    // with the folder already there, it stays but holds no file of the failed run
    QDir().mkpath(upd());
    // The same failure with a folder the run did not create: it must remove its own file but not
    // the folder.
    EXPECT_NE(starte(programm("SAVROW"), { "U", "1" }, q(home.path())).code, 0);
    EXPECT_TRUE(QDir(upd()).isEmpty());
}

// ---------------------------------------------------------------- the whole installation

class SavrowInstallation : public ::testing::Test
{
protected:
    // Static because GoogleTest builds a new fixture object for each test. What a test changes in
    // this installation stays for the later ones: the first window test expects the home folder as
    // the default, so no earlier test may store a backup folder here.
    static inline Installation* quelle = nullptr;
    static void SetUpTestSuite()
    {
        quelle = new Installation("savrowsrc");
        quelle->datenbankenAnlegen();
    }
    static void TearDownTestSuite()
    {
        delete quelle;
        quelle = nullptr;
    }
    // A member of the fixture object, so each test gets its own folder. An archive found in it was
    // written by the same test.
    testing_support::TempDir out { "savrowout" };
    QString archiv() const { return q(out.path()) + "/Datensicherung Velmaro.qvb"; }
};

TEST_F(SavrowInstallation, AutomaticBackupSavesTheWholeInstallation)
{
    // The arguments after "A" are the target folder, documents, rechnungsarchiv and saving the
    // log, with the log folder as an optional last one. "TRUE" stands here to show that letter
    // case does not matter.
    const Lauf r = starte(programm("SAVROW"), { "A", q(out.path()), "true", "TRUE", "true" }, quelle->pfad());
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_TRUE(tempReste(quelle->pfad()).isEmpty());
    // mode "A" leaves the user's last folder alone
    EXPECT_FALSE(QFileInfo::exists(quelle->pfad() + "/Registry"));

    // outside readers
    const Lauf test = starte("unzip", { "-t", archiv() });
    EXPECT_EQ(test.code, 0) << test.output.toStdString();
    const QStringList names = eintraegeVon(archiv());
    // At least one entry from each group: settings, templates with a subfolder, databases,
    // drawings, documents and archive. Folders named 0 and 1 keep the two clients apart, and the
    // umlaut shows that names survive the trip through the archive.
    for (const char* expected : { "velmaro.ini", "Settings/grid.ini", "Reports/0/Rechnung.rtm",
             "Reports/0/Unterordner/Brief.rtm", "Reports/1/Lieferschein.rtm", "DB/0/Beispieldaten.bak",
             "DB/1/MeineFirma.bak", "Zeichnungen/0/Logo.png", "Dokumente/Kunde 1/Brief Müller.txt",
             "Dokumente/Anlagen.zip", "Archiv/2026/RE-1.pdf", "Archiv/2026/RE-1.xml.gz" })
        EXPECT_TRUE(names.contains(QString::fromUtf8(expected))) << expected << "\n" << names.join('\n').toStdString();

    // already compressed formats are stored, everything else at the highest level
    const Lauf info = starte("zipinfo", { "-v", archiv() });
    // The name of the entry that the current lines of zipinfo describe. It is empty between an
    // entry's header line and its name.
    QString current;
    int checked = 0;
    for (const QString& line : info.output.split('\n')) {
        // In the verbose listing a header line opens each entry, and the name follows on a line of
        // its own. The first line after the header that is not blank, has no colon and is no
        // dashed rule is therefore taken as the name, which then holds until the next header.
        if (line.startsWith("Central directory entry"))
            current.clear();
        else if (current.isEmpty() && !line.trimmed().isEmpty() && !line.contains(':') && !line.startsWith("---"))
            current = line.trimmed();
        // Folder entries have no content to compress, and without a name there is nothing to
        // compare.
        if (current.endsWith('/') || current.isEmpty())
            continue;
        // By this rule Logo.png, Anlagen.zip and RE-1.xml.gz are stored, while RE-1.pdf counts as
        // compressible.
        const bool stored = current.endsWith(".png") || current.endsWith(".zip") || current.endsWith(".gz");
        if (line.contains("compression method:")) {
            ++checked;
            // Compares in both directions: a stored text file fails just as a deflated PNG does.
            EXPECT_EQ(line.contains("none (stored)"), stored) << current.toStdString();
        }
        // This line matters only for deflated entries; for stored ones the method check above is
        // enough.
        if (line.contains("compression sub-type (deflation):")) {
            EXPECT_TRUE(line.contains("maximum")) << current.toStdString();
        }
    }
    // Twelve files are named in the list above. Without this check a listing in another layout
    // would match no line and the loop would pass without testing anything.
    EXPECT_GE(checked, 12);

    // the database backup restored by the server's own utility gives the same rows
    testing_support::TempDir aussen("savrowoutside");
    // unzip keeps the path inside the archive, so the backup lands in DB/0 below the target
    // folder.
    ASSERT_EQ(starte("unzip", { "-q", archiv(), "DB/0/Beispieldaten.bak", "-d", q(aussen.path()) }).code, 0);
    const QString restored = q(aussen.path()) + "/restored.fdb";
    // gbak -c creates a new database from the backup, which is why the target name must not be in
    // use yet.
    const Lauf gbak = starte("gbak", { "-c", q(aussen.path()) + "/DB/0/Beispieldaten.bak", restored });
    ASSERT_EQ(gbak.code, 0) << gbak.output.toStdString();
    const auto rows = zeilenIn(quelle->db0);
    // Two empty results would be equal as well, so the source must have rows for the comparison to
    // mean something.
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_EQ(zeilenIn(restored), rows);
}

TEST_F(SavrowInstallation, AutomaticArgumentsDecideWhatIsSaved)
{
    // documents only with "true" in any case; the archive with "TRUE"
    ASSERT_EQ(starte(programm("SAVROW"), { "a", q(out.path()), "yes", "TRUE", "false" }, quelle->pfad()).code, 0);
    const QStringList names = eintraegeVon(archiv());
    // "yes" is not "true", so the documents stay out although the argument is there.
    EXPECT_FALSE(names.filter(QRegularExpression("^Dokumente/")).size());
    EXPECT_TRUE(names.contains("Archiv/2026/RE-1.pdf"));

    struct Case
    {
        QStringList args;
        bool accepted;
    };
    const QString dir = q(out.path());
    // The refused rows are too few arguments, an empty target, a target that cannot be created
    // (nobody can make folders below /proc) and a log folder with the same problem. The accepted
    // row names a folder two levels deep that does not exist yet.
    const Case cases[] = {
        { { "A" }, false },
        { { "A", dir }, false },
        { { "A", dir, "true", "true" }, false },
        { { "A", "", "true", "true", "true" }, false },
        { { "A", "/proc/kein/ordner", "true", "true", "true" }, false },
        { { "A", dir, "true", "true", "true", "/proc/kein/ordner" }, false },
        { { "A", dir + "/neu/tief", "True", "no", "TRUE" }, true },
    };
    for (const Case& c : cases) {
        savrow::TAutomatikParameter p;
        // Called directly with the list as main passes it, with the mode still in first place.
        EXPECT_EQ(savrow::CheckParams(c.args, quelle->pfad(), &p), c.accepted) << c.args.join(' ').toStdString();
        if (c.accepted) {
            // The accepted folder comes back with a closing slash, so file names can be appended
            // directly.
            EXPECT_EQ(p.folder, dir + "/neu/tief/");
            EXPECT_TRUE(p.dokumente);
            EXPECT_FALSE(p.archiv);
            EXPECT_TRUE(p.saveLog);
            // Without a log folder argument the log goes to Logs in the program folder.
            EXPECT_EQ(p.logFolder, quelle->pfad() + "/Logs/");
            // CheckParams creates the missing target itself; nothing else in this test makes it.
            EXPECT_TRUE(QFileInfo(p.folder).isDir());
        }
    }
    // rejected arguments: nothing is done
    testing_support::TempDir leer("savrowempty");
    // main returns 2 before a backup starts, so not even a partial archive may appear.
    EXPECT_NE(starte(programm("SAVROW"), { "A", q(leer.path()) }, quelle->pfad()).code, 0);
    EXPECT_TRUE(QDir(q(leer.path())).isEmpty());
}

TEST(SavrowAutomatic, ErrorsGoIntoTheLogFolder)
{
    // an installation whose databases do not exist
    Installation ohne("savrowfail", false);
    testing_support::TempDir out("savrowout"), logs("savrowlogs");
    const Lauf r
        = starte(programm("SAVROW"), { "A", q(out.path()), "false", "false", "true", q(logs.path()) }, ohne.pfad());
    // The failure has to reach the exit code, because no window shows it in this mode.
    EXPECT_NE(r.code, 0);
    const QStringList files = QDir(q(logs.path())).entryList({ "qvb*.log" }, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(q(logs.path()) + "/" + files.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(log.startsWith("Velmaro Backup\nFehlerprotokoll vom ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Die Datenbank Beispieldaten.fdb (MANDANT 0) konnte nicht gesichert werden"));
    EXPECT_TRUE(log.contains("Die Datenbank MeineFirma.fdb (MANDANT 1) konnte nicht gesichert werden"));
    // The count of 2 shows that the second database is still tried after the first has failed, so
    // one log names all databases with a problem.
    EXPECT_TRUE(log.contains("Bei der Durchführung des zweiten Schrittes sind 2 Fehler aufgetreten."));
    EXPECT_TRUE(log.contains("Das Backup wurde nicht ausgeführt."));
    // The run stops after the database step, before anything is compressed.
    EXPECT_FALSE(log.contains("Schritt 3"));
    // Firebird's default password must not show up in a log that users may pass on.
    EXPECT_FALSE(log.contains("masterkey"));
    // an archive without the databases would have taken the place of a complete one
    EXPECT_FALSE(QFileInfo::exists(q(out.path()) + "/Datensicherung Velmaro.qvb"));
    EXPECT_TRUE(tempReste(ohne.pfad()).isEmpty());
}

// ---------------------------------------------------------------- the window

TEST_F(SavrowInstallation, WindowChecksTheFolderAndCanBeCancelled)
{
    // Set up before the window, whose constructor already reads the installation's settings.
    ProgrammOrdner programm(quelle->pfad());
    savrow::TfrmMain w;
    w.show();
    ui::test::processEvents();
    EXPECT_EQ(w.windowTitle(), "Velmaro Datensicherung");
    // With no backup folder stored yet, the home folder is offered.
    EXPECT_EQ(w.RzEditBackupPath->text(), QDir::homePath());
    EXPECT_FALSE(w.RzCheckBoxDokumente->isChecked());
    EXPECT_TRUE(ui::test::grabTo(&w, bildOrdner() + "/savrow_main.png"));

    // no folder, or one that does not exist
    for (const QString& folder : { QString(), q(out.path()) + "/fehlt" }) {
        // A new script in each round, so the message of the first folder cannot count for the
        // second.
        ui::test::MessageScript messages;
        messages.expect("Das Verzeichnis für die Datensicherung ist ungültig oder existiert nicht.\nBitte wählen Sie "
                        "ein anderes Verzeichnis aus.",
            ui::Ok);
        w.RzEditBackupPath->setText(folder);
        ui::test::click(w.btnBackup);
        // value(0) gives an empty entry when no message came, so the check fails instead of
        // reading past the end.
        EXPECT_EQ(messages.shown().value(0).caption, "Falsches Verzeichnis...");
        // A refused folder also ends through laufEnde, which has to make the window usable again.
        EXPECT_TRUE(w.btnBackup->isEnabled());
        EXPECT_EQ(w.btnCancel->text(), "Schließen");
    }

    // a cancel between two sections: no archive, no temporary folder, no closing message
    w.RzEditBackupPath->setText(q(out.path()));
    w.RzCheckBoxDokumente->setChecked(true);
    QStringList seen;
    // The window calls this at the progress steps with the current label, before it reads the
    // cancel flag. A click from here therefore takes effect in that same call.
    w.beiAbschnitt = [&](const QString& label) {
        seen << label;
        if (label == "Sichere Dokumente...") {
            EXPECT_EQ(w.btnCancel->text(), "Abbrechen");
            ui::test::click(w.btnCancel);
        }
    };
    {
        // A script without expectations: after a cancel the window closes the run without a
        // message.
        ui::test::MessageScript none;
        ui::test::click(w.btnBackup);
    }
    EXPECT_TRUE(seen.contains("Sichere Vorlagen..."));
    // Drawings come after the documents, templates before them. Together with the line above this
    // pins the stop to the section where the click happened.
    EXPECT_FALSE(seen.contains("Sichere Zeichnungen..."));
    EXPECT_FALSE(QFileInfo::exists(archiv()));
    EXPECT_TRUE(tempReste(quelle->pfad()).isEmpty());
    EXPECT_EQ(w.btnCancel->text(), "Schließen");

    // a new run after the cancel goes through and keeps the folder for the next start
    w.beiAbschnitt = nullptr;
    {
        ui::test::MessageScript messages;
        messages.expect("Die Datensicherung wurde erfolgreich durchgeführt.", ui::Ok);
        ui::test::click(w.btnBackup);
    }
    EXPECT_TRUE(eintraegeVon(archiv()).contains("Dokumente/Anlagen.zip"));
    // The box for the archive was never ticked, so its files must be missing from a successful run
    // too.
    EXPECT_FALSE(eintraegeVon(archiv()).contains("Archiv/2026/RE-1.pdf"));
    EXPECT_TRUE(tempReste(quelle->pfad()).isEmpty());
    // A second window reads the stored folder in its constructor, as the next start of the tool
    // would.
    savrow::TfrmMain wieder;
    EXPECT_EQ(wieder.RzEditBackupPath->text(), q(out.path()));
}

TEST_F(SavrowInstallation, TheFolderDialogSpeaksGerman)
{
    // the tool loads the toolkit's German texts as it starts
    ASSERT_TRUE(ui::installGermanQtTexts());
    ProgrammOrdner programm(quelle->pfad());
    savrow::TfrmMain w;
    w.show();
    ui::test::ModalScript dialogs;
    QStringList texte;
    dialogs.on("FolderDialog", [&](QDialog& d) {
        d.show();
        ui::test::processEvents();
        ui::test::grabTo(&d, bildOrdner() + "/savrow_ordner.png");
        // Only texts the user can see count; hidden labels may keep any wording.
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->isVisibleTo(&d))
                texte << l->text().remove('&');
        // Buttons that show just an icon carry their text in the tool tip. The "&" of a shortcut
        // is removed, otherwise "&Cancel" would slip past the search for "Cancel".
        for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
            if (b->isVisibleTo(&d))
                texte << b->text().remove('&') << b->toolTip();
        // Closes the modal dialog so that the click below can return.
        d.reject();
    });
    ui::test::click(w.RzButton1);
    // Without the dialog the list of texts would be empty and the search for English words would
    // pass for nothing.
    ASSERT_EQ(dialogs.opened(), QStringList { "FolderDialog" });
    for (const char* englisch : { "Look in:", "Directory:", "Files of type:", "Back", "Forward", "Parent Directory",
             "Create New Folder", "List View", "Detail View", "Cancel", "Choose" })
        EXPECT_FALSE(texte.contains(englisch)) << englisch << "\n" << texte.join(" | ").toStdString();
    EXPECT_TRUE(texte.contains("Suchen in:")) << texte.join(" | ").toStdString();
}

TEST_F(SavrowInstallation, WindowShowsTheLogWhenADatabaseFails)
{
    // A separate installation without databases; the shared one would back up without an error.
    Installation ohne("savrowfailui", false);
    ProgrammOrdner programm(ohne.pfad());
    savrow::TfrmMain w;
    w.show();
    w.RzEditBackupPath->setText(q(out.path()));
    ui::test::MessageScript messages;
    messages.expect("Während der Datensicherung sind Fehler aufgetreten.", ui::Ok);
    ui::test::ModalScript dialogs;
    QStringList log;
    dialogs.on("FormFehlerProtokoll", [&](QDialog& d) {
        // The text is copied while the log window is open, since its widgets may be gone after the
        // click returns.
        log = d.findChild<QPlainTextEdit*>("RzMemo1")->toPlainText().split('\n');
        ui::test::grabTo(&d, bildOrdner() + "/savrow_log.png");
        d.reject();
    });
    // The whole run happens inside this click: backup, message and log window are over when it
    // returns.
    ui::test::click(w.btnBackup);
    EXPECT_TRUE(log.contains("Die Datenbank Beispieldaten.fdb (MANDANT 0) konnte nicht gesichert werden"));
    EXPECT_TRUE(log.contains("Das Backup wurde nicht ausgeführt."));
    // The list compares whole lines, so the full heading of the step is needed here.
    EXPECT_FALSE(log.contains("Schritt 3: Komprimieren der einzelnen Dateien"));
    EXPECT_FALSE(QFileInfo::exists(archiv()));
    EXPECT_EQ(w.btnCancel->text(), "Schließen");
}
