// "Fibu-Daten exportieren..." on the booking fixture: the input check, the format's delete
// box, the stored ticks, the re-export question, the old files of a format, a whole
// DIAMANT export of one day with the mail to the tax adviser, and DATEV exports of
// overlapping periods and of documents entered late.
#include "velmaro/bookkeeping/export/testing/ExtfLeser.h"
#include "velmaro/bookkeeping/export/uFO_FibuExport01.h"
#include "velmaro/bookkeeping/records/tests/BuchungsTestDatenbank.h"

#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/StandIn.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace {

const QString kName = QStringLiteral("FO_FibuExport01");

// Drives the real dialog through FibuExport. That call blocks while the dialog is open, so each
// test that opens it first registers a handler with ModalScript, which fills in the fields and
// triggers an action, and queues the message boxes it expects in MessageScript. Afterwards the
// test looks at the return value, the export folder and the database. FibuExport returns 0 after a
// cancel, 1 after an export and -1 when the generation of the bookings fails.
class FibuExportDialogTest : public BuchungsTest
{
protected:
    // the settings folder of the test's program folder, where the dialog keeps its ticks
    void einstellungenAnpassen() override { Global->Pfade->HoleDaten(); }

    // Option 500 holds the active system and option 501 the date up to which data was exported,
    // empty here so that no question about a repeated export comes up. Tests that export to DATEV
    // fill in row 1 themselves.
    void SetUp() override
    {
        BuchungsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(ordner_.isValid());
        // DIAMANT is set up, DATEV lacks its client number
        sql(QStringLiteral("update SYS_FINACCSYSTEMS set CLIENT_NO = '4711', CODE_CUSTOMERS_INVOICES = '01', "
                           "CODE_CUSTOMERS_CREDITNOTES = '02', CODE_CASHBOOK = '03', CODE_PAYMENTS = '04' where ID = "
                           "4;\nupdate SYS_FINACCSYSTEMS set CLIENT_NO = '' where ID = 1;\n"
                           "update SYS_OPTIONS set OPTIONVALUE = '4' where ID = 500;\n"
                           "update SYS_OPTIONS set OPTIONVALUE = '' where ID = 501;\n"));
        Global->FIBUExport->HoleDaten();
        if (DataModuleMain->IB_TransactionMain().started())
            DataModuleMain->IB_TransactionMain().commit();
    }

    QString exportOrdner() const { return ordner_.path() + QStringLiteral("/Export"); }

    // the fields of a valid request for March 2008 in Diamant/2
    void ausfuellen(QDialog& d, const QDate& von = QDate(2008, 3, 1), const QDate& bis = QDate(2008, 3, 31))
    {
        // Tests that want another format, a mail or a spoiled field change it after this call,
        // since it sets all of these again.
        ui::test::find<QComboBox>(d, QStringLiteral("ComboBoxFormat"))->setCurrentText(QStringLiteral("Diamant/2"));
        ui::test::find<ui::DbDateEdit>(d, QStringLiteral("EditVon"))->setValue(von);
        ui::test::find<ui::DbDateEdit>(d, QStringLiteral("EditBis"))->setValue(bis);
        ui::test::find<QLineEdit>(d, QStringLiteral("EditExportPfad"))->setText(exportOrdner());
        ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxEmail"))->setChecked(false);
        for (const char* n : { "CheckBoxRechnungen", "CheckBoxZahlungseingaengeBank", "CheckBoxKassenbuch" })
            ui::test::find<QCheckBox>(d, QString::fromLatin1(n))->setChecked(true);
    }

