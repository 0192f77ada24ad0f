// The list preview: templates of a list folder, the preview with its paging and zoom, the
// no-data page, direct printing and the commands on the shown list.
#include "velmaro/reports/uFO_ListenvorschauDM.h"
#include "velmaro/reports/uFR_Listenvorschau01.h"
#include "velmaro/reports/uFR_ListenvorschauDM.h"
#include "velmaro/reports/uUN_Reporting.h"

#include "platform/report/output/Print.h"
#include "platform/report/testing/ReportFixtures.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/StandIn.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/output/uFO_ReportAusgabeDM.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using report::fixtures::info;
using report::fixtures::outputDir;

// Drives the list preview against templates that each test writes itself, with made-up customers
// as rows. Results are judged from outside where possible: exported or printed PDFs are read back
// with command-line tools, dialogs are answered by scripts registered beforehand. Each preview
// opened with Aktivieren has to be given back with Freigeben before its parent widget goes.
class ListenvorschauTest : public ::testing::Test
{
protected:
    // The order matters: the program folder is set up first, then the globals are created, and
    // only then can Global->Pfade be used to fetch the paths.
    void SetUp() override
    {
        home_ = std::make_unique<testing_support::ProgramFolder>();
        GlobalErzeugen();
        Global->Pfade->HoleDaten();
        // This number stands outside Global, so creating the globals anew is not relied on to
        // reset it; a value from an earlier test in the same process must not carry over.
        AktuelleDatenbankNummer = 0;
        ::chmod(laufzeit.str().c_str(), 0700);
        // The XDG rules want the runtime directory open to its owner alone, hence mode 0700 before
        // the variable points to it.
        xdg_ = std::make_unique<testing_support::ScopedEnv>("XDG_RUNTIME_DIR", laufzeit.str());
    }
    // Undoes SetUp in reverse order, so the globals go while their program folder still stands.
    // The printer entries are static and would outlive the test: without the nullopt,
    // PrintingReachesTheQueue could meet the single printer that DirectPrintingAndTheModalWindow
    // enters.
    void TearDown() override
    {
        report::PrinterCatalog::setEntries(std::nullopt);
        xdg_.reset();
        GlobalFreigeben();
        home_.reset();
    }
    // a template of the fixtures as a list template
    static void vorlage(const QString& liste, const QString& datei, bool quer = false)
    {
        // The list number arrives as text. Text that is no number becomes 0, which is the folder
        // "00" of the no-data pages.
        const QString ordner = output::ListenOrdner(liste.toInt());
        QDir().mkpath(ordner);
        // Every list gets the same list.rtm, so two templates differ only in folder, file name and
        // orientation. That is why the tests tell them apart by document name and page size, not
        // by content.
        report::Template t = report::Template::load(report::fixtures::dataFile(QStringLiteral("list.rtm")));
        if (quer) {
            // The page set-up is changed on a copy; without the setPageSetup below the template
            // would stay as loaded.
            report::PageSetup s = t.pageSetup();
            s.landscape = true;
            t.setPageSetup(s);
        }
        // Folder and file name are joined without a separator, so ListenOrdner has to return a
        // path that ends with one.
        t.save(ordner + datei);
    }
    // The row count steers the page count the tests expect: 0 rows bring the no-data page, 3 rows
    // fit on one page, 100 rows fill three.
    static report::PipelineSet daten(int zeilen) { return { report::fixtures::customers(zeilen) }; }
    static QString pdfText(const QString& pdf)
    {
        // The "-" makes pdftotext write to standard output instead of a text file beside the PDF.
        return report::fixtures::run(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    }
    // Exports the shown list to the output folder and returns the path, whether or not a file was
    // written; a failed export shows up when the caller reads the PDF. The dialog handler must be
    // registered before the export starts, because the save dialog opens inside that call.
    QString pdfExport(TFR_Listenvorschau01& f, const QString& name)
    {
        const QString ziel = outputDir() + QLatin1Char('/') + name;
        // A file left by an earlier run would otherwise let a failed export pass.
        QFile::remove(ziel);
        ui::test::ModalScript modal;
        QString vorschlag;
        modal.on(QStringLiteral("SaveFileDialog"), [&](QDialog& d) {
            auto& fd = static_cast<QFileDialog&>(d);
            // The suggested name has to be read before selectFile replaces it; value(0) gives an
            // empty string if nothing is selected.
            vorschlag = QFileInfo(fd.selectedFiles().value(0)).fileName();
            fd.selectFile(ziel);
            // Calling done closes the dialog directly, without the checks of the entered name that
            // QFileDialog makes in accept.
            d.done(QDialog::Accepted);
        });
        f.VorlageAlsPDFExportieren();
        vorschlag_ = vorschlag;
        return ziel;
    }

    // Held by pointer so that SetUp and TearDown decide when it comes and goes relative to the
    // globals; a plain member would live on past TearDown.
    std::unique_ptr<testing_support::ProgramFolder> home_;
    // A plain member on purpose of lifetime: the directory exists before SetUp and outlasts xdg_,
    // which points the environment to it.
    testing_support::TempDir laufzeit;
    std::unique_ptr<testing_support::ScopedEnv> xdg_;
    // File name the save dialog offered at the last pdfExport; empty if the dialog never came up.
    QString vorschlag_;
};

TEST(HoleSpracheAusVorlagenName, Table)
{
    // The language is the number just before the extension: "Kundenliste.02.rtm" gives 2. With no
    // number there, or with letters as in "X.ab.rtm", it is 1. The extension counts in capitals
    // too.
    const std::pair<const char*, int> faelle[] = { { "Kundenliste.01.rtm", 1 }, { "Kundenliste.02.rtm", 2 },
        { "Kundenliste.rtm", 1 }, { "X.ab.rtm", 1 }, { "Kundenliste.07.RTM", 7 } };
    for (const auto& [datei, sprache] : faelle)
        EXPECT_EQ(HoleSpracheAusVorlagenName(QString::fromUtf8(datei)), sprache) << datei;
    // The standard name carries the language but no extension, the same form in which the tests
    // below pass a template name to Aktivieren.
    EXPECT_EQ(StandardVorlageDerListe(QStringLiteral("28")), "Kassenbuch.01");
}

TEST_F(ListenvorschauTest, TheTemplateChoiceKeepsEachFilesOwnLanguage)
{
    vorlage(QStringLiteral("25"), QStringLiteral("Kundenliste.01.rtm"));
    QWidget seite;
    seite.resize(900, 700);
    {
        TFR_ListenvorschauDM* dm = uFR_ListenvorschauDM::Aktivieren(
            daten(3), QStringLiteral("Kundenliste.01"), QStringLiteral("25"), &seite);
        // one template: no choice
        EXPECT_FALSE(dm->Frame()->cxComboBoxVorlage->isVisibleTo(&seite));
        // seite is never shown, so isVisible would be false for everything on it. isVisibleTo asks
        // whether the label would appear if seite did.
        EXPECT_FALSE(dm->Frame()->LabelVorlage->isVisibleTo(&seite));
        dm->Freigeben();
    }
    // Differs from the first file in language and in the case of the extension, so a path put
    // together from the shown name with ".01.rtm" would miss it.
    vorlage(QStringLiteral("25"), QStringLiteral("Adressen.02.RTM"));
    TFR_ListenvorschauDM* dm
        = uFR_ListenvorschauDM::Aktivieren(daten(3), QStringLiteral("Kundenliste.01"), QStringLiteral("25"), &seite);
    TFR_Listenvorschau01& f = *dm->Frame();
    EXPECT_TRUE(f.cxComboBoxVorlage->isVisibleTo(&seite));
    EXPECT_EQ(f.cxComboBoxVorlage->count(), 2);
    // The template asked for is the one shown, although "Adressen" comes first in the alphabet.
    EXPECT_EQ(f.Dokumentname(), "Kundenliste");
    // choosing the other one loads its own file (".02", ".RTM")
    const int i = f.cxComboBoxVorlage->findText(QStringLiteral("Adressen"));
    // findText returns -1 for a missing entry, which must not reach setCurrentIndex.
    ASSERT_GE(i, 0);
    f.cxComboBoxVorlage->setCurrentIndex(i);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test
    // sends the signal itself.
    emit f.cxComboBoxVorlage->activated(i);
    EXPECT_EQ(f.Dokumentname(), "Adressen");
    EXPECT_TRUE(f.VorlagenDatei().endsWith(QStringLiteral("Adressen.02.RTM")));
    EXPECT_FALSE(FrameWechselGesperrt);
    // Choosing another template reloads within the same preview; it must not leave a second
    // instance behind.
    EXPECT_EQ(uFR_ListenvorschauDM::AnzahlInstanzen(), 1);
    dm->Freigeben();
    EXPECT_EQ(uFR_ListenvorschauDM::AnzahlInstanzen(), 0);
}

TEST_F(ListenvorschauTest, AListAndItsNoDataPageAsPdf)
{
    vorlage(QStringLiteral("25"), QStringLiteral("Kundenliste.01.rtm"));
    vorlage(QStringLiteral("44"), QStringLiteral("Lieferantenliste.01.rtm"), true);
    QWidget seite;
    seite.resize(900, 700);
    {
        TFR_ListenvorschauDM* dm = uFR_ListenvorschauDM::Aktivieren(
            daten(3), QStringLiteral("Kundenliste.01"), QStringLiteral("25"), &seite);
        const QString pdf = pdfExport(*dm->Frame(), QStringLiteral("customers.pdf"));
        // The suggestion drops the language number: "Kundenliste.01" becomes "Kundenliste.pdf".
        EXPECT_EQ(vorschlag_, "Kundenliste.pdf");
        const QString text = pdfText(pdf);
        for (const char* name : { "Kunde 1 GmbH", "Kunde 2 GmbH", "Kunde 3 GmbH" })
            EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
        EXPECT_EQ(info(pdf, QStringLiteral("Pages")), "1");
        EXPECT_TRUE(info(pdf, QStringLiteral("Page size")).contains(QStringLiteral("A4")));
        dm->Freigeben();
    }
    {
        // no rows: the built-in no-data page
        TFR_ListenvorschauDM* dm = uFR_ListenvorschauDM::Aktivieren(
            daten(0), QStringLiteral("Kundenliste.01"), QStringLiteral("25"), &seite);
        const QString pdf = pdfExport(*dm->Frame(), QStringLiteral("nodata.pdf"));
        EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Keine Daten vorhanden")));
        dm->Freigeben();
    }
    {
        // a landscape list without rows takes "No Data Landscape.01" of folder "00"
        const QString ordner = output::ListenOrdner(0);
        QDir().mkpath(ordner);
        // The built-in page is turned to landscape and saved as the file to be found, so the page
        // size of the export tells whether it was used.
        report::Template quer = report::Template::noDataPage();
        report::PageSetup s = quer.pageSetup();
        s.landscape = true;
        quer.setPageSetup(s);
        quer.save(ordner + QStringLiteral("No Data Landscape.01.rtm"));
        TFR_ListenvorschauDM* dm = uFR_ListenvorschauDM::Aktivieren(
            daten(0), QStringLiteral("Lieferantenliste.01"), QStringLiteral("44"), &seite);
        const QString pdf = pdfExport(*dm->Frame(), QStringLiteral("nodata-landscape.pdf"));
        const QString groesse = info(pdf, QStringLiteral("Page size"));
        // A4 in points with the long side first: 297 mm / 25.4 * 72 is about 842, 210 mm about
        // 595. Only the start is compared because more text may follow the size.
        EXPECT_TRUE(groesse.startsWith(QStringLiteral("842 x 595"))) << groesse.toStdString();
        dm->Freigeben();
    }
}

TEST_F(ListenvorschauTest, ZoomAndPaging)
{
    vorlage(QStringLiteral("25"), QStringLiteral("Kundenliste.01.rtm"));
    vorlage(QStringLiteral("44"), QStringLiteral("Lieferantenliste.01.rtm"), true);
    // Both widths report 100 percent but reach it differently: at 700 the preview fits the page
    // width, at 1100 it holds a fixed percentage.
    for (const auto& [breite, prozent] : { std::pair { 700, 100 }, std::pair { 1100, 100 } }) {
        QWidget seite;
        seite.resize(breite, 700);
        seite.show();
        TFR_ListenvorschauDM* dm = uFR_ListenvorschauDM::Aktivieren(
            daten(100), QStringLiteral("Kundenliste.01"), QStringLiteral("25"), &seite);
        TFR_Listenvorschau01& f = *dm->Frame();
        EXPECT_EQ(f.Prozent(), prozent);
        EXPECT_EQ(f.ppViewerListenvorschau->zoomMode(),
            breite == 700 ? report::PreviewWidget::ZoomMode::PageWidth : report::PreviewWidget::ZoomMode::Percent);
        // Released inside the loop, before seite, the parent given to Aktivieren, is destroyed at
        // the end of the pass.
        dm->Freigeben();
    }
    QWidget seite;
    seite.resize(1000, 700);
    seite.show();
    TFR_ListenvorschauDM* dm
        = uFR_ListenvorschauDM::Aktivieren(daten(100), QStringLiteral("Kundenliste.01"), QStringLiteral("25"), &seite);
    TFR_Listenvorschau01& f = *dm->Frame();
    EXPECT_EQ(f.RzLabelAnzahlSeitenCaption->text(), "Seite 1 von 3");
    EXPECT_FALSE(f.ActionErsteSeite->isEnabled());
    EXPECT_TRUE(f.ActionLetzteSeite->isEnabled());
    // the buttons stop at 50 and 100, the wheel goes on to 150 and from 50 to the whole page
    for (int i = 0; i < 6; ++i)
        if (f.ActionZoomMinus->isEnabled())
            f.ActionZoomMinus->trigger();
    // The number of zoom steps is not fixed by the test: six rounds are an upper limit, and the
    // loop triggers only while the action is enabled.
    EXPECT_EQ(f.Prozent(), 50);
    EXPECT_FALSE(f.ActionZoomMinus->isEnabled());
    // The signal is emitted by hand in place of a real wheel turn: -1 zooms out, 1 zooms in.
    emit f.ppViewerListenvorschau->ctrlWheel(-1);
    EXPECT_EQ(f.ppViewerListenvorschau->zoomMode(), report::PreviewWidget::ZoomMode::WholePage);
    for (int i = 0; i < 12; ++i)
        emit f.ppViewerListenvorschau->ctrlWheel(1);
    // Twelve turns are more than needed, so 150 is shown to be a stop and not just a value passed
    // on the way.
    EXPECT_EQ(f.Prozent(), 150);
    // page jump: letters cannot be typed, 0 is the first page, 99 the last
    f.edtReportPageNumber->clear();
    // Typed key by key because setText would bypass a validator; of "a9b9" only the two digits get
    // through.
    QTest::keyClicks(f.edtReportPageNumber, QStringLiteral("a9b9"));
    EXPECT_EQ(f.edtReportPageNumber->text(), "99");
    f.ZuSeitenNummerSpringen();
    EXPECT_EQ(f.ppViewerListenvorschau->currentPage(), 3);
    EXPECT_FALSE(f.ActionNaechsteSeite->isEnabled());
    f.edtReportPageNumber->setText(QStringLiteral("0"));
    f.ZuSeitenNummerSpringen();
    EXPECT_EQ(f.ppViewerListenvorschau->currentPage(), 1);
    f.ActionNaechsteSeite->trigger();
    EXPECT_EQ(f.RzLabelAnzahlSeitenCaption->text(), "Seite 2 von 3");
    EXPECT_TRUE(f.ActionErsteSeite->isEnabled());
    ui::test::grabTo(&seite, outputDir() + QStringLiteral("/listenvorschau.png"));
    dm->Freigeben();

    // one page: no paging; a landscape list starts as the whole page
    dm = uFR_ListenvorschauDM::Aktivieren(
        daten(3), QStringLiteral("Lieferantenliste.01"), QStringLiteral("44"), &seite);
    // f refers to the frame just released and must not be used any more, hence a reference of its
    // own for the new frame.
    TFR_Listenvorschau01& g = *dm->Frame();
    for (QAction* a : { g.ActionErsteSeite, g.ActionVorherigeSeite, g.ActionNaechsteSeite, g.ActionLetzteSeite })
        EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(g.edtReportPageNumber->isEnabled());
    EXPECT_EQ(g.ppViewerListenvorschau->zoomMode(), report::PreviewWidget::ZoomMode::WholePage);
    dm->Freigeben();
}

TEST_F(ListenvorschauTest, DirectPrintingAndTheModalWindow)
{
    vorlage(QStringLiteral("25"), QStringLiteral("Kundenliste.01.rtm"));
    const QString pdf = outputDir() + QStringLiteral("/list-print.pdf");
    QFile::remove(pdf);
    // Replaces the printer list with one entry that prints into the file pdf, so no real queue is
    // needed; TearDown takes it back.
    report::PrinterCatalog::setEntries(QList<report::PrinterEntry> { { QStringLiteral("PDF-Drucker"), true, pdf } });
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("PrintDialog"), [](QDialog& d) { d.accept(); });
        BerichtDrucken({ report::fixtures::customers(100) }, QStringLiteral("Kundenliste.01"), QStringLiteral("25"));
    }
    EXPECT_EQ(info(pdf, QStringLiteral("Pages")), "3");
    // Customer 100 is the last row, so finding it shows that the job ran to the end of the list.
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Kunde 100 GmbH")));
    // no rows: no dialog, no job, no message
    QFile::remove(pdf);
    // No dialog script is active at this point, so a print dialog would find nobody to answer it.
    EXPECT_EQ(uFR_ListenvorschauDM::Drucken(daten(0), QStringLiteral("Kundenliste.01"), QStringLiteral("25"), true), 0);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(uFR_ListenvorschauDM::AnzahlInstanzen(), 0);

    // Registered before SeitenvorschauAnzeigen, since the window opens and closes within that
    // call.
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FO_Listenvorschau01"), [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Druckvorschau");
        auto* f = d.findChild<TFR_Listenvorschau01*>();
        // ASSERT returns from the handler only, not from the test; it guards the use of f below.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->ppViewerListenvorschau->pageCount(), 3);
        static_cast<ui::DialogBase&>(d).actions().action(QStringLiteral("ActionSchliessen"))->trigger();
    });
    SeitenvorschauAnzeigen(
        { report::fixtures::customers(100) }, QStringLiteral("Kundenliste.01"), QStringLiteral("25"));
    EXPECT_EQ(uFR_ListenvorschauDM::AnzahlInstanzen(), 0);
    EXPECT_TRUE(
        QFile::exists(QDir(TPfade::GetFrontendPath()).filePath(QStringLiteral("Settings/FO_Listenvorschau01.ini"))));
}

