// The schema update's template steps on a fixture of the shipped tree: renamed price
// fields in quotes, orders and invoices only, letter memos turned into rich text, the
// progress window from six letters on, and the refused and empty cases. The client
// folder before and after the renaming is kept for a person to compare.
#include "velmaro/output/tests/AblageFixture.h"

#include "platform/report/model/Template.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/widgets/ProgressWindow.h"
#include "testing/TestEnv.h"
#include "velmaro/output/testing/VorlagenBaum.h"
#include "velmaro/output/uReportVorlagenLader.h"

#include <algorithm>

#include <QApplication>
#include <QDirIterator>

namespace {

using namespace output;
using ablage_test::AblageTest;
using ablage_test::lesen;

// Paired by position: P_PRICENET becomes P_PRICE, and so on. Both lists must have the same length,
// or the renaming refuses them.
const QStringList kAlt = { "P_PRICENET", "P_TOTALNET", "P_DISCOUNTNET", "P_TOTALDISCOUNTNET" };
const QStringList kNeu = { "P_PRICE", "P_TOTAL", "P_DISCOUNT", "P_TOTALDISCOUNT" };

// counts the progress windows that were shown
class FortschrittZaehler : public QObject
{
public:
    // A filter on the application sees the events of all its widgets, so windows created deep
    // inside the tested call are counted without a pointer to them.
    FortschrittZaehler() { qApp->installEventFilter(this); }
    ~FortschrittZaehler() override { qApp->removeEventFilter(this); }
    int gezeigt = 0;

protected:
    // Counts showing, not creating: a progress window that is built but stays hidden adds nothing.
    // Returning false lets every event go on to its receiver.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<ui::ProgressWindow*>(o))
            ++gezeigt;
        return false;
    }
};

void ordnerKopieren(const QString& von, const QString& nach)
{
    // The target is emptied first, because files of an earlier run would otherwise mix with the
    // new copy and be compared as well.
    QDir(nach).removeRecursively();
    QDirIterator it(von, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString datei = it.next();
        // Keeps the path below the source, such as "01/Angebot Netto.01.rtm", so that a copy can
        // later be matched with its original.
        const QString ziel = nach + QLatin1Char('/') + QDir(von).relativeFilePath(datei);
        // QFile::copy creates no folders, so the folder of the target must exist before it.
        QDir().mkpath(QFileInfo(ziel).absolutePath());
        QFile::copy(datei, ziel);
    }
}

// Each test gets a fresh tree for client 0 and may change it freely.
class MigrationTest : public AblageTest
{
protected:
    void SetUp() override
    {
        AblageTest::SetUp();
        ASSERT_TRUE(output_test::VorlagenBaumAnlegen(0));
    }

    static QString datei(TVorlagenKategorie k, const QString& name) { return VorlagenDatei(k, name); }

    // a copy of a shipped template with components bound to the given fields in the title band
    static void vorlageMitFeldern(TVorlagenKategorie k, const QString& basis, const QString& name,
        const QList<std::pair<report::ComponentKind, QString>>& felder)
    {
        // The shipped file is only read; the result is saved under another name, so the original
        // can serve as the unchanged one in a comparison.
        report::Template t = report::Template::load(datei(k, basis));
        double y = 5;
        int n = 0;
        for (const auto& [art, feld] : felder) {
            // Named in the order given, Zusatz1, Zusatz2 and so on, by which the tests find them.
            // They are 6 high and stand at 5, 13 and 21, so they do not overlap.
            report::Component& c = report::Template::addComponent(
                *t.firstBand(), art, QStringLiteral("Zusatz%1").arg(++n), QRectF(10, y, 60, 6));
            c.setAttr(QStringLiteral("field"), feld);
            c.setAttr(QStringLiteral("stretch"), QStringLiteral("true"));
            // The second component is hidden, so that a conversion has a visibility to carry over
            // that differs from the others.
            if (n == 2)
                c.setVisible(false);
            y += 8;
        }
        t.save(datei(k, name));
    }
};

