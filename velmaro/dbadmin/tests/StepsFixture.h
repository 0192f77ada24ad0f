/*
 * Builds test databases in layers and hands them to the step tests. The lower layer loads the base
 * script and the fixture rows and runs the chain to 4.00.000; the upper one starts from that file
 * and goes on to 4.01.012, so a failure below stops both. Each layer is a function-local static,
 * built at first use. The runs share one program folder and one settings file, which must be
 * filled before the first chain run because the context points the steps there. For a single step,
 * a small struct holds database, connection, context and form together.
 */
#pragma once
// Test databases of the schema steps: a small client database of version 2.00.000.0 with
// customers, bank data, documents, payments, prices and options, brought once per test
// process through the program's steps to 4.00.000 and on to 4.01.012 (copies for each
// test), a program folder with its settings file, and helpers to run single steps.
#include "velmaro/dbadmin/tests/DbadminFixture.h"
#include "velmaro/dbadmin/uFormUpdateVerarbeitung.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"
#include "velmaro/dbadmin/uUpdateSchritte_2.h"
#include "velmaro/dbadmin/uUpdateSchritte_3.h"
#include "velmaro/dbadmin/uUpdateSchritte_4.h"

#include "platform/rtl/IniFile.h"
#include "platform/ui/testing/MessageScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace steps_test {

using namespace dbadmin_test;

// the program folder of the test process with its settings file and document folders
inline testing_support::ProgramFolder& programmOrdner()
{
    // Created at the first call and kept until the process ends; the path helpers below go through
    // it, so settings, documents and pictures land in the same folder.
    static testing_support::ProgramFolder ordner;
    return ordner;
}

// Ends with a slash, because callers append file and folder names directly.
inline QString ordnerPfad()
{
    return QString::fromStdString(programmOrdner().str()) + "/";
}

// Takes only the file name from the program's own settings path and places it in the test folder,
// so tests write there and not to the settings at the program's path.
inline QString einstellungen()
{
    return ordnerPfad() + QFileInfo(dbadmin::programmEinstellungsDatei()).fileName();
}

inline void einstellung(const QString& schluessel, const QString& wert)
{
    rtl::IniFile::write(einstellungen(), "System Configuration", schluessel, wert);
}

// The two paths name the folders that ordnerAnlegen() fills. A test that changes one of these
// values changes it for later users of the same folder; calling this again restores the set.
inline void standardEinstellungen()
{
    einstellung("VAT1Percent", "19.5");
    einstellung("VAT2Percent", "7");
    einstellung("VATDefault", "1");
    einstellung("Currency", "EUR");
    einstellung("SWISSROUND", "TRUE");
    einstellung("Country", "D");
    einstellung("PathDocuments", ordnerPfad() + "Dokumente");
    einstellung("PathImages", ordnerPfad() + "Bilder");
}

// The context keeps a plain pointer to the connection, which must therefore outlive it.
inline dbadmin::UpdateKontext kontextFuer(fb::Connection& c)
{
    dbadmin::UpdateKontext k;
    k.verbindung = &c;
    k.datenbankNummer = 1;
    k.anwendungsnameKurz = "Velmaro";
    k.programmOrdner = ordnerPfad();
    k.sqlOrdner = sqlOrdner();
    // No backup and no waiting time: the databases are throwaway copies, and a failing step should
    // report at once.
    k.sicherungVorUpdate = false;
    k.wartezeitVorWiederherstellungMs = 0;
    return k;
}

// the program's steps from the first entry up to and including bis
inline dbadmin::UpdateKette ketteBis(const QString& bis)
{
    // Starts from an empty chain and registers the groups 2, 3 and 4 in ascending order; the cut
    // below relies on that order. Later groups are not registered, so a version beyond them is
    // never found and the result is then all three groups.
    dbadmin::UpdateKette alle = dbadmin::UpdateKette::leer();
    dbadmin::schritte2Eintragen(alle);
    dbadmin::schritte3Eintragen(alle);
    dbadmin::schritte4Eintragen(alle);
    std::vector<dbadmin::UpdateSchritt> s;
    for (const dbadmin::UpdateSchritt& e : alle.schritte()) {
        // Added before the comparison, so the step that reaches bis is itself part of the chain.
        s.push_back(e);
        if (e.version == bis)
            break;
    }
    return dbadmin::UpdateKette(std::move(s));
}

