/*
 * Supplies the report tests with fixed data and with helpers for checking results. The row
 * builders fill pipelines by formula, and the report functions pair such rows with a template from
 * the data folder, so each call works on newly built rows. The checking helpers compare text with
 * stored files or rewrite them, and run command line tools such as pdfinfo, turning a failed run
 * into a failure of the current test. Environment variables choose the output folder and the
 * rewrite mode.
 */
#include "platform/report/testing/ReportFixtures.h"

#include "testing/TempDir.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace report::fixtures {

QString dataFile(const QString& name)
{
    return QString::fromStdString((testing_support::sourceDir() / "platform/report/tests/data").string())
        + QLatin1Char('/') + name;
}

QString outputDir()
{
    // The lambda runs on the first call only, so VELMARO_TEST_OUTPUT must be set before that.
    // Without it the folder lies below the directory the tests were started in.
    static const QString dir = [] {
        QString d = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
        if (d.isEmpty())
            d = QDir::currentPath() + QStringLiteral("/test-output/report");
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

// In update mode nothing is compared: the stored file is replaced by the actual text. The ASSERT
// macros leave just this function, so the calling test goes on even when the file can't be opened.
void expectGolden(const QString& name, const QString& actual)
{
    const QString path = dataFile(QStringLiteral("golden/") + name);
    if (qEnvironmentVariableIsSet("VELMARO_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual.toUtf8());
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(QString::fromUtf8(f.readAll()).toStdString(), actual.toStdString()) << name.toStdString();
}

// A program that can't be started or is still running after 60 seconds makes waitForFinished
// return false and is reported like a nonzero exit code. The caller then gets an empty string and
// continues.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(60000);
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    if (!finished || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << errors.toStdString();
        return QString();
    }
    // a damaged file (e.g. cross-reference offsets) is read with complaints
    EXPECT_FALSE(errors.contains("Error")) << program.toStdString() << ": " << errors.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString info(const QString& pdf, const QString& key)
{
    // Multiline mode lets ^ and $ match at every line of the output, so the key may stand on any
    // of them. The key becomes part of the pattern, so regex characters in it keep their special
    // meaning. A missing key yields an empty string.
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(key), QRegularExpression::MultilineOption);
    return re.match(run("pdfinfo", { pdf })).captured(1).trimmed();
}

// Values follow from the row number i, which starts at 1: row 1 is in Hamburg (1 % 6 = 1), row 6
// in Berlin, and rows 3, 6, 9 and so on have AKTIV false.
std::shared_ptr<RowSetPipeline> customers(int rows)
{
    static const char* const towns[] = { "Berlin", "Hamburg", "München", "Köln", "Frankfurt am Main", "Stuttgart" };
    auto p = std::make_shared<RowSetPipeline>(QStringLiteral("Daten"),
        QList<FieldDef> {
            { QStringLiteral("KUNDENNR"), FieldType::Integer },
            { QStringLiteral("NAME"), FieldType::String, 60, QStringLiteral("Name") },
            { QStringLiteral("ORT"), FieldType::String, 40 },
            { QStringLiteral("UMSATZ"), FieldType::Float, 0, QString(), QStringLiteral("#,##0.00") },
            { QStringLiteral("AKTIV"), FieldType::Bool },
            { QStringLiteral("SUMME"), FieldType::Float },
        });
    // SUMME carries the total over all rows in every row, so it has to be known before the first
    // row is added. For 100 rows it is 5050 * 123.45 = 623422.5.
    double sum = 0;
    for (int i = 1; i <= rows; ++i)
        sum += i * 123.45;
    for (int i = 1; i <= rows; ++i)
        p->addRow({ i, QStringLiteral("Kunde %1 GmbH & Co. KG").arg(i), QString::fromUtf8(towns[i % 6]), i * 123.45,
            i % 3 != 0, sum });
    return p;
}

// A flat record: the M_ fields repeat the same invoice head on every row, while the P_ fields
// change with the position. With 0 positions there is no row and so no head either.
std::shared_ptr<RowSetPipeline> invoiceRecord(int positions)
{
    auto p = std::make_shared<RowSetPipeline>(QStringLiteral("Krel"),
        QList<FieldDef> {
            { QStringLiteral("M_ID"), FieldType::String, 20, QString(), QString(), Qt::AlignLeft,
                QStringLiteral("Kopfdaten") },
            { QStringLiteral("M_DATE"), FieldType::Date, 0, QString(), QString(), Qt::AlignLeft,
                QStringLiteral("Kopfdaten") },
            { QStringLiteral("M_ADDRESSCOMPLETE"), FieldType::Memo, 0, QString(), QString(), Qt::AlignLeft,
                QStringLiteral("Kopfdaten") },
            { QStringLiteral("M_TOTALGROSS"), FieldType::Float, 0, QString(), QString(), Qt::AlignRight,
                QStringLiteral("Kopfdaten") },
            { QStringLiteral("M_EMPLOYEE_SIGNATURE"), FieldType::Picture, 0, QString(), QString(), Qt::AlignLeft,
                QStringLiteral("Kopfdaten") },
            { QStringLiteral("P_POSID"), FieldType::Integer, 0, QString(), QString(), Qt::AlignLeft,
                QStringLiteral("Positionen") },
            { QStringLiteral("P_ARTDESCR"), FieldType::Memo, 0, QString(), QString(), Qt::AlignLeft,
                QStringLiteral("Positionen") },
            { QStringLiteral("P_TOTAL"), FieldType::Float, 0, QString(), QString(), Qt::AlignRight,
                QStringLiteral("Positionen") },
        });
    // Summed up front because each row carries it; 25 positions give 325 * 10.5 = 3412.5.
    double total = 0;
    for (int i = 1; i <= positions; ++i)
        total += i * 10.5;
    const QString address
        = QStringLiteral("Muster & Söhne GmbH\nFrau Erika Mustermann\nHauptstraße 12\n\n12345 Musterstadt");
    const QByteArray signature = logoPng(160, 48);
    for (int i = 1; i <= positions; ++i) {
        QString descr = QStringLiteral("Artikel %1").arg(i);
        // Long texts go to positions 3, 17 and 24 of 25. Position 10 meets the condition too, but
        // its text is replaced below.
        if (i % 7 == 3)
            descr += QStringLiteral(" mit einer längeren Beschreibung, die über mehrere Zeilen umbricht, weil sie "
                                    "breiter ist als die Spalte der Artikelbezeichnung auf der Rechnung");
        if (i == 10) // a description stored as rich text prints as its plain text
            descr = QStringLiteral(
                "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Zubeh\\'f6r\\par Zweite Zeile}");
        p->addRow(
            { QStringLiteral("RE-2026-0042"), QDate(2026, 12, 14), address, total, signature, i, descr, i * 10.5 });
    }
    return p;
}

std::shared_ptr<RowSetPipeline> salesByCategory()
{
    auto p = std::make_shared<RowSetPipeline>(QStringLiteral("Daten"),
        QList<FieldDef> {
            { QStringLiteral("KATEGORIE"), FieldType::String },
            { QStringLiteral("ARTIKEL"), FieldType::String },
            { QStringLiteral("MENGE"), FieldType::Integer },
            { QStringLiteral("BETRAG"), FieldType::Float },
            { QStringLiteral("KATSUMME"), FieldType::Float },
        });
    static const char* const cats[] = { "Bürobedarf", "Elektronik", "Möbel", "Software", "Zubehör" };
    // Rows of one category follow each other, and each carries its category's total in KATSUMME.
    // The articles 1 to 12 add up to 78, so the first category has 78 * 1 * 9.99 = 779.22 and the
    // fifth five times that.
    for (int c = 0; c < 5; ++c) {
        double sum = 0;
        for (int a = 1; a <= 12; ++a)
            sum += a * (c + 1) * 9.99;
        for (int a = 1; a <= 12; ++a)
            p->addRow(
                { QString::fromUtf8(cats[c]), QStringLiteral("%1 Artikel %2").arg(QString::fromUtf8(cats[c])).arg(a),
                    a * (c + 1), a * (c + 1) * 9.99, sum });
    }
    return p;
}

Report listReport(int rows)
{
    return Report(Template::load(dataFile("list.rtm")), { customers(rows) });
}
Report invoiceReport(int positions)
{
    return Report(Template::load(dataFile("invoice.rtm")), { invoiceRecord(positions) });
}
Report groupedReport()
{
    return Report(Template::load(dataFile("grouped.rtm")), { salesByCategory() });
}

QByteArray logoPng(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // The frame gets thicker with the width, but never thinner than 2 pixels: 160 wide gives 4. It
    // is drawn before the brush is set, so its inside stays white.
    p.setPen(QPen(QColor(0, 60, 160), std::max(2, w / 40)));
    p.drawRect(QRect(2, 2, w - 5, h - 5));
    p.setBrush(QColor(200, 30, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(w / 2, h / 2), h / 3, h / 3);
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace report::fixtures
