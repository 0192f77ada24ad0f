/*
 * Exercises writing, listing, checking and unpacking of the backup archive. A temporary folder
 * filled like that of a backup run goes through SchreibeArchiv and is read back by unzip and
 * zipinfo, where unzip is installed, and by LeseArchivEintraege and EntpackeArchiv. Further tests
 * cancel a write, damage the compressed bytes or unpack archives made with Python's zipfile, and
 * look at the result on disk as well as at the returned value. Entry names are listed with
 * backslashes while unpacked files have slashes, so whole folders are compared through filesUnder.
 */
#include "tools/common/uBackupArchive.h"

#include "testing/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tools;
using testing_support::TempDir;

namespace {

QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// Returns relative paths in sorted order, because QDirIterator promises none and two folders are
// compared with ==. It lists files only: an empty folder does not show up and needs a check of its
// own.
QStringList filesUnder(const QString& root)
{
    QStringList out;
    // Hidden and System bring in dot files and special files, so that a stray temporary file is
    // noticed too.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// An installation's temporary folder as the backup run fills it.
void fillRunFolder(const TempDir& t)
{
    t.writeFile("velmaro.ini", "[Database 0]\nDBName=Firma\n");
    t.writeFile("Settings/grid.ini", "[x]\ny=1\n");
    t.writeFile("Reports/0/Rechnung.rtm", std::string(20000, 'r'));
    t.writeFile("Reports/1/Lieferschein.rtm", "lief");
    // Random bytes hardly compress, so FIRMA.bak takes up about 300000 bytes in the archive as
    // well. The damage test relies on this when it changes bytes 200 places behind the entry's
    // name.
    std::string random(300000, '\0');
    for (char& c : random)
        c = static_cast<char>(QRandomGenerator::global()->generate());
    t.writeFile("DB/0/FIRMA.bak", random);
    // The endings .PNG and .gz belong to the files that are stored without compression; the upper
    // case here shows that the ending is matched whatever its case.
    t.writeFile("Zeichnungen/Logo.PNG", random.substr(0, 5000));
    t.writeFile("Dokumente/Brief Müller.gz", random.substr(0, 4000));
    t.writeFile("Dokumente/notiz.txt", std::string(10000, 'n'));
    // A folder without files must survive the round trip as an entry of its own.
    std::filesystem::create_directories(t / "Archiv/leer");
}

// Error output is merged into the returned text, so a failed expectation can print everything the
// program said.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAll());
}

} // namespace

TEST(BackupArchive, NamesAndStoredList)
{
    EXPECT_EQ(ArchivName("Velmaro"), "Datensicherung Velmaro.qvb");
    struct Case
    {
        const char* name;
        bool stored;
    };
    // Only the last ending counts: "x.tar.gz" is stored because of "gz", while "gzip" has no
    // ending and "f.pngx" merely starts like a listed one.
    const Case cases[] = { { "a.png", true }, { "A.ZIP", true }, { "x.tar.gz", true }, { "b.jar", true },
        { "c.z", true }, { "d.rtm", false }, { "e.bak", false }, { "gzip", false }, { "f.pngx", false } };
    for (const auto& c : cases)
        EXPECT_EQ(OhneKompression(c.name), c.stored) << c.name;
    TINIEntry e;
    e.DatabaseCompletePath = "/srv/db/FIRMA1.GDB";
    // The backup takes the database's base name with a new ending, so FIRMA1.GDB becomes
    // FIRMA1.bak in UPDBCK.
    EXPECT_EQ(UpdateSicherungsDatei("/opt/velmaro", e), "/opt/velmaro/UPDBCK/FIRMA1.bak");
}

