// An update of a 4.01.012 database that is cut off and run again: at places spread over
// the whole chain (between the statements of a script, after a step's script before its
// own data work, before the version write), on a full disk, and with a failing step and
// the tool's own backup. Every run that finishes must leave the catalogue of the golden
// file and the same rows as an update that was never cut off.
//
// The disabled case runs every place of the chain on a fresh copy of its own instead of
// the short table (long; testing/resume_long.sh).
#include "velmaro/dbadmin/tests/Katalog.h"
#include "velmaro/dbadmin/tools/DatenbankAnlegen.h"
#include "velmaro/dbadmin/uUpdateKontext.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Services.h"
#include "platform/fb/Statement.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"
#include "velmaro/dbadmin/testing/ClientDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;
using dbadmin::UpdateVerarbeitung;
using Halt = UpdateVerarbeitung::Haltepunkt;
using testing_support::TempDir;

namespace {

struct Stelle
{
    QString version;
    int stelle = 0;
    Halt art = Halt::Anweisung;
    bool operator==(const Stelle&) const = default;
};

std::string text(const Stelle& s)
{
    const char* art = s.art == Halt::Anweisung ? "statement" : s.art == Halt::NachSkript ? "after script" : "version";
    return s.version.toStdString() + " " + art + " " + std::to_string(s.stelle);
}

// a program folder with the scripts and the chart file of the source tree
struct ProgrammOrdner
{
    TempDir dir { "resume_prog" };
    ProgrammOrdner()
    {
        const fs::path q = testing_support::sourceDir() / "velmaro/dbadmin";
        fs::create_directory_symlink(q / "sql", dir.path() / "sql");
        fs::create_directory_symlink(q / "data/SKR", dir.path() / "SKR");
    }
    QString pfad() const { return QString::fromStdString(dir.path().string()) + "/"; }
};

ProgrammOrdner& programm()
{
    static ProgrammOrdner p;
    return p;
}

// a connection of the embedded engine to the database file
std::unique_ptr<fb::Connection> verbinden(const QString& datei)
{
    auto c = std::make_unique<fb::Connection>();
    c->setProtocol(fb::Protocol::Local);
    c->setDatabaseName(datei);
    c->setUserName("SYSDBA");
    c->setCharSet("ISO8859_1");
    dbadmin::datenbankVerbinden(*c);
    return c;
}

void skriptAusfuehren(const QString& datei, const QString& sql)
{
    std::unique_ptr<fb::Connection> verbindung = verbinden(datei);
    fb::Connection& c = *verbindung;
    fb::Script s(c);
    s.setSql(sql);
    s.execute();
    if (c.defaultTransaction().started())
        c.defaultTransaction().commit();
    c.disconnect();
}

// rows of a firm that has worked with the program for a while, in the layout of 4.01.012
const char* Bestand = R"(
INSERT INTO BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1) VALUES (1, 1000, 10001, 'Huber GmbH');
INSERT INTO BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1) VALUES (2, 1000, 10002, 'Maier');
INSERT INTO BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1) VALUES (3, 1000, 10003, 'Schulz & Söhne');
INSERT INTO BAS_ARTICLES (ID, LOCATION, ARTNO) VALUES (7, 1000, 'A-7');
INSERT INTO BAS_ARTICLES (ID, LOCATION, ARTNO) VALUES (8, 1000, 'A-8');
INSERT INTO MOV_INVOICES (ID, LOCATION, CUSTID) VALUES (31, 1000, 1);
INSERT INTO MOV_INVOICES (ID, LOCATION, CUSTID) VALUES (32, 1000, 2);
INSERT INTO MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, INVID, CUSTID, AMOUNT) VALUES (101, 1, 1000, '2008-03-20', 31, 1, 100);
INSERT INTO MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, INVID, CUSTID, AMOUNT) VALUES (102, 2, 1000, '2008-03-21', 32, 2, 49.95);
INSERT INTO MOV_CASHBOOK (ID, LOCATION, KIND, BOOKINGDATE, AMOUNTIN, AMOUNTOUT) VALUES (1, 1000, 1, '2008-03-20 09:30:00', 100, 0);
INSERT INTO MOV_CASHBOOK (ID, LOCATION, KIND, BOOKINGDATE, AMOUNTIN, AMOUNTOUT) VALUES (2, 1000, 2, '2008-03-20 11:00:00', 0, 25.5);
INSERT INTO MOV_CASHBOOK (ID, LOCATION, KIND, BOOKINGDATE, AMOUNTIN, AMOUNTOUT) VALUES (3, 1000, 1, '2008-03-24 08:00:00', 40, 0);
COMMIT WORK;
SET GENERATOR BAS_CUST_PRIMARYKEY TO 3;
SET GENERATOR MOV_PAYM_PRIMARYKEY TO 102;
SET GENERATOR MOV_PAYM_MAINPAYMENT TO 2;
SET GENERATOR MOV_CBOOK_PRIMARYKEY TO 3;
COMMIT WORK;
)";

