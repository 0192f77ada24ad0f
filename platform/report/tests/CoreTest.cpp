// Template model and file format: canonical round trip, unknown parts kept in place,
// errors with line and column, field renaming, kind replacement, format upgrades,
// display formats.
#include "platform/report/Error.h"
#include "platform/report/io/FormatUpgrade.h"
#include "platform/report/layout/ValueFormat.h"
#include "platform/report/model/Template.h"
#include "platform/report/testing/ReportFixtures.h"

#include "testing/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace report;
using report::fixtures::dataFile;

namespace {

// EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value. After
// a failed open the result is empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// the lines of b that differ from a (same line count expected)
QStringList changedLines(const QByteArray& a, const QByteArray& b)
{
    // Lines are compared by position, not aligned: one inserted line would make the following ones
    // differ too. A changed line count therefore returns a single message, which no expected list
    // of lines equals. Indentation is trimmed from the result, so a change in indentation alone
    // still shows up as a changed line.
    const QStringList la = QString::fromUtf8(a).split(QLatin1Char('\n'));
    const QStringList lb = QString::fromUtf8(b).split(QLatin1Char('\n'));
    QStringList out;
    if (la.size() != lb.size())
        return { QStringLiteral("line count %1 -> %2").arg(la.size()).arg(lb.size()) };
    for (qsizetype i = 0; i < la.size(); ++i)
        if (la[i] != lb[i])
            out.append(lb[i].trimmed());
    return out;
}

} // namespace

TEST(TemplateFormat, FixturesRoundTripByteIdentically)
{
    // Comes first because the list starts with a template read from the ":/" resource path.
    ensureResources();
    QStringList files { QStringLiteral(":/report/builtin/NoData.rtm") };
    QDirIterator it(dataFile(QString()), { QStringLiteral("*.rtm") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Guards against a wrong data folder: without files the loop would check next to nothing and
    // still pass. The minimum is the built-in template plus six fixtures.
    ASSERT_GE(files.size(), 7);
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        const QByteArray original = readAll(f);
        const Template t = Template::load(f);
        // Both sides are turned into std::string so that a failure prints readable text. The clone
        // has to write the same bytes, so it must carry over all that the file held.
        EXPECT_EQ(t.toXml().toStdString(), original.toStdString());
        EXPECT_EQ(t.clone().toXml(), original);
    }
}

// Makes three edits, a geometry, a new attribute and a parameter, and expects just two changed
// lines, because the first two edits meet in one element. Every other line, with its unknown
// elements and attributes, must stay as it was.
TEST(TemplateFormat, UnknownElementsAndAttributesSurviveEditsInPlace)
{
    const QByteArray original = readAll(dataFile("unknown.rtm"));
    Template t = Template::fromXml(original, QStringLiteral("unknown.rtm"));

    Component* pos = t.findByName(QStringLiteral("Pos"));
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->attr(QStringLiteral("hint")), QStringLiteral("Position"));
    // Reading resolves the entities; writing has to put &lt; and &quot; back, as the expected line
    // below shows.
    EXPECT_EQ(pos->attr(QStringLiteral("tooltip")), QStringLiteral("a < b \"c\""));
    pos->setGeometryMm(QRectF(0, 0, 9.5, 5));
    // a new attribute goes to its canonical place; unknown ones stay behind the known one they followed
    pos->setAttr(QStringLiteral("align"), QStringLiteral("right"));
    t.setParameter(QStringLiteral("Sortierfeld"), QStringLiteral("P_ARTNO"));

    EXPECT_EQ(changedLines(original, t.toXml()).join("\n").toStdString(),
        (QStringList { QStringLiteral("<parameter name=\"Sortierfeld\">P_ARTNO</parameter>"),
             QStringLiteral(
                 "<text name=\"Pos\" x=\"0\" y=\"0\" w=\"9.5\" h=\"5\" field=\"P_POSID\" format=\"00\" "
                 "hint=\"Position\" font=\"Arial,9\" tooltip=\"a &lt; b &quot;c&quot;\" align=\"right\"/>") })
            .join("\n")
            .toStdString());

    // what the model reads from the rest
    EXPECT_EQ(t.pageSetup().paper, QStringLiteral("A5"));
    EXPECT_TRUE(t.pageSetup().landscape);
    // A5 is 148 x 210 mm, so in landscape the long side becomes the width.
    EXPECT_DOUBLE_EQ(t.pageSetup().pageSize().width(), 210.0);
    EXPECT_EQ(t.pageSetup().copies, 2);
    EXPECT_EQ(t.variables().size(), 1u);
    EXPECT_EQ(t.bands().size(), 1u);
    EXPECT_EQ(t.bands()[0]->components().size(), 3u); // the barcode is no component of ours
    EXPECT_NE(t.findByName(QStringLiteral("Umsatz")), nullptr);
}