// tables of steps after 4.01.012 that the generator repair of the driver reads
inline const char* KaufTabellen = R"(
CREATE TABLE MOV_PURCHASE (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE MOV_PURCHASE_POSITIONS (ID INTEGER NOT NULL PRIMARY KEY);
CREATE GENERATOR MOV_PUR_PRIMARYKEY;
CREATE GENERATOR MOV_PURP_PRIMARYKEY;
COMMIT WORK;
)";

// a log of every value option 17 takes
inline const char* VersionsLog = R"(
CREATE TABLE VERSIONSLOG (NR INTEGER NOT NULL, VERSION VARCHAR(20));
CREATE GENERATOR VERSIONSLOG_NR;
COMMIT WORK;
SET TERM ^ ;
CREATE TRIGGER SYS_OPTIONS_VERSIONSLOG FOR SYS_OPTIONS ACTIVE AFTER UPDATE POSITION 5 AS
BEGIN
  IF ((NEW.ID = 17) AND (NEW.OPTIONVALUE IS DISTINCT FROM OLD.OPTIONVALUE)) THEN
    INSERT INTO VERSIONSLOG (NR, VERSION) VALUES (GEN_ID(VERSIONSLOG_NR, 1), NEW.OPTIONVALUE);
END^
SET TERM ; ^
COMMIT WORK;
)";

// the data of the first-generation database after its conversion
inline const char* Bestand = R"(
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE) VALUES (10, 1000, 'Mahnstufe 1', '14');
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE) VALUES (11, 1000, 'Mahnstufe 2', '21');
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE) VALUES (12, 1000, 'Mahnstufe 3', 'x');
INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE) VALUES (13, 1000, 'Mahnstufe 4', '35');
INSERT INTO BAS_EMPLOYEES (ID, LOCATION, NAME1, LOGIN, HIDDEN) VALUES (1, 1000, 'Chef', 'ADMIN', 0);
INSERT INTO BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1, CUSTACCNO, BANKNAME, BANKCODE)
  VALUES (1, 1000, 10001, 'Huber GmbH', '123456', 'Sparkasse', '7005 0000');
INSERT INTO BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1, CUSTACCNO, BANKNAME, BANKCODE)
  VALUES (2, 1000, 10002, 'Maier', '999', 'VR Bank', '1234');
INSERT INTO BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1, BANKNAME, BANKCODE)
  VALUES (3, 1000, 10003, 'Ohne Konto', 'Postbank', '10010010');
INSERT INTO BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1) VALUES (4, 1000, 10004, 'Bar');
INSERT INTO SUP_PAYCONDITIONS (ID, LOCATION, LABEL, PAYDAYS, PAYED, CASHBOOK) VALUES (0, 1000, '(keine Angabe)', 0, 0, 0);
INSERT INTO SUP_PAYCONDITIONS (ID, LOCATION, LABEL, PAYDAYS, PAYED, CASHBOOK) VALUES (1, 1000, '14 Tage netto', 14, 0, 0);
INSERT INTO SUP_PAYCONDITIONS (ID, LOCATION, LABEL, PAYDAYS, PAYED, CASHBOOK) VALUES (2, 1000, 'Bar', 0, 1, 1);
INSERT INTO MOV_INVOICES (ID, LOCATION, INVNO, INVDATE, EMPLID, CUSTID, NAME1, PAYCONDITION, PAYSTATE, TOTALNET,
    TOTALGROSS, EDITDATE)
  VALUES (1, 1000, 2008031501, '2008-03-15', 1, 1, 'Huber GmbH', 1, 10, 100, 119, '2008-03-15 09:30:00');
INSERT INTO MOV_INVOICES (ID, LOCATION, INVNO, INVDATE, EMPLID, CUSTID, NAME1, PAYCONDITION, PAYSTATE, TOTALNET,
    TOTALGROSS, EDITDATE)
  VALUES (2, 1000, 2008031502, '2008-03-15', 1, 2, 'Maier', 1, 10, 42.02, 50, '2008-03-15 10:00:00');
INSERT INTO MOV_INVOICES (ID, LOCATION, INVNO, INVDATE, EMPLID, CUSTID, NAME1, PAYCONDITION, PAYSTATE, TOTALNET,
    TOTALGROSS, NEXTREMINDDATE, EDITDATE)
  VALUES (3, 1000, 2008030101, '2008-03-01', 1, 1, 'Huber GmbH', 1, 10, 10, 11.9, '2008-03-01', '2008-03-01 08:15:00');
