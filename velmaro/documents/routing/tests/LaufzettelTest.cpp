// The routing sheets of an order on a copy of the client database, offscreen: the record sets
// with their totals, the dialog's ticks (cleared on opening, saved at once, cleared after a
// run and on closing), a missing template that prints nothing, the sheets and the marked
// drawings printed to PDF files through the report layer with the shipped templates, the
// messages about missing data and drawings, and an order another user holds.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/report/Error.h"
#include "platform/report/output/Print.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"
#include "velmaro/articles/uFormArtikelZeichnungen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"
#include "velmaro/documents/routing/uFormLaufzettelDrucken.h"
#include "velmaro/documents/routing/uLaufzettel.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Gives the full path of a result file in the output folder, which VELMARO_TEST_OUTPUT can move
// away from the temp directory. The folder is created on every call, so callers can write at once.
// It is not one of the fixture's TempDirs, so PDFs and screenshots are still there to look at
// after the run.
QString ausgabe(const QString& name)
{
    const QString ordner = qEnvironmentVariable(
        "VELMARO_TEST_OUTPUT", QDir::tempPath() + QStringLiteral("/velmaro-test-output/documents/routing"));
    QDir().mkpath(ordner);
    return ordner + QLatin1Char('/') + name;
}

// the standard output of an outside tool; empty when it is missing or fails
QString werkzeug(const QString& name, const QStringList& argumente)
{
    const QString pfad = QStandardPaths::findExecutable(name);
    if (pfad.isEmpty())
        return QString();
    QProcess p;
    p.start(pfad, argumente);
    // waitForFinished() also returns false when the process could not be started or is still
    // running after 60 seconds, so a hanging tool ends as an empty string rather than a blocked
    // test.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the page count from pdfinfo's text, where "Pages:" has to stand at the start of a line. No
// match gives -1, which includes a missing or failing pdfinfo, because werkzeug() then returns an
// empty string.
int seiten(const QString& pdf)
{
    const auto m = QRegularExpression(QStringLiteral("\\nPages:\\s+(\\d+)\\n")).match(werkzeug("pdfinfo", { pdf }));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The fixture swaps two process-wide settings, the print function behind LaufzettelDrucker() and
// the printer catalog, and puts both back in TearDown(). Ticks are set and counted by SQL in the
// table, not through the dialog, so the tests see what is really stored.
class LaufzettelTest : public vorgang_test::VorgangTest
{
protected:
    // Points templates and drawings at fresh temp directories, so a test has no template until it
    // calls vorlagenAblegen(). It has to have run by the time VorgangTest::SetUp() returns,
    // because SetUp() below uses zeichnungen_ right after that.
    void einstellungenAnpassen() override
    {
        reports_ = std::make_unique<testing_support::TempDir>("vrep");
        zeichnungen_ = std::make_unique<testing_support::TempDir>("vzei");
        Global->Pfade->Reports = QString::fromStdString(reports_->str());
        // The drawings path ends in a slash while the reports path does not.
        Global->Pfade->Zeichnungen = QString::fromStdString(zeichnungen_->str()) + QLatin1Char('/');
        // This name comes back as REGNAME in the record sets and is looked for in the printed
        // material sheet.
        Global->FirmenDaten->Name = QStringLiteral("Muster Metallbau");
    }
    void SetUp() override
    {
        VorgangTest::SetUp();
        // When the base class skipped or failed, the inserts below must not run; the return leaves
        // only TearDown() to follow.
        if (IsSkipped() || HasFatalFailure())
            return;
        // order 5100 with three positions: 801 (pipe frame: material and steps, drawing 1
        // marked with its file, drawing 2 unmarked, drawing 3 marked without a file), 803
        // (plate: drawing 2 marked without a file, no material, no steps), 801 again
        sql(QStringLiteral(
            "update or insert into SUP_MACHINES (ID, LABEL) values (901, 'Drehbank') matching (ID);"
            "update or insert into SUP_PRODSTEPS (ID, LABEL) values (911, 'Drehen') matching (ID);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, NOTES, DRAWING1, DRAWING1PRINT, DRAWING2, "
            "DRAWING2PRINT, DRAWING3, DRAWING3PRINT) values (801, 'R-801', 'Rohrrahmen', 'Kanten entgraten', 'Z1', 1, "
            "'Z2', 0, 'Z3', 1);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION) values (802, 'S-802', 'Stahlrohr 20 mm');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, DRAWING2, DRAWING2PRINT) "
            "values (803, 'P-803', 'Platte', 'Z4', 1);"
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, POSID, ARTIDCONT, QUANTITY, DIAMETER_MM, LENGTH_MM) "
            "values (821, 801, 1, 802, 2.5, 20, 1200);"
            "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE, ADDINFO01, NOTES) "
            "values (831, 801, 1, 911, 901, 'Spannfutter', 'auf Maß');"
            // a step whose machine is gone is not listed
            "insert into BAS_ARTICLES_PRODUCTION (ID, ARTID, POSID, PRODSTEP, MACHINE) values (832, 801, 2, 911, 999);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION, NAME1, CUSTORDERNO) "
            "values (1100, 5100, 2, '2024-05-02', '2024-05-02 10:00', 1, 'Werkstatt Kunde', 'R-77');"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, ARTNO, ARTDESCR, AMOUNT, "
            "INPUTAMOUNT, DELDATE, INDIVIDUAL2, PROJECTNOTES) values (2101, 1100, 5100, 1, 801, 'R-801', "
            "'Rohrrahmen', 3, 3, '2024-06-01', 'Halle 2', 'Eilt');"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, ARTNO, ARTDESCR, AMOUNT, "
            "INPUTAMOUNT) values (2102, 1100, 5100, 2, 803, 'P-803', 'Platte', 1, 1);"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, ARTNO, ARTDESCR, AMOUNT, "
            "INPUTAMOUNT) values (2103, 1100, 5100, 3, 801, 'R-801', 'Rohrrahmen', 2, 2);"));
        // The drawing files go into the subfolder "0" of the drawings path. Only Z1 and Z2 get a
        // file; Z3 and Z4 are marked in the articles but stay without one, which is what triggers
        // the message about drawings not found.
        ordner_ = QString::fromStdString(zeichnungen_->str()) + QStringLiteral("/0");
        QDir().mkpath(ordner_);
        QImage bild(300, 200, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before the line is drawn.
        bild.fill(Qt::white);
        for (int x = 20; x < 280; ++x)
            bild.setPixel(x, 100, qRgb(0, 0, 0));
        ASSERT_TRUE(bild.save(ordner_ + QStringLiteral("/Z1.PNG"), "PNG"));
        // Z2 has a file although it is not marked. If it is not printed, that is due to its mark
        // and not to a missing file.
        ASSERT_TRUE(bild.save(ordner_ + QStringLiteral("/Z2.PNG"), "PNG"));
    }
    void TearDown() override
    {
        // Must run after each test: the replacement functions capture the fixture or a local
        // variable of the test by reference and would dangle in the next one. Google Test calls
        // TearDown() even when SetUp() failed or skipped.
        LaufzettelDrucker() = standard_;
        report::PrinterCatalog::setEntries(std::nullopt);
        VorgangTest::TearDown();
    }

    // the shipped templates in list folder 45 of client 0, the production one left out on request
    void vorlagenAblegen(bool produktion = true) const
    {
        // The target comes from LaufzettelOrdner() itself, so the templates land exactly where the
        // code under test looks for them.
        const QString ziel = LaufzettelOrdner();
        ASSERT_FALSE(ziel.isEmpty());
        QDir().mkpath(ziel);
        const QString quelle = qEnvironmentVariable("VELMARO_SOURCE_DIR") + QStringLiteral("/templates/0/Lists/45/");
        // QFile::copy() does not overwrite, so a second call in the same test would fail here. A
        // failing ASSERT leaves only this helper; the test itself goes on.
        ASSERT_TRUE(QFile::copy(quelle + kLaufzettelMaterial, ziel + QLatin1Char('/') + kLaufzettelMaterial));
        if (produktion) {
            ASSERT_TRUE(QFile::copy(quelle + kLaufzettelProduktion, ziel + QLatin1Char('/') + kLaufzettelProduktion));
        }
    }

    // every print job into a PDF file of its own through the report layer's printing
    void inPdfDateien(const QString& praefix)
    {
        // Replaces the print function with one that still prints through the saved original, but
        // first redirects the catalog to a new file. With the prefix "beides" the first job goes
        // to beides-1.pdf and the second to beides-2.pdf, since the number is the count of
        // finished jobs plus one.
        LaufzettelDrucker() = [this, praefix](const report::RenderedDocument& doc) {
            const QString pdf = ausgabe(QStringLiteral("%1-%2.pdf").arg(praefix).arg(jobs_.size() + 1));
            // A PDF left by an earlier run would otherwise pass for the result of this one.
            QFile::remove(pdf);
            report::PrinterCatalog::setEntries(QList<report::PrinterEntry> { { QStringLiteral("PDF"), true, pdf } });
            standard_(doc);
            // Recorded only after printing returned, so a job that throws is not counted and its
            // number is used again.
            jobs_ << pdf;
            namen_ << doc.name;
        };
    }

    // Ticks positions directly in the table, past the grid. Tests that go through the dialog must
    // call it after the dialog is open, because opening clears the ticks of the order.
    void ankreuzen(std::initializer_list<int> positionen) const
    {
        for (int id : positionen)
            sql(QStringLiteral("update MOV_ORDERS_POSITIONS set TMPSELECT = 1 where ID = %1").arg(id));
    }
    // Counts in the table and only for order 1100, so it shows what has been saved, not what the
    // grid displays.
    int angekreuzt() const
    {
        return zahl(QStringLiteral("select count(*) from MOV_ORDERS_POSITIONS where ORDERID = 1100 and TMPSELECT = 1"));
    }

    // the dialog of order 1100 on the main transaction, as the order list opens it
    void dialog(const std::function<void(TFormLaufzettelDrucken&)>& fn)
    {
        ui::test::ModalScript s;
        bool gezeigt = false;
        // The handler runs while the dialog is modal. A failing ASSERT inside fn leaves only fn,
        // so reject() still follows and closes the dialog; without it LaufzettelDrucken() would
        // not return.
        s.on(QStringLiteral("FormLaufzettelDrucken"), [&](QDialog& d) {
            gezeigt = true;
            fn(dynamic_cast<TFormLaufzettelDrucken&>(d));
            d.reject();
        });
        LaufzettelDrucken(1100, DataModuleMain->IB_TransactionMain());
        // Without this check a dialog that never opened would let all expectations in fn pass
        // unseen.
        EXPECT_TRUE(gezeigt);
    }

    std::unique_ptr<testing_support::TempDir> reports_, zeichnungen_;
    QString ordner_;
    // Copied when the fixture is built, before a test can replace the function; both TearDown()
    // and the PDF printing rely on it being the original.
    TLaufzettelDrucker standard_ = LaufzettelDrucker();
    // Filled side by side: jobs_[i] is the PDF path and namen_[i] the document name of the same
    // job. The length of jobs_ also numbers the next file.
    QStringList jobs_, namen_;
};

TEST_F(LaufzettelTest, TheRecordSetsCarryThePositionAndTheTotalPerLine)
{
    // Position 2103 stays unticked, so two of the three positions are expected.
    ankreuzen({ 2101, 2102 });
    fb::Transaction& t = DataModuleMain->IB_TransactionMain();
    const std::vector<TLaufzettelPosition> positionen = GewaehltePositionen(t, 1100);
    ASSERT_EQ(positionen.size(), 2u);
    // A reference into the vector, so positionen has to stay unchanged as long as p is used.
    const TLaufzettelPosition& p = positionen[0];
    EXPECT_EQ(p.POSID, 1);
    EXPECT_EQ(p.ORDERNO, 5100);
    EXPECT_EQ(p.ARTNOTES, "Kanten entgraten");
    EXPECT_EQ(p.REGNAME, "Muster Metallbau");

    TLaufzettelSaetze s;
    ASSERT_EQ(s.MaterialFuellen(t, p), 1);
    const report::RowSetPipeline& m = *s.Material;
    EXPECT_EQ(m.name(), "Material");
    // The total is the quantity per piece times the ordered amount: 2.5 from the material line
    // times 3 from position 1 gives 7.5.
    EXPECT_DOUBLE_EQ(m.value(0, QStringLiteral("P_GESAMTMENGE")).toDouble(), 7.5);
    // Both sides are compared as text, so the column type does not matter: 3.0 becomes "3" either
    // way. The P_ANGABE fields already arrive as formatted text, with a diameter of 20 as "20,00"
    // and a length of 1200 as "1200,00".
    const std::pair<const char*, QVariant> felder[] = { { "M_ID", 1 }, { "M_ORDERNO", 5100 },
        { "M_CUSTORDERNO", "R-77" }, { "M_NAME1", "Werkstatt Kunde" }, { "M_POSID", 1 }, { "M_ARTNO", "R-801" },
        { "M_INPUTAMOUNT", 3.0 }, { "M_INDIVIDUAL2", "Halle 2" }, { "M_PROJECTNOTES", "Eilt" },
        { "M_REGNAME", "Muster Metallbau" }, { "P_MATERIALPOSID", 1 }, { "P_DESCRIPTION", "Stahlrohr 20 mm" },
        { "P_ANGABE1", "20,00" }, { "P_ANGABE2", "" }, { "P_ANGABE3", "1200,00" } };
    for (const auto& [feld, wert] : felder)
        EXPECT_EQ(m.value(0, QLatin1String(feld)).toString(), wert.toString()) << feld;
    // Compared as a date, because the text of a date and time would also carry the time of day.
    EXPECT_EQ(m.value(0, QStringLiteral("M_DELDATE")).toDateTime().date(), QDate(2024, 6, 1));

    // a refill replaces the rows; the step with a missing machine is not listed
    ASSERT_EQ(s.ProduktionFuellen(t, p), 1);
    EXPECT_EQ(s.Produktion->value(0, QStringLiteral("P_MACHINEDESCR")).toString(), "Drehbank");
    EXPECT_EQ(s.Produktion->value(0, QStringLiteral("P_PRODSTEPDESCR")).toString(), "Drehen");
    EXPECT_EQ(s.Produktion->value(0, QStringLiteral("P_NOTES")).toString(), "auf Maß");
    // Article 803 has no material lines. The same TLaufzettelSaetze still holds the row of
    // position 1, so a count of 0 proves that refilling drops the old rows.
    EXPECT_EQ(s.MaterialFuellen(t, positionen[1]), 0);
    EXPECT_EQ(s.Material->rowCount(), 0);
}

TEST_F(LaufzettelTest, TicksAreClearedOnOpeningSavedAtOnceAndClearedOnClosing)
{
    ankreuzen({ 2102 }); // left from an earlier run
    dialog([this](TFormLaufzettelDrucken& f) {
        EXPECT_EQ(f.LabelAuftragNr->text(), "5100");
        EXPECT_EQ(f.LabelKunde->text(), "Werkstatt Kunde");
        // The tick set above is already gone here, because Oeffnen() clears the order before the
        // dialog is shown.
        EXPECT_EQ(angekreuzt(), 0);
        EXPECT_EQ(f.size(), QSize(559, 362));

        // a tick of the grid is committed at once
        fb::Query& q = *f.IBOQueryPositionen;
        ASSERT_TRUE(q.locate(QStringLiteral("ID"), 2101));
        q.edit();
        q.fieldByName(QStringLiteral("TMPSELECT")).setInteger(1);
        // The dialog saves a tick from a zero timer, not inside the change itself. The event loop
        // has to run once before the query is back in Browse and the table shows the tick.
        QCoreApplication::processEvents();
        EXPECT_EQ(q.state(), fb::DataSetState::Browse);
        EXPECT_EQ(angekreuzt(), 1);
        EXPECT_TRUE(f.grab().save(ausgabe(QStringLiteral("laufzettel-dialog.png"))));

        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionAlleAuswaehlen")));
        EXPECT_EQ(angekreuzt(), 3);
        // Selecting all updates the table by SQL, past this query; the value is 1 only because the
        // dialog reads its rows again afterwards.
        EXPECT_EQ(q.fieldByName(QStringLiteral("TMPSELECT")).asInteger(), 1) << "the grid shows the ticks";
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionAlleAbwaehlen")));
        EXPECT_EQ(angekreuzt(), 0);
        // Everything is ticked again so that closing has something to clear; the check after the
        // dialog would otherwise pass on an already empty selection.
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionAlleAuswaehlen")));
    });
    EXPECT_EQ(angekreuzt(), 0);
}

TEST_F(LaufzettelTest, ScanningOpensTheDrawingsOfTheCurrentPositionsArticle)
{
    dialog([](TFormLaufzettelDrucken& f) {
        // The second position is chosen on purpose: its article is 803, while the first row would
        // give 801, so the test can tell the current row from the first one.
        ASSERT_TRUE(f.IBOQueryPositionen->locate(QStringLiteral("ID"), 2102));
        ui::test::ModalScript s;
        // Starts at 0, so the comparison with 803 also fails when the drawings dialog does not
        // open.
        int artikel = 0;
        s.on(QStringLiteral("FormArtikelZeichnungen"), [&artikel](QDialog& d) {
            artikel = dynamic_cast<TFormArtikelZeichnungen&>(d)
                          .IBOQueryBAS_ARTICLES->fieldByName(QStringLiteral("ID"))
                          .asInteger();
            d.reject();
        });
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionZeichnungScannen")));
        EXPECT_EQ(artikel, 803);
    });
}

TEST_F(LaufzettelTest, AnOrderWithoutHeaderOrNameShowsPlaceholders)
{
    sql(QStringLiteral("update MOV_ORDERS set NAME1 = '' where ID = 1100"));
    dialog([](TFormLaufzettelDrucken& f) {
        EXPECT_EQ(f.LabelAuftragNr->text(), "5100");
        EXPECT_EQ(f.LabelKunde->text(), "(nicht bekannt)");
    });
    // dialog() is tied to order 1100, so the script for an order without a header is written out
    // here.
    ui::test::ModalScript s;
    s.on(QStringLiteral("FormLaufzettelDrucken"), [](QDialog& d) {
        auto& f = dynamic_cast<TFormLaufzettelDrucken&>(d);
        EXPECT_EQ(f.LabelAuftragNr->text(), "(fehlt)");
        EXPECT_EQ(f.LabelKunde->text(), "(nicht bekannt)");
        d.reject();
    });
    LaufzettelDrucken(4711, DataModuleMain->IB_TransactionMain());
}

TEST_F(LaufzettelTest, AMissingTemplatePrintsNothingAndClearsTheTicks)
{
    // Only the material template is there. Printing both sheets needs the production one too, and
    // the check comes before the first job, so position 1 does not even get its material sheet.
    vorlagenAblegen(false);
    inPdfDateien(QStringLiteral("ohne-vorlage"));
    dialog([this](TFormLaufzettelDrucken& f) {
        // Ticked after opening, since opening would clear them.
        ankreuzen({ 2101, 2103 });
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Die Datei \"LaufzettelProduktion.rtm\" wurde nicht gefunden!"), ui::Ok);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionBeides")));
        ASSERT_EQ(m.shown().size(), 1);
        EXPECT_EQ(m.shown()[0].caption, "Fehlende Datei...");
        EXPECT_EQ(m.shown()[0].icon, ui::Icon::Error);
        EXPECT_EQ(angekreuzt(), 0);
    });
    EXPECT_TRUE(jobs_.isEmpty()) << "not even the drawings";

    // without any template the material one is named
    QFile::remove(LaufzettelOrdner() + QLatin1Char('/') + kLaufzettelMaterial);
    ankreuzen({ 2101 });
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Die Datei \"LaufzettelMaterial.rtm\" wurde nicht gefunden!"), ui::Ok);
    // Called directly, without the dialog. Both templates are missing now, yet one message is
    // expected, naming the material one; the return value 0 says that nothing was printed.
    EXPECT_EQ(ProduktionsdatenDrucken(1100, true, false, DataModuleMain->IB_TransactionMain()), 0);
    EXPECT_EQ(angekreuzt(), 0);
}

