// The DIAMANT booking file: the tax-key and document-kind tables, the lines, and the export
// on a copy of the client database (the written file byte for byte, the job stamps, a run
// that fails before its commit).
#include "velmaro/bookkeeping/export/tests/ExportTestBasis.h"
#include "velmaro/bookkeeping/export/uFO_FibuExportDM.h"
#include "velmaro/bookkeeping/export/uUN_Finanzbuchhaltung.h"

#include "platform/ui/testing/MessageScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Settings for the tests that need no database. The three number codes differ, so a wrong choice
// of code shows in the result; no code for credit notes is set.
TDiamantEinstellungen einstellungen()
{
    TDiamantEinstellungen e;
    e.MandantenNummer = QStringLiteral("4711");
    e.BelegnummernKreisRechnungen = QStringLiteral("01");
    e.BelegnummernKreisKassenbuch = QStringLiteral("03");
    e.BelegnummernKreisZahlungsEingaenge = QStringLiteral("04");
    e.KontoKasse = 1000;
    return e;
}

} // namespace

TEST(DiamantTabellen, SteuerSchluesselInBeideRichtungen)
{
    const std::pair<int, int> paare[] = { { 1, 80 }, { 2, 87 }, { 3, 86 }, { 8, 37 }, { 9, 36 } };
    for (const auto& [datev, diamant] : paare) {
        EXPECT_EQ(UebersetzeSteuerSchluessel(datev, kSchluesselDatev, kSchluesselDiamant), diamant) << datev;
        EXPECT_EQ(UebersetzeSteuerSchluessel(diamant, kSchluesselDiamant, kSchluesselDatev), datev) << diamant;
    }
    // unknown keys, a key of the other system, the same system twice
    struct Fall
    {
        int schluessel, von, nach;
    };
    // Written with the plain numbers 0 for DATEV and 1 for DIAMANT. The key 80 is valid only on
    // the DIAMANT side and so finds nothing when read as a DATEV key, and 2 names no system at
    // all.
    const Fall unbekannt[]
        = { { 0, 0, 1 }, { 5, 0, 1 }, { 80, 0, 1 }, { 1, 1, 0 }, { 86, 1, 1 }, { 3, 0, 0 }, { 3, 2, 1 }, { -1, 0, 1 } };
    for (const Fall& f : unbekannt)
        EXPECT_EQ(UebersetzeSteuerSchluessel(f.schluessel, f.von, f.nach), -1) << f.schluessel << f.von << f.nach;
}

