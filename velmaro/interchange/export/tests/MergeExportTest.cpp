// The merge data file over all customers and the stored data exports, checked with outside
// readers: wpd2text for the merge file, dbfdump for dBase, Python's openpyxl for the
// spreadsheet, golden files for the text formats.
#include "platform/fb/Statement.h"
#include "platform/rtl/Cp1252.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/contextmenus/uFormEingabeParameter.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/documents/engine/uTextVariablen.h"
#include "velmaro/interchange/export/tests/ExportTestBasis.h"
#include "velmaro/interchange/export/uDatenExport.h"
#include "velmaro/interchange/export/uFormDatenExport.h"
#include "velmaro/interchange/export/uSeriendruck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using export_test::ExportTestBasis;

// A file that cannot be opened gives empty bytes, the same result as an empty file.
QByteArray lesen(const QString& datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray golden(const QString& name)
{
    return lesen(qEnvironmentVariable("VELMARO_EXPORT_TESTDATA") + QLatin1Char('/') + name);
}

void schreiben(const QString& datei, const QByteArray& inhalt)
{
    QFile f(datei);
    // The assertion needs a void function and on failure leaves only this one; the calling test
    // runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
}

// answers the save dialog with a file and one of its filters
ui::test::ModalScript::Fn speichernAls(const QString& datei, const QString& filter)
{
    // Both texts are captured by value because the script calls this later, while the save dialog
    // is open. The cast relies on the function being registered for a file dialog only.
    return [datei, filter](QDialog& d) {
        auto& dialog = static_cast<QFileDialog&>(d);
        dialog.selectNameFilter(filter);
        dialog.selectFile(datei);
        d.accept();
    };
}

class Seriendruck : public ExportTestBasis
{
protected:
    void TearDown() override
    {
        // The hooks are shared by all tests and hold lambdas that capture the fixture or locals of
        // the test body, so they are cleared before those could be called again.
        SeriendruckDienste() = {};
        ExportTestBasis::TearDown();
    }
};

// Writes the merge file, converts it to text with wpd2text and walks through that text line by
// line. One line index runs through all customers, so a field that takes more or fewer lines than
// expected shifts every later comparison.
TEST_F(Seriendruck, WpdLeserZeigtFeldnamenUndJedenKunden)
{
    const QString wpd2text = QStandardPaths::findExecutable(QStringLiteral("wpd2text"));
    if (wpd2text.isEmpty())
        GTEST_SKIP() << "wpd2text is not installed (Debian package libwpd-tools)";
    QString geoeffnet;
    // The hooks keep the run inside the test: the file goes to the output folder, a word processor
    // is reported as present, and opening the file only records its path.
    SeriendruckDienste().Ordner = [this] { return ausgabe_; };
    SeriendruckDienste().TextverarbeitungGefunden = [] { return true; };
    SeriendruckDienste().DateiOeffnen = [&](const QString& datei) {
        geoeffnet = datei;
        return true;
    };
    EXPECT_EQ(WordSeriendruck(), 1);
    const QString datei = ausgabe(QStringLiteral("Seriendruck Kunden.wpd"));
    EXPECT_EQ(geoeffnet, datei);

    // every field ends with a line; a line break inside a field (the address block) too
    const QStringList gelesen = QString::fromUtf8(lauf(wpd2text, { datei })).split(QLatin1Char('\n'));
    // The header record is a single line with all field names joined by semicolons, unlike the
    // customer records, where each field has its own line.
    QStringList namen;
    for (const auto& f : SeriendruckFelder())
        namen << QString::fromUtf8(f.beschriftung);
    ASSERT_FALSE(gelesen.isEmpty());
    EXPECT_EQ(gelesen.first(), namen.join(QLatin1Char(';')));
    // These three names pin the order the walk below relies on: number, address block, salutation.
    EXPECT_EQ(namen.first(), QStringLiteral("Kundennummer"));
    EXPECT_EQ(namen.at(1), QStringLiteral("Adresse komplett"));
    EXPECT_EQ(namen.at(2), QStringLiteral("Briefanrede"));

    struct Kunde
    {
        QString nummer, adresse, anrede, name1, kontaktName;
    };
    // The expected address and salutation come from the formatting functions, fed with the same
    // values SetUp inserts. The first argument is the customer's CUSTKIND, and the last four
    // describe the order contact, which only customer 1001 has.
    const Kunde kunden[] = {
        { QStringLiteral("1001"),
            AnschriftFormatierenNachVorlage(1, QStringLiteral("Herr"), QString(), QStringLiteral("Müller"),
                QStringLiteral("Hans"), QString(), QStringLiteral("Lindenweg 3"), QStringLiteral("D"),
                QStringLiteral("50667"), QStringLiteral("Köln"), QStringLiteral("Frau"), QStringLiteral("Dr."),
                QStringLiteral("Schmidt"), QStringLiteral("Anna")),
            deFormatLetterAddress(QStringLiteral("Herr"), QString(), QStringLiteral("Müller"), QStringLiteral("Frau"),
                QStringLiteral("Dr."), QStringLiteral("Schmidt"), QStringLiteral("D")),
            QStringLiteral("Müller"), QStringLiteral("Schmidt") },
        { QStringLiteral("1002"),
            AnschriftFormatierenNachVorlage(0, QStringLiteral("Firma"), QString(),
                QStringLiteral("Meier \"Bau\"; GmbH"), QString(), QString(), QStringLiteral("Hafenstraße 12"),
                QStringLiteral("D"), QStringLiteral("53111"), QStringLiteral("Bonn"), QString(), QString(), QString(),
                QString()),
            deFormatLetterAddress(QStringLiteral("Firma"), QString(), QStringLiteral("Meier \"Bau\"; GmbH"), QString(),
                QString(), QString(), QStringLiteral("D")),
            QStringLiteral("Meier \"Bau\"; GmbH"), QString() },
        { QStringLiteral("1003"),
            AnschriftFormatierenNachVorlage(1, QStringLiteral("Frau"), QString(), QStringLiteral("Becker"),
                QStringLiteral("Ilse"), QString(), QStringLiteral("Am Markt 1"), QStringLiteral("D"),
                QStringLiteral("04109"), QStringLiteral("Leipzig"), QString(), QString(), QString(), QString()),
            deFormatLetterAddress(QStringLiteral("Frau"), QString(), QStringLiteral("Becker"), QString(), QString(),
                QString(), QStringLiteral("D")),
            QStringLiteral("Becker"), QString() },
    };
    // Makes sure the computed expectations hold real content; two empty texts would otherwise
    // match without proving anything.
    EXPECT_TRUE(kunden[0].adresse.contains(QStringLiteral("Müller")));
    EXPECT_TRUE(kunden[0].adresse.contains(QStringLiteral("Köln")));
    EXPECT_FALSE(kunden[0].anrede.isEmpty());

    // the records one after another: number, address block lines, salutation, ... and the
    // order contact's last name as field 29
    int zeile = 1;
    for (const Kunde& k : kunden) {
        ASSERT_LT(zeile, gelesen.size());
        EXPECT_EQ(gelesen.at(zeile++), k.nummer);
        // The reader's text was split at single line feeds, so the address is brought to the same
        // line ends first. An address of four lines then takes four entries.
        const QStringList adresse
            = QString(k.adresse).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
        for (const QString& a : adresse) {
            ASSERT_LT(zeile, gelesen.size());
            EXPECT_EQ(gelesen.at(zeile++), a) << "Adresse komplett of " << k.nummer.toStdString();
        }
        // Covers the four entries read or skipped next: salutation, Anrede, Titel and NAME1, the
        // last at zeile + 3.
        ASSERT_LT(zeile + 3, gelesen.size());
        EXPECT_EQ(gelesen.at(zeile++), k.anrede);
        ++zeile; // Anrede
        ++zeile; // Titel
        EXPECT_EQ(gelesen.at(zeile), k.name1);
        // NAME1 is field 6; CONTNAME1 field 29, a customer without order contact has it empty
        const int kontakt = zeile + (29 - 6);
        ASSERT_LT(kontakt, gelesen.size());
        EXPECT_EQ(gelesen.at(kontakt), k.kontaktName) << k.nummer.toStdString();
        // The index still stands on field 6, so the number of fields minus 5 steps over that field
        // and all after it. With 40 fields that would be 35 lines, ending on the next customer's
        // number.
        zeile += int(SeriendruckFelder().size()) - 5;
    }
}

// Without a word processor the file is still written, but the result is 0 instead of 1, the
// opening hook stays unused and a message names the path.
TEST_F(Seriendruck, OhneTextverarbeitungSagtDieMeldungWoDieDateiLiegt)
{
    SeriendruckDienste().Ordner = [this] { return ausgabe_ + QStringLiteral("/ohne-programm"); };
    SeriendruckDienste().TextverarbeitungGefunden = [] { return false; };
    bool geoeffnet = false;
    // The assignment is also the return value: a call would set the flag and report success.
    SeriendruckDienste().DateiOeffnen = [&](const QString&) { return geoeffnet = true; };
    ui::test::MessageScript m;
    // Has to be announced before the call, since the message appears while WordSeriendruck is
    // running.
    m.expect(ausgabe_ + QStringLiteral("/ohne-programm/Seriendruck Kunden.wpd"), ui::Ok);
    EXPECT_EQ(WordSeriendruck(), 0);
    EXPECT_FALSE(geoeffnet);
    EXPECT_TRUE(QFile::exists(ausgabe_ + QStringLiteral("/ohne-programm/Seriendruck Kunden.wpd")));
}

class DatenExportTest : public ExportTestBasis
{
protected:
    void SetUp() override
    {
        ExportTestBasis::SetUp();
        // A skip in the base class only ends the base SetUp, so it is checked again here before
        // any definition is written.
        if (IsSkipped())
            return;
        // The folder has to end with a separator, because file names are appended to it directly.
        ordner_ = ExportDefinitionsOrdner();
        ASSERT_TRUE(QDir().mkpath(ordner_));
        // The six columns cover whole number, text, decimal, date and timestamp. Fixed dates and
        // the sort order keep the output the same on every run, which the golden files need.
        definition(QStringLiteral("Kunden"),
            "SELECT CUSTNO, NAME1, CITY, DISCOUNT, CAST('2026-12-14' AS DATE) AS STICHTAG,\n"
            "  CAST('2026-12-14 09:30:00' AS TIMESTAMP) AS ERFASST\n"
            "FROM BAS_CUSTOMERS WHERE ID > 0 ORDER BY CUSTNO");
        // Two parameters, so that the question for the second can be cancelled after the first was
        // answered.
        definition(QStringLiteral("Zeitraum"),
            "SELECT INVNO FROM MOV_INVOICES WHERE INVDATE BETWEEN :START_DATUM AND :END_DATUM");
        definition(QStringLiteral("Aendern"), "UPDATE BAS_CUSTOMERS SET NAME1='x'");
        // Both default folders lead to the output folder, so a proposed file name never points to
        // the user's own desktop or documents.
        DatenExportDienste().DesktopOrdner = [this] { return ausgabe_; };
        DatenExportDienste().DokumenteOrdner = [this] { return ausgabe_; };
    }
    void TearDown() override
    {
        // The folder hooks capture this fixture and must not outlive it.
        DatenExportDienste() = {};
        ExportTestBasis::TearDown();
    }
    void definition(const QString& name, const char* sql) const
    {
        // An existing definition of the same name is overwritten, so a changed statement takes
        // effect even if the folder is kept between runs.
        schreiben(ordner_ + name + QStringLiteral(".edd"), QByteArray(sql));
    }
    // runs the first variant, saving with the filter; the file's bytes
    QByteArray variantA(const QString& menu, const QString& datei, const QString& filter)
    {
        // An output left by an earlier run is removed first, so the bytes returned can only come
        // from this export.
        QFile::remove(datei);
        ui::test::ModalScript dialoge;
        // The answers to the save dialog and the success message are set up in advance, because
        // DatenExportIBO returns only after both have been dealt with.
        dialoge.on(ui::kSaveFileDialogName, speichernAls(datei, filter));
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Datei wurde erfolgreich exportiert!"), ui::Ok);
        EXPECT_EQ(DatenExportIBO(menu), 1);
        return lesen(datei);
    }
    QString ordner_;
};

// Compares both text formats byte for byte with the stored files, so encoding, line ends and
// padding count too. The two runs also show that "&Kunden" and "Kunden" lead to the same
// definition.
TEST_F(DatenExportTest, GetrenntUndFesteLaengeGleichenDenGoldenenDateien)
{
    // the menu's accelerator mark is not part of the name
    const QByteArray getrennt = variantA(QStringLiteral("&Kunden"), ausgabe(QStringLiteral("kunden_getrennt.txt")),
        QStringLiteral("ASCII-Datei getrennt (*.txt)"));
    EXPECT_EQ(getrennt, golden(QStringLiteral("kunden_getrennt.txt")));
    const QByteArray fest = variantA(QStringLiteral("Kunden"), ausgabe(QStringLiteral("kunden_fest.txt")),
        QStringLiteral("ASCII-Datei feste Länge (*.txt)"));
    EXPECT_EQ(fest, golden(QStringLiteral("kunden_fest.txt")));
}

TEST_F(DatenExportTest, DBaseDateiLiestDbfdumpMitDenselbenZeilen)
{
    const QString dbfdump = QStandardPaths::findExecutable(QStringLiteral("dbfdump"));
    if (dbfdump.isEmpty())
        GTEST_SKIP() << "dbfdump is not installed (Debian package shapelib)";
    const QString datei = ausgabe(QStringLiteral("kunden.dbf"));
    // The returned bytes are not needed here, since dbfdump opens the file itself.
    variantA(QStringLiteral("Kunden"), datei, QStringLiteral("dbase-Datei (*.dbf)"));
    int status = 0;
    // the field types, then the raw values (the reader shows no date in its formatted view)
    const QStringList typen = rtl::fromCp1252(lauf(dbfdump, { QStringLiteral("-h"), datei }, &status))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .filter(QStringLiteral("Field "));
    EXPECT_EQ(status, 0);
    // The filter keeps only the lines that describe a field, one for each of the six selected
    // columns.
    ASSERT_EQ(typen.size(), 6);
    // The type letters are those of dBase: N for numeric, C for character and D for date.
    EXPECT_TRUE(typen[0].contains(QStringLiteral("Type=N/")) && typen[0].contains(QStringLiteral("`CUSTNO'")));
    EXPECT_TRUE(typen[1].contains(QStringLiteral("Type=C/")) && typen[1].contains(QStringLiteral("Width=50")));
    EXPECT_TRUE(typen[3].contains(QStringLiteral("Type=N/")) && typen[3].contains(QStringLiteral("Decimals=2")));
    EXPECT_TRUE(typen[4].contains(QStringLiteral("Type=D/")) && typen[4].contains(QStringLiteral("`STICHTAG'")));
    const QString gelesen = rtl::fromCp1252(lauf(dbfdump, { QStringLiteral("-r"), datei }, &status));
    EXPECT_EQ(status, 0);
    const QStringList zeilen = gelesen.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line of column names and one for each of the three customers.
    ASSERT_EQ(zeilen.size(), 4) << gelesen.toStdString();
    // simplified() reduces the padding of the fixed-width columns to single spaces, so the
    // comparisons do not depend on column widths.
    EXPECT_EQ(zeilen[0].simplified().toStdString(), "CUSTNO NAME1 CITY DISCOUNT STICHTAG ERFASST");
    // The raw values show the storage form: 2.5 is kept with two decimals as 2.50, the date as
    // 20261214, and the timestamp as readable text with day, month, year, hour and minute.
    EXPECT_EQ(zeilen[1].simplified().toStdString(), "1001 Müller Köln 2.50 20261214 14.12.2026 09:30");
    EXPECT_EQ(zeilen[2].simplified().toStdString(), "1002 Meier \"Bau\"; GmbH Bonn 0.00 20261214 14.12.2026 09:30");
    // an empty number is dBase's null (asterisks)
    EXPECT_TRUE(zeilen[3].simplified().startsWith(QStringLiteral("1003 Becker Leipzig *")));
    // Start and end are checked separately because the number of asterisks between them is left
    // open. Customer 1003 has no DISCOUNT, while 1002 has an actual zero, shown as 0.00.
    EXPECT_TRUE(zeilen[3].simplified().endsWith(QStringLiteral(" 20261214 14.12.2026 09:30")));
}

TEST_F(DatenExportTest, ZweiterParameterAbgebrochenSchreibtNichts)
{
    QStringList beschriftungen;
    ui::test::ModalScript dialoge;
    // Two answers are registered under the same dialog name and used in turn: the first question
    // is confirmed, the second cancelled.
    dialoge.on(QStringLiteral("FormEingabeParameter"), [&](QDialog& d) {
        auto& form = static_cast<TFormEingabeParameter&>(d);
        beschriftungen << form.LabelParamName->text();
        EXPECT_TRUE(form.grab().save(ausgabe(QStringLiteral("parameterfrage.png"))));
        form.ActionOK->trigger();
    });
    dialoge.on(QStringLiteral("FormEingabeParameter"), [&](QDialog& d) {
        auto& form = static_cast<TFormEingabeParameter&>(d);
        beschriftungen << form.LabelParamName->text();
        form.ActionAbbrechen->trigger();
    });
    EXPECT_EQ(DatenExportIBO(QStringLiteral("Zeitraum")), 0);
    // Shows that both questions came, in the order of the statement, and that the label is built
    // from the parameter name: START_DATUM becomes "START DATUM:".
    EXPECT_EQ(beschriftungen, QStringList({ QStringLiteral("START DATUM:"), QStringLiteral("END DATUM:") }));
    EXPECT_FALSE(QFile::exists(ausgabe(QStringLiteral("Zeitraum.txt"))));
}

// Runs each refused definition through both export entry points and then checks that the customers
// are unchanged.
TEST_F(DatenExportTest, AnweisungenDieDatenAendernWerdenAbgewiesen)
{
    // A null statement means SetUp has already written the definition, and an empty one that no
    // file is written at all. A name with a path in it, "../Kunden", gets the same message as a
    // missing definition.
    struct Fall
    {
        const char* name;
        const char* sql;
        const char* meldung;
    } faelle[] = {
        { "Aendern", nullptr, "keine Abfrage (SELECT)" },
        { "Loeschen", "DELETE FROM BAS_CUSTOMERS", "keine Abfrage (SELECT)" },
        { "Fehlerhaft", "SELEKT * FROM BAS_CUSTOMERS", "Die SQL-Anweisung ist fehlerhaft." },
        { "Fehlt", "", "Die Exportdefinitionsdatei ist fehlerhaft oder nicht vorhanden." },
        { "../Kunden", "", "Die Exportdefinitionsdatei ist fehlerhaft oder nicht vorhanden." },
    };
    for (const Fall& f : faelle) {
        const QString name = QString::fromLatin1(f.name);
        if (f.sql && *f.sql)
            definition(name, f.sql);
        ui::test::MessageScript m;
        // The message is expected twice because each of the two calls below shows it once.
        m.expect(QString::fromUtf8(f.meldung), ui::Ok);
        m.expect(QString::fromUtf8(f.meldung), ui::Ok);
        EXPECT_EQ(DatenExportIBO(name), -1) << f.name;
        EXPECT_EQ(DatenExport(name), -1) << f.name;
    }
    // another workstation sees every customer as before
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where NAME1 = 'x'")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where ID > 0")), 3);
}

