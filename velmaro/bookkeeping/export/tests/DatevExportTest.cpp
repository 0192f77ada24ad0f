// The DATEV export on a copy of the client database: job stamps, option 501, the file list,
// the report and error windows, the pieces that fail and the requests that are refused.
#include "velmaro/bookkeeping/export/tests/ExportTestBasis.h"
#include "velmaro/bookkeeping/export/uFO_DATEVFehlerFenster.h"
#include "velmaro/bookkeeping/export/uFO_DATEVSchnittstelleDM.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Cp1252.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ausgabe(const char* name)
{
    return QString::fromStdString(testing_support::TestOutputFile("datev", name));
}

// Passes every call to the DATEV-Format writer; the booking record number `fehlerBei` (or,
// with `fehlerBei` 0, the account of a debtor) gets an account the writer refuses, so that
// the writer itself fails and reports it.
class StoerWriter : public datev::RecordWriter
{
public:
    explicit StoerWriter(int fehlerBei)
        : fehlerBei_(fehlerBei)
    {
    }
    std::int16_t Open(const QString& t, int r, const QString& target, int m, int f) override
    {
        return w.Open(t, r, target, m, f);
    }
    // The counter goes up when a booking record is begun, so while its fields are set it holds
    // that record's number, counted from 1.
    std::int16_t CreateTempSet(const QString& t) override
    {
        if (t == QLatin1String("Datev-FBOP-Buchungssatz-KNE"))
            ++buchung_;
        return w.CreateTempSet(t);
    }
    // The letter K in front of the account is what makes the real writer refuse the value. The
    // call still goes through the real SetField, so the return code, the error list and the
    // messages seen by the tests come from the writer and not from this class.
    std::int16_t SetField(const QString& n, const QString& v, int* out) override
    {
        if (n == QLatin1String("Konto") && buchung_ == fehlerBei_)
            return w.SetField(n, QStringLiteral("K") + v, out);
        // Master data arrives as pairs, first the Kennziffer and then its Wert in a separate call.
        // The code has to be remembered here so that the next call can tell whether its value is
        // the account (102).
        if (n == QLatin1String("Kennziffer"))
            kennziffer_ = v;
        if (n == QLatin1String("Wert") && fehlerBei_ == 0 && kennziffer_ == QLatin1String("102"))
            return w.SetField(n, QStringLiteral("K") + v, out);
        return w.SetField(n, v, out);
    }
    std::int16_t WriteTempSet(int* out) override { return w.WriteTempSet(out); }
    std::int16_t Close() override { return w.Close(); }
    std::int16_t GetFirstError(datev::FieldError& e) override { return w.GetFirstError(e); }
    std::int16_t GetNextError(datev::FieldError& e) override { return w.GetNextError(e); }
    std::int16_t DeleteAllErrors() override { return w.DeleteAllErrors(); }
    bool publish() override { return w.publish(); }
    void discard() override { w.discard(); }

    datev::Writer w;

private:
    // Chooses the failure: a number from 1 up hits that booking record, 0 hits the debtor's
    // account in the master data.
    int fehlerBei_;
    int buchung_ = 0;
    QString kennziffer_;
};

// Keeps every call as "template|field=value" and answers success.
class AufzeichnenderWriter : public datev::RecordWriter
{
public:
    // Logged at once, whereas fields are gathered until their record is written; the list
    // therefore shows files and records in the order in which the export produced them.
    std::int16_t Open(const QString& t, int, const QString&, int, int) override
    {
        calls << QStringLiteral("Open ") + t;
        return datev::Ok;
    }
    // The template name stays in force until the next call of this method, so several records
    // written after one CreateTempSet are all logged under the same name.
    std::int16_t CreateTempSet(const QString& t) override
    {
        record_ = t;
        return datev::Ok;
    }
    std::int16_t SetField(const QString& n, const QString& v, int*) override
    {
        fields_ << n + u'=' + v;
        return datev::Ok;
    }
    // Only writing empties the gathered fields. A record written without fields appears as its
    // name and a bare bar, as in "Datev-Mandantenende|".
    std::int16_t WriteTempSet(int*) override
    {
        calls << record_ + u'|' + fields_.join(u'|');
        fields_.clear();
        return datev::Ok;
    }
    std::int16_t Close() override { return datev::Ok; }
    std::int16_t GetFirstError(datev::FieldError&) override { return datev::NotFound; }
    std::int16_t GetNextError(datev::FieldError&) override { return datev::NotFound; }
    std::int16_t DeleteAllErrors() override { return datev::Ok; }
    // Reports success without creating a file, so a test with this writer can look only at the
    // calls, the return value and the database.
    bool publish() override { return true; }
    void discard() override { }

    QStringList calls;

private:
    QString record_;
    QStringList fields_;
};

