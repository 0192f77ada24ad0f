// The online update's machinery against a local update server on 127.0.0.1: the signed
// control file, package checks and unpacking, installing with the replaced files kept.
#include "platform/update/Download.h"
#include "platform/update/Installation.h"
#include "platform/update/Paket.h"
#include "platform/update/Steuerdatei.h"
#include "platform/update/testing/UpdateTestServer.h"
#include "testing/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace update;
using update::test::archiv;
using update::test::Eintrag;
using update::test::programmStarten;
using update::test::UpdateTestServer;

namespace {

QMap<QString, QByteArray> abbild(const QString& ordner)
{
    return update::test::ordnerAbbild(ordner);
}

// ASSERT_TRUE leaves only this helper: a failed write marks the test as failed, but the test
// itself runs on.
void schreibe(const QString& pfad, const QByteArray& inhalt)
{
    ASSERT_TRUE(update::test::dateiSchreiben(pfad, inhalt));
}

// a fake program folder: the program, a library, a template and a settings file
void programmOrdnerAnlegen(const QString& ordner)
{
    schreibe(ordner + QStringLiteral("/bin/velmaro"), "altes Programm\n");
    schreibe(ordner + QStringLiteral("/lib/libx.so"), "alte Bibliothek\n");
    schreibe(ordner + QStringLiteral("/Templates/Rechnung.rtm"), "alte Vorlage\n");
    // No standard package contains this file, so it shows that an update leaves files it does not
    // list alone.
    schreibe(ordner + QStringLiteral("/velmaro.ini"), "[ONLINE_UPDATE]\nSTARTUP=2\n");
}

// Gives each test its own temporary folder with a key pair and server under release and a fake
// program under programm. Nothing is published yet: a test adjusts the server's fields and then
// calls veroeffentlichen. server is declared after tmp, so it is destroyed before its folder is
// deleted.
class UpdateTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    std::unique_ptr<UpdateTestServer> server;
    QString prog, staging;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        server = std::make_unique<UpdateTestServer>(tmp.filePath(QStringLiteral("release")));
        server->standardPakete();
        prog = tmp.filePath(QStringLiteral("programm"));
        programmOrdnerAnlegen(prog);
        // Staging lies inside the program folder, so staged files show up in abbild(prog) until
        // they are installed or removed. updateAnwendenBefehl refuses a different folder.
        staging = QDir(prog).filePath(QString::fromLatin1(StagingOrdnerName));
    }

    // the control file as the wizard gets it: fetched, signature checked, read
    bool steuerdateiHolen(Steuerdatei& s)
    {
        const QUrl url(server->infUrl());
        const DownloadErgebnis inf = herunterladen(url);
        const DownloadErgebnis sig = herunterladen(QUrl(url.toString() + QStringLiteral(".sig")));
        // The order matters: the text is parsed only after its signature held for the very bytes
        // received. url serves as the basis for the relative package addresses.
        return inf.ok && sig.ok && signaturGueltig(inf.daten, sig.daten, server->publicKey())
            && steuerdateiLesen(inf.daten, url, s);
    }

    // every package into the staging folder; the first failure's result
    PaketErgebnis allesBereitstellen(const Steuerdatei& s, const Fortschritt& f = {})
    {
        QStringList alle;
        for (const UpdateDatei& d : s.dateien) {
            QStringList dateien;
            QString fehler;
            const PaketErgebnis r = paketBereitstellen(d, staging, dateien, fehler, f);
            if (r != PaketErgebnis::Ok) {
                // The failed package has cleaned up after itself, but packages staged before it
                // are still there, so the whole folder goes.
                QDir(staging).removeRecursively();
                return r;
            }
            alle << dateien;
        }
        // Written once after the last package, so that the list names the files of all of them in
        // package order.
        EXPECT_TRUE(stagingListeSchreiben(staging, alle));
        return PaketErgebnis::Ok;
    }
};

