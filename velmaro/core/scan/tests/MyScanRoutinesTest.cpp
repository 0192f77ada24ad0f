// Scanned pages: file names, and the scanner object on SANE's test backend with its dialog,
// the save dialog and the messages answered by scripts.
#include "velmaro/core/scan/MyScanRoutines.h"

#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/SaneTest.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/scan/uFormScannen.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The folder for the dialog pictures the tests save: VELMARO_TEST_OUTPUT where it is set,
// otherwise one under the system's temp folder. Missing levels are created.
QString outputDir()
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + "/velmaro-test-output/core");
    QDir().mkpath(dir);
    return dir;
}

// True only when pngcheck is installed and exits with 0, so on a machine without the tool the
// tests that use it fail instead of being skipped.
bool pngcheckAccepts(const QString& datei)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
    return !tool.isEmpty() && QProcess::execute(tool, { "-q", datei }) == 0;
}

// SANE keeps the first configuration it read for the whole process: one for all tests here
const testing_support::SaneConfig& testBackend()
{
    static const testing_support::SaneConfig config("test\n");
    return config;
}

// Gives each test its own temp folder as the current folder, and known scanner settings. The
// members are constructed before SetUp runs, so home_ is in place when GlobalErzeugen is called.
class ScannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testBackend();
        GlobalErzeugen();
        // Needs Global, so it follows GlobalErzeugen. The tests start from black and white at 50
        // dpi, without dialog or inversion.
        einstellungen(0, 50, false, false);
        ordner_ = QString::fromStdString(dir_.str());
        vorher_ = QDir::currentPath();
        // Execute proposes names in the current folder when the caller gives none, so this keeps
        // those files inside the test's folder.
        QDir::setCurrent(ordner_);
    }
    void TearDown() override
    {
        // Leaves the temp folder before dir_ is destroyed, which happens after TearDown.
        QDir::setCurrent(vorher_);
        GlobalFreigeben();
    }
    // Writes to the settings object and not to the scanner's fields, because Execute reloads the
    // fields from there and would overwrite them. Must be called before the scan it is meant for.
    static void einstellungen(int bildtyp, int dpi, bool dialog, bool invertieren)
    {
        TScannerStandardEinstellungen& s = *Global->ScannerStandardEinstellungen;
        s.SetBildtyp(TImageFormat(bildtyp));
        s.SetDPI_X(dpi);
        s.SetDPI_Y(dpi);
        s.SetZeigeScanDialog(dialog);
        s.SetBildInvertieren(invertieren);
    }
    QString in(const QString& name) const { return QDir(ordner_).filePath(name); }
    QStringList dateien() const { return QDir(ordner_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    testing_support::ProgramFolder home_;
    testing_support::TempDir dir_ { "scanziel" };
    QString ordner_;
    QString vorher_;
};

} // namespace

// Checks the naming rule without a scanner. ScanZielDatei only looks at the folder and creates
// nothing, so the cases do not influence one another.
TEST(ScanZielDatei, NamesAndNumbers)
{
    testing_support::TempDir dir("scan");
    const QString ordner = QString::fromStdString(dir.str());
    // With the plain name and number 2 taken, 3 is the first free number in each case that meets
    // an existing file.
    dir.writeFile("Neue Scannerdatei.png", "x");
    dir.writeFile("Neue Scannerdatei (2).png", "x");
    dir.writeFile("vorhanden.png", "x");
    auto in = [&](const QString& name) { return QDir(ordner).filePath(name); };

    const struct
    {
        QString name;
        QString datei;
        bool fragen;
    } cases[] = {
        // an existing file is never overwritten, the caller's own name included
        { in("Neue Scannerdatei.png"), in("Neue Scannerdatei (3).png"), false },
        { in("vorhanden.png"), in("Neue Scannerdatei (3).png"), false },
        { in("x.bmp"), in("x.bmp.png"), false },
        { in("X.PNG"), in("X.PNG"), false },
        { in("x.jpg"), in("x.jpg.png"), false },
        { in("ohne"), in("ohne.png"), false },
        { in("neu.png"), in("neu.png"), false },
        // no name: the first free proposal, confirmed in the save dialog
        { QString(), in("Neue Scannerdatei (3).png"), true },
    };
    for (const auto& c : cases) {
        const TScanZiel z = ScanZielDatei(c.name, ordner);
        EXPECT_EQ(z.Datei, c.datei) << c.name.toStdString();
        EXPECT_EQ(z.NachNameFragen, c.fragen) << c.name.toStdString();
    }

    testing_support::TempDir leer("scan");
    const QString leerOrdner = QString::fromStdString(leer.str());
    const TScanZiel z = ScanZielDatei(QString(), leerOrdner);
    EXPECT_EQ(z.Datei, QDir(leerOrdner).filePath("Neue Scannerdatei.png"));
    EXPECT_TRUE(z.NachNameFragen);
}

