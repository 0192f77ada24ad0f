// The generator and data repairs and the small routines of the update window.
#include "velmaro/dbadmin/tests/DbadminFixture.h"
#include "velmaro/dbadmin/uFormUpdateVerarbeitung.h"

#include "platform/ui/testing/MessageScript.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dbadmin_test;
using dbadmin::TFormUpdateVerarbeitung;

namespace {

// Gives each test a complete database, a connection to it and the update window, which is never
// shown; its repairs are called directly. They work in the window's own transaction and return 1
// on success, so a test commits IB_TransactionUpdate before it reads the result. The freestanding
// repairs and whole steps run through SchrittRahmen or SkriptSchritt need no such commit from the
// caller.
class Reparatur : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = vollstaendigeDatenbank();
        c = db->connect();
        dbadmin::datenbankVerbinden(*c);
        kontext.verbindung = c.get();
        kontext.programmOrdner = QString::fromStdString(ordner.str());
        kontext.sqlOrdner = sqlOrdner();
        form = std::make_unique<TFormUpdateVerarbeitung>(kontext, dbadmin::updateKette());
    }
    // A step of 0 reads the generator without moving it. The name goes into the statement as it
    // is, so it must be a plain identifier.
    qint64 generator(const QString& name)
    {
        return wert(*c, "select gen_id(" + name + ", 0) from RDB$DATABASE").toLongLong();
    }

    testing_support::ProgramFolder ordner;
    // The order matters: the window is destroyed first, then the context, then the connection both
    // refer to, and the database last.
    std::unique_ptr<testing_support::TestDatabase> db;
    std::unique_ptr<fb::Connection> c;
    dbadmin::UpdateKontext kontext;
    std::unique_ptr<TFormUpdateVerarbeitung> form;
};

// Each generator is set to the largest key in its table, or to 0 if the table is empty. The first
// argument chooses the group of generators, and the values of the other group must stay as they
// were.
TEST_F(Reparatur, GeneratorenFolgenDemGroesstenSchluessel)
{
    // The larger key goes in first, so taking the row inserted last would give 3 and not 57.
    ausfuehren(*c, "insert into BAS_CUSTOMERS (ID) values (57)");
    ausfuehren(*c, "insert into BAS_CUSTOMERS (ID) values (3)");
    ausfuehren(*c, "insert into MOV_PAYMENTS (ID, MAINPAYMENTID) values (12, 4)");
    ausfuehren(*c, "insert into MOV_BANKINGRECORDS (ID, JOBID) values (5, 9)");
    ausfuehren(*c, "set generator MOV_INV_PRIMARYKEY to 99"); // empty table: back to 0

    // mode 1: group 1 only
    EXPECT_EQ(form->AktualisiereGeneratoren(1), 1);
    form->IB_TransactionUpdate().commit();
    EXPECT_EQ(generator("BAS_CUST_PRIMARYKEY"), 57);
    EXPECT_EQ(generator("MOV_PAYM_PRIMARYKEY"), 12);
    EXPECT_EQ(generator("MOV_PAYM_MAINPAYMENT"), 12); // from ID, not MAINPAYMENTID
    EXPECT_EQ(generator("MOV_INV_PRIMARYKEY"), 0);
    // Still 0 although MOV_BANKINGRECORDS has a row, because its generators belong to group 2.
    EXPECT_EQ(generator("MOV_BANKREC_PRIMARY"), 0);
    EXPECT_EQ(generator("MOV_BANKREC_JOBID"), 0);

    // mode 2: group 2 only
    ausfuehren(*c, "insert into BAS_CUSTOMERS (ID) values (80)");
    EXPECT_EQ(form->AktualisiereGeneratoren(2), 1);
    form->IB_TransactionUpdate().commit();
    EXPECT_EQ(generator("MOV_BANKREC_PRIMARY"), 5);
    // Unlike the main payment, the job generator follows its own column: JOBID 9, not ID 5.
    EXPECT_EQ(generator("MOV_BANKREC_JOBID"), 9);
    // Customer 80 exists by now, but group 1 was not run and so stays at 57.
    EXPECT_EQ(generator("BAS_CUST_PRIMARYKEY"), 57);

    // Mode 0 takes in group 1 again, so the customer generator now catches up to 80.
    EXPECT_EQ(form->AktualisiereGeneratoren(0), 1);
    form->IB_TransactionUpdate().commit();
    EXPECT_EQ(generator("BAS_CUST_PRIMARYKEY"), 80);
    // The purpose of the repair: the next key handed out is 81, one past the largest in use.
    EXPECT_EQ(c->genId("BAS_CUST_PRIMARYKEY"), 81);
}

