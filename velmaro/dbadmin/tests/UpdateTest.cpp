// The version check and the schema-update driver, with small stand-ins for the backup
// and restore tools that copy the database file to and from UPDBCK/<name>.bak.
#include "velmaro/dbadmin/tests/DbadminFixture.h"
#include "velmaro/dbadmin/uFormUpdateVerarbeitung.h"

#include "platform/ui/testing/MessageScript.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace dbadmin_test;
using dbadmin::SchrittArt;
using dbadmin::TFormUpdateVerarbeitung;
using dbadmin::UpdateKette;
using dbadmin::UpdateSchritt;
using ui::test::MessageScript;

namespace {

// Gives each test its own program folder, database, connection and update context. The backup and
// restore tools are shell scripts written into that folder, and they log their calls, so a test
// can tell from the log which tools the driver started and in what order.
class Driver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database and the folder path must exist before werkzeuge() runs, because the scripts
        // are written into the folder and contain the path of the database file.
        db = vollstaendigeDatenbank();
        c = db->connect();
        prog = QString::fromStdString(ordner.str()) + "/";
        kontext.verbindung = c.get();
        // This number reaches the tools as their second argument, hence "savrow U 3" in the
        // expected logs.
        kontext.datenbankNummer = 3;
        kontext.anwendungsnameKurz = "Velmaro";
        kontext.programmOrdner = prog;
        kontext.sqlOrdner = sqlOrdner();
        // No pause before a restore, so the failure tests don't have to wait.
        kontext.wartezeitVorWiederherstellungMs = 0;
        werkzeuge();
    }

    // backup: copies the database into UPDBCK/test.bak after a short while;
    // restore: copies it back. Both note their call.
    void werkzeuge(const QString& sicherung = "cp \"$DB\" UPDBCK/test.bak",
        const QString& wiederherstellung = "cp UPDBCK/test.bak \"$DB\"")
    {
        // The path sits in single quotes in the shell text, so it must not contain a single quote
        // itself.
        const QString kopf = "#!/bin/sh\nDB='" + db->filePath() + "'\n";
        // The call is logged before the argument check, so even a rejected call shows up in the
        // log. UPDBCK is created before the backup command runs, which lets commands write
        // straight into it. Log and backup paths are relative, so the script works only when
        // started with the program folder as its working directory.
        werkzeug("savrow",
            kopf + "echo \"savrow $*\" >> aufrufe.log\n[ \"$1\" = U ] || exit 1\nsleep 0.05\nmkdir -p UPDBCK\n"
                + sicherung + "\n");
        werkzeug("pellwick", kopf + "echo \"pellwick $*\" >> aufrufe.log\n" + wiederherstellung + "\n");
    }
    // Returns void because ASSERT_TRUE can only be used in such a function. A failed assertion
    // leaves this helper but does not end the calling test. The execute permission is needed for
    // the driver to start the script directly.
    void werkzeug(const QString& name, const QString& text)
    {
        QFile f(prog + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A missing log reads as an empty string, so comparing with QString() checks that no tool was
    // called.
    QString aufrufe()
    {
        QFile f(prog + "aufrufe.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Reads the version from the database as it is now. Some runs leave the connection closed, for
    // example after a refused update, so it is reopened first.
    QString version()
    {
        if (!c->connected())
            dbadmin::datenbankVerbinden(*c);
        return wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString();
    }

    // a chain of test steps: "5.00.043" -> "5.00.044" -> "6.00.000"; the last one may fail
    UpdateKette testKette(bool letzterScheitert)
    {
        std::vector<UpdateSchritt> s;
        // The first two links carry no routine and serve only as starting points. From 5.00.043
        // the driver runs the routines of the links after it, 5.00.044 and 6.00.000, which makes
        // gelaufen 2.
        s.push_back({ "2.00.000.0", SchrittArt::Routine, {} });
        s.push_back({ "5.00.043", SchrittArt::Routine, {} });
        // The routine captures the fixture, so the chain must not outlive the test object.
        s.push_back({ "5.00.044", SchrittArt::Routine, [this](dbadmin::UpdateVerarbeitung& f) {
                         ++gelaufen;
                         return f.SchrittRahmen("5.00.044", [&] {
                             f.EinzelStatement("insert into BAS_CUSTOMERS (ID, NAME1) values (70, 'aus 5.00.044')");
                         });
                     } });
        // letzterScheitert is captured by value because the routine runs after testKette() has
        // returned and its parameter is gone.
        s.push_back({ "6.00.000", SchrittArt::Routine, [this, letzterScheitert](dbadmin::UpdateVerarbeitung& f) {
                         ++gelaufen;
                         return f.SchrittRahmen("6.00.000", [&] {
                             // Row 71 is inserted before the failing statement, so a test can
                             // check that a failed step leaves nothing of its work behind.
                             f.EinzelStatement("insert into BAS_CUSTOMERS (ID) values (71)");
                             if (letzterScheitert)
                                 f.EinzelStatement("insert into NO_SUCH_TABLE (ID) values (1)");
                         });
                     } });
        return UpdateKette(std::move(s));
    }

    // Members are destroyed in reverse order of declaration: the connection goes before the
    // database, and both go before the folder. Keep this order when adding members. The context
    // holds only a plain pointer to the connection, which c owns.
    testing_support::ProgramFolder ordner;
    QString prog;
    std::unique_ptr<testing_support::TestDatabase> db;
    std::unique_ptr<fb::Connection> c;
    dbadmin::UpdateKontext kontext;
    // Counts routines entered, not steps completed; a step that fails is counted too.
    int gelaufen = 0;
};

// The part that the confirmation texts have in common. Expectations are given as fragments of the
// message, so this one serves for different starting versions.
const char* Zustimmung = "ist erforderlich.";

// 6.00.001 lies just above the end of the test chain, 6.00.000. The refusal comes before any
// backup and leaves the connection open, unlike the refusal because of other users.
TEST_F(Driver, NeuereDatenbankWirdAbgewiesen)
{
    versionSetzen(*c, "6.00.001");
    MessageScript m;
    m.expect("Die Datenbank benötigt eine neuere Anwendung als die installierte.", ui::Ok);
    EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(false)));
    ASSERT_EQ(m.shown().size(), 1);
    EXPECT_EQ(m.shown()[0].caption, "Zugang nicht möglich..");
    EXPECT_EQ(m.shown()[0].icon, ui::Icon::Error);
    EXPECT_TRUE(m.shown()[0].text.contains("Wenden Sie sich bitte an Ihren Velmaro - Partner."));
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(aufrufe(), QString());
}

TEST_F(Driver, VersionenDieDenNeuerTestBestehen)
{
    // numbers above 600000 that still pass: the two early versions and any "1..." version
    for (const char* v : { "2.00.000.1", "2.00.000.0" }) {
        versionSetzen(*c, v);
        MessageScript m;
        m.expect(
            QString("Ein Datenbank-Update von Version %1 auf Version 6.00.000 ist erforderlich.").arg(v), ui::Cancel);
        EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(false)));
        // the platform's confirmation box
        EXPECT_EQ(m.shown()[0].caption, "Bestätigung");
        EXPECT_EQ(m.shown()[0].icon, ui::Icon::Question);
    }
    // A "1..." version gets a question without version numbers and with its own caption. Answering
    // No must leave the stored version untouched.
    versionSetzen(*c, "1.50.000");
    MessageScript m;
    m.expect("Ein Datenbank-Update ist erforderlich. Soll das Update jetzt ausgeführt werden?", ui::No);
    EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(false)));
    EXPECT_EQ(m.shown()[0].caption, "Datenbank-Update");
    EXPECT_EQ(version(), "1.50.000");
}