TEST_F(MigrationTest, PreisfelderNurInAngebotenAuftraegenUndRechnungen)
{
    using K = TVorlagenKategorie;
    using C = report::ComponentKind;
    // Different kinds of component show that the field name decides and not the kind. M_TEXT1 is
    // not in the list and must stay.
    vorlageMitFeldern(K::Angebote, "Angebot Standard.01", "Angebot Netto.01",
        { { C::Text, "P_PRICENET" }, { C::Calc, "P_TOTALNET" }, { C::Memo, "M_TEXT1" } });
    vorlageMitFeldern(K::Auftraege, "Auftragsbestätigung Standard.01", "Auftrag Netto.01",
        { { C::Text, "P_DISCOUNTNET" }, { C::Text, "P_TOTALDISCOUNTNET" } });
    vorlageMitFeldern(K::Rechnungen, "Rechnung Standard.01", "Rechnung Netto.01",
        { { C::Text, "P_PRICENET" }, { C::Image, "P_TOTALNET" } });
    // other categories keep the old names
    vorlageMitFeldern(
        K::Lieferscheine, "Lieferschein Standard.01", "Lieferschein Netto.01", { { C::Text, "P_PRICENET" } });
    vorlageMitFeldern(K::Briefe, "Brief Standard.01", "Brief Netto.01", { { C::Text, "P_PRICENET" } });

    const QString mandant = ReportsWurzel() + QStringLiteral("0");
    const QString ausgabe = QString::fromStdString(testing_support::TestOutputDir("designer")) + "/migration";
    // Taken after the test templates are written and before the renaming, as it is the reference
    // for the comparison at the end.
    ordnerKopieren(mandant, ausgabe + "/before");

    // The success value is 1, the same as for an empty folder; lists of unequal length give 255.
    for (const char* k : { "01", "02", "04" })
        EXPECT_EQ(ReportVorlagenFelderErsetzen(QString::fromLatin1(k), kAlt, kNeu), 1) << k;
    ordnerKopieren(mandant, ausgabe + "/after");

    // no old name is left in the three categories; the new ones are there
    for (const char* ordner : { "01", "02", "04" }) {
        QDirIterator it(mandant + "/" + QLatin1String(ordner), { "*.rtm" }, QDir::Files);
        while (it.hasNext()) {
            // The pattern built from these bytes contains the attribute name and both quotes, so
            // only a complete field value counts as an old name.
            const QByteArray inhalt = lesen(it.next());
            for (const QString& alt : kAlt)
                EXPECT_FALSE(inhalt.contains(("field=\"" + alt + "\"").toUtf8())) << it.filePath().toStdString();
        }
    }
    const report::Template angebot = report::Template::load(datei(K::Angebote, "Angebot Netto.01"));
    EXPECT_EQ(angebot.findByName("Zusatz1")->field, "P_PRICE");
    EXPECT_EQ(angebot.findByName("Zusatz2")->field, "P_TOTAL");
    EXPECT_EQ(angebot.findByName("Zusatz3")->field, "M_TEXT1");
    const report::Template auftrag = report::Template::load(datei(K::Auftraege, "Auftrag Netto.01"));
    EXPECT_EQ(auftrag.findByName("Zusatz1")->field, "P_DISCOUNT");
    EXPECT_EQ(auftrag.findByName("Zusatz2")->field, "P_TOTALDISCOUNT");
    EXPECT_EQ(
        report::Template::load(datei(K::Rechnungen, "Rechnung Netto.01")).findByName("Zusatz2")->field, "P_TOTAL");

    // the untouched templates and the other categories stay byte for byte
    QDirIterator vorher(ausgabe + "/before", { "*.rtm" }, QDir::Files, QDirIterator::Subdirectories);
    int gleich = 0;
    while (vorher.hasNext()) {
        const QString v = vorher.next();
        const QString relativ = QDir(ausgabe + "/before").relativeFilePath(v);
        const bool geaendert = relativ.endsWith("Angebot Netto.01.rtm") || relativ.endsWith("Auftrag Netto.01.rtm")
            || relativ.endsWith("Rechnung Netto.01.rtm");
        // Checks both directions: the three changed templates must differ from their copy, and all
        // others must equal it.
        EXPECT_EQ(lesen(v) == lesen(mandant + "/" + relativ), !geaendert) << relativ.toStdString();
        gleich += geaendert ? 0 : 1;
    }
    // Without a lower bound the loop would also pass on an empty folder.
    EXPECT_GE(gleich, 10);
    // master copies are never touched
    EXPECT_EQ(lesen(MasterDatei(K::Angebote, "Angebot Standard.01")),
        lesen(output_test::GelieferterBaum() + "/01/Angebot Standard.01.rtm"));
}