// Fixture for the export tests: SetUp fills the tables and reloads the settings, exportieren runs
// the export for March 2008, and option501 reads back the stored end date. Tests that need another
// period or other flags call DATEVExport themselves.
class DatevExportTest : public export_test::ExportTestBasis
{
protected:
    // Rows 1 to 3 are the ones a March export has to take. Row 4 lies one second after the period,
    // row 5 already carries job number 7, and row 6 has DATEVUSE 0. Because of the 7 in row 5 the
    // tests expect job 8 for the next run. The single debtor has no job number yet, so it is open
    // for export.
    void SetUp() override
    {
        ExportTestBasis::SetUp();
        // A skip or a fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here before the tables are touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        // five booking records of March 2008 and around it, two debtors
        sql(QStringLiteral(
            "update SYS_FINACCSYSTEMS set CONSULTANT_NO = '29098', CONSULTANT_NAME = 'Kanzlei Berg', CLIENT_NO = "
            "'55003', ACCOUNT_LENGTH = '4' where ID = 1;\n"
            "update SYS_OPTIONS set OPTIONVALUE = '1' where ID = 500;\n"
            "update SYS_OPTIONS set OPTIONVALUE = '' where ID = 501;\n"
            "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, ACCOUNTING_TEXT, "
            "REFERENCENO, AMOUNTGROSS, DATEVVATKEY, DATEVUSE, EXPORT_JOBNO) values "
            "(1, '2008-03-05 10:00:00', 10000, 8400, 'Müller & Söhne, Straße 5', 'RE-2008/0001_A', -119.00, 9, 1, "
            "NULL);\n"
            "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, ACCOUNTING_TEXT, "
            "REFERENCENO, AMOUNTGROSS, DATEVVATKEY, DATEVUSE, EXPORT_JOBNO) values "
            "(2, '2008-03-15 08:00:00', 1000, 10000, 'Skonto \"bar\"', 'Rechnung Nr. 17', 0.5, 0, 1, NULL);\n"
            "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, ACCOUNTING_TEXT, "
            "REFERENCENO, AMOUNTGROSS, DATEVVATKEY, DATEVUSE, EXPORT_JOBNO) values "
            "(3, '2008-03-31 23:59:59', 1200, 10000, 'Zahlung', 'ZE-3', 59.5, NULL, 1, NULL);\n"
            "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, REFERENCENO, "
            "AMOUNTGROSS, DATEVUSE, EXPORT_JOBNO) values (4, '2008-04-01 00:00:00', 1200, 10000, 'ZE-4', 10, 1, "
            "NULL);\n"
            "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, REFERENCENO, "
            "AMOUNTGROSS, DATEVUSE, EXPORT_JOBNO) values (5, '2008-03-10 00:00:00', 1200, 10000, 'ZE-5', 10, 1, 7);\n"
            "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, REFERENCENO, "
            "AMOUNTGROSS, DATEVUSE, EXPORT_JOBNO) values (6, '2008-03-11 00:00:00', 1200, 10000, 'ZE-6', 10, 0, "
            "NULL);\n"
            "insert into MOV_FINACC_DEBTCRED (ID, PROCEEDING_CODE, ACCOUNTNO, CUSTNO, NAME1, NAME2, STREET, COUNTRY, "
            "ZIPCODE, CITY, VATID, BANKNAME, BANKCODE, BANKACCOUNTNO) values (1, 1, 12345, '9001', 'Kunde Eins', "
            "'Erika', 'Hauptstr. 1', 'DE', '10115', 'Berlin', 'DE 123456789', 'Sparkasse', '10050000', '4711');\n"));
        // The settings are held in memory, so they have to be read again after the updates above.
        // The assertion then proves that the new consultant number has arrived; without it every
        // later comparison with 29098 could fail for an unclear reason.
        einstellungenLesen();
        ASSERT_EQ(Global->FIBUExport->AktuellesFIBUSystem.BeraterNummer, QStringLiteral("29098"));
    }

    // The return value is 1 when all requested pieces succeeded, 0 when one of them failed, and -1
    // when the request was refused or there was nothing to export. `dateien` receives the paths of
    // the files made by the run. Without a writer the export produces real files in the export
    // folder.
    short exportieren(bool bewegung, bool stamm, QStringList& dateien, datev::RecordWriter* writer = nullptr)
    {
        return DATEVExport(bewegung, stamm, exportOrdner(), QDate(2008, 3, 1), QDate(2008, 3, 31), dateien, writer);
    }

    // Reads over a connection and a transaction of its own, so it sees what the export has
    // committed and not what is merely pending. An absent row and an empty value both give an
    // empty string.
    QString option501() const
    {
        auto c = zweiteVerbindung();
        fb::Transaction t(*c);
        fb::Cursor q(*c, &t);
        q.setSql(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 501"));
        q.open();
        return q.eof() ? QString() : q.fields(0).asString();
    }
};

} // namespace

