// Letterheads behind documents, runtime components drawn per copy, and the outputs besides
// PDF: page images, the spreadsheet and the page set-up dialog, each read back by an
// outside reader (pdftotext, identify, xlsx2csv, openpyxl).
#include "platform/report/Error.h"
#include "platform/report/output/PageSetup.h"
#include "platform/report/output/Pdf.h"
#include "platform/report/output/Print.h"
#include "platform/report/output/Sheet.h"
#include "platform/report/testing/ReportFixtures.h"
#include "platform/ui/testing/ModalScript.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPainter>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace report;
using namespace report::fixtures;

namespace {

// Pages count from 1 here, as in pdftotext, while the pages of a RenderedDocument count from 0.
QString pageText(const QString& pdf, int page)
{
    return run("pdftotext", { "-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-" });
}

QString keepPdf(const QString& name, const RenderedDocument& doc)
{
    // The name needs a four-character extension, which is cut off below to name the page images.
    const QString path = outputDir() + QLatin1Char('/') + name;
    writePdf(doc, path);
    run("pdftoppm", { "-r", "60", "-png", path, path.chopped(4) });
    return path;
}

// letter paper as the program fills it: the page style tagged 99, the company name (1000),
// the sender line (1007) and the logo (1006)
Template letterhead()
{
    // The margins read top, right, bottom, left. That leaves 210 - 30 = 180 mm by 297 - 10 = 287
    // mm, which is exactly the height of the band, so the style covers the whole printable area.
    Template t = Template::fromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report format="1" name="Layout1">
  <page paper="A4" orientation="portrait" margins="5 10 5 20"/>
  <band kind="pageStyle" tag="99" height="287">
    <region name="Firmenbereich" x="0" y="0" w="120" h="9" tag="1000" anchor="left">
      <label name="Firmenname" x="0" y="0" w="120" h="8" tag="1001" font="Arial,16,bold"/>
    </region>
    <image name="Logo" x="150" y="0" w="30" h="9" tag="1006" keepAspect="true" anchor="right"/>
    <label name="Absender" x="0" y="280" w="180" h="4" tag="1007" font="Arial,7" align="center"/>
  </band>
</report>)");
    // The texts are found by tag and not by name, and each component with the tag is filled. Tag
    // 1001 is the label inside the region tagged 1000.
    for (Component* c : t.findByTag(1001))
        c->setText("Muster Handels GmbH");
    for (Component* c : t.findByTag(1007))
        c->setText("Muster Handels GmbH - Hauptstr. 1 - 12345 Berlin");
    // 120 by 36 pixels have the same 10:3 shape as the 30 by 9 mm box, so keeping the aspect
    // leaves no gap.
    for (Component* c : t.findByTag(1006))
        c->setPicture(logoPng(120, 36));
    return t;
}

