// The online update against a local update server on 127.0.0.1: the check's results and
// version labels, the wizard's six pages, refusals of bad control files and packages, cancel,
// the settings dialog and the binding of the partner's internet library.
#include "platform/rtl/IniFile.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/update/Installation.h"
#include "platform/update/testing/UpdateTestServer.h"
#include "testing/TestEnv.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/settings/uFO_OnlineUpdate01.h"
#include "velmaro/settings/uFO_OnlineUpdateEinstellungen01.h"
#include "velmaro/settings/uOnlineUpdateDienste.h"
#include "velmaro/settings/uUN_VoskDataServiceInternetFunktionen.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

using ui::test::MessageScript;
using ui::test::ModalScript;
using update::test::archiv;
using update::test::UpdateTestServer;

namespace {

// Maps each relative path below the folder to its content, so that two states can be compared with
// a single EXPECT_EQ. The filter works on both sides of a comparison: a path like "bin/velmaro"
// stays in, "Logs/..." and a file lying directly in the folder drop out. What is left out here has
// to be asked for separately, as the tests do with QFileInfo::exists.
QMap<QString, QByteArray> abbild(const QString& ordner)
{
    // the update log grows with every check, the settings and key files beside the program
    // change by design; the program's files live in folders (the kept files of a confirmed
    // update may still be on their way out)
    return update::test::ordnerAbbild(ordner, [](const QString& rel) {
        return rel.startsWith(QLatin1String("Logs/")) || rel.startsWith(QLatin1String("Update.alt.weg/"))
            || !rel.contains(QLatin1Char('/'));
    });
}

// Has to stay a void function, because ASSERT_TRUE leaves the function it stands in with a plain
// return. A failed write therefore ends this helper and marks the test as failed, but the caller
// runs on.
void schreibe(const QString& pfad, const QByteArray& inhalt)
{
    ASSERT_TRUE(update::test::dateiSchreiben(pfad, inhalt));
}

// The picture is for looking at only: nothing compares it, and a failed save does not fail the
// test.
void grab(QWidget& w, const QString& name)
{
    QCoreApplication::processEvents(); // the layouts follow the changed texts
    w.grab().save(QString::fromStdString(testing_support::TestOutputFile("update", name.toStdString())));
}

QString text(QWidget& w, const char* name)
{
    auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
}

// Gives null if there is no button of that object name. The callers use the result at once, so a
// button renamed in the wizard must be renamed here too.
QPushButton* knopf(QWidget& w, const char* name)
{
    return w.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Each test gets its own small installed program, a local update server and an update environment
// whose restart is only recorded. The global settings and the update environment are process-wide,
// so SetUp builds them afresh and TearDown puts them back.
class OnlineUpdateTest : public ::testing::Test
{
protected:
    // Declared first and so destroyed last: the server, whose release folder lies in here, is gone
    // before the folder is deleted.
    QTemporaryDir tmp;
    // A pointer, so that a test can end the server in the middle of its run while its address
    // stays in the settings.
    std::unique_ptr<UpdateTestServer> server;
    QString prog;
    // Filled by the restart callback alone; an empty string at the end of a test means that no
    // restart was asked for.
    QString neustartStaging;

    // The order counts: VELMARO_HOME is set before the global objects are created, the server
    // exists before its address and key file are asked for, and Global exists before its Url is
    // set.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        prog = tmp.filePath(QStringLiteral("programm"));
        QDir().mkpath(prog);
        // Holds for the whole process and is inherited by child processes, so the probe started by
        // the wizard test works on the same temporary folder.
        qputenv("VELMARO_HOME", prog.toLocal8Bit());
        schreibe(prog + QStringLiteral("/bin/velmaro"), "altes Programm\n");
        schreibe(prog + QStringLiteral("/lib/libx.so"), "alte Bibliothek\n");
        schreibe(prog + QStringLiteral("/Templates/Rechnung.rtm"), "alte Vorlage\n");
        server = std::make_unique<UpdateTestServer>(tmp.filePath(QStringLiteral("release")));
        server->standardPakete();
        GlobalErzeugen();
        Global->OnlineUpdate->Url = server->infUrl();
        // A reference to the one shared environment. Assigning a default object first clears
        // whatever an earlier test left in it, then only the needed fields are filled.
        TOnlineUpdateUmgebung& u = OnlineUpdateUmgebung();
        u = TOnlineUpdateUmgebung();
        u.installierteVersion = QStringLiteral("11.0.2.345");
        u.schluesselDatei = server->publicKeyDatei();
        u.programmOrdner = prog;
        u.edition = 2;
        // Stands in for the real restart: it notes the staging folder and reports success, so the
        // test process lives on and can look at the state between download and installation.
        u.neustart = [this](const QString& staging) {
            neustartStaging = staging;
            return true;
        };
    }

    // The reset of the environment also drops the restart callback, which holds a pointer to this
    // fixture and must not outlive it.
    void TearDown() override
    {
        GlobalFreigeben();
        OnlineUpdateUmgebung() = TOnlineUpdateUmgebung();
        qunsetenv("VELMARO_HOME");
    }

    // Reads the settings file itself and not the object in memory, so the tests see what has
    // really been stored.
    QString lastCheck() const
    {
        return rtl::IniFile::read(
            ProgrammEinstellungsDatei(), QStringLiteral("ONLINE_UPDATE"), QStringLiteral("LASTCHECK"));
    }

    // The tests set a day long past with this, so that a check which stores its date can be told
    // from one which does not.
    void lastCheckSetzen(const QDate& d) { Global->OnlineUpdate->SetLetztePruefung(d); }
};

// Publishes one control file per row and lets the wizard evaluate it directly, without a dialog
// loop. The rows cover a newer, an equal and an older offer, the hint to a new release and
// incomplete version numbers.
TEST_F(OnlineUpdateTest, VersionsAndResultsOfTheCheck)
{
    struct Fall
    {
        const char* installiert;
        const char* angeboten;
        const char* validateMsg;
        // Goes together with the first version number: 11 in edition 2 and 10 in edition 3 are
        // both shown to the user as 6.
        int edition;
        unsigned char ergebnis;
        // The same label carries the installed version if there is an update and the message if
        // there is none.
        const char* labelInstalliert;
        const char* labelUpdate;
    } faelle[] = {
        { "11.0.2.345", "11.0.3.0", "", 2, upUpdate, "Installierte Version: 6.0.2.345", "Update-Version: 6.0.3.0" },
        { "10.0.2.345", "10.0.3.0", "", 3, upUpdate, "Installierte Version: 6.0.2.345", "Update-Version: 6.0.3.0" },
        { "11.0.3.0", "11.0.3.0", "", 2, upKeinUpdate, "Keine Updates vorhanden.", "" },
        { "11.0.3.1", "11.0.3.0", "", 2, upKeinUpdate, "Keine Updates vorhanden.", "" },
        { "11.0.3.0", "11.0.3.0", "UpdateInfoDatei", 2, upNeuesRelease, "Keine Updates für dieses Release vorhanden.",
            "Update-Version: 6.0.3.0" },
        { "11.0.2.345", "11.0.3.0", "UpdateInfoDatei", 2, upUpdate, "Installierte Version: 6.0.2.345",
            "Update-Version: 6.0.3.0" },
        // missing and non-numeric members count as 0; c carries more weight than d
        { "11.0.2", "11.0.1.999", "", 2, upKeinUpdate, "Keine Updates vorhanden.", "" },
        { "11.x.1.1", "11.0.1.2", "", 2, upUpdate, "Installierte Version: 6.0.1.1", "Update-Version: 6.0.1.2" },
    };
    // The server and the environment are shared by the rows, so each round sets every field a row
    // can change.
    for (const Fall& f : faelle) {
        OnlineUpdateUmgebung().installierteVersion = QString::fromLatin1(f.installiert);
        OnlineUpdateUmgebung().edition = f.edition;
        server->neueVersion = QString::fromLatin1(f.angeboten);
        server->validateMsg = QString::fromLatin1(f.validateMsg);
        server->validateParam = QStringLiteral("https://www.velmaro.example/release7");
        // Comes after the fields are set, since publishing is what turns them into the control
        // file the wizard loads.
        server->veroeffentlichen();
        TFO_OnlineUpdate01 w;
        w.NachPruefungGeoeffnet = true;
        w.ErgebnisZeigen();
        const QString was
            = QStringLiteral("%1 / %2 / %3")
                  .arg(QLatin1String(f.installiert), QLatin1String(f.angeboten), QLatin1String(f.validateMsg));
        EXPECT_EQ(w.UpdatePruefErgebnis, f.ergebnis) << was.toStdString();
        EXPECT_EQ(text(w, "LabelInstallierteVersion"), QString::fromUtf8(f.labelInstalliert)) << was.toStdString();
        EXPECT_EQ(text(w, "LabelUpdateVersion"), QString::fromUtf8(f.labelUpdate)) << was.toStdString();
        // isVisibleTo asks whether the link would be seen if the window were shown, so the answer
        // does not depend on the window being on the screen.
        EXPECT_EQ(w.LabelReleaseLink->isVisibleTo(&w), *f.validateMsg != 0) << was.toStdString();
    }
    EXPECT_EQ(VersionWert(VersionZerlegen(QStringLiteral("11.0.2.345"))), 110002345);
}

// As the calls here show, the first argument of UpdateVerfuegbar asks the user before the wizard
// opens, the second allows it to open at all, and the third lets a new release count. The result
// tells whether an update is still on offer, and a new release alone does not count as one.
TEST_F(OnlineUpdateTest, ANewReleaseOpensTheWizardOnlyWithStartUpAction3)
{
    // The same version as the installed one from SetUp, so that only the release hint can open the
    // wizard.
    server->neueVersion = QStringLiteral("11.0.2.345");
    server->validateMsg = QStringLiteral("UpdateInfoDatei");
    server->validateParam = QStringLiteral("https://www.velmaro.example/release7");
    server->veroeffentlichen();
    {
        Global->OnlineUpdate->StartUp = 2;
        ModalScript keinDialog; // a wizard opening fails the test
        EXPECT_EQ(UpdateVerfuegbar(false, true, true), 0);
    }
    {
        Global->OnlineUpdate->StartUp = 3;
        ModalScript script;
        script.on(QStringLiteral("FO_OnlineUpdate01"), [](QDialog& d) {
            QCoreApplication::processEvents(); // the first idle moment shows the result
            EXPECT_EQ(
                text(d, "LabelInstallierteVersion"), QStringLiteral("Keine Updates für dieses Release vorhanden."));
            // A new release cannot be loaded by the wizard, so there is no next step and the
            // cancel button becomes the close button.
            EXPECT_FALSE(knopf(d, "ButtonWeiter")->isVisible());
            EXPECT_EQ(knopf(d, "ButtonAbbrechen")->text(), QStringLiteral("Schließen"));
            knopf(d, "ButtonAbbrechen")->click();
        });
        EXPECT_EQ(UpdateVerfuegbar(false, true, true), 0);
        // Without this count the test would pass even if the wizard never opened, since the
        // expectations above stand inside the handler.
        EXPECT_EQ(script.opened().size(), 1);
    }
    // the first start does not consider new releases; the tax filing's question never opens it
    {
        ModalScript keinDialog;
        // StartUp is still 3, so the third argument alone keeps the wizard closed.
        EXPECT_EQ(UpdateVerfuegbar(false, true, false), 0);
    }
    // From here on a real update is offered: a higher version and no release hint.
    server->neueVersion = QStringLiteral("11.0.3.0");
    server->validateMsg.clear();
    server->veroeffentlichen();
    {
        ModalScript keinDialog;
        EXPECT_EQ(UpdateVerfuegbar(false, false, false), 1); // offered, not installed
        MessageScript frage;
        frage.expect(QStringLiteral("Soll die Online-Update-Verarbeitung gestartet werden?"), ui::No);
        // The answer "No" leaves the update on offer, hence 1, and no wizard may open after it.
        EXPECT_EQ(UpdateVerfuegbar(true, true, true), 1);
    }
}

// Runs the whole way in two processes. The wizard checks, loads and stages the files and asks for
// a restart; then the probe is started with the apply switch and exchanges the files. In between
// the program folder must still hold the old program.
TEST_F(OnlineUpdateTest, TheWizardWalksFromTheCheckToTheRestartAndTheApplyReplacesTheListedFiles)
{
    server->veroeffentlichen();
    server->servierteDateienAblegen(
        QString::fromStdString(testing_support::TestOutputDir("update")) + QStringLiteral("/served"));
    const auto vorher = abbild(prog);
    lastCheckSetzen(QDate(2020, 1, 1));
    ModalScript script;
    script.on(QStringLiteral("FO_OnlineUpdate01"), [&](QDialog& d) {
        // The cast is unchecked and rests on the dialog name given to the script.
        auto& w = static_cast<TFO_OnlineUpdate01&>(d);
        d.resize(d.sizeHint());
        // OnlineUpdate(false) begins on the check page and waits for the user; with true the
        // wizard starts on the result page.
        EXPECT_EQ(w.Seiten->currentWidget(), w.TabSheetPruefen);
        EXPECT_EQ(text(d, "LabelInstallierteVersion"), QStringLiteral("Update-Prüfung"));
        grab(d, QStringLiteral("page-1-pruefen.png"));
        // The check is finished when click returns, so the next lines can look at the result
        // directly.
        knopf(d, "ButtonWeiter")->click();
        EXPECT_EQ(w.Seiten->currentWidget(), w.TabSheetErgebnis);
        EXPECT_EQ(w.UpdatePruefErgebnis, upUpdate);
        EXPECT_TRUE(text(d, "LabelHinweis")
                        .startsWith(QStringLiteral("Für das installierte Software-Release steht ein Update")));
        grab(d, QStringLiteral("page-2-ergebnis.png"));
        knopf(d, "ButtonWeiter")->click();
        EXPECT_EQ(w.Seiten->currentWidget(), w.TabSheetNeu);
        EXPECT_EQ(w.MemoNeu->toPlainText(), QStringLiteral("Neu in dieser Version:\n- schnellere Listen\n"));
        grab(d, QStringLiteral("page-3-neu.png"));
        knopf(d, "ButtonWeiter")->click();
        ASSERT_EQ(w.Seiten->currentWidget(), w.TabSheetKomponenten);
        // mandatory ticked and locked, optional ticked and free, hidden not listed
        ASSERT_EQ(w.ListKomponenten->count(), 2);
        EXPECT_EQ(w.ListKomponenten->item(0)->text(), QStringLiteral("Programmdateien"));
        EXPECT_EQ(w.ListKomponenten->item(0)->checkState(), Qt::Checked);
        // A mandatory component has no checkable flag, so the user cannot untick it; the optional
        // one below has it.
        EXPECT_FALSE(w.ListKomponenten->item(0)->flags() & Qt::ItemIsUserCheckable);
        EXPECT_EQ(w.ListKomponenten->item(1)->text(), QStringLiteral("Druckvorlagen"));
        EXPECT_TRUE(w.ListKomponenten->item(1)->flags() & Qt::ItemIsUserCheckable);
        grab(d, QStringLiteral("page-4-komponenten.png"));
        // the templates are left out
        w.ListKomponenten->item(1)->setCheckState(Qt::Unchecked);
        bool downloadGesehen = false;
        // Must be queued before the click, because the click comes back only after the download.
        // The timer fires inside the event loop that runs meanwhile, and that is the one moment
        // when the download page can be seen.
        QTimer::singleShot(0, &d, [&] {
            downloadGesehen = w.Seiten->currentWidget() == w.TabSheetDownload;
            grab(d, QStringLiteral("page-5-download.png"));
        });
        knopf(d, "ButtonWeiter")->click();
        // Proves that the timer fired during the download and found its page, and not just that
        // the end page was reached.
        EXPECT_TRUE(downloadGesehen);
        ASSERT_EQ(w.Seiten->currentWidget(), w.TabSheetEnde);
        // The cancel button takes the closing role on the last page: "Neustart" if a restart is
        // needed, "Schließen" if not.
        EXPECT_EQ(knopf(d, "ButtonAbbrechen")->text(), QStringLiteral("Neustart"));
        EXPECT_FALSE(knopf(d, "ButtonWeiter")->isVisible());
        grab(d, QStringLiteral("page-6-ende.png"));
        knopf(d, "ButtonAbbrechen")->click();
    });
    // The result tells the caller how the wizard ended: 2 for a requested restart, 1 for files
    // installed at once, 0 if nothing was installed.
    EXPECT_EQ(OnlineUpdate(false), 2);
    EXPECT_EQ(neustartStaging, prog + QStringLiteral("/Update.neu"));
    // The wizard has only staged the new files; the running program stays untouched until the
    // restart.
    EXPECT_EQ(abbild(prog).value(QStringLiteral("bin/velmaro")), QByteArray("altes Programm\n"));
    EXPECT_EQ(Global->OnlineUpdate->LetztePruefung, QDate::currentDate());
    EXPECT_TRUE(QFileInfo::exists(prog + QStringLiteral("/Logs/OnlineUpdate/")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".LOG")));