TEST(TemplateFormat, BrokenFilesNameLineAndColumn)
{
    struct Case
    {
        const char* name;
        QByteArray xml;
        int line, column;
        const char* message; // part of the German message
    };
    const Case cases[] = {
        { "unclosed band", "<?xml version=\"1.0\"?>\n<report format=\"1\">\n  <band kind=\"detail\">\n</report>\n", 4,
            9, "kein wohlgeformtes XML" },
        { "broken attribute", "<report>\n  <page paper=A4/>\n</report>\n", 2, 15, "kein wohlgeformtes XML" },
        { "ends early", "<report>\n  <band kind=\"detail\" height=\"5\">\n", 3, 0, "endet vorzeitig" },
        { "external entity",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE report [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
            "<report>&x;</report>\n",
            2, 59, "Dokumenttypdefinition" },
        { "no report", "<?xml version=\"1.0\"?>\n<html/>\n", 2, 7, "keine Berichtsvorlage" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Template::fromXml(c.xml, QStringLiteral("kaputt.rtm"));
            // Reached only when fromXml throws nothing; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.file(), QStringLiteral("kaputt.rtm"));
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.column(), c.column);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
            EXPECT_TRUE(
                e.text().startsWith(QStringLiteral("kaputt.rtm: Zeile %1, Spalte %2: ").arg(c.line).arg(c.column)));
        }
    }
    // A file that can't be opened raises the same Error type as a malformed one.
    EXPECT_THROW(Template::load(QStringLiteral("/nonexistent/x.rtm")), Error);
}

// Works on copies in a temporary folder, as the templates are saved in place. The original bytes
// are kept by relative path for the comparison at the end.
TEST(TemplateFormat, RenameFieldRewritesOnlyFilesAndAttributesUsingIt)
{
    testing_support::TempDir tmp;
    const QString root = QString::fromStdString(tmp.str());
    QMap<QString, QByteArray> before;
    QDirIterator src(
        dataFile(QStringLiteral("rename")), { QStringLiteral("*.rtm") }, QDir::Files, QDirIterator::Subdirectories);
    while (src.hasNext()) {
        const QString f = src.next();
        const QString rel = QDir(dataFile(QStringLiteral("rename"))).relativeFilePath(f);
        // QFile::copy doesn't create folders, so the subfolders a and b have to exist first.
        QDir().mkpath(QFileInfo(root + "/" + rel).path());
        ASSERT_TRUE(QFile::copy(f, root + "/" + rel));
        before.insert(rel, readAll(f));
    }
    ASSERT_EQ(before.size(), 2);
    // The copies are dated one hour back. A file written again would get the current time, which
    // makes an unwanted save visible even when its content is the same. setFileTime needs the file
    // to be open.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& rel : before.keys()) {
        QFile f(root + "/" + rel);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(old, QFileDevice::FileModificationTime);
    }

    // the migration: every template of the folder, saved only when it changed
    QMap<QString, int> renamed;
    QDirIterator it(root, { QStringLiteral("*.rtm") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        Template t = Template::load(f);
        // The count decides about saving: a.rtm-style files that use the field are written, and 0
        // leaves a file untouched. The first file counts 2, one for each element whose field
        // attribute names P_PRICENET.
        const int n = t.renameField(QStringLiteral("P_PRICENET"), QStringLiteral("P_PRICE"));
        renamed.insert(QDir(root).relativeFilePath(f), n);
        if (n > 0)
            t.save(f);
    }
    EXPECT_EQ(renamed.value("a/one.rtm"), 2);
    EXPECT_EQ(renamed.value("b/two.rtm"), 0);

    // The hint attribute keeps its P_PRICENET: it holds the same word but isn't a reference to a
    // field, so the renaming must not be a plain text replacement.
    EXPECT_EQ(changedLines(before["a/one.rtm"], readAll(root + "/a/one.rtm")),
        (QStringList { QStringLiteral("<text name=\"Preis\" x=\"0\" y=\"0\" w=\"30\" h=\"5\" field=\"P_PRICE\" "
                                      "format=\"#,##0.00\" align=\"right\"/>"),
            QStringLiteral(
                "<text name=\"Preis2\" x=\"0\" y=\"0\" w=\"30\" h=\"5\" field=\"P_PRICE\" hint=\"P_PRICENET\"/>") }));
    EXPECT_EQ(readAll(root + "/b/two.rtm"), before["b/two.rtm"]);
    EXPECT_EQ(QFileInfo(root + "/b/two.rtm").lastModified(), old); // not rewritten
}