TEST_F(MigrationTest, UngleicheListenUndLeererOrdner)
{
    {
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Die Anzahl der zu ersetzenden Felder stimmen nicht überein!"), ui::Ok);
        // mid(1) drops the first new name, which leaves four old names against three new ones.
        EXPECT_EQ(ReportVorlagenFelderErsetzen("01", kAlt, kNeu.mid(1)), 255);
    }
    // an empty category folder: nothing to do
    QDir(KategorieOrdner(TVorlagenKategorie::Angebote)).removeRecursively();
    // Created again at once, so the case is an empty folder and not a missing one.
    QDir().mkpath(KategorieOrdner(TVorlagenKategorie::Angebote));
    EXPECT_EQ(ReportVorlagenFelderErsetzen("01", kAlt, kNeu), 1);
    QDir(KategorieOrdner(TVorlagenKategorie::Briefe)).removeRecursively();
    QDir().mkpath(KategorieOrdner(TVorlagenKategorie::Briefe));
    EXPECT_EQ(ReportVorlagenBriefMemoDurchRTFErsetzen("M_TEXT2"), 1);
}

TEST_F(MigrationTest, BriefMemosWerdenRichText)
{
    using C = report::ComponentKind;
    const TVorlagenKategorie k = TVorlagenKategorie::Briefe;
    vorlageMitFeldern(k, "Brief Standard.01", "Brief Memo.01",
        { { C::Memo, "M_TEXT2" }, { C::Memo, "M_TEXT2" }, { C::Memo, "M_TEXT1" } });
    // Loaded before the conversion rewrites the file, as the old state to compare with.
    const report::Template vorher = report::Template::load(datei(k, "Brief Memo.01"));
    const QByteArray standardVorher = lesen(datei(k, "Brief Standard.01"));

    // Must exist before the call, because it counts only what is shown while it is installed.
    FortschrittZaehler fortschritt;
    EXPECT_EQ(ReportVorlagenBriefMemoDurchRTFErsetzen("M_TEXT2"), 1);
    EXPECT_EQ(fortschritt.gezeigt, 0); // two letters

    const report::Template nachher = report::Template::load(datei(k, "Brief Memo.01"));
    // Both are bound to M_TEXT2 and keep their names; what changes is the kind. Place, field,
    // stretching and visibility are carried over.
    for (const char* name : { "Zusatz1", "Zusatz2" }) {
        const report::Component* alt = vorher.findByName(QLatin1String(name));
        const report::Component* neu = nachher.findByName(QLatin1String(name));
        ASSERT_TRUE(neu);
        EXPECT_EQ(neu->kind(), C::RichText);
        EXPECT_EQ(neu->rectMm(), alt->rectMm());
        EXPECT_EQ(neu->field, "M_TEXT2");
        EXPECT_EQ(neu->stretch, alt->stretch);
        EXPECT_EQ(neu->visible, alt->visible);
    }
    // The comparison in the loop would also hold if both were visible, so the hidden state is
    // checked by itself.
    EXPECT_FALSE(nachher.findByName("Zusatz2")->visible);
    // This memo is bound to M_TEXT1, so it stays a memo: the field passed in decides.
    EXPECT_EQ(nachher.findByName("Zusatz3")->kind(), C::Memo);
    // the shipped letter already prints rich text: not written
    EXPECT_EQ(lesen(datei(k, "Brief Standard.01")), standardVorher);
}