TEST(DiamantTabellen, Belegarten)
{
    struct Fall
    {
        const char* was;
        int konto, gegenkonto, rechnung, zahlung;
        const char* art;
    };
    // With a payment number, the cash account on either side gives 03 and another account gives
    // 04, even without an invoice. Without one, a positive invoice number gives 01. Entries with
    // neither have no kind, and the credit with invoice number -100 gets none although it has a
    // payment number.
    const Fall faelle[] = {
        { "Rechnung", 12345, 8400, 5, 0, "01" },
        { "Gutschrift (als Rechnung)", 8400, 12345, 6, 0, "01" },
        { "Kassenbuch-Zahlung, Kasse im Soll", 1000, 12345, 5, 7, "03" },
        { "Kassenbuch-Zahlung, Kasse im Haben", 12345, 1000, 0, 7, "03" },
        { "Bankzahlung", 1200, 12345, 5, 7, "04" },
        { "Bankzahlung ohne Rechnung", 1200, 12345, 0, 8, "04" },
        { "Kassenbuch-Eintrag ohne Kunde", 1000, 4900, 0, 0, "" },
        { "Bank-Eintrag ohne Kunde", 1200, 4970, -1, 0, "" },
        { "Kundenguthaben", 1200, 12345, -100, 9, "" },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(HoleBelegArt_Diamant(f.konto, f.gegenkonto, f.rechnung, f.zahlung, einstellungen()),
            QString::fromUtf8(f.art))
            << f.was;
}

TEST(DiamantZeilen, BetragUndFelder)
{
    // The amounts get a decimal point, no grouping and no padding: 83.3 does not become 83.30, and
    // 1234567.89 does not switch to an exponent.
    const std::pair<double, const char*> betraege[] = { { 119, "119" }, { 83.3, "83.3" }, { 1234.5, "1234.5" },
        { 0.01, "0.01" }, { 1234567.89, "1234567.89" }, { 0, "0" } };
    for (const auto& [wert, text] : betraege)
        EXPECT_EQ(DiamantBetrag(wert), QString::fromLatin1(text));

    // The comma in the text shows why it is quoted: without quotes it would add a twentieth field.
    // The empty reference still gets its quotes, while the missing tax key and amount leave
    // nothing between the commas.
    TDiamantBuchung b;
    b.Datum = QDate(2007, 1, 2);
    b.Konto = 1200;
    b.Gegenkonto = 12345;
    b.PAYMENTID = 3;
    b.Text = QStringLiteral("a,b");
    // no tax key, no amount: fields 13 and 15 stay empty, the count holds
    EXPECT_EQ(DiamantBuchungsZeile(b, einstellungen()),
        QStringLiteral("F,0,4711,,,04,02012007,,,\"\",1200,12345,,,,\"a,b\",,,EUR"));

    TDiamantDebitor d;
    d.Konto = 10001;
    d.NAME1 = QStringLiteral("Berg");
    d.NAME2 = QStringLiteral("Erika");
    const QString zeile = DiamantDebitorZeile(d);
    // 42 commas make 43 fields. Counting and splitting by comma works here only because no value
    // of this debtor contains one.
    EXPECT_EQ(zeile.count(QLatin1Char(',')), 42);
    const QStringList f = zeile.split(QLatin1Char(','));
    // The full name puts NAME2 before NAME1, and both names appear again as fields of their own.
    // The empty street at index 29 gets no quotes.
    EXPECT_EQ(f[5], QStringLiteral("\"Erika Berg\""));
    EXPECT_EQ(f[25], QStringLiteral("\"Erika\""));
    EXPECT_EQ(f[26], QStringLiteral("\"Berg\""));
    EXPECT_EQ(f[29], QString());
    EXPECT_EQ(f[41], QStringLiteral("\"Erika\""));
    EXPECT_EQ(f[42], QStringLiteral("\"Berg\""));
}

namespace {

// Runs the exporter on the database copy with three bookings and one debtor. The tests compare the
// file, the returned list and the job numbers, which must agree: a row is stamped when it is
// written and otherwise stays as it was.
class DiamantExportTest : public export_test::ExportTestBasis
{
protected:
    void SetUp() override
    {
        ExportTestBasis::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it has to be asked
        // for here before the database is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral(
            "update SYS_FINACCSYSTEMS set CLIENT_NO = '4711', CODE_CUSTOMERS_INVOICES = '01', "
            "CODE_CUSTOMERS_CREDITNOTES = '02', CODE_CASHBOOK = '03', CODE_PAYMENTS = '04' where ID = 4;\n"
            "update SYS_OPTIONS set OPTIONVALUE = '4' where ID = 500;\n"
            "update SYS_OPTIONS set OPTIONVALUE = '1000' where ID = 550;\n"
            // an invoice booking and a cash payment at midnight of the period end
            "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, ACCOUNTING_TEXT, "
            "REFERENCENO, AMOUNTGROSS, DATEVVATKEY, DATEVUSE, INVID) values (1, '2007-01-15 00:00:00', 12345, 8400, "
            "'Rechnung Müller', 'RE-1001', 1234.50, 3, 1, 5);\n"
            "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, ACCOUNTING_TEXT, "
            "REFERENCENO, AMOUNTGROSS, DATEVVATKEY, DATEVUSE, INVID, PAYMENTID) values (2, '2007-01-31 00:00:00', "
            "1000, 12345, 'Fa. \"Nord\"', 'B7', 119, 5, 1, 5, 7);\n"
            // the VAT share of the invoice: not exported
            "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, AMOUNTNET, "
            "DATEVUSE, INVID) values (3, '2007-01-15 00:00:00', 12345, 1776, 197.10, 0, 5);\n"
            "insert into MOV_FINACC_DEBTCRED (ID, PROCEEDING_CODE, ACCOUNTNO, CUSTNO, NAME1, STREET, COUNTRY, "
            "ZIPCODE, CITY, VATID, BANKNAME, BANKCODE, BANKACCOUNTNO) values (1, 1, 12345, '9001', 'Müller GmbH', "
            "'Hauptstr. 1', 'DE', '10115', 'Berlin', 'DE123456789', 'Sparkasse', '10050000', '4711');\n"));
        // Has to come after the updates above, because it loads the rows just written into Global,
        // where the next line checks them.
        einstellungenLesen();
        ASSERT_EQ(Global->FIBUExport->AktuellesFIBUSystem.MandantenNummer, QStringLiteral("4711"));
        Global->Anwendungsparameter->FibuKontoStandardKassenbuch = 1000;
    }

    // Passes on the exporter's result, 1 for success and -1 for failure. The period is fixed to
    // January 2007; either kind of data can be switched off.
    short exportieren(
        QStringList& dateien, const TDiamantExportOptionen& optionen, bool buchungen = true, bool debitoren = true)
    {
        return FibuDatenExportieren_Diamant(
            buchungen, debitoren, exportOrdner(), QDate(2007, 1, 1), QDate(2007, 1, 31), dateien, optionen);
    }

    // A fixed clock makes the file name predictable; its 14:05 shows up as 14H05 and the seconds
    // are dropped.
    static TDiamantExportOptionen uhr()
    {
        TDiamantExportOptionen o;
        o.Uhr = [] { return QDateTime(QDate(2007, 1, 31), QTime(14, 5, 37)); };
        return o;
    }

    // the job numbers of the booking rows by ID and of the debtor rows, "-" for none
    QString stempel() const
    {
        // A connection of its own sees only committed stamps, so the string shows what the export
        // really left behind.
        auto c = zweiteVerbindung();
        fb::Cursor q(*c);
        QString s;
        q.setSql(QStringLiteral("select coalesce(EXPORT_JOBNO, -1) from MOV_FINACC_ACCRECORDS order by ID"));
        // The job numbers are joined without a separator, which is readable only while they have
        // one digit: 11-|1 means rows 1 and 2 in job 1, row 3 open and the debtor in job 1.
        for (q.open(); !q.eof(); q.next())
            s += q.fields(0).asInteger() < 0 ? QStringLiteral("-") : QString::number(q.fields(0).asInteger());
        q.close();
        s += QLatin1Char('|');
        q.setSql(QStringLiteral("select coalesce(PROCEEDING_JOBNO, -1) from MOV_FINACC_DEBTCRED order by ID"));
        for (q.open(); !q.eof(); q.next())
            s += q.fields(0).asInteger() < 0 ? QStringLiteral("-") : QString::number(q.fields(0).asInteger());
        q.close();
        c->defaultTransaction().commit();
        return s;
    }
};

