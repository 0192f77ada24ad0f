// The restore tool with an archive of another installation, on a medium that fills up.
#include "platform/ui/testing/MessageScript.h"
#include "tools/common/testing/InstallationFixture.h"
#include "tools/common/testing/KleinerDatentraeger.h"
#include "tools/common/testing/ToolsUiTest.h"
#include "tools/pellwick/tests/PellwickFenster.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>

using namespace tools_test;

namespace {

// A program folder with a settings file that names no data folders and no client databases.
QString leereInstallation(const QString& folder)
{
    QDir().mkpath(folder);
    for (const auto& [name, text] :
        { std::pair { "velmaro", "" }, std::pair { "qvc.dll", "[LAYOUT]\nAPPNAME_SHORT=Velmaro\n" },
            std::pair { "velmaro.ini", "[Database Server]\nProgramUser=SYSDBA\n" } }) {
        QFile f(folder + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    return folder;
}

} // namespace

// The archive names folders and database files of the installation it came from; on this
// machine those places hold other things. The restore writes into the installation only, on
// a medium that holds it, and also when the medium fills up during the restore.
TEST(PellwickFremdesArchiv, ArchivedPathsAreNeverTargets)
{
    KleinerDatentraeger medium(48);
    if (!medium.why().empty())
        GTEST_SKIP() << medium.why();
    Installation quelle("pellwickfremd");
    quelle.datenbankenAnlegen();
    testing_support::TempDir sicherung("pellwickfremdbak");
    const Lauf r = starte(programm("SAVROW"), { "A", q(sicherung.path()), "true", "true", "false" }, quelle.pfad());
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    const auto zeilen0 = zeilenIn(quelle.db0), zeilen1 = zeilenIn(quelle.db1);
    ASSERT_FALSE(zeilen1.isEmpty());
    const auto dokumente = dateienUnter(quelle.pfad() + "/Daten/Dokumente");
    const auto rechnungen = dateienUnter(quelle.pfad() + "/Daten/Archiv");
    // here the archived database path is a text file, and the archived data folders are gone
    schreibe(quelle.home / "Datenbanken/MeineFirma.fdb", "nur ein Text");
    ASSERT_TRUE(QDir(quelle.pfad() + "/Daten").removeRecursively());
    const auto vorher = dateienUnter(quelle.pfad());

    const QString ziel = leereInstallation(medium.pfad() + "/Velmaro");
    {
        ProgrammOrdner programm(ziel);
        pellwick::TfrmMain w;
        w.show();
        oeffne(w, q(sicherung.path()));
        ASSERT_TRUE(w.RzGroupBox1->isVisible());
        w.MarkAllCheckBoxes();
        ui::test::MessageScript messages;
        messages.expect("Die Datenwiederherstellung wurde erfolgreich durchgeführt.", ui::Ok);
        LogFenster log;
        ui::test::click(w.btnBackup);
        EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
    }
    EXPECT_EQ(dateienUnter(quelle.pfad()), vorher);
    EXPECT_FALSE(QFileInfo::exists(quelle.pfad() + "/Daten"));
    EXPECT_EQ(dateienUnter(ziel + "/Dokumente"), dokumente);
    EXPECT_EQ(dateienUnter(ziel + "/Archiv"), rechnungen);
    EXPECT_EQ(dateienUnter(ziel + "/Reports"), dateienUnter(quelle.pfad() + "/Reports"));
    const QString ini = ziel + "/velmaro.ini";
    EXPECT_EQ(ReadINI(ini, "Database 0", "DatabasePath"), ziel + "/Datenbanken/Beispieldaten.fdb");
    EXPECT_EQ(ReadINI(ini, "Database 1", "DatabasePath"), ziel + "/Datenbanken/MeineFirma.fdb");
    EXPECT_EQ(ReadINI(ini, "Database 1", "DBName"), "Meine Firma");
    EXPECT_EQ(ReadINI(ini, "Database 1", "ServerType"), "LOCAL");
    EXPECT_EQ(zeilenIn(ziel + "/Datenbanken/Beispieldaten.fdb"), zeilen0);
    EXPECT_EQ(zeilenIn(ziel + "/Datenbanken/MeineFirma.fdb"), zeilen1);
    EXPECT_TRUE(tempReste(ziel).isEmpty());

    // the medium fills up while the database is made: it is reported, nothing is registered,
    // nothing is left of it, and still nothing is written outside the installation
    qint64 sicherungsGroesse = 0;
    for (const QString& line :
        starte("unzip", { "-l", q(sicherung.path()) + "/Datensicherung Velmaro.qvb" }).output.split('\n'))
        if (line.endsWith("DB/0/Beispieldaten.bak"))
            sicherungsGroesse = line.simplified().section(' ', 0, 0).toLongLong();
    const qint64 datenbankGroesse = QFileInfo(ziel + "/Datenbanken/Beispieldaten.fdb").size();
    ASSERT_GT(sicherungsGroesse, 0);
    const QString voll = leereInstallation(medium.pfad() + "/Voll");
    ASSERT_TRUE(medium.fuellen(sicherungsGroesse + datenbankGroesse / 2));
    {
        ProgrammOrdner programm(voll);
        pellwick::TfrmMain w;
        w.show();
        oeffne(w, q(sicherung.path()));
        ASSERT_TRUE(w.RzGroupBox1->isVisible());
        w.UnmarkAllCheckBoxes();
        w.RzCheckBoxMandant1->setChecked(true);
        ui::test::MessageScript messages;
        messages.expect("Während der Datenwiederherstellung sind Fehler aufgetreten.", ui::Ok);
        LogFenster log;
        ui::test::click(w.btnBackup);
        EXPECT_TRUE(log.lines.contains("Die Datenbank Beispieldaten.fdb (MANDANT 0) konnte nicht erzeugt werden"))
            << log.lines.join('\n').toStdString();
    }
    EXPECT_EQ(QDir(voll + "/Datenbanken").entryList(QDir::Files | QDir::Hidden), QStringList {});
    EXPECT_EQ(ReadINI(voll + "/velmaro.ini", "Database 0", "DBName"), "");
    EXPECT_TRUE(tempReste(voll).isEmpty());
    EXPECT_EQ(dateienUnter(quelle.pfad()), vorher);
}
