// The drawings of an article: new names claimed in the folder, pictures loaded from BMP and
// TIFF files into their slot as PNG, turned and inverted back to the same pixels, missing
// files and names from outside repaired without touching other files, the old drawing kept
// until a new one is written, deleting, scanning on SANE's test backend and without a
// scanner, switching the article, zooming and printing one page.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/report/output/Print.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/ActionButton.h"
#include "testing/SaneTest.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/articles/uArtikelZeichnungen.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/articles/uFormArtikelZeichnungen.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>

#include <functional>

using artikel_test::ArtikelTest;

namespace {

// The form of a valid drawing name: a capital Z and one to seven digits. Names such as "z7" or
// "../x" do not match. The tests use it where the number is drawn at random and cannot be known
// beforehand.
const QRegularExpression kName(QStringLiteral("^Z[0-9]{1,7}$"));

// The folder for pictures and files that a person may look at after the run. It is created on
// demand, and a fixed name in it can still hold the result of an earlier run.
QString ausgabe()
{
    const QString ordner = qEnvironmentVariable(
        "VELMARO_TEST_OUTPUT", QDir::tempPath() + QStringLiteral("/velmaro-test-output/articles"));
    QDir().mkpath(ordner);
    return ordner;
}

// a picture whose every pixel differs from its neighbours and from its turned self
QImage muster(int breite = 40, int hoehe = 30)
{
    // At 40 x 30 red runs from 0 to 234 with x and green from 0 to 232 with y, so no two pixels
    // have the same colour. Larger pictures wrap at 256 and repeat colours. Pixel (0, 0) is black,
    // which the inverting test relies on.
    QImage bild(breite, hoehe, QImage::Format_RGB32);
    for (int y = 0; y < hoehe; ++y)
        for (int x = 0; x < breite; ++x)
            bild.setPixel(x, y, qRgb(x * 6 % 256, y * 8 % 256, (x * 3 + y * 5) % 256));
    return bild;
}

bool gleichePixel(const QImage& a, const QImage& b)
{
    // QImage's comparison also looks at the pixel format, and a loaded file may come back in
    // another one than the picture that was saved. Both sides are therefore brought to RGB32,
    // which leaves transparency out. Two null images count as equal.
    return a.size() == b.size() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// the exit code of an outside tool; -1 when it is not installed
int werkzeug(const QString& name, const QStringList& argumente, QByteArray* ausgabeText = nullptr)
{
    const QString pfad = QStandardPaths::findExecutable(name);
    if (pfad.isEmpty())
        return -1;
    QProcess p;
    p.start(pfad, argumente);
    // A tool that does not start, or runs longer than 60 seconds, gives -1 as well.
    if (!p.waitForFinished(60000))
        return -1;
    if (ausgabeText)
        *ausgabeText = p.readAllStandardOutput();
    // After a crash the exit code means nothing, so it becomes -1 too. The callers expect 0, so a
    // missing tool fails their test instead of skipping it.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// SANE keeps the first configuration it read: the test backend for this process
void saneTestBackend()
{
    // Being a local static, the configuration is set up by the first call and kept until the
    // process ends; later calls change nothing.
    static const testing_support::SaneConfig config("test\n");
}

// Gives each test a drawings folder, two articles without drawings and scripted answers for the
// dialogs. A test usually stores its starting state, works the window through fenster and then
// looks at the columns and the files.
class ZeichnungenTest : public ArtikelTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because the lines below need its drawings folder and its database.
        ArtikelTest::SetUp();
        ordner_ = QString::fromStdString(zeichnungen().string()) + QStringLiteral("/0");
        QDir().mkpath(ordner_);
        sql(QStringLiteral("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (501, 'A-1', 'Welle');"
                           "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (502, 'B-2', 'Flansch');"));
    }

    // the window on article id, worked by fn and closed; its transaction committed afterwards
    void fenster(int id, const std::function<void(TFormArtikelZeichnungen&)>& fn)
    {
        // The handler has to be registered before Bearbeiten is called, since that call returns
        // only when the dialog is closed. The captured references stay valid for the same reason.
        dialoge_.on(QStringLiteral("FormArtikelZeichnungen"), [&](QDialog& d) {
            auto& f = dynamic_cast<TFormArtikelZeichnungen&>(d);
            fn(f);
            // fn may have closed the window itself; otherwise it is closed here, or Bearbeiten
            // would not come back.
            if (d.isVisible())
                ui::test::trigger(d, QStringLiteral("ActionSchliessen"));
        });
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        EXPECT_EQ(uFormArtikelZeichnungen::Bearbeiten(id, &t), id);
        // Committing needs a transaction that was started. Tests read the columns with spalte
        // after this point, not inside fn.
        if (t.started())
            t.commit();
    }
    // the file dialog answered with this file, or cancelled for an empty one
    void dateiWaehlen(const QString& datei)
    {
        // Only registers the answer, so it has to be called before the action that opens the file
        // dialog. The name is captured by value because the handler runs after this function has
        // returned.
        dialoge_.on(QString::fromLatin1(ui::kOpenFileDialogName), [datei](QDialog& d) {
            if (datei.isEmpty()) {
                d.reject();
                return;
            }
            static_cast<QFileDialog&>(d).selectFile(datei);
            d.accept();
        });
    }
    // a drawing stored in slot 1 of article 501 with its file
    void zeichnungAblegen(const QString& name, const QImage& bild)
    {
        // The file is written before the row names it, so the window finds a complete drawing. The
        // print flag starts at 0, which lets a test see when an action sets it.
        ASSERT_TRUE(bild.save(datei(name), "PNG"));
        sql(QStringLiteral("update BAS_ARTICLES set DRAWING1 = '%1', DRAWING1PRINT = 0 where ID = 501").arg(name));
    }
    // a picture file of the test outside the drawings folder
    QString bildDatei(const QString& name, const QImage& bild) const
    {
        // QImage picks the format by the suffix of the name: "teil.bmp" becomes a BMP file,
        // "quelle.png" a PNG file.
        const QString pfad = QString::fromStdString(quellen_.str()) + QLatin1Char('/') + name;
        EXPECT_TRUE(bild.save(pfad));
        return pfad;
    }
    // The suffix is in capitals, which counts on file systems that tell upper and lower case
    // apart.
    QString datei(const QString& name) const { return ordner_ + QLatin1Char('/') + name + QStringLiteral(".PNG"); }
    // An SQL null comes back as "<null>" and an empty text as an empty string; the tests tell an
    // emptied name from a deleted one by this.
    QString spalte(const QString& feld, int id = 501) const
    {
        return text(QStringLiteral("select %1 from BAS_ARTICLES where ID = %2").arg(feld).arg(id));
    }
    // Names the files only, not the folders. Claimed names are files as well, so a name left over
    // from a failed load would show up here.
    QStringList dateien() const { return QDir(ordner_).entryList(QDir::Files); }
    static void grab(QWidget& w, const QString& name) { ui::test::grabTo(&w, ausgabe() + QLatin1Char('/') + name); }

    QString ordner_;
    // Source pictures lie apart from ordner_, so that dateien() lists nothing but drawings.
    testing_support::TempDir quellen_ { "zeichnungsquellen" };
    ui::test::ModalScript dialoge_;
};

TEST(Zeichnungsname, NewNamesAreClaimedExclusively)
{
    testing_support::TempDir dir("zeichnungsnamen");
    const QString ordner = QString::fromStdString(dir.str());
    dir.writeFile("Z5.PNG", "belegt");
    // The first two numbers are out of range and 5 is taken by the file above, so the fourth draw
    // gives Z6. 9999999 would still fit the pattern of seven digits, so the range ends below it.
    // The list has to end with a number that is accepted, because the generator does not stop at
    // its end.
    std::vector<int> zahlen { -1, 9999999, 5, 6 };
    size_t i = 0;
    // out of range and taken names are drawn again
    EXPECT_EQ(NeuerZeichnungsname(ordner, [&] { return zahlen[i++]; }), QStringLiteral("Z6"));
    // A name is claimed by creating its file, empty at first. The 6 bytes of "belegt" in Z5.PNG
    // show that a taken name was not written over.
    EXPECT_EQ(QFileInfo(ordner + QStringLiteral("/Z6.PNG")).size(), 0);
    EXPECT_EQ(QFileInfo(ordner + QStringLiteral("/Z5.PNG")).size(), 6);
    // the name just claimed is taken for the next caller (another workstation)
    i = 3;
    // Starting again at index 3 the generator offers 6 once more, which is now taken, and then the
    // added 7.
    zahlen.push_back(7);
    EXPECT_EQ(NeuerZeichnungsname(ordner, [&] { return zahlen[i++]; }), QStringLiteral("Z7"));
    for (int n = 0; n < 20; ++n)
        EXPECT_TRUE(kName.match(NeuerZeichnungsname(ordner)).hasMatch());
    // Without a folder no file can be created, and the result is an empty name instead of an
    // endless search.
    EXPECT_TRUE(NeuerZeichnungsname(ordner + QStringLiteral("/fehlt")).isEmpty());
    EXPECT_TRUE(NeuerZeichnungsname(QString()).isEmpty());
}

TEST(Zeichnungsbild, TurningAndInvertingTwiceGiveTheSamePixels)
{
    const QImage farbe = muster();
    // Colour, transparency, grey and one bit per pixel are stored differently, so turning and
    // inverting have to work for each of them.
    const QImage formate[] = { farbe, farbe.convertToFormat(QImage::Format_ARGB32),
        farbe.convertToFormat(QImage::Format_Grayscale8), farbe.convertToFormat(QImage::Format_Mono) };
    for (const QImage& bild : formate) {
        SCOPED_TRACE(int(bild.format()));
        const QImage rechts = ZeichnungGedreht(bild, 90);
        EXPECT_EQ(rechts.size(), QSize(bild.height(), bild.width()));
        // The top left corner moves to the top right: the 40 x 30 picture becomes 30 x 40, and
        // pixel (0, 0) lands at (29, 0).
        EXPECT_EQ(rechts.pixel(rechts.width() - 1, 0), bild.pixel(0, 0)) << "a quarter turn to the right";
        // 90 and 270 degrees make a full turn. The plain comparison is stricter than gleichePixel,
        // since the format has to come back as well.
        EXPECT_EQ(ZeichnungGedreht(rechts, 270), bild);
        const QImage negativ = ZeichnungInvertiert(bild);
        EXPECT_NE(negativ, bild);
        EXPECT_EQ(ZeichnungInvertiert(negativ), bild);
    }
}

TEST_F(ZeichnungenTest, ABmpLoadedIntoSlotTwoIsStoredAsPngUnderANewName)
{
    zeichnungAblegen(QStringLiteral("Z11"), muster(20, 20));
    // The bytes are taken before the window opens, to show later that work on slot 2 did not even
    // write Z11 anew.
    const QByteArray eins = [&] {
        QFile f(datei(QStringLiteral("Z11")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString bmp = bildDatei(QStringLiteral("teil.bmp"), muster());
    QString name;
    fenster(501, [&](TFormArtikelZeichnungen& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Zeichnung"));
        EXPECT_EQ(f.LabelArtikelnummer->text(), QStringLiteral("A-1"));
        EXPECT_EQ(f.LabelBezeichnung->text(), QStringLiteral("Welle"));
        EXPECT_EQ(f.PageControl->currentIndex(), 0);
        EXPECT_TRUE(f.CheckBoxDruck[0]->isEnabled());
        EXPECT_FALSE(f.CheckBoxDruck[0]->isChecked());
        EXPECT_FALSE(f.CheckBoxDruck[1]->isEnabled());
        EXPECT_TRUE(f.ActionInvertieren->isEnabled());
        // Pages count from 0, so page 1 is slot 2 and belongs to DRAWING2. The actions follow the
        // page in front: inverting was possible on slot 1 and is not on an empty slot.
        f.PageControl->setCurrentIndex(1);
        EXPECT_FALSE(f.ActionInvertieren->isEnabled()) << "an empty slot";
        EXPECT_FALSE(f.ActionLoeschen->isEnabled());
        dateiWaehlen(bmp);
        // No message is expected here, because the slot is empty and there is nothing to ask about
        // overwriting.
        ui::test::MessageScript keineFrage;
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLaden")));
        name = f.Name(1);
        EXPECT_TRUE(kName.match(name).hasMatch()) << name.toStdString();
        EXPECT_EQ(f.Name(0), QStringLiteral("Z11"));
        EXPECT_TRUE(f.CheckBoxDruck[1]->isEnabled());
        // Loading a drawing also turns its print flag on, without a click on the box.
        EXPECT_TRUE(f.CheckBoxDruck[1]->isChecked());
        EXPECT_TRUE(f.ActionInvertieren->isEnabled());
        EXPECT_TRUE(gleichePixel(f.Ansicht[1]->bild(), muster()));
        grab(f, QStringLiteral("zeichnungen.png"));
        // turning drawing 2 changes only its own file
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionRechtsDrehen")));
        // The turn to the left undoes the one to the right, so the file can be compared with the
        // unturned picture at the end.
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLinksDrehen")));
        // the print flag of slot 1 set by its box
        f.CheckBoxDruck[0]->setChecked(true);
    });
    EXPECT_EQ(spalte(QStringLiteral("DRAWING2")), name);
    EXPECT_EQ(spalte(QStringLiteral("DRAWING2PRINT")), QStringLiteral("1"));
    EXPECT_EQ(spalte(QStringLiteral("DRAWING1")), QStringLiteral("Z11"));
    EXPECT_EQ(spalte(QStringLiteral("DRAWING1PRINT")), QStringLiteral("1"));
    QFile f(datei(QStringLiteral("Z11")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), eins);
    // The format is given explicitly, so the file has to be a real PNG and not a BMP under another
    // suffix.
    EXPECT_TRUE(gleichePixel(QImage(datei(name), "PNG"), muster()));
    QByteArray bericht;
    EXPECT_EQ(werkzeug(QStringLiteral("pngcheck"), { QStringLiteral("-v"), datei(name) }, &bericht), 0)
        << "pngcheck (scripts/deps/desktop.txt) rejects " << datei(name).toStdString() << "\n"
        << bericht.toStdString();
    QFile::remove(ausgabe() + QStringLiteral("/zeichnung-aus-bmp.png"));
    QFile::copy(datei(name), ausgabe() + QStringLiteral("/zeichnung-aus-bmp.png"));
    // Z11 and the new drawing; neither the BMP nor an intermediate file was left in the folder.
    EXPECT_EQ(dateien().size(), 2) << dateien().join(' ').toStdString();
}

TEST_F(ZeichnungenTest, ATiffMadeByImageMagickLoads)
{
    const QString png = bildDatei(QStringLiteral("quelle.png"), muster());
    const QString tif = QString::fromStdString(quellen_.str()) + QStringLiteral("/plan.tif");
    // The TIFF comes from an outside tool, so the loader is tested on a file that Qt did not write
    // itself.
    ASSERT_EQ(werkzeug(QStringLiteral("convert"), { png, tif }), 0)
        << "ImageMagick's convert (scripts/deps/articles.txt)";
    // Checks the fixture first, so that a failure further down points to the window and not to the
    // conversion.
    ASSERT_EQ(werkzeug(QStringLiteral("tiffinfo"), { tif }), 0) << "tiffinfo (libtiff-tools) cannot read the fixture";
    fenster(501, [&](TFormArtikelZeichnungen& f) {
        dateiWaehlen(tif);
        ui::test::MessageScript keineMeldung;
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLaden")));
        EXPECT_TRUE(gleichePixel(f.Ansicht[0]->bild(), muster()));
    });
    const QString name = spalte(QStringLiteral("DRAWING1"));
    ASSERT_TRUE(kName.match(name).hasMatch()) << name.toStdString();
    EXPECT_TRUE(gleichePixel(QImage(datei(name), "PNG"), muster()));
}

TEST_F(ZeichnungenTest, TurnedRightThenLeftAndInvertedTwiceTheFileHasItsPixelsAgain)
{
    zeichnungAblegen(QStringLiteral("Z7"), muster());
    const QString pfad = datei(QStringLiteral("Z7"));
    fenster(501, [&](TFormArtikelZeichnungen& f) {
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionRechtsDrehen")));
        // Read from the file while the window is still open: every action writes its result at
        // once, not on closing.
        EXPECT_EQ(QImage(pfad).size(), QSize(30, 40));
        EXPECT_TRUE(gleichePixel(QImage(pfad), ZeichnungGedreht(muster(), 90)));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLinksDrehen")));
        EXPECT_TRUE(gleichePixel(QImage(pfad), muster()));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionInvertieren")));
        // Pixel (0, 0) of the pattern is black and therefore white once inverted.
        EXPECT_EQ(QImage(pfad).pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionInvertieren")));
        EXPECT_TRUE(gleichePixel(QImage(pfad), muster()));
        EXPECT_TRUE(gleichePixel(f.Ansicht[0]->bild(), muster()));
    });
    // Turning and inverting write to the same name: no new name is claimed and no second file
    // stays behind.
    EXPECT_EQ(dateien(), QStringList { QStringLiteral("Z7.PNG") });
}

TEST_F(ZeichnungenTest, AMissingFileOrAForeignNameShowsThePlaceholderAndLeavesOtherFilesAlone)
{
    // a file beside the drawings folder that "../x" would name
    const QString fremd = QString::fromStdString(zeichnungen().string()) + QStringLiteral("/x.PNG");
    ASSERT_TRUE(muster(5, 5).save(fremd, "PNG"));
    // The placeholder has a size of its own, 8 x 8, so it cannot be mistaken for the 5 x 5 picture
    // outside the folder.
    const QImage platzhalter = muster(8, 8);
    const struct
    {
        const char* name;
        bool mitPlatzhalter;
    } faelle[] = { { "Z404", true }, { "../x", true }, { "Z404", false }, { "z7", false } };
    for (const auto& c : faelle) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the placeholder of the case before is removed; the last
        // two have to run without one.
        QFile::remove(datei(QStringLiteral("ERROR")));
        if (c.mitPlatzhalter) {
            ASSERT_TRUE(platzhalter.save(datei(QStringLiteral("ERROR")), "PNG"));
        }
        sql(QStringLiteral("update BAS_ARTICLES set DRAWING1 = '%1', DRAWING1PRINT = 1 where ID = 501")
                .arg(QString::fromLatin1(c.name)));
        fenster(501, [&](TFormArtikelZeichnungen& f) {
            // A name without its file and a name of the wrong form end the same way: the slot
            // counts as empty even while the placeholder is on view.
            EXPECT_TRUE(f.Name(0).isEmpty());
            EXPECT_FALSE(f.CheckBoxDruck[0]->isEnabled());
            EXPECT_FALSE(f.ActionLoeschen->isEnabled());
            EXPECT_FALSE(ui::test::trigger(f, QStringLiteral("ActionInvertieren")));
            // Loading stays possible, which is how the slot gets a drawing again.
            EXPECT_TRUE(f.ActionLaden->isEnabled());
            if (c.mitPlatzhalter) {
                EXPECT_TRUE(gleichePixel(f.Ansicht[0]->bild(), platzhalter));
            } else {
                EXPECT_TRUE(f.Ansicht[0]->bild().isNull());
            }
            if (c.mitPlatzhalter && QLatin1String(c.name) == QLatin1String("Z404"))
                grab(f, QStringLiteral("platzhalter.png"));
        });
        // the name is emptied on display, the print flag stays
        EXPECT_EQ(spalte(QStringLiteral("DRAWING1")), QString());
        EXPECT_EQ(spalte(QStringLiteral("DRAWING1PRINT")), QStringLiteral("1"));
        EXPECT_TRUE(QFileInfo::exists(fremd));
    }
    // The last two cases ran without the placeholder, and the window did not create one itself.
    EXPECT_FALSE(QFileInfo::exists(datei(QStringLiteral("ERROR"))));
}

TEST_F(ZeichnungenTest, TheOldDrawingStaysUntilANewOneIsWritten)
{
    zeichnungAblegen(QStringLiteral("Z11"), muster(20, 20));
    const QString kaputt = QString::fromStdString(quellen_.str()) + QStringLiteral("/kaputt.png");
    {
        // The block closes the file, so its bytes are on disk before the window tries to load
        // them.
        QFile k(kaputt);
        ASSERT_TRUE(k.open(QIODevice::WriteOnly));
        k.write("kein Bild");
    }
    const QString neu = bildDatei(QStringLiteral("neu.bmp"), muster());
    // The question comes only for a filled slot, and before the file dialog. Each expectation is
    // therefore queued ahead of its action, in the order in which the messages appear.
    const QString frage = QStringLiteral("Zeichnung 1 ist bei diesem Artikel bereits vorhanden.");
    fenster(501, [&](TFormArtikelZeichnungen& f) {
        ui::test::MessageScript m;
        // "Nein": no file dialog
        m.expect(frage, ui::No);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLaden")));
        // "Ja" and a cancelled file dialog
        m.expect(frage, ui::Yes);
        dateiWaehlen(QString());
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLaden")));
        // "Ja" and a file that is no picture
        m.expect(frage, ui::Yes);
        // This attempt brings two messages: first the question, then the warning once the content
        // could not be read as a picture.
        m.expect(QStringLiteral("Dateiformat wird nicht unterstützt!"), ui::Ok);
        dateiWaehlen(kaputt);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLaden")));
        EXPECT_EQ(m.pending(), 0);
        // The question three times and the warning once; the cancelled file dialog adds no
        // message. That makes index 3 the warning.
        ASSERT_EQ(m.shown().size(), 4);
        EXPECT_EQ(m.shown()[0].caption, QStringLiteral("Zeichnung überschreiben..."));
        EXPECT_EQ(m.shown()[3].caption, QStringLiteral("Falsches Dateiformat..."));
        EXPECT_EQ(m.shown()[3].icon, ui::Icon::Warning);
        EXPECT_EQ(f.Name(0), QStringLiteral("Z11"));
        EXPECT_TRUE(QFileInfo::exists(datei(QStringLiteral("Z11"))));
        EXPECT_EQ(dateien(), QStringList { QStringLiteral("Z11.PNG") }) << "no name left claimed";
        // "Ja" and a picture: the new drawing replaces the old one
        m.expect(frage, ui::Yes);
        dateiWaehlen(neu);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLaden")));
        EXPECT_NE(f.Name(0), QStringLiteral("Z11"));
    });
    const QString name = spalte(QStringLiteral("DRAWING1"));
    EXPECT_TRUE(kName.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(spalte(QStringLiteral("DRAWING1PRINT")), QStringLiteral("1"));
    // Only now is Z11.PNG gone. The old file is removed after a successful load, not when the
    // question is answered with yes.
    EXPECT_EQ(dateien(), QStringList { name + QStringLiteral(".PNG") });
}

TEST_F(ZeichnungenTest, DeletingRemovesTheFileAndEmptiesTheSlot)
{
    zeichnungAblegen(QStringLiteral("Z3"), muster());
    // zeichnungAblegen stores the flag as 0; it is raised to 1 here so that its reset by the
    // deletion can be seen.
    sql(QStringLiteral("update BAS_ARTICLES set DRAWING1PRINT = 1 where ID = 501"));
    fenster(501, [&](TFormArtikelZeichnungen& f) {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Soll die ausgewählte Zeichnung wirklich gelöscht werden?"), ui::No);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLoeschen")));
        EXPECT_TRUE(QFileInfo::exists(datei(QStringLiteral("Z3"))));
        m.expect(QStringLiteral("Soll die ausgewählte Zeichnung wirklich gelöscht werden?"), ui::Yes);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionLoeschen")));
        // at(1) is the second question, the one answered with yes; the first one changed nothing.
        EXPECT_EQ(m.shown().at(1).caption, QStringLiteral("Löschbestätigung..."));
        EXPECT_FALSE(QFileInfo::exists(datei(QStringLiteral("Z3"))));
        EXPECT_TRUE(f.Name(0).isEmpty());
        EXPECT_FALSE(f.CheckBoxDruck[0]->isEnabled());
        EXPECT_FALSE(f.CheckBoxDruck[0]->isChecked());
        EXPECT_FALSE(f.ActionLoeschen->isEnabled());
        EXPECT_TRUE(f.Ansicht[0]->bild().isNull());
    });
    // Deleting sets the name to null and clears the flag, while a name that is merely repaired
    // becomes an empty text and keeps its flag.
    EXPECT_EQ(spalte(QStringLiteral("DRAWING1")), QStringLiteral("<null>"));
    EXPECT_EQ(spalte(QStringLiteral("DRAWING1PRINT")), QStringLiteral("0"));
}

TEST_F(ZeichnungenTest, ASanTestScanIsWrittenAsPng)
{
    // Has to come before the first use of SANE in this process, because a later configuration
    // would not be read any more.
    saneTestBackend();
    TScannerStandardEinstellungen& s = *Global->ScannerStandardEinstellungen;
    s.SetBildtyp(TImageFormat(2));
    // The 50 dpi set here and the 50 given to scanimageSize below belong together; a change of one
    // needs the same change of the other.
    s.SetDPI_X(50);
    s.SetDPI_Y(50);
    s.SetZeigeScanDialog(false);
    s.SetBildInvertieren(false);
    fenster(501, [&](TFormArtikelZeichnungen& f) {
        // Page 2 is slot 3, so the scan has to arrive in DRAWING3.
        f.PageControl->setCurrentIndex(2);
        ui::test::MessageScript keineMeldung;
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionDirektScannen")));
        EXPECT_TRUE(kName.match(f.Name(2)).hasMatch());
        EXPECT_FALSE(f.Ansicht[2]->bild().isNull());
        EXPECT_TRUE(f.CheckBoxDruck[2]->isChecked());
        EXPECT_TRUE(f.ButtonScannen->isEnabled());
        grab(f, QStringLiteral("zeichnung-gescannt.png"));
    });
    const QString name = spalte(QStringLiteral("DRAWING3"));
    ASSERT_TRUE(kName.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(spalte(QStringLiteral("DRAWING3PRINT")), QStringLiteral("1"));
    EXPECT_EQ(dateien(), QStringList { name + QStringLiteral(".PNG") }) << "the scanner's own file is gone";
    EXPECT_EQ(werkzeug(QStringLiteral("pngcheck"), { QStringLiteral("-v"), datei(name) }), 0);
    QString fehler;
    // The expected size is asked from the same backend by way of scanimage, so no page size of the
    // test device is written down here.
    const QSize seite = testing_support::scanimageSize(QStringLiteral("Gray"), 8, 50, &fehler);
    ASSERT_TRUE(seite.isValid()) << fehler.toStdString();
    EXPECT_EQ(QImage(datei(name)).size(), seite);
}

// SANE keeps the first configuration it read: the case without a scanner runs in a process of
// its own
TEST_F(ZeichnungenTest, WithoutAScannerTheMessageSaysSoAndNothingChanges)
{
    // In this style the child process starts the test program again and runs this test from its
    // beginning, so SANE has read no configuration there yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing_support::SaneConfig keinGeraet("");
            int fehler = 0;
            fenster(501, [&](TFormArtikelZeichnungen& f) {
                ui::test::MessageScript m;
                m.expect(
                    QStringLiteral("An Ihrem Computer konnte kein angeschlossener Scanner gefunden werden."), ui::Ok);
                ui::test::trigger(f, QStringLiteral("ActionDirektScannen"));
                // The parent process sees only the exit code. Deviations are therefore counted,
                // and the child ends with 0 only if none was counted and no expectation failed,
                // including those inside fenster.
                if (m.shown().size() != 1 || !f.Name(0).isEmpty())
                    ++fehler;
            });
            if (!dateien().isEmpty() || spalte(QStringLiteral("DRAWING1")) != QStringLiteral("<null>"))
                ++fehler;
            std::exit(fehler == 0 && !::testing::Test::HasFailure() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ZeichnungenTest, SwitchingTheArticleShowsItsHeaderAndSlots)
{
    zeichnungAblegen(QStringLiteral("Z11"), muster());
    fenster(501, [&](TFormArtikelZeichnungen& f) {
        // The two articles inserted by SetUp.
        EXPECT_EQ(f.ComboBoxArtikel->count(), 2);
        EXPECT_FALSE(f.Ansicht[0]->bild().isNull());
        // The number is typed in small letters although it is stored as B-2: the search ignores
        // case. Setting the text does not press Enter, so the signal is sent by hand.
        f.ComboBoxArtikel->setEditText(QStringLiteral("b-2"));
        emit f.ComboBoxArtikel->lineEdit()->returnPressed();
        EXPECT_EQ(f.LabelArtikelnummer->text(), QStringLiteral("B-2"));
        EXPECT_EQ(f.LabelBezeichnung->text(), QStringLiteral("Flansch"));
        // Nothing of article 501 may stay on view: name, print box, delete action and picture all
        // follow the new article.
        EXPECT_TRUE(f.Name(0).isEmpty());
        EXPECT_FALSE(f.CheckBoxDruck[0]->isEnabled());
        EXPECT_FALSE(f.ActionLoeschen->isEnabled());
        EXPECT_TRUE(f.Ansicht[0]->bild().isNull());
        // an unknown number keeps the article
        EXPECT_FALSE(f.ArtikelWechseln(QStringLiteral("gibt-es-nicht")));
        EXPECT_EQ(f.LabelArtikelnummer->text(), QStringLiteral("B-2"));
        // The way back reads the slots again, and Z11 is there as before.
        EXPECT_TRUE(f.ArtikelWechseln(QStringLiteral("a-1")));
        EXPECT_EQ(f.Name(0), QStringLiteral("Z11"));
        EXPECT_TRUE(f.ActionLoeschen->isEnabled());
    });
}

TEST_F(ZeichnungenTest, ZoomChangesOnlyTheViewWithinItsLimits)
{
    zeichnungAblegen(QStringLiteral("Z11"), muster());
    const QByteArray vorher = [&] {
        QFile f(datei(QStringLiteral("Z11")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    fenster(501, [&](TFormArtikelZeichnungen& f) {
        TZeichnungsAnsicht& v = *f.Ansicht[0];
        // The fitted percentage depends on the size of the view, so the pending layout events are
        // handled before it is read.
        ui::test::processEvents();
        ASSERT_TRUE(v.passend());
        const int passend = v.prozent();
        EXPECT_GT(passend, 500) << "a small picture is fitted larger";
        // the fit of a small picture is above 500 already: zooming in keeps its percentage
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionVergroessern")));
        // Zooming ends the fitted mode even when the percentage cannot grow any further.
        EXPECT_FALSE(v.passend());
        EXPECT_EQ(v.prozent(), passend);
        v.setProzent(100);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionVergroessern")));
        EXPECT_EQ(v.prozent(), 110);
        // The limit is tested before the step of 10 is added: 495 is still below 500 and becomes
        // 505, from where the next step is refused.
        v.setProzent(495);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionVergroessern")));
        EXPECT_EQ(v.prozent(), 505);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionVergroessern")));
        EXPECT_EQ(v.prozent(), 505) << "no further above 500";
        // 15 less 10 would be 5, which is too small, so the value stays at 15 instead of stopping
        // at some lowest value.
        v.setProzent(15);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionVerkleinern")));
        EXPECT_EQ(v.prozent(), 15) << "a zoom of 5 or less is not applied";
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionPassend")));
        EXPECT_TRUE(v.passend());
    });
    QFile f(datei(QStringLiteral("Z11")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The same bytes as before the window was opened: zooming did not write the file.
    EXPECT_EQ(f.readAll(), vorher);
}

TEST_F(ZeichnungenTest, PrintingGivesOnePageOnTheDefaultPrinter)
{
    const QString pdf = ausgabe() + QStringLiteral("/zeichnung-druck.pdf");
    // The path is the same in every run, so an old file has to go first; otherwise the check for
    // its existence would prove nothing.
    QFile::remove(pdf);
    report::PrinterCatalog::setEntries(QList<report::PrinterEntry> { { QStringLiteral("PDF"), true, pdf } });
    zeichnungAblegen(QStringLiteral("Z11"), muster(400, 300));
    fenster(501, [&](TFormArtikelZeichnungen& f) {
        ui::test::MessageScript keineMeldung;
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionDrucken")));
    });
    // Taken back before the first ASSERT, which may leave the test early and would carry the entry
    // into the tests that follow.
    report::PrinterCatalog::setEntries(std::nullopt);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    QByteArray info;
    ASSERT_EQ(werkzeug(QStringLiteral("pdfinfo"), { pdf }, &info), 0) << "pdfinfo (poppler-utils)";
    // The line breaks on both sides pin the whole line, so 10 or 12 pages do not pass as 1.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\nPages:\\s+1\\n")).match(QString::fromUtf8(info)).hasMatch())
        << info.toStdString();
}

TEST_F(ZeichnungenTest, TheRoutingSheetTakesTheFlaggedDrawingsThatExist)
{
    for (const char* name : { "Z1", "Z2", "Z5" })
        ASSERT_TRUE(muster().save(datei(QString::fromLatin1(name)), "PNG"));
    // The file outside the folder really exists, so slot 3 can be left out only because of its
    // name, not because of a missing file.
    ASSERT_TRUE(muster().save(QString::fromStdString(zeichnungen().string()) + QStringLiteral("/x.PNG"), "PNG"));
    // 1 flagged, 2 not flagged, 3 a foreign name, 4 without its file, 5 flagged
    sql(QStringLiteral(
        "update BAS_ARTICLES set DRAWING1 = 'Z1', DRAWING1PRINT = 1, DRAWING2 = 'Z2', DRAWING2PRINT = 0, "
        "DRAWING3 = '../x', DRAWING3PRINT = 1, DRAWING4 = 'Z4', DRAWING4PRINT = 1, DRAWING5 = 'Z5', "
        "DRAWING5PRINT = 1 where ID = 501"));
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    // The result holds full paths in the order of the slots. Slots 2, 3 and 4 drop out, each for a
    // reason of its own: the flag, the name, the file.
    EXPECT_EQ(
        ZeichnungenZumLaufzettel(t, 501), (QStringList { datei(QStringLiteral("Z1")), datei(QStringLiteral("Z5")) }));
    // An article without drawings and an id without an article both give an empty list.
    EXPECT_TRUE(ZeichnungenZumLaufzettel(t, 502).isEmpty());
    EXPECT_TRUE(ZeichnungenZumLaufzettel(t, 999).isEmpty());
    t.commit();
}

TEST_F(ZeichnungenTest, TheArticleFormSavesThenShowsTheDrawingsInItsTransaction)
{
    BenutzerRecht05 = true;
    MehrwertSteuerSatz1 = 19;
    sql(QStringLiteral("update BAS_ARTICLES set VATCODE = 1 where ID = 501"));
    // The article form reaches the drawings window through this hook, which takes the transaction
    // first and the id second, the reverse of Bearbeiten. Handing on the form's transaction lets
    // both windows work on the same state of the row.
    ArtikelFensterDienste().ZeichnungenBearbeiten
        = [](fb::Transaction* t, int id) { uFormArtikelZeichnungen::Bearbeiten(id, t); };
    const QString bmp = bildDatei(QStringLiteral("teil.bmp"), muster());
    dialoge_.on(QStringLiteral("FormArtikel"), [&](QDialog& d) {
        auto& form = static_cast<TFormArtikel&>(d);
        EXPECT_TRUE(form.ActionZeichnung->isVisible());
        grab(d, QStringLiteral("artikelform-zeichnung.png"));
        // Registered inside the outer handler but before the action is triggered, since the
        // drawings window opens and closes within that one call.
        dialoge_.on(QStringLiteral("FormArtikelZeichnungen"), [&](QDialog& z) {
            EXPECT_EQ(static_cast<TFormArtikelZeichnungen&>(z).LabelArtikelnummer->text(), QStringLiteral("A-1"));
            dateiWaehlen(bmp);
            EXPECT_TRUE(ui::test::trigger(z, QStringLiteral("ActionLaden")));
            ui::test::trigger(z, QStringLiteral("ActionSchliessen"));
        });
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionZeichnung")));
        // saved for the drawings: no way back
        EXPECT_FALSE(form.ActionAbbrechen->isEnabled());
        // The form's own query already sees the flag set by loading, although nothing has been
        // committed by the test.
        EXPECT_EQ(form.IBOQueryBAS_ARTICLES->fieldByName(QStringLiteral("DRAWING1PRINT")).asInteger(), 1);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    // No transaction is handed in here, unlike in fenster, and the test commits nothing itself;
    // what the form stored is read from the table afterwards.
    EXPECT_EQ(uFormArtikel::Bearbeiten(nullptr, 501), 501);
    // The hook and the user right are global, so they are put back for the tests that run later in
    // this process.
    ArtikelFensterDienste().ZeichnungenBearbeiten = nullptr;
    BenutzerRecht05 = false;
    const QString name = spalte(QStringLiteral("DRAWING1"));
    EXPECT_TRUE(kName.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(dateien(), QStringList { name + QStringLiteral(".PNG") });
}

} // namespace