QByteArray lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(DiamantExportTest, DateiByteFuerByte)
{
    QStringList liste;
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Daten wurden erfolgreich exportiert!"), ui::Ok);
    ASSERT_EQ(exportieren(liste, uhr()), 1);
    EXPECT_EQ(dateien(), QStringList { QStringLiteral("4711_20070131_14H05.ER2") });
    ASSERT_EQ(liste.size(), 1);
    EXPECT_TRUE(liste[0].endsWith(QStringLiteral("/Export/4711_20070131_14H05.ER2"))) << liste[0].toStdString();

    // F lines of 19 fields, then the S line of 43, CR LF, Windows-1252 ("ü" = 0xFC)
    const QByteArray ue("\xFC");
    // Row 1 turns tax key 3 into 86. Row 2 has key 5, which has no counterpart, so its field stays
    // empty, and the quotes inside its text are doubled. Row 3 with DATEVUSE 0 appears nowhere.
    // The debtor has only NAME1, which fills the full name, index 26 and index 42 alike.
    const QByteArray erwartet = "F,0,4711,,,01,15012007,,,\"RE-1001\",12345,8400,86,,1234.5,\"Rechnung M" + ue
        + "ller\",,,EUR\r\n"
          "F,0,4711,,,03,31012007,,,\"B7\",1000,12345,,,119,\"Fa. \"\"Nord\"\"\",,,EUR\r\n"
          "S,0,D,12345,,\"M"
        + ue + "ller GmbH\",,DE123456789,,,10050000,4711" + QByteArray(14, ',') + ",\"M" + ue + "ller GmbH\",,"
        + ",\"Hauptstr. 1\",\"10115\",\"Berlin\"" + QByteArray(9, ',') + ",,\"M" + ue + "ller GmbH\"\r\n";
    const QString pfad = ordner_.path() + QStringLiteral("/Export/4711_20070131_14H05.ER2");
    EXPECT_EQ(lesen(pfad), erwartet);
    EXPECT_EQ(stempel(), QStringLiteral("11-|1"));

    // kept for a person, and read by an outside reader: every line with its field count
    const QString kopie = QString::fromStdString(testing_support::TestOutputFile("bookkeeping", "diamant.ER2"));
    // QFile::copy does not overwrite, so a copy from an earlier run would make it fail.
    QFile::remove(kopie);
    ASSERT_TRUE(QFile::copy(pfad, kopie));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Comes after the byte comparison and the stamps, so without python3 only the reading by csv
    // is lost.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed: the file was not read by csv";
    QProcess p;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    // The output contains an umlaut and is read as UTF-8 below, whatever the locale of the machine
    // is.
    umgebung.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    p.setProcessEnvironment(umgebung);
    // Prints the record kind, the field count and the field at index 15 of each line. That is the
    // booking text in an F line and empty in the S line, hence S43 with nothing after the colon.
    p.start(python,
        { QStringLiteral("-c"),
            QStringLiteral("import csv,sys\n"
                           "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                           "    print(';'.join(r[0] + str(len(r)) + ':' + r[15] for r in csv.reader(f)))\n"),
            kopie });
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
        QStringLiteral("F19:Rechnung Müller;F19:Fa. \"Nord\";S43:"))
        << p.readAllStandardError().toStdString();
}