TEST_F(ListenvorschauTest, SpreadsheetMailAndPageSetUp)
{
    vorlage(QStringLiteral("25"), QStringLiteral("Kundenliste.01.rtm"));
    QWidget seite;
    seite.resize(900, 700);
    TFR_ListenvorschauDM* dm
        = uFR_ListenvorschauDM::Aktivieren(daten(3), QStringLiteral("Kundenliste.01"), QStringLiteral("25"), &seite);
    TFR_Listenvorschau01& f = *dm->Frame();

    // the spreadsheet is opened with the program registered for it
    QString geoeffnet;
    // The opener is a static function that outlives this test, so the old one is kept and put back
    // right after the export.
    const auto alt = TFR_Listenvorschau01::DateiOeffnen();
    TFR_Listenvorschau01::DateiOeffnen() = [&](const QString& datei) {
        geoeffnet = datei;
        return true;
    };
    f.ActionExcel->trigger();
    TFR_Listenvorschau01::DateiOeffnen() = alt;
    ASSERT_TRUE(geoeffnet.endsWith(QStringLiteral("/Kundenliste.xlsx")));
    // QFile::copy does not overwrite, so an older copy has to go first.
    QFile::remove(outputDir() + QStringLiteral("/customers.xlsx"));
    QFile::copy(geoeffnet, outputDir() + QStringLiteral("/customers.xlsx"));
    QProcess py;
    // openpyxl serves as the outside reader and prints two lines: how many cells hold a float, and
    // whether one cell is exactly the name with "&", which XML has to escape.
    py.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                           "print(sum(isinstance(c.value,float) for r in ws.iter_rows() for c in r))\n"
                           "print(any(c.value=='Kunde 2 GmbH & Co. KG' for r in ws.iter_rows() for c in r))"),
            geoeffnet });
    ASSERT_TRUE(py.waitForFinished(120000));
    const QStringList aus = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Three rows must give at least three true numbers; amounts written as text would not count.
    // If Python fails, the line is empty, toInt gives 0 and the error output is shown.
    EXPECT_GE(aus.value(0).toInt(), 3) << py.readAllStandardError().toStdString();
    EXPECT_EQ(aus.value(1), "True");

    // mail kind 3: the PDF is written, nothing is handed over
    Global->Anwendungsparameter->SetEMailArt(3);
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("InputBox"), [](QDialog& d) {
            static_cast<QInputDialog&>(d).setTextValue(QStringLiteral("kunde@example.com"));
            d.accept();
        });
        // Both scripts must be in place before the call, as the address prompt and the message
        // come up inside it.
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Email-Art 3 ist nicht integriert"), ui::Ok);
        EXPECT_FALSE(f.ListeAlsEMailSenden());
    }
    // mail kind 7: the program of the program folder gets the list by argument list
    const QString protokoll = QString::fromStdString(laufzeit.str()) + QStringLiteral("/argv.txt");
    const QString programm = QDir(TPfade::GetFrontendPath()).filePath(output::kMailProgramm);
    // The recorder stands in for the mail program at the path where kind 7 looks for it, and logs
    // its arguments to protokoll.
    QFile::copy(QString::fromStdString(testing_support::argumentRecorder(laufzeit, "mail", protokoll.toStdString(), 0)),
        programm);
    QFile::setPermissions(programm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Global->Anwendungsparameter->SetEMailArt(7);
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("InputBox"), [](QDialog& d) {
            static_cast<QInputDialog&>(d).setTextValue(QStringLiteral("kunde@example.com"));
            d.accept();
        });
        EXPECT_TRUE(f.ListeAlsEMailSenden());
    }
    // The log is read straight after the call, so the mail program must have finished by the time
    // ListeAlsEMailSenden returns.
    QFile p(protokoll);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    const QStringList argv = QString::fromUtf8(p.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The log holds one argument per line. The count is asserted so that the indexes below stay in
    // range.
    ASSERT_EQ(argv.size(), 4);
    EXPECT_EQ(argv[0], "Liste");
    EXPECT_EQ(argv[2], "kunde@example.com");
    EXPECT_TRUE(argv[3].endsWith(QStringLiteral("/Kundenliste.pdf")));
    {
        // a cancelled address prompt sends nothing
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("InputBox"), [](QDialog& d) { d.reject(); });
        // Mail kind 7 and its program are still set up and worked just before, so the false comes
        // from the cancelled prompt.
        EXPECT_FALSE(f.ListeAlsEMailSenden());
    }

    // page set-up cancelled: the template stays byte for byte
    QFile vorher(f.VorlagenDatei());
    ASSERT_TRUE(vorher.open(QIODevice::ReadOnly));
    // The content is read into memory and the file closed before the dialog opens, so the
    // comparison below does not depend on an open handle.
    const QByteArray inhalt = vorher.readAll();
    vorher.close();
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("PageSetupDialog"), [](QDialog& d) { d.reject(); });
        f.ZeigeSeiteEinrichtenDialog();
    }
    QFile nachher(f.VorlagenDatei());
    ASSERT_TRUE(nachher.open(QIODevice::ReadOnly));
    EXPECT_EQ(nachher.readAll(), inhalt);
    dm->Freigeben();
}