TEST_F(Driver, OhneVersionsnummer)
{
    // Only the row is missing here, which is reported as a message. A missing table is a different
    // case and ends in an exception, see UnerwarteterFehlerLaeuftDurchDenAbschluss.
    ausfuehren(*c, "delete from SYS_OPTIONS where ID = 17");
    MessageScript m;
    m.expect("weil die Datenbank keine Versionsnummer enthält!", ui::Ok);
    EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(false)));
    EXPECT_EQ(m.shown()[0].caption, "Anmeldung nicht erfolgreich");
}

TEST_F(Driver, AngemeldeteBenutzerVerhindernDasUpdate)
{
    versionSetzen(*c, "5.00.043");
    // The variable is not used again, but it must stay in scope: the open attachment is what
    // blocks the update.
    auto zweite = db->connect(); // another attachment of the same user
    MessageScript m;
    m.expect(Zustimmung, ui::Yes);
    m.expect("Es sind noch Benutzer an der Datenbank angemeldet.", ui::Ok);
    EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(false)));
    EXPECT_EQ(m.shown()[1].caption, "Update nicht möglich");
    EXPECT_TRUE(m.shown()[1].text.startsWith("Das Update Ihrer Velmaro-Version kann nicht durchgeführt werden."));
    // The driver has given up its own connection by this point and does not reopen it after the
    // refusal. The empty log below shows that the user check comes before the backup.
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(gelaufen, 0);
    EXPECT_EQ(aufrufe(), QString());
}

