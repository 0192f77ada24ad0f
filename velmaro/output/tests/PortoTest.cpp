// Postage with the registry of a temporary program folder and a fake mark object: the
// installation check, the menus and the postage program's switches, placing and removing
// the mark, the print question with sample and paid prints to a PDF-format printer, and
// the PDF export that buys nothing.
#include "velmaro/output/tests/AblageFixture.h"

#include "platform/registry/Registry.h"
#include "platform/report/data/Pipeline.h"
#include "platform/report/output/Pdf.h"
#include "platform/report/output/Print.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TestEnv.h"
#include "velmaro/output/uFO_STAMPITDM.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <algorithm>

namespace {

using namespace output;
using ablage_test::AblageTest;

// Owned by the fixture and not by the fake, so a test can read it without reaching the mark
// object. The tests set vollstaendig; the fake fills the other fields.
struct Protokoll
{
    QStringList aufrufe;
    int matrixcodes = 0;
    bool vollstaendig = true;
    QString adresse;
};

// Notes calls as a number with its arguments, so that a test can search for them as text:
// SetDruckmodus(true) becomes "74(1)". Font, sender and validity calls leave no trace.
class FakeStamp : public IStampObject
{
public:
    explicit FakeStamp(Protokoll& p)
        : p_(p)
    {
    }
    void Matrixcode(bool kaufen, bool freigeben) override
    {
        p_.aufrufe << QStringLiteral("7(%1,%2)").arg(kaufen).arg(freigeben);
        // Only a call with kaufen set counts as a purchase; a call without it is noted but does
        // not move the count.
        if (kaufen)
            ++p_.matrixcodes;
    }
    void RichtigFrankieren() override { p_.aufrufe << "9"; }
    void Einstellungen() override { p_.aufrufe << "12"; }
    QFont Schrift() override { return schrift_; }
    void SetSchrift(const QFont& f) override { schrift_ = f; }
    void SetAdresse(const QString& a) override { p_.adresse = a; }
    bool Gueltig() override { return true; }
    bool Vollstaendig() override { return p_.vollstaendig; }
    void SetInitialisiert(bool) override { p_.aufrufe << "36"; }
    void SetAbsender(const QString&) override { }
    void SetAbsenderVerwenden(bool) override { }
    void Anwendung(const QString& k, const QString& c, int n) override
    {
        // The two-string arg() fills %1 and %2 in one pass and leaves %3 for the number: "WUX",
        // "QVA" and 5 become "60 WUX QVA 5".
        p_.aufrufe << QStringLiteral("60 %1 %2 %3").arg(k, c).arg(n);
    }
    bool Druckmodus() override { return druckend_; }
    void SetDruckmodus(bool an) override
    {
        druckend_ = an;
        p_.aufrufe << QStringLiteral("74(%1)").arg(an);
    }
    void paint(QPainter& p, const QRectF& rect) override
    {
        QFont f(QStringLiteral("Arial"));
        // A pixel size must be greater than 0, and a quarter of a height below 4 would be cut to
        // 0.
        f.setPixelSize(std::max(1, int(rect.height() / 4)));
        p.setFont(f);
        p.drawRect(rect);
        // The purchase count is drawn into the mark, which lets a test tell from the text of a PDF
        // how many purchases had been made when a page was painted.
        p.drawText(rect, Qt::AlignCenter, QStringLiteral("Marke %1").arg(p_.matrixcodes));
    }

private:
    Protokoll& p_;
    QFont schrift_;
    bool druckend_ = false;
};

// ASSERT_EQ needs a function returning void, and its failure ends only this function, not the test
// that called it.
void schluessel(const QString& installation, const QString& binaer, const QString& anwendung)
{
    using namespace registry;
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Deutsche Post AG\\StampIt", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &k, nullptr),
        ERROR_SUCCESS);
    auto setze = [&](const char16_t* name, const QString& wert) {
        const std::u16string w = wert.toStdU16String();
        // The size is in bytes and includes the terminating zero: "STAMPIT.EXE" gives (11 + 1) * 2
        // = 24.
        RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()), DWORD((w.size() + 1) * 2));
    };
    setze(u"InstallationDirectory", installation);
    setze(u"BinaryDirectory", binaer);
    setze(u"ApplicationName", anwendung);
    RegCloseKey(k);
}