INSERT INTO MOV_INVOICES (ID, LOCATION, INVNO, INVDATE, EMPLID, CUSTID, NAME1, PAYCONDITION, PAYSTATE, TOTALNET,
    TOTALGROSS, EDITDATE)
  VALUES (4, 1000, 2008030102, '2008-03-01', 1, 4, 'Bar', 2, 30, 10, 11.9, '2008-03-01 08:20:00');
INSERT INTO MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, INVID, CUSTID, AMOUNT) VALUES (1, 1, 1000, '2008-03-20', 1, 1, 100);
INSERT INTO MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, INVID, CUSTID, AMOUNT) VALUES (2, 2, 1000, '2008-03-21', 1, 1, 19);
INSERT INTO MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, INVID, CUSTID, AMOUNT) VALUES (3, 3, 1000, '2008-03-21', 2, 2, 20);
INSERT INTO MOV_ORDERS (ID, LOCATION, ORDERNO, ORDERDATE, ORDERTYPE, EMPLID, CUSTID, NAME1, TOTALNET, EDITDATE)
  VALUES (1, 1000, 501, '2008-02-01', 1, 1, 1, 'Huber GmbH', 50, '2008-02-01 14:00:00');
INSERT INTO MOV_ORDERS (ID, LOCATION, ORDERNO, ORDERDATE, ORDERTYPE, EMPLID, CUSTID, NAME1, TOTALNET, EDITDATE)
  VALUES (2, 1000, 502, '2008-02-02', 2, 1, 99, 'Weg', 220, '2008-02-02 15:45:00');
INSERT INTO MOV_ORDERS_POSITIONS (ID, LOCATION, ORDERID, POSID, AMOUNT, ARTNO, ARTDESCR, PRICE, DISCPERC, DISCOUNT, VATCODE, TOTAL)
  VALUES (1, 1000, 2, 1, 2, 'A1', 'Schraube', 90, 10, 10, 1, 180);
INSERT INTO MOV_ORDERS_POSITIONS (ID, LOCATION, ORDERID, POSID, AMOUNT, ARTNO, ARTDESCR, PRICE, DISCPERC, DISCOUNT, VATCODE, TOTAL)
  VALUES (2, 1000, 2, 2, 1, NULL, NULL, 0, 0, 0, 1, 0);
INSERT INTO MOV_ORDERS_POSITIONS (ID, LOCATION, ORDERID, POSID, AMOUNT, ARTNO, ARTDESCR, PRICE, DISCPERC, DISCOUNT, VATCODE, TOTAL)
  VALUES (3, 1000, 2, 3, 1, '', 'Nur Text', 0, 0, 0, 0, 0);
INSERT INTO MOV_ORDERS_POSITIONS (ID, LOCATION, ORDERID, POSID, AMOUNT, ARTNO, ARTDESCR, PRICE, DISCPERC, DISCOUNT, VATCODE, TOTAL)
  VALUES (4, 1000, 2, 4, 1, 'A2', 'Gratis', 0, 100, 40, 0, 0);
INSERT INTO MOV_ORDERS_POSITIONS (ID, LOCATION, ORDERID, POSID, AMOUNT, ARTNO, ARTDESCR, PRICE, DISCPERC, DISCOUNT, VATCODE, TOTAL)
  VALUES (5, 1000, 2, 5, 3, 'A3', 'Buch', 10, 0, 0, 2, 30);
INSERT INTO MOV_DELIVERIES (ID, LOCATION, DELNO, DELDATE, EMPLID, CUSTID, NAME1, EDITDATE)
  VALUES (1, 1000, 7, '2008-03-10', 1, 1, 'Huber GmbH', '2008-03-10 11:11:00');
INSERT INTO MOV_DELIVERIES_POSITIONS (ID, LOCATION, DELID, POSID, AMOUNT) VALUES (1, 1000, 1, 1, 2);
INSERT INTO MOV_INVOICES_POSITIONS (ID, LOCATION, INVID, POSID, DELPOSID, DELDATE, AMOUNT, TOTAL)
  VALUES (1, 1000, 1, 1, 1, NULL, 2, 100);
