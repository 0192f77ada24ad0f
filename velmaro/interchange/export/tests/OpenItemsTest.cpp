// The open-items exchange with the banking program: the open-items file against a golden
// file and Python's csv reader, the run of a fake tool script, and the booking of payments
// files as the database shows them to a second attachment.
#include "platform/rtl/Cp1252.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/export/tests/ExportTestBasis.h"
#include "velmaro/interchange/export/uDataModuleWinDataSchnittstelle.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A file that cannot be opened reads as an empty array, so a comparison with expected content
// fails instead of stopping the test. Where an empty file and a missing one must be told apart,
// the tests ask QFile::exists.
QByteArray lesen(const QString& datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// calling test. The bytes go out without text translation, so "\r\n" and the encoding stay as the
// caller gave them, and the file is closed on return, before an import or script opens it. The
// folder must already exist.
void schreiben(const QString& datei, const QByteArray& inhalt)
{
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
}

// A folder that does not exist gives an empty list, so "no error log was written" can be checked
// without the folder ever having been created.
QStringList dateien(const QString& ordner, const QString& muster = QStringLiteral("*"))
{
    return QDir(ordner).entryList({ muster }, QDir::Files, QDir::Name);
}

// Fixture with four invoices, an INI configuration pointing into the test's home folder and a
// module whose waiting is only counted. Each test changes options, files or rows after SetUp and
// then calls the module.
class OffenePosten : public export_test::ExportTestBasis
{
protected:
    void SetUp() override
    {
        ExportTestBasis::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be asked for
        // here before any SQL runs.
        if (IsSkipped())
            return;
        // Options 18 to 21 get four different amounts so that a mixed-up reminder level shows in
        // the fee column: the invoice with two reminder dates must carry 5,00 from option 19, not
        // 2,50 from option 18.
        option(18, QStringLiteral("2,50"));
        option(19, QStringLiteral("5,00"));
        option(20, QStringLiteral("10,00"));
        option(21, QStringLiteral("15,00"));
        // Empty means no own account is set. The test that needs statement lines sets 9101 here
        // itself.
        option(50, QString());
        // Invoice 5001 has 19.00 of 119.00 paid, 5002 was reminded twice and has quotes and a
        // semicolon in its name, 5003 is paid, and 5004 is untouched and serves the import tests.
        // Row -100 is written with "update or insert" because it may already exist. One bank code
        // has eight digits and spaces, the other only seven digits, to reach both outcomes of the
        // bank columns.
        sql(QStringLiteral(
            "insert into SUP_PAYCONDITIONS (ID, LABEL, PAYDAYS, CASHDISCDAYS, CASHDISCPERC) values"
            " (901, '8 Tage 2 %, 14 Tage netto', 14, 8, 2.00);"
            "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (-100, 2, 1,"
            " '(kein Konto)', 1) matching (ID);"
            "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (9101, 2, 1, 'Hausbank', "
            "0);"
            "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, CUSTID, CUSTACCNO, BANKCODE) values"
            " (7001, 1, 9001, '123 456 789', '370 501 98');"
            "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, CUSTID, CUSTACCNO, BANKCODE) values"
            " (7002, 1, 9002, '4711', '1234567');"
            "update BAS_CUSTOMERS set BANKACCOUNT = 7001 where ID = 9001;"
            "update BAS_CUSTOMERS set BANKACCOUNT = 7002 where ID = 9002;"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYDAYS, PAYCONDITION, CUSTID, NAME1, NAME2, TOTALGROSS,"
            " PAYSTATE, LOCKED, LOCATION) values (6001, 5001, '2026-11-02', 14, 901, 9001, 'Müller', 'Hans', 119.00,"
            " 20, 10, 1);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYDAYS, CUSTID, NAME1, TOTALGROSS, PAYSTATE, LOCKED,"
            " LOCATION, REMINDDATE1, REMINDDATE2) values (6002, 5002, '2026-10-01', 30, 9002,"
            " 'Meier \"Bau\"; GmbH', 238.00, 10, 10, 1, '2026-11-05', '2026-11-20');"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYDAYS, CUSTID, NAME1, TOTALGROSS, PAYSTATE, LOCKED,"
            " LOCATION) values (6003, 5003, '2026-09-15', 10, 9003, 'Becker', 50.00, 30, 10, 1);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, PAYDAYS, CUSTID, NAME1, TOTALGROSS, PAYSTATE, LOCKED,"
            " LOCATION) values (6004, 5004, '2026-12-01', 10, 9003, 'Becker', 80.00, 10, 10, 1);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT, PAYDATE) values"
            " (99001, 99001, 6001, 9001, 19.00, '2026-11-10');"));

        // the banking program's files in a folder of the test, the tool a script
        opos_ = heim() + QStringLiteral("/OPOS/ImportExport");
        const QString ini = ProgrammEinstellungsDatei();
        WriteINI(
            ini, QStringLiteral("BANKING"), QStringLiteral("SOFTWARENAME"), QStringLiteral("windata professional"));
        // The placeholder <MANDANT> stays in the setting and is filled in when the paths are used;
        // here it becomes 0, which is why exportDatei() and zahlungsDatei() begin their file names
        // with "0".
        WriteINI(ini, QStringLiteral("BANKING"), QStringLiteral("OPOS_EXPORTDATEI"),
            opos_ + QStringLiteral("/<MANDANT>OPDebitoren.TXT"));
        WriteINI(ini, QStringLiteral("BANKING"), QStringLiteral("OPOS_ZAHLUNGSDATEI"),
            opos_ + QStringLiteral("/<MANDANT>OPZahlungen.TXT"));
        modul_ = std::make_unique<TDataModuleWinDataSchnittstelle>(DataModuleMain->IB_ConnectionMain);
        // Counting replaces the real pause, so the retries on a locked file take no time and their
        // number can be checked. The lambda holds this, which is valid because the fixture owns
        // the module.
        modul_->Warten = [this](int) { ++pausen_; };
    }
    void TearDown() override
    {
        // The module was built on the main connection, so it goes before the base class takes its
        // own things down. After a skipped SetUp the pointer is null and reset does nothing.
        modul_.reset();
        ExportTestBasis::TearDown();
    }

    QString heim() const { return QString::fromStdString(home_->str()); }
    QString exportDatei() const { return opos_ + QStringLiteral("/0OPDebitoren.TXT"); }
    QString zahlungsDatei() const { return opos_ + QStringLiteral("/0OPZahlungen.TXT"); }
    // No separator is added after ProgrammOrdner(), so that path must end with one. The result has
    // none at its end; callers add it, and the expected error message quotes the folder in just
    // this form.
    QString logOrdner(const char* art) const { return ProgrammOrdner() + QStringLiteral("Logs/Banking/") + art; }

    // a tool that notes its arguments and leaves the payments file behind, as the banking
    // program's tool does
    QString werkzeug(const QByteArray& zahlungen)
    {
        // The template lies outside the exchange folder, so the payments file appears only once
        // the script has run.
        const QString vorlage = heim() + QStringLiteral("/zahlungen.vorlage");
        schreiben(vorlage, zahlungen);
        const QString skript = heim() + QStringLiteral("/opos-werkzeug.sh");
        // printf writes one line per argument, so a wrongly split command line would show as extra
        // lines. All three paths go into one arg() call, which keeps a "%" sequence inside a path
        // from being replaced again. They stand in single quotes in the script and so must not
        // contain one themselves.
        schreiben(skript,
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/argumente.txt'\ncp '%2' '%3'\n")
                .arg(heim(), vorlage, zahlungsDatei())
                .toUtf8());
        // The script is started as a program through its "#!" line and needs the execute bit,
        // which a newly written file lacks.
        QFile::setPermissions(skript, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The quotes keep a path with spaces together as one program name, apart from the argument
        // behind it.
        WriteINI(ProgrammEinstellungsDatei(), QStringLiteral("BANKING"), QStringLiteral("OPOS_BEFEHL"),
            QStringLiteral("\"%1\" /qv<MANDANT>").arg(skript));
        return skript;
    }

    QString opos_;
    std::unique_ptr<TDataModuleWinDataSchnittstelle> modul_;
    int pausen_ = 0;
};

TEST_F(OffenePosten, ExportDateiGleichtDerGoldenenUndLiestSichMitPythonsCsv)
{
    // 2 stands for a written file; with nothing open the same call returns 1.
    ASSERT_EQ(modul_->OPDebitorenExport(exportDatei(), true), 2);
    const QByteArray inhalt = lesen(exportDatei());
    const QString kopie = ausgabe(QStringLiteral("0OPDebitoren.TXT"));
    // QFile::copy does not overwrite, so a copy from an earlier run has to go first. Copying
    // before the golden comparison leaves the actual output at hand when that comparison fails.
    QFile::remove(kopie);
    QFile::copy(exportDatei(), kopie);
    QFile golden(qEnvironmentVariable("VELMARO_EXPORT_TESTDATA") + QStringLiteral("/0OPDebitoren.TXT"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Compared as raw bytes, so encoding and line ends count as well as the text.
    EXPECT_EQ(inhalt, golden.readAll());

    // header, "DD.MM.YY", the zero codes of a 7-digit bank code, the level-2 fee
    const QStringList zeilen = rtl::fromCp1252(inhalt).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header and three invoices: 5001, 5002 and 5004. Invoice 5003 has PAYSTATE 30 and is left
    // out.
    ASSERT_EQ(zeilen.size(), 4);
    EXPECT_EQ(zeilen[0],
        QStringLiteral("RechnungsNummer;RechnungsDatum;KundenName1;KundenName2;KundenName3;KundenNummer;"
                       "DebitorenNummer;OffenerBetrag;Gebuehren;Gesamtbetrag;SkontoProzent;SkontoTage;FaelligAm;"
                       "KontoNummer;BLZ;"));
    // 119,00 less the 19,00 already paid leaves 100,00, with no fee as there was no reminder.
    // 02.11.26 plus 14 days is due on 16.11.26, and the spaces are gone from account number and
    // bank code.
    EXPECT_EQ(zeilen[1],
        QStringLiteral("5001;02.11.26;\"Müller\";\"Hans\";\"\";1001;10001;100,00;0,00;100,00;2,00;8;16.11.26;"
                       "123456789;37050198;"));
    // 238,00 plus the fee of 5,00 makes 243,00, and 01.10.26 plus 30 days is 31.10.26. Quotes
    // inside the name are doubled. The bank code 1234567 is too short, and the account number 4711
    // is zeroed along with it.
    EXPECT_EQ(zeilen[2],
        QStringLiteral("5002;01.10.26;\"Meier \"\"Bau\"\"; GmbH\";\"\";\"\";1002;10002;238,00;5,00;243,00;0,00;0;"
                       "31.10.26;000000000;00000000;"));

    // the copy in the export log
    const QStringList logs = dateien(logOrdner("Exports"), QStringLiteral("*0OPDebitoren.TXT"));
    // The log name has something in front of the export name, hence the wildcard in the search.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(lesen(logOrdner("Exports") + QLatin1Char('/') + logs.first()), inhalt);

    // A second, independent reader shows that quoting and separators hold: newline='' leaves the
    // line ends to the csv module, and each record prints its field count and its third field,
    // KundenName1.
    int status = 0;
    const QString gelesen = QString::fromUtf8(lauf(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import csv, sys\n"
                           "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                           "    for r in csv.reader(f, delimiter=';'): print(len(r), r[2], sep='|')\n"),
            exportDatei() },
        &status));
    ASSERT_EQ(status, 0);
    const QStringList csv = gelesen.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 4);
    // 15 fields and the empty one behind the closing ";"
    EXPECT_EQ(csv[1], QStringLiteral("16|Müller"));
    EXPECT_EQ(csv[2], QStringLiteral("16|Meier \"Bau\"; GmbH"));
}

// With every invoice paid the export returns 1 and must not replace the earlier file with one that
// holds only a header.
TEST_F(OffenePosten, OhneOffenePostenBleibtDieDateiUnveraendert)
{
    sql(QStringLiteral("update MOV_INVOICES set PAYSTATE = 30;"));
    QDir().mkpath(opos_);
    schreiben(exportDatei(), "alt");
    EXPECT_EQ(modul_->OPDebitorenExport(exportDatei(), true), 1);
    EXPECT_EQ(lesen(exportDatei()), QByteArray("alt"));
}

TEST_F(OffenePosten, WerkzeugLaeuftMitMandantUndZahlungenWerdenGebucht)
{
    // The fields are invoice number, payment id, customer number, date, amount and status, where
    // 10 closes the invoice and 20 marks a part payment. The rows also cover a blank line, quoted
    // fields with a closing semicolon, and an empty invoice number, which books a credit for the
    // customer under INVID -100.
    werkzeug("5001;77;1001;14.12.2026;100,00;10\r\n"
             "5004;77;1003;14.12.2026;20,00;20\r\n"
             "\r\n"
             "\"\";\"78\";\"1002\";\"14.12.2026\";\"50,00\";\"10\";\r\n"
             "5002;77;1002;14.12.2026;10,00;20\r\n");
    const int vorher = zahl(QStringLiteral("select count(*) from MOV_PAYMENTS"));
    EXPECT_EQ(modul_->OPOSAusfuehren(true), 1);

    EXPECT_EQ(lesen(heim() + QStringLiteral("/argumente.txt")), QByteArray("/qv0\n"));
    // A booked file is gone under both names, its own and the working name Process.tmp; otherwise
    // the next run would book it twice.
    EXPECT_FALSE(QFile::exists(zahlungsDatei()));
    EXPECT_FALSE(QFile::exists(opos_ + QStringLiteral("/Process.tmp")));
    // Five lines in the file, four bookings: the blank one is passed over without an error.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS")), vorher + 4);

    // one payment id in a row is one group; the same id after another one a new group
    const int g5001 = zahl(QStringLiteral("select MAINPAYMENTID from MOV_PAYMENTS where INVID = 6001 and ID <> 99001"));
    const int g5004 = zahl(QStringLiteral("select MAINPAYMENTID from MOV_PAYMENTS where INVID = 6004"));
    const int gGuthaben = zahl(QStringLiteral("select MAINPAYMENTID from MOV_PAYMENTS where CUSTID = 9002 and "
                                              "INVID = -100"));
    const int g5002 = zahl(QStringLiteral("select MAINPAYMENTID from MOV_PAYMENTS where INVID = 6002"));
    EXPECT_GT(g5001, 0);
    // The payment ids come as 77, 77, 78, 77 and give three groups. 5001 and 5004 share the first,
    // the credit has the second, and 5002 opens a third although its id is 77 again.
    EXPECT_EQ(g5001, g5004);
    EXPECT_NE(gGuthaben, g5001);
    EXPECT_NE(g5002, g5001);
    EXPECT_NE(g5002, gGuthaben);

    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 6001")), zsVollstaendigBezahlt);
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 6004")), zsTeilweiseBezahlt);
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 6002")), zsTeilweiseBezahlt);
    EXPECT_EQ(text(QStringLiteral("select NOTES from MOV_PAYMENTS where INVID = 6001 and ID <> 99001")),
        QStringLiteral("Zahlung zur Rechnung 5001 (windata professional Import)"));
    EXPECT_EQ(text(QStringLiteral("select NOTES from MOV_PAYMENTS where INVID = 6004")),
        QStringLiteral("Teilzahlung zur Rechnung 5004 (windata professional Import)"));
    EXPECT_EQ(text(QStringLiteral("select NOTES from MOV_PAYMENTS where INVID = -100")),
        QStringLiteral("Guthaben des Kunden (windata professional Import)"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = -100 and AMOUNT = 50 and "
                                  "PAYDATE = '2026-12-14' and CUSTID = 9002")),
        1);
    // without own account in option 50 the payment is on no account, not in the cash box
    EXPECT_EQ(zahl(QStringLiteral("select ACCOUNTNOID from MOV_PAYMENTS where INVID = -100")), kKeinKonto);

    const QStringList logs = dateien(logOrdner("Imports"));
    ASSERT_EQ(logs.size(), 1);
    const QString log = rtl::fromCp1252(lesen(logOrdner("Imports") + QLatin1Char('/') + logs.first()));
    // The log repeats each row as it came and appends the verdict.
    EXPECT_TRUE(log.startsWith(QStringLiteral("5001;77;1001;14.12.2026;100,00;10 -> Datensatz OK\r\n")));
    EXPECT_EQ(log.count(QStringLiteral(" -> Datensatz OK")), 4);
    EXPECT_TRUE(dateien(logOrdner("Error")).isEmpty());
}

TEST_F(OffenePosten, MitEigenemKontoBekommtJedeZahlungsgruppeIhreUmsatzzeile)
{
    // The module already exists at this point, so the option has to be read during the import and
    // not when the module is built.
    option(50, QStringLiteral("9101"));
    QDir().mkpath(opos_);
    schreiben(zahlungsDatei(),
        "5001;77;1001;14.12.2026;100,00;10\r\n5004;77;1003;14.12.2026;20,00;20\r\n;78;1002;14.12.2026;50,00;10\r\n");
    EXPECT_EQ(modul_->OPZahlungseingaengeImport(zahlungsDatei(), true), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where ACCOUNTNOID = 9101")), 3);
    // two groups, two statement lines on the own account, every row linked to its group's line
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_BANKINGPAYMENTS where BANKACCOUNT = 9101")), 2);
    EXPECT_EQ(
        zahl(QStringLiteral("select count(distinct BANKINGPAYMENTID) from MOV_PAYMENTS where ACCOUNTNOID = 9101")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where ACCOUNTNOID = 9101 and "
                                  "BANKINGPAYMENTID is null")),
        0);
    // The statement line carries the sum of its group: 100,00 for 5001 plus 20,00 for 5004 is
    // 120,00, compared in cents because zahl() returns an integer.
    EXPECT_EQ(zahl(QStringLiteral("select cast(AMOUNT * 100 as integer) from MOV_BANKINGPAYMENTS where ID = (select "
                                  "max(BANKINGPAYMENTID) from MOV_PAYMENTS where INVID = 6004)")),
        12000);
}

TEST_F(OffenePosten, EineFalscheZeileBuchtNichtsVonDerDatei)
{
    const struct
    {
        const char* name;
        QByteArray datei;
        const char* vermerk; // the note in the error log; %1 is the program's short name
    } faelle[] = {
        { "bezahlt", "5004;80;1003;14.12.2026;80,00;10\r\n5003;81;1003;14.12.2026;50,00;10\r\n",
            "5003;81;1003;14.12.2026;50,00;10 -> Rechnungsstatus in %1 bereits auf vollständig bezahlt" },
        { "status", "5004;80;1003;14.12.2026;80,00;15\r\n", "5004;80;1003;14.12.2026;80,00;15 -> Status ungültig" },
        { "kunde", ";80;4711;14.12.2026;80,00;10\r\n", ";80;4711;14.12.2026;80,00;10 -> Kundennummer existiert nicht" },
        { "betrag", "5004;80;1003;14.12.2026;viel;10\r\n", " -> Betrag ungültig" },
        { "datum", "5004;80;1003;32.12.2026;80,00;10\r\n", " -> ZahlungsDatum ungültig" },
    };
    const QString kurz = Global->Anwendungslayout->AnwendungsnameKurz;
    const int vorher = zahl(QStringLiteral("select count(*) from MOV_PAYMENTS"));
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Error logs and kept files of the previous case are cleared, so that the counts of
        // exactly one further down belong to this case.
        QDir(logOrdner("Error")).removeRecursively();
        for (const QString& alt : dateien(opos_, QStringLiteral("Process.failed.*")))
            QFile::remove(opos_ + QLatin1Char('/') + alt);
        QDir().mkpath(opos_);
        schreiben(zahlungsDatei(), f.datei);
        {
            ui::test::MessageScript m;
            m.expect(QStringLiteral("Die Zahlungseingänge konnten nicht importiert werden. Näheres erfahren Sie im "
                                    "Fehlerprotokoll: ")
                    + logOrdner("Error"),
                ui::Ok);
            // 0 means that nothing was booked; a call that finds no file at all returns it too.
            EXPECT_EQ(modul_->OPZahlungseingaengeImport(zahlungsDatei(), true), 0);
        }
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS")), vorher);
        EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 6004")), zsOffen);
        // the file waits beside the payments file for booking again
        EXPECT_FALSE(QFile::exists(zahlungsDatei()));
        EXPECT_FALSE(QFile::exists(opos_ + QStringLiteral("/Process.tmp")));
        const QStringList behalten = dateien(opos_, QStringLiteral("Process.failed.*"));
        ASSERT_EQ(behalten.size(), 1);
        // The kept file must equal the delivered one byte for byte, including the rows that were
        // valid, since none of them was booked.
        EXPECT_EQ(lesen(opos_ + QLatin1Char('/') + behalten.first()), f.datei);
        const QStringList logs = dateien(logOrdner("Error"));
        ASSERT_EQ(logs.size(), 1);
        const QString log = rtl::fromCp1252(lesen(logOrdner("Error") + QLatin1Char('/') + logs.first()));
        // replace() leaves the notes without "%1" as they are, whereas arg() would warn about a
        // missing place marker.
        EXPECT_TRUE(log.contains(QString::fromUtf8(f.vermerk).replace(QStringLiteral("%1"), kurz)))
            << log.toStdString();
        // The error log names the kept file, so that the two can be matched.
        EXPECT_TRUE(log.contains(behalten.first()));
    }
    EXPECT_TRUE(dateien(logOrdner("Imports")).isEmpty());

    // with messages off the same verdict, no message, the error log all the same
    QDir(logOrdner("Error")).removeRecursively();
    schreiben(zahlungsDatei(), "5004;80;1003;14.12.2026;80,00;15\r\n");
    // A script without expectations: a message from the import would be unexpected here.
    ui::test::MessageScript still;
    EXPECT_EQ(modul_->OPZahlungseingaengeImport(zahlungsDatei(), false), 0);
    EXPECT_EQ(dateien(logOrdner("Error")).size(), 1);
}