// Written archive read back by outside readers and by the restore side.
TEST(BackupArchive, WriteAndUnpackRoundTrip)
{
    TempDir t("btemp"), out("bout"), back("bback");
    fillRunFolder(t);
    const QString archive = q(out / "Datensicherung Velmaro.qvb");
    qint64 total = 0;
    QStringList seen;
    TArchivFortschritt progress;
    progress.onTotal = [&](qint64 n) { total = n; };
    progress.onFile = [&](const QString& name, qint64) { seen << name; };
    QString error;
    ASSERT_TRUE(SchreibeArchiv(q(t.path()), archive, &error, progress)) << error.toStdString();
    // FIRMA.bak alone has 300000 bytes and the other seven files add about 39000, so a total at or
    // below 300000 would mean that files were left out.
    EXPECT_GT(total, 300000);
    // The eight files written by fillRunFolder; the empty folder Archiv/leer is not reported
    // through onFile.
    EXPECT_EQ(seen.size(), 8);

    if (!QStandardPaths::findExecutable("unzip").isEmpty()) {
        int code = -1;
        const QString test = run("unzip", { "-t", archive }, &code);
        EXPECT_EQ(code, 0) << test.toStdString();
        // The verbose listing describes each entry in a block of its own and names the compression
        // method in words, which the checks below search for.
        const QString info = run("zipinfo", { "-v", archive });
        // Per entry: the stored ones and the maximum-deflated ones.
        const QStringList blocks = info.split("Central directory entry #");
        int storedSeen = 0, maxSeen = 0;
        for (const QString& b : blocks) {
            // The match stops before the "ü", so it does not depend on how zipinfo prints that
            // letter.
            if (b.contains("Logo.PNG") || b.contains("Brief M")) {
                EXPECT_TRUE(b.contains("none (stored)")) << b.toStdString();
                ++storedSeen;
            } else if (b.contains("Rechnung.rtm") || b.contains("FIRMA.bak") || b.contains("notiz.txt")) {
                EXPECT_TRUE(b.contains("maximum")) << b.toStdString();
                ++maxSeen;
            }
        }
        // Without these counts the loop would also pass if no block matched, for instance after a
        // change in zipinfo's layout.
        EXPECT_EQ(storedSeen, 2);
        EXPECT_EQ(maxSeen, 3);
    }

    QStringList names;
    ASSERT_TRUE(LeseArchivEintraege(archive, &names, &error));
    EXPECT_TRUE(names.contains("velmaro.ini"));
    EXPECT_TRUE(names.contains("DB\\0\\FIRMA.bak"));
    EXPECT_TRUE(names.contains("Archiv\\leer\\"));
    // The entry is called "velmaro.ini", so finding it under the upper-case name shows that case
    // is ignored.
    EXPECT_EQ(PruefeArchiv(names, "VELMARO.INI"), TArchivPruefung::Gueltig);

    // An empty selection function means that everything is unpacked.
    ASSERT_TRUE(EntpackeArchiv(archive, q(back.path()), {}, &error)) << error.toStdString();
    EXPECT_EQ(filesUnder(q(back.path())), filesUnder(q(t.path())));
    EXPECT_EQ(TempDir::readFile(back / "DB/0/FIRMA.bak"), TempDir::readFile(t / "DB/0/FIRMA.bak"));
    // filesUnder cannot see an empty folder, so the comparison above would not notice if it were
    // missing.
    EXPECT_TRUE(QFileInfo(q(back / "Archiv/leer")).isDir());

    // A selection unpacks only what it accepts.
    TempDir part("bpart");
    // The function is asked by entry name. Reports/1/Lieferschein.rtm is the only file of client
    // 1, and velmaro.ini belongs to no client, so it has to be accepted by name.
    ASSERT_TRUE(EntpackeArchiv(
        archive, q(part.path()), [](const QString& n) { return ArchivMandant(n) == 1 || n == "velmaro.ini"; }, &error));
    EXPECT_EQ(filesUnder(q(part.path())), QStringList({ "Reports/1/Lieferschein.rtm", "velmaro.ini" }));
}

TEST(BackupArchive, CancelAndDamageLeaveNothingBehind)
{
    TempDir t("btemp"), out("bout"), back("bback");
    fillRunFolder(t);
    const QString archive = q(out / "a.qvb");
    QFile::copy(q(t / "velmaro.ini"), archive); // an older archive of the same name
    TArchivFortschritt cancel;
    // Returning false from onBytes cancels the run, here at the first report.
    cancel.onBytes = [](qint64, qint64) { return false; };
    QString error;
    EXPECT_FALSE(SchreibeArchiv(q(t.path()), archive, &error, cancel));
    // the older archive stays as it was, and nothing of the new one is left beside it
    EXPECT_EQ(TempDir::readFile(out / "a.qvb"), TempDir::readFile(t / "velmaro.ini"));
    // Hidden files are listed too, so a partly written file with a leading dot would also be
    // found.
    EXPECT_EQ(QDir(q(out.path())).entryList(QDir::Files | QDir::Hidden), QStringList { "a.qvb" });

    ASSERT_TRUE(SchreibeArchiv(q(t.path()), archive, &error));
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    // In a zip file the entry's name stands in the local header directly before its data, and the
    // directory at the end repeats it. The first match is therefore the local one, and 200 bytes
    // further on lies well inside the 300000 bytes of data.
    const qsizetype at = data.indexOf("FIRMA.bak") + 200; // inside the compressed data
    // XOR with a value other than zero changes each of the 64 bytes, and the length stays the
    // same, so the archive's directory still points to the right places and only the content is
    // wrong.
    for (qsizetype i = at; i < at + 64; ++i)
        data[i] = static_cast<char>(data[i] ^ 0x5a);
    f.seek(0);
    f.write(data);
    f.close();
    EXPECT_FALSE(EntpackeArchiv(archive, q(back.path()), {}, &error));
    EXPECT_FALSE(error.isEmpty());

    QStringList names;
    EXPECT_FALSE(LeseArchivEintraege(q(out / "missing.qvb"), &names, &error));
}