TEST_F(LaufzettelTest, BothPrintsTheSheetsAndTheMarkedDrawingsOnePageEach)
{
    vorlagenAblegen();
    inPdfDateien(QStringLiteral("beides"));
    dialog([this](TFormLaufzettelDrucken& f) {
        ankreuzen({ 2101, 2102 });
        ui::test::MessageScript m;
        // Position 2 causes both messages, as article 803 has neither material nor steps and its
        // marked drawing Z4 has no file. The message about the sheets is expected before the one
        // about the drawings.
        m.expect(QStringLiteral("Materialbedarf und/oder zu den Produktionsvorgängen"), ui::Ok);
        m.expect(QStringLiteral("konnte keine Zeichnung gefunden werden!"), ui::Ok);
        EXPECT_TRUE(ui::test::trigger(f, QStringLiteral("ActionBeides")));
        EXPECT_EQ(m.pending(), 0);
        ASSERT_EQ(m.shown().size(), 2);
        EXPECT_EQ(m.shown()[0].caption, "Fehlende Angaben...");
        EXPECT_EQ(m.shown()[1].caption, "Keine Zeichnungen gefunden...");
        EXPECT_EQ(angekreuzt(), 0);
    });
    // position 1: material, production, drawing 1 (2 unmarked, 3 without its file);
    // position 2: neither sheet (no data) and no drawing (its file is missing)
    ASSERT_EQ(namen_.size(), 3) << namen_.join(", ").toStdString();
    EXPECT_EQ(namen_[0], "Laufzettel Material Auftrag 5100 Pos. 1");
    EXPECT_EQ(namen_[1], "Laufzettel Produktion Auftrag 5100 Pos. 1");
    EXPECT_EQ(namen_[2], "Zeichnung Z1");
    // What was printed and in which order is already checked above without outside tools; only the
    // look into the PDFs depends on poppler.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    int summe = 0;
    for (const QString& pdf : jobs_)
        summe += seiten(pdf);
    // Three jobs of one page each. A sheet running over to a second page would raise the sum to 4.
    EXPECT_EQ(summe, 3);
    // "-layout" keeps the words in their places on the page and "-" sends the text to standard
    // output, where werkzeug() reads it. "7,50" is the total 2.5 times 3 as the template formats
    // it.
    const QString material = werkzeug(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), jobs_[0], "-" });
    for (const char* text : { "Laufzettel Material", "5100", "Werkstatt Kunde", "Stahlrohr 20 mm", "7,50",
             "Muster Metallbau", "Halle 2", "Kanten entgraten", "01.06.2024" })
        EXPECT_TRUE(material.contains(QString::fromUtf8(text))) << text << "\n" << material.toStdString();
    const QString produktion = werkzeug(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), jobs_[1], "-" });
    for (const char* text : { "Laufzettel Produktion", "Drehbank", "Drehen", "Spannfutter", "auf Maß" })
        EXPECT_TRUE(produktion.contains(QString::fromUtf8(text))) << text << "\n" << produktion.toStdString();
}

