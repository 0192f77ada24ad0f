// The backup tool on a medium that fills up: the program folder where a run gathers the
// files, or the folder that receives the archive.
#include "tools/common/testing/InstallationFixture.h"
#include "tools/common/testing/KleinerDatentraeger.h"
#include "tools/common/testing/ToolsUiTest.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace tools_test;

namespace {

// The one run log a run saved into folder.
QString gespeichertesProtokoll(const QString& folder)
{
    const QStringList files = QDir(folder).entryList({ "qvb*.log" }, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : QString::fromUtf8(inhalt(folder + "/" + files.first()));
}

} // namespace

// The new archive does not fit beside the old one, nor alone: the old archive stays as it was.
TEST(SavrowVollerDatentraeger, TheLastArchiveStaysWhenTheNewOneDoesNotFit)
{
    KleinerDatentraeger medium(24);
    if (!medium.why().empty())
        GTEST_SKIP() << medium.why();
    Installation quelle("savrowfull");
    quelle.datenbankenAnlegen();
    testing_support::TempDir logs("savrowlogs");
    const QString ziel = medium.pfad() + "/Sicherung";
    const QString archiv = ziel + "/Datensicherung Velmaro.qvb";
    const QStringList args { "A", ziel, "true", "false", "true", q(logs.path()) };
    const Lauf erste = starte(programm("SAVROW"), args, quelle.pfad());
    ASSERT_EQ(erste.code, 0) << erste.output.toStdString();
    // the new archive took its name; nothing else is left beside it
    EXPECT_EQ(QDir(ziel).entryList(QDir::Files | QDir::Hidden), QStringList { "Datensicherung Velmaro.qvb" });
    const QByteArray alt = inhalt(archiv);
    ASSERT_FALSE(alt.isEmpty());

    // documents larger than the whole medium
    zufallsDatei(quelle.pfad() + "/Daten/Dokumente/Scan.bin", 32 << 20);
    const Lauf voll = starte(programm("SAVROW"), args, quelle.pfad());
    EXPECT_NE(voll.code, 0);
    EXPECT_EQ(inhalt(archiv), alt);
    EXPECT_EQ(starte("unzip", { "-tq", archiv }).code, 0);
    EXPECT_EQ(QDir(ziel).entryList(QDir::Files | QDir::Hidden), QStringList { "Datensicherung Velmaro.qvb" });
    const QString log = gespeichertesProtokoll(q(logs.path()));
    EXPECT_TRUE(log.contains("Die Dateien konnten nicht komprimiert werden")) << log.toStdString();
    EXPECT_TRUE(tempReste(quelle.pfad()).isEmpty());

    // once it fits again, the new archive replaces the old one
    QFile::remove(quelle.pfad() + "/Daten/Dokumente/Scan.bin");
    schreibe(quelle.home / "Daten/Dokumente/Neu.txt", "neu");
    ASSERT_EQ(starte(programm("SAVROW"), args, quelle.pfad()).code, 0);
    EXPECT_TRUE(eintraegeVon(archiv).contains("Dokumente/Neu.txt"));
    EXPECT_EQ(QDir(ziel).entryList(QDir::Files | QDir::Hidden), QStringList { "Datensicherung Velmaro.qvb" });
}

// The program folder, where the run gathers the files, fills up: in the copy step, or in the
// database step. The run ends there and the archive of the last run stays.
TEST(SavrowVollerDatentraeger, AFailedStepEndsTheRunBeforeTheArchive)
{
    KleinerDatentraeger medium(40);
    if (!medium.why().empty())
        GTEST_SKIP() << medium.why();
    Installation quelle("savrowdata");
    quelle.datenbankenAnlegen();
    // the program folder on the medium; data folders and databases stay where they are
    const QString ordner = medium.pfad() + "/Velmaro";
    QDir().mkpath(ordner + "/Settings");
    for (const char* file : { "velmaro", "qvc.dll", "velmaro.ini", "Settings/grid.ini" })
        ASSERT_TRUE(QFile::copy(quelle.pfad() + "/" + file, ordner + "/" + file)) << file;
    testing_support::TempDir out("savrowout"), logs("savrowlogs");
    const QString archiv = q(out.path()) + "/Datensicherung Velmaro.qvb";
    auto sichere = [&](const char* dokumente) {
        return starte(programm("SAVROW"), { "A", q(out.path()), dokumente, "false", "true", q(logs.path()) }, ordner);
    };
    const Lauf erste = sichere("true");
    ASSERT_EQ(erste.code, 0) << erste.output.toStdString();
    const QByteArray alt = inhalt(archiv);
    ASSERT_FALSE(alt.isEmpty());
    // the smaller database backup, for the room the second case leaves
    qint64 kleinsteSicherung = -1;
    for (const QString& line : starte("unzip", { "-l", archiv }).output.split('\n'))
        if (line.contains("DB/") && line.endsWith(".bak")) {
            const qint64 size = line.simplified().section(' ', 0, 0).toLongLong();
            kleinsteSicherung = kleinsteSicherung < 0 ? size : std::min(kleinsteSicherung, size);
        }
    ASSERT_GT(kleinsteSicherung, 200 << 10);

    struct Case
    {
        const char* name;
        const char* dokumente;
        std::function<void()> fuellen;
        const char* meldung;
    };
    const Case cases[] = {
        { "copy", "true", [&] { zufallsDatei(quelle.pfad() + "/Daten/Dokumente/Scan.bin", medium.frei() + (1 << 20)); },
            "Das Kopieren einer Datei ist fehlgeschlagen." },
        { "database", "false", [&] { ASSERT_TRUE(medium.fuellen(kleinsteSicherung / 2)); },
            "konnte nicht gesichert werden" },
    };
    for (const Case& c : cases) {
        for (const QString& f : QDir(q(logs.path())).entryList(QDir::Files))
            QFile::remove(q(logs.path()) + "/" + f);
        c.fuellen();
        const Lauf r = sichere(c.dokumente);
        EXPECT_NE(r.code, 0) << c.name;
        EXPECT_EQ(inhalt(archiv), alt) << c.name;
        const QString log = gespeichertesProtokoll(q(logs.path()));
        EXPECT_TRUE(log.contains(c.meldung)) << c.name << "\n" << log.toStdString();
        if (std::string(c.name) == "copy") {
            EXPECT_TRUE(log.contains("(Errorcode: 28)")) << log.toStdString();
        }
        EXPECT_TRUE(log.contains("Das Backup wurde nicht ausgeführt.")) << c.name;
        EXPECT_FALSE(log.contains("Schritt 3")) << c.name;
        EXPECT_TRUE(tempReste(ordner).isEmpty()) << c.name;
        QFile::remove(quelle.pfad() + "/Daten/Dokumente/Scan.bin");
    }
}