TEST_F(Driver, ErfolgreichesUpdateMitSicherung)
{
    versionSetzen(*c, "5.00.043");
    c->setSqlDialect(3); // as the login connects
    // Gives the invoice generator a value to follow: after the run it must stand at 33, the
    // highest ID in the table.
    ausfuehren(*c, "insert into MOV_INVOICES (ID) values (33)");
    MessageScript m;
    m.expect(Zustimmung, ui::Yes);
    EXPECT_TRUE(dbadmin::VersionPruefen(kontext, testKette(false)));
    EXPECT_EQ(gelaufen, 2);
    EXPECT_EQ(aufrufe(), "savrow U 3\n");
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(version(), "6.00.000");
    // The two rows are 70 and 71, one from each step, as the table starts out empty.
    EXPECT_EQ(wert(*c, "select count(*) from BAS_CUSTOMERS").toInt(), 2);
    // generators follow the tables after the chain
    EXPECT_EQ(wert(*c, "select gen_id(MOV_INV_PRIMARYKEY, 0) from RDB$DATABASE").toInt(), 33);
    EXPECT_EQ(wert(*c, "select gen_id(BAS_CUST_PRIMARYKEY, 0) from RDB$DATABASE").toInt(), 71);
    // the backup is removed after success
    EXPECT_FALSE(QDir(prog + "UPDBCK").exists());
}

TEST_F(Driver, FehlschlagenderSchrittStelltDieSicherungWiederHer)
{
    versionSetzen(*c, "5.00.043");
    MessageScript m;
    m.expect(Zustimmung, ui::Yes);
    // The messages must come in this order: consent, the database error of the failing statement,
    // then the summary, which is why the summary is read at index 2.
    m.expect("NO_SUCH_TABLE", ui::Ok);
    m.expect("Das Update Ihrer Velmaro - Version war nicht erfolgreich!", ui::Ok);
    EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(true)));
    EXPECT_EQ(m.shown()[2].caption, "Update nicht erfolgreich");
    EXPECT_TRUE(m.shown()[2].text.endsWith("Wenden Sie sich bitte an Ihren Velmaro-Partner."));
    EXPECT_EQ(gelaufen, 2);
    // The restore tool gets the same arguments as the backup tool, and it is called once, after
    // the failure.
    EXPECT_EQ(aufrufe(), "savrow U 3\npellwick U 3\n");
    // the restored database is the one that was saved: step 5.00.044 is undone
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(version(), "5.00.043");
    EXPECT_EQ(wert(*c, "select count(*) from BAS_CUSTOMERS").toInt(), 0);
    // After a failure the backup file is kept, whereas a successful update removes the whole
    // folder.
    EXPECT_TRUE(QFile::exists(prog + "UPDBCK/test.bak"));
}

TEST_F(Driver, WiederherstellungOhneAltenStandWirdGemeldet)
{
    // "true" exits with 0, so the exit code alone suggests a successful restore. The database
    // still stands at 5.00.044, since that step was completed, and only a comparison with the
    // version from before the update, 5.00.043, reveals it.
    werkzeuge("cp \"$DB\" UPDBCK/test.bak", "true"); // the restore tool does nothing
    versionSetzen(*c, "5.00.043");
    MessageScript m;
    m.expect(Zustimmung, ui::Yes);
    m.expect("NO_SUCH_TABLE", ui::Ok);
    m.expect("Version war nicht erfolgreich!", ui::Ok);
    m.expect("nicht auf den gesicherten Stand zurückgesetzt werden", ui::Ok);
    EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(true)));
    EXPECT_EQ(m.shown()[3].caption, "Update-Hinweise");
    EXPECT_TRUE(m.shown()[3].text.contains("Erwartete Version: 5.00.043, gefundene Version: 5.00.044."));
}