TEST_F(UpdateTest, TheSignatureHoldsOnlyForTheSignedTextUnderTheProgramsKey)
{
    const QByteArray inf = server->veroeffentlichen();
    QFile s(QDir(server->ordner()).filePath(QStringLiteral("Update.INF.sig")));
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    const QByteArray sig = s.readAll();
    QByteArray fremdPk, fremdSk;
    // A libsodium secret key begins with the 32-byte seed it was made from, which is why left(32)
    // can stand in for the whole key below. Ed25519 signing is deterministic, so both signatures
    // are equal byte for byte.
    schluesselpaarErzeugen(fremdPk, fremdSk);
    QByteArray geaendert = inf;
    // One digit changes and the length stays the same, so only the signature can tell the texts
    // apart.
    geaendert.replace("11.0.3.0", "11.0.4.0");
    struct Fall
    {
        const char* was;
        QByteArray text, sig, pk;
        bool gueltig;
    } faelle[] = {
        { "signed as served", inf, sig, server->publicKey(), true },
        { "altered after signing", geaendert, sig, server->publicKey(), false },
        { "signed by another key", inf, signieren(inf, fremdSk), server->publicKey(), false },
        { "checked with another key", inf, sig, fremdPk, false },
        { "signature cut short", inf, sig.left(63), server->publicKey(), false },
        { "no signature", inf, {}, server->publicKey(), false },
        { "no key", inf, sig, {}, false },
    };
    // The cut, missing signature and missing key cases end at the length check; the altered text
    // and the two foreign keys reach the Ed25519 check itself.
    for (const Fall& f : faelle)
        EXPECT_EQ(signaturGueltig(f.text, f.sig, f.pk), f.gueltig) << f.was;
    // a 32-byte seed signs like its secret key
    EXPECT_EQ(signieren(inf, fremdSk.left(32)), signieren(inf, fremdSk));
    // Four bytes are neither a seed (32) nor a secret key (64).
    EXPECT_TRUE(signieren(inf, "kurz").isEmpty());
}

TEST_F(UpdateTest, TheControlFileGivesVersionsNewsAndPackagesWithResolvedAddresses)
{
    // Set before publishing, since the control file's text is made from the fields at that moment.
    server->validateMsg = QStringLiteral("UpdateInfoDatei");
    server->validateParam = QStringLiteral("https://www.velmaro.example/release7");
    server->veroeffentlichen();
    Steuerdatei s;
    ASSERT_TRUE(steuerdateiHolen(s));
    EXPECT_EQ(s.lokaleVersion, QStringLiteral("11.0.2.345"));
    EXPECT_EQ(s.neueVersion, QStringLiteral("11.0.3.0"));
    EXPECT_EQ(s.validateMsg, QStringLiteral("UpdateInfoDatei"));
    EXPECT_EQ(s.validateParam, QStringLiteral("https://www.velmaro.example/release7"));
    // The control file says only "news.txt"; the full address comes from resolving it against the
    // control file's own.
    EXPECT_EQ(s.neuigkeiten.url.toString(), server->http().url(QStringLiteral("/6/news.txt")));
    ASSERT_EQ(s.dateien.size(), 3);
    EXPECT_EQ(s.dateien[0].name, QStringLiteral("Programm"));
    EXPECT_EQ(s.dateien[0].beschreibung, QStringLiteral("Programmdateien"));
    EXPECT_TRUE(s.dateien[0].pflicht);
    EXPECT_FALSE(s.dateien[1].pflicht);
    EXPECT_TRUE(s.dateien[2].versteckt);
    EXPECT_EQ(s.dateien[1].url.toString(), server->http().url(QStringLiteral("/6/Vorlagen.zip")));
    EXPECT_EQ(s.dateien[1].groesse, server->pakete[1].daten.size());

    // a package section without its digest makes the file unreadable
    Steuerdatei t;
    // The url and the size 3 are good, so reading gets as far as the digest and stops with "P:
    // sha256 missing".
    QString fehler;
    EXPECT_FALSE(
        steuerdateiLesen("[update]\nnewversion=1.0.0.0\n[P]\nurl=p.tar\nsize=3\n", QUrl(server->infUrl()), t, &fehler));
    EXPECT_TRUE(fehler.contains(QLatin1String("sha256"))) << fehler.toStdString();
}

