// The cell workbook: column letters, a workbook written by an outside writer (openpyxl) read
// with its values, bold and font colours, changed and written back, then read by openpyxl again.
#include "platform/desktop/CellWorkbook.h"

#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The script goes in through -c, so args start at sys.argv[1]. Its standard output is the result.
// A timeout or a non-zero exit code is recorded as a test failure with the script's error output,
// but the call still returns, so the caller goes on with whatever was printed.
QByteArray python(const char* script, const QStringList& args)
{
    QProcess p;
    // the system's interpreter, which has the Debian package of the reader
    p.start(QStringLiteral("/usr/bin/python3"), QStringList { QStringLiteral("-c"), QString::fromUtf8(script) } + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The cells sit where the first test looks for them: E3 is row 3, column 5 and S3 is row 3, column
// 19. F3 becomes an error cell because openpyxl recognises the text #DIV/0!. The colour is ARGB,
// so FFFF0000 is opaque red.
const char* kSchreiber = R"(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
wb.active.title = "Hinweise"
ws = wb.create_sheet("Importdaten")
ws["A1"] = "Allgemein"
ws["D2"] = "Titel"
ws["E3"] = "Müller & Söhne"
ws["S3"] = 0.1
ws["A4"] = 1002
ws["F3"] = "#DIV/0!"
ws["E4"] = "Zeile\nzwei"
ws["E4"].font = Font(bold=True, color="FFFF0000")
ws.column_dimensions["E"].width = 30
wb.save(sys.argv[1])
)";

// Prints a map from address to [value, bold, ARGB colour or null]. Cells without a value are
// listed too when they carry bold or a font colour, which is how the coloured but empty CE3 can be
// checked. The isinstance test is needed because openpyxl gives no string in rgb for colours that
// are not set as RGB, such as theme colours, and json could not write that.
const char* kLeser = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Importdaten"]
out = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is not None or c.font.b or c.font.color is not None:
            out[c.coordinate] = [c.value, bool(c.font.b), c.font.color.rgb if c.font.color is not None and isinstance(c.font.color.rgb, str) else None]
print(json.dumps(out))
)";

// xlwt counts rows and columns from 0, so write(2, 18, ...) fills S3 and write(3, 0, ...) fills
// A4. The values match those of the .xlsx writer, without fonts and widths.
const char* kXlsSchreiber = R"(
import sys, xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet("Importdaten")
ws.write(0, 0, "Allgemein")
ws.write(1, 3, "Titel")
ws.write(2, 4, "Müller & Söhne")
ws.write(2, 18, 0.1)
ws.write(3, 0, 1002)
wb.save(sys.argv[1])
)";

TEST(CellWorkbookTest, ColumnLettersAndAddresses)
{
    // Letters count in base 26 without a zero digit, so the pairs sit on the carries: 26 is Z and
    // 27 is AA, 52 is AZ and 53 is BA, 702 (26 * 26 + 26) is ZZ and 703 is AAA. CD is 3 * 26 + 4 =
    // 82. Each pair is checked in both directions.
    const struct
    {
        int column;
        const char* letters;
    } faelle[] = { { 1, "A" }, { 26, "Z" }, { 27, "AA" }, { 52, "AZ" }, { 53, "BA" }, { 82, "CD" }, { 83, "CE" },
        { 702, "ZZ" }, { 703, "AAA" } };
    for (const auto& f : faelle) {
        EXPECT_EQ(desktop::columnLetters(f.column), QLatin1String(f.letters));
        EXPECT_EQ(desktop::columnNumber(QLatin1String(f.letters)), f.column);
    }
    // Columns start at 1; 0 has no letters and gives an empty string.
    EXPECT_EQ(desktop::columnLetters(0), QString());
    int r = 0, c = 0;
    ASSERT_TRUE(desktop::parseCellAddress(QStringLiteral("CD1"), r, c));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 82);
    // Rejected in turn: nothing at all, no letters, no row, row 0 (rows start at 1), a letter
    // outside A to Z, and a sign before the row.
    for (const char* falsch : { "", "12", "A", "A0", "Ä3", "A-1" })
        EXPECT_FALSE(desktop::parseCellAddress(QString::fromUtf8(falsch), r, c)) << falsch;
}