// SetzeGenerator tells a missing table (-2) from a missing generator (-3). AktualisiereGeneratoren
// turns such failures into a single -1 but goes on with the rest; with true as its second argument
// it passes over what is missing and returns 1.
TEST(ReparaturBasis, FehlendeTabellenMeldenFehlerOderWerdenUebersprungen)
{
    testing_support::ProgramFolder ordner;
    auto db = basisDatenbank(); // without the tables of later steps
    auto c = db->connect();
    dbadmin::UpdateKontext k;
    k.verbindung = c.get();
    TFormUpdateVerarbeitung form(k, dbadmin::updateKette());
    ausfuehren(*c, "insert into SYS_TEXTMODULES (ID) values (7)");

    EXPECT_EQ(form.SetzeGenerator("MOV_PUR_PRIMARYKEY", "MOV_PURCHASE", "ID"), -2);
    EXPECT_EQ(form.SetzeGenerator("NO_SUCH_GENERATOR", "SYS_TEXTMODULES", "ID"), -3);
    // every generator is tried; the missing ones make the result -1
    EXPECT_EQ(form.AktualisiereGeneratoren(1), -1);
    EXPECT_EQ(form.AktualisiereGeneratoren(2), -1);
    form.IB_TransactionUpdate().commit();
    // The text module generator was set to 7 although the call as a whole returned -1.
    EXPECT_EQ(wert(*c, "select gen_id(SYS_TXT_PRIMARYKEY, 0) from RDB$DATABASE").toInt(), 7);
    // a step's repair leaves out what does not exist yet
    ausfuehren(*c, "insert into SYS_TEXTMODULES (ID) values (9)");
    EXPECT_EQ(form.AktualisiereGeneratoren(0, true), 1);
    form.IB_TransactionUpdate().commit();
    EXPECT_EQ(wert(*c, "select gen_id(SYS_TXT_PRIMARYKEY, 0) from RDB$DATABASE").toInt(), 9);
}