TEST_F(DatevExportTest, ExportStampsTheRowsAndListsTheFiles)
{
    QString bericht;
    // Starts as true so that the check for the absent button also fails when the report window
    // never opens and the handler below does not run.
    bool details = true;
    ui::test::ModalScript modals;
    // The report is modal and blocks the export call until it is closed. The handler therefore has
    // to be registered before the export starts, has to collect all it needs while the window
    // exists, and has to close it at the end.
    modals.on(QStringLiteral("FO_DATEVFehlerMemo"), [&](QDialog& d) {
        bericht = ui::test::find<QPlainTextEdit>(d, QStringLiteral("MemoStatus"))->toPlainText();
        details = d.findChild<QPushButton*>(QStringLiteral("ButtonDetails")) != nullptr;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Exportbericht"));
        EXPECT_TRUE(ui::test::grabTo(&d, ausgabe("exportbericht.png")));
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    QStringList liste;
    ASSERT_EQ(exportieren(true, true, liste), 1);
    EXPECT_EQ(bericht,
        QStringLiteral("Bewegungsdaten wurden erfolgreich erzeugt.\n\nStammdaten wurden erfolgreich "
                       "erzeugt.\n\n"));
    EXPECT_FALSE(details) << "no writer errors: no details button";

    // the rows of the period, the one at 23:59:59 of the to-date included, carry job 7 + 1
    EXPECT_EQ(
        zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where EXPORT_JOBNO = 8 and ID in (1, 2, 3) "
                            "and EXPORT_DATE is not null")),
        3);
    // The same count without the list of IDs: together with the check above it shows that no other
    // row, such as 4 or 6, received the job number.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where EXPORT_JOBNO = 8")), 3);
    EXPECT_EQ(zahl(QStringLiteral("select EXPORT_JOBNO from MOV_FINACC_ACCRECORDS where ID = 5")), 7);
    // The debtor is stamped with the same number as the bookings, as both pieces belong to one
    // run.
    EXPECT_EQ(zahl(QStringLiteral("select PROCEEDING_JOBNO from MOV_FINACC_DEBTCRED where ID = 1 and PROCEEDING_DATE "
                                  "is not null")),
        8);
    // The option keeps the to-date with the time 00:00:00, although the booking made at 23:59:59
    // of that day was exported.
    EXPECT_EQ(option501(), QStringLiteral("31.03.2008 00:00:00"));

    // The checks by index rely on the order of the names: the booking batch comes before the
    // debtors. The list filled by the export has to name the same files in the same order.
    const QStringList namen = dateien();
    ASSERT_EQ(namen.size(), 2) << namen.join(' ').toStdString();
    EXPECT_TRUE(namen[0].startsWith("EXTF_Buchungsstapel_") && namen[0].endsWith(".csv"));
    EXPECT_TRUE(namen[1].startsWith("EXTF_Debitoren_Kreditoren_") && namen[1].endsWith(".csv"));
    ASSERT_EQ(liste.size(), 2);
    EXPECT_EQ(QFileInfo(liste[0]).fileName(), namen[0]);
    EXPECT_EQ(QFileInfo(liste[1]).fileName(), namen[1]);

    // the files read by an outside reader: the three records with the conversions of the
    // record interface, the debtor with its address
    const QString buchungen = ausgabe("export-buchungsstapel.csv");
    const QString debitoren = ausgabe("export-debitoren.csv");
    // QFile::copy does not overwrite an existing file, so copies left by an earlier run have to be
    // removed first.
    QFile::remove(buchungen);
    QFile::remove(debitoren);
    ASSERT_TRUE(QFile::copy(liste[0], buchungen));
    ASSERT_TRUE(QFile::copy(liste[1], debitoren));
    // Rows 0 and 1 are the header and the column names, so the data begins at row 2. The amount
    // -119.00 becomes 119,00 with H, and 0.5 becomes 0,50 with S. Tax key 9 stays, while 0 and
    // NULL leave the field empty. "Rechnung Nr. 17" becomes RechnungNr, which fits a cut to twelve
    // characters followed by dropping the space and the dot; the reverse order would give
    // RechnungNr17. The VAT number is split into DE and 123456789.
    const QString skript = QStringLiteral(R"(
import csv, sys
with open(sys.argv[1], encoding='cp1252', newline='') as f:
    rows = list(csv.reader(f, delimiter=';'))
assert rows[0][:5] == ['EXTF', '700', '21', 'Buchungsstapel', '13'], rows[0]
assert rows[0][10:16] == ['29098', '55003', '20080101', '4', '20080301', '20080331'], rows[0]
data = [r[:14] for r in rows[2:]]
assert data == [
    ['119,00', 'H', 'EUR', '', '', '', '10000', '8400', '9', '0503', 'RE-2008/0001', '', '', 'Müller & Söhne Strae 5'],
    ['0,50', 'S', 'EUR', '', '', '', '1000', '10000', '', '1503', 'RechnungNr', '', '', 'Skonto bar'],
    ['59,50', 'S', 'EUR', '', '', '', '1200', '10000', '', '3103', 'ZE-3', '', '', 'Zahlung'],
], data
with open(sys.argv[2], encoding='cp1252', newline='') as f:
    rows = list(csv.reader(f, delimiter=';'))
assert rows[0][2] == '16', rows[0]
d = dict(zip(rows[1], rows[2]))
assert d['Konto'] == '12345' and d['Name (Adressattyp Unternehmen)'] == 'Kunde Eins', d
assert d['Straße'] == 'Hauptstr. 1' and d['Postleitzahl'] == '10115' and d['Ort'] == 'Berlin', d
assert d['EU-Land'] == 'DE' and d['EU-UStID'] == '123456789', d
assert d['Bankleitzahl 1'] == '10050000' and d['Bank-Kontonummer 1'] == '4711', d
print('ok')
)");
    QProcess py;
    // Arguments after the script given with -c reach it as sys.argv[1] and sys.argv[2], so the
    // booking batch has to come first.
    py.start(QStringLiteral("python3"), { QStringLiteral("-c"), skript, buchungen, debitoren });
    ASSERT_TRUE(py.waitForFinished(120000));
    // A failing Python assertion ends the script with a nonzero exit code and prints the offending
    // row to the error output, which is passed on here. The "ok" below proves that the script ran
    // to its end.
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "ok");

    // a second run has nothing left: it says so, shows no report and lists no file (the
    // batches of the first are not handed over again)
    bool nochEinBericht = false;
    modals.always(QStringLiteral("FO_DATEVFehlerMemo"), [&](QDialog& d) {
        nochEinBericht = true;
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Es liegen keine Datensätze zum Export bereit."), ui::Button::Ok);
    QStringList wieder;
    // The first run has stamped the three bookings and the debtor, so the same request now finds
    // no open row in either piece and ends with -1.
    EXPECT_EQ(exportieren(true, true, wieder), -1);
    EXPECT_FALSE(nochEinBericht);
    EXPECT_TRUE(wieder.isEmpty()) << wieder.join(u' ').toStdString();
    EXPECT_EQ(dateien().size(), 2);
}

// the writer refuses the second booking record: the booking piece is rolled back and leaves
// no file, the master-data piece still runs; the error window shows and saves the error
TEST_F(DatevExportTest, FailedBookingPieceStampsNothingAndShowsTheWritersError)
{
    const QString protokoll = ausgabe("fehlerprotokoll.txt");
    // Removed beforehand so that the text compared at the end can only have been saved by this
    // run.
    QFile::remove(protokoll);
    QString bericht;
    ui::test::ModalScript modals;
    // Three windows are handled in a chain: the report opens the error list through its details
    // action, and the error list opens the save dialog. The report is closed last, after the error
    // list has been dealt with.
    modals.on(QStringLiteral("FO_DATEVFehlerMemo"), [&](QDialog& d) {
        bericht = ui::test::find<QPlainTextEdit>(d, QStringLiteral("MemoStatus"))->toPlainText();
        EXPECT_NE(ui::test::find<QPushButton>(d, QStringLiteral("ButtonDetails")), nullptr);
        EXPECT_TRUE(ui::test::grabTo(&d, ausgabe("exportbericht-details.png")));
        ui::test::trigger(d, QStringLiteral("ActionDetails"));
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    modals.on(QStringLiteral("FO_DATEVFehlerliste"), [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Ergebnis Export"));
        auto* grid = ui::test::find<QTableWidget>(d, QStringLiteral("GridFehler"));
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Konto"));
        // The message carries the reference as it stands in the database, not the shortened form
        // that goes into the batch, so the user can find the booking.
        EXPECT_EQ(grid->item(0, 2)->text(),
            QStringLiteral("Bei Rechnungsnummer Rechnung Nr. 17: Der Schreibversuch ist fehlgeschlagen."));
        // Row 2 has account 1000; the K comes from StoerWriter, and the window shows the value
        // exactly as the writer received it.
        EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("K1000"));
        // The first column tells the kind of entry by an icon alone, so its text has to stay
        // empty.
        EXPECT_TRUE(grid->item(0, 0)->text().isEmpty());
        EXPECT_FALSE(grid->item(0, 0)->icon().isNull());
        EXPECT_TRUE(ui::test::grabTo(&d, ausgabe("ergebnis-export.png")));
        ui::test::trigger(d, QStringLiteral("ActionProtokollSpeichern"));
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    modals.on(QStringLiteral("SaveFileDialog"), [&](QDialog& d) {
        auto& fd = static_cast<QFileDialog&>(d);
        // The name is selected and the dialog ended with Accepted directly, which takes the place
        // of a user typing the name and pressing the save button.
        fd.selectFile(protokoll);
        d.done(QDialog::Accepted);
    });
    // The second record is row 2, so row 1 has already been written when the failure happens. That
    // is what makes the rollback check below meaningful.
    StoerWriter writer(2);
    QStringList liste;
    // One failed piece is enough for the result 0, even though the master data was exported.
    EXPECT_EQ(exportieren(true, true, liste, &writer), 0);
    EXPECT_EQ(bericht,
        QStringLiteral("Das Erzeugen der Bewegungsdaten ist Fehlgeschlagen.\nDetails:\nDer Schreibversuch ist "
                       "fehlgeschlagen.\n\nStammdaten wurden erfolgreich erzeugt.\n\n"));
    // The list stays empty after a partial failure, although the debtor file of the successful
    // piece does exist in the folder, as checked below.
    EXPECT_TRUE(liste.isEmpty());
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where EXPORT_JOBNO = 8 or "
                                  "EXPORT_DATE is not null")),
        0)
        << "the first record written before the failure is not stamped";
    // The master data keeps its stamp: the rollback of the booking piece does not reach into the
    // piece that runs after it.
    EXPECT_EQ(zahl(QStringLiteral("select PROCEEDING_JOBNO from MOV_FINACC_DEBTCRED where ID = 1")), 8);
    EXPECT_EQ(option501(), QString()) << "the end date of the last export stays";
    const QStringList namen = dateien();
    ASSERT_EQ(namen.size(), 1) << namen.join(' ').toStdString();
    EXPECT_TRUE(namen[0].startsWith("EXTF_Debitoren_Kreditoren_"));

    QFile f(protokoll);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log is Windows-1252 text with a heading line, tabs between the columns and CR LF at the
    // line ends. The tab before the last line end belongs to the empty column Inhalt_Korrigiert,
    // since nothing was corrected.
    EXPECT_EQ(rtl::fromCp1252(f.readAll()),
        QStringLiteral("Fehlernummer\tSatznummer\tKategorie\tKorrigiert\tFeldname\tBeschreibung\tFeldinhalt\t"
                       "Inhalt_Korrigiert\r\n51\t2\t2\t0\tKonto\tBei Rechnungsnummer Rechnung Nr. 17: Der "
                       "Schreibversuch ist fehlgeschlagen.\tK1000\t\r\n"));
}

// a debtor the writer refuses: the column is named, the master-data piece rolls back and
// leaves no file, the booking piece before it stays exported
TEST_F(DatevExportTest, FailedMasterDataPieceStampsNoDebtor)
{
    QString bericht;
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_DATEVFehlerMemo"), [&](QDialog& d) {
        bericht = ui::test::find<QPlainTextEdit>(d, QStringLiteral("MemoStatus"))->toPlainText();
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    ui::test::MessageScript meldungen;
    // This failure brings up a message box in addition to the report, and the box has to name the
    // database column of the refused value.
    meldungen.expect(QStringLiteral("ACCOUNTNO"), ui::Button::Ok);
    // With 0 the booking records pass unchanged, because their counter is at least 1 while their
    // fields are set; only the value for Kennziffer 102 is altered.
    StoerWriter writer(0);
    QStringList liste;
    EXPECT_EQ(exportieren(true, true, liste, &writer), 0);
    EXPECT_EQ(bericht,
        QStringLiteral("Bewegungsdaten wurden erfolgreich erzeugt.\n\nDas Erzeugen der Stammdaten ist "
                       "Fehlgeschlagen.\nDetails:\nDer Schreibversuch ist fehlgeschlagen.\n\n"));
    // Asks for either of the two columns, so a job number or a date left behind alone would also
    // be found.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_DEBTCRED where PROCEEDING_JOBNO is not null or "
                                  "PROCEEDING_DATE is not null")),
        0);
    // The bookings were finished before the debtor failed, so their three stamps remain and their
    // file is the only one in the folder.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where EXPORT_JOBNO = 8")), 3);
    const QStringList namen = dateien();
    ASSERT_EQ(namen.size(), 1) << namen.join(' ').toStdString();
    EXPECT_TRUE(namen[0].startsWith("EXTF_Buchungsstapel_"));
}