TEST(CellWorkbookTest, ReadsAnOutsideWorkbookAndWritesItBack)
{
    testing_support::TempDir dir("cellwb");
    const QString quelle = QString::fromStdString((dir.path() / "fremd.xlsx").string());
    python(kSchreiber, { quelle });

    desktop::CellWorkbook wb;
    QString fehler;
    ASSERT_TRUE(wb.load(quelle, &fehler)) << fehler.toStdString();
    EXPECT_EQ(wb.sheetNames(), QStringList({ QStringLiteral("Hinweise"), QStringLiteral("Importdaten") }));
    desktop::CellSheet* s = wb.sheet(QStringLiteral("Importdaten"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->text(QStringLiteral("A1")), QStringLiteral("Allgemein"));
    EXPECT_EQ(s->text(QStringLiteral("E3")), QStringLiteral("Müller & Söhne"));
    EXPECT_DOUBLE_EQ(s->value(QStringLiteral("S3")).toDouble(), 0.1);
    // A whole number must show without a decimal part, although the cell holds a number and not
    // text.
    EXPECT_EQ(s->text(QStringLiteral("A4")), QStringLiteral("1002"));
    EXPECT_EQ(s->text(QStringLiteral("E4")), QStringLiteral("Zeile\nzwei"));
    // cell() takes the row first and then the column, both from 1, so (4, 5) is E4. The neighbour
    // (3, 5), E3, has no font of its own and must not pick up the bold.
    EXPECT_TRUE(s->cell(4, 5).bold);
    EXPECT_EQ(s->cell(4, 5).fontColor, qRgb(255, 0, 0));
    EXPECT_FALSE(s->cell(3, 5).bold);
    EXPECT_TRUE(s->isEmpty(5, 5));
    // F3 counts as an error, yet its text stays readable. E3 is the counter-check that ordinary
    // text is not taken for one.
    EXPECT_TRUE(s->isError(3, 6));
    EXPECT_EQ(s->text(3, 6), QStringLiteral("#DIV/0!"));
    EXPECT_FALSE(s->isError(3, 5));
    EXPECT_DOUBLE_EQ(s->columnWidths().value(5), 30);

    s->setValue(QStringLiteral("CD1"), QStringLiteral("bislang keine Datenbankänderungen!"));
    // The range is row 3, columns 1 to 83, so it ends at CE. Most of these cells hold no value; E3
    // (with text) and CE3 (without) are read back below to show that both kinds keep the colour.
    s->setFontColor(3, 1, 83, qRgb(0, 128, 0));
    // S3 lies inside the coloured range, so bold is added to a cell that already has a changed
    // font, and its 0.1 has to survive both changes.
    s->setBold(3, 19);
    s->setValue(5, 2, QVariant());
    // kept for a look with an outside reader (unzip -t, a spreadsheet program)
    const QString ziel = QString::fromStdString(testing_support::TestOutputFile("desktop", "CellWorkbook-zurück.xlsx"));
    ASSERT_TRUE(wb.save(ziel));

    const QJsonObject zellen = QJsonDocument::fromJson(python(kLeser, { ziel })).object();
    // An address that is not in the reader's output gives an empty array, whose at() yields an
    // undefined value. A lost cell therefore shows up as a failed comparison and not as a crash.
    auto zelle = [&](const char* a) { return zellen.value(QLatin1String(a)).toArray(); };
    EXPECT_EQ(zelle("CD1").at(0).toString(), QStringLiteral("bislang keine Datenbankänderungen!"));
    // The reader reports alpha first: qRgb(0, 128, 0) comes back as FF, 00, 80, 00.
    EXPECT_EQ(zelle("E3").at(2).toString(), QStringLiteral("FF008000"));
    EXPECT_EQ(zelle("CE3").at(2).toString(), QStringLiteral("FF008000"));
    EXPECT_TRUE(zelle("S3").at(1).toBool());
    EXPECT_DOUBLE_EQ(zelle("S3").at(0).toDouble(), 0.1);
    // E4 was not touched after loading, so its line break, bold and red must come through load and
    // save unchanged.
    EXPECT_EQ(zelle("E4").at(0).toString(), QStringLiteral("Zeile\nzwei"));
    EXPECT_TRUE(zelle("E4").at(1).toBool());
    EXPECT_EQ(zelle("E4").at(2).toString(), QStringLiteral("FFFF0000"));
    EXPECT_EQ(zelle("A4").at(0).toInt(), 1002);

    // One object is used for all the failing loads. This first call also leaves out the error
    // pointer, which is optional.
    desktop::CellWorkbook kaputt;
    EXPECT_FALSE(kaputt.load(QString::fromStdString((dir.path() / "fehlt.xlsx").string())));
    // a workbook cut short, and a file that only begins like a zip, are no workbooks
    QFile f(quelle);
    // The source file still holds the outside writer's bytes, since the changed workbook was saved
    // under another name.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray ganz = f.readAll();
    f.close();
    // A zip keeps its directory at the end, so the first half of the file has entries but no
    // directory. The second content has just the four signature bytes followed by text.
    for (const QByteArray& inhalt : { ganz.left(ganz.size() / 2), QByteArray("PK\x03\x04 kein Archiv") }) {
        const QString pfad = QString::fromStdString((dir.path() / "kaputt.xlsx").string());
        QFile k(pfad);
        ASSERT_TRUE(k.open(QIODevice::WriteOnly | QIODevice::Truncate));
        k.write(inhalt);
        k.close();
        QString grund;
        EXPECT_FALSE(kaputt.load(pfad, &grund)) << inhalt.size();
        EXPECT_FALSE(grund.isEmpty());
    }
}

// What generators that do not calculate write: a formula without its value, number formats
// that change the shown text (a date, a postcode with leading zeros) and cells or rows
// without their optional address. The formats survive writing back (read by openpyxl).
TEST(CellWorkbookTest, FormulasWithoutValueFormatsAndCellsWithoutAddress)
{
    // openpyxl always writes addresses, so the script saves to a .tmp file first and copies the
    // archive entry by entry, stripping them from the sheet's XML. D3 keeps its address: a reader
    // has to count A3 and B3 on from the start of the row and then jump to column 4, leaving C3
    // empty. Rows 3 and 4 must be numbered from the row before them.
    const char* schreiber = R"(
import sys, re, shutil, zipfile, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Importdaten"
ws["A1"] = 5
ws["B1"] = "=A1*2"
ws["A2"] = datetime.date(2024, 1, 15)
ws["B2"] = 1067
ws["B2"].number_format = "00000"
ws["C2"] = 0.05
ws["C2"].number_format = "0%"
ws["D2"] = 12.5
ws["D2"].number_format = '#,##0.00 "EUR"'
ws["A3"] = "ohne Adresse"
ws["B3"] = "zweite"
ws["D3"] = "vierte"
ws["A4"] = "Zeile ohne Nummer"
wb.save(sys.argv[1] + ".tmp")
# the optional addresses left out: of A3 and B3, and of the rows 3 and 4
with zipfile.ZipFile(sys.argv[1] + ".tmp") as z, zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for item in z.infolist():
        data = z.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            text = data.decode()
            for cell in ("A3", "B3", "A4"):
                text = text.replace('<c r="%s"' % cell, "<c")
            text = re.sub(r'<row r="[34]"', "<row", text)
            data = text.encode()
        out.writestr(item, data)
)";
    testing_support::TempDir dir("cellwb");
    const QString quelle = QString::fromStdString((dir.path() / "generator.xlsx").string());
    python(schreiber, { quelle });

    desktop::CellWorkbook wb;
    QString fehler;
    ASSERT_TRUE(wb.load(quelle, &fehler)) << fehler.toStdString();
    desktop::CellSheet* s = wb.sheet(QStringLiteral("Importdaten"));
    ASSERT_NE(s, nullptr);
    // B1 holds =A1*2, and openpyxl stores no result with it. The cell counts as empty and is still
    // told apart from a plain value such as A1.
    EXPECT_TRUE(s->isFormulaWithoutValue(1, 2));
    EXPECT_TRUE(s->isEmpty(1, 2));
    EXPECT_FALSE(s->isFormulaWithoutValue(1, 1));
    // Only some formats change the shown text: the date appears as day.month.year and 1067 under
    // 00000 becomes 01067, while the percent and currency formats leave 0.05 and 12.5 as plain
    // numbers. C3 is empty because D3 carries its own address.
    const struct
    {
        const char* adresse;
        const char* text;
    } gezeigt[] = { { "A1", "5" }, { "A2", "15.01.2024" }, { "B2", "01067" }, { "C2", "0.05" }, { "D2", "12.5" },
        { "A3", "ohne Adresse" }, { "B3", "zweite" }, { "C3", "" }, { "D3", "vierte" }, { "A4", "Zeile ohne Nummer" } };
    for (const auto& g : gezeigt)
        EXPECT_EQ(s->text(QString::fromLatin1(g.adresse)), QString::fromUtf8(g.text)) << g.adresse;
    // The leading zero belongs to the text only; the value stays the number 1067.
    EXPECT_DOUBLE_EQ(s->value(QStringLiteral("B2")).toDouble(), 1067);

    const QString ziel = QString::fromStdString((dir.path() / "zurück.xlsx").string());
    ASSERT_TRUE(wb.save(ziel));
    const char* leser = R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Importdaten"]
print(ws["A2"].is_date, ws["A2"].value.date(), ws["B2"].number_format, ws["B2"].value, ws["C2"].number_format)
)";
    // Python's print joins the five results with blanks, so a single string checks the date type,
    // the date, both formats and the number; trimmed() removes the line end.
    EXPECT_EQ(QString::fromUtf8(python(leser, { ziel })).trimmed(), QStringLiteral("True 2024-01-15 00000 1067 0%"));
    desktop::CellWorkbook wieder;
    ASSERT_TRUE(wieder.load(ziel));
    // The saved file is loaded once more with the program's own reader, so what it writes must
    // also give the same shown text there.
    EXPECT_EQ(wieder.sheet(QStringLiteral("Importdaten"))->text(QStringLiteral("B2")), QStringLiteral("01067"));
}