TEST_F(LaufzettelTest, EveryRunPrintsWhatItWasAskedFor)
{
    vorlagenAblegen();
    // One call of ProduktionsdatenDrucken(): which kinds to print, which positions are ticked, the
    // document names expected in this order, and the captions of the expected messages.
    struct Fall
    {
        const char* name;
        bool laufzettel, zeichnungen;
        std::initializer_list<int> positionen;
        QStringList jobs;
        QStringList meldungen;
    };
    // Positions 2101 and 2103 share article 801, so its drawing comes out twice, once per
    // position. The sheets are grouped by position: material and production of position 1, then
    // both of position 3. One position without a drawing does not stop the other from printing its
    // own.
    const Fall faelle[] = {
        { "sheets only, two positions", true, false, { 2101, 2103 },
            { "Laufzettel Material Auftrag 5100 Pos. 1", "Laufzettel Produktion Auftrag 5100 Pos. 1",
                "Laufzettel Material Auftrag 5100 Pos. 3", "Laufzettel Produktion Auftrag 5100 Pos. 3" },
            {} },
        { "drawings only", false, true, { 2101, 2103 }, { "Zeichnung Z1", "Zeichnung Z1" }, {} },
        { "drawings only, one without", false, true, { 2102, 2103 }, { "Zeichnung Z1" },
            { "Keine Zeichnungen gefunden..." } },
        { "nothing ticked", true, true, {}, {}, { "Keine Auswahl..." } },
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Each case starts counting at zero, so its files begin again at lauf-1.pdf and the names
        // hold only this case.
        namen_.clear();
        jobs_.clear();
        inPdfDateien(QStringLiteral("lauf"));
        ankreuzen(fall.positionen);
        ui::test::MessageScript m;
        for (const QString& caption : fall.meldungen)
            m.expect(caption, ui::Ok);
        // The return value counts jobs, not positions: two positions with both sheets give 4.
        EXPECT_EQ(
            ProduktionsdatenDrucken(1100, fall.laufzettel, fall.zeichnungen, DataModuleMain->IB_TransactionMain()),
            fall.jobs.size());
        EXPECT_EQ(namen_, fall.jobs);
        EXPECT_EQ(m.shown().size(), fall.meldungen.size());
        EXPECT_EQ(angekreuzt(), 0);
    }
}