// Scans in three colour modes and compares each file with the size that scanimage gives for the
// same mode, depth and resolution, so the expected numbers do not come from the scanner object.
TEST_F(ScannerTest, ExecuteWritesThePageAtTheSizeScanimageGives)
{
    const struct
    {
        int bildtyp;
        // The same request in scanimage's terms: black and white is grey with a depth of 1 bit,
        // the 256 grey levels have 8 bits.
        const char* saneMode;
        int depth;
        QString name;
        QString datei;
    } cases[] = {
        { 0, "Gray", 1, in("seite.bmp"), in("seite.bmp.png") },
        { 2, "Gray", 8, in("GRAU.PNG"), in("GRAU.PNG") },
        { 5, "Color", 8, in("farbe"), in("farbe.png") },
    };
    QWidget knopf;
    for (const auto& c : cases) {
        einstellungen(c.bildtyp, 50, false, false);
        ui::test::ModalScript keinDialog;
        ui::test::MessageScript keineMeldung;
        // Set in every round, since Execute empties it; without a name the save dialog would open.
        MorvikScanner().Dateiname = c.name;
        ASSERT_TRUE(MorvikScanner().Execute(&knopf, false)) << c.saneMode;
        EXPECT_TRUE(keinDialog.opened().isEmpty());
        EXPECT_TRUE(knopf.isEnabled());
        EXPECT_TRUE(MorvikScanner().Dateiname.isEmpty());
        ASSERT_TRUE(QFileInfo::exists(c.datei)) << c.datei.toStdString();
        EXPECT_TRUE(pngcheckAccepts(c.datei)) << c.datei.toStdString();
        const QImage bild(c.datei);
        const QSize erwartet = testing_support::scanimageSize(QString::fromLatin1(c.saneMode), c.depth, 50);
        ASSERT_TRUE(erwartet.isValid()) << "scanimage (sane-utils) failed for " << c.saneMode;
        EXPECT_EQ(bild.size(), erwartet) << c.saneMode;
        // The file holds dots per metre: 50 dpi is stored as 1969, and 1969 times 0.0254 rounds
        // back to 50.
        EXPECT_EQ(qRound(bild.dotsPerMeterX() * 0.0254), 50) << c.saneMode;
    }
}

// Scans twice with only the inversion changed, and relies on the test backend giving the same page
// both times.
TEST_F(ScannerTest, InvertWritesTheNegative)
{
    einstellungen(2, 50, false, false);
    MorvikScanner().Dateiname = in("positiv.png");
    ASSERT_TRUE(MorvikScanner().Execute(nullptr, false));
    einstellungen(2, 50, false, true);
    MorvikScanner().Dateiname = in("negativ.png");
    ASSERT_TRUE(MorvikScanner().Execute(nullptr, false));

    // Both files are brought to 8-bit grey, so that the comparison does not depend on the format
    // each was loaded in.
    const QImage positiv = QImage(in("positiv.png")).convertToFormat(QImage::Format_Grayscale8);
    const QImage negativ = QImage(in("negativ.png")).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(positiv.size(), negativ.size());
    // Counts the pixels that are not the exact opposite, such as a 200 that did not become 55, to
    // report one number instead of a failure per pixel.
    int abweichend = 0;
    for (int y = 0; y < positiv.height(); ++y)
        for (int x = 0; x < positiv.width(); ++x)
            if (qGray(negativ.pixel(x, y)) != 255 - qGray(positiv.pixel(x, y)))
                ++abweichend;
    EXPECT_EQ(abweichend, 0);
}