// the 4.01.012 database with its rows, made once per process from the run's database
// of 4.01.012
const QString& vorlage()
{
    static TempDir d { "resume_tpl" };
    static QString pfad;
    if (pfad.isEmpty()) {
        const fs::path datei = d.path() / "vorlage.fdb";
        fs::copy_file(testing_support::clientTemplatePath("4.01.012"), datei);
        skriptAusfuehren(QString::fromStdString(datei.string()), Bestand);
        pfad = QString::fromStdString(datei.string());
    }
    return pfad;
}

// a copy of the template in a folder of its own
struct Kopie
{
    TempDir dir { "resume" };
    QString pfad;
    explicit Kopie(const QString& vorlagePfad = vorlage())
    {
        pfad = QString::fromStdString((dir.path() / "KUNDE.FDB").string());
        fs::copy_file(vorlagePfad.toStdString(), pfad.toStdString());
    }
    QString ordner() const { return QString::fromStdString(dir.path().string()); }
};

// Row counts of every table and the sums of the money columns of the sample data.
QStringList kennzahlen(const QString& datei)
{
    std::unique_ptr<fb::Connection> verbindung = verbinden(datei);
    fb::Connection& c = *verbindung;
    QStringList k;
    const QStringList tabellen = dbadmin_test::katalogZeilen(c,
        "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and "
        "RDB$VIEW_BLR is null order by 1");
    for (const QString& t : tabellen)
        k << t + ": " + dbadmin_test::katalogZeilen(c, "select count(*) from " + t).join(',');
    k << dbadmin_test::katalogZeilen(c, "select 'Kunden', count(*), sum(ID) from BAS_CUSTOMERS");
    k << dbadmin_test::katalogZeilen(c, "select 'Artikel', count(*), sum(ID) from BAS_ARTICLES");
    k << dbadmin_test::katalogZeilen(c, "select 'Rechnungen', count(*), sum(ID) from MOV_INVOICES");
    k << dbadmin_test::katalogZeilen(
        c, "select 'Zahlungen', count(*), cast(sum(AMOUNT) as numeric(18, 2)) from MOV_PAYMENTS");
    k << dbadmin_test::katalogZeilen(c, "select 'Optionen', count(*), sum(ID) from SYS_OPTIONS");
    c.disconnect();
    return k;
}

QStringList katalog(const QString& datei)
{
    std::unique_ptr<fb::Connection> verbindung = verbinden(datei);
    fb::Connection& c = *verbindung;
    const QStringList k = dbadmin_test::katalog(c);
    c.disconnect();
    return k;
}

QStringList golden()
{
    QFile f(dbadmin_test::goldenKatalogPfad());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList z = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    return z;
}

dbadmin::AnlegenErgebnis aktualisieren(
    const QString& datei, bool sicherung = false, const QString& sicherungsOrdner = {})
{
    dbadmin::AnlegenOptionen o;
    o.pfad = datei;
    o.programmOrdner = programm().pfad();
    o.sicherung = sicherung;
    o.sicherungsOrdner = sicherungsOrdner;
    return dbadmin::KundenDatenbankAktualisieren(o);
}