TEST(UpdateAdresse, PlainHttpOnlyFromTheLocalMachine)
{
    struct Fall
    {
        const char* url;
        bool erlaubt;
    } faelle[] = {
        { "https://update.velmaro.example/6/Update.INF", true },
        { "http://127.0.0.1:8080/6/Update.INF", true },
        { "http://update.velmaro.example/6/Update.INF", false },
        { "http://localhost/6/Update.INF", false },
        { "http://127.0.0.2/6/Update.INF", false },
        { "ftp://update.velmaro.example/6/Update.INF", false },
        { "file:///etc/passwd", false },
        { "Update.INF", false },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(adresseErlaubt(QUrl(QString::fromLatin1(f.url))), f.erlaubt) << f.url;
}

// Runs the good case twice: first through updateAnwendenBefehl with a program that confirms, then
// through installieren alone, where nothing confirms and the old files can be restored.
TEST_F(UpdateTest, TheGoodUpdateReplacesExactlyTheListedFilesAndCanBeTakenBack)
{
    server->veroeffentlichen();
    server->servierteDateienAblegen(
        QString::fromStdString(testing_support::TestOutputDir("update")) + QStringLiteral("/served"));
    Steuerdatei s;
    ASSERT_TRUE(steuerdateiHolen(s));
    // Taken before staging, because the staging folder would otherwise be part of the snapshot.
    const auto vorher = abbild(prog);
    ASSERT_EQ(allesBereitstellen(s), PaketErgebnis::Ok);

    // the new program starts and confirms, which drops the kept files
    int starts = 0;
    // The program name stands before the switch here, while the other tests leave it out; both
    // forms must work.
    const auto r = updateAnwendenBefehl(
        { QStringLiteral("velmaro"), QString::fromLatin1(AnwendenSchalter), staging }, prog, [&] {
            ++starts;
            // Moving Update.alt out of the program folder stands in for the confirmation: the kept
            // files are gone from where the update looks for them.
            return programmStarten(prog, QStringLiteral("mv \"$P/Update.alt\" \"$P/../bestaetigt\""));
        });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 0);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(QFileInfo::exists(staging));
    // Starts from the old snapshot, so velmaro.ini must be unchanged and no further file may
    // appear. The same map serves for the second run below.
    QMap<QString, QByteArray> erwartet = vorher;
    erwartet[QStringLiteral("bin/velmaro")] = "neues Programm\n";
    erwartet[QStringLiteral("lib/libx.so")] = "neue Bibliothek\n";
    erwartet[QStringLiteral("Templates/Rechnung.rtm")] = "neue Vorlage\n";
    erwartet[QStringLiteral("lang/de.qm")] = "neue Sprache\n";
    EXPECT_EQ(abbild(prog), erwartet);

    EXPECT_FALSE(updateZuruecknehmen(prog)); // confirmed: nothing is kept any more

    // until the confirmation the replaced files are kept, and taking the update back gives
    // the old folder
    programmOrdnerAnlegen(prog);
    // Writing the old files again does not remove lang/de.qm, which only the update brought;
    // without this line the folder would not equal vorher.
    QDir(QDir(prog).filePath(QStringLiteral("lang"))).removeRecursively();
    ASSERT_EQ(abbild(prog), vorher);
    ASSERT_EQ(allesBereitstellen(s), PaketErgebnis::Ok);
    QString fehler;
    // Called directly, so no program is started and Update.alt stays in place for the checks
    // below.
    ASSERT_TRUE(installieren(staging, prog, fehler)) << fehler.toStdString();
    auto nachher = abbild(prog);
    QMap<QString, QByteArray> alt;
    // Splits the snapshot into kept files (alt) and the rest. erase already returns the next
    // entry, so the iterator advances by hand only in the other branch.
    for (auto it = nachher.begin(); it != nachher.end();)
        if (it.key().startsWith(QLatin1String("Update.alt/"))) {
            alt[it.key()] = it.value();
            it = nachher.erase(it);
        } else {
            ++it;
        }
    // Equality also shows that no staged file is left in the program folder.
    EXPECT_EQ(nachher, erwartet);
    EXPECT_EQ(alt.value(QStringLiteral("Update.alt/bin/velmaro")), QByteArray("altes Programm\n"));
    EXPECT_TRUE(updateZuruecknehmen(prog));
    // Holds only if lang/de.qm, which had no old version, is removed again and nothing stays under
    // Update.alt.
    EXPECT_EQ(abbild(prog), vorher);
}