TEST(TemplateFormat, MemoToRichTextKeepsEverythingButTheKind)
{
    const QByteArray original = readAll(dataFile("invoice.rtm"));
    Template t = Template::fromXml(original);
    Component* memo = t.findByName(QStringLiteral("Artikel"));
    ASSERT_NE(memo, nullptr);
    // Copied before the change, to compare the full attribute list afterwards. In the file only
    // the element name may differ, and the memo pointer is used on after the replacement.
    const auto attrs = memo->attributes();
    t.replaceKind(*memo, QStringLiteral("richtext"));
    EXPECT_EQ(memo->kind(), ComponentKind::RichText);
    EXPECT_EQ(memo->attributes(), attrs);
    EXPECT_TRUE(memo->stretch);
    EXPECT_EQ(memo->rectMm(), QRectF(10, 0, 110, 5));
    EXPECT_EQ(changedLines(original, t.toXml()),
        QStringList { QStringLiteral(
            "<richtext name=\"Artikel\" x=\"10\" y=\"0\" w=\"110\" h=\"5\" field=\"P_ARTDESCR\" stretch=\"true\"/>") });
    // An unknown kind is refused with an Error.
    EXPECT_THROW(t.replaceKind(*memo, QStringLiteral("hologram")), Error);
}

TEST(TemplateModel, BlankTemplateBuiltInCodeSavesAndLoads)
{
    PageSetup ps;
    ps.landscape = true;
    // QMarginsF takes left, top, right, bottom, while the file lists top, right, bottom, left. So
    // 20, 10, 10, 15 is written as "10 10 15 20"; mixing up the two orders would move the print
    // area.
    ps.margins = QMarginsF(20, 10, 10, 15);
    Template t = Template::blank(ps);
    t.root().setAttr(QStringLiteral("name"), QStringLiteral("Deckblatt"));
    Band& title = t.addBand(BandKind::Title, 40);
    Component& l
        = Template::addComponent(title, ComponentKind::Label, QStringLiteral("Ueberschrift"), QRectF(0, 0, 100, 8));
    l.setText(QStringLiteral("Begleitzettel \"Lastschriften\" & Co"));
    l.setFont(FontSpec::parse(QStringLiteral("Arial,14,bold")));
    t.setParameter(QStringLiteral("Art"), QStringLiteral("DTAUS"));

    testing_support::TempDir tmp;
    const QString path = QString::fromStdString((tmp / "deckblatt.rtm").string());
    t.save(path);
    const QByteArray bytes = readAll(path);
    // The exact bytes fix the canonical form: page, then parameters, then bands, although the
    // parameter was set last. Quotes and ampersands in the label are escaped, and loading the file
    // must give the plain text back.
    EXPECT_EQ(bytes.toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<report format=\"1\" name=\"Deckblatt\">\n"
        "  <page paper=\"A4\" orientation=\"landscape\" margins=\"10 10 15 20\" copies=\"1\"/>\n"
        "  <parameter name=\"Art\">DTAUS</parameter>\n"
        "  <band kind=\"title\" height=\"40\">\n"
        "    <label name=\"Ueberschrift\" x=\"0\" y=\"0\" w=\"100\" h=\"8\" text=\"Begleitzettel "
        "&quot;Lastschriften&quot; "
        "&amp; Co\" font=\"Arial,14,bold\"/>\n"
        "  </band>\n"
        "</report>\n");
    const Template back = Template::load(path);
    EXPECT_EQ(back.toXml(), bytes);
    EXPECT_EQ(
        back.findByName(QStringLiteral("Ueberschrift"))->text, QStringLiteral("Begleitzettel \"Lastschriften\" & Co"));
    EXPECT_EQ(back.pageSetup().margins, QMarginsF(20, 10, 10, 15));
    EXPECT_EQ(back.parameter(QStringLiteral("Art")), QStringLiteral("DTAUS"));
    EXPECT_FALSE(back.hasPageStyle());

    // the built-in no-data page
    const Template noData = Template::noDataPage();
    // The null check is an EXPECT, so the test goes on to the next line in either case.
    EXPECT_NE(noData.findByName(QStringLiteral("Kopf")), nullptr);
    EXPECT_EQ(noData.findByName(QStringLiteral("Kopf"))->text, QStringLiteral("Keine Daten vorhanden..."));
}