    QStringList dateien() const
    {
        // Subfolders are not listed, so batches moved to "Frühere Exporte" no longer count here.
        return QDir(exportOrdner()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir ordner_;
};

} // namespace

// Starts each case from a valid form and spoils one thing, so the message can only come from that
// change. The dialog must show it and stay open.
TEST_F(FibuExportDialogTest, EingabePruefung)
{
    testing_support::TempDir frei;
    // A plain file, used below as the parent of an export folder that therefore cannot be created.
    const QString datei = QString::fromStdString(frei.writeFile("datei", "x").string());
    struct Fall
    {
        const char* was;
        std::function<void(QDialog&)> aendern;
        const char* text;
        const char* caption;
    };
    // Builds a step that unticks the named box. The name is captured as a pointer, which stays
    // valid because only string literals are passed.
    auto box = [](const char* name) {
        return [name](QDialog& d) { ui::test::find<QCheckBox>(d, QString::fromLatin1(name))->setChecked(false); };
    };
    const Fall faelle[] = {
        { "DATEV ohne Mandantennummer",
            [](QDialog& d) {
                // SetUp left the client number of DATEV empty, so merely choosing the format is
                // enough to fail.
                ui::test::find<QComboBox>(d, QStringLiteral("ComboBoxFormat"))->setCurrentText(QStringLiteral("DATEV"));
            },
            "Die Einstellungen des Export-Formats sind nicht korrekt!\r\n\r\nKontrollieren Sie die Einstellungen "
            "und versuchen Sie es erneut.",
            "Export-Format..." },
        { "ohne Von", [](QDialog& d) { ui::test::find<ui::DbDateEdit>(d, QStringLiteral("EditVon"))->clear(); },
            "Sie müssen das Startdatum eingeben!", "Fehlende Daten..." },
        { "Von ohne Datum",
            [](QDialog& d) { ui::test::find<ui::DbDateEdit>(d, QStringLiteral("EditVon"))->setText("31.02.2008"); },
            "Sie müssen das Startdatum eingeben!", "Fehlende Daten..." },
        { "ohne Bis", [](QDialog& d) { ui::test::find<ui::DbDateEdit>(d, QStringLiteral("EditBis"))->clear(); },
            "Sie müssen das Enddatum eingeben!", "Fehlende Daten..." },
        { "Bis vor Von",
            [](QDialog& d) {
                // 2008 is a leap year, so 29 February is a real date and just one day before Von;
                // the order is what fails, not the date.
                ui::test::find<ui::DbDateEdit>(d, QStringLiteral("EditBis"))->setValue(QDate(2008, 2, 29));
            },
            "Das Enddatum kann nicht vor dem Startdatum liegen!", "Fehlerhafte Daten..." },
        { "nur Debitoren",
            [box](QDialog& d) {
                // Unticks all three kinds of booking. Debtors alone are not enough for an export.
                box("CheckBoxRechnungen")(d);
                box("CheckBoxZahlungseingaengeBank")(d);
                box("CheckBoxKassenbuch")(d);
            },
            "Sie müssen mindestens eine Datenart angeben!", "Fehlende Daten..." },
        { "ohne Exportpfad",
            [](QDialog& d) { ui::test::find<QLineEdit>(d, QStringLiteral("EditExportPfad"))->setText("  "); },
            "Sie müssen den Exportpfad angeben!", "Fehlende Daten..." },
        { "Exportpfad unter einer Datei",
            [datei](QDialog& d) {
                ui::test::find<QLineEdit>(d, QStringLiteral("EditExportPfad"))->setText(datei + "/Export");
            },
            "Der angegebene Exportpfad ist ungültig!", "Fehlende Daten..." },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        ui::test::MessageScript meldungen;
        meldungen.expect(QString::fromUtf8(f.text), ui::Ok);
        ui::test::ModalScript fenster;
        fenster.on(kName, [&](QDialog& d) {
            ausfuellen(d);
            f.aendern(d);
            ui::test::trigger(d, QStringLiteral("ActionOK"));
            // Read before the cancel below, because that closes the dialog as well. The cancel is
            // needed after a refusal, since FibuExport returns only once the dialog is closed.
            EXPECT_EQ(d.result(), 0) << "the dialog closed";
            ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        EXPECT_EQ(FibuExport(), 0);
        ASSERT_EQ(meldungen.shown().size(), 1);
        EXPECT_EQ(meldungen.shown()[0].caption, QString::fromUtf8(f.caption));
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 0);
}

// Two openings of the dialog: the first changes boxes and fields and is cancelled, the second
// shows what was kept. The ticks and the folder are therefore stored even when the dialog is
// cancelled.
TEST_F(FibuExportDialogTest, FormatUndGespeicherteHaken)
{
    ui::test::ModalScript fenster;
    QStringList geoeffnet;
    // The settings windows open from inside the export dialog, so their handlers must exist before
    // it runs. They note the name and cancel at once.
    for (const char* n : { "FO_DATEVKonfiguration01", "FO_DIAMANTKonfiguration01" })
        fenster.on(QString::fromLatin1(n), [&geoeffnet](QDialog& k) {
            geoeffnet << k.objectName();
            ui::test::trigger(k, QStringLiteral("ActionAbbrechen"));
        });
    fenster.on(kName, [&](QDialog& d) {
        auto* format = ui::test::find<QComboBox>(d, QStringLiteral("ComboBoxFormat"));
        auto* loeschen = ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxAlteDateienLoeschen"));
        auto* mail = ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxEmail"));
        // the active system is chosen; the proposal follows an export date that is not set
        EXPECT_EQ(format->currentText(), QStringLiteral("Diamant/2"));
        // The proposal is the day after the export date. An unset date counts as 01.01.1900, which
        // gives 02.01.1900; in ErneuterExportNurAufJa 31.03.2008 gives 01.04.2008.
        EXPECT_EQ(ui::test::find<QLineEdit>(d, QStringLiteral("EditVon"))->text(), QStringLiteral("02.01.1900"));
        // the calendar's "Heute" of either field
        ui::test::click(ui::test::find<QPushButton>(d, QStringLiteral("ButtonKalenderBisHeute")));
        EXPECT_EQ(ui::test::find<QLineEdit>(d, QStringLiteral("EditBis"))->text(),
            QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_TRUE(loeschen->isEnabled());
        loeschen->setChecked(false);
        // DATEV leaves the box to the user: earlier batches go only when confirmed handed over
        format->setCurrentText(QStringLiteral("DATEV"));
        EXPECT_FALSE(loeschen->isChecked());
        EXPECT_TRUE(loeschen->isEnabled());
        format->setCurrentText(QStringLiteral("Diamant/2"));
        EXPECT_TRUE(loeschen->isEnabled());
        loeschen->setChecked(false);
        EXPECT_FALSE(loeschen->isChecked());
        // the recipient follows the mail box
        mail->setChecked(false);
        EXPECT_FALSE(ui::test::find<QLineEdit>(d, QStringLiteral("EditEmpfaenger"))->isEnabled());
        ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxKassenbuch"))->setChecked(false);
        ui::test::find<QLineEdit>(d, QStringLiteral("EditExportPfad"))->setText(exportOrdner());
        // setText works on the disabled field too, so there is a value that the second opening
        // could wrongly bring back.
        ui::test::find<QLineEdit>(d, QStringLiteral("EditEmpfaenger"))->setText(QStringLiteral("a@b.de"));
        // "Einstellungen..." opens the settings of the format chosen
        geoeffnet.clear();
        // The format is switched before each click, and the order of the recorded names shows that
        // the button follows the current choice.
        for (const char* f : { "DATEV", "Diamant/2" }) {
            format->setCurrentText(QString::fromLatin1(f));
            ui::test::click(ui::test::find<QPushButton>(d, QStringLiteral("ButtonEinstellungen")));
        }
        EXPECT_EQ(geoeffnet, QStringList({ "FO_DATEVKonfiguration01", "FO_DIAMANTKonfiguration01" }));
        loeschen->setChecked(false);
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(FibuExport(), 0);
    // the next opening restores ticks and folder, not the recipient
    fenster.on(kName, [&](QDialog& d) {
        // The handler registered last serves the second opening. Kassenbuch and the delete box
        // were unticked before the cancel; Rechnungen was not touched and stays ticked.
        EXPECT_FALSE(ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxAlteDateienLoeschen"))->isChecked());
        EXPECT_FALSE(ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxKassenbuch"))->isChecked());
        EXPECT_TRUE(ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxRechnungen"))->isChecked());
        EXPECT_FALSE(ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxEmail"))->isChecked());
        EXPECT_FALSE(ui::test::find<QLineEdit>(d, QStringLiteral("EditEmpfaenger"))->isEnabled());
        EXPECT_EQ(ui::test::find<QLineEdit>(d, QStringLiteral("EditExportPfad"))->text(), exportOrdner());
        EXPECT_EQ(ui::test::find<QLineEdit>(d, QStringLiteral("EditEmpfaenger"))->text(), QString());
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(FibuExport(), 0);
}

// Old files are recognised by name alone: DATEV takes csv files that begin with EXTF_, so
// Buchungen.csv survives, and DIAMANT takes the ending ER2 in upper or lower case. The function
// works directly on a folder, so no dialog opens here.
TEST_F(FibuExportDialogTest, AlteExportdateienNurDesFormats)
{
    testing_support::TempDir o;
    for (const char* n :
        { "EXTF_Buchungsstapel_1.csv", "EXTF_Stammdaten.csv", "alt.ER2", "klein.er2", "notiz.txt", "Buchungen.csv" })
        o.writeFile(n, "x");
    const QString ordner = QString::fromStdString(o.str());
    auto rest = [&] { return QDir(ordner).entryList(QDir::Files, QDir::Name); };
    EXPECT_EQ(AlteExportdateienLoeschen(QStringLiteral("DATEV"), ordner).size(), 2);
    EXPECT_EQ(rest(), QStringList({ "Buchungen.csv", "alt.ER2", "klein.er2", "notiz.txt" }));
    EXPECT_EQ(AlteExportdateienLoeschen(QStringLiteral("Diamant/2"), ordner).size(), 2);
    EXPECT_EQ(rest(), QStringList({ "Buchungen.csv", "notiz.txt" }));
}

// A period that reaches into exported time brings up a question. No must leave the dialog, the
// bookings and the debtors alone; Yes removes rows of earlier jobs before exporting.
TEST_F(FibuExportDialogTest, ErneuterExportNurAufJa)
{
    // two earlier jobs, the export date at the end of March
    sql(QStringLiteral(
        "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, AMOUNTGROSS, DATEVUSE, "
        "EXPORT_JOBNO) values (101, '2008-03-05 00:00:00', 12345, 8400, 10, 1, 1);\n"
        "insert into MOV_FINACC_ACCRECORDS (ID, ACCOUNTING_DATE, ACCOUNTNO, CONTRA_ACCOUNTNO, AMOUNTGROSS, DATEVUSE, "
        "EXPORT_JOBNO) values (102, '2008-03-20 00:00:00', 12345, 8400, 20, 1, 2);\n"
        "insert into MOV_FINACC_DEBTCRED (ID, ACCOUNTNO, NAME1, PROCEEDING_JOBNO) values (101, 12345, 'A', 1);\n"
        "insert into MOV_FINACC_DEBTCRED (ID, ACCOUNTNO, NAME1, PROCEEDING_JOBNO) values (102, 12345, 'A', 2);\n"
        "update SYS_OPTIONS set OPTIONVALUE = '31.03.2008 00:00:00' where ID = 501;\n"));
    // The first date is the export date from option 501, the second the accounting date of row
    // 101, not the 10.03.2008 entered in the dialog.
    const QString frage = QStringLiteral("Es wurden bereits Daten bis zum 31.03.2008 exportiert!\r\nSollen die Daten "
                                         "ab dem 05.03.2008 erneut exportiert werden?");
    {
        // The block ends the scripts of the No run before those of the Yes run are set up.
        ui::test::MessageScript meldungen;
        meldungen.expect(frage, ui::No);
        ui::test::ModalScript fenster;
        fenster.on(kName, [&](QDialog& d) {
            // the proposal follows the export date
            EXPECT_EQ(ui::test::find<QLineEdit>(d, QStringLiteral("EditVon"))->text(), QStringLiteral("01.04.2008"));
            ausfuellen(d, QDate(2008, 3, 10), QDate(2008, 3, 31));
            ui::test::trigger(d, QStringLiteral("ActionOK"));
            // "Nein" keeps the dialog with its input
            EXPECT_EQ(d.result(), 0);
            EXPECT_EQ(ui::test::find<QLineEdit>(d, QStringLiteral("EditVon"))->text(), QStringLiteral("10.03.2008"));
            EXPECT_EQ(ui::test::find<QLineEdit>(d, QStringLiteral("EditExportPfad"))->text(), exportOrdner());
            ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
        });
        EXPECT_EQ(FibuExport(), 0);
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 2);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_DEBTCRED")), 2);

    // "Ja" removes the found job and the later ones, then exports (nothing new here)
    ui::test::MessageScript meldungen;
    meldungen.expect(frage, ui::Yes);
    meldungen.expect(QStringLiteral("Daten wurden erfolgreich exportiert!"), ui::Ok);
    ui::test::ModalScript fenster;
    fenster.on(kName, [&](QDialog& d) {
        ausfuellen(d, QDate(2008, 3, 10), QDate(2008, 3, 31));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(FibuExport(), 1);
    // Rows and debtors of job 2 are gone, those of job 1 with ID 101 remain. Both tables have to
    // be cut back together, or a job would keep only half of its data.
    for (const char* t : { "MOV_FINACC_ACCRECORDS", "MOV_FINACC_DEBTCRED" }) {
        EXPECT_EQ(anzahl(QString::fromLatin1(t)), 1) << t;
        EXPECT_EQ(zahl(QStringLiteral("select max(ID) from ") + QString::fromLatin1(t)), 101) << t;
    }
    // Row 101 still carries its job number and the test has no documents to generate new rows
    // from, so there is nothing to write.
    EXPECT_TRUE(dateien().isEmpty());
}

// The whole way of a DIAMANT export: generating the bookings of one day, clearing an old file,
// writing the new one, stamping the rows and handing the file to the mail program. A second run
// without data shows that no mail goes out then.
TEST_F(FibuExportDialogTest, EinTagMitMailAnDenSteuerberater)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        GTEST_SKIP() << "xdg-email is not installed";
    testing_support::TempDir programme;
    const QString protokoll = QString::fromStdString((programme / "mail-args.txt").string());
    // xdg-email starts the program named in MAILER, here a script that writes its arguments to the
    // file protokoll. No real mail program opens, and the arguments can be read afterwards.
    testing_support::ScopedEnv mailer(
        "MAILER", testing_support::argumentRecorder(programme, "mailer", protokoll.toStdString()));
    rechnung(1, kKunde, QDate(2008, 3, 5), { { kArtikel, 1, 100, 119 } });
    // One day after the exported one; its absence from the file proves that the upper end of the
    // period holds.
    rechnung(2, kKunde, QDate(2008, 3, 6), { { kArtikel, 1, 50, 59.5 } });
    // files of an earlier export and a note of the user's in the folder
    QDir().mkpath(exportOrdner());
    for (const char* n : { "/4711_20080201_10H00.ER2", "/notiz.txt" }) {
        QFile f(exportOrdner() + QLatin1String(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    ui::test::MessageScript meldungen;
    // the earlier file was handed over: it may go
    meldungen.expect(QStringLiteral("Wurden diese Dateien bereits an Ihren Steuerberater übergeben?"), ui::Yes);
    meldungen.expect(QStringLiteral("Daten wurden erfolgreich exportiert!"), ui::Ok);
    ui::test::ModalScript fenster;
    fenster.on(kName, [&](QDialog& d) {
        // one day: "Von" equal to "Bis"
        ausfuellen(d, QDate(2008, 3, 5), QDate(2008, 3, 5));
        // Overrides the unticked box from ausfuellen, without which the recipient field would be
        // disabled and no mail would go out.
        ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxEmail"))->setChecked(true);
        ui::test::find<QLineEdit>(d, QStringLiteral("EditEmpfaenger"))->setText(QStringLiteral("stb@example.com"));
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::grabTo(
            &d, QString::fromStdString(testing_support::TestOutputFile("bookkeeping", "export-dialog.png"))));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(FibuExport(), 1);
    const QStringList da = dateien();
    // The new file and the note. The names are sorted and digits come before letters, so the ER2
    // file is at index 0.
    ASSERT_EQ(da.size(), 2) << da.join(u' ').toStdString();
    EXPECT_EQ(da[1], QStringLiteral("notiz.txt"));
    // No fixed clock is set here, so only the beginning and the ending of the name are known.
    EXPECT_TRUE(da[0].startsWith(QStringLiteral("4711_")) && da[0].endsWith(QStringLiteral(".ER2")));
    EXPECT_NE(da[0], QStringLiteral("4711_20080201_10H00.ER2"));
    // only the day's invoice, stamped
    QFile er2(exportOrdner() + u'/' + da[0]);
    ASSERT_TRUE(er2.open(QIODevice::ReadOnly));
    const QByteArray inhalt = er2.readAll();
    EXPECT_TRUE(inhalt.contains(",05032008,")) << inhalt.constData();
    EXPECT_FALSE(inhalt.contains(",06032008,")) << inhalt.constData();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where DATEVUSE = 1 and EXPORT_JOBNO "
                                  "is null")),
        0);

    // the mail program got the subject, the recipient and the file
    QFile p(protokoll);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    // The recorded argument is a single URL with subject, recipient and attachment as query items,
    // so it can be taken apart with QUrlQuery.
    const QUrl url(QString::fromUtf8(p.readAll()).trimmed());
    p.close();
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("Fibudaten vom 05.03.2008 bis zum 05.03.2008"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded), QStringLiteral("stb@example.com"))
        << url.toString().toStdString();
    EXPECT_EQ(q.allQueryItemValues(QStringLiteral("attach"), QUrl::FullyDecoded),
        QStringList { exportOrdner() + u'/' + da[0] });

    // a month without data: nothing written, no mail
    QFile::remove(protokoll);
    meldungen.expect(QStringLiteral("Daten wurden erfolgreich exportiert!"), ui::Ok);
    fenster.on(kName, [&](QDialog& d) {
        ausfuellen(d, QDate(2008, 4, 1), QDate(2008, 4, 30));
        ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxEmail"))->setChecked(true);
        // With the box ticked, the ER2 file of the first run would count as an old file and bring
        // up the question about handing over.
        ui::test::find<QCheckBox>(d, QStringLiteral("CheckBoxAlteDateienLoeschen"))->setChecked(false);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    // An empty month is still a success with its message; only the file and the mail are left out.
    EXPECT_EQ(FibuExport(), 1);
    // The log was removed before this run, so a file here could only come from a second mail.
    EXPECT_FALSE(QFile::exists(protokoll));
    EXPECT_EQ(dateien().size(), 2);
}

// An error while generating must stop everything after it: the report window opens, the result is
// -1, and neither files nor bookings remain.
TEST_F(FibuExportDialogTest, FehlerDerErzeugungBeendenDenExport)
{
    // no standard debtor account: nothing is generated, no exporter runs
    option(551, QString());
    // The parameters are held in memory, so the emptied option takes effect only after they are
    // read again.
    Global->Anwendungsparameter->HoleAlleFibuParameter();
    rechnung(1, kKunde, QDate(2008, 3, 5), { { kArtikel, 1, 100, 119 } });
    QString bericht;
    ui::test::MessageScript meldungen;
    ui::test::ModalScript fenster;
    fenster.on(kName, [&](QDialog& d) {
        ausfuellen(d);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    fenster.on(QStringLiteral("FO_FibuFehlerAnzeigen01"), [&](QDialog& d) {
        bericht = ui::test::find<QPlainTextEdit>(d, QStringLiteral("MemoMeldungen"))->toPlainText();
        ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
    });
    EXPECT_EQ(FibuExport(), -1);
    EXPECT_TRUE(bericht.contains(QStringLiteral("Standardkonto Debitoren ist nicht definiert!")))
        << bericht.toStdString();
    EXPECT_TRUE(dateien().isEmpty());
    // The invoice would normally give bookings; none may be left behind by the failed generation.
    EXPECT_EQ(anzahl(QStringLiteral("MOV_FINACC_ACCRECORDS")), 0);
}

// Goes from the dialog to a finished DATEV batch and answers No to the question about old files,
// which are therefore moved aside instead of deleted.
TEST_F(FibuExportDialogTest, DatevExportUeberDenDialog)
{
    sql(QStringLiteral("update SYS_FINACCSYSTEMS set CONSULTANT_NO = '29098', CONSULTANT_NAME = 'Kanzlei Berg', "
                       "CLIENT_NO = '55003', ACCOUNT_LENGTH = '4' where ID = 1;\n"));
    rechnung(1, kKunde, QDate(2008, 3, 5), { { kArtikel, 1, 100, 119 } });
    QDir().mkpath(exportOrdner());
    for (const char* n : { "/EXTF_alt.csv", "/4711_20080201_10H00.ER2" }) {
        QFile f(exportOrdner() + QLatin1String(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Wurden diese Dateien bereits an Ihren Steuerberater übergeben?"), ui::No);
    ui::test::ModalScript fenster;
    fenster.on(kName, [&](QDialog& d) {
        ausfuellen(d);
        ui::test::find<QComboBox>(d, QStringLiteral("ComboBoxFormat"))->setCurrentText(QStringLiteral("DATEV"));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    // The DATEV run can open this window, which must be closed for FibuExport to return.
    fenster.on(QStringLiteral("FO_DATEVFehlerMemo"),
        [&](QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionSchliessen")); });
    EXPECT_EQ(FibuExport(), 1);
    // the old DATEV batch was not handed over: it is kept in "Frühere Exporte", the DIAMANT
    // file of the folder stays where it is; the new batch is there
    ASSERT_EQ(meldungen.shown().size(), 1);
    // The one message is the question, and it names the file. Unlike the DIAMANT runs, this one
    // shows no box about success.
    EXPECT_TRUE(meldungen.shown()[0].text.contains(QStringLiteral("EXTF_alt.csv")));
    const QStringList da = dateien();
    EXPECT_FALSE(da.contains(QStringLiteral("EXTF_alt.csv"))) << da.join(u' ').toStdString();
    EXPECT_TRUE(QFile::exists(exportOrdner() + QStringLiteral("/Frühere Exporte/EXTF_alt.csv")));
    EXPECT_TRUE(da.contains(QStringLiteral("4711_20080201_10H00.ER2")));
    EXPECT_GE(da.filter(QStringLiteral("EXTF_")).size(), 1) << da.join(u' ').toStdString();
    // DATEV becomes the active system, its export date the end of the period
    EXPECT_EQ(Global->FIBUExport->AktuellesFIBUSystem.Name, QStringLiteral("DATEV"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where DATEVUSE = 1 and EXPORT_JOBNO "
                                  "is null")),
        0);
}

// Three exports in a row over a growing set of documents. The first two periods overlap on 5
// March, the third takes in documents entered late; the document numbers in the written batches
// and the job numbers in the table must both show each booking once.
TEST_F(FibuExportDialogTest, JedeBuchungGenauEinmalNachtraegeImNaechstenExport)
{
    sql(QStringLiteral("update SYS_FINACCSYSTEMS set CONSULTANT_NO = '29098', CONSULTANT_NAME = 'Kanzlei Berg', "
                       "CLIENT_NO = '55003', ACCOUNT_LENGTH = '4' where ID = 1;\n"));
    rechnung(1, kKunde, QDate(2008, 3, 5), { { kArtikel, 1, 100, 119 } });
    rechnung(2, kKunde, QDate(2008, 3, 7), { { kArtikel, 2, 100, 107 } });
    // Pays invoice 1 on 7 March. The expected entry 10001@0703 is this payment: it carries the
    // number of the invoice with the date of the payment.
    zahlung(11, QDate(2008, 3, 7), 119, kKunde, 1, kBank, 0, 0);
    // a DATEV export through the dialog; the batches it wrote (the next export keeps the
    // earlier ones aside: they were not handed over)
    const auto exportieren = [&](const QDate& von, const QDate& bis) {
        ui::test::MessageScript meldungen;
        // The question is expected only if a batch lies in the folder, so the first call expects
        // none. No then moves the old batches away, so the files read below are only those of the
        // current run.
        if (!dateien().filter(QStringLiteral("EXTF_")).isEmpty())
            meldungen.expect(QStringLiteral("Wurden diese Dateien bereits an Ihren Steuerberater übergeben?"), ui::No);
        ui::test::ModalScript fenster;
        fenster.on(kName, [&](QDialog& d) {
            ausfuellen(d, von, bis);
            ui::test::find<QComboBox>(d, QStringLiteral("ComboBoxFormat"))->setCurrentText(QStringLiteral("DATEV"));
            ui::test::trigger(d, QStringLiteral("ActionOK"));
        });
        fenster.on(QStringLiteral("FO_DATEVFehlerMemo"),
            [&](QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionSchliessen")); });
        EXPECT_EQ(FibuExport(), 1);
        QList<export_testing::ExtfStapel> stapel;
        for (const QString& n : dateien().filter(QStringLiteral("EXTF_Buchungsstapel"))) {
            stapel << export_testing::extfLesen(exportOrdner() + u'/' + n);
            EXPECT_TRUE(stapel.last().fehler.isEmpty()) << stapel.last().fehler.toStdString();
        }
        return stapel;
    };
    // the document numbers of the booking lines of the batches
    const auto belege = [](const QList<export_testing::ExtfStapel>& stapel) {
        QStringList b;
        for (const auto& s : stapel)
            for (const auto& x : s.buchungen)
                b << x.beleg + u'@' + x.belegdatum;
        b.sort();
        return b;
    };

    // the first day, then a period that starts on it again: the second holds only what is new
    const auto erster = exportieren(QDate(2008, 3, 5), QDate(2008, 3, 5));
    EXPECT_EQ(belege(erster), QStringList { QStringLiteral("10001@0503") });
    // Invoice 1 of 5 March is missing because the first export has taken it; left are its payment
    // and invoice 2.
    const auto zweiter = exportieren(QDate(2008, 3, 5), QDate(2008, 3, 7));
    EXPECT_EQ(belege(zweiter), (QStringList { QStringLiteral("10001@0703"), QStringLiteral("10002@0703") }));

    // entered later with dates inside the exported days: the next export takes them, its batch
    // starting on the earliest; a document before the first exported month stays where it is
    rechnung(3, kKunde, QDate(2008, 3, 6), { { kArtikel, 1, 10, 11.9 } });
    // A payment without customer and invoice gets its own number with a B in front: payment 12
    // becomes B12.
    zahlung(12, QDate(2008, 3, 5), -23.8, 0, 0, 0, 4930, 1, 0, QStringLiteral("Werkzeug"));
    rechnung(4, kKunde, QDate(2008, 2, 20), { { kArtikel, 1, 10, 11.9 } });
    const auto dritter = exportieren(QDate(2008, 3, 8), QDate(2008, 3, 31));
    EXPECT_EQ(belege(dritter), (QStringList { QStringLiteral("10003@0603"), QStringLiteral("B12@0503") }));
    ASSERT_EQ(dritter.size(), 1);
    // The requested period starts on 8 March; the batch starts on 5 March because of payment 12,
    // the earliest late entry, while its end stays as requested.
    EXPECT_EQ(dritter[0].von, QDate(2008, 3, 5));
    EXPECT_EQ(dritter[0].bis, QDate(2008, 3, 31));

    // every booking line in exactly one job
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_FINACC_ACCRECORDS where DATEVUSE = 1 and EXPORT_JOBNO "
                                  "is null")),
        0);
    // Groups by invoice and payment, so an invoice and its later payment may be in different jobs,
    // as invoice 1 and payment 11 are. The lines of one document may not be split.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from (select INVID, PAYMENTID from MOV_FINACC_ACCRECORDS where "
                                  "DATEVUSE = 1 group by INVID, PAYMENTID having count(distinct EXPORT_JOBNO) > 1)")),
        0);
    // the batches of the first two exports are still on disk
    EXPECT_EQ(QDir(exportOrdner() + QStringLiteral("/Frühere Exporte"))
                  .entryList({ QStringLiteral("EXTF_Buchungsstapel_*.csv") }, QDir::Files)
                  .size(),
        2);
}

// Kept files never take the place of others: a name taken in "Frühere Exporte" gets a number
TEST_F(FibuExportDialogTest, AufbewahrteDateienUeberschreibenNichts)
{
    // The same name is in the folder and already among the kept files, with different content so
    // that the two can be told apart.
    testing_support::TempDir o;
    o.writeFile("EXTF_Buchungsstapel_1.csv", "neu");
    o.writeFile("Frühere Exporte/EXTF_Buchungsstapel_1.csv", "alt");
    const QString ordner = QString::fromStdString(o.str());
    const QStringList verschoben = AlteExportdateienAufbewahren(QStringLiteral("DATEV"), ordner);
    ASSERT_EQ(verschoben.size(), 1);
    // The number goes before the ending, so the file is still a csv with the EXTF_ prefix.
    EXPECT_EQ(QFileInfo(verschoben[0]).fileName(), QStringLiteral("EXTF_Buchungsstapel_1 (2).csv"));
    QFile alt(ordner + QStringLiteral("/Frühere Exporte/EXTF_Buchungsstapel_1.csv"));
    ASSERT_TRUE(alt.open(QIODevice::ReadOnly));
    EXPECT_EQ(alt.readAll(), QByteArray("alt"));
    EXPECT_TRUE(QDir(ordner).entryList(QDir::Files).isEmpty());
}

// Each client has its own default export folder, a name of its own that stays inside it
TEST_F(FibuExportDialogTest, JederMandantHatSeinenExportordner)
{
    EXPECT_NE(
        StandardExportordner(QStringLiteral("Beispieldaten")), StandardExportordner(QStringLiteral("Meine Firma")));
    EXPECT_TRUE(
        StandardExportordner(QStringLiteral("Meine Firma")).endsWith(QStringLiteral("/FibuExport/Meine Firma")));
    // Names that would leave the folder, make a deeper path, be empty or be hidden. Each must come
    // out as one visible, non-empty folder name.
    for (const char* n : { "../..", "a/b", "", ".versteckt" }) {
        const QString name = MandantenOrdnername(QString::fromUtf8(n));
        EXPECT_FALSE(name.contains(u'/') || name.startsWith(u'.') || name.isEmpty()) << n;
    }
}