TEST_F(ScannerTest, TheScanDialogFollowsTheCallerOrTheSetting)
{
    // the caller asks for the dialog although the setting does not: the dialog's choice counts
    einstellungen(0, 150, false, false);
    // Serves both scans of this test: each on() supplies the answer to one opening, and opened()
    // lists them at the end.
    ui::test::ModalScript script;
    script.on("FormScannen", [&](QDialog& d) {
        auto& f = static_cast<TFormScannen&>(d);
        EXPECT_TRUE(f.Geraet().startsWith("test:"));
        // The dialog starts from the settings, 0 and 150, and is then changed to 5 and 50, so the
        // size checked below can only come from the dialog's values.
        EXPECT_EQ(f.Farbmodus(), 0);
        EXPECT_EQ(f.Aufloesung(), 150);
        f.SetFarbmodus(5);
        f.SetAufloesung(50);
        f.grab().save(outputDir() + "/FormScannen.png");
        f.findChild<QPushButton*>("ButtonOK")->click();
    });
    MorvikScanner().Dateiname = in("mitdialog.png");
    ASSERT_TRUE(MorvikScanner().Execute(nullptr, true));
    const QImage bild(in("mitdialog.png"));
    EXPECT_EQ(bild.size(), testing_support::scanimageSize("Color", 8, 50));
    // QImage loads a colour PNG with 32 bits per pixel, a grey one with fewer.
    EXPECT_EQ(bild.depth(), 32) << "colour, as chosen in the dialog";

    // the setting asks for it: cancelling scans nothing and writes nothing
    einstellungen(0, 50, true, false);
    script.on("FormScannen", [](QDialog& d) { static_cast<TFormScannen&>(d).ActionAbbrechen->trigger(); });
    MorvikScanner().Dateiname = in("abgebrochen.png");
    EXPECT_FALSE(MorvikScanner().Execute(nullptr, false));
    EXPECT_FALSE(QFileInfo::exists(in("abgebrochen.png")));
    EXPECT_TRUE(MorvikScanner().Dateiname.isEmpty());
    EXPECT_EQ(script.opened(), QStringList({ "FormScannen", "FormScannen" }));
}

// The three blocks build on one another: the first writes number 3, so the second is offered
// number 4, and the third replaces a file the user picks.
TEST_F(ScannerTest, NamesOfTheWrittenFile)
{
    dir_.writeFile("Neue Scannerdatei.png", "x");
    dir_.writeFile("Neue Scannerdatei (2).png", "x");
    {
        // the numbered file 3 of the folder, without a dialog
        ui::test::ModalScript keinDialog;
        MorvikScanner().Dateiname = in("Neue Scannerdatei.png");
        ASSERT_TRUE(MorvikScanner().Execute(nullptr, false));
        EXPECT_TRUE(pngcheckAccepts(in("Neue Scannerdatei (3).png")));
        EXPECT_EQ(dir_.readFile("Neue Scannerdatei.png"), "x");
        EXPECT_TRUE(keinDialog.opened().isEmpty());
    }
    {
        // no name: the save dialog proposes the first free name of the current folder;
        // cancelling writes nothing
        ui::test::ModalScript script;
        QString vorgeschlagen;
        script.on(ui::kSaveFileDialogName, [&](QDialog& d) {
            auto& fd = static_cast<QFileDialog&>(d);
            vorgeschlagen = fd.selectedFiles().value(0);
            EXPECT_EQ(fd.windowTitle(), QStringLiteral("Scanner-Dokument speichern unter..."));
            EXPECT_EQ(fd.nameFilters(), QStringList { "PNG-Bild (*.png)" });
            EXPECT_EQ(fd.defaultSuffix(), QStringLiteral("png"));
            d.reject();
        });
        const QStringList vorher = dateien();
        EXPECT_FALSE(MorvikScanner().Execute(nullptr, false));
        EXPECT_EQ(vorgeschlagen, in("Neue Scannerdatei (4).png"));
        EXPECT_EQ(dateien(), vorher);
    }
    {
        // a chosen file that exists is replaced; one that cannot be removed (a folder) is
        // refused with the message and the dialog comes again
        QDir(ordner_).mkdir("ordner.png");
        dir_.writeFile("alt.png", "alt");
        ui::test::ModalScript script;
        ui::test::MessageScript meldungen;
        meldungen.expect("Die Datei kann nicht überschrieben werden.", ui::Ok);
        // Builds an answer that holds its own copy of the path, as it runs later, inside Execute.
        // done() closes the dialog at once, so a folder is returned as the chosen name instead of
        // being opened.
        auto waehlen = [](const QString& datei) {
            return [datei](QDialog& d) {
                static_cast<QFileDialog&>(d).selectFile(datei);
                d.done(QDialog::Accepted);
            };
        };
        // The order matters: the folder is refused and brings the dialog back, then alt.png is
        // deleted and written anew.
        script.on(ui::kSaveFileDialogName, waehlen(in("ordner.png")));
        script.on(ui::kSaveFileDialogName, waehlen(in("alt.png")));
        EXPECT_TRUE(MorvikScanner().Execute(nullptr, false));
        EXPECT_TRUE(pngcheckAccepts(in("alt.png")));
        ASSERT_EQ(meldungen.shown().size(), 1);
        EXPECT_EQ(meldungen.shown().front().caption, QStringLiteral("Achtung!"));
        EXPECT_EQ(meldungen.shown().front().icon, ui::Icon::Error);
    }
}