TEST(TemplateModel, SaveIntoUnwritablePlaceThrows)
{
    const Template t = Template::load(dataFile("list.rtm"));
    // Two ways to fail: a folder that doesn't exist, and /proc, which exists on Linux but takes no
    // new files, whatever the user's rights.
    EXPECT_THROW(t.save(QStringLiteral("/nonexistent/folder/x.rtm")), Error);
    EXPECT_THROW(t.save(QStringLiteral("/proc/x.rtm")), Error);
}

TEST(TemplateModel, FormatUpgradeRunsTheStepsFromTheFilesFormat)
{
    // Step 0 turns a format 0 template into format 1. It runs inside fromXml, before the caller
    // gets the template, so the typed field already reads NEW and the root shows the new format
    // number.
    FormatUpgrade::setStep(0, [](Template& t) {
        for (Component* c : t.components())
            if (c->attr(QStringLiteral("field")) == QLatin1String("OLD"))
                c->setAttr(QStringLiteral("field"), QStringLiteral("NEW"));
    });
    const Template t = Template::fromXml("<report format=\"0\"><band kind=\"detail\" height=\"5\">"
                                         "<text name=\"a\" field=\"OLD\"/></band></report>");
    // Steps are registered for the whole process, so this one is taken out again before other
    // templates are loaded.
    FormatUpgrade::removeStep(0);
    EXPECT_EQ(t.root().attr(QStringLiteral("format")), QStringLiteral("1"));
    EXPECT_EQ(t.findByName(QStringLiteral("a"))->field, QStringLiteral("NEW"));
    // a newer format loads as it is
    const Template newer = Template::fromXml("<report format=\"7\"/>");
    EXPECT_EQ(newer.root().attr(QStringLiteral("format")), QStringLiteral("7"));
}

TEST(ValueFormat, DisplayFormats)
{
    struct Case
    {
        QVariant value;
        const char* format;
        const char* expected;
    };
    // A format can have sections for positive, negative and zero values, separated by semicolons:
    // -5 takes the second and prints "(5,00)" without a minus sign, 0 takes the third. Percent
    // multiplies by 100, so 0.125 becomes 12,5%. The letters mm mean the month in a date but the
    // minutes in hh:mm:ss. Text ignores a number format, and a null value prints as nothing.
    const Case cases[] = {
        { 1234567.891, "#,##0.00", "1.234.567,89" },
        { -1234.5, "#,##0.00", "-1.234,50" },
        { 0.0, "#,##0.00", "0,00" },
        { 0.004, "#,##0.00", "0,00" },
        { 0.125, "0.0%", "12,5%" },
        { 7, "00", "07" },
        { 3, "00000", "00003" },
        { 12.5, "#,##0.00 \"€\"", "12,50 €" },
        { -5.0, "#,##0.00;(#,##0.00);\"-\"", "(5,00)" },
        { 0.0, "#,##0.00;(#,##0.00);\"-\"", "-" },
        { 2.5, "", "2,5" },
        { 42, "", "42" },
        { QDate(2026, 3, 5), "dd.mm.yyyy", "05.03.2026" },
        { QDate(2026, 3, 5), "MMMM", "März" },
        { QDate(2026, 3, 5), "d. mmmm yyyy", "5. März 2026" },
        { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)), "hh:mm:ss", "14:07:09" },
        { QDate(2026, 12, 14), "", "14.12.2026" },
        { QString("Text"), "#,##0.00", "Text" },
        { QVariant(), "#,##0.00", "" },
    };
    // Format and expected text are UTF-8 literals because of "€" and "März", hence fromUtf8 here
    // and the comparison as std::string.
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(c.value, QString::fromUtf8(c.format)).toStdString(), c.expected)
            << c.value.toString().toStdString() << " / " << c.format;
}
