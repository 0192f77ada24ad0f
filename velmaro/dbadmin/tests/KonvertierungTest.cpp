// Conversion of a first-generation client database into the base schema (local way).
#include "velmaro/dbadmin/tests/DbadminFixture.h"
#include "velmaro/dbadmin/uFormDBConvert.h"

#include "platform/ui/testing/MessageScript.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace dbadmin_test;

namespace {

// Builds a dialect 1 database with the old tables as MANDANT1.GDB in a temporary folder, together
// with the context DBConvert works from. The tests run the conversion and then judge it by its
// return value or exception, by the files left in the folder and by the data read through a fresh
// connection. The old data are afterwards found under the UPD name, the converted ones under the
// old path.
class Konvertierung : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The trailing slash is needed because file names here and in the tests are made by plain
        // concatenation.
        ordner = QString::fromStdString(dir.str()) + "/";
        datei = ordner + "MANDANT1.GDB";
        testing_support::TestDatabase::create(datei.toStdString(), 1);
        fb::Connection c;
        c.setConnectString(datei);
        c.setSqlDialect(1);
        c.connect();
        skript(c, AlteDatenbank);
        // Must be closed before a test starts: DBConvert refuses to work while another connection
        // is on the database.
        c.disconnect();

        programm.setConnectString(datei);
        programm.setUserName("SYSDBA");
        kontext.verbindung = &programm;
        kontext.programmOrdner = ordner;
        kontext.sqlOrdner = sqlOrdner();
        // The user named here becomes the owner of the new database, although programm itself is
        // set up with SYSDBA.
        kontext.programmZugang = { "PARVELIN", "geheim" };
    }
    // Opens a separate connection to the client's path. Before DBConvert this reaches the old
    // database, after a successful run the new one. The caller owns it and so decides how long it
    // counts as a further user.
    std::unique_ptr<fb::Connection> neu()
    {
        auto c = std::make_unique<fb::Connection>();
        c->setConnectString(datei);
        dbadmin::datenbankVerbinden(*c);
        return c;
    }
    // The form in which the date stands in the name of the backup, such as 05.03.2024.
    QString heute() const { return QDate::currentDate().toString("dd.MM.yyyy"); }

    // Members are destroyed in reverse order: first the context with its pointer to programm, then
    // the connection, and last the folder in which its file lies.
    testing_support::TempDir dir;
    QString ordner, datei;
    fb::Connection programm;
    dbadmin::UpdateKontext kontext;
};

TEST_F(Konvertierung, LokalerWegKopiertDieDatenInDasBasisSchema)
{
    // No answer is scripted, as the successful way is meant to run without a message.
    ui::test::MessageScript keineMeldung;
    EXPECT_EQ(dbadmin::DBConvert(kontext), 1);
    EXPECT_FALSE(programm.connected());

    // the old database stays under its temporary name, beside a dated copy
    EXPECT_TRUE(QFile::exists(ordner + "UPDMANDANT1.GDB"));
    EXPECT_TRUE(QFile::exists(ordner + "Backup " + heute() + " MANDANT1.GDB"));
    // Equal sizes show that the dated copy was not cut short.
    EXPECT_EQ(
        QFileInfo(ordner + "UPDMANDANT1.GDB").size(), QFileInfo(ordner + "Backup " + heute() + " MANDANT1.GDB").size());

    auto c = neu();
    EXPECT_EQ(c->databaseSqlDialect(), 1);
    // the new database writes each page through, as the databases of an installation do
    EXPECT_EQ(wert(*c, "select MON$FORCED_WRITES from MON$DATABASE").toInt(), 1);
    // MON$OWNER is padded with blanks, hence the trim.
    EXPECT_EQ(wert(*c, "select trim(MON$OWNER) from MON$DATABASE").toString(), "PARVELIN");
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "1.99.999.9");
    EXPECT_EQ(wert(*c, "select count(*) from BAS_CUSTOMERS").toInt(), 2);
    // The umlauts here and the euro sign in the notes show that text comes through the conversion
    // unharmed.
    EXPECT_EQ(wert(*c, "select NAME1 from BAS_CUSTOMERS where ID = 1").toString(), QString("Müller & Söhne"));
    EXPECT_EQ(wert(*c, "select NOTES from BAS_CUSTOMERS where ID = 1").toString(), QString("Notiz über €"));
    EXPECT_EQ(wert(*c, "select EDITDATE from BAS_CUSTOMERS where ID = 1").toDateTime(),
        QDateTime(QDate(2007, 5, 4), QTime(10, 20, 30)));
    // a payment without its main payment gets its own id
    EXPECT_EQ(wert(*c, "select MAINPAYMENTID from MOV_PAYMENTS where ID = 1").toInt(), 1);
    // Payment 2 names payment 1 as its main payment and keeps it, unlike payment 1 above, which is
    // given its own id.
    EXPECT_EQ(wert(*c, "select MAINPAYMENTID from MOV_PAYMENTS where ID = 2").toInt(), 1);
    EXPECT_DOUBLE_EQ(wert(*c, "select AMOUNT from MOV_PAYMENTS where ID = 2").toDouble(), 20.25);
    EXPECT_EQ(wert(*c, "select PAYDATE from MOV_PAYMENTS where ID = 1").toDateTime(),
        QDateTime(QDate(2007, 6, 1), QTime(9, 0)));
    // a table without any index is not copied; tables the old database lacks keep the
    // rows of the creation script
    EXPECT_EQ(wert(*c, "select count(*) from SYS_YEARS").toInt(), 0);
    EXPECT_EQ(wert(*c, "select count(*) from SYS_INDIVIDUAL_FIELDS").toInt(), 25);
    // The conversion does not raise the generators: this one is at 0 although two customers were
    // copied. gen_id with a step of 0 only reads the value.
    EXPECT_EQ(wert(*c, "select gen_id(BAS_CUST_PRIMARYKEY, 0) from RDB$DATABASE").toInt(), 0);
}