// Cuts the next run off at the given place (the hook stays until the object goes).
class Abbruch
{
public:
    explicit Abbruch(const Stelle& s)
    {
        UpdateVerarbeitung::Unterbrechung() = [this, s](const QString& v, int stelle, Halt art) {
            if (!getroffen && Stelle { v, stelle, art } == s) {
                getroffen = true;
                throw std::runtime_error("Unterbrechung im Test");
            }
        };
    }
    ~Abbruch() { UpdateVerarbeitung::Unterbrechung() = nullptr; }
    bool getroffen = false;
};

// the reference: an update that is never cut off, with every place it passes; its
// database stays for the tests that need one of the program's version
struct Referenz
{
    std::vector<Stelle> stellen;
    QStringList zahlen;
    std::unique_ptr<Kopie> datenbank;
};

const Referenz& referenz()
{
    static Referenz r;
    if (r.zahlen.isEmpty()) {
        r.datenbank = std::make_unique<Kopie>();
        r.stellen.clear();
        UpdateVerarbeitung::Unterbrechung() = [](const QString& v, int stelle, Halt art) {
            r.stellen.push_back({ v, stelle, art });
        };
        const dbadmin::AnlegenErgebnis e = aktualisieren(r.datenbank->pfad);
        UpdateVerarbeitung::Unterbrechung() = nullptr;
        if (!e.ok)
            throw std::runtime_error("reference update: " + e.fehler.toStdString());
        r.zahlen = kennzahlen(r.datenbank->pfad);
    }
    return r;
}

// At most one place per step, spread over the chain, every kind of place represented:
// about a third each of statements inside a script, ends of scripts and version writes.
std::vector<Stelle> auswahl(size_t anzahl)
{
    const std::vector<Stelle>& alle = referenz().stellen;
    std::vector<Stelle> gewaehlt;
    QStringList schritte;
    for (const Stelle& s : alle)
        if (!schritte.contains(s.version))
            schritte << s.version;
    const size_t schrittweite = std::max<size_t>(1, schritte.size() / anzahl);
    int art = 0;
    for (qsizetype i = 0; i < schritte.size() && gewaehlt.size() < anzahl; i += qsizetype(schrittweite), ++art) {
        std::vector<Stelle> imSchritt;
        for (const Stelle& s : alle)
            if (s.version == schritte.at(i))
                imSchritt.push_back(s);
        const Halt gewuenscht = art % 3 == 0 ? Halt::Anweisung : art % 3 == 1 ? Halt::NachSkript : Halt::VorVersion;
        const Stelle* treffer = nullptr;
        std::vector<const Stelle*> passend;
        for (const Stelle& s : imSchritt)
            if (s.art == gewuenscht)
                passend.push_back(&s);
        // a statement in the middle of the step's scripts; otherwise any place of the step
        if (!passend.empty())
            treffer = passend[passend.size() / 2];
        else if (!imSchritt.empty())
            treffer = &imSchritt[imSchritt.size() / 2];
        if (treffer)
            gewaehlt.push_back(*treffer);
    }
    return gewaehlt;
}

void erwarteFertig(const QString& datei)
{
    EXPECT_EQ(dbadmin::DatenbankVersion(datei), "6.00.000");
    const QStringList ist = katalog(datei);
    const QStringList soll = golden();
    ASSERT_FALSE(soll.isEmpty());
    EXPECT_EQ(dbadmin_test::katalogUnterschied(ist, soll), "");
    EXPECT_EQ(kennzahlen(datei), referenz().zahlen);
}

} // namespace

TEST(Fortsetzen, DieReferenzErreicht_6_00_000MitDemKatalogDerVorlage)
{
    // the reference update itself fails the test when it does not finish
    erwarteFertig(referenz().datenbank->pfad);
    // every kind of place occurs in the chain
    for (const Halt art : { Halt::Anweisung, Halt::NachSkript, Halt::VorVersion })
        EXPECT_TRUE(std::any_of(
            referenz().stellen.begin(), referenz().stellen.end(), [art](const Stelle& s) { return s.art == art; }));
}