TEST(BackupArchive, ValidityAndGroups)
{
    // An archive without entries has a result of its own, apart from one that has entries but no
    // settings file.
    EXPECT_EQ(PruefeArchiv({}, "velmaro.ini"), TArchivPruefung::KeineEintraege);
    EXPECT_EQ(PruefeArchiv({ "Settings\\a.ini" }, "velmaro.ini"), TArchivPruefung::KeineEinstellungsdatei);
    EXPECT_EQ(PruefeArchiv({ "x", "Velmaro.INI" }, "velmaro.ini"), TArchivPruefung::Gueltig);

    TArchivOrdner f;
    f.settingsFileName = "velmaro.ini";
    // The configured paths mix Windows and Unix forms, with and without a closing separator. An
    // entry carries only the last folder name, so "C:\Daten\Dokumente\" has to match
    // "Dokumente\a.pdf".
    f.PathReports = "C:\\Velmaro\\Vorlagen";
    f.PathImages = "/srv/Bilder/";
    f.PathDocuments = "C:\\Daten\\Dokumente\\";
    f.PathArchive = "/srv/daten/Archiv";
    struct Case
    {
        const char* name;
        TArchivGruppe group;
        int client;
    };
    // A client number is read below the template and database folders only: "ARCHIV\2024\r.pdf"
    // gives -1 although its second part is a number. Both separators and either case are accepted.
    const Case cases[] = {
        { "VELMARO.ini", TArchivGruppe::Einstellungsdatei, -1 },
        { "reports\\0\\Rechnung.rtm", TArchivGruppe::Vorlagen, 0 },
        { "Reports/1/x.rtm", TArchivGruppe::Vorlagen, 1 },
        { "Settings\\grid.ini", TArchivGruppe::Einstellungen, -1 },
        { "Dokumente\\a.pdf", TArchivGruppe::Dokumente, -1 },
        { "ARCHIV\\2024\\r.pdf", TArchivGruppe::Rechnungsarchiv, -1 },
        { "DB\\1\\FIRMA.bak", TArchivGruppe::Datenbank, 1 },
        // templates and drawings are written under fixed names, whatever their folders are called
        { "Vorlagen\\0\\Brief.rtm", TArchivGruppe::Vorlagen, 0 },
        { "Zeichnungen\\a.png", TArchivGruppe::Zeichnungen, -1 },
        { "Bilder\\a.png", TArchivGruppe::Zeichnungen, -1 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArchivGruppe(c.name, f), c.group) << c.name;
        EXPECT_EQ(ArchivMandant(c.name), c.client) << c.name;
    }
}

// Archives made by another writer with names that point outside the target, and a link.
TEST(BackupArchive, HostileArchivesAreRefused)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 missing";
    TempDir root("bhostile");
    // One archive per hostile name, all made in one run of the other writer.
    const char* script = R"(
import os, sys, zipfile, stat
folder = sys.argv[1]
for i, kind in enumerate(sys.argv[2:]):
    with zipfile.ZipFile(os.path.join(folder, 'h%d.zip' % i), 'w') as z:
        z.writestr('velmaro.ini', '[x]\n')
        if kind == 'link':
            info = zipfile.ZipInfo('Settings/link')
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, '/etc')
            z.writestr('Settings/link/passwd', 'x')
        else:
            z.writestr(kind, 'owned')
)";
    // The names climb out directly, by absolute path, after first descending, with a backslash and
    // with a drive letter. "link" is not a name but makes the script write a symbolic link to
    // /etc, followed by a file below that link.
    const QStringList names = { "../x", "/abs/x", "a/../../x", "..\\x", "C:\\x", "link" };
    std::filesystem::create_directories(root / "zips");
    int code = -1;
    const QString out = run(python, QStringList({ "-c", script, q(root / "zips") }) + names, &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    // Taken after the archives were made, so the list holds exactly h0.zip to h5.zip. The target T
    // lies in the same root, which lets one comparison cover files inside T and beside it.
    const QStringList made = filesUnder(q(root.path()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString archive = q(root / ("zips/h" + std::to_string(i) + ".zip"));
        // Each archive starts with an empty target. As each one also holds a harmless velmaro.ini
        // as its first entry, the unchanged list below means that not even this file may remain.
        std::filesystem::remove_all(root / "T");
        std::filesystem::create_directories(root / "T");
        QString error;
        EXPECT_FALSE(EntpackeArchiv(archive, q(root / "T"), {}, &error)) << names[i].toStdString();
        EXPECT_FALSE(error.isEmpty()) << names[i].toStdString();
        // nothing written at all, inside or outside the target
        EXPECT_EQ(filesUnder(q(root.path())), made) << names[i].toStdString();
    }
    // This path lies outside the root folder, where the comparison in the loop cannot see it.
    EXPECT_FALSE(QFileInfo::exists("/abs/x"));
}