    // the restarted program installs the staged files and starts the new one, which confirms
    QProcess anwenden;
    // The variable must name the built probe program. The child gets the switch and the staging
    // folder as a restarted program would, and takes VELMARO_HOME from this process.
    anwenden.start(qEnvironmentVariable("ONLINE_UPDATE_PROBE"),
        { QString::fromLatin1(update::AnwendenSchalter), neustartStaging, QStringLiteral("0") });
    // The files may be compared only after the child has ended; the limit of a minute keeps a
    // stuck child from blocking the test run.
    ASSERT_TRUE(anwenden.waitForFinished(60000));
    EXPECT_EQ(anwenden.exitCode(), 0) << anwenden.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Update.alt"))); // confirmed by the new start
    // Built from the state before the update plus the files of the chosen packages.
    // Templates/Rechnung.rtm is not among them, because its component was unticked, so its old
    // content is expected.
    auto erwartet = vorher;
    erwartet[QStringLiteral("bin/velmaro")] = "neues Programm\n";
    erwartet[QStringLiteral("lib/libx.so")] = "neue Bibliothek\n";
    erwartet[QStringLiteral("lang/de.qm")] = "neue Sprache\n"; // hidden, always loaded
    // Compares the whole map, so a file too many is found as well as a missing or unchanged one.
    EXPECT_EQ(abbild(prog), erwartet);
}