TEST_F(ListenvorschauTest, PrintingReachesTheQueue)
{
    // No printer entries are set in this test, so a real queue has to exist; without one the test
    // is skipped, not failed.
    if (!report::PrinterCatalog::find(QStringLiteral("VelmaroPDF")))
        GTEST_SKIP() << "no print queue VelmaroPDF (scripts/cups-pdf.sh start)";
    vorlage(QStringLiteral("25"), QStringLiteral("Kundenliste.01.rtm"));
    // the queue writes every job into the PDF folder of the job's owner (its own file name)
    const QDir ordner(QString::fromLocal8Bit(::getpwuid(::getuid())->pw_dir) + QStringLiteral("/PDF"));
    // One second is taken off because file times can be coarser than the clock; a file written in
    // the same second could otherwise look older than the start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    {
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("PrintDialog"), [](QDialog& d) { d.accept(); });
        BerichtDrucken({ report::fixtures::customers(100) }, QStringLiteral("Kundenliste.01"), QStringLiteral("25"));
    }
    // the queue works on its own: wait for the job's file to be complete (its end-of-file
    // marker written), at most 60 s
    const auto vollstaendig = [](const QString& pfad) {
        QFile f(pfad);
        if (!f.open(QIODevice::ReadOnly) || f.size() < 16)
            return false;
        // Only the last 64 bytes are read, since the marker stands at the end. For a file of 40
        // bytes, 40 - 64 is negative and max starts at 0.
        f.seek(std::max<qint64>(0, f.size() - 64));
        return f.readAll().trimmed().endsWith("%%EOF");
    };
    QString datei;
    for (int i = 0; i < 600 && datei.isEmpty(); ++i) {
        // The folder is listed anew on each pass. The wildcard allows for what the queue adds to
        // the name, and the time check leaves out files of earlier jobs.
        for (const QFileInfo& f : ordner.entryInfoList({ QStringLiteral("Kundenliste*.pdf") }, QDir::Files))
            if (f.lastModified() >= start && vollstaendig(f.filePath()))
                datei = f.filePath();
        // 600 passes with a pause of 100 ms make up the 60 s; no pause follows once the file is
        // found.
        if (datei.isEmpty())
            QThread::msleep(100);
    }
    ASSERT_FALSE(datei.isEmpty());
    const QString kopie = outputDir() + QStringLiteral("/customers-print.pdf");
    QFile::remove(kopie);
    QFile::copy(datei, kopie);
    // the queue's PDF carries the pages and the job's title (its text is re-encoded by the
    // queue's converter and cannot be read back)
    EXPECT_EQ(info(kopie, QStringLiteral("Pages")), "3");
    // The expected title includes the parentheses as they stand in the queue's PDF; the name
    // itself comes without the ".01".
    EXPECT_EQ(info(kopie, QStringLiteral("Title")), "(Kundenliste)");
}

} // namespace