// The next date counts from the last reminder sent, plus the difference between the next interval
// and its own. With none sent it is invoice date plus payment days plus first interval: 1 March +
// 14 + 7 = 22 March. After the first reminder of 25 March it is 14 - 7 = 7 days later, 1 April.
TEST_F(Reparatur, NaechsterMahntermin)
{
    // Case 5 has no fifth interval to look to, so the last difference is used once more:
    // 2024-06-01 plus 30 - 21 = 9 days gives 2024-06-10.
    struct Fall
    {
        int id;
        const char* rechnung;
        int zahltage;
        const char* mahn1;
        const char* mahn2;
        const char* mahn3;
        const char* mahn4;
        // States 30 and 40 leave the stored date alone; for 0, 10 and 20 it is worked out anew.
        int status;
        const char* erwartet;
    } faelle[] = {
        { 1, "2024-03-01", 14, nullptr, nullptr, nullptr, nullptr, 10, "2024-03-22" }, // + 14 + 7
        { 2, "2024-03-01", 14, "2024-03-25", "2024-04-10", nullptr, nullptr, 20, "2024-04-17" }, // + 21 - 14
        { 3, "2024-03-01", 14, "2024-03-25", nullptr, nullptr, nullptr, 0, "2024-04-01" }, // + 14 - 7
        { 4, "2024-03-01", 14, "2024-03-25", "2024-04-10", "2024-05-01", nullptr, 10, "2024-05-10" }, // + 30 - 21
        { 5, "2024-03-01", 14, "2024-03-25", "2024-04-10", "2024-05-01", "2024-06-01", 10, "2024-06-10" },
        { 6, "2024-03-01", 14, nullptr, nullptr, nullptr, nullptr, 30, "2020-01-01" }, // paid: kept
        { 7, "2024-03-01", 14, nullptr, nullptr, nullptr, nullptr, 40, "2020-01-01" },
    };
    // A null pointer becomes an empty QVariant, which stands for a reminder not yet sent.
    auto datum = [](const char* s) {
        return s ? QVariant(QDateTime(QDate::fromString(s, Qt::ISODate), QTime(0, 0))) : QVariant();
    };
    for (const Fall& f : faelle) {
        fb::Statement q(*c);
        // The intervals 7, 14, 21 and 30 are the same for each row. The starting date 2020-01-01
        // lies before all the computed dates, so a row the repair left alone can be recognised.
        q.setSql(
            "insert into MOV_INVOICES (ID, INVDATE, PAYDAYS, REMINDDAYS1, REMINDDAYS2, REMINDDAYS3, REMINDDAYS4, "
            "REMINDDATE1, REMINDDATE2, REMINDDATE3, REMINDDATE4, PAYSTATE, NEXTREMINDDATE) values (:ID, :I, :P, 7, "
            "14, 21, 30, :R1, :R2, :R3, :R4, :S, '2020-01-01')");
        q.paramByName("ID").setInteger(f.id);
        q.paramByName("I").setValue(datum(f.rechnung));
        q.paramByName("P").setInteger(f.zahltage);
        q.paramByName("R1").setValue(datum(f.mahn1));
        q.paramByName("R2").setValue(datum(f.mahn2));
        q.paramByName("R3").setValue(datum(f.mahn3));
        q.paramByName("R4").setValue(datum(f.mahn4));
        q.paramByName("S").setInteger(f.status);
        q.execute();
    }
    // The invoices are committed before the repair looks for them from the window's own
    // transaction.
    c->defaultTransaction().commit();
    EXPECT_EQ(form->AktualisiereNEXTREMINDDATE(), 1);
    form->IB_TransactionUpdate().commit();
    for (const Fall& f : faelle)
        EXPECT_EQ(
            wert(*c, QString("select NEXTREMINDDATE from MOV_INVOICES where ID = %1").arg(f.id)).toDateTime().date(),
            QDate::fromString(f.erwartet, Qt::ISODate))
            << f.id;
}

// The first eight digits of the number are read as year, month and day: 2008031501 gives 15 March
// 2008. A number that is too short, such as 1234, or one with month 13, such as 2008133101, leaves
// the stored date as it is and does not make the repair fail.
TEST_F(Reparatur, LieferscheindatumAusDerNummer)
{
    ausfuehren(*c, "insert into MOV_DELIVERIES (ID, DELNO, DELDATE) values (1, 2008031501, '2001-01-01')");
    ausfuehren(*c, "insert into MOV_DELIVERIES (ID, DELNO, DELDATE) values (2, 1234, '2001-01-02')");
    ausfuehren(*c, "insert into MOV_DELIVERIES (ID, DELNO, DELDATE) values (3, 2008133101, '2001-01-03')");
    EXPECT_EQ(form->LieferscheindatumNeuSetzen(), 1);
    form->IB_TransactionUpdate().commit();
    EXPECT_EQ(wert(*c, "select DELDATE from MOV_DELIVERIES where ID = 1").toDateTime(),
        QDateTime(QDate(2008, 3, 15), QTime(0, 0)));
    EXPECT_EQ(wert(*c, "select DELDATE from MOV_DELIVERIES where ID = 2").toDateTime().date(), QDate(2001, 1, 2));
    EXPECT_EQ(wert(*c, "select DELDATE from MOV_DELIVERIES where ID = 3").toDateTime().date(), QDate(2001, 1, 3));

    // a single delivery note stays as it is
    ausfuehren(*c, "delete from MOV_DELIVERIES where ID > 1");
    ausfuehren(*c, "update MOV_DELIVERIES set DELDATE = '2001-01-01'");
    EXPECT_EQ(form->LieferscheindatumNeuSetzen(), 1);
    form->IB_TransactionUpdate().commit();
    EXPECT_EQ(wert(*c, "select DELDATE from MOV_DELIVERIES where ID = 1").toDateTime().date(), QDate(2001, 1, 1));
}