// The opposite of the full run: with no file that needs a restart, the wizard itself installs the
// files before OnlineUpdate returns, and no second process takes part.
TEST_F(OnlineUpdateTest, HiddenFilesWithoutRestartSkipTheComponentsAndAreInstalledAtOnce)
{
    server->standardPakete();
    // Keeps only the template package. The braces copy the element before the list is replaced, so
    // reading from the same list is fine.
    server->pakete = { server->pakete[1] };
    server->pakete[0].versteckt = true;
    server->neustart = false;
    server->veroeffentlichen();
    ModalScript script;
    script.on(QStringLiteral("FO_OnlineUpdate01"), [&](QDialog& d) {
        auto& w = static_cast<TFO_OnlineUpdate01&>(d);
        knopf(d, "ButtonWeiter")->click();
        knopf(d, "ButtonWeiter")->click();
        ASSERT_EQ(w.Seiten->currentWidget(), w.TabSheetNeu);
        knopf(d, "ButtonWeiter")->click(); // no listed component: straight to the download
        ASSERT_EQ(w.Seiten->currentWidget(), w.TabSheetEnde);
        EXPECT_EQ(knopf(d, "ButtonAbbrechen")->text(), QStringLiteral("Schließen"));
        EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("LabelEnde2"))->isVisibleTo(&d));
        knopf(d, "ButtonAbbrechen")->click();
    });
    EXPECT_EQ(OnlineUpdate(false), 1);
    EXPECT_EQ(neustartStaging, QString()); // no restart
    // Already the new content, though no probe was started: the installation happened inside the
    // wizard.
    EXPECT_EQ(abbild(prog).value(QStringLiteral("Templates/Rechnung.rtm")), QByteArray("neue Vorlage\n"));
    // Neither the staging folder nor the folder with the replaced files may remain, as no later
    // start is needed to confirm this update.
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Update.neu")));
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Update.alt")));
}

