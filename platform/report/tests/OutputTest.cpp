// PDF files read back by outside readers (poppler: pdfinfo, pdftotext, pdffonts,
// pdfimages), printing through the print dialog to PDF-format printers, failed writes.
#include "platform/report/Error.h"
#include "platform/report/output/Pdf.h"
#include "platform/report/output/Print.h"
#include "platform/report/testing/ReportFixtures.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/testing/ModalScript.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace report;
using namespace report::fixtures;

namespace {

// the PDF of a test, kept for a person to look at, with PNG pages of it beside it
QString keep(const QString& name, const RenderedDocument& doc, const PdfOptions& options)
{
    // The name must end in a four-character extension such as ".pdf", because the base name for
    // the PNG pages is found by cutting four characters off.
    const QString path = outputDir() + QLatin1Char('/') + name;
    // Removed first, so that the tools can't read a PDF left by an earlier run in place of the one
    // written now.
    QFile::remove(path);
    writePdf(doc, path, options);
    const QString base = path.chopped(4);
    // pdftoppm writes one file per page as base-1.png, base-2.png and so on, so pages of a longer
    // earlier version would stay behind. The pattern matches by prefix: "pictures-*.png" also
    // takes pictures-depth-1-1.png, which does no harm as long as pictures.pdf is written before
    // the PDFs with a depth in their name.
    for (const QString& old : QDir(outputDir()).entryList({ QFileInfo(base).fileName() + "-*.png" }))
        QFile::remove(outputDir() + QLatin1Char('/') + old);
    // 60 dpi is enough for a look at the layout; no test compares these images.
    run("pdftoppm", { "-r", "60", "-png", path, base });
    return path;
}

// Returns the bytes of an image file built in memory, in the form a database field would hold
// them.
QByteArray encoded(const QImage& img, const char* format)
{
    // The buffer writes straight into this array and keeps a pointer to it, so the array is
    // declared first and outlives the buffer.
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

// a page of pictures in every format, a prefixed blob and check boxes
Report picturesReport()
{
    // A colour gradient: red grows with x from 0 to 254 (299 * 255 / 300), green with y from 0 to
    // 253 (199 * 255 / 200), and blue stays at 128. The many distinct colours give the lower
    // colour depths something to reduce.
    QImage photo(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 300, y * 255 / 200, 128));
    // A picture without pixels, put in the same field as the raster formats. It has to show up in
    // the rendered items but not in the list of pdfimages.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
                           "<rect x=\"2\" y=\"2\" width=\"96\" height=\"46\" fill=\"#FFD700\" stroke=\"#000080\" "
                           "stroke-width=\"3\"/><circle cx=\"50\" cy=\"25\" r=\"15\" fill=\"#008000\"/></svg>";
    // The first byte is 10, the length of the name TJPEGImage behind it, so 11 bytes stand before
    // the real JPEG data. The hex escape ends at the T, which is no hex digit. Decoding this field
    // works only if the prefix is skipped.
    const QByteArray prefixed = QByteArray("\x0aTJPEGImage", 11) + encoded(photo, "JPEG");

    // One detail band is printed per row, so the six rows give six items named "Bild". HAKEN
    // alternates between 1 and 0 to have check boxes in both states.
    auto data = std::make_shared<RowSetPipeline>(QStringLiteral("Bilder"),
        QList<FieldDef> {
            { "NAME", FieldType::String }, { "BILD", FieldType::Picture }, { "HAKEN", FieldType::Integer } },
        std::vector<QVariantList> {
            { "PNG", logoPng(120, 60), 1 },
            { "JPEG", encoded(photo, "JPEG"), 0 },
            { "BMP", encoded(photo, "BMP"), 1 },
            { "TIFF", encoded(photo, "TIFF"), 0 },
            { "SVG", svg, 1 },
            { "Blob mit Klassenname", prefixed, 1 },
        });
    Template t;
    t.root().setAttr("name", "Bilder");
    // Must equal the name given to the row set above; this is how the report finds its rows.
    t.root().setAttr("pipeline", "Bilder");
    Band& title = t.addBand(BandKind::Title, 30);
    Component& logo = Template::addComponent(title, ComponentKind::Image, "Logo", QRectF(0, 0, 50, 25));
    // 600 pixels over 50 mm are about 305 ppi, well above the 96 dpi asked for later, so the PDF
    // writer has to scale this picture down.
    logo.setEmbeddedData(logoPng(600, 300));
    Template::addComponent(title, ComponentKind::Label, "Ueberschrift", QRectF(60, 5, 100, 8))
        .setFont(FontSpec::parse("Arial,16,bold"));
    t.findByName("Ueberschrift")->setText("Bilder aus Feldern");
    Band& d = t.addBand(BandKind::Detail, 32);
    Template::addComponent(d, ComponentKind::Text, "Name", QRectF(0, 0, 50, 6)).setAttr("field", "NAME");
    // The photo is 3:2 and the box 2:1. With the aspect kept, it can cover at most 45 by 30 mm of
    // the 60 by 30 mm.
    Template::addComponent(d, ComponentKind::Image, "Bild", QRectF(55, 0, 60, 30)).setAttr("field", "BILD");
    t.findByName("Bild")->setAttr("keepAspect", "true");
    Template::addComponent(d, ComponentKind::CheckBox, "Haken", QRectF(125, 0, 5, 5)).setAttr("field", "HAKEN");
    // A filled shape half a millimetre high serves as a grey line between rows. It ends at 31.5
    // mm, inside the band's 32 mm.
    Template::addComponent(d, ComponentKind::Shape, "Rahmen", QRectF(0, 31, 180, 0.5)).setAttr("background", "#C0C0C0");
    return Report(std::move(t), { data });
}

// The columns of one line of "pdfimages -list" that the tests look at: pixel size, bits per colour
// component, horizontal resolution and the kind of image.
struct ImageRow
{
    int width, height, bpc;
    double xppi;
    QString type;
};

std::vector<ImageRow> images(const QString& pdf)
{
    std::vector<ImageRow> out;
    const QStringList lines = run("pdfimages", { "-list", pdf }).split('\n', Qt::SkipEmptyParts);
    // The first two lines are the column titles and a rule of dashes.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(' ', Qt::SkipEmptyParts);
        // Columns are split at runs of blanks and picked by position: 2 is the type, 3 and 4 the
        // size, 7 the bits per component, 12 the horizontal ppi. The length test keeps these
        // indexes inside the list; a shorter line is skipped.
        if (f.size() >= 14)
            out.push_back({ f[3].toInt(), f[4].toInt(), f[7].toInt(), f[12].toDouble(), f[2] });
    }
    return out;
}

} // namespace