TEST_F(Driver, VersionAusserhalbDerKetteWirdZurueckgesichert)
{
    // 3.00.000 is older than 6.00.000 and so passes the version check, but the chain has no such
    // link to start from. The driver finds this out only after the backup, so it restores without
    // having run a routine, and no message follows the consent.
    versionSetzen(*c, "3.00.000");
    MessageScript m;
    m.expect(Zustimmung, ui::Yes);
    EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(false)));
    EXPECT_EQ(gelaufen, 0);
    EXPECT_EQ(aufrufe(), "savrow U 3\npellwick U 3\n");
    EXPECT_EQ(version(), "3.00.000");
}

TEST_F(Driver, OhneGueltigeSicherungBeginntKeinUpdate)
{
    // Each command ends with exit code 0, so the driver has to judge the backup by the file
    // itself: whether it exists, has content and is recent. The second field is the fragment
    // expected in the message for that finding.
    struct Fall
    {
        const char* sicherung;
        const char* grund;
    } faelle[] = {
        { "true", "wurde nicht erstellt" }, // nothing written
        { ": > UPDBCK/test.bak", "ist leer" }, // empty file
        { "cp \"$DB\" UPDBCK/test.bak; touch -d '2001-01-01' UPDBCK/test.bak", "ist nicht aktuell" }, // old file
    };
    for (const Fall& f : faelle) {
        // Clears the traces of the previous case. A leftover backup file could hide the "not
        // created" case, and the log is compared as a whole, so earlier calls would add lines to
        // it.
        QDir(prog + "UPDBCK").removeRecursively();
        QFile::remove(prog + "aufrufe.log");
        werkzeuge(f.sicherung);
        versionSetzen(*c, "5.00.043");
        MessageScript m;
        m.expect(Zustimmung, ui::Yes);
        m.expect("Bei der internen Datensicherung ist folgender Fehler aufgetreten:", ui::Ok);
        EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(false)));
        EXPECT_TRUE(m.shown().last().text.contains(f.grund)) << m.shown().last().text.toStdString();
        EXPECT_EQ(m.shown().last().caption, "Update-Hinweise");
        EXPECT_EQ(gelaufen, 0);
        EXPECT_EQ(aufrufe(), "savrow U 3\n"); // nothing to restore
        EXPECT_EQ(version(), "5.00.043");
    }
}

TEST_F(Driver, FehlendesSicherungsprogramm)
{
    // Replaces the tool path with one that doesn't exist. The program can't be started at all,
    // which is reported differently from a tool that runs but leaves no usable backup.
    kontext.werkzeuge.sicherung = prog + "gibt-es-nicht";
    versionSetzen(*c, "5.00.043");
    MessageScript m;
    m.expect(Zustimmung, ui::Yes);
    m.expect("konnte nicht gestartet werden", ui::Ok);
    EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(false)));
    EXPECT_EQ(gelaufen, 0);
}

TEST_F(Driver, OhneSicherungBleibenErledigteSchritte)
{
    // With no backup there is nothing to go back to, so each completed step stays. Step 5.00.044
    // keeps its row 70, while row 71 of the failed step is rolled back: the count is 1 and the
    // version 5.00.044.
    kontext.sicherungVorUpdate = false;
    versionSetzen(*c, "5.00.043");
    MessageScript m;
    m.expect(Zustimmung, ui::Yes);
    m.expect("NO_SUCH_TABLE", ui::Ok);
    m.expect("Version war nicht erfolgreich!", ui::Ok);
    EXPECT_FALSE(dbadmin::VersionPruefen(kontext, testKette(true)));
    EXPECT_EQ(aufrufe(), QString());
    EXPECT_EQ(version(), "5.00.044");
    EXPECT_EQ(wert(*c, "select count(*) from BAS_CUSTOMERS").toInt(), 1);
}

// The program's chain: "2.00.000.0" leads through the two version-only links to
// "2.00.002"; the next step comes with its routine.
TEST_F(Driver, VersionsLinksDerProgrammkette)
{
    const dbadmin::UpdateKette& kette = dbadmin::updateKette();
    for (const char* v : { "2.00.000.1", "2.00.002" }) {
        // finde() returns a pointer that is null for a version not in the chain, so the assertion
        // must come before the link is used.
        const dbadmin::UpdateSchritt* link = kette.finde(QString::fromLatin1(v));
        ASSERT_NE(link, nullptr) << v;
        EXPECT_EQ(link->art, dbadmin::SchrittArt::NurVersion) << v;
    }
    const dbadmin::UpdateSchritt* naechster = kette.finde(QStringLiteral("2.00.003"));
    ASSERT_NE(naechster, nullptr);
    EXPECT_EQ(naechster->art, dbadmin::SchrittArt::Routine);
    EXPECT_TRUE(naechster->routine);
}