// master data only and no debtor left: the user is told that there is nothing to export
// instead of an empty report; nothing is listed, the period does not count as exported
TEST_F(DatevExportTest, NothingToExportSaysSo)
{
    // Any job number marks the debtor as already exported, so the request for master data finds no
    // row.
    sql(QStringLiteral("update MOV_FINACC_DEBTCRED set PROCEEDING_JOBNO = 3;"));
    ASSERT_TRUE(QDir().mkpath(exportOrdner()));
    // One name has the form of an export file. The other two test the limits of the deletion
    // below: one without an ending, and one that shares only the ending .csv.
    for (const char* name : { "EXTF_Buchungsstapel_alt.csv", "ED00001", "notiz.csv" }) {
        QFile f(ordner_.path() + "/Export/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bool bericht = false;
    ui::test::ModalScript modals;
    modals.always(QStringLiteral("FO_DATEVFehlerMemo"), [&](QDialog& d) {
        bericht = true;
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Es liegen keine Datensätze zum Export bereit."), ui::Button::Ok);
    QStringList liste;
    EXPECT_EQ(exportieren(false, true, liste), -1);
    EXPECT_FALSE(bericht);
    EXPECT_TRUE(liste.isEmpty()) << liste.join(u' ').toStdString();
    // A run without data must not move the stored end date, which SetUp has left empty.
    EXPECT_EQ(option501(), QString());

    // the deletion of old export files takes the DATEV files and nothing else
    EXPECT_TRUE(DatevExportdateienLoeschen(exportOrdner()));
    // notiz.csv survives, so the ending alone does not make a file eligible for deletion.
    EXPECT_EQ(dateien(), (QStringList { "ED00001", "notiz.csv" }));
}

// an earlier batch left in the folder is not listed with the files of the run (the mail to the
// tax adviser carries only what is new)
TEST_F(DatevExportTest, TheFileListNamesOnlyTheFilesOfTheRun)
{
    ASSERT_TRUE(QDir().mkpath(exportOrdner()));
    {
        // The inner block closes the file before the export starts. Its name has the form of a
        // real batch for the same fiscal year, so a list built from the folder by name pattern
        // would include it.
        QFile f(exportOrdner() + QStringLiteral("/EXTF_Buchungsstapel_WJ2008_20080301000000000.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_DATEVFehlerMemo"),
        [&](QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionSchliessen")); });
    QStringList liste;
    ASSERT_EQ(exportieren(true, false, liste), 1);
    ASSERT_EQ(liste.size(), 1) << liste.join(u' ').toStdString();
    EXPECT_NE(QFileInfo(liste[0]).fileName(), QStringLiteral("EXTF_Buchungsstapel_WJ2008_20080301000000000.csv"));
    // The earlier batch is left out of the list but stays on disk: two files in the folder, one in
    // the list.
    EXPECT_EQ(dateien().size(), 2);
}

// refused requests end the run before anything is written and say why
TEST_F(DatevExportTest, RefusedRequestsAreShownAndEndTheRun)
{
    // One refused request together with the message the user has to see.
    struct Fall
    {
        bool bewegung, stamm;
        QDate von, bis;
        QString ordner, meldung;
    };
    const QString ordner = exportOrdner();
    // a file where the folder would have to be
    const QString datei = ordner_.path() + "/Datei";
    {
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The cases cover, in turn, no kind of data chosen, a missing from-date, a missing to-date
    // with both kinds chosen, an empty path, and a folder that cannot be created because its
    // parent is a plain file. Apart from the tested defect each request is complete, so the
    // message can be traced to one cause.
    const QList<Fall> faelle {
        { false, false, QDate(2008, 3, 1), QDate(2008, 3, 31), ordner,
            "Bitte wählen Sie die Art der zu Exportierenden Daten" },
        { true, false, QDate(), QDate(2008, 3, 31), ordner,
            "Bitte wählen Sie einen Exportzeitraum, wenn Sie Bewegungsdaten exportieren möchten." },
        { true, true, QDate(2008, 3, 1), QDate(), ordner,
            "Bitte wählen Sie einen Exportzeitraum, wenn Sie Bewegungsdaten exportieren möchten." },
        { true, false, QDate(2008, 3, 1), QDate(2008, 3, 31), "", "Bitte geben Sie einen Exportpfad an" },
        { true, false, QDate(2008, 3, 1), QDate(2008, 3, 31), datei + "/Export", "konnte nicht angelegt werden" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.meldung.toStdString());
        // A new script for each case, so a message from one request cannot satisfy the expectation
        // of another.
        ui::test::MessageScript meldungen;
        meldungen.expect(f.meldung, ui::Button::Ok);
        QStringList liste;
        EXPECT_EQ(DATEVExport(f.bewegung, f.stamm, f.ordner, f.von, f.bis, liste), -1);
        EXPECT_TRUE(liste.isEmpty());
    }
    // Checked once after all cases: none of the refused requests has stamped a booking.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where EXPORT_JOBNO = 8")), 0);
    // master data without a period is a valid request
    TFO_DATEVSchnittstelleDM dm;
    // The flags are in a different order from DATEVExport: here the first one stands for the
    // master data, there for the bookings. The same pair true, false without a period is refused
    // by DATEVExport in the cases above.
    EXPECT_TRUE(dm.SetDatevSettings(true, false, QDate(), QDate(), "C:\\Export"));
    // Backslashes are turned into slashes and a closing slash is added, so a file name can be
    // appended directly.
    EXPECT_EQ(dm.Pfad, QStringLiteral("C:/Export/"));
}

// what the export hands the record interface: the values in the interface's conventions,
// one record per booking row, one written record per master-data field
TEST_F(DatevExportTest, RecordInterfaceGetsTheConvertedValues)
{
    sql(QStringLiteral("update SYS_FINACCSYSTEMS set ACCOUNT_LENGTH = '6' where ID = 1;"));
    // SetUp has read the settings with length 4, so the changed value has to be fetched again
    // before the export uses it.
    Global->FIBUExport->HoleDaten();
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_DATEVFehlerMemo"), [&](QDialog& d) { ui::test::trigger(d, "ActionSchliessen"); });
    AufzeichnenderWriter writer;
    QStringList liste;
    ASSERT_EQ(exportieren(true, true, liste, &writer), 1);
    // The writer gets raw values that differ from those in the finished file: -119.00 arrives as
    // -11900 cents with its sign, and 5 March as 503 without a leading zero. Tax key 9 becomes 09
    // and 0 becomes 00, while NULL sets no field at all, as in the third booking. The VAT number
    // loses its space but is not yet split. The fields are listed in the order of the calls, so a
    // mere change of that order in the export also breaks this test.
    const QStringList erwartet {
        "Open Datev-FBOP-BW-KNE",
        "Datev-FBOP-Vollvorlauf-KNE|Berater=29098|Mandant=55003|Abrechnungsnummer=000108|Datum-von=010308|"
        "Datum-bis=310308",
        "Datev-FBOP-Versionssatz|Versionskennzeichen=1,6,6,SELF",
        "Datev-FBOP-Buchungssatz-KNE|Umsatz=-11900|Belegfeld1=RE-2008/0001|Text=Müller & Söhne Strae 5|"
        "Gegenkonto=8400|Konto=10000|Datum=503|BU-Schluessel=09|Waehrungskennung=EUR",
        "Datev-FBOP-Buchungssatz-KNE|Umsatz=50|Belegfeld1=RechnungNr|Text=Skonto bar|Gegenkonto=10000|Konto=1000|"
        "Datum=1503|BU-Schluessel=00|Waehrungskennung=EUR",
        "Datev-FBOP-Buchungssatz-KNE|Umsatz=5950|Belegfeld1=ZE-3|Text=Zahlung|Gegenkonto=10000|Konto=1200|"
        "Datum=3103|Waehrungskennung=EUR",
        "Datev-Mandantenende|",
        "Open Datev-DVSW-KNE",
        "Datentraegerkennsatz-KNE|Beraternummer=29098|Beratername=Kanzlei Berg|Anzahl_Vorlaeufe=|Letzter_Vorlauf=",
        "Open Datev-OPOS-ST-KNE",
        "Datev-OPOS-Kurzvorlauf-KNE|Berater=29098|Mandant=55003|Abrechnungsnummer=018908",
        "Datev-OPOS-Versionssatz|Versionskennzeichen=1,6,6,SELF",
        "Datev-Stammsatz-KNE|Kennziffer=101|Wert=1",
        "Datev-Stammsatz-KNE|Kennziffer=102|Wert=12345",
        "Datev-Stammsatz-KNE|Kennziffer=104|Wert=9001",
        "Datev-Stammsatz-KNE|Kennziffer=103|Wert=Kunde Eins",
        "Datev-Stammsatz-KNE|Kennziffer=203|Wert=Erika",
        "Datev-Stammsatz-KNE|Kennziffer=108|Wert=Hauptstr. 1",
        "Datev-Stammsatz-KNE|Kennziffer=702|Wert=DE",
        "Datev-Stammsatz-KNE|Kennziffer=106|Wert=10115",
        "Datev-Stammsatz-KNE|Kennziffer=107|Wert=Berlin",
        "Datev-Stammsatz-KNE|Kennziffer=500|Wert=DE123456789",
        "Datev-Stammsatz-KNE|Kennziffer=130|Wert=Sparkasse",
        "Datev-Stammsatz-KNE|Kennziffer=133|Wert=10050000",
        "Datev-Stammsatz-KNE|Kennziffer=132|Wert=4711",
        "Datev-Mandantenende|",
        "Open Datev-DVSW-KNE",
        "Datentraegerkennsatz-KNE|Beraternummer=29098|Beratername=Kanzlei Berg|Anzahl_Vorlaeufe=|Letzter_Vorlauf=",
    };
    // Compares the whole list, so an additional, absent or moved call is noticed, and the failure
    // message prints what was really called.
    EXPECT_EQ(writer.calls, erwartet) << writer.calls.join('\n').toStdString();
    EXPECT_FALSE(writer.calls.join(' ').contains("Passwort")) << "the password is handed to no one";

    // master data without a period: the accounting number takes the current year
    sql(QStringLiteral("update MOV_FINACC_DEBTCRED set PROCEEDING_JOBNO = null;"));
    modals.on(QStringLiteral("FO_DATEVFehlerMemo"), [&](QDialog& d) { ui::test::trigger(d, "ActionSchliessen"); });
    AufzeichnenderWriter stamm;
    ASSERT_EQ(DATEVExport(false, true, exportOrdner(), QDate(), QDate(), liste, &stamm), 1);
    // Has to be fatal, because the next line reads the second entry. That entry is the header
    // record following the Open line.
    ASSERT_GE(stamm.calls.size(), 2);
    // The last two digits are the year: 018908 for the period in 2008 above, 0189 and the current
    // year here.
    EXPECT_EQ(stamm.calls[1],
        "Datev-OPOS-Kurzvorlauf-KNE|Berater=29098|Mandant=55003|Abrechnungsnummer=0189"
            + QDate::currentDate().toString("yy"));
}

// a log that cannot be written is reported and the window stays with its rows
TEST(DatevFehlerliste, UnwritableLogIsReportedAndTheWindowStays)
{
    // Built by hand and given straight to the window, so this test needs neither the database
    // fixture nor an export.
    datev::FieldError e;
    e.number = 51;
    e.category = 2;
    e.fieldName = "Konto";
    TFO_DATEVFehlerliste fenster({ e });
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("SaveFileDialog"), [&](QDialog& d) {
        // On Linux no ordinary file or folder can be created under /proc, so opening the log for
        // writing fails whatever rights the user has.
        static_cast<QFileDialog&>(d).selectFile(QStringLiteral("/proc/kein-ordner/protokoll.txt"));
        d.done(QDialog::Accepted);
    });
    ui::test::MessageScript meldungen;
    meldungen.expect(QString(), ui::Button::Ok);
    ASSERT_TRUE(ui::test::trigger(fenster, QStringLiteral("ActionProtokollSpeichern")));
    // Nothing pending means that the expected message has really been shown; without this line a
    // silent failure to save could go unnoticed.
    EXPECT_EQ(meldungen.pending(), 0);
    EXPECT_EQ(fenster.GridFehler->rowCount(), 1);
    EXPECT_EQ(fenster.GridFehler->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// A period across a year change gives one booking batch per fiscal year, each with the fiscal
// year and its share of the period in its header; the debtor's street and city are cut to the
// format's 36 and 30 characters. Both read by Python's csv module.
TEST_F(DatevExportTest, APeriodAcrossTheYearChangeGivesOneBatchPerFiscalYear)
{
    // Both rows leave EXPORT_JOBNO out, so they count as not yet exported. They lie on either side
    // of the year change. Street and city are 40 and 37 characters long and so exceed the limits
    // of 36 and 30.
    sql(QStringLiteral(
        "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, REFERENCENO, "
        "AMOUNTGROSS, DATEVUSE) values (11, '2024-12-30 09:00:00', 1200, 10000, 'ZE-2024', 12.5, 1);\n"
        "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, REFERENCENO, "
        "AMOUNTGROSS, DATEVUSE) values (12, '2025-01-02 09:00:00', 1200, 10000, 'ZE-2025', 20, 1);\n"
        "update MOV_FINACC_DEBTCRED set STREET = 'Lange Strasse der Gewerbegebietsverwaltu', CITY = "
        "'Frankfurt am Main-Nieder-Eschbach Süd' where ID = 1;\n"));
    ui::test::ModalScript modals;
    QString bericht;
    modals.on(QStringLiteral("FO_DATEVFehlerMemo"), [&](QDialog& d) {
        bericht = ui::test::find<QPlainTextEdit>(d, QStringLiteral("MemoStatus"))->toPlainText();
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    QStringList liste;
    // Called directly, because exportieren is fixed to March 2008. The bookings created in SetUp
    // lie outside this period and stay open.
    ASSERT_EQ(DATEVExport(true, true, exportOrdner(), QDate(2024, 12, 1), QDate(2025, 1, 31), liste), 1)
        << bericht.toStdString();
    const QStringList namen = dateien();
    ASSERT_EQ(namen.size(), 3) << namen.join(' ').toStdString();
    EXPECT_TRUE(namen[0].startsWith("EXTF_Buchungsstapel_WJ2024_")) << namen[0].toStdString();
    EXPECT_TRUE(namen[1].startsWith("EXTF_Buchungsstapel_WJ2025_")) << namen[1].toStdString();
    // The two batches belong to one run, so both bookings carry the same job number although they
    // are in different files.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where EXPORT_JOBNO = 8")), 2);

    QStringList kopien;
    for (const QString& n : namen) {
        // The temporary byte array lives until the end of the full expression, so the pointer
        // handed to ausgabe stays valid during the call.
        const QString kopie = ausgabe(("jahreswechsel-" + n).toUtf8().constData());
        QFile::remove(kopie);
        ASSERT_TRUE(QFile::copy(QDir(exportOrdner()).filePath(n), kopie));
        kopien << kopie;
    }
    // The booking date holds only day and month, 3012 and 0201, so the year can be told only from
    // the header; bookings of two years could not share a batch. The period from 1 December to 31
    // January is divided into 20241201 to 20241231 and 20250101 to 20250131, and each header names
    // the first day of its own fiscal year.
    const QString skript = QStringLiteral(R"(
import csv, sys
def read(p):
    with open(p, encoding='cp1252', newline='') as f:
        return list(csv.reader(f, delimiter=';'))
a, b, d = read(sys.argv[1]), read(sys.argv[2]), read(sys.argv[3])
assert a[0][12:16] == ['20240101', '4', '20241201', '20241231'], a[0]
assert [r[10] for r in a[2:]] == ['ZE-2024'] and a[2][9] == '3012', a[2:]
assert b[0][12:16] == ['20250101', '4', '20250101', '20250131'], b[0]
assert [r[10] for r in b[2:]] == ['ZE-2025'] and b[2][9] == '0201', b[2:]
rec = dict(zip(d[1], d[2]))
assert rec['Straße'] == 'Lange Strasse der Gewerbegebietsverw', rec['Straße']
assert rec['Ort'] == 'Frankfurt am Main-Nieder-Eschb', rec['Ort']
print('ok')
)");
    QProcess py;
    // The copies are passed in the order of the names, 2024, 2025 and debtors, which the script
    // takes for granted when it reads its three arguments.
    py.start(QStringLiteral("python3"), { QStringLiteral("-c"), skript, kopien[0], kopien[1], kopien[2] });
    ASSERT_TRUE(py.waitForFinished(120000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "ok");
}