TEST(PdfOutput, ListOfThreePagesReadBack)
{
    // Rendered once; the PDF is then judged only by what the poppler tools read from it, not by
    // the document in memory.
    const RenderedDocument doc = listReport().render();
    const QString pdf = keep("list-3-pages.pdf", doc,
        { .imageDpi = 96,
            .colourDepth = 16,
            .title = "Kundenliste",
            .creator = "Velmaro Warenwirtschaft",
            .author = QString::fromUtf8("Jürgen Prüfer") });
    EXPECT_EQ(info(pdf, "Pages"), QStringLiteral("3"));
    EXPECT_EQ(info(pdf, "Title"), QStringLiteral("Kundenliste"));
    EXPECT_EQ(info(pdf, "Creator"), QStringLiteral("Velmaro Warenwirtschaft"));
    // The umlauts show that the metadata keeps characters outside ASCII.
    EXPECT_EQ(info(pdf, "Author"), QString::fromUtf8("Jürgen Prüfer"));
    // A4 is 210 by 297 mm; 210 / 25.4 * 72 gives 595 points and 297 mm give 842.
    EXPECT_EQ(info(pdf, "Page size"), QStringLiteral("595 x 842 pts (A4)"));

    for (int page = 1; page <= 3; ++page) {
        // The same number as first and last page limits the output to one page, "-" sends it to
        // standard output, and -layout keeps the columns side by side as on paper.
        const QString text
            = run("pdftotext", { "-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-" });
        // The golden file fixes the whole text of a page. The footer is checked again on its own,
        // so a wrong page total shows up by itself.
        expectGolden(QStringLiteral("list-page-%1.txt").arg(page), text);
        EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von 3").arg(page)));
    }

    // 153,600 bytes at most for three pages of text. The limit goes with the font checks below:
    // only the used glyphs should be embedded, not whole font files.
    EXPECT_LT(QFileInfo(pdf).size(), 150 * 1024);
    const QString fonts = run("pdffonts", { pdf });
    // Two heading lines are dropped, as in the list of pdfimages.
    const QStringList rows = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
    // Without this stop, an empty list would skip the loop and pass with no font checked.
    ASSERT_FALSE(rows.isEmpty()) << fonts.toStdString();
    for (const QString& row : rows) {
        // Six capitals and a plus sign in front of the name are how PDF marks an embedded subset
        // of a font. The family name also shows that no other font was substituted.
        EXPECT_TRUE(row.contains(QRegularExpression("^[A-Z]{6}\\+LiberationSans"))) << row.toStdString();
        // The three "yes" columns mean embedded, subset and mapped to Unicode. Without the Unicode
        // map, the glyph numbers of an Identity-H font could not be turned back into text for
        // searching or copying.
        EXPECT_TRUE(row.contains(QRegularExpression("Identity-H\\s+yes\\s+yes\\s+yes\\b")))
            << row.toStdString(); // emb sub uni
    }
}