QString ausgabe(const QString& name)
{
    return QString::fromStdString(testing_support::TestOutputFile("designer", name.toStdString()));
}

// Needs pdftotext on the machine; "-" sends the text to standard output. If the program cannot be
// started the result is empty, and the contains() checks fail.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PortoTest : public AblageTest
{
protected:
    void TearDown() override
    {
        // The instance goes first, because its fake refers to protokoll_. Instance, factory and
        // printer list outlive a single test, so any of them left set would reach into the next
        // one.
        TFO_STAMPITDM::Freigeben();
        StampObjectFabrik() = nullptr;
        report::PrinterCatalog::setEntries(std::nullopt);
        AblageTest::TearDown();
    }

    // the postage program as a script that notes its arguments
    QString programmAnlegen()
    {
        const QString pfad = programm() + QStringLiteral("StampIt/bin/STAMPIT.EXE");
        datei(
            QStringLiteral("StampIt/bin/STAMPIT.EXE"), "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/aufrufe.txt\"\n");
        // Writing a file does not make it executable; without the owner's bit the script could not
        // be started.
        QFile::setPermissions(pfad, QFile::permissions(pfad) | QFileDevice::ExeOwner);
        return pfad;
    }

    TFO_STAMPITDM& bereit()
    {
        // Program file, registry keys and factory have to be in place before Bereitstellen():
        // without the keys it returns 0, and with keys but no program -2.
        programmAnlegen();
        // "@INSTALL" is replaced by the installation folder and the backslash becomes a slash,
        // which gives programm() + "StampIt/bin/STAMPIT.EXE". The spelling "@Install" works as
        // well.
        schluessel(
            programm() + QStringLiteral("StampIt"), QStringLiteral("@INSTALL\\bin"), QStringLiteral("STAMPIT.EXE"));
        StampObjectFabrik() = [this] { return std::make_unique<FakeStamp>(protokoll_); };
        QString meldung;
        EXPECT_EQ(TFO_STAMPITDM::Bereitstellen(QStringLiteral("QVA"), 5, meldung), 1) << meldung.toStdString();
        return *TFO_STAMPITDM::Instanz();
    }

    // a letter with the address memo, or a template without it
    std::unique_ptr<report::Report> brief(bool mitAdresse)
    {
        report::Template t = report::Template::load(
            QString::fromStdString((testing_support::sourceDir() / "templates/0/06/Brief Standard.01.rtm").string()));
        // The component stays in the template but is pointed at another field, so it no longer
        // counts as the address field that inserting a mark asks for.
        if (!mitAdresse)
            t.findByName(QStringLiteral("Anschrift"))->setAttr(QStringLiteral("field"), QStringLiteral("M_NAME1"));
        auto krel = std::make_shared<report::RowSetPipeline>(QStringLiteral("Krel"),
            QList<report::FieldDef> { { QStringLiteral("M_ADDRESSCOMPLETE"), report::FieldType::Memo },
                { QStringLiteral("M_TEXT2"), report::FieldType::Memo } });
        // The address contains an empty line; its last line, "12345 Berlin", is what the insert
        // test looks for in the fake.
        krel->addRow({ QStringLiteral("Firma\nMuster GmbH\nHauptstr. 1\n\n12345 Berlin"), QStringLiteral("Text") });
        return std::make_unique<report::Report>(std::move(t), report::PipelineSet { krel });
    }

    Protokoll protokoll_;
};