INSERT INTO MOV_INVOICES_POSITIONS (ID, LOCATION, INVID, POSID, DELPOSID, DELDATE, AMOUNT, TOTAL)
  VALUES (2, 1000, 1, 2, NULL, '2001-01-01', 1, 5);
INSERT INTO MOV_LETTERS (ID, LOCATION, LETTERDATE, EMPLID, CUSTID, NAME1, SIGNATURE, EDITDATE)
  VALUES (1, 1000, '2008-01-20', 1, 1, 'Huber GmbH', 'Unterschrift', '2008-01-20 16:00:00');
INSERT INTO BAS_ARTICLES (ID, LOCATION, ARTNO, DESCRIPTION) VALUES (1, 1000, 'A1', 'Schraube M6');
INSERT INTO BAS_ARTICLES_PRICES (ID, LOCATION, ARTID, CUSTID, AMOUNT, PRICE) VALUES (1, 1000, 1, -100, 1, 1.10);
INSERT INTO BAS_ARTICLES_PRICES (ID, LOCATION, ARTID, CUSTID, AMOUNT, PRICE) VALUES (2, 1000, 1, -100, 1, 1.20);
INSERT INTO BAS_ARTICLES_PRICES (ID, LOCATION, ARTID, CUSTID, AMOUNT, PRICE) VALUES (3, 1000, 1, -1000, 1, 1.30);
INSERT INTO BAS_ARTICLES_PRICES (ID, LOCATION, ARTID, CUSTID, AMOUNT, PRICE) VALUES (4, 1000, 1, 1, 1, 0.99);
COMMIT WORK;
)";

