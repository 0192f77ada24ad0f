// Grid print: landscape PDF with captions, values, group rows and footer; the print
// dialog through the modal seam.
#include "platform/memtable/MemTable.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/print/GridPrint.h"
#include "platform/ui/testing/ModalScript.h"

#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString outputDir()
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + "/velmaro-test-output/ui");
    QDir().mkpath(dir);
    return dir;
}

// Gives the standard output of a program. The result is empty when the program cannot be started
// or needs more than 30 seconds; exit code and error output are not looked at, so callers have to
// check the text itself.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class Print : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t.addField("ID", memtable::FieldType::Integer);
        t.addField("NAME1", memtable::FieldType::String, 40);
        t.addField("CITY", memtable::FieldType::String, 40);
        t.addField("AMOUNT", memtable::FieldType::Currency);
        // Index 3 is AMOUNT, the fourth field added above. Fields and formats are set before the
        // table is opened.
        t.fieldDef(3).displayFormat = "#,##0.00 €";
        t.open();
        const char* cities[] = { "München", "Köln", "Berlin" };
        for (int i = 1; i <= 90; ++i) {
            t.append();
            t.setValue("ID", i);
            t.setValue("NAME1", QString::fromUtf8("Kunde Müller %1").arg(i));
            // i % 3 spreads the 90 rows evenly, 30 to each city: row 1 goes to Köln, row 2 to
            // Berlin and row 3 to München.
            t.setValue("CITY", QString::fromUtf8(cities[i % 3]));
            t.setValue("AMOUNT", i * 10.5);
            t.post();
        }
        source = new ui::DataSource(t, &grid);
        view = grid.addView("GridViewKunden");
        view->setDataSource(source);
        std::vector<ui::GridColumn> cols(4);
        const char* fields[] = { "ID", "NAME1", "CITY", "AMOUNT" };
        const char* captions[] = { "Nr.", "Name", "Ort", "Umsatz" };
        for (int i = 0; i < 4; ++i) {
            cols[size_t(i)].field = fields[i];
            cols[size_t(i)].caption = QString::fromUtf8(captions[i]);
            cols[size_t(i)].width = i == 1 ? 250 : 100;
        }
        cols[3].alignment = Qt::AlignRight | Qt::AlignVCenter;
        // Makes the city the first grouping level, which gives the rows such as "Ort: Berlin
        // (30)".
        cols[2].groupIndex = 0;
        view->setColumns(cols);
        view->sortBy("ID", ui::SortDirection::Ascending);
        // The part in single quotes is literal text in front of the formatted sum.
        view->footerSummaries().push_back({ "AMOUNT", ui::SummaryKind::Sum, "'Summe: '#,##0.00 €" });
        view->setFooterVisible(true);
    }
    // The table is declared before the grid, so the grid and the source it owns are destroyed
    // while the table still exists.
    memtable::Table t;
    ui::DataGrid grid;
    ui::DataSource* source = nullptr;
    ui::GridView* view = nullptr;
};

TEST_F(Print, PdfIsLandscapeWithCaptionsValuesGroupsAndFooter)
{
    ui::GridSnapshot s = ui::snapshot(*view);
    s.title = QString::fromUtf8("Kundenliste");
    const QString pdf = outputDir() + "/grid-print.pdf";
    ASSERT_TRUE(ui::printGridToPdf(s, pdf));

    const QString info = run("pdfinfo", { pdf });
    const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+)").match(info);
    // Also the place where a missing pdfinfo shows, because run() then returns an empty text and
    // nothing matches.
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()); // landscape
    const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
    EXPECT_GE(pages, 2); // 90 rows and their groups do not fit one page

    // -layout keeps the columns side by side, and the dash sends the text to standard output.
    const QString text = run("pdftotext", { "-layout", pdf, "-" });
    // Row 17 has the amount 17 * 10.5 = 178.5. The footer adds 10.5 times the sum of 1 to 90,
    // which is 10.5 * 4095 = 42997.5.
    for (const char* part : { "Kundenliste", "Nr.", "Name", "Ort: Berlin (30)", "Kunde Müller 17", "178,50 €",
             "Summe: 42.997,50 €", "Seite 2" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    EXPECT_EQ(text.count(QString::fromUtf8("Umsatz")), pages); // captions on every page
}

TEST_F(Print, PrintCommandGoesThroughThePrintDialog)
{
    const QString pdf = outputDir() + "/grid-print-dialog.pdf";
    // A file left by an earlier run would make the rejected case look printed. For the same reason
    // the rejected case comes before the accepted one, which leaves the file behind.
    QFile::remove(pdf);
    struct Case
    {
        int answer;
        bool printed;
    } cases[] = { { QDialog::Rejected, false }, { QDialog::Accepted, true } };
    for (const auto& c : cases) {
        ui::test::ModalScript modals;
        modals.on(ui::kPrintDialogName, [&](QDialog& d) {
            auto& dialog = static_cast<QPrintDialog&>(d);
            EXPECT_EQ(dialog.printer()->pageLayout().orientation(), QPageLayout::Landscape);
            // With a file name ending in pdf the printer writes a PDF and needs no real device.
            // The handler then ends the dialog with the answer of the case.
            dialog.printer()->setOutputFileName(pdf);
            dialog.done(c.answer);
        });
        EXPECT_EQ(ui::printGrid(*view, "Kunden"), c.printed);
        EXPECT_EQ(QFile::exists(pdf), c.printed);
    }
}

} // namespace