TEST_F(PortoTest, InstallationspruefungOhneAnbieterUndOhneProgramm)
{
    QString meldung;
    // No keys have been written yet, which gives 0. Once they exist but the program file does not,
    // the same call gives -2 and names the full path.
    EXPECT_EQ(TFO_STAMPITDM::Bereitstellen(QStringLiteral("QVA"), 5, meldung), 0);
    EXPECT_EQ(meldung, "StampIt ist nicht oder fehlerhaft auf Ihrem System installiert.");
    EXPECT_EQ(TFO_STAMPITDM::Instanz(), nullptr);

    schluessel(programm() + QStringLiteral("StampIt"), QStringLiteral("@Install\\bin"), QStringLiteral("STAMPIT.EXE"));
    EXPECT_EQ(TFO_STAMPITDM::Bereitstellen(QStringLiteral("QVA"), 5, meldung), -2);
    EXPECT_EQ(meldung,
        "StampIt ist fehlerhaft auf Ihrem System installiert.\r\nDie Anwendung: " + programm()
            + "StampIt/bin/STAMPIT.EXE wurde nicht gefunden");
    EXPECT_EQ(TFO_STAMPITDM::Instanz(), nullptr);

    // without a provider the wrapper names the missing object
    TSTAMPITVerwaltung v(QStringLiteral("QVA"), 5);
    // The object is made directly, not through Bereitstellen(), and no factory is set in this
    // test. startsWith() leaves the rest of the message open.
    EXPECT_EQ(v.GetStampObject(meldung), stFehler);
    EXPECT_TRUE(meldung.startsWith("Die ActiveX-Komponente \"BSStampObjectNG\" konnte  nicht erzeugt werden:"));
}

TEST_F(PortoTest, MenueUndProgrammschalter)
{
    TFO_STAMPITDM& m = bereit();
    EXPECT_EQ(m.Programm(), programm() + "StampIt/bin/STAMPIT.EXE");
    QMenu haupt, popup;
    m.MainMenueItemFuellen(&haupt);
    m.PopupMenueFuellen(&popup);
    QStringList texte;
    // Separators are written as "-", so their position is compared along with the texts.
    for (QAction* a : haupt.actions())
        texte << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texte.join('|'), "&Portokasse|&Frankieren|&Journal|Ein&lieferungslisten|-|&Optionen|-|&Anwenderservice");
    EXPECT_EQ(popup.actions().size(), 12);
    EXPECT_EQ(popup.actions().first()->text(), "STAMPIT &einfügen");
    EXPECT_FALSE(m.ActionEinfuegen->isEnabled()); // no document shown

    // the program gets its switch as its only argument
    TFO_STAMPITDM::ProgrammStarter()
        = [](const QString& p, const QStringList& a) { return QProcess::execute(p, a) == 0; };
    // execute() waits for the program to end, which keeps the lines of aufrufe.txt in the order of
    // the actions and complete when they are read.
    for (QAction* a :
        { m.ActionPortokasse, m.ActionFrankieren, m.ActionJournal, m.ActionEinlieferungslisten, m.ActionOptionen })
        a->trigger();
    EXPECT_EQ(
        QString::fromUtf8(ablage_test::lesen(programm() + "StampIt/bin/aufrufe.txt")), "/p8\n/p28\n/p4\n/p24\n/p6\n");
    // a program that cannot be started
    TFO_STAMPITDM::ProgrammStarter() = [](const QString&, const QStringList&) { return false; };
    ui::test::MessageScript s;
    s.expect(QStringLiteral("Fehler beim Ausführen von STAMPIT.EXE"), ui::Ok);
    m.ActionJournal->trigger();
    // TearDown() does not reset the starter, so the test replaces it itself; later tests would
    // otherwise keep the one that reports failure on every call.
    TFO_STAMPITDM::ProgrammStarter()
        = [](const QString& p, const QStringList& a) { return QProcess::startDetached(p, a); };
}