// Goes through three outcomes of starting the new program: no start, an early end, and still
// running when the time is up. The first two bring the old files back, the third keeps the update.
TEST_F(UpdateTest, ANewProgramThatDoesNotGetGoingPutsTheOldFilesBack)
{
    server->veroeffentlichen();
    Steuerdatei s;
    ASSERT_TRUE(steuerdateiHolen(s));
    const auto vorher = abbild(prog);
    struct Fall
    {
        const char* was;
        const char* neuesProgramm; // empty: it cannot be started
    } faelle[] = {
        { "cannot be started", "" },
        { "ends before it confirms", "exit 3" },
    };
    for (const Fall& f : faelle) {
        // Staged anew in each round, since the round before has used up the staging folder.
        ASSERT_EQ(allesBereitstellen(s), PaketErgebnis::Ok) << f.was;
        int starts = 0;
        qint64 altesProgramm = 0;
        const auto r = updateAnwendenBefehl({ QString::fromLatin1(AnwendenSchalter), staging }, prog, [&]() -> qint64 {
            // The first call is for the new program, the second for the old one after the files
            // were put back. Returning 0 reports that the program did not start.
            if (++starts > 1) {
                altesProgramm = programmStarten(prog, QStringLiteral("exit 0"));
                return altesProgramm;
            }
            return *f.neuesProgramm ? programmStarten(prog, QString::fromLatin1(f.neuesProgramm)) : 0;
        });
        // 1 means the update was undone. value_or(-1) makes a missing result fail the comparison
        // instead of throwing.
        EXPECT_EQ(r.value_or(-1), 1) << f.was;
        EXPECT_EQ(starts, 2) << f.was; // the old program is started again
        EXPECT_GT(altesProgramm, 0) << f.was;
        EXPECT_EQ(abbild(prog), vorher) << f.was;
    }
    // a new program still running unconfirmed when the time is up keeps the update
    ASSERT_EQ(allesBereitstellen(s), PaketErgebnis::Ok);
    qint64 laeuft = 0;
    AnwendenFristen kurz;
    kurz.bestaetigung = std::chrono::milliseconds(300);
    EXPECT_EQ(updateAnwendenBefehl(
                  { QString::fromLatin1(AnwendenSchalter), staging }, prog,
                  [&] { return laeuft = programmStarten(prog, QStringLiteral("exec sleep 30")); }, kurz)
                  .value_or(-1),
        0);
    // Must stop the test before the kill: with process id 0 the signal would go to the test's own
    // process group. The exec in the command makes this id that of sleep itself.
    ASSERT_GT(laeuft, 0);
    ::kill(static_cast<pid_t>(laeuft), SIGTERM);
    EXPECT_EQ(abbild(prog).value(QStringLiteral("bin/velmaro")), QByteArray("neues Programm\n"));
    // Running out of time is no confirmation, so the old files are still kept and can be restored.
    EXPECT_TRUE(updateZuruecknehmen(prog));
    // a staging folder other than the program's own is refused
    EXPECT_EQ(updateAnwendenBefehl({ QString::fromLatin1(AnwendenSchalter), tmp.path() }, prog, {}).value_or(-1), 2);
    // Arguments without the switch give no value at all, as opposed to the 2 for a refused folder;
    // a caller can tell that the command was not meant for it.
    EXPECT_FALSE(updateAnwendenBefehl({ QStringLiteral("--other") }, prog, {}).has_value());
}

TEST_F(UpdateTest, AFailedRenameLeavesTheProgramFolderAsItWas)
{
    server->veroeffentlichen();
    Steuerdatei s;
    ASSERT_TRUE(steuerdateiHolen(s));
    // the last file of the list cannot take its place: a file stands where its folder belongs
    schreibe(prog + QStringLiteral("/lang"), "im Weg\n");
    // Includes the obstructing file lang, which must survive the failed installation too.
    const auto vorher = abbild(prog);
    ASSERT_EQ(allesBereitstellen(s), PaketErgebnis::Ok);
    QString fehler;
    EXPECT_FALSE(installieren(staging, prog, fehler));
    // The staged files lie below prog and would otherwise spoil the comparison.
    QDir(staging).removeRecursively();
    EXPECT_EQ(abbild(prog), vorher);
    // Checked on its own, because a snapshot does not show an empty folder.
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Update.alt")));
}