TEST(PdfOutput, DocumentsToLookAt)
{
    // The title is the only option set here; the others keep the defaults of PdfOptions.
    const QString invoice
        = keep("invoice-25-lines.pdf", invoiceReport().render(), { .title = "Rechnung RE-2026-0042" });
    EXPECT_EQ(info(invoice, "Pages"), QStringLiteral("2"));
    const QString page2 = run("pdftotext", { "-layout", "-f", "2", "-l", "2", invoice, "-" });
    // The continuation heading and the grand total both belong on the second page, so this also
    // checks where the invoice breaks.
    EXPECT_TRUE(page2.contains(QStringLiteral("Rechnung (Fortsetzung)")));
    EXPECT_TRUE(page2.contains(QStringLiteral("Gesamtbetrag")));
    const QString page1 = run("pdftotext", { "-layout", "-f", "1", "-l", "1", invoice, "-" });
    EXPECT_TRUE(page1.contains(QString::fromUtf8("Zubehör")));
    // "rtf1" is how the source of a rich text begins. Finding it on the page would mean that the
    // markup was printed instead of the text it describes.
    EXPECT_FALSE(page1.contains(QStringLiteral("rtf1")));

    // This template gets no row set at all and still has to give a readable page. Its label is
    // filled in before the template is moved into the report.
    Template noDataPage = Template::noDataPage();
    noDataPage.findByName("Anwendung")->setText("Velmaro Warenwirtschaft");
    const QString noData = keep("no-data.pdf", Report(std::move(noDataPage)).render(), { .title = "Keine Daten" });
    EXPECT_TRUE(run("pdftotext", { noData, "-" }).contains(QString::fromUtf8("stehen keine Daten zur Verfügung.")));

    const QString grouped = keep("grouped-list.pdf", groupedReport().render(), { .title = "Umsatz je Kategorie" });
    // Landscape shows as swapped sides: 842 points wide, 595 high.
    EXPECT_EQ(info(grouped, "Page size"), QStringLiteral("842 x 595 pts (A4)"));
    // One group footer for each of five categories; a group split or merged by mistake changes the
    // count.
    EXPECT_EQ(run("pdftotext", { grouped, "-" }).count(QStringLiteral("Summe der Kategorie")), 5);
}