TEST(CellWorkbookTest, ReadsTheValuesOfALegacyWorkbook)
{
    testing_support::TempDir dir("cellxls");
    const QString quelle = QString::fromStdString((dir.path() / "alt.xls").string());
    python(kXlsSchreiber, { quelle });
    // The kind of file is asserted first, so that the load below is known to start from the old
    // format.
    ASSERT_TRUE(desktop::CellWorkbook::isLegacyFile(quelle));

    desktop::CellWorkbook wb;
    QString fehler;
    ASSERT_TRUE(wb.load(quelle, &fehler)) << fehler.toStdString();
    desktop::CellSheet* s = wb.sheet(QStringLiteral("Importdaten"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->text(QStringLiteral("A1")), QStringLiteral("Allgemein"));
    EXPECT_EQ(s->text(QStringLiteral("D2")), QStringLiteral("Titel"));
    EXPECT_EQ(s->text(QStringLiteral("E3")), QStringLiteral("Müller & Söhne"));
    EXPECT_DOUBLE_EQ(s->value(QStringLiteral("S3")).toDouble(), 0.1);
    EXPECT_EQ(s->text(QStringLiteral("A4")), QStringLiteral("1002"));

    // written back it is an .xlsx file
    const QString ziel = QString::fromStdString((dir.path() / "neu.xlsx").string());
    ASSERT_TRUE(wb.save(ziel));
    EXPECT_FALSE(desktop::CellWorkbook::isLegacyFile(ziel));
    const QJsonObject zellen = QJsonDocument::fromJson(python(kLeser, { ziel })).object();
    EXPECT_EQ(zellen.value(QStringLiteral("E3")).toArray().at(0).toString(), QStringLiteral("Müller & Söhne"));
}

} // namespace
