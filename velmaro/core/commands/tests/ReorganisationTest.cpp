// The reorganisation of a copy of the client database, embedded and on the test server:
// every table keeps its rows and the database opens again; a failing backup or restore
// leaves the file unchanged; other attachments refuse it.
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TestEnv.h"
#include "velmaro/core/commands/uFormDatenbankReorganisieren.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include <map>

namespace {

using Zeilen = std::map<QString, int>;

// the number of rows of every table of the database
Zeilen zeilenJeTabelle(fb::Connection& c)
{
    std::vector<QString> tabellen;
    {
        fb::Cursor s(c);
        s.setSql(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 and "
                                "RDB$VIEW_BLR is null order by 1"));
        for (s.open(); !s.eof(); s.next())
            tabellen.push_back(s.fields(0).asString());
    }
    Zeilen z;
    for (const QString& t : tabellen) {
        fb::Statement s(c);
        s.setSql(QStringLiteral("select count(*) from \"%1\"").arg(t));
        s.execute();
        z[t] = s.fields(0).asInteger();
    }
    c.defaultTransaction().commit();
    return z;
}

QByteArray sha256(const QString& datei)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

TEST(Reorganisation, NameDerSicherung)
{
    struct Fall
    {
        const char* datenbank;
        const char* sicherung;
    };
    for (const Fall& f : { Fall { "C:/Daten/MANDANT1.GDB", "MANDANT1.bak" },
             Fall { "/srv/velmaro/test.fdb", "test.bak" }, Fall { "kurz", "kbak" } })
        EXPECT_EQ(ReorganisationsSicherungsName(QString::fromUtf8(f.datenbank)), QString::fromUtf8(f.sicherung));
}

class ReorganisationDB : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override
    {
        core_testing::ClientDatenbankTest::SetUp();
        if (IsSkipped())
            return;
        WriteINI(TPfade::EinstellungsDatei(), QStringLiteral("Database 0"), QStringLiteral("DatabaseCompletePath"),
            db_->filePath());
    }
    fb::Connection& haupt() const { return DataModuleMain->IB_ConnectionMain; }
    // works the dialog: "Starten", then closes it; returns the routine's result
    int reorganisieren(const QString& bild = {})
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormDatenbankReorganisieren"), [&](QDialog& d) {
            auto& f = static_cast<TFormDatenbankReorganisieren&>(d);
            EXPECT_EQ(f.LabelAktion->text(), "...");
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionStarten")));
            aktion = f.LabelAktion->text();
            EXPECT_FALSE(f.ActionStarten->isEnabled()); // once per opening
            if (!bild.isEmpty()) {
                EXPECT_TRUE(ui::test::grabTo(
                    &d, QString::fromStdString(testing_support::TestOutputFile("core", bild.toStdString()))));
            }
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
        });
        return DatenbankReorganisieren();
    }
    QString arbeitsOrdner() const { return QString::fromStdString(home_->str()) + QStringLiteral("/DBREORG"); }

    QString aktion;
};

TEST_F(ReorganisationDB, LokalBleibenAlleZeilenErhalten)
{
    const Zeilen vorher = zeilenJeTabelle(haupt());
    ASSERT_GT(vorher.size(), 50u);
    sql(QStringLiteral("delete from SYS_OPTIONS where ID = -1")); // a change the rebuild must keep
    EXPECT_EQ(reorganisieren(QStringLiteral("FormDatenbankReorganisieren.png")), 1);
    EXPECT_EQ(aktion, "Reorganisation beendet");
    ASSERT_TRUE(haupt().connected());
    EXPECT_EQ(zeilenJeTabelle(haupt()), vorher);
    // nothing left behind
    EXPECT_FALSE(QFileInfo::exists(arbeitsOrdner()));
    EXPECT_FALSE(QFile::exists(db_->filePath() + ".reorg"));
    EXPECT_FALSE(QFile::exists(db_->filePath() + ".alt"));
}

// what the routine is given for the database of the main connection
TReorganisationsZiel zielVon(const fb::Connection& c, const QString& sicherung)
{
    TReorganisationsZiel z = ReorganisationsZielVon(c);
    z.sicherungsDatei = sicherung;
    return z;
}

// Runs the rebuild with one of its steps made to fail; the file's digest is taken when the
// step begins (the attachments before it write the header page) and must be the same after.
void fehlschlagPruefen(const TReorganisationsZiel& z, const QString& schritt, const QString& sperre)
{
    QDir().mkpath(sperre);
    QByteArray vorher;
    EXPECT_ANY_THROW(DatenbankNeuAufbauen(z, [&](const QString& t) {
        if (t == schritt)
            vorher = sha256(z.datenbank);
    }));
    EXPECT_FALSE(vorher.isEmpty()) << schritt.toStdString();
    EXPECT_EQ(sha256(z.datenbank), vorher) << schritt.toStdString();
    EXPECT_FALSE(QFile::exists(z.datenbank + ".alt"));
    QDir(sperre).removeRecursively();
    // the database still opens
    fb::Connection c;
    c.setProtocol(z.protokoll);
    c.setServer(z.server);
    c.setDatabaseName(z.datenbank);
    c.setUserName(z.benutzer);
    c.setPassword(z.kennwort);
    EXPECT_NO_THROW(c.connect());
}