TEST_F(ScannerTest, ScannerAuswaehlenKeepsTheChoice)
{
    ui::test::ModalScript script;
    script.on("FormScannen", [](QDialog& d) {
        auto& f = static_cast<TFormScannen&>(d);
        // In this mode the form offers only the scanner, without colour mode and resolution.
        EXPECT_FALSE(f.ComboBoxFarbmodus->isVisible());
        EXPECT_FALSE(f.SpinEditAufloesung->isVisible());
        ASSERT_GE(f.ComboBoxScanner->count(), 2) << "the test backend lists two devices";
        // The second entry is taken because a result equal to the first one would not prove that
        // the choice counted.
        f.ComboBoxScanner->setCurrentIndex(1);
        f.grab().save(outputDir() + "/FormScannerAuswaehlen.png");
        f.ActionOK->trigger();
    });
    ASSERT_TRUE(MorvikScanner().ScannerAuswaehlen());
    const QString gewaehlt = Global->ScannerStandardEinstellungen->Geraet();
    EXPECT_TRUE(gewaehlt.startsWith("test:")) << gewaehlt.toStdString();

    // the next scan dialog starts at the chosen device; cancelling keeps the choice
    script.on("FormScannen", [&](QDialog& d) {
        EXPECT_EQ(static_cast<TFormScannen&>(d).Geraet(), gewaehlt);
        d.reject();
    });
    EXPECT_FALSE(MorvikScanner().ScannerAuswaehlen());
    EXPECT_EQ(Global->ScannerStandardEinstellungen->Geraet(), gewaehlt);
}

// SANE keeps the first configuration it read: the case without backends runs in a process
// of its own
TEST(ScannerOhneGeraet, ExecuteSaysNoScannerWasFound)
{
    // The threadsafe style starts the test program afresh for the child, so SANE has read no
    // configuration there yet; a plain fork would inherit the one an earlier test loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failures in the child do not reach the parent's test result by themselves, so the checks are
    // counted in fehler and come back as the exit code: 0 only when none failed.
    EXPECT_EXIT(
        {
            testing_support::SaneConfig config("");
            testing_support::ProgramFolder home;
            GlobalErzeugen();
            int fehler = 0;
            {
                ui::test::MessageScript meldungen;
                meldungen.expect("An Ihrem Computer konnte kein angeschlossener Scanner gefunden werden.", ui::Ok);
                MorvikScanner().Dateiname = QDir(QString::fromStdString(home.str())).filePath("x.png");
                if (MorvikScanner().Execute(nullptr, false))
                    ++fehler;
                if (meldungen.shown().size() != 1 || meldungen.shown()[0].caption != "Scanner nicht gefunden..."
                    || meldungen.shown()[0].icon != ui::Icon::Error)
                    ++fehler;
                if (QFileInfo::exists(QDir(QString::fromStdString(home.str())).filePath("x.png")))
                    ++fehler;
            }
            GlobalFreigeben();
            std::exit(fehler == 0 && !::testing::Test::HasFailure() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