TEST_F(Reparatur, LieferdatumDerRechnungszeilenUndDatenintegritaet)
{
    ausfuehren(*c, "insert into MOV_DELIVERIES (ID, DELDATE) values (1, '2024-05-06')");
    ausfuehren(*c, "insert into MOV_DELIVERIES_POSITIONS (ID, DELID) values (10, 1)");
    ausfuehren(*c, "insert into MOV_INVOICES_POSITIONS (ID, DELPOSID, DELDATE) values (1, 10, '2000-01-01')");
    ausfuehren(*c, "insert into MOV_INVOICES_POSITIONS (ID, DELPOSID, DELDATE) values (2, null, '2000-01-01')");
    ausfuehren(*c, "insert into BAS_CUSTOMERS (ID) values (1)");
    ausfuehren(*c, "insert into BAS_EMPLOYEES (ID) values (1)");
    // Order 1 refers to an existing customer and employee. Order 2 has neither, as 99 and 7 were
    // never inserted, and letter 1 lacks only its customer.
    ausfuehren(*c, "insert into MOV_ORDERS (ID, CUSTID, CONTACTID, EMPLID) values (1, 1, 5, 1)");
    ausfuehren(*c, "insert into MOV_ORDERS (ID, CUSTID, CONTACTID, EMPLID) values (2, 99, 5, 7)");
    ausfuehren(*c, "insert into MOV_LETTERS (ID, CUSTID, CONTACTID, EMPLID) values (1, 98, 5, 1)");
    EXPECT_EQ(form->DELDATEinRechnungspositionenNeuSetzen(), 1);
    EXPECT_EQ(form->DatenIntegritaetPruefen(), 1);
    form->IB_TransactionUpdate().commit();

    EXPECT_EQ(
        wert(*c, "select DELDATE from MOV_INVOICES_POSITIONS where ID = 1").toDateTime().date(), QDate(2024, 5, 6));
    EXPECT_TRUE(wert(*c, "select DELDATE from MOV_INVOICES_POSITIONS where ID = 2").isNull());
    EXPECT_EQ(wert(*c, "select CUSTID from MOV_ORDERS where ID = 1").toInt(), 1);
    // Contact 5 was never created, yet it stays here because the customer exists.
    EXPECT_EQ(wert(*c, "select CONTACTID from MOV_ORDERS where ID = 1").toInt(), 5);
    // A missing customer becomes -1000 and takes the contact with it, which is set to null; a
    // missing employee becomes -100.
    EXPECT_EQ(wert(*c, "select CUSTID from MOV_ORDERS where ID = 2").toInt(), -1000);
    EXPECT_TRUE(wert(*c, "select CONTACTID from MOV_ORDERS where ID = 2").isNull());
    EXPECT_EQ(wert(*c, "select EMPLID from MOV_ORDERS where ID = 2").toInt(), -100);
    EXPECT_EQ(wert(*c, "select CUSTID from MOV_LETTERS where ID = 1").toInt(), -1000);
}