TEST(Overlay, LetterheadOnTheFirstOrEveryPageAndNoneOverAPageStyle)
{
    const Template paper = letterhead();
    ASSERT_TRUE(paper.hasPageStyle());
    // The last case asks for the letterhead on all pages but gives the report a page style of its
    // own, which takes precedence: no page may show the company name.
    struct Case
    {
        const char* file;
        OverlayPages pages;
        bool ownPageStyle;
        std::vector<bool> expected; // company name per page
    };
    const Case cases[] = {
        { "letterhead-first.pdf", OverlayPages::FirstOnly, false, { true, false, false } },
        { "letterhead-all.pdf", OverlayPages::All, false, { true, true, true } },
        { "letterhead-own-style.pdf", OverlayPages::All, true, { false, false, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Report r = listReport(100);
        // The report's own style has to be in the template before rendering, as that is when the
        // choice between it and the letterhead shows.
        if (c.ownPageStyle)
            Template::addComponent(
                r.templ().addBand(BandKind::PageStyle, 10), ComponentKind::Label, "Eigen", { 0, 0, 50, 5 })
                .setText("Formularhintergrund");
        // The same paper is used in each round of the loop, so setting it as an overlay must leave
        // it unchanged.
        r.setOverlay(paper, c.pages);
        const RenderedDocument doc = r.render();
        ASSERT_EQ(doc.pageCount(), 3);
        const QString pdf = keepPdf(c.file, doc);
        for (int page = 1; page <= 3; ++page) {
            const QString text = pageText(pdf, page);
            EXPECT_EQ(text.contains("Muster Handels GmbH"), c.expected[size_t(page - 1)]) << "page " << page;
            EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von 3").arg(page))); // the document itself
        }
        // Only the cases with a letterhead on page 1 have the item to look for.
        if (c.expected[0]) {
            // the letterhead sits at its own margins: 20 mm from the left, 5 mm from the top
            const auto& items = doc.pages[0].items;
            const auto name = std::find_if(
                items.begin(), items.end(), [](const DisplayItem& it) { return it.component == "Firmenname"; });
            ASSERT_NE(name, items.end());
            // Item positions are measured from the edge of the sheet. The label stands at 0/0 in
            // its region and band, so the letterhead's own left and top margins are all that
            // remains.
            EXPECT_DOUBLE_EQ(name->rect.left(), 20);
            EXPECT_DOUBLE_EQ(name->rect.top(), 5);
        }
    }
}

// a postage mark: the copy being printed, counted hooks
class PostageMark : public CustomComponent
{
public:
    // The mark reads "copy" at the time of drawing, so the same rendered document gives another
    // text for each copy. The font follows the height of the box and is kept at 1 pixel or more,
    // because QFont refuses a pixel size of 0.
    void paint(QPainter& p, const QRectF& rect, Target) override
    {
        ++painted;
        QFont f("Arial");
        f.setPixelSize(std::max(1, int(rect.height() / 2)));
        p.setFont(f);
        p.drawRect(rect);
        p.drawText(rect, Qt::AlignCenter, QStringLiteral("Frankierung %1").arg(copy));
    }
    // Has to come before paint for each copy, since paint prints the number stored here. The lists
    // record the calls in order, so a missing or doubled one is noticed.
    void beforeOutput(Target t, int c) override
    {
        copy = c;
        before.append(c);
        target = t;
    }
    void afterOutput(Target, int c) override { after.append(c); }
    int copy = 0, painted = 0;
    QList<int> before, after;
    Target target = Target::Screen;
};

TEST(RuntimeComponents, PostageMarkIsDrawnOncePerPrintedCopy)
{
    const QString pdf = outputDir() + "/postage-3-copies.pdf";
    QFile::remove(pdf);
    PrinterCatalog::setEntries(QList<PrinterEntry> { { "PDF-Drucker", true, pdf } });
    Report r = listReport(10);
    auto mark = std::make_shared<PostageMark>();
    // The mark is shared: the report draws through it and the test reads its counters afterwards.
    // Anchor::Page makes the rectangle count from the corner of the sheet, although the component
    // belongs to the page header.
    r.addRuntimeComponent(r.templ().band(BandKind::PageHeader), mark, QRectF(21, 56, 40, 12), Anchor::Page);
    const RenderedDocument doc = r.render();
    ASSERT_EQ(doc.pageCount(), 1);
    // The dump gives tenths of a millimetre: 21, 56, 40 and 12 mm become 210, 560, 400 and 120.
    EXPECT_TRUE(doc.dump().contains("V 210 560 400 120")); // at 21/56 mm whatever the band's place
    const PrintResult result = printDocument(doc, { .copies = 3 });
    // Put back before the assertion, which would leave the function on failure and pass the test
    // printer on to later tests.
    PrinterCatalog::setEntries(std::nullopt);
    ASSERT_TRUE(result.printed);
    EXPECT_EQ(info(pdf, "Pages"), "3");
    // One page per copy, so page 2 of the file is copy 2 and has to carry its number.
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(pageText(pdf, page).contains(QStringLiteral("Frankierung %1").arg(page))) << page;
    EXPECT_EQ(mark->before, (QList<int> { 1, 2, 3 }));
    EXPECT_EQ(mark->after, (QList<int> { 1, 2, 3 }));
    // One drawing for each of the three copies; a further call, for instance while rendering,
    // would make it more.
    EXPECT_EQ(mark->painted, 3);
    EXPECT_EQ(mark->target, Target::Printer);
    run("pdftoppm", { "-r", "60", "-png", "-f", "1", "-l", "1", pdf, pdf.chopped(4) });
}

TEST(Outputs, PageImagesOneJpegPerPageAtTheAskedResolution)
{
    const RenderedDocument doc = listReport(100).render();
    const QString dir = outputDir() + "/page-images";
    // Emptied first, since the number of files in the folder is checked below and leftovers would
    // count.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QStringList files = writePageImages(doc, dir, "Rechnung_Seite_", "jpg", 96);
    ASSERT_EQ(files,
        (QStringList { dir + "/Rechnung_Seite_1.jpg", dir + "/Rechnung_Seite_2.jpg", dir + "/Rechnung_Seite_3.jpg" }));
    // identify prints format, width, height and resolution. 210 mm at 96 dpi are 793.7 pixels and
    // 297 mm are 1122.5, rounded to 794 and 1123.
    for (const QString& f : files) // A4 at 96 dpi
        EXPECT_EQ(run("identify", { "-format", "%m %w %h %x", f }).trimmed(), "JPEG 794 1123 96");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 3);
    // A missing folder is an error and is not created. An image format that can't be written fails
    // as well, rather than leaving an incomplete set unnoticed.
    EXPECT_THROW(writePageImages(doc, dir + "/fehlt", "X", "jpg", 96), Error);
    EXPECT_THROW(writePageImages(doc, dir, "X", "gibtsnicht", 96), Error);
}

TEST(Outputs, SpreadsheetHasARowPerBandInstanceAndNumbersWithTheirFormat)
{
    const RenderedDocument doc = listReport(100).render();
    const QString path = outputDir() + "/list.xlsx";
    QFile::remove(path);
    writeSheet(doc, path);
    // 3 page headers, 100 rows, the summary, 3 page footers
    const QStringList rows = run("xlsx2csv", { path }).split('\n', Qt::SkipEmptyParts);
    // 3 + 100 + 1 + 3 rows; lines without any text are dropped by the split.
    EXPECT_EQ(rows.size(), 107);
    // columns at the left edges 0, 22, 60, 84, 120, 131 and 165 mm
    EXPECT_EQ(rows.value(0), "Kundenliste Nr.,Name,,Ort,Kundenliste,Umsatz,Aktiv");
    // A cell sits in the column of its component's left edge. The amount's edge differs from that
    // of its heading's neighbours, so columns used only by other bands stay empty here.
    EXPECT_EQ(rows.value(1), "1,Kunde 1 GmbH & Co. KG,,Hamburg,,123.45,");
    EXPECT_TRUE(rows.last().contains("Seite 3 von 3")) << rows.last().toStdString();
    // the first detail row: number and amount are numbers with the template's formats
    const QString script
        = QStringLiteral("import openpyxl\n"
                         "ws = openpyxl.load_workbook('%1').active\n"
                         "for c in ws[2]:\n"
                         "    if c.value is not None: print(type(c.value).__name__, c.number_format, c.value)\n")
              .arg(path);
    // ws[2] is the second sheet row, the first customer. CSV shows values only, so type and number
    // format have to be asked from openpyxl.
    const QString cells = run("/usr/bin/python3", { "-c", script }); // the system's openpyxl
    // The value stays the number 1 and is shown as 00001 by its format. Whether the reader calls
    // it int or float is left open.
    EXPECT_TRUE(cells.contains("int 00000 1") || cells.contains("float 00000 1")) << cells.toStdString();
    EXPECT_TRUE(cells.contains("float #,##0.00")) << cells.toStdString();
    EXPECT_TRUE(cells.contains("str General Kunde 1")) << cells.toStdString();
    EXPECT_THROW(writeSheet(doc, outputDir() + "/fehlt/list.xlsx"), Error);
}

// Saves a picture of a dialog for a person to look at; the size is adjusted first so that all its
// contents fit.
void grab(QWidget& w, const QString& name)
{
    w.adjustSize();
    w.grab().save(outputDir() + QLatin1Char('/') + name);
}

TEST(Outputs, PageSetupChangesTheTemplateOnlyWhenAccepted)
{
    Template t = Template::load(dataFile("list.rtm"));
    // The XML of the whole template serves as the reference, so a change to any attribute is
    // noticed and not just one to the page settings.
    const QByteArray before = t.toXml();
    {
        ui::test::ModalScript script;
        script.on("PageSetupDialog", [](QDialog& d) {
            // Something is changed before cancelling, as otherwise the test could not tell a
            // discarded change from none at all.
            if (auto* landscape = d.findChild<QRadioButton*>("Querformat"))
                landscape->setChecked(true);
            d.reject();
        });
        EXPECT_FALSE(pageSetupDialog(t));
    }
    EXPECT_EQ(t.toXml(), before);
    {
        ui::test::ModalScript script;
        script.on("PageSetupDialog", [](QDialog& d) { d.accept(); });
        // The result tells that the dialog was accepted, not that anything changed; the XML below
        // is still the same.
        EXPECT_TRUE(pageSetupDialog(t));
    }
    EXPECT_EQ(t.toXml(), before); // nothing changed, nothing written
    {
        ui::test::ModalScript script;
        script.on("PageSetupDialog", [](QDialog& d) {
            grab(d, "Seite-einrichten.png");
            // Half a millimetre checks that the field and the template keep fractions.
            d.findChild<QDoubleSpinBox*>("RandLinks")->setValue(7.5);
            auto* landscape = d.findChild<QRadioButton*>("Querformat");
            ASSERT_NE(landscape, nullptr);
            landscape->setChecked(true);
            d.accept();
        });
        EXPECT_TRUE(pageSetupDialog(t));
    }
    EXPECT_TRUE(t.pageSetup().landscape);
    EXPECT_EQ(t.pageSetup().paper, "A4");
    // QMarginsF takes left, top, right, bottom, so only the left margin has moved. Turning the
    // page has not swapped the others.
    EXPECT_EQ(t.pageSetup().margins, QMarginsF(7.5, 15, 15, 15));
    EXPECT_TRUE(t.toXml().contains("orientation=\"landscape\""));
}

} // namespace