// One database, cut off again and again at places further along the chain; each new run
// goes on where the last one stopped, the last one finishes.
TEST(Fortsetzen, AbgebrocheneUpdatesLaufenBeimNaechstenMalZuEnde)
{
    const std::vector<Stelle> stellen = auswahl(24);
    ASSERT_GE(stellen.size(), 20u);
    Kopie k;
    for (const Stelle& s : stellen) {
        SCOPED_TRACE(text(s));
        Abbruch abbruch(s);
        const dbadmin::AnlegenErgebnis e = aktualisieren(k.pfad);
        EXPECT_TRUE(abbruch.getroffen);
        EXPECT_FALSE(e.ok);
        // the cut-off step has not written its version
        EXPECT_LT(dbadmin::DatenbankVersion(k.pfad), s.version);
    }
    const dbadmin::AnlegenErgebnis e = aktualisieren(k.pfad);
    ASSERT_TRUE(e.ok) << e.fehler.toStdString();
    erwarteFertig(k.pfad);
}

// The long variant: every place on a copy of its own. It runs for hours, so it is not part
// of the test run; testing/resume_long.sh runs it.
TEST(Fortsetzen, DISABLED_JedeStelleEinzeln)
{
    for (const Stelle& s : referenz().stellen) {
        SCOPED_TRACE(text(s));
        Kopie k;
        {
            Abbruch abbruch(s);
            EXPECT_FALSE(aktualisieren(k.pfad).ok);
            EXPECT_TRUE(abbruch.getroffen);
        }
        ASSERT_TRUE(aktualisieren(k.pfad).ok);
        erwarteFertig(k.pfad);
    }
}

// A database to which a step's column and generator were added by hand: the steps find
// them there and go on.
TEST(Fortsetzen, VonHandAngelegteObjekteDerSchritte)
{
    Kopie k;
    skriptAusfuehren(k.pfad,
        "ALTER TABLE BAS_ARTICLES ADD WEIGHT DOUBLE PRECISION;\nCOMMIT;\n"
        "CREATE GENERATOR SUP_ART_PROPS_PRIMARYKEY;\nCOMMIT;\n");
    const dbadmin::AnlegenErgebnis e = aktualisieren(k.pfad);
    ASSERT_TRUE(e.ok) << e.fehler.toStdString();
    erwarteFertig(k.pfad);
}

// ---------------------------------------------------------------------------------------
// the command-line tool, with no display and no window-system platform

namespace {

struct Aufruf
{
    int status = -1;
    QString aus, fehler;
};

// The tool with no display. ueberVorlage: a "create" through the test run's templates
// (tests/dbtool_vorlage.sh), where the tool makes each kind of database once per run for
// every test that asks for it.
Aufruf werkzeug(const QStringList& argumente, bool ueberVorlage = false)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR" })
        env.remove(v);
    const QString tool = QString::fromStdString(testing_support::PathFromEnv("VELMARO_DBTOOL"));
    env.insert("VELMARO_DBTOOL_ECHT", tool);
    p.setProcessEnvironment(env);
    if (ueberVorlage)
        p.start("bash",
            QStringList { QString::fromStdString(
                (testing_support::sourceDir() / "velmaro/dbadmin/tests/dbtool_vorlage.sh").string()) }
                + argumente);
    else
        p.start(tool, argumente);
    p.waitForFinished(300000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
}

} // namespace

namespace {

// Pages of tables that do not exist (a run killed in the middle of the engine's commit of
// a new table); the engine refuses to create the next table that gets the same number.
int verwaisteSeiten(const QString& datei)
{
    std::unique_ptr<fb::Connection> verbindung = verbinden(datei);
    const QStringList n = dbadmin_test::katalogZeilen(*verbindung,
        "select count(*) from RDB$PAGES p where not exists (select 1 from RDB$RELATIONS r where r.RDB$RELATION_ID = "
        "p.RDB$RELATION_ID)");
    verbindung->disconnect();
    return n.isEmpty() ? -1 : n.first().toInt();
}

} // namespace