// These functions need only the context and commit their own work, so the generator can be read
// directly after the call.
TEST_F(Reparatur, EigenstaendigeReparaturenCommitten)
{
    ausfuehren(*c, "insert into MOV_ORDERS (ID) values (41)");
    EXPECT_TRUE(dbadmin::GeneratorsAktualisieren(kontext));
    EXPECT_EQ(generator("MOV_ORD_PRIMARYKEY"), 41);
    EXPECT_TRUE(dbadmin::NextRemindDateAktualisieren(kontext));
    EXPECT_TRUE(dbadmin::DELDATEinRechnungspositionenAktualisieren(kontext));
    EXPECT_TRUE(dbadmin::LieferscheindatumAktualisieren(kontext));
    // One missing table is enough to make the whole generator repair report false.
    ausfuehren(*c, "drop table MOV_BANKINGRECORDS");
    EXPECT_FALSE(dbadmin::GeneratorsAktualisieren(kontext));
}

// The version in SYS_OPTIONS, ID 17, records how far a database has come. SchrittRahmen writes it
// together with the work of the step: either both are kept or neither.
TEST_F(Reparatur, NurVersionsnummerUndSchrittrahmen)
{
    versionSetzen(*c, "5.00.030");
    // An empty version is refused and reported as false.
    EXPECT_FALSE(form->NurVersionsnummerHochsetzen(QString()));
    EXPECT_TRUE(form->NurVersionsnummerHochsetzen("5.00.031"));
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "5.00.031");
    EXPECT_EQ(form->LabelMeldung->text(), "Updates durchführen für Version: 5.00.031");

    // a failing statement rolls the whole step back and shows the error's own text
    ui::test::MessageScript meldungen;
    meldungen.expect("NO_SUCH_TABLE", ui::Ok);
    // The first insert works and the second fails. No customer afterwards shows that the first was
    // taken back as well, and the version is still 5.00.031.
    EXPECT_FALSE(form->SchrittRahmen("5.00.032", [&] {
        form->EinzelStatement("insert into BAS_CUSTOMERS (ID) values (1)");
        form->EinzelStatement("insert into NO_SUCH_TABLE (ID) values (1)");
    }));
    EXPECT_EQ(wert(*c, "select count(*) from BAS_CUSTOMERS").toInt(), 0);
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "5.00.031");

    // After the failure the same step can simply be run again, because nothing of the first
    // attempt was left behind.
    EXPECT_TRUE(
        form->SchrittRahmen("5.00.032", [&] { form->EinzelStatement("insert into BAS_CUSTOMERS (ID) values (1)"); }));
    EXPECT_EQ(wert(*c, "select count(*) from BAS_CUSTOMERS").toInt(), 1);
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "5.00.032");
}

TEST_F(Reparatur, SkriptSchrittMitFortschritt)
{
    versionSetzen(*c, "3.01.006");
    EXPECT_TRUE(form->SkriptSchritt("3.01.007", "freeudf_3_01_007.sql"));
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "3.01.007");
    // Really calls the function, since a declaration alone would not show that it can be used. A
    // null blob counts as length 0.
    EXPECT_EQ(wert(*c, "select F_BLOBSIZE(null) from RDB$DATABASE").toInt(), 0);
    EXPECT_EQ(form->JvSpecialProgress1->value(), 300);
    // A finished step has to stop the timer, or it would go on firing in the window.
    EXPECT_FALSE(form->Timer1->isActive());

    // a missing script fails the step with its own text
    ui::test::MessageScript m;
    m.expect("gibt_es_nicht.sql", ui::Ok);
    // A script that cannot be found must not raise the version, so 3.01.007 remains.
    EXPECT_FALSE(form->SkriptSchritt("3.01.008", "gibt_es_nicht.sql"));
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "3.01.007");
}