TEST_F(PortoTest, EinfuegenVerstecktDieAnschriftUndEntfernenZeigtSie)
{
    TFO_STAMPITDM& m = bereit();
    auto ohne = brief(false);
    m.SetView(ohne.get());
    // The steps met in this test are 2 for a document without the address field, 3 when a mark can
    // be inserted and 4 when it is in.
    EXPECT_EQ(m.Einfuegestufe(), 2);
    {
        ui::test::MessageScript s;
        s.expect(QStringLiteral("Ein Frankiervermerk kann nur in eine Vorlage mit Adressfeld (M_ADDRESSCOMPLETE) "
                                "eingefügt werden."),
            ui::Ok);
        m.ActionEinfuegen->trigger();
    }
    EXPECT_FALSE(m.Marke());

    auto mit = brief(true);
    int neu = 0, adresse = 0;
    // The first callback is counted on inserting the mark, the second when its address is to be
    // edited.
    m.SetView(
        mit.get(), [&] { ++neu; }, [&] { ++adresse; });
    m.MarkeGeklickt(QPoint(10, 10)); // no mark yet
    EXPECT_FALSE(m.PopupMenuMarke->isVisible());
    EXPECT_EQ(m.Einfuegestufe(), 3);
    m.ActionEinfuegen->trigger();
    EXPECT_EQ(m.Einfuegestufe(), 4);
    EXPECT_EQ(m.ActionEinfuegen->text(), "STAMPIT &entfernen");
    EXPECT_FALSE(mit->templ().findByName(QStringLiteral("Anschrift"))->visible);
    EXPECT_EQ(m.VersteckteElemente(), QStringList { "Anschrift" });
    EXPECT_TRUE(protokoll_.aufrufe.contains("60 WUX QVA 5"));
    EXPECT_TRUE(protokoll_.aufrufe.contains("12")); // the settings dialog after inserting
    EXPECT_TRUE(protokoll_.adresse.endsWith("12345 Berlin"));
    EXPECT_EQ(neu, 1);
    // the mark at its place in the page
    const report::RenderedDocument doc = mit->render();
    // The dump is in tenths of a millimetre: 21, 56, 90 and 45 mm appear as 210 560 900 450.
    EXPECT_TRUE(doc.dump().contains("V 210 560 900 450")) << doc.dump().toStdString();
    // a click on the mark: its menu edits the address or opens the settings
    const auto region = std::find_if(doc.regions.begin(), doc.regions.end(),
        [](const report::HitRegion& r) { return r.component == QLatin1String(report::kLiveComponent); });
    // This check is fatal because the iterator is dereferenced next.
    ASSERT_NE(region, doc.regions.end());
    EXPECT_EQ(region->rectMm, QRectF(21, 56, 90, 45));
    m.MarkeGeklickt(QPoint(10, 10));
    EXPECT_TRUE(m.PopupMenuMarke->isVisible());
    QStringList eintraege;
    for (QAction* a : m.PopupMenuMarke->actions())
        eintraege << a->text();
    EXPECT_EQ(eintraege, QStringList({ "A&dresse bearbeiten...", "STAMPIT Eins&tellungen" }));
    m.PopupMenuMarke->hide();
    m.ActionAdresseBearbeiten->trigger();
    EXPECT_EQ(adresse, 1);

    // With the mark in place the same action removes it, and the address hidden on inserting
    // becomes visible again.
    m.ActionEinfuegen->trigger();
    EXPECT_EQ(m.Einfuegestufe(), 3);
    EXPECT_TRUE(mit->templ().findByName(QStringLiteral("Anschrift"))->visible);
    EXPECT_EQ(m.ActionEinfuegen->text(), "STAMPIT &einfügen");
}