// runs the driver on the connection with the chain up to bis; the version reached
inline QString kettenLauf(fb::Connection& c, const QString& bis, bool hinweisErwartet)
{
    // Context and chain are local but live until the driver has returned. The result is the
    // version stored in the database, which callers compare with bis to notice a run that stopped
    // early.
    dbadmin::UpdateKontext k = kontextFuer(c);
    const dbadmin::UpdateKette kette = ketteBis(bis);
    ui::test::MessageScript m;
    m.expect("ist erforderlich.", ui::Yes);
    // The notice about the payment conditions belongs to the steps up to 4.00.000: stufe4000()
    // expects it, while stufe4012() starts behind them and does not.
    if (hinweisErwartet)
        m.expect("Die Angaben der Zahlungsarten haben sich geändert", ui::Ok);
    // the driver reports false: the chain ends before the program's version
    dbadmin::VersionPruefen(k, kette);
    // The driver may come back with the connection closed; the query for the version needs it
    // open.
    if (!c.connected())
        dbadmin::datenbankVerbinden(c);
    return wert(c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString();
}

inline void ordnerAnlegen()
{
    QDir d(ordnerPfad());
    // mkpath also creates the parent folders, so Dokumente and Bilder come into being with their
    // first subfolder.
    d.mkpath("Dokumente/Artikel");
    d.mkpath("Dokumente/Kunden");
    d.mkpath("Bilder/Unter");
    for (const char* datei :
        { "Dokumente/Artikel/a1.pdf", "Dokumente/Kunden/k1.doc", "Bilder/foto.jpg", "Bilder/Unter/x.png" }) {
        // One byte is enough content for a file that merely has to exist. The files lie at
        // different depths, foto.jpg directly in Bilder and x.png one folder lower.
        QFile f(ordnerPfad() + datei);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
}

// the database of the test process at 4.00.000 (built once)
inline const testing_support::TestDatabase& stufe4000()
{
    // The lambda runs once. If it throws, the static counts as not initialised, and the next call
    // builds the database anew.
    static std::unique_ptr<testing_support::TestDatabase> db = [] {
        // Called first so that the folder is complete before the database is; statics are
        // destroyed in reverse order, so the folder outlives the database.
        programmOrdner();
        // Settings and files must be in place before kettenLauf(), whose context names this folder
        // as the program folder.
        standardEinstellungen();
        ordnerAnlegen();
        auto d = std::make_unique<testing_support::TestDatabase>(1);
        {
            // The inner block closes the connection before the database is handed out and its file
            // is used as the source of the next layer.
            auto c = d->connect();
            // The base script comes first because the later ones need its tables: the log trigger
            // hangs on SYS_OPTIONS, and the fixture rows fill the base tables. The log is
            // installed before the chain runs, so it records the version changes of the steps.
            skript(*c, skriptText("base_2_00_000_0.sql"));
            skript(*c, KaufTabellen);
            skript(*c, VersionsLog);
            // The rows include deliberate edge cases. Invoice 1 of 119 is covered by payments of
            // 100 and 19, while invoice 2 of 50 has received only 20. Order 2 names customer 99,
            // who does not exist, and one reminder option holds 'x' instead of a number.
            skript(*c, QString::fromUtf8(Bestand));
            versionSetzen(*c, "2.00.000.0");
            const QString v = kettenLauf(*c, "4.00.000", true);
            if (v != "4.00.000")
                throw std::runtime_error("chain stopped at " + v.toStdString());
        }
        return d;
    }();
    return *db;
}

// the database of the test process at 4.01.012 (built once from the one at 4.00.000)
inline const testing_support::TestDatabase& stufe4012()
{
    static std::unique_ptr<testing_support::TestDatabase> db = [] {
        // Asking for the path builds the lower layer if that has not happened yet. The later steps
        // run on a database made from that file, so stufe4000() keeps its version for other tests.
        auto d = testing_support::TestDatabase::fromFile(stufe4000().path());
        {
            auto c = d->connect();
            dbadmin::datenbankVerbinden(*c);
            // A global of the program, not of this connection: the waiting time of the dialect
            // change stays 0 for the rest of the process.
            dbadmin::DialektWartezeitMs = 0;
            const QString v = kettenLauf(*c, "4.01.012", false);
            // Throwing here keeps a half-updated database from being taken for 4.01.012 by the
            // tests that build on it.
            if (v != "4.01.012")
                throw std::runtime_error("chain stopped at " + v.toStdString());
        }
        return d;
    }();
    return *db;
}

inline std::unique_ptr<fb::Connection> verbinden(const testing_support::TestDatabase& db)
{
    // Applies the test database's settings to a fresh connection and then opens it through the
    // program's own connect routine, as the driver does when it reconnects.
    std::unique_ptr<fb::Connection> c = std::make_unique<fb::Connection>();
    db.configure(*c);
    dbadmin::datenbankVerbinden(*c);
    return c;
}

} // namespace steps_test

namespace steps_test {

// one step run by hand on a copy of a database
struct EinzelSchritt
{
    // The constructor body is empty because the initialisers do the work, each using the one
    // before: the connection needs the database, the context the connection, and the form the
    // context and the chain.
    explicit EinzelSchritt(std::unique_ptr<testing_support::TestDatabase> d)
        : db(std::move(d))
        , c(verbinden(*db))
        , k(kontextFuer(*c))
        , kette(dbadmin::UpdateKette::leer())
        , f(std::make_unique<dbadmin::TFormUpdateVerarbeitung>(k, kette))
    {
    }
    // Short forms for the tests, bound to the same connection the step works on, so they read and
    // change exactly its database.
    QVariant w(const QString& sql) { return wert(*c, sql); }
    void sql(const QString& s) { ausfuehren(*c, s); }

    // The order of these members is a rule, not a matter of taste: they are initialised from top
    // to bottom whatever the initialiser list says, and destroyed from bottom to top. The form
    // goes first, then the connection, and the database last.
    std::unique_ptr<testing_support::TestDatabase> db;
    std::unique_ptr<fb::Connection> c;
    dbadmin::UpdateKontext k;
    // Stays empty: a step is called by hand on the form, so no driver walks through a chain here.
    dbadmin::UpdateKette kette;
    std::unique_ptr<dbadmin::TFormUpdateVerarbeitung> f;
};

// a copy of the base database (dialect 1) with the test data
inline std::unique_ptr<testing_support::TestDatabase> basisMitBestand()
{
    // The shared folder is created before the template, as in stufe4000(). Settings and document
    // files are not written here, so a test whose step reads them has to call those helpers
    // itself.
    programmOrdner();
    return testing_support::TestDatabase::fromTemplate(
        "steps-base",
        [](fb::Connection& c) {
            // The same loading order as in stufe4000(), but without the version log and without
            // running a step, so the rows are still as inserted. Article 1, for instance, still
            // has two prices for customer -100 and amount 1: 1.10 and 1.20.
            skript(c, skriptText("base_2_00_000_0.sql"));
            skript(c, KaufTabellen);
            skript(c, Bestand);
        },
        1);
}

} // namespace steps_test