// Each case spoils one thing on the server. A bad control file ends at the check, a bad package
// only at the download, and in both cases nothing in the program folder may differ afterwards.
TEST_F(OnlineUpdateTest, RefusedControlFilesAndPackagesLeaveTheProgramFolderAsItWas)
{
    // Declared before the table, because the second case holds the key by reference and uses it
    // only when the loop runs.
    QByteArray fremdPk, fremdSk;
    update::schluesselpaarErzeugen(fremdPk, fremdSk);
    struct Fall
    {
        const char* was;
        // Has to publish by itself, since the loop does not: some cases change the answer after
        // publishing, others the package before it.
        std::function<void(UpdateTestServer&)> verderben;
        // A bad package still gives upUpdate here, because the check reads only the control file
        // and the package is loaded later.
        int pruefErgebnis;
        // The date is stored as soon as the check has succeeded, even if the download fails after
        // it; a refused control file leaves the old date.
        bool lastCheckNeu;
    } faelle[] = {
        { "control file altered after signing",
            [](UpdateTestServer& s) {
                QByteArray inf = s.veroeffentlichen();
                inf.replace("11.0.3.0", "11.0.4.0");
                s.http().antwort(QStringLiteral("/6/Update.INF"), inf, 200, "text/plain");
            },
            upKeineInformationen, false },
        { "signature by another key",
            [&](UpdateTestServer& s) {
                const QByteArray inf = s.veroeffentlichen();
                // The signature fits the served bytes exactly; it is only made with a key that
                // does not match the installed public key.
                s.http().antwort(QStringLiteral("/6/Update.INF.sig"), update::signieren(inf, fremdSk), 200, "x");
            },
            upKeineInformationen, false },
        { "no signature",
            [](UpdateTestServer& s) {
                s.veroeffentlichen();
                s.http().antwort(QStringLiteral("/6/Update.INF.sig"), "weg", 404, "text/plain");
            },
            upKeineInformationen, false },
        { "package with one changed byte",
            [](UpdateTestServer& s) {
                s.veroeffentlichen();
                QByteArray d = s.pakete[0].daten;
                // The exclusive or with 0x20 turns over one bit, so the byte is sure to change
                // while the length stays the same. Only a check of the content can notice it.
                d[700] = char(d[700] ^ 0x20);
                s.http().antwort(QStringLiteral("/6/Programm.tar"), d, 200, "x");
            },
            upUpdate, true },
        { "package with an entry ../x",
            [](UpdateTestServer& s) {
                // Set before publishing, so the control file describes this very archive. The
                // refusal must therefore come from the entry's path and not from a mismatch with
                // the control file.
                s.pakete[1].daten = archiv({ { QStringLiteral("../x"), "x", {} } });
                s.veroeffentlichen();
            },
            upUpdate, true },
    };
    // Taken once for all cases: as each must leave the folder unchanged, a leftover of one case
    // would also show in the next.
    const auto vorher = abbild(prog);
    for (const Fall& f : faelle) {
        // Brings back intact packages, since the case before may have changed them.
        server->standardPakete();
        f.verderben(*server);
        lastCheckSetzen(QDate(2020, 1, 1));
        const QString davor = lastCheck();
        ModalScript script;
        MessageScript meldungen;
        script.on(QStringLiteral("FO_OnlineUpdate01"), [&](QDialog& d) {
            auto& w = static_cast<TFO_OnlineUpdate01&>(d);
            knopf(d, "ButtonWeiter")->click();
            EXPECT_EQ(w.UpdatePruefErgebnis, f.pruefErgebnis) << f.was;
            if (f.pruefErgebnis == upKeineInformationen) {
                EXPECT_EQ(text(d, "LabelHinweis"),
                    QStringLiteral("Die Update-Informationen konnten nicht gefunden werden!\r\n\r\nUpdateverarbeitung "
                                   "nicht möglich."));
                knopf(d, "ButtonAbbrechen")->click();
                return;
            }
            // Must be announced before the clicks, because the message appears while the last of
            // them is still running.
            meldungen.expect(QStringLiteral("Das Update konnte nicht geladen werden"), ui::Ok);
            knopf(d, "ButtonWeiter")->click();
            knopf(d, "ButtonWeiter")->click();
            knopf(d, "ButtonWeiter")->click(); // the download ends the wizard
        });
        EXPECT_EQ(OnlineUpdate(false), 0) << f.was;
        // Compares the stored date before and after, so it tells whether this check was recorded,
        // whatever the day is.
        EXPECT_EQ(lastCheck() != davor, f.lastCheckNeu) << f.was;
        EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Update.neu"))) << f.was;
        // This place lies beside the program folder and so outside of what abbild can see.
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("x")))) << f.was;
        EXPECT_EQ(abbild(prog), vorher) << f.was;
    }
    // the silent check reports the unreadable file
    server->standardPakete();
    faelle[0].verderben(*server);
    ModalScript keinDialog;
    // 253 stands for control information that was fetched but not accepted; a server that cannot
    // be reached gives 254.
    EXPECT_EQ(UpdateVerfuegbar(false, true, true), 253);
}