TEST_F(OffenePosten, GesperrteZahlungsdateiGibtNachZehnVersuchenAuf)
{
    QDir().mkpath(opos_);
    schreiben(zahlungsDatei(), "5004;80;1003;14.12.2026;80,00;20\r\n");
    // the tool still writes: it holds its lock on the file
    const int fd = ::open(QFile::encodeName(zahlungsDatei()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // flock ties the lock to this open file description, so a second open in the same process
    // still meets it; an fcntl lock would not conflict within one process. Such a lock does not
    // stop a rename on Linux, so the import has to ask for it itself.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Importdatei 0OPZahlungen.TXT konnte nicht umbenannt werden. Datei wurde entfernt oder "
                                "ist gesperrt."),
            ui::Ok);
        // -1 sets "could not take the file over" apart from 0. The file keeps its own name, so a
        // later run can pick it up.
        EXPECT_EQ(modul_->OPZahlungseingaengeImport(zahlungsDatei(), true), -1);
    }
    EXPECT_EQ(pausen_, 9); // a pause between each two of the ten attempts
    EXPECT_TRUE(QFile::exists(zahlungsDatei()));
    ::close(fd);

    // released, the next run takes it over
    EXPECT_EQ(modul_->OPZahlungseingaengeImport(zahlungsDatei(), true), 1);
    // The row pays 80,00, the whole invoice amount, but carries status 20, and the invoice counts
    // as partly paid: the status in the file decides, not the sum.
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 6004")), zsTeilweiseBezahlt);
}

// Process.tmp is the name a payments file has while it is being booked. If a run ended early it is
// still there, and the next import has to book it or its payments would be lost.
TEST_F(OffenePosten, LiegengebliebeneArbeitsdateiWirdZuerstGebucht)
{
    QDir().mkpath(opos_);
    schreiben(opos_ + QStringLiteral("/Process.tmp"), "5004;80;1003;14.12.2026;80,00;10\r\n");
    // no payments file: the left-over booking alone decides
    EXPECT_EQ(modul_->OPZahlungseingaengeImport(zahlungsDatei(), true), 1);
    EXPECT_FALSE(QFile::exists(opos_ + QStringLiteral("/Process.tmp")));
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 6004")), zsVollstaendigBezahlt);
    // Now neither file exists, and the import returns 0 instead of booking the same rows again.
    EXPECT_EQ(modul_->OPZahlungseingaengeImport(zahlungsDatei(), true), 0);
}

} // namespace