TEST(PdfOutput, PicturesAtTheirResolutionAndColourDepth)
{
    // One rendered document is written three times, so any difference between the PDFs comes from
    // the options alone.
    const RenderedDocument doc = picturesReport().render();
    // The colour depth asked for and the bits per component expected in the file. The two differ
    // for 16, which is stored with 8 bits per component.
    struct Case
    {
        const char* file;
        int depth;
        int bpc;
    };
    for (const Case& c : { Case { "pictures.pdf", 16, 8 }, Case { "pictures-depth-1.pdf", 1, 1 },
             Case { "pictures-depth-8.pdf", 8, 8 } }) {
        SCOPED_TRACE(c.file);
        const QString pdf = keep(c.file, doc, { .imageDpi = 96, .colourDepth = c.depth, .title = "Bilder" });
        const std::vector<ImageRow> rows = images(pdf);
        // the logo and five raster pictures of fields; the SVG is drawn as vectors
        ASSERT_EQ(rows.size(), 6u);
        // The title band is printed before the detail bands, which makes the logo the first image
        // in the file.
        const ImageRow& logo = rows[0];
        EXPECT_EQ(logo.width, 189); // 50 mm at 96 ppi
        // 189 pixels over 50 mm are 96.01 ppi; the tolerance covers rounding in the tool's output.
        EXPECT_NEAR(logo.xppi, 96, 1);
        for (const ImageRow& r : rows)
            EXPECT_EQ(r.bpc, c.bpc) << r.type.toStdString();
    }
    // every picture decoded: five field pictures, one of them the blob with a class name
    int decoded = 0;
    // Each match adds 1. The six data rows give six items, the SVG among them; the logo has
    // another component name and is not counted. Only the first page is searched, so the title and
    // the six bands, 30 + 6 * 32 = 222 mm, have to fit on it.
    for (const DisplayItem& it : doc.pages.at(0).items)
        decoded += it.component == QLatin1String("Bild") && !it.picture.isNull();
    EXPECT_EQ(decoded, 6);
}

TEST(PdfOutput, FailedWritesThrowAndKeepTheOldFile)
{
    const RenderedDocument doc = listReport(5).render();
    // No ordinary file can be created in /proc, even by root, so this fails whatever rights the
    // test runs with. The next path fails because its folder is missing and is not created by the
    // writer.
    EXPECT_THROW(writePdf(doc, "/proc/velmaro-test.pdf"), Error);
    EXPECT_THROW(writePdf(doc, "/nonexistent/folder/x.pdf"), Error);

    const QString path = outputDir() + "/existing.pdf";
    // A good file has to be in place first; the failing write below is aimed at the same path.
    writePdf(doc, path, { .title = "alt" });
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed so that the second open starts reading at the beginning again.
    f.close();
    RenderedDocument empty = doc;
    // A document without pages is refused. The other title would change the bytes if anything of
    // it reached the file, so the comparison below can't pass by chance.
    empty.pages.clear();
    EXPECT_THROW(writePdf(empty, path, { .title = "neu" }), Error);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Puts two printers that write PDF files in place of the machine's own, so a printed job can be
// read back like any other PDF. Each test starts with neither file present, and a file that exists
// afterwards was printed by that test.
class PrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pdf = outputDir() + "/print-pdf-printer.pdf";
        fax = outputDir() + "/print-fax.pdf";
        QFile::remove(pdf);
        QFile::remove(fax);
        // An entry holds the name, whether it is the default printer, and the file its output goes
        // to.
        PrinterCatalog::setEntries(QList<PrinterEntry> { { "PDF-Drucker", true, pdf }, { "Fax", false, fax } });
    }
    // The catalog is set through a static call and would keep these entries for later tests.
    // TearDown also runs after a failed assertion, so they are dropped in any case.
    void TearDown() override { PrinterCatalog::setEntries(std::nullopt); }
    QString pdf, fax;
};

