/*
 * Gives tests databases at different stages and small helpers to work on them. basisDatenbank and
 * vollstaendigeDatenbank read SQL files of the source tree through sqlOrdner and skriptText and
 * run them with skript to fill a template. ausfuehren, wert and versionSetzen then change or read
 * a database through the connection's default transaction and commit it before they return, so
 * they also commit whatever a test had left open there.
 */
#pragma once
// Test databases of the client schema: a copy of the base schema (built once per test
// process from the real script) and helpers to fill it.
#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Statement.h"
#include "platform/fb/testing/TestDatabase.h"
#include "testing/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

namespace dbadmin_test {

// the folder for files a person looks at (screenshots): <build folder>/test-output/<area>
inline QString testAusgabeOrdner(const QString& bereich)
{
    // Needs a living QCoreApplication for its start folder. The climb stops at the first folder
    // holding CMakeCache.txt; without one it ends at the root, where cdUp fails.
    QDir d(QCoreApplication::applicationDirPath());
    while (!d.exists("CMakeCache.txt") && d.cdUp()) { }
    const QString ordner = d.filePath("test-output/" + bereich);
    QDir().mkpath(ordner);
    return ordner;
}

inline QString sqlOrdner()
{
    // The closing slash matters, as skriptText appends the bare file name.
    return QString::fromStdString((testing_support::sourceDir() / "velmaro/dbadmin/sql").string()) + "/";
}

inline QString skriptText(const QString& name)
{
    QFile f(sqlOrdner() + name);
    // A missing file throws here, or the test would go on with an empty script.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing script " + name.toStdString());
    return QString::fromUtf8(f.readAll());
}

inline void skript(fb::Connection& c, const QString& text)
{
    fb::Script s(c);
    s.setSql(text);
    s.execute();
    // A script that ends with its own COMMIT WORK, as SpaetereTabellen does, may leave no
    // transaction open; otherwise its last changes are committed here.
    if (c.defaultTransaction().started())
        c.defaultTransaction().commit();
}

// a fresh copy of a database made from the base schema script (SQL dialect 1)
inline std::unique_ptr<testing_support::TestDatabase> basisDatenbank()
{
    return testing_support::TestDatabase::fromTemplate(
        "dbadmin-base", [](fb::Connection& c) { skript(c, skriptText("base_2_00_000_0.sql")); }, 1);
}

// The tables and generators that later schema steps add and the generator repair needs,
// reduced to their keys, and option 17 holding a version: enough for the driver.
inline const char* SpaetereTabellen = R"(
CREATE TABLE SUP_ARTICLES_UNITS (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE SUP_ADDRESSES (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE SUP_TITLES (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE MOV_CALENDARITEMS (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE MOV_PURCHASE (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE MOV_PURCHASE_POSITIONS (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE BAS_CUSTOMERS_BANKACCOUNTS (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE MOV_BANKINGRECORDS (ID INTEGER NOT NULL PRIMARY KEY, JOBID INTEGER NOT NULL);
CREATE GENERATOR SUP_ORDC_PRIMARYKEY;
CREATE GENERATOR SUP_ARTUN_PRIMARYKEY;
CREATE GENERATOR SUP_ADDR_PRIMARYKEY;
CREATE GENERATOR SUP_TITL_PRIMARYKEY;
CREATE GENERATOR MOV_CALITEMS_PRIMARYKEY;
CREATE GENERATOR MOV_PUR_PRIMARYKEY;
CREATE GENERATOR MOV_PURP_PRIMARYKEY;
CREATE GENERATOR BAS_CUSTACC_PRIMARY;
CREATE GENERATOR MOV_BANKREC_PRIMARY;
CREATE GENERATOR MOV_BANKREC_JOBID;
COMMIT WORK;
)";

inline std::unique_ptr<testing_support::TestDatabase> vollstaendigeDatenbank()
{
    return testing_support::TestDatabase::fromTemplate(
        "dbadmin-full",
        [](fb::Connection& c) {
            // The base script runs and is committed first, then the later tables are added. Tests
            // that need a certain version in option 17 set it with versionSetzen.
            skript(c, skriptText("base_2_00_000_0.sql"));
            skript(c, SpaetereTabellen);
        },
        1);
}

inline void ausfuehren(fb::Connection& c, const QString& sql)
{
    fb::Statement q(c);
    q.setSql(sql);
    q.execute();
    // Not reached when execute throws, so a failed statement leaves the transaction to the caller.
    c.defaultTransaction().commit();
}

inline QVariant wert(fb::Connection& c, const QString& sql)
{
    fb::Statement q(c);
    q.setSql(sql);
    q.execute();
    // Only the first column of the first row counts, and no row gives an invalid QVariant. The
    // value is taken before the commit, which ends the transaction the row was read in.
    QVariant v = q.hasRow() ? q.fields(0).value() : QVariant();
    c.defaultTransaction().commit();
    return v;
}

inline void versionSetzen(fb::Connection& c, const QString& version)
{
    // Deleting first makes the call work whether or not option 17 exists, and leaves one such row
    // after repeated calls. The delete commits on its own, so a failing insert leaves the database
    // without a version.
    ausfuehren(c, "delete from SYS_OPTIONS where ID = 17");
    fb::Statement q(c);
    q.setSql("insert into SYS_OPTIONS (ID, LOCATION, OPTIONVALUE) values (17, 1000, :V)");
    q.paramByName("V").setString(version);
    q.execute();
    c.defaultTransaction().commit();
}

// a small database of the first program generation
inline const char* AlteDatenbank = R"(
CREATE TABLE BAS_CUSTOMERS (ID INTEGER NOT NULL, LOCATION SMALLINT, CUSTNO INTEGER, NAME1 VARCHAR(50),
  NOTES BLOB SUB_TYPE 1, EDITUSER SMALLINT, EDITDATE TIMESTAMP, PRIMARY KEY (ID));
CREATE TABLE MOV_PAYMENTS (ID INTEGER NOT NULL, MAINPAYMENTID INTEGER, LOCATION SMALLINT, PAYDATE DATE,
  INVID INTEGER, AMOUNT DOUBLE PRECISION, PRIMARY KEY (ID));
CREATE TABLE SYS_OPTIONS (ID INTEGER NOT NULL, LOCATION SMALLINT, OPTIONNAME VARCHAR(100), OPTIONVALUE VARCHAR(100),
  PRIMARY KEY (ID));
CREATE TABLE SYS_YEARS (ID INTEGER, LOCATION SMALLINT);
CREATE TABLE OLD_STUFF (ID INTEGER NOT NULL PRIMARY KEY);
COMMIT WORK;
INSERT INTO BAS_CUSTOMERS VALUES (1, 1000, 10001, 'Müller & Söhne', 'Notiz über €', -100, '2007-05-04 10:20:30');
INSERT INTO BAS_CUSTOMERS VALUES (2, 1000, 10002, 'Zweiter', NULL, -100, NULL);
INSERT INTO MOV_PAYMENTS VALUES (1, NULL, 1000, '2007-06-01 09:00:00', 5, 10.5);
INSERT INTO MOV_PAYMENTS VALUES (2, 1, 1000, '2007-06-01', 6, 20.25);
INSERT INTO SYS_OPTIONS VALUES (17, 1000, 'Version', '1.20.000');
INSERT INTO SYS_YEARS VALUES (1, 1000);
INSERT INTO OLD_STUFF VALUES (1);
COMMIT WORK;
)";

} // namespace dbadmin_test