// The tool killed (SIGKILL) while step 5.00.020 creates its tables, at moments spread over
// the step, until one kill has left pages of a table that does not exist. The next run
// completes on that database and on one killed elsewhere, with the schema and the rows of
// an update that was never killed.
//
// The moments that leave such pages are a few milliseconds of the engine's commit; where
// they lie depends on the machine's speed, so the kills spread over the step's length as
// the reference run measured it, each at a new place (the golden-ratio sequence), until
// one hits or the time is up.
TEST(Werkzeug, NachDemAbschiessenLaeuftDasUpdateZuEnde)
{
    const QString vorlage5 = QString::fromStdString(testing_support::clientTemplatePath("5.00.019"));
    const QString tool = QString::fromStdString(testing_support::PathFromEnv("VELMARO_DBTOOL"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // the whole update; schrittDauer: how long step 5.00.020 took (from its line to the next)
    auto ganzerLauf = [&](const QString& datei, qint64* schrittDauer = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, { "update", datei, "--no-backup" });
        QByteArray aus;
        QElapsedTimer uhr;
        qint64 beginn = -1;
        while (p.waitForReadyRead(300000) || p.bytesAvailable() > 0) {
            aus += p.readAllStandardOutput();
            if (beginn < 0 && aus.contains("5.00.020")) {
                uhr.start();
                beginn = 0;
            }
            if (schrittDauer && beginn == 0 && *schrittDauer < 0 && aus.contains("5.00.021"))
                *schrittDauer = uhr.elapsed();
        }
        p.waitForFinished(300000);
        aus += p.readAllStandardOutput();
        return std::make_pair(p.exitCode(), QString::fromUtf8(aus + p.readAllStandardError()));
    };
    Kopie referenzKopie(vorlage5);
    qint64 schrittDauer = -1;
    ASSERT_EQ(ganzerLauf(referenzKopie.pfad, &schrittDauer).first, 0);
    ASSERT_GT(schrittDauer, 0) << "the update did not report step 5.00.020 and the next";
    const QStringList referenzZahlen = kennzahlen(referenzKopie.pfad);

    std::vector<std::unique_ptr<Kopie>> abgeschossen;
    bool verwaist = false;
    QElapsedTimer suche;
    suche.start();
    int versuche = 0;
    for (; !verwaist && versuche < 200 && suche.elapsed() < 360000; ++versuche) {
        auto k = std::make_unique<Kopie>(vorlage5);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, { "update", k->pfad, "--no-backup" });
        QByteArray aus;
        while (!aus.contains("5.00.020") && p.waitForReadyRead(60000))
            aus += p.readAllStandardOutput();
        ASSERT_TRUE(aus.contains("5.00.020")) << aus.toStdString();
        const double stelle = std::fmod(0.6180339887 * (versuche + 1), 1.0);
        QThread::usleep(static_cast<unsigned long>(stelle * static_cast<double>(schrittDauer) * 1000.0));
        p.kill();
        p.waitForFinished();
        verwaist = verwaisteSeiten(k->pfad) > 0;
        // the first killed database and the one with pages left behind run again
        if (abgeschossen.empty() || verwaist)
            abgeschossen.push_back(std::move(k));
    }
    EXPECT_TRUE(verwaist) << "no kill of " << versuche << " over the step's " << schrittDauer
                          << " ms left pages of a table behind";
    for (const auto& k : abgeschossen) {
        SCOPED_TRACE(dbadmin::DatenbankVersion(k->pfad).toStdString());
        const auto [status, text] = ganzerLauf(k->pfad);
        EXPECT_EQ(status, 0) << text.toStdString();
        EXPECT_EQ(dbadmin::DatenbankVersion(k->pfad), "6.00.000");
        EXPECT_EQ(verwaisteSeiten(k->pfad), 0);
        EXPECT_EQ(dbadmin_test::katalogUnterschied(katalog(k->pfad), golden()), "");
        EXPECT_EQ(kennzahlen(k->pfad), referenzZahlen);
        // nothing of the rebuild is left beside the database
        EXPECT_EQ(QDir(k->ordner()).entryList(QDir::Files), QStringList { "KUNDE.FDB" });
    }
}