TEST_F(DiamantExportTest, StempeltGenauDieGeschriebenenZeilen)
{
    // a row dated outside the period and one of an earlier job
    sql(QStringLiteral(
        "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, REFERENCENO, "
        "AMOUNTGROSS, DATEVUSE) values (4, '2007-02-05 00:00:00', 1200, 12345, 'ZE-4', 10, 1);\n"
        "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, REFERENCENO, "
        "AMOUNTGROSS, DATEVUSE, EXPORT_JOBNO) values (5, '2007-01-10 00:00:00', 1200, 12345, 'ZE-5', 10, 1, 7);\n"));
    QStringList liste;
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("erfolgreich"), ui::Ok);
    // Without debtors, so the debtor stays unstamped and is left over for the second export.
    ASSERT_EQ(exportieren(liste, uhr(), true, false), 1);
    const QByteArray inhalt = lesen(ordner_.path() + QStringLiteral("/Export/4711_20070131_14H05.ER2"));
    // the row outside the period is in the file and stamped; the earlier job's row neither
    EXPECT_TRUE(inhalt.contains("\"ZE-4\""));
    EXPECT_FALSE(inhalt.contains("\"ZE-5\""));
    EXPECT_FALSE(inhalt.startsWith("S") || inhalt.contains("\r\nS,"));
    // The new job is 8, one above the 7 already in the table, and row 5 keeps its 7.
    EXPECT_EQ(stempel(), QStringLiteral("88-87|-"));

    // a second export in the same minute: nothing left but the debtor, a file of its own
    // beside the first, which stays as it was
    meldungen.expect(QStringLiteral("erfolgreich"), ui::Ok);
    QStringList zweite;
    ASSERT_EQ(exportieren(zweite, uhr()), 1);
    EXPECT_EQ(dateien(),
        QStringList({ QStringLiteral("4711_20070131_14H05.ER2"), QStringLiteral("4711_20070131_14H05_2.ER2") }));
    EXPECT_EQ(lesen(ordner_.path() + QStringLiteral("/Export/4711_20070131_14H05.ER2")), inhalt);
    EXPECT_TRUE(lesen(ordner_.path() + QStringLiteral("/Export/4711_20070131_14H05_2.ER2")).startsWith("S,0,D,12345"));
    EXPECT_EQ(stempel(), QStringLiteral("88-87|9"));

    // nothing left at all: no file, nothing listed, still a success
    meldungen.expect(QStringLiteral("erfolgreich"), ui::Ok);
    QStringList dritte;
    ASSERT_EQ(exportieren(dritte, uhr()), 1);
    EXPECT_TRUE(dritte.isEmpty());
    EXPECT_EQ(dateien().size(), 2);
}

TEST_F(DiamantExportTest, FehlerVorDemCommitLaesstNichtsZurueck)
{
    TDiamantExportOptionen o = uhr();
    // The hook throws before the stamps would become permanent, so the export has to undo both
    // them and its file.
    o.VorDemCommit = [] { throw std::runtime_error("Verbindung unterbrochen"); };
    QStringList liste;
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Verbindung unterbrochen"), ui::Ok);
    EXPECT_EQ(exportieren(liste, o), -1);
    EXPECT_TRUE(liste.isEmpty());
    // Hidden files are listed too, so a hidden leftover would be noticed as well.
    EXPECT_TRUE(dateien().isEmpty()) << dateien().join(u' ').toStdString();
    EXPECT_EQ(stempel(), QStringLiteral("---|-"));
}