TEST_F(Driver, UnerwarteterFehlerLaeuftDurchDenAbschluss)
{
    ausfuehren(*c, "drop table SYS_OPTIONS"); // reading the version fails
    // The script expects no message at all: the exception has to reach the caller without a
    // message box being shown first.
    MessageScript m;
    EXPECT_THROW(dbadmin::VersionPruefen(kontext, testKette(false)), std::exception);
    EXPECT_EQ(m.shown().size(), 0);
}

TEST_F(Driver, WartetAufDasGestarteteProgramm)
{
    TFormUpdateVerarbeitung f(kontext, testKette(false));
    // The script writes its file only after the pause, so the file can be there right after the
    // call only if the call waited. Its relative path also shows which working directory the
    // program was given.
    werkzeug("langsam", "#!/bin/sh\nsleep 0.1\necho fertig > fertig.txt\n");
    EXPECT_EQ(f.StarteAnwendungUndWarte(prog + "langsam", {}), 0);
    EXPECT_TRUE(QFile::exists(prog + "fertig.txt")); // waited for it, in the program folder
    // 0 means that no process of that name is running, which also confirms that the started script
    // has ended.
    EXPECT_EQ(TFormUpdateVerarbeitung::GetProcessID("langsam"), 0);
    EXPECT_THROW(f.StarteAnwendungUndWarte(prog + "fehlt", {}), std::runtime_error);
    // the test itself is a running process
    EXPECT_EQ(TFormUpdateVerarbeitung::GetProcessID("DBADMIN_UPDATE_TEST"), QCoreApplication::applicationPid());
}

TEST_F(Driver, FensterZeigtStatusUndFortschritt)
{
    TFormUpdateVerarbeitung f(kontext, testKette(false));
    EXPECT_EQ(f.size(), QSize(431, 319));
    EXPECT_EQ(f.LabelMeldung->text(), "Programm wird gestartet...");
    EXPECT_EQ(f.windowTitle(), "Notwendige Update's an der Datenbank durchführen...");
    // the cycling bar: 20, 40, ..., 280, 20
    f.FortschrittSetzen(300, 0, dbadmin::FortschrittText::Keiner);
    // Fourteen ticks of 20 each bring the bar from 0 to 280. The next tick starts again at 20, so
    // 300 is never shown.
    for (int i = 0; i < 14; ++i)
        f.Timer1Timer();
    EXPECT_EQ(f.JvSpecialProgress1->value(), 280);
    f.Timer1Timer();
    EXPECT_EQ(f.JvSpecialProgress1->value(), 20);

    // what a person sees while the backup runs
    f.LabelMeldung->setText("Updates durchführen für Version: 5.00.044");
    f.FortschrittSetzen(300, 120, dbadmin::FortschrittText::Caption, "Datenbank wird gesichert...");
    f.show();
    // The pixel positions below are window coordinates and hold for a device pixel ratio of 1; a
    // scaled display would shift them.
    const QImage bild = f.grab().toImage();
    EXPECT_EQ(bild.pixelColor(2, 100), kontext.layout.rahmenFarbe); // frame line at the left
    EXPECT_EQ(bild.pixelColor(200, 150).rgb(), QColor(Qt::white).rgb());
    // the top band shows the window's own picture when the layout names no file
    ASSERT_TRUE(kontext.layout.fileTopImage.isEmpty());
    EXPECT_FALSE(f.ImageTop->pixmap().isNull());
    EXPECT_NE(bild.pixelColor(200, 30).rgb(), QColor(Qt::white).rgb());
    // The picture is written only on request through the environment variable, so a normal run
    // leaves no file here.
    if (qEnvironmentVariableIsSet("VELMARO_GRAB_DIR"))
        bild.save(qEnvironmentVariable("VELMARO_GRAB_DIR") + "/FormUpdateVerarbeitung.png");
}