// Exports the same definition twice through the dialog, first as CSV from prepared options, then
// as a spreadsheet chosen in the dialog. In between and afterwards it checks the files and the
// saved options.
TEST_F(DatenExportTest, ExportDialogSchreibtCsvUndXlsxUndMerktSichDieOptionen)
{
    const QString csv = ausgabe(QStringLiteral("kunden_dialog.csv"));
    const QString xlsx = ausgabe(QStringLiteral("kunden_dialog.xlsx"));
    QFile::remove(csv);
    QFile::remove(xlsx);
    const QString cfg = ordner_ + QStringLiteral("Kunden.cfg");
    // With these options written beforehand, the dialog has to open with CSV and this file already
    // chosen.
    WriteINI(cfg, QStringLiteral("Export"), QStringLiteral("Format"), QStringLiteral("csv"));
    WriteINI(cfg, QStringLiteral("Export"), QStringLiteral("Datei"), csv);

    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("QExport3Dialog1"), [&](QDialog& d) {
        auto& form = static_cast<TFormDatenExport&>(d);
        EXPECT_EQ(form.GewaehltesFormat(), TFormDatenExport::FormatCsv);
        EXPECT_EQ(form.Datei(), csv);
        EXPECT_EQ(form.EditTrennzeichen->text(), QStringLiteral(";"));
        form.resize(form.sizeHint());
        EXPECT_TRUE(form.grab().save(ausgabe(QStringLiteral("exportdialog.png"))));
        form.ActionExportieren->trigger();
    });
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Datei wurde erfolgreich exportiert!"), ui::Ok);
        EXPECT_EQ(DatenExport(QStringLiteral("Kunden")), 1);
    }
    const QByteArray text = lesen(csv);
    // The file starts with the UTF-8 byte order mark. The literal is split after it because a hex
    // escape takes in all hex digits that follow, and the C of CUSTNO would be read as one.
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF"
                                "CUSTNO;NAME1;CITY;DISCOUNT;STICHTAG;ERFASST\r\n"));
    // The CSV uses the German forms: 2.5 becomes 2,50 and the date 14.12.2026.
    EXPECT_TRUE(text.contains("1001;Müller;Köln;2,50;14.12.2026;14.12.2026 09:30\r\n"));
    // The name contains both the separator and quotes, so the field is enclosed in quotes and each
    // inner quote is doubled.
    EXPECT_TRUE(text.contains("1002;\"Meier \"\"Bau\"\"; GmbH\";Bonn;0,00;"));

    // the second run takes the spreadsheet, and the options file keeps that choice
    dialoge.on(QStringLiteral("QExport3Dialog1"), [&](QDialog& d) {
        auto& form = static_cast<TFormDatenExport&>(d);
        // Changing the format has to adjust the proposed file as well: kunden_dialog.csv becomes
        // kunden_dialog.xlsx without anything being typed.
        form.ComboBoxFormat->setCurrentIndex(TFormDatenExport::FormatXlsx);
        EXPECT_EQ(form.Datei(), xlsx);
        form.ActionExportieren->trigger();
    });
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Datei wurde erfolgreich exportiert!"), ui::Ok);
        EXPECT_EQ(DatenExport(QStringLiteral("Kunden")), 1);
    }
    EXPECT_EQ(ReadINI(cfg, QStringLiteral("Export"), QStringLiteral("Format")), QStringLiteral("xlsx"));
    EXPECT_EQ(ReadINI(cfg, QStringLiteral("Export"), QStringLiteral("Datei")), xlsx);

    // the system's Python, which has the Debian package of the reader
    const QString python = QStringLiteral("/usr/bin/python3");
    // By this point the CSV and options checks have run; only reading the spreadsheet is left out.
    if (!QFile::exists(python))
        GTEST_SKIP() << "python3 is not installed";
    int status = 0;
    // The script prints the sheet names, the middle footer and then each row with its values
    // joined by bars. With -c the first argument after the script is sys.argv[1], here the
    // spreadsheet.
    const QString gelesen = QString::fromUtf8(lauf(python,
        { QStringLiteral("-c"),
            QStringLiteral(
                "import sys, openpyxl\n"
                "wb = openpyxl.load_workbook(sys.argv[1])\n"
                "print(wb.sheetnames)\n"
                "print(wb['Tabelle 1'].oddFooter.center.text)\n"
                "for r in wb['Tabelle 1'].iter_rows(values_only=True): print('|'.join(str(v) for v in r))\n"),
            xlsx },
        &status));
    // A failed import of openpyxl also ends Python with a non-zero status, hence the hint.
    ASSERT_EQ(status, 0) << "python3-openpyxl missing?";
    const QStringList zeilen = gelesen.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sheet names, footer, column names and three customers make six lines.
    ASSERT_EQ(zeilen.size(), 6) << gelesen.toStdString();
    EXPECT_EQ(zeilen[0], QStringLiteral("['Tabelle 1']"));
    // &P and &N are the spreadsheet's own codes for page number and page count, so they must reach
    // the file unreplaced.
    EXPECT_EQ(zeilen[1], QStringLiteral("Seite &P von &N"));
    EXPECT_EQ(zeilen[2], QStringLiteral("CUSTNO|NAME1|CITY|DISCOUNT|STICHTAG|ERFASST"));
    // The cells hold real values instead of formatted text: the discount reads as 2.5 rather than
    // 2,50, and the plain date comes back as a date with time 00:00:00.
    EXPECT_TRUE(zeilen[3].startsWith(QStringLiteral("1001|Müller|Köln|2.5|2026-12-14 00:00:00|2026-12-14 09:30:00")))
        << zeilen[3].toStdString();
}

TEST_F(DatenExportTest, OhneOptionsdateiSchlaegtDerDialogExportXlsxVorUndSpeichertNichts)
{
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("QExport3Dialog1"), [&](QDialog& d) {
        auto& form = static_cast<TFormDatenExport&>(d);
        // Both folder hooks return the output folder, so the proposal has to be Export.xlsx in
        // there.
        EXPECT_EQ(form.Datei().toStdString(), QDir(ausgabe_).filePath(QStringLiteral("Export.xlsx")).toStdString());
        form.ActionAbbrechen->trigger();
    });
    // A cancelled dialog also returns 1, so this result alone does not say that a file was
    // written. A cancelled parameter question in DatenExportIBO returns 0 instead.
    EXPECT_EQ(DatenExport(QStringLiteral("Kunden")), 1);
    // The options are not saved on cancelling, so no options file may appear beside the
    // definition.
    EXPECT_FALSE(QFile::exists(ordner_ + QStringLiteral("Kunden.cfg")));
}

} // namespace