TEST_F(LaufzettelTest, AFailingPrinterEndsTheRunAndClearsTheTicks)
{
    vorlagenAblegen();
    int versuche = 0;
    // Captures a local variable by reference and stays installed until TearDown(), so the drawing
    // run further down fails with the same error.
    LaufzettelDrucker() = [&versuche](const report::RenderedDocument&) {
        ++versuche;
        throw report::Error(QStringLiteral("Der Drucker ist nicht bereit."));
    };
    // Two positions with two sheets each would make four attempts, so the count of 1 shows that
    // neither the second sheet nor the second position is tried.
    ankreuzen({ 2101, 2103 });
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Fehler1 in der Prozedur \"TFormLaufzettelDrucken.ProduktionsdatenDrucken\"!"), ui::Ok);
    ProduktionsdatenDrucken(1100, true, false, DataModuleMain->IB_TransactionMain());
    EXPECT_EQ(versuche, 1) << "the loop ends at the first failure";
    ASSERT_EQ(m.shown().size(), 1);
    EXPECT_TRUE(m.shown()[0].text.contains("Der Drucker ist nicht bereit.")) << m.shown()[0].text.toStdString();
    EXPECT_EQ(angekreuzt(), 0);

    // a drawing that fails reports in its own words and counts what was printed before
    ankreuzen({ 2101 });
    ui::test::MessageScript z;
    z.expect(QStringLiteral("Fehler in der Prozedur \"ZeichnungenDrucken\"!"), ui::Ok);
    // No drawing was printed before the failure, so the message that none was found is expected as
    // well.
    z.expect(QStringLiteral("konnte keine Zeichnung gefunden werden!"), ui::Ok);
    ProduktionsdatenDrucken(1100, false, true, DataModuleMain->IB_TransactionMain());
    EXPECT_EQ(z.pending(), 0);
}

TEST_F(LaufzettelTest, AnOrderAnotherUserHoldsOpensNoDialog)
{
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    // The second connection takes the order within its own transaction. The result is false
    // because nobody else held it, and the hold lasts until the rollback at the end.
    ASSERT_FALSE(b.AuftragDatenSatzInBearbeitung(1100, nullptr, true));
    {
        ui::test::ModalScript keinDialog;
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        // Both connections live in this one thread, so a check that waited for the lock would
        // never return: the rollback that frees the order comes only after this call.
        LaufzettelDrucken(1100, DataModuleMain->IB_TransactionMain());
        EXPECT_EQ(m.pending(), 0);
    }
    b.IB_TransactionVorgang.rollback();
}

} // namespace