// A valid number has ten digits: yyyyMMdd and two more that do not matter, so 1999123199 gives 31
// December 1999. Whatever is no real date, such as 30 February in 2008023001, gives an invalid
// QDate. With its minus sign -200803150 is also ten characters long, so counting characters alone
// would not be enough to refuse it.
TEST(UpdateRoutinen, DatumAusVorgangsnummer)
{
    struct Fall
    {
        // Ten digits fit into 32 bits with sign only up to 2147483647, which is enough for dates
        // to the end of 2147.
        qint32 nummer;
        QDate datum;
    } faelle[] = {
        { 2008031501, QDate(2008, 3, 15) },
        { 123, QDate() },
        { 2008133101, QDate() },
        { 2008023001, QDate() },
        { 1999123199, QDate(1999, 12, 31) },
        { -200803150, QDate() },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(TFormUpdateVerarbeitung::DatumAusVorgangsnummerErmitteln(f.nummer), f.datum) << f.nummer;
}

TEST(UpdateRoutinen, DeleteFilesLoeschtRekursivAuchSchreibgeschuetzte)
{
    testing_support::TempDir dir;
    dir.writeFile("UPDBCK/a.bak", "x");
    dir.writeFile("UPDBCK/b.txt", "x");
    dir.writeFile("UPDBCK/sub/c.bak", "x");
    const QString a = QString::fromStdString((dir / "UPDBCK/a.bak").string());
    // Takes away the right to write; the file has to be deleted nevertheless.
    QFile::setPermissions(a, QFileDevice::ReadOwner);
    const QString ordner = QString::fromStdString((dir / "UPDBCK").string()) + "/";
    EXPECT_TRUE(TFormUpdateVerarbeitung::DeleteFiles(ordner, "*.bak", true));
    EXPECT_FALSE(QFile::exists(a));
    // The subfolder held only c.bak, and it is removed along with its content.
    EXPECT_FALSE(QDir(ordner + "sub").exists());
    EXPECT_TRUE(QFile::exists(ordner + "b.txt"));
    // The result is false if no file matched, so false does not have to mean that a deletion
    // failed.
    EXPECT_FALSE(TFormUpdateVerarbeitung::DeleteFiles(ordner, "*.bak", false)); // nothing left to delete
}

// The middle part of the error text is written with or without blanks around the dash, depending
// on the version. The table has versions on both sides of the changes, such as 3.01.010 and
// 3.01.011, and the exception 3.01.018 between two neighbours without blanks.
TEST(UpdateRoutinen, SchrittFehlertexteUndNamen)
{
    struct Fall
    {
        const char* version;
        const char* mitte;
    } faelle[] = {
        { "2.00.000.0", "-Version war nicht erfolgreich!" },
        { "3.01.010", "-Version war nicht erfolgreich!" },
        { "3.01.011", " - Version war nicht erfolgreich!" },
        { "3.01.017", "-Version war nicht erfolgreich!" },
        { "3.01.018", " - Version war nicht erfolgreich!" },
        { "3.01.019", "-Version war nicht erfolgreich!" },
        { "4.00.000", " - Version war nicht erfolgreich!" },
        { "6.00.000", " - Version war nicht erfolgreich!" },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(dbadmin::schrittFehlerMitte(f.version), f.mitte) << f.version;
    // The name is the version with its dots turned into underscores, after the prefix Version_.
    EXPECT_EQ(dbadmin::schrittRoutinenName("2.00.000.0"), "Version_2_00_000_0");
    const QStringList& v = dbadmin::kettenVersionen();
    EXPECT_EQ(v.size(), 114);
    EXPECT_EQ(v.front(), "2.00.000.0");
    // The chain has to end at the program's own version. A new step therefore needs the list,
    // ProgrammVersion and the count above to be changed together.
    EXPECT_EQ(v.back(), dbadmin::ProgrammVersion);
    EXPECT_EQ(v.indexOf("2.00.003"), 3);
    // The chain has gaps, so the next step must be taken from the list and cannot be found by
    // counting the version up.
    EXPECT_FALSE(v.contains("2.00.001"));
    EXPECT_FALSE(v.contains("3.00.000"));
}

} // namespace