// A failing step with the tool's backup: the database is back at its old version with its
// old rows, and the message names the backup, which stays.
TEST(Sicherung, FehlschlagenderSchrittStelltDieSicherungWiederHer)
{
    Kopie k;
    TempDir sicherungen("resume_bak");
    const QString ordner = QString::fromStdString(sicherungen.path().string());
    const QStringList vorher = kennzahlen(k.pfad);
    const Stelle s = auswahl(24).at(10);
    Abbruch abbruch(s);
    const dbadmin::AnlegenErgebnis e = aktualisieren(k.pfad, true, ordner);
    EXPECT_TRUE(abbruch.getroffen);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.wiederhergestellt);
    ASSERT_FALSE(e.sicherungsDatei.isEmpty());
    EXPECT_TRUE(e.sicherungsDatei.startsWith(ordner + "/KUNDE_4.01.012_"));
    EXPECT_GT(QFileInfo(e.sicherungsDatei).size(), 0);
    EXPECT_TRUE(e.fehler.contains(e.sicherungsDatei));
    EXPECT_TRUE(e.fehler.contains("Unterbrechung im Test"));
    EXPECT_EQ(dbadmin::DatenbankVersion(k.pfad), "4.01.012");
    EXPECT_EQ(kennzahlen(k.pfad), vorher);
    // nothing is left of the restore but the database itself
    EXPECT_EQ(QDir(k.ordner()).entryList(QDir::Files), QStringList { "KUNDE.FDB" });
}

TEST(Sicherung, ErfolgreichesUpdateBehaeltDieSicherungNebenDerDatenbank)
{
    // a database of the steps up to 5.00.043 with the sample rows, made by the tool
    TempDir d { "resume_spaet" };
    const QString pfad = QString::fromStdString((d.path() / "KUNDE.FDB").string());
    const Aufruf angelegt = werkzeug({ "create", pfad, "--sample", "--until", "5.00.043" }, true);
    ASSERT_EQ(angelegt.status, 0) << angelegt.aus.toStdString() << angelegt.fehler.toStdString();
    ASSERT_EQ(dbadmin::DatenbankVersion(pfad), "5.00.043");
    const dbadmin::AnlegenErgebnis e = aktualisieren(pfad, true);
    ASSERT_TRUE(e.ok) << e.fehler.toStdString();
    EXPECT_EQ(QFileInfo(e.sicherungsDatei).absolutePath(), QString::fromStdString(d.path().string()));
    EXPECT_TRUE(QFileInfo(e.sicherungsDatei).size() > 0);
    EXPECT_EQ(dbadmin::DatenbankVersion(pfad), "6.00.000");
    // a second run finds the database current and takes no backup
    const dbadmin::AnlegenErgebnis zweites = aktualisieren(pfad, true);
    EXPECT_TRUE(zweites.ok);
    EXPECT_TRUE(zweites.bereitsAktuell);
    EXPECT_TRUE(zweites.sicherungsDatei.isEmpty());
}

// ---------------------------------------------------------------------------------------
// the command-line tool itself

TEST(Werkzeug, HilfeUndBereitsAktuelleDatenbank)
{
    const Aufruf hilfe = werkzeug({ "--help" });
    EXPECT_EQ(hilfe.status, 0);
    for (const char* o : { "--until", "--sample", "--user", "--password", "--backup-dir", "--no-backup" })
        EXPECT_TRUE(hilfe.aus.contains(o)) << o;
    EXPECT_EQ(werkzeug({ "update" }).status, 2);
    EXPECT_EQ(werkzeug({ "update", "x.fdb", "--no-backup", "--backup-dir", "/tmp" }).status, 2);

    // a copy of the reference's database, which the update brought to 6.00.000
    Kopie k(referenz().datenbank->pfad);
    ASSERT_EQ(dbadmin::DatenbankVersion(k.pfad), "6.00.000");
    const Aufruf a = werkzeug({ "update", k.pfad });
    EXPECT_EQ(a.status, 0) << a.fehler.toStdString();
    EXPECT_TRUE(a.aus.contains("hat bereits die Version 6.00.000")) << a.aus.toStdString();
    // no window-system lines
    EXPECT_EQ(a.fehler, QString());
}