// An unreachable server must not count as a check: the date stays both in the file and in memory,
// so the next check is not put off.
TEST_F(OnlineUpdateTest, AClosedServerGives254AndLeavesLastCheck)
{
    server->veroeffentlichen();
    lastCheckSetzen(QDate(2020, 1, 1));
    const QString davor = lastCheck();
    // The address set in SetUp now points to a port where nobody listens any more.
    server.reset();
    {
        ModalScript keinDialog;
        EXPECT_EQ(UpdateVerfuegbar(false, true, true), 254);
    }
    EXPECT_EQ(lastCheck(), davor);
    EXPECT_EQ(Global->OnlineUpdate->LetztePruefung, QDate(2020, 1, 1));
    ModalScript script;
    script.on(QStringLiteral("FO_OnlineUpdate01"), [](QDialog& d) {
        knopf(d, "ButtonWeiter")->click();
        EXPECT_EQ(text(d, "LabelInstallierteVersion"), QStringLiteral("Fehler..."));
        EXPECT_TRUE(
            text(d, "LabelHinweis")
                .startsWith(QStringLiteral("Die Verbindung zum Update-Server konnte nicht hergestellt werden!")));
        knopf(d, "ButtonAbbrechen")->click();
    });
    EXPECT_EQ(OnlineUpdate(false), 0);
    // plain HTTP from another host is not even tried
    Global->OnlineUpdate->Url = QStringLiteral("http://update.velmaro.example/6/Update.INF");
    ModalScript keinDialog;
    EXPECT_EQ(UpdateVerfuegbar(false, true, true), 254);
}