// the status line and the bar as the window shows them while a step's script runs
TEST_F(Driver, FensterZeigtDenLaufendenSchritt)
{
    versionSetzen(*c, "5.00.043");
    kontext.sicherungVorUpdate = false;
    // These locals are filled by the step routine, which captures them by reference. That works
    // because the routine runs inside VersionPruefen(), while they still exist.
    QString status;
    int position = -1;
    QImage bild;
    std::vector<UpdateSchritt> s;
    s.push_back({ "2.00.000.0", SchrittArt::Routine, {} });
    s.push_back({ "5.00.043", SchrittArt::Routine, {} });
    s.push_back({ "5.00.044", SchrittArt::Routine, [&](dbadmin::UpdateVerarbeitung& v) {
                     return v.SchrittRahmen("5.00.044", [&] {
                         v.SkriptTextAusfuehren("insert into BAS_CUSTOMERS (ID) values (72);\nCOMMIT WORK;\n",
                             "Skript wird ausgeführt...");
                         // The routine receives the general type, but this test needs the window's
                         // label and bar. The cast to a reference throws if the driver was run
                         // without the window.
                         auto& f = dynamic_cast<TFormUpdateVerarbeitung&>(v);
                         // Sets a known position after the script has run, so the checks don't
                         // depend on where the script left the bar.
                         v.FortschrittSetzen(300, 180, dbadmin::FortschrittText::Caption, "Skript wird ausgeführt...");
                         status = f.LabelMeldung->text();
                         position = f.JvSpecialProgress1->value();
                         // The window is reachable only from inside the step, so text, position
                         // and picture are copied out now and checked after the run.
                         bild = f.grab().toImage();
                     });
                 } });
    s.push_back({ "6.00.000", SchrittArt::Routine,
        [](dbadmin::UpdateVerarbeitung& v) { return v.SchrittRahmen("6.00.000", [] {}); } });
    const UpdateKette kette(std::move(s));
    MessageScript m;
    m.expect(Zustimmung, ui::Yes);
    EXPECT_TRUE(dbadmin::VersionPruefen(kontext, kette));
    EXPECT_EQ(status, "Updates durchführen für Version: 5.00.044");
    EXPECT_EQ(position, 180);
    ASSERT_FALSE(bild.isNull());
    // the bar is filled up to 180 of 300 from the left
    EXPECT_NE(bild.pixelColor(60, 210).rgb(), QColor(Qt::white).rgb());
    const QString ausgabe = testAusgabeOrdner("dbadmin");
    EXPECT_TRUE(bild.save(ausgabe + "/FormUpdateVerarbeitung_Schritt.png"));
}

// The same chain without a window: the status lines reach the caller, nothing is drawn.
class OhneFenster : public dbadmin::UpdateVerarbeitung
{
public:
    using UpdateVerarbeitung::UpdateVerarbeitung;
    ui::Button Meldung(const ui::MessageRequest& r) override
    {
        meldungen << r.text;
        // Consent must be answered with Yes or the update would not start. Other messages only
        // need to be acknowledged, so nothing waits for input.
        return r.text.contains("ist erforderlich.") ? ui::Yes : ui::Ok;
    }
    void StatusMeldung(const QString& text) override { status << text; }
    QStringList meldungen, status;
};

TEST_F(Driver, LaeuftOhneFenster)
{
    versionSetzen(*c, "5.00.043");
    kontext.sicherungVorUpdate = false;
    // Both outcomes run on the same database, so the version is set back at the start of each pass
    // and the rows are removed at its end.
    for (const bool scheitert : { false, true }) {
        SCOPED_TRACE(scheitert);
        versionSetzen(*c, "5.00.043");
        const UpdateKette kette = testKette(scheitert);
        OhneFenster v(kontext, kette);
        // Runs the update directly on the object instead of through VersionPruefen(), which would
        // bring up the window.
        EXPECT_EQ(v.Ausfuehren(), !scheitert);
        EXPECT_TRUE(v.status.contains("Updates durchführen für Version: 5.00.044"));
        // With no backup, the failing pass stops at the last completed step, 5.00.044; the other
        // reaches the end of the chain.
        EXPECT_EQ(version(), scheitert ? "5.00.044" : "6.00.000");
        if (scheitert) {
            EXPECT_TRUE(v.meldungen.join("\n").contains("NO_SUCH_TABLE"));
        }
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        // Both passes insert row 70 and the first also leaves 71, so the rows must go before the
        // next pass inserts the same IDs again.
        ausfuehren(*c, "delete from BAS_CUSTOMERS where ID in (70, 71)");
    }
}

} // namespace