TEST_F(PortoTest, PortodruckUnvollstaendigKauftNichtsUndFragtNichtWeiter)
{
    TFO_STAMPITDM& m = bereit();
    auto b = brief(true);
    m.SetView(b.get());
    m.ActionEinfuegen->trigger();
    // Set after inserting, so the mark goes in normally and it is the paid print that meets the
    // incomplete state.
    protokoll_.vollstaendig = false;
    report::PrinterCatalog::setEntries(
        QList<report::PrinterEntry> { { "PDF-Drucker", true, ausgabe("postage-incomplete.pdf") } });
    ui::test::ModalScript s;
    s.on(QStringLiteral("FO_STAMPITDruckDialog"),
        [](QDialog& d) { static_cast<TFO_STAMPITDruckDialog&>(d).ActionPortodruck->trigger(); });
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Der Frankiervermerk ist nicht korrekt ausgefüllt."), ui::Ok);
    // Two copies are printed but one message is expected. The job still counts as printed,
    // although nothing is bought.
    EXPECT_TRUE(report::printDocument(b->render(), { .copies = 2 }).printed);
    EXPECT_EQ(protokoll_.matrixcodes, 0);
    EXPECT_EQ(m.Druckwahl(), 3);
    EXPECT_EQ(meldungen.shown().size(), 1);
    EXPECT_EQ(meldungen.shown()[0].caption, "Hinweis");
}

TEST_F(PortoTest, DruckfrageGeschlossenDrucktMuster)
{
    TFO_STAMPITDM& m = bereit();
    auto b = brief(true);
    m.SetView(b.get());
    m.ActionEinfuegen->trigger();
    report::PrinterCatalog::setEntries(
        QList<report::PrinterEntry> { { "PDF-Drucker", true, ausgabe("postage-sample.pdf") } });
    ui::test::ModalScript s;
    s.on(QStringLiteral("FO_STAMPITDruckDialog"), [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Drucken");
        EXPECT_TRUE(d.grab().save(ausgabe(QStringLiteral("postage-question.png"))));
        // Closing the question without a choice does not stop the print: the job runs and
        // Druckwahl() is 2.
        d.reject();
    });
    EXPECT_TRUE(report::printDocument(b->render(), { .copies = 1 }).printed);
    EXPECT_EQ(m.Druckwahl(), 2);
    EXPECT_EQ(protokoll_.matrixcodes, 0);
    EXPECT_TRUE(protokoll_.aufrufe.contains("74(1)"));
    // the print mode ends after the copy
    EXPECT_TRUE(protokoll_.aufrufe.contains("74(0)"));
}

TEST_F(PortoTest, ZweiBezahlteKopienKaufenZweiMatrixcodes)
{
    TFO_STAMPITDM& m = bereit();
    auto b = brief(true);
    m.SetView(b.get());
    m.ActionEinfuegen->trigger();
    const QString pdf = ausgabe("postage-2-copies.pdf");
    // A file left by an earlier run could otherwise satisfy the text checks.
    QFile::remove(pdf);
    report::PrinterCatalog::setEntries(QList<report::PrinterEntry> { { "PDF-Drucker", true, pdf } });
    {
        ui::test::ModalScript s;
        s.on(QStringLiteral("FO_STAMPITDruckDialog"),
            [](QDialog& d) { static_cast<TFO_STAMPITDruckDialog&>(d).ActionPortodruck->trigger(); });
        ASSERT_TRUE(report::printDocument(b->render(), { .copies = 2 }).printed);
    }
    EXPECT_EQ(protokoll_.matrixcodes, 2);
    EXPECT_EQ(m.Druckwahl(), 4);
    const QString text = pdfText(pdf);
    // Each copy is painted after its own purchase, with the count at 1 and then at 2, so one file
    // must hold both numbers. A mark bought once and printed twice would show only one of them.
    EXPECT_TRUE(text.contains("Marke 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("Marke 2")) << text.toStdString();
    // This call brings the choice back from 4, the value after a paid print, to 0.
    EXPECT_TRUE(m.DruckenMitDialog());
    EXPECT_EQ(m.Druckwahl(), 0);

    // a PDF file: no question, nothing bought
    const int vorher = protokoll_.matrixcodes;
    ui::test::ModalScript keinDialog;
    report::writePdf(b->render(), ausgabe("postage-export.pdf"));
    EXPECT_EQ(protokoll_.matrixcodes, vorher);
    // The mark is still drawn in the export; only the purchase is left out.
    EXPECT_TRUE(pdfText(ausgabe("postage-export.pdf")).contains("Marke"));
}

} // namespace