TEST_F(PrintTest, DialogOkPrintsPagesTimesCopiesUnderTheJobName)
{
    const RenderedDocument doc = listReport().render();
    ui::test::ModalScript script;
    // The handler has to be registered before printing starts, because printDocument does not
    // return until the modal dialog is closed.
    script.on("PrintDialog", [](QDialog& d) { d.accept(); });
    const PrintResult r = printDocument(doc, { .dialog = true, .copies = 2, .jobName = "Kundenliste Dezember" });
    EXPECT_TRUE(r.dialogAccepted);
    EXPECT_TRUE(r.printed);
    // Three pages times two copies. All copies go into one job, hence one file.
    EXPECT_EQ(info(pdf, "Pages"), QStringLiteral("6"));
    EXPECT_EQ(info(pdf, "Title"), QStringLiteral("Kundenliste Dezember"));
    EXPECT_EQ(PrinterCatalog::names(), (QStringList { "PDF-Drucker", "Fax" }));
    // The default is the entry whose flag is true; here it is also the printer that got the job,
    // as none was named.
    EXPECT_EQ(PrinterCatalog::defaultPrinter(), QStringLiteral("PDF-Drucker"));
}

TEST_F(PrintTest, CancelledDialogPrintsNothing)
{
    // Set before the dialog is created, so that it picks up the German texts. There is no point in
    // going on if the translation can't be loaded.
    ASSERT_TRUE(setDialogLanguage(QLocale(QLocale::German, QLocale::Germany)));
    ui::test::ModalScript script;
    QString title;
    script.on("PrintDialog", [&](QDialog& d) {
        // The title is copied while the dialog is open; it is compared only after printing has
        // returned.
        title = d.windowTitle();
        d.reject();
    });
    const PrintResult r = printDocument(listReport().render(), { .dialog = true });
    EXPECT_FALSE(r.dialogAccepted);
    EXPECT_FALSE(r.printed);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(title, QStringLiteral("Drucken")); // Qt's own dialog in German
}

TEST_F(PrintTest, SilentPrintReachesTheNamedPrinter)
{
    const PrintResult r = printDocument(listReport().render(), { .printerName = "Fax" });
    // False although the job was printed: the flag tells that a dialog was confirmed, and none was
    // asked for here. Callers must look at "printed" to learn whether there is output.
    EXPECT_FALSE(r.dialogAccepted);
    EXPECT_TRUE(r.printed);
    EXPECT_EQ(info(fax, "Pages"), QStringLiteral("3"));
    // The default printer must stay untouched when another one is named.
    EXPECT_FALSE(QFile::exists(pdf));
}

// a machine without any printer: the message says so and names no template, nothing is printed
TEST_F(PrintTest, NoPrinterSetUpIsToldAsSuch)
{
    // An empty list is not the same as std::nullopt: it stands for a machine with no printers,
    // while nullopt removes the replacement set by the fixture.
    PrinterCatalog::setEntries(QList<PrinterEntry> {});
    try {
        printDocument(listReport().render(), {});
        // Reached only if no exception came; without it a silent success would pass.
        ADD_FAILURE() << "printed without a printer";
    } catch (const Error& e) {
        // The whole text is compared, so an added template name or line number would fail as well.
        EXPECT_EQ(e.text(),
            QStringLiteral("Es ist kein Drucker eingerichtet. Richten Sie einen Drucker ein oder geben Sie das "
                           "Dokument als PDF-Datei aus."));
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintTest, ProgressWindowCancelsTheJob)
{
    // Queued now, but run only when events are processed while printing is under way, because
    // printDocument blocks this function. By then the progress window has to be open. If it is not
    // found, nothing is clicked, the job is printed and the expectation below fails.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("DruckFortschritt"))
                if (auto* b = w->findChild<QPushButton*>("ButtonAbbrechen"))
                    b->click();
    });
    const PrintResult r = printDocument(listReport().render(), { .progress = true });
    EXPECT_FALSE(r.printed);
}