// Each case spoils the release in one of two ways. Replacing an answer after publishing breaks the
// match with the control file; changing pakete before publishing keeps size and digest right, so
// the refusal has to come from unpacking.
TEST_F(UpdateTest, BadPackagesAreRefusedAndNothingIsStaged)
{
    struct Fall
    {
        const char* was;
        std::function<void(UpdateTestServer&)> verderben;
        PaketErgebnis erwartet;
    } faelle[] = {
        { "one changed byte",
            [](UpdateTestServer& s) {
                s.veroeffentlichen();
                QByteArray d = s.pakete[0].daten;
                // Flips one bit and keeps the length, so only the digest can reveal it. Index 600
                // exists: two entries take at least four tar blocks of 512 bytes, 2048 in all.
                d[600] = char(d[600] ^ 1);
                s.http().antwort(QStringLiteral("/6/Programm.tar"), d, 200, "application/octet-stream");
            },
            PaketErgebnis::Fehler },
        { "one byte more",
            [](UpdateTestServer& s) {
                // The control file still gives the size without the added byte.
                s.veroeffentlichen();
                s.http().antwort(QStringLiteral("/6/Vorlagen.zip"), s.pakete[1].daten + "x", 200, "x");
            },
            PaketErgebnis::Fehler },
        { "entry ../x",
            [](UpdateTestServer& s) {
                // The first entry is good, so the refusal of the second must also take back
                // whatever was unpacked before it.
                s.pakete[1].daten
                    = archiv({ { QStringLiteral("Templates/a.rtm"), "a", {} }, { QStringLiteral("../x"), "x", {} } });
                s.veroeffentlichen();
            },
            PaketErgebnis::Fehler },
        { "entry with an absolute path",
            [](UpdateTestServer& s) {
                s.pakete[1].daten = archiv({ { QStringLiteral("/tmp/velmaro-update-x"), "x", {} } }, true);
                s.veroeffentlichen();
            },
            PaketErgebnis::Fehler },
        { "link leaving the staging folder",
            [](UpdateTestServer& s) {
                // A relative target starts at the link's own folder: from Templates the first ".."
                // leads to the staging folder and the second already out of it.
                s.pakete[1].daten = archiv({ { QStringLiteral("Templates/aus"), {}, QStringLiteral("../../../etc") } });
                s.veroeffentlichen();
            },
            PaketErgebnis::Fehler },
        { "link by way of another link",
            [](UpdateTestServer& s) {
                // Read as plain text, "x/.." ends where it began. On disk x is the staging folder
                // itself, so the ".." after it leads to the folder above.
                s.pakete[1].daten = archiv({ { QStringLiteral("x"), {}, QStringLiteral(".") },
                    { QStringLiteral("y"), {}, QStringLiteral("x/..") } });
                s.veroeffentlichen();
            },
            PaketErgebnis::Fehler },
        { "links of two packages that lead out together",
            [](UpdateTestServer& s) {
                // The same pair split over two packages: the check of y has to take into account
                // the link x that an earlier package left in staging.
                s.pakete[1].daten = archiv({ { QStringLiteral("x"), {}, QStringLiteral(".") } });
                s.pakete[2].daten = archiv({ { QStringLiteral("y"), {}, QStringLiteral("x/..") } });
                s.veroeffentlichen();
            },
            PaketErgebnis::Fehler },
        { "entry below a link",
            [](UpdateTestServer& s) {
                // The link stays inside the staging folder, yet an entry written through it would
                // land somewhere other than its listed path.
                s.pakete[1].daten = archiv({ { QStringLiteral("t"), {}, QStringLiteral("Templates") },
                    { QStringLiteral("t/a.rtm"), "a", {} } });
                s.veroeffentlichen();
            },
            PaketErgebnis::Fehler },
        { "absolute link",
            [](UpdateTestServer& s) {
                s.pakete[1].daten = archiv({ { QStringLiteral("aus"), {}, QStringLiteral("/etc/passwd") } });
                s.veroeffentlichen();
            },
            PaketErgebnis::Fehler },
        { "not an archive",
            [](UpdateTestServer& s) {
                // Size and digest match these 11 bytes, so the archive reader has to turn them
                // down.
                s.pakete[1].daten = "kein Archiv";
                s.veroeffentlichen();
            },
            PaketErgebnis::Fehler },
        { "package missing on the server",
            [](UpdateTestServer& s) {
                s.veroeffentlichen();
                // The server does answer, so a 404 counts as Fehler and not as KeineVerbindung.
                s.http().antwort(QStringLiteral("/6/Vorlagen.zip"), "weg", 404, "text/plain");
            },
            PaketErgebnis::Fehler },
    };
    const auto vorher = abbild(prog);
    for (const Fall& f : faelle) {
        // Undoes the package changes of the case before.
        server->standardPakete();
        f.verderben(*server);
        Steuerdatei s;
        // The control file is correctly signed in each case, so a failure here would mean the case
        // never got to its package.
        ASSERT_TRUE(steuerdateiHolen(s)) << f.was;
        EXPECT_EQ(allesBereitstellen(s), f.erwartet) << f.was;
        // Covers the packages before the bad one as well, such as Programm when Vorlagen is
        // refused.
        EXPECT_FALSE(QFileInfo::exists(staging)) << f.was;
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/velmaro-update-x"))) << f.was;
        EXPECT_FALSE(QFileInfo::exists(QDir(prog).filePath(QStringLiteral("../x")))) << f.was;
        // Catches files that got out of staging but stayed within the program folder.
        EXPECT_EQ(abbild(prog), vorher) << f.was;
    }
}