// Calls the functions through the tables that the main window and the menu use, to prove that the
// binding reaches the real check, wizard and dialogs.
TEST_F(OnlineUpdateTest, TheProgramsSlotsReachTheCheckTheWizardAndTheDialogs)
{
    OnlineUpdateDiensteEinrichten();
    // Both tables are process-wide and taken by reference; they are emptied at the end so that
    // other tests do not find these slots filled.
    auto& h = HauptfensterDienste();
    auto& m = MenueDienste();
    ASSERT_TRUE(h.UpdateVerfuegbar && h.OnlineUpdate);
    server->veroeffentlichen();
    {
        // the automatic check with an update offered opens the wizard without asking
        ModalScript script;
        script.on(QStringLiteral("FO_OnlineUpdate01"), [](QDialog& d) {
            QCoreApplication::processEvents();
            EXPECT_EQ(text(d, "LabelUpdateVersion"), QStringLiteral("Update-Version: 6.0.3.0"));
            knopf(d, "ButtonAbbrechen")->click();
        });
        // The wizard was opened and cancelled, which gives 0; only an offer that never led to the
        // wizard gives 1.
        EXPECT_EQ(h.UpdateVerfuegbar(false, true, true, 0), 0);
        EXPECT_EQ(script.opened().size(), 1);
    }
    {
        // the menu's entry on a connected computer checks at the wizard's first idle moment
        ModalScript script;
        script.on(QStringLiteral("FO_OnlineUpdate01"), [](QDialog& d) {
            auto& w = static_cast<TFO_OnlineUpdate01&>(d);
            // The result page is already in front before any event has run; the check itself
            // happens in the processEvents call that follows.
            EXPECT_EQ(w.Seiten->currentWidget(), w.TabSheetErgebnis);
            QCoreApplication::processEvents();
            EXPECT_EQ(w.UpdatePruefErgebnis, upUpdate);
            EXPECT_EQ(text(d, "LabelInstallierteVersion"), QStringLiteral("Installierte Version: 6.0.2.345"));
            knopf(d, "ButtonAbbrechen")->click();
        });
        EXPECT_EQ(h.OnlineUpdate(true), 0);
    }
    {
        ModalScript script;
        // Nothing was changed, so closing the dialog raises no save question and the entry returns
        // 0.
        script.on(QStringLiteral("FO_OnlineUpdateEinstellungen01"), [](QDialog& d) { d.reject(); });
        EXPECT_EQ(m.Dialoge.at(QStringLiteral("ActionEinstellungenOnlineUpdate"))(), 0);
        EXPECT_EQ(script.opened().size(), 1);
    }
    // without the partner's library the internet entries answer false
    QString proxy, port;
    EXPECT_EQ(m.Dialoge.at(QStringLiteral("ActionVoskEinstellungenInternetzugang"))(), 0);
    EXPECT_FALSE(m.VoskInternetVerbindung());
    EXPECT_FALSE(m.VoskHoleProxy(proxy, port));
    h = THauptfensterDienste();
    m = TMenueDienste();
}

// The first package arrives and the second never does, so the cancel falls for certain into a
// running download with files already staged.
TEST_F(OnlineUpdateTest, CancelDuringTheDownloadEndsWith0AndRemovesTheStagingFolder)
{
    server->veroeffentlichen();
    server->http().stumm(QStringLiteral("/6/Vorlagen.zip")); // the second package never arrives
    const auto vorher = abbild(prog);
    ModalScript script;
    script.on(QStringLiteral("FO_OnlineUpdate01"), [&](QDialog& d) {
        auto& w = static_cast<TFO_OnlineUpdate01&>(d);
        for (int i = 0; i < 3; ++i)
            knopf(d, "ButtonWeiter")->click();
        ASSERT_EQ(w.Seiten->currentWidget(), w.TabSheetKomponenten);
        // cancelled once the first package is staged (the second one never comes), or after
        // a minute without it
        bool stagingGesehen = false;
        QElapsedTimer seit;
        seit.start();
        auto* warten = new QTimer(&d);
        // The cancel must come from a timer, because the click that starts the download does not
        // return before it has ended. The handler's locals are held by reference and stay alive
        // for just that time.
        QObject::connect(warten, &QTimer::timeout, &d, [&, warten] {
            stagingGesehen = QFileInfo::exists(w.StagingOrdner());
            // The time limit lets the test end even if nothing is ever staged; the flag is then
            // still false and the expectation after the click fails.
            if (stagingGesehen || seit.hasExpired(60000)) {
                // Stopped before the click, so that no further tick presses the button a second
                // time.
                warten->stop();
                knopf(d, "ButtonAbbrechen")->click();
            }
        });
        warten->start(50);
        knopf(d, "ButtonWeiter")->click();
        EXPECT_TRUE(stagingGesehen); // the first package was staged before the cancel
    });
    EXPECT_EQ(OnlineUpdate(false), 0);
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Update.neu")));
    EXPECT_EQ(abbild(prog), vorher);
}