namespace {

// the texts one component printed on a page
QStringList printed(const RenderedDocument& doc, int page, const QString& component)
{
    // One entry per printed item, with wrapped lines joined by a bar, so "a|b" is a single item of
    // two lines. A component hidden by a program leaves no item and so no entry. The page counts
    // from 0 and must exist.
    QStringList out;
    for (const DisplayItem& it : doc.pages[size_t(page)].items)
        if (it.component == component) {
            QStringList lines;
            for (const TextLine& l : it.lines)
                lines.append(l.text);
            out.append(lines.join('|'));
        }
    return out;
}

} // namespace

TEST(ReportPrograms, CarryOverPageSumsAndPrintEvents)
{
    // Both variables add up the same field and differ only in their reset. In a page header,
    // Uebertrag holds the rows of the pages before; in the footer, Seitensumme holds those of the
    // current page. The programs run per printed band and may change its components just before
    // they are put on the page.
    Template t = Template::fromXml(R"xml(<?xml version="1.0" encoding="UTF-8"?>
<report format="1" name="Übertrag" pipeline="Krel">
  <page paper="A4" orientation="portrait" margins="15 15 15 15"/>
  <variable name="Uebertrag" expr="Krel['P_TOTAL']" aggregate="sum" reset="report"/>
  <variable name="Seitensumme" expr="Krel['P_TOTAL']" aggregate="sum" reset="page"/>
  <program name="KopfDruck"><![CDATA[begin UebertragText.Visible := Page > 1; end;]]></program>
  <program name="PosDruck"><![CDATA[begin
  { every tenth line says so }
  Hinweis.Visible := Krel['P_POS'] mod 10 = 0;
  Hinweis.Text := 'Zehnte Position, Zeile ' + IntToStr(Line);
  if Krel['P_TOTAL'] < 0 then Betrag.FontColor := '#FF0000';
  if Betrag.Color <> '' then Betrag.Text := 'hat Hintergrund';
end;]]></program>
  <band kind="pageHeader" height="10" onPrint="KopfDruck">
    <calc name="UebertragText" x="0" y="0" w="120" h="5" expr="'Übertrag: ' + FormatFloat('#,##0.00', Uebertrag)"/>
  </band>
  <band kind="detail" height="6" onPrint="PosDruck">
    <text name="Pos" x="0" y="0" w="10" h="5" field="P_POS"/>
    <text name="Betrag" x="20" y="0" w="30" h="5" field="P_TOTAL" format="#,##0.00" align="right"/>
    <label name="Hinweis" x="60" y="0" w="80" h="5" text="-"/>
  </band>
  <band kind="pageFooter" height="10">
    <calc name="Summe" x="0" y="0" w="120" h="5" expr="'Seitensumme: ' + FormatFloat('#,##0.00', Seitensumme)"/>
  </band>
</report>
)xml");
    auto rows = std::make_shared<RowSetPipeline>(
        "Krel", QList<FieldDef> { { "P_POS", FieldType::Integer }, { "P_TOTAL", FieldType::Float } });
    // Row 15 is the only negative amount. It makes a page sum differ from ten times its rows and
    // triggers the colour rule of the line program.
    for (int i = 1; i <= 100; ++i)
        rows->addRow({ i, i == 15 ? -5.0 : 10.0 });
    const RenderedDocument doc = Report(std::move(t), { rows }).render();
    // Three pages give a middle page that has both a carry-over and a successor. A4 leaves 297 -
    // 30 - 20 = 247 mm for details of 6 mm, so about 41 rows go on a page.
    ASSERT_GE(doc.pageCount(), 3);

    // the sums per page follow the rows each page holds
    double before = 0;
    for (int page = 0; page < doc.pageCount(); ++page) {
        SCOPED_TRACE(page + 1);
        double onPage = 0;
        // The expected sum is built from the row numbers found on the page, so the test holds
        // wherever the page breaks fall.
        for (const QString& pos : printed(doc, page, "Pos"))
            onPage += pos.toInt() == 15 ? -5.0 : 10.0;
        // On the first page KopfDruck hides the text, so no item is expected rather than an empty
        // one. Later pages must show the sum of all pages before.
        EXPECT_EQ(printed(doc, page, "UebertragText"),
            page == 0 ? QStringList() : QStringList { "Übertrag: " + rtl::FormatFloat("#,##0.00", before) });
        EXPECT_EQ(printed(doc, page, "Summe"), QStringList { "Seitensumme: " + rtl::FormatFloat("#,##0.00", onPage) });
        // Added after the checks, because the carry-over must not yet contain the page it is
        // printed on.
        before += onPage;
    }
    // the line program shows every tenth line and colours the negative amount
    EXPECT_EQ(printed(doc, 0, "Hinweis").value(0), QStringLiteral("Zehnte Position, Zeile 10"));
    int hints = 0;
    for (int page = 0; page < doc.pageCount(); ++page)
        hints += int(printed(doc, page, "Hinweis").size());
    // Rows 10, 20 and so on up to 100. A visibility that stuck after a tenth line would raise the
    // count.
    EXPECT_EQ(hints, 10);
    for (const DisplayItem& it : doc.pages[0].items) {
        // Other components and amounts without a text line are passed over, which also makes
        // lines[0] below valid.
        if (it.component != QLatin1String("Betrag") || it.lines.empty())
            continue;
        // The program sets red for negative amounts and never sets black again. Row 16 being black
        // shows that a change lasts for one printed band only. It also shows that Betrag.Color is
        // empty without a background: otherwise row 15 would read "hat Hintergrund" and be red
        // where black is expected.
        EXPECT_EQ(it.color, it.lines[0].text == QLatin1String("-5,00") ? QColor(255, 0, 0) : QColor(Qt::black));
    }

    // the carry-over as a reader of the file sees it
    const QString pdf = outputDir() + "/carry-over.pdf";
    writePdf(doc, pdf);
    const QString page2 = run("pdftotext", { "-layout", "-f", "2", "-l", "2", pdf, "-" });
    const QString first = printed(doc, 1, "Pos").value(0);
    // With 42 as the first row of page 2, 41 rows lie before it: 41 * 10 - 15 = 395. The 15 is the
    // gap between the usual 10 and the -5 of row 15, so that row has to be on page 1.
    EXPECT_TRUE(page2.contains("Übertrag: " + rtl::FormatFloat("#,##0.00", (first.toInt() - 1) * 10.0 - 15.0)))
        << page2.toStdString();
    run("pdftoppm", { "-r", "60", "-png", "-f", "1", "-l", "2", pdf, outputDir() + "/carry-over" });
}