// Both routines return the first name not yet taken in the folder. With UPD and UPD1 present the
// temporary file becomes UPD2; the copy gets its number in brackets after the date, beginning with
// (1). The day is passed in, so the result does not depend on today.
TEST(KonvertierungNamen, FreieNamenFuerTemporaereDateiUndKopie)
{
    testing_support::TempDir dir;
    const QString o = QString::fromStdString(dir.str()) + "/";
    const QDate tag(2024, 3, 5);
    EXPECT_EQ(dbadmin::temporaererName(o, "MANDANT1.GDB"), o + "UPDMANDANT1.GDB");
    EXPECT_EQ(dbadmin::sicherungsKopieName(o, "MANDANT1.GDB", tag), o + "Backup 05.03.2024 MANDANT1.GDB");
    // Only the existence of these files counts, not what is in them.
    dir.writeFile("UPDMANDANT1.GDB", "x");
    dir.writeFile("UPD1MANDANT1.GDB", "x");
    dir.writeFile("Backup 05.03.2024 MANDANT1.GDB", "x");
    EXPECT_EQ(dbadmin::temporaererName(o, "MANDANT1.GDB"), o + "UPD2MANDANT1.GDB");
    EXPECT_EQ(dbadmin::sicherungsKopieName(o, "MANDANT1.GDB", tag), o + "Backup 05.03.2024 (1) MANDANT1.GDB");
}

TEST_F(Konvertierung, WeitereBenutzerVerhindernDieKonvertierung)
{
    // Has to stay open during the whole call, since it plays the second user.
    auto zweite = neu();
    ui::test::MessageScript m;
    m.expect("Es sind weitere Benutzer an der Datenbank angemeldet.", ui::Ok);
    EXPECT_EQ(dbadmin::DBConvert(kontext), -1);
    EXPECT_EQ(m.shown()[0].caption, "Fehler beim Öffnen der Datenbank...");
    // The refusal comes before the old file is renamed, so nothing in the folder has moved.
    EXPECT_FALSE(QFile::exists(ordner + "UPDMANDANT1.GDB"));
}

// Gives an old table a column the base schema does not have. The failure leaves DBConvert as an
// exception, not as a message with -1. By then the old file already has its temporary name, so its
// rows are looked for in UPDMANDANT1.GDB.
TEST_F(Konvertierung, FehlendesFeldImZielBrichtAbOhneDatenZuVerlieren)
{
    fb::Connection c;
    c.setConnectString(datei);
    dbadmin::datenbankVerbinden(c);
    ausfuehren(c, "alter table BAS_CUSTOMERS add OLDCOLUMN integer");
    c.disconnect();
    EXPECT_THROW(dbadmin::DBConvert(kontext), std::exception);
    // nothing of the old database is lost
    fb::Connection alt;
    alt.setConnectString(ordner + "UPDMANDANT1.GDB");
    dbadmin::datenbankVerbinden(alt);
    EXPECT_EQ(wert(alt, "select count(*) from BAS_CUSTOMERS").toInt(), 2);
    EXPECT_TRUE(QFile::exists(ordner + "Backup " + heute() + " MANDANT1.GDB"));
}

TEST_F(Konvertierung, BasisSkriptFehltMeldetNeueDatenbank)
{
    // Without the creation script no new database can be built. This shows only after the old file
    // was renamed, which is why the message has to tell the user the new file name.
    kontext.sqlOrdner = ordner + "nichts/";
    ui::test::MessageScript m;
    m.expect("Es konnte keine neue Datenbank auf dem Server erstellt werden.", ui::Ok);
    EXPECT_EQ(dbadmin::DBConvert(kontext), -1);
    EXPECT_TRUE(m.shown()[0].text.contains("UPDMANDANT1.GDB umbenannt."));
    EXPECT_EQ(m.shown()[0].caption, "Fehler beim Kopieren der Datenbank...");
}

} // namespace

namespace {

// Runs no conversion: the window is filled by hand with a state from the middle of the work, so
// that the refusal to close can be tried without a database.
TEST(KonvertierungFenster, FensterLaesstSichNichtSchliessen)
{
    dbadmin::UpdateKontext k;
    dbadmin::TFormDBConvert f(k);
    EXPECT_EQ(f.windowTitle(), "Update verarbeiten");
    f.PanelData->show();
    f.LabelTabellen->setText("Tabelle 3 von 35 wird bearbeitet...");
    f.LabelAktuelleTabelle->setText("Tabelle BAS_CUSTOMERS wird übernommen...");
    f.ProgressBarTabellen->setRange(0, 35);
    f.ProgressBarTabellen->setValue(3);
    f.GroupBoxDS->show();
    f.LabelDatensatz->setText("Datensatz 51 von 120 wird übernommen...");
    f.ProgressBarDS->setRange(0, 120);
    f.ProgressBarDS->setValue(51);
    f.show();
    EXPECT_FALSE(f.close()); // closing is refused while it works
    EXPECT_TRUE(f.isVisible());
    // The picture is saved only if the variable names a folder; other runs write no file.
    if (qEnvironmentVariableIsSet("VELMARO_GRAB_DIR"))
        f.grab().save(qEnvironmentVariable("VELMARO_GRAB_DIR") + "/FormDBConvert.png");
}

} // namespace