// A database of the program's version made before the stock queries had their indexes,
// whose statistics date from when it was empty: the tool adds the indexes and renews the
// statistics.
TEST(Werkzeug, AbfrageIndizesUndStatistikAufAktuellerDatenbank)
{
    Kopie k(referenz().datenbank->pfad);
    skriptAusfuehren(k.pfad,
        "DROP INDEX MOV_STKMOV_ARTID;\nDROP INDEX MOV_PURP_ARTID;\nCOMMIT;\n"
        "INSERT INTO MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, AMOUNT) VALUES (1, 1000, 7, 5);\n"
        "INSERT INTO MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, AMOUNT) VALUES (2, 1000, 7, -1);\n"
        "INSERT INTO MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, AMOUNT) VALUES (3, 1000, 8, 2);\n"
        "COMMIT;\n");
    const Aufruf a = werkzeug({ "update", k.pfad });
    ASSERT_EQ(a.status, 0) << a.fehler.toStdString();
    EXPECT_EQ(dbadmin_test::katalogUnterschied(katalog(k.pfad), golden()), "");
    std::unique_ptr<fb::Connection> c = verbinden(k.pfad);
    // the figures of the three rows (1 / distinct keys), not of the empty table
    EXPECT_EQ(dbadmin_test::katalogZeilen(*c,
                  "select cast(cast(RDB$STATISTICS as numeric(5, 2)) as varchar(10)) from RDB$INDICES where "
                  "RDB$INDEX_NAME in "
                  "('MOV_STKMOV_ARTID', 'MOV_STOCKMOVEMENTS_PRIMARYKEY') order by RDB$INDEX_NAME"),
        (QStringList { "0.50", "0.33" }));
    // the stock figure reads the article's rows through the index
    EXPECT_EQ(dbadmin_test::katalogZeilen(*c, "select cast(WERT as varchar(20)) from GET_STOCK_REAL(7)"),
        QStringList { "4.00" });
    c->disconnect();
}

TEST(Werkzeug, UpdateOhneFenstersystem)
{
    Kopie k;
    const Aufruf a = werkzeug({ "update", k.pfad, "--backup-dir", k.ordner() });
    EXPECT_EQ(a.status, 0) << a.fehler.toStdString();
    EXPECT_EQ(a.fehler, QString());
    EXPECT_TRUE(a.aus.contains("Updates durchführen für Version: 5.00.000"));
    EXPECT_TRUE(a.aus.contains("hat die Version 6.00.000"));
    EXPECT_TRUE(a.aus.contains("Die Sicherung vor dem Update liegt in " + k.ordner() + "/KUNDE_4.01.012_"));
}

// The tool makes the database without syncing each write; the finished file syncs them
// again, as every database of an installation does.
TEST(Werkzeug, NeueDatenbankSchreibtDurch)
{
    TempDir d { "dbtool_neu" };
    const QString pfad = QString::fromStdString((d.path() / "NEU.FDB").string());
    const Aufruf a = werkzeug({ "create", pfad, "--user" }, true);
    ASSERT_EQ(a.status, 0) << a.fehler.toStdString();
    EXPECT_EQ(dbadmin::DatenbankVersion(pfad), "6.00.000");
    fb::Services dienste;
    const QString kopf = dienste.databaseStatistics(pfad, true);
    EXPECT_TRUE(kopf.contains(QRegularExpression("Attributes\\s+force write"))) << kopf.toStdString();
}