TEST_F(ReorganisationDB, FehlschlagLaesstDieDatenbankUnveraendert)
{
    QDir().mkpath(arbeitsOrdner());
    const TReorganisationsZiel z = zielVon(haupt(), arbeitsOrdner() + "/test.bak");
    haupt().disconnect();
    // the backup file cannot be written; the restored copy cannot be written
    fehlschlagPruefen(z, QStringLiteral("Integrität der Datenbank prüfen..."), z.sicherungsDatei);
    fehlschlagPruefen(z, QStringLiteral("Datenbank reorganisieren..."), z.datenbank + ".reorg");
    haupt().connect();

    // the dialog names the failure and opens the connection again
    QDir().mkpath(db_->filePath() + ".reorg");
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Die Reorganisation der Datenbank konnte nicht durchgeführt werden. Die Datenbank ist "
                            "unverändert."),
        ui::Ok);
    EXPECT_EQ(reorganisieren(), 1);
    ASSERT_EQ(m.shown().size(), 1);
    EXPECT_EQ(m.shown()[0].icon, ui::Icon::Error);
    EXPECT_EQ(aktion, "Reorganisation abgebrochen");
    EXPECT_TRUE(haupt().connected());
}

TEST_F(ReorganisationDB, ZweiteVerbindungVerhindertEsLokal)
{
    auto andere = zweiteVerbindung();
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Die Reorganisation der Datenbank kann nicht durchgeführt werden.\r\n\r\nEs sind noch 1 "
                            "Benutzer an der Datenbank angemeldet."),
        ui::Ok);
    EXPECT_EQ(reorganisieren(), 1);
    EXPECT_EQ(m.shown()[0].caption, "Reorganisation nicht möglich");
    EXPECT_TRUE(haupt().connected());
}

// The program's own further attachment (the document numbering's lock) is not another
// user: the reorganisation ends it and runs.
TEST_F(ReorganisationDB, EigeneWeitereVerbindungZaehltNicht)
{
    std::unique_ptr<fb::Connection> nummernSperre = zweiteVerbindung();
    DataModuleMainDienste().WeitereVerbindungenTrennen = [&] { nummernSperre->disconnect(); };
    ui::test::MessageScript m;
    EXPECT_EQ(reorganisieren(), 1);
    DataModuleMainDienste().WeitereVerbindungenTrennen = nullptr;
    EXPECT_TRUE(m.shown().empty()) << m.shown()[0].text.toStdString();
    EXPECT_EQ(aktion, "Reorganisation beendet");
    EXPECT_FALSE(nummernSperre->connected());
    EXPECT_TRUE(haupt().connected());
}

// the same database reached through the test server
class ReorganisationServer : public ReorganisationDB
{
protected:
    void SetUp() override
    {
        ReorganisationDB::SetUp();
        if (IsSkipped())
            return;
        const auto cfg = testing_support::serverConfig();
        if (!cfg)
            GTEST_SKIP() << testing_support::noServerMessage();
        konfig = *cfg;
        haupt().disconnect();
        tcp(haupt());
        haupt().connect();
    }
    void tcp(fb::Connection& c) const
    {
        c.setProtocol(fb::Protocol::Tcp);
        c.setServer(konfig.server);
        c.setDatabaseName(db_->filePath());
        c.setUserName(konfig.user);
        c.setPassword(konfig.password);
        c.setCharSet(QStringLiteral("ISO8859_1"));
        c.setSqlDialect(3);
    }
    testing_support::FbServerConfig konfig;
};

TEST_F(ReorganisationServer, UeberDenServerBleibenAlleZeilenErhalten)
{
    const Zeilen vorher = zeilenJeTabelle(haupt());
    {
        // another workstation over TCP refuses it
        fb::Connection andere;
        tcp(andere);
        andere.connect();
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Es sind noch 1 Benutzer an der Datenbank angemeldet."), ui::Ok);
        EXPECT_EQ(reorganisieren(), 1);
    }
    EXPECT_EQ(reorganisieren(), 1);
    EXPECT_EQ(aktion, "Reorganisation beendet");
    ASSERT_TRUE(haupt().connected());
    EXPECT_EQ(zeilenJeTabelle(haupt()), vorher);
    EXPECT_FALSE(QFile::exists(db_->filePath() + ".reorg"));
    EXPECT_FALSE(QFile::exists(QFileInfo(db_->filePath()).path() + "/test.bak"));
}

TEST_F(ReorganisationServer, FehlschlagLaesstDieDateiUnveraendert)
{
    const Zeilen vorher = zeilenJeTabelle(haupt());
    const QString sicherung = QFileInfo(db_->filePath()).path() + "/test.bak";
    const TReorganisationsZiel z = zielVon(haupt(), sicherung);
    haupt().disconnect();
    // the server's backup attaches the database (which writes its header page): from the
    // restore on the file stays as it is
    QDir().mkpath(sicherung);
    EXPECT_ANY_THROW(DatenbankNeuAufbauen(z, {}));
    QDir(sicherung).removeRecursively();
    fehlschlagPruefen(z, QStringLiteral("Datenbank reorganisieren..."), db_->filePath() + ".reorg");
    haupt().connect();
    EXPECT_EQ(zeilenJeTabelle(haupt()), vorher);
}

} // namespace