TEST(ReportPrograms, RunTimeFaultsStopTheRenderNamingProgramAndLine)
{
    struct Case
    {
        const char* program;
        const char* message;
        int line;
    } cases[] = {
        { "begin\n  Betrag.Text := IntToStr(1 div 0);\nend;", "Programm \"PosDruck\": Division durch Null", 2 },
        { "begin\n  Betrag.Text := Krel['P_FEHLT'];\nend;", "Programm \"PosDruck\": Unbekanntes Feld Krel['P_FEHLT']",
            2 },
        { "begin\n  Betrag.Text := ;\nend;",
            "Das Programm \"PosDruck\" ist fehlerhaft: Bezeichner erwartet, aber ';' gefunden", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // Built anew for each case, because the report takes the template over by move.
        Template t;
        t.root().setAttr("name", "Fehler");
        t.root().setAttr("pipeline", "Krel");
        Band& d = t.addBand(BandKind::Detail, 6);
        d.setAttr("onPrint", "PosDruck");
        Template::addComponent(d, ComponentKind::Text, "Betrag", QRectF(0, 0, 30, 5)).setAttr("field", "P_TOTAL");
        auto prog = std::make_unique<NamedNode>(Node::Type::Program, QStringLiteral("program"));
        prog->setAttr("name", "PosDruck");
        prog->text = QString::fromUtf8(c.program);
        // The program goes in front of the detail band that names it in onPrint, the same order as
        // in a template file.
        t.root().children.insert(t.root().children.begin(), std::move(prog));
        auto rows = std::make_shared<RowSetPipeline>("Krel", QList<FieldDef> { { "P_TOTAL", FieldType::Float } });
        // One row is needed: without a detail band to print, the faulty statements would not be
        // run.
        rows->addRow({ 1.0 });
        try {
            Report(std::move(t), { rows }).render();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
            // The template's name stands in for a file name, so the reader learns which report,
            // which program and which line.
            EXPECT_EQ(e.file(), QStringLiteral("Fehler"));
            EXPECT_EQ(e.line(), c.line);
        }
    }
}

TEST(ReportPrograms, AggregatesAndGroupResets)
{
    // A variable without an aggregate, like Letzter, holds the value of the latest row. Kategorie
    // starts again with each change of KAT, while the two report variables run through to the
    // summary.
    Template t = Template::fromXml(R"xml(<?xml version="1.0" encoding="UTF-8"?>
<report format="1" name="Gruppen" pipeline="Daten">
  <variable name="Summe" expr="Daten['BETRAG']" aggregate="sum" reset="group:Kategorie"/>
  <variable name="Anzahl" expr="Daten['BETRAG']" aggregate="count" reset="group:Kategorie"/>
  <variable name="Kleinster" expr="Daten['BETRAG']" aggregate="min" reset="group:Kategorie"/>
  <variable name="Groesster" expr="Daten['BETRAG']" aggregate="max" reset="report"/>
  <variable name="Schnitt" expr="Daten['BETRAG']" aggregate="avg" reset="report"/>
  <variable name="Letzter" expr="Daten['NAME']"/>
  <group name="Kategorie" field="KAT">
    <band kind="groupHeader" height="6"/>
    <band kind="groupFooter" height="6">
      <calc name="Fuss" x="0" y="0" w="180" h="5" expr="Daten['KAT'] + ': ' + FloatToStr(Summe) + ' in ' + IntToStr(Anzahl) + ', ab ' + FloatToStr(Kleinster) + ', zuletzt ' + Letzter"/>
    </band>
  </group>
  <band kind="detail" height="6"/>
  <band kind="summary" height="6">
    <calc name="Gesamt" x="0" y="0" w="180" h="5" expr="FloatToStr(Groesster) + ' / ' + FormatFloat('0.00', Schnitt)"/>
  </band>
</report>
)xml");
    // The rows come ordered by KAT, since a group ends where the value changes. The negative
    // amount makes sure that a minimum does not start from 0.
    auto rows = std::make_shared<RowSetPipeline>("Daten",
        QList<FieldDef> { { "KAT", FieldType::String }, { "NAME", FieldType::String }, { "BETRAG", FieldType::Float } },
        std::vector<QVariantList> {
            { "A", "a1", 5.0 },
            { "A", "a2", 2.5 },
            { "A", "ohne", QVariant() }, // a null enters no aggregate
            { "B", "b1", 7.0 },
            { "C", "c1", -1.0 },
            { "C", "c2", 4.0 },
        });
    const RenderedDocument doc = Report(std::move(t), { rows }).render();
    ASSERT_EQ(doc.pageCount(), 1);
    // A adds 5 and 2.5 to 7.5 and counts 2, yet its last name is "ohne": the null row is skipped
    // by the aggregates but still is a row. The minimum of B is 7 and not 2.5, so it was reset.
    // Each footer shows the category it closes, not the one that follows.
    EXPECT_EQ(printed(doc, 0, "Fuss"),
        (QStringList {
            "A: 7,5 in 2, ab 2,5, zuletzt ohne", "B: 7 in 1, ab 7, zuletzt b1", "C: 3 in 2, ab -1, zuletzt c2" }));
    // The average is 17.5 / 5 = 3.5; counting the null row would give 17.5 / 6, or 2.92.
    EXPECT_EQ(printed(doc, 0, "Gesamt"), QStringList { "7 / 3,50" });
}