// ---------------------------------------------------------------------------------------
// a full disk: a small ext4 file system on a loop device (needs root)

namespace {

bool befehl(const QString& programm, const QStringList& argumente, QString* ausgabe = nullptr)
{
    QProcess p;
    p.start(programm, argumente);
    if (!p.waitForFinished(60000))
        return false;
    if (ausgabe)
        *ausgabe = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class KleinesDateisystem
{
public:
    KleinesDateisystem()
    {
        bild_ = QString::fromStdString((dir_.path() / "fs.img").string());
        ziel_ = QString::fromStdString((dir_.path() / "mnt").string());
        QDir().mkpath(ziel_);
        QFile f(bild_);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(24 * 1024 * 1024))
            return;
        f.close();
        QString aus;
        if (!befehl("mkfs.ext4", { "-q", "-F", "-m", "0", bild_ }, &aus)) {
            grund_ = "mkfs.ext4: " + aus;
            return;
        }
        if (!befehl("mount", { "-o", "loop", bild_, ziel_ }, &aus)) {
            grund_ = "mount: " + aus;
            return;
        }
        eingehaengt_ = true;
    }
    ~KleinesDateisystem()
    {
        if (eingehaengt_ && !befehl("umount", { ziel_ }))
            befehl("umount", { "-l", ziel_ });
    }
    bool bereit() const { return eingehaengt_; }
    const QString& grund() const { return grund_; }
    const QString& pfad() const { return ziel_; }

    // fills the file system up to frei bytes
    void fuellen(qint64 frei)
    {
        QFile f(ziel_ + "/fueller");
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QByteArray block(64 * 1024, 'x');
        while (QStorageInfoFrei() > frei + block.size() && f.write(block) == block.size())
            f.flush();
        f.close();
    }
    void freigeben() { QFile::remove(ziel_ + "/fueller"); }

private:
    qint64 QStorageInfoFrei() const
    {
        const fs::space_info s = fs::space(ziel_.toStdString());
        return qint64(s.available);
    }
    TempDir dir_ { "resume_fs" };
    QString bild_, ziel_, grund_;
    bool eingehaengt_ = false;
};

} // namespace

TEST(VolleFestplatte, UpdateScheitertSicherungKommtZurueckUndLaeuftNachDemFreigebenDurch)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a full disk needs a loop-mounted file system: run the test as root";
    KleinesDateisystem fs;
    if (!fs.bereit())
        GTEST_SKIP() << "no small file system could be mounted: " << fs.grund().toStdString();
    const QString datei = fs.pfad() + "/KUNDE.FDB";
    ASSERT_TRUE(QFile::copy(vorlage(), datei));
    const QStringList vorher = kennzahlen(datei);
    TempDir sicherungen("resume_fullbak");
    const QString ordner = QString::fromStdString(sicherungen.path().string());
    fs.fuellen(256 * 1024);

    const dbadmin::AnlegenErgebnis e = aktualisieren(datei, true, ordner);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.wiederhergestellt) << e.fehler.toStdString();
    // the server's own text of the failed write
    EXPECT_TRUE(e.fehler.contains("write", Qt::CaseInsensitive) || e.fehler.contains("space", Qt::CaseInsensitive))
        << e.fehler.toStdString();
    EXPECT_EQ(dbadmin::DatenbankVersion(datei), "4.01.012");
    EXPECT_EQ(kennzahlen(datei), vorher);

    // a new database on the full disk: nothing is left behind
    dbadmin::AnlegenOptionen neu;
    neu.pfad = fs.pfad() + "/NEU.FDB";
    neu.programmOrdner = programm().pfad();
    neu.forcedWrites = false;
    EXPECT_FALSE(dbadmin::KundenDatenbankAnlegen(neu).ok);
    EXPECT_FALSE(QFileInfo::exists(neu.pfad));

    fs.freigeben();
    const dbadmin::AnlegenErgebnis danach = aktualisieren(datei, true, ordner);
    ASSERT_TRUE(danach.ok) << danach.fehler.toStdString();
    erwarteFertig(datei);
}
