// The spreadsheet writer, read back with an outside reader (openpyxl): captions, group
// rows, cell values with their number types, dates, the footer; a target that cannot be
// written.
#include "platform/desktop/Workbook.h"

#include "platform/ui/grid/GridExport.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// every non-empty cell as [row, column, python type name, value as text]
const char* kLeser = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = []
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            v = c.value.date().isoformat() if hasattr(c.value, 'date') else c.value
            out.append([c.row, c.column, type(c.value).__name__, str(v), bool(c.font and c.font.b)])
print(json.dumps({"title": ws.title, "cells": out}))
)";

// A failing reader is recorded as a test failure, and output that is not JSON gives a null
// document, so the callers' comparisons fail as well instead of crashing.
QJsonDocument lesen(const QString& datei)
{
    QProcess p;
    // the system's interpreter, which has the Debian package of the reader
    p.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), QString::fromUtf8(kLeser), datei });
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// The sample has one group row, two data rows and a footer over four columns. Quotes, a semicolon,
// umlauts and the euro sign are in the texts because they have to reach the file unchanged. The
// expected cells and the count of 14 further down depend on it.
ui::GridSnapshot beispiel()
{
    ui::GridSnapshot s;
    s.title = QStringLiteral("Artikel");
    s.columns = { { QStringLiteral("NAME"), QStringLiteral("Bezeichnung"), 140, Qt::AlignLeft },
        { QStringLiteral("MENGE"), QStringLiteral("Menge"), 60, Qt::AlignRight },
        { QStringLiteral("PREIS"), QStringLiteral("Preis €"), 70, Qt::AlignRight },
        { QStringLiteral("DATUM"), QStringLiteral("Datum"), 80, Qt::AlignLeft } };
    // Each row carries both the shown texts and the raw values. The two differ on purpose: 0.35 is
    // shown as 0,35, so a float in the file proves that the export took the value and not the
    // text.
    auto zeile = [](QString n, int m, double p, QDate d) {
        ui::GridSnapshot::Row r;
        r.texts = { n, QString::number(m), QString::number(p, 'f', 2).replace(u'.', u','), d.toString("dd.MM.yyyy") };
        r.values = { n, m, p, d };
        return r;
    };
    // A group row has only its caption, with no texts or values for the columns.
    ui::GridSnapshot::Row g;
    g.kind = ui::GridSnapshot::Row::Group;
    g.groupText = QStringLiteral("Ort: München (2)");
    s.rows.push_back(g);
    s.rows.push_back(zeile(QStringLiteral("Schraube \"M4\""), 12, 0.35, QDate(2026, 12, 1)));
    s.rows.push_back(zeile(QStringLiteral("Mutter; groß"), -3, 1234.5, QDate(2007, 3, 2)));
    // The entries follow the order of the columns; 9 is the sum of 12 and -3 under MENGE. The
    // empty ones must not produce cells.
    s.footer = { QString(), QStringLiteral("9"), QString(), QString() };
    return s;
}

TEST(Workbook, GitterAlsTabelleMitZahlenUndDatum)
{
    const QString datei = QString::fromStdString(testing_support::TestOutputFile("desktop", "Export.xlsx"));
    // The output folder is kept between runs, so an old file is removed first; otherwise a failed
    // export could be compared with the result of an earlier run.
    QFile::remove(datei);
    // The grid reaches the writer only through this hook, so it has to be installed before the
    // call. The assertion after it stops the test before an empty hook would be called.
    desktop::installSpreadsheetExport();
    ASSERT_TRUE(ui::hooks::exportSpreadsheet);
    ASSERT_TRUE(ui::hooks::exportSpreadsheet(beispiel(), datei));

    const QJsonDocument doc = lesen(datei);
    EXPECT_EQ(doc["title"].toString(), "Artikel");
    QStringList zellen;
    for (const QJsonValue& z : doc["cells"].toArray()) {
        const QJsonArray a = z.toArray();
        // Each cell becomes one line of row/column, Python type, value and, if bold, " fett". The
        // string comparison below then checks position, type, value and font together and shows
        // differences line by line.
        zellen << QString("%1/%2 %3 %4%5")
                      .arg(a[0].toInt())
                      .arg(a[1].toInt())
                      .arg(a[2].toString(), a[3].toString(), a[4].toBool() ? " fett" : "");
    }
    // Row 1 holds the captions, row 2 the group, rows 3 and 4 the data and row 5 the footer.
    // Captions, group and footer are bold, data is not. The footer's 9 is a string because the
    // footer has only texts, while 12 and -3 above it are numbers.
    const QStringList erwartet = {
        "1/1 str Bezeichnung fett",
        "1/2 str Menge fett",
        "1/3 str Preis € fett",
        "1/4 str Datum fett",
        "2/1 str Ort: München (2) fett",
        "3/1 str Schraube \"M4\"",
        "3/2 int 12",
        "3/3 float 0.35",
        "3/4 datetime 2026-12-01",
        "4/1 str Mutter; groß",
        "4/2 int -3",
        "4/3 float 1234.5",
        "4/4 datetime 2007-03-02",
        "5/2 str 9 fett",
    };
    EXPECT_EQ(zellen.join(u'\n').toStdString(), erwartet.join(u'\n').toStdString());
}

TEST(Workbook, NichtSchreibbaresZielLaesstNichtsZurueck)
{
    testing_support::TempDir dir;
    const QString ordner = QString::fromStdString(dir.str());
    // a missing folder, and a folder standing where the file should go
    EXPECT_FALSE(desktop::exportGridSpreadsheet(beispiel(), ordner + "/fehlt/Export.xlsx"));
    // A folder with the target's name makes the final step of writing fail, even though the folder
    // around it can be written to.
    ASSERT_TRUE(QDir().mkpath(ordner + "/Export.xlsx"));
    EXPECT_FALSE(desktop::exportGridSpreadsheet(beispiel(), ordner + "/Export.xlsx"));
    // Hidden entries are listed as well, so a temporary file left by either failed export would
    // show up. The only entry allowed is the folder made above.
    EXPECT_EQ(
        QDir(ordner).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { "Export.xlsx" });
}

TEST(Workbook, VorhandeneDateiWirdErsetzt)
{
    testing_support::TempDir dir;
    const QString datei = QString::fromStdString(dir.str()) + "/Export.xlsx";
    dir.writeFile("Export.xlsx", "alt");
    ASSERT_TRUE(desktop::exportGridSpreadsheet(beispiel(), datei));
    // 14 cells are 4 captions, 1 group caption, 2 rows of 4 values and 1 footer entry. The old
    // content "alt" is no workbook, so the reader could not have opened it.
    EXPECT_EQ(lesen(datei)["cells"].toArray().size(), 14);
}

} // namespace