// Calls entpacken directly, without a server or a control file, to show which links and paths are
// accepted.
TEST(UpdatePaket, LinksInsideThePackageAndZipArchivesUnpack)
{
    QTemporaryDir tmp;
    QStringList dateien;
    QString fehler;
    const QByteArray tar = archiv({ { QStringLiteral("lib/libx.so.1"), "bib", {} },
        { QStringLiteral("lib/libx.so"), {}, QStringLiteral("libx.so.1") },
        { QStringLiteral("./bin/../bin2"), "x", {} } });
    EXPECT_FALSE(entpacken(tar, tmp.filePath(QStringLiteral("a")), dateien, fehler)); // ".." even when it stays inside
    const QByteArray gut = archiv({ { QStringLiteral("lib/libx.so.1"), "bib", {} },
        { QStringLiteral("lib/libx.so"), {}, QStringLiteral("libx.so.1") },
        { QStringLiteral("./doc/liesmich"), "l", {} } });
    ASSERT_TRUE(entpacken(gut, tmp.filePath(QStringLiteral("b")), dateien, fehler)) << fehler.toStdString();
    // Names come back in archive order and without the leading "./". The list holds nothing from
    // the archive refused above, although the same dateien was passed.
    EXPECT_EQ(dateien,
        (QStringList {
            QStringLiteral("lib/libx.so.1"), QStringLiteral("lib/libx.so"), QStringLiteral("doc/liesmich") }));
    // symLinkTarget gives an absolute path, so the relative target libx.so.1 is compared in that
    // form.
    EXPECT_EQ(QFileInfo(tmp.filePath(QStringLiteral("b/lib/libx.so"))).symLinkTarget(),
        QFileInfo(tmp.filePath(QStringLiteral("b/lib/libx.so.1"))).absoluteFilePath());
    const QByteArray zip = archiv({ { QStringLiteral("Templates/Rechnung.rtm"), "vorlage", {} } }, true);
    // The call does not say that this is a zip archive; entpacken has to find out from the bytes.
    ASSERT_TRUE(entpacken(zip, tmp.filePath(QStringLiteral("c")), dateien, fehler)) << fehler.toStdString();
    QFile f(tmp.filePath(QStringLiteral("c/Templates/Rechnung.rtm")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("vorlage"));
}

TEST_F(UpdateTest, AClosedServerCountsAsNoConnection)
{
    server->veroeffentlichen();
    Steuerdatei s;
    ASSERT_TRUE(steuerdateiHolen(s));
    // Kept in a variable, because the address can no longer be asked for once the server is gone.
    const QUrl inf(server->infUrl());
    server.reset(); // the listener closes
    const DownloadErgebnis e = herunterladen(inf);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.keineVerbindung) << e.fehler.toStdString();
    // s was read while the server ran, so its package addresses are valid but nobody listens there
    // now.
    EXPECT_EQ(allesBereitstellen(s), PaketErgebnis::KeineVerbindung);
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST_F(UpdateTest, CancelDuringTheDownloadStagesNothing)
{
    // 3 MiB (3145728 bytes) leave room to cancel before the end and still fit the 4 MiB buffer of
    // archiv.
    server->pakete[0].daten = archiv({ { QStringLiteral("bin/velmaro"), QByteArray(3 << 20, 'v'), {} } });
    server->veroeffentlichen();
    Steuerdatei s;
    ASSERT_TRUE(steuerdateiHolen(s));
    int meldungen = 0;
    // Returning false cancels. The first report continues only below 1 MiB (1048576 bytes)
    // received, and the second cancels in any case, as 2 < 2 is false.
    EXPECT_EQ(allesBereitstellen(s, [&](qint64 empfangen, qint64) { return ++meldungen < 2 && empfangen < (1 << 20); }),
        PaketErgebnis::Abgebrochen);
    // One report is enough when it already shows 1 MiB or more, so the exact number is left open.
    EXPECT_GE(meldungen, 1);
    EXPECT_FALSE(QFileInfo::exists(staging));
}

} // namespace