TEST_F(MigrationTest, FortschrittAbSechsBriefen)
{
    const TVorlagenKategorie k = TVorlagenKategorie::Briefe;
    // Four copies, numbered 2 to 5, and the shipped letter make five.
    for (int i = 2; i <= 5; ++i)
        QFile::copy(datei(k, "Brief Standard.01"), KategorieOrdner(k) + QStringLiteral("Brief %1.01.rtm").arg(i));
    {
        FortschrittZaehler f;
        EXPECT_EQ(ReportVorlagenBriefMemoDurchRTFErsetzen("M_TEXT2"), 1);
        EXPECT_EQ(f.gezeigt, 0); // five letters
    }
    // The sixth letter. All are copies of the shipped one, which needs no conversion, so the
    // window depends on the number of files and not on the changes.
    QFile::copy(datei(k, "Brief Standard.01"), KategorieOrdner(k) + QStringLiteral("Brief 6.01.rtm"));
    // A new counter that starts at zero; the first one ended with its block.
    FortschrittZaehler f;
    EXPECT_EQ(ReportVorlagenBriefMemoDurchRTFErsetzen("M_TEXT2"), 1);
    // One window for the whole run, not one for each letter.
    EXPECT_EQ(f.gezeigt, 1);
}

TEST_F(MigrationTest, FehlerhaftesProgrammWirdMitVorlagennamenAbgeschaltet)
{
    const TVorlagenKategorie k = TVorlagenKategorie::Angebote;
    report::Template t = report::Template::load(datei(k, "Angebot Standard.01"));
    QByteArray xml = t.toXml();
    // The start of the line after the page element, where the program can stand as a line of its
    // own.
    const qsizetype nachSeite = xml.indexOf('\n', xml.indexOf("<page")) + 1;
    // The program has braces in its own text, to show what happens to them when it is enclosed in
    // another pair.
    xml.insert(nachSeite, "  <program name=\"Kaputt\"><![CDATA[if then {x}]]></program>\n");
    // Written as plain bytes and not through a template, so that the broken program reaches the
    // file exactly as given.
    QFile f(datei(k, "Angebot Kaputt.01"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
    // Closed before the renaming runs, which would otherwise find a file not yet fully written.
    f.close();

    ui::test::MessageScript m;
    // The message names the template as well as the program and offers only Ok: here the program
    // is switched off without asking.
    m.expect(
        QStringLiteral("Das Programm Kaputt des Reports Angebot Kaputt.01 ist fehlerhaft und wurde auskommentiert."),
        ui::Ok);
    // A switched off program does not count as a failure: the result is still 1.
    EXPECT_EQ(ReportVorlagenFelderErsetzen("01", kAlt, kNeu), 1);
    const report::Template neu = report::Template::load(datei(k, "Angebot Kaputt.01"));
    // the shipped template's own programs and the broken one
    const std::vector<report::NamedNode*> programme = neu.programs();
    // The template t was loaded before the program was put into the bytes, so the file must have
    // exactly one program more.
    ASSERT_EQ(programme.size(), t.programs().size() + 1);
    const auto kaputt = std::find_if(programme.begin(), programme.end(),
        [](const report::NamedNode* p) { return p->name() == QStringLiteral("Kaputt"); });
    // Stops the test if the program is gone, as the end of the list must not be dereferenced
    // below.
    ASSERT_NE(kaputt, programme.end());
    // enclosed unchanged: the body's own braces stay
    EXPECT_EQ((*kaputt)->text, "{if then {x}}");
}

} // namespace