// Covers the dialog's look in both editions, then a discarded and a stored change, and at last the
// way of the stored proxy into the wizard.
TEST_F(OnlineUpdateTest, TheSettingsDialogHidesTheProxyInEdition3AndSealsThePassword)
{
    for (int edition : { 2, 3 }) {
        // Set before the dialog is created, so that it can take the edition into account while it
        // is built.
        OnlineUpdateUmgebung().edition = edition;
        TFO_OnlineUpdateEinstellungen01 d;
        d.show();
        // Without the proxy group the dialog is 113 pixels lower: 403 - 290.
        EXPECT_EQ(d.height(), edition == 3 ? 290 : 403);
        EXPECT_EQ(d.Frame->GroupBoxProxy->isVisible(), edition != 3);
        EXPECT_EQ(d.Frame->CheckBoxProxy->isVisible(), edition != 3);
        grab(d, QStringLiteral("einstellungen-edition%1.png").arg(edition));
    }
    OnlineUpdateUmgebung().edition = 2;
    // "Nein" to the save question discards
    {
        ModalScript script;
        MessageScript frage;
        script.on(QStringLiteral("FO_OnlineUpdateEinstellungen01"), [&](QDialog& dlg) {
            auto& d = static_cast<TFO_OnlineUpdateEinstellungen01&>(dlg);
            // The index of the button is not the stored value: button 2 stands for STARTUP 2,
            // button 1 for STARTUP 3, button 0 for no check.
            EXPECT_TRUE(d.Frame->RadioStartUp[2]->isChecked()); // STARTUP 2
            EXPECT_FALSE(d.Frame->GroupBoxProxy->isEnabled());
            d.Frame->RadioStartUp[0]->click(); // "keine Prüfung"
            // Without an automatic check the interval in days has no use, so its field is locked.
            EXPECT_FALSE(d.Frame->EditTagesintervall->isEnabled());
            // Announced before reject, which asks the question while it is still running.
            frage.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
            d.reject();
        });
        EXPECT_EQ(OnlineUpdateEinstellungen(), 0);
        EXPECT_EQ(Global->OnlineUpdate->StartUp, 2);
        // The file is asked as well as the object, so a change that was written but not kept in
        // memory would be found too.
        EXPECT_EQ(
            rtl::IniFile::read(ProgrammEinstellungsDatei(), QStringLiteral("ONLINE_UPDATE"), QStringLiteral("STARTUP")),
            QStringLiteral("2"));
    }
    // OK stores the proxy with its password sealed
    {
        ModalScript script;
        script.on(QStringLiteral("FO_OnlineUpdateEinstellungen01"), [&](QDialog& dlg) {
            auto& d = static_cast<TFO_OnlineUpdateEinstellungen01&>(dlg);
            d.Frame->RadioStartUp[1]->click(); // action 3
            d.Frame->EditTagesintervall->setValue(0);
            d.Frame->CheckBoxProxy->click();
            EXPECT_TRUE(d.Frame->GroupBoxProxy->isEnabled());
            // Host and port are typed as one text and stored that way; the wizard splits them into
            // "proxy.firma.test" and 3128.
            d.Frame->EditProxyServer->setText(QStringLiteral("proxy.firma.test:3128"));
            d.Frame->EditProxyUserID->setText(QStringLiteral("mueller"));
            d.Frame->EditProxyPassword->setText(QStringLiteral("Geheim-4711"));
            d.findChild<QAction*>(QStringLiteral("ActionOK"))->trigger();
        });
        EXPECT_EQ(OnlineUpdateEinstellungen(), 1);
    }
    QFile ini(ProgrammEinstellungsDatei());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray inhalt = ini.readAll();
    // Looks into the raw file, since reading through the settings class would give back the opened
    // password.
    EXPECT_FALSE(inhalt.contains("Geheim-4711"));
    EXPECT_TRUE(inhalt.contains("PROXY_SERVER=proxy.firma.test:3128"));
    EXPECT_TRUE(inhalt.contains("STARTUP=3"));
    EXPECT_TRUE(inhalt.contains("DAYINTERVALL=0"));
    // A fresh object knows only what the file holds, so this proves that the sealed password can
    // be read back.
    TOnlineUpdate neu;
    neu.Laden();
    EXPECT_EQ(neu.ProxyPassword, QStringLiteral("Geheim-4711"));
    // the wizard's button opens the dialog and returns to the check prompt after OK
    ModalScript script;
    script.on(QStringLiteral("FO_OnlineUpdate01"), [&](QDialog& d) {
        auto& w = static_cast<TFO_OnlineUpdate01&>(d);
        // The proxy is already set when the wizard opens, so its first check can go through it.
        EXPECT_EQ(w.Pruefung.proxy.hostName(), QStringLiteral("proxy.firma.test"));
        EXPECT_EQ(w.Pruefung.proxy.port(), 3128);
        knopf(d, "ButtonAbbrechen")->click();
    });
    EXPECT_EQ(OnlineUpdate(false), 0);
}

// ---- the partner's internet library -----------------------------------------------------------

class InternetBibliothekTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    void SetUp() override
    {
        qputenv("VELMARO_HOME", tmp.path().toLocal8Bit());
        qputenv("QUENBYINET_ZUSTAND", tmp.path().toLocal8Bit());
        // One test sets this count; removing it here keeps that value from reaching the next test.
        qunsetenv("QUENBYINET_ANZAHL");
    }
    void TearDown() override
    {
        // The library must be let go after each test, or the next one would go on using the loaded
        // one instead of what lies in its own folder.
        UseQuenbyInet::Freigeben();
        qunsetenv("VELMARO_HOME");
    }
    // Puts a library built for the tests into the program folder under the name the program looks
    // for. QFile::copy does not overwrite, so it can be called only once per test.
    void bibliothek(const char* variable)
    {
        ASSERT_TRUE(QFile::copy(
            qEnvironmentVariable(variable), tmp.filePath(QString::fromLatin1(UseQuenbyInet::BibliotheksName))));
    }
    // Calls the wrappers one after the other and gives their answers in that order; the proxy
    // values are dropped, as only the answer counts here.
    static QList<bool> alle()
    {
        QString proxy;
        int port = 0;
        return { Vosk_InternetVerbindung(), Vosk_InternetZugangKonfiguriert(), Vosk_InternetVerbindungAufbauen(),
            Vosk_InternetVerbindungAbbauen(), Vosk_HoleProxy(proxy, port), Vosk_InternetZugangKonfigurieren() };
    }
};

TEST_F(InternetBibliothekTest, WithoutTheLibraryOrWithoutGetFileSizeEveryWrapperAnswersFalse)
{
    // One entry for each wrapper in alle; a wrapper added there needs a higher number here.
    const QList<bool> nein(6, false);
    EXPECT_FALSE(UseQuenbyInet::Init_QuenbyInetDLL());
    EXPECT_EQ(alle(), nein);
    bibliothek("QUENBYINET_UNVOLLSTAENDIG");
    // With this file a complete library would report a configured access, so the false answers can
    // come only from the refused library.
    schreibe(tmp.filePath(QStringLiteral("konfiguriert")), "1");
    EXPECT_FALSE(UseQuenbyInet::Init_QuenbyInetDLL());
    EXPECT_EQ(alle(), nein);
}

// Follows one library through three states: not set up, set up by the external program, and set up
// but with a count of 0.
TEST_F(InternetBibliothekTest, TheProxyAndTheSetUpProgram)
{
    bibliothek("QUENBYINET_STELLVERTRETER");
    ASSERT_TRUE(UseQuenbyInet::Init_QuenbyInetDLL());
    EXPECT_TRUE(Vosk_InternetVerbindung());
    EXPECT_TRUE(Vosk_InternetVerbindungAufbauen());
    EXPECT_TRUE(Vosk_InternetVerbindungAbbauen());
    // A marker value: if it is still there after the failed call, the wrapper has not touched the
    // caller's string.
    QString proxy = QStringLiteral("vorher");
    int port = 0;
    // not set up: false without asking for the proxy
    EXPECT_FALSE(Vosk_InternetZugangKonfiguriert());
    EXPECT_FALSE(Vosk_HoleProxy(proxy, port));
    EXPECT_EQ(proxy, QStringLiteral("vorher"));
    // no set-up program: false at once
    EXPECT_FALSE(Vosk_InternetZugangKonfigurieren());
    // the set-up program sets access up and exits; its CheckConfig comes back
    const QString setup = tmp.filePath(QString::fromLatin1(UseQuenbyInet::EinrichtungsProgramm));
    // The script writes its first argument into the state file, but only if the second one is
    // "config". The file thus proves both arguments and at the same time makes the library report
    // a configured access.
    schreibe(setup, "#!/bin/sh\n[ \"$2\" = config ] && echo \"$1\" > \"$QUENBYINET_ZUSTAND/konfiguriert\"\n");
    // A newly written file is not executable, and without this right the program could not be
    // started.
    QFile::setPermissions(setup, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(Vosk_InternetZugangKonfigurieren());
    QFile k(tmp.filePath(QStringLiteral("konfiguriert")));
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    // The path handed over must be that of update.cfg in the program folder; trimmed removes the
    // line break that echo adds.
    EXPECT_EQ(k.readAll().trimmed(), tmp.filePath(QStringLiteral("update.cfg")).toUtf8());
    EXPECT_TRUE(Vosk_HoleProxy(proxy, port));
    EXPECT_EQ(proxy, QStringLiteral("proxy.quenby.test"));
    EXPECT_EQ(port, 3128);
    // a count of 0: false, but the server is handed out
    qputenv("QUENBYINET_ANZAHL", "0");
    // Emptied first, so that the server name found afterwards must come from this call and not
    // from the one before.
    proxy.clear();
    EXPECT_FALSE(Vosk_HoleProxy(proxy, port));
    EXPECT_EQ(proxy, QStringLiteral("proxy.quenby.test"));
}

} // namespace
