// The stock screens: the stock levels list (article set, title, search, gross price, stock
// figures), the stocktaking overview (nothing typed, two counts in one commit, an article held
// elsewhere, a receipt booked after the count), the stocktaking entry, the proposal check's reports,
// the valuation on its five bases and the production planning list, with their printed lists.
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/Pdf.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "platform/ui/testing/FakeFrameHost.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/purchasing/screens/tests/BestellungTestDatenbank.h"
#include "velmaro/purchasing/screens/uFormLagerUebersicht.h"
#include "velmaro/purchasing/screens/uFormLagerbestandBewerten.h"
#include "velmaro/purchasing/screens/uFrameLagerbestaende.h"
#include "velmaro/purchasing/screens/uFrameProduktionsliste.h"
#include "velmaro/purchasing/screens/uLagerlisten.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace bestellung_test {
namespace {

// the text of a PDF as pdftotext reads it
QString pdfText(const QString& pdf)
{
    QProcess p;
    // With "-" as the output name pdftotext writes to standard output, so no text file is left
    // behind. -layout keeps the columns of a row on one text line.
    p.start(S("pdftotext"), { S("-layout"), pdf, S("-") });
    // False also when the program cannot be started. The empty text that follows then fails the
    // caller's checks for expected words, and their failure output shows an empty text.
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Base of the screen tests here, derived from further by the valuation and production list
// fixtures. It books a small known stock, supplies a fake frame host and offers helpers that read
// the grid, the database and the printed PDF, so that a test can compare what is shown with what
// is stored.
class LagerbestaendeTest : public BestellungTest
{
protected:
    // The rows go in before a test opens a frame, since the frames read their data on activation.
    // Stock is not stored as a figure: it is the sum of the movements, so 811 starts with 12 - 2.5
    // = 9.5 and 812 with 3.
    void SetUp() override
    {
        BestellungTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone. Without
        // this check the inserts would run although the base fixture was not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // 811 EK-SCH (VAT 1), 812 EK-VK (VAT 2), 813 EK-LOS keep stock (fixture); 814 is a bill of
        // materials; 861 an archived stock article, 862 one without VAT, 863 one priced 1.55
        sql(S("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, PURCHASEPRICE, STOCKKIND, ARCHIV) values "
              "(861, 'ARCH-120', 'Archiviert', 1, 1, 2, 1);"
              "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, DEFAULTPRICE, STOCKKIND, STOCK_PILE) "
              "values (862, 'L-120', 'Ohne Steuer', 0, 10, 2, 'Regal 3');"
              "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, DEFAULTPRICE, STOCKKIND) values "
              "(863, 'Z-9', 'Kleinteil', 1, 1.55, 2);"
              "update BAS_ARTICLES set DEFAULTPRICE = 10 where ID = 811;"
              "update BAS_ARTICLES set DEFAULTPRICE = 15 where ID = 812;"
              "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) values "
              "(94001, 1, 811, '2026-01-02', 12, 'Anfang');"
              "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) values "
              "(94002, 1, 811, '2026-01-05', -2.5, 'Abgang');"
              "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) values "
              "(94003, 1, 812, '2026-01-05', 3, 'Anfang');"
              "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, "
              "DELAMOUNT, DELCOMPLETE) values (15301, 1501, 8501, 1, 811, 'EK-SCH', 6, 1, 0);"));
        // The expected gross prices rest on these two rates: VAT code 1 takes 19 percent, code 2
        // takes 7 percent and code 0 adds nothing.
        MehrwertSteuerSatz1 = 19;
        MehrwertSteuerSatz2 = 7;
        host_ = std::make_unique<ui::test::FakeFrameHost>(ordner_.path());
        host_->mainPanel()->resize(1200, 600);
    }
    void TearDown() override
    {
        // The frames were activated on the panel of host_, so they are released before host_ is
        // reset.
        FrameLagerbestaendeFreigeben();
        FrameProduktionslisteFreigeben();
        // The function put here by a test captures local variables of the test body by reference.
        // They are gone by now, so it must not stay in this shared slot for the next test.
        LagerlistenDienste().ListeAusgeben = nullptr;
        host_.reset();
        BestellungTest::TearDown();
    }
    // Activates the frame on the host panel and returns the one shared instance. It may be called
    // again after a Deactivate to read the list anew; the reference holds until TearDown releases
    // the frame.
    TFrameLagerbestaende& bestaende()
    {
        FrameLagerbestaendeActivate(host_->mainPanel(), host_.get());
        return *FrameLagerbestaende();
    }
    // the ids the view shows, in its order
    static QList<int> ids(ui::GridView& v)
    {
        QList<int> r;
        const ui::RowSource* q = v.dataSource()->source();
        // Walks the view rows, so filter and sort order count, and maps each to its source row. A
        // negative source row means that no record stands behind the view row, and it adds no id.
        for (int i = 0; i < v.viewRowCount(); ++i)
            if (const int z = v.sourceRowOf(i); z >= 0)
                r << q->value(z, q->fieldIndex(S("ID"))).toInt();
        return r;
    }
    static QVariant zelle(ui::GridView& v, int id, const char* feld)
    {
        if (!v.focusKey(id))
            return {};
        const ui::RowSource* q = v.dataSource()->source();
        const int z = v.sourceRowOf(v.focusedRow());
        const int spalte = v.columnIndex(QLatin1String(feld));
        // Calculated columns such as xPreisBrutto have no value in the row source, so their own
        // function is called with the source row. Other columns are read from the source by field
        // name.
        if (spalte >= 0 && v.columns()[size_t(spalte)].calc)
            return v.columns()[size_t(spalte)].calc(*q, z);
        return q->value(z, q->fieldIndex(QLatin1String(feld)));
    }
    // the stocktaking corrections committed for an article
    int korrekturen(int artikel = 0) const
    {
        // Corrections are recognised by their description text, which the fixture's own movements
        // do not use. Article 0 counts them over all articles.
        return zahl(S("select count(*) from MOV_STOCKMOVEMENTS where DESCRIPTION = 'Listenkorrektur'")
            + (artikel > 0 ? S(" and ARTID = %1").arg(artikel) : QString()));
    }
    // Sums the movements over a second connection, so that it sees what was committed and not what
    // the program's own transaction still holds. An article without movements gives 0.
    double bestand(int artikel) const
    {
        // Declared before the transaction and the statement, because both refer to it and are
        // destroyed before it in reverse order.
        auto andere = zweiteVerbindung();
        fb::Transaction t(*andere);
        fb::Statement s(*andere, &t);
        s.setSql(S("select coalesce(sum(AMOUNT), 0) from MOV_STOCKMOVEMENTS where ARTID = %1").arg(artikel));
        s.execute();
        const double b = s.fields(0).asDouble();
        t.commit();
        return b;
    }
    // the printed list as a PDF under test-output (through the slot, the way the program does)
    QString druckenNach(const char* datei, QStringList& aufrufe)
    {
        const QString pdf = QString::fromStdString(testing_support::TestOutputFile("purchasing/stock", datei));
        // A PDF left by an earlier run would otherwise satisfy the text checks even if nothing was
        // printed this time.
        QFile::remove(pdf);
        // Must be set before the print action is triggered. The call list is held by reference and
        // has to outlive the printing; the path is copied. The report is rendered inside the call,
        // so the PDF can be read as soon as the action returns.
        LagerlistenDienste().ListeAusgeben
            = [&aufrufe, pdf](const report::PipelineSet& daten, const QString& name, const QString& liste, bool) {
                  // Records list number and report name as one text, for example
                  // "42/Inventurliste.01", so that a test can check both which report was asked
                  // for and how often.
                  aufrufe << liste + QLatin1Char('/') + name;
                  // The template comes from the source tree, so VELMARO_SOURCE_DIR must be set for
                  // the tests that print.
                  const QString vorlage = qEnvironmentVariable("VELMARO_SOURCE_DIR") + S("/templates/0/Lists/") + liste
                      + QLatin1Char('/') + name + S(".rtm");
                  report::Report r(report::Template::load(vorlage), daten);
                  report::writePdf(r.render(), pdf);
              };
        return pdf;
    }
    void ablegenBestand(QWidget& w, const char* datei)
    {
        positionen_test_hilfen::grabAblegen(w, "purchasing/stock", datei);
    }

    // Declared before host_, which is given its path, so the directory is removed only after the
    // host is gone.
    QTemporaryDir ordner_;
    std::unique_ptr<ui::test::FakeFrameHost> host_;
};

} // namespace

TEST_F(LagerbestaendeTest, TheListHoldsTheActiveStockArticlesWithTheirFigures)
{
    TFrameLagerbestaende& f = bestaende();
    ui::GridView& v = *f.cxGrid1DBTableViewLagerbestaende;
    // Taken once before the cells are read; the loops below go over this copy while zelle() moves
    // the focus in the grid.
    const QList<int> gezeigt = ids(v);
    for (int id : { 811, 812, 813, 862, 863 })
        EXPECT_TRUE(gezeigt.contains(id)) << id;
    EXPECT_FALSE(gezeigt.contains(814)) << "a bill of materials keeps no stock";
    EXPECT_FALSE(gezeigt.contains(861)) << "archived";
    // Counts with the list's own conditions instead of a fixed number, so stock articles added to
    // the base fixture do not break the test. A null ARCHIV counts as active.
    const int alle = zahl(S("select count(*) from BAS_ARTICLES where ID > 0 and STOCKKIND = 2 and "
                            "(ARCHIV < 1 or ARCHIV is null)"));
    EXPECT_EQ(gezeigt.size(), alle);
    EXPECT_EQ(host_->title(), S("Lagerbestände (%1 Einträge)").arg(alle));
    EXPECT_TRUE(host_->events.contains(S("BAS_ARTICLES")));

    // the three figures against plain sums over the same rows on a second attachment
    auto andere = zweiteVerbindung();
    // One transaction serves the statements for all listed articles and is committed after the
    // loop.
    fb::Transaction t(*andere);
    for (int id : gezeigt) {
        fb::Statement s(*andere, &t);
        s.setSql(S("select (select coalesce(sum(AMOUNT), 0) from MOV_STOCKMOVEMENTS where ARTID = %1), "
                   "(select coalesce(sum(p.INPUTAMOUNT), 0) - coalesce(sum(p.DELINPUTAMOUNT), 0) from "
                   "MOV_ORDERS_POSITIONS p join MOV_ORDERS o on o.ID = p.ORDERID where p.ARTID = %1 and "
                   "o.ORDERTYPE = 2 and (p.DELCOMPLETE = 0 or p.DELCOMPLETE is null)), "
                   "(select coalesce(sum(AMOUNT), 0) - coalesce(sum(DELAMOUNT), 0) from MOV_PURCHASE_POSITIONS "
                   "where ARTID = %1 and (DELCOMPLETE = 0 or DELCOMPLETE is null)) from RDB$DATABASE")
                     .arg(id));
        s.execute();
        EXPECT_NEAR(zelle(v, id, "STOCK_REAL").toDouble(), s.fields(0).asDouble(), 0.001) << id;
        EXPECT_NEAR(zelle(v, id, "STOCK_RESERVED").toDouble(), s.fields(1).asDouble(), 0.001) << id;
        EXPECT_NEAR(zelle(v, id, "STOCK_PURCHASED").toDouble(), s.fields(2).asDouble(), 0.001) << id;
    }
    t.commit();
    // A fixed figure beside the comparison above, which would also pass if screen and query were
    // wrong in the same way: 12 - 2.5 = 9.5.
    EXPECT_NEAR(zelle(v, 811, "STOCK_REAL").toDouble(), 9.5, 0.001);

    // the gross price by VAT code: none, the first and the second rate
    EXPECT_NEAR(zelle(v, 862, "xPreisBrutto").toDouble(), 10.0, 0.001);
    // 10 net with 19 percent: 10 * 1.19 = 11.90.
    EXPECT_NEAR(zelle(v, 811, "xPreisBrutto").toDouble(), 11.9, 0.001);
    // 15 net with 7 percent: 15 * 1.07 = 16.05.
    EXPECT_NEAR(zelle(v, 812, "xPreisBrutto").toDouble(), 16.05, 0.001);

    // the archive switch lists the archived article too
    FrameLagerbestaendeDeactivate();
    // Changed while the frame is inactive, so that the next activation reads the list with the new
    // setting. Deactivating does not release the frame, which is why f and v are used further
    // below.
    host_->archive = true;
    bestaende();
    EXPECT_TRUE(ids(v).contains(861));
    v.resize(1150, 400);
    ablegenBestand(f, "lagerbestaende.png");
}

// On a screen of 1024 x 768 the main window leaves the list about 840 pixels. With the main
// window's switches (automatic width, filter buttons) the article and its stock figures lie in
// that view, each caption whole; what does not fit any more lies beyond them.
TEST_F(LagerbestaendeTest, TheStockFiguresLieInTheViewOfASmallScreen)
{
    // Switches and panel size are set before the frame is activated, so that its columns are laid
    // out under them from the start.
    host_->switches.autoWidth = true;
    host_->switches.filterRow = true;
    host_->mainPanel()->resize(865, 560);
    host_->mainPanel()->show();
    TFrameLagerbestaende& f = bestaende();
    ui::GridView& v = *f.cxGrid1DBTableViewLagerbestaende;
    // The widths are final only after the pending layout events have run; measured earlier they
    // could still be those of the hidden panel.
    ui::test::processEvents(20);
    QHeaderView& h = *v.header();
    const int sichtbar = v.viewport()->width();
    // These two bounds guard the test itself: outside 801 to 845 pixels it would no longer measure
    // the small screen, and the column checks would say little.
    ASSERT_GT(sichtbar, 800);
    ASSERT_LE(sichtbar, 845);
    std::map<QString, int> ende; // where each shown column ends
    // Section positions count from the start of the header's content, not from the scrolled view.
    // An end no greater than the viewport width thus means that the column is seen without
    // scrolling.
    for (int i = 0; i < h.count(); ++i)
        if (!h.isSectionHidden(i))
            ende[h.model()->headerData(i, Qt::Horizontal).toString()] = h.sectionPosition(i) + h.sectionSize(i);
    // the list is there for the real, reserved and ordered quantities
    for (const char* spalte :
        { "Artikelnummer", "Artikelbezeichnung", "Lagerbestand aktuell", "reserviert", "bestellt" }) {
        // Checked first because operator[] would add a missing caption with the end 0, and the
        // comparison below would then pass.
        ASSERT_TRUE(ende.count(S(spalte))) << spalte;
        EXPECT_LE(ende[S(spalte)], sichtbar) << spalte;
    }
    ablegenBestand(*host_->mainPanel(), "lagerbestaende-1024.png");
}

TEST_F(LagerbestaendeTest, SearchFiltersWhileTheTitleCountsAll)
{
    TFrameLagerbestaende& f = bestaende();
    ui::GridView& v = *f.cxGrid1DBTableViewLagerbestaende;
    // Kept from before the search, to show that the filter leaves the count in the title
    // unchanged.
    const QString titel = host_->title();
    // SucheUmschalten toggles, so it is called only if the bar is hidden; otherwise it would close
    // a bar that is already open.
    if (!f.SearchBarLagerbestaende->isVisibleTo(&f))
        f.SucheUmschalten();
    ASSERT_TRUE(f.SearchBarLagerbestaende->isVisibleTo(&f));
    f.SearchBarLagerbestaende->setCurrentField(S("ARTNO"));
    f.SearchBarLagerbestaende->RzEditSucheingabe->setText(S("12*"));
    EXPECT_TRUE(f.Suchen());
    // L-120 is found although it does not begin with 12, so the article number is not matched from
    // its start alone. ARCH-120 would match as well, but as an archived article it is not in the
    // list.
    EXPECT_EQ(ids(v), QList<int>({ 862 }));
    EXPECT_EQ(f.LabelTitel->text(), titel) << "the title counts every stock article";
    EXPECT_TRUE(f.ButtonAlleAnzeigen->isVisibleTo(&f));

    // the net price column: numbers starting with the text, a comma as the decimal point
    v.column(S("PRICE"))->visibility = ui::ColumnVisibility::Shown;
    v.applyColumns();
    f.SearchBarLagerbestaende->setView(&v);
    f.SearchBarLagerbestaende->setCurrentField(S("PRICE"));
    f.SearchBarLagerbestaende->RzEditSucheingabe->setText(S("1,5"));
    EXPECT_TRUE(f.Suchen());
    // 1.55 begins with 1.5; the other prices set by this fixture, 10 and 15, do not.
    EXPECT_EQ(ids(v), QList<int>({ 863 }));
    {
        // The block ends the message script here, so the message it expects belongs to this one
        // search.
        ui::test::MessageScript meldungen;
        meldungen.expect(S("Der Wert muss nummerisch sein!"), ui::Ok);
        f.SearchBarLagerbestaende->RzEditSucheingabe->setText(S("abc"));
        // Text that is no number is refused with a message and the result false; the filter of the
        // search before it is dropped as well, as the count below shows.
        EXPECT_FALSE(f.Suchen());
        ASSERT_EQ(meldungen.shown().size(), 1);
        EXPECT_EQ(meldungen.shown().front().caption, S("Ungültige Eingabe..."));
    }
    EXPECT_EQ(ids(v).size(),
        zahl(S("select count(*) from BAS_ARTICLES where ID > 0 and STOCKKIND = 2 and "
               "(ARCHIV < 1 or ARCHIV is null)")))
        << "no filter stays";
    // unlike the article list, the stock list hides "Alle anzeigen" then: every row shows
    EXPECT_FALSE(f.ButtonAlleAnzeigen->isVisibleTo(&f));
    // hiding the search bar clears the search
    f.SearchBarLagerbestaende->RzEditSucheingabe->setText(S("EK-SCH"));
    // Back from PRICE to the article number; with the price still chosen, EK-SCH would be refused
    // as not numeric.
    f.SearchBarLagerbestaende->setCurrentField(S("ARTNO"));
    // Return in the search field searches
    QKeyEvent taste(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key at once, without the event loop, so the filtered rows can be
    // checked on the next line.
    QCoreApplication::sendEvent(f.SearchBarLagerbestaende->RzEditSucheingabe, &taste);
    EXPECT_EQ(ids(v), QList<int>({ 811 }));
    f.SucheUmschalten();
    EXPECT_FALSE(f.SearchBarLagerbestaende->isVisibleTo(&f));
    // More than one row again shows that closing the bar dropped the filter on EK-SCH and did not
    // merely hide the field.
    EXPECT_GT(ids(v).size(), 1);
}

TEST_F(LagerbestaendeTest, TheStocktakingListPrintsTheListedArticles)
{
    TFrameLagerbestaende& f = bestaende();
    QStringList aufrufe;
    // Puts the printing function in place before the action below is triggered, and gives the path
    // that the PDF will have.
    const QString pdf = druckenNach("Inventurliste.pdf", aufrufe);
    const auto daten = f.Inventurdaten();
    EXPECT_EQ(daten->name(), S("ARTICLES_DATA"));
    QStringList felder;
    for (const report::FieldDef& d : daten->fields())
        felder << d.name;
    // Names and order are compared as a whole, so a field that is added, dropped, renamed or moved
    // shows up here and not first as a gap in the printed list.
    EXPECT_EQ(felder,
        QStringList({ "ID", "ARTNO", "ARTCATEGORY_LABEL", "PRICENET", "PRICEGROSS", "PURCHASEPRICE", "UNIT",
            "STOCK_MINIMUM", "STOCK_CRITICAL", "STOCK_REAL", "STOCK_RESERVED", "STOCK_PURCHASED", "STOCK_PILE",
            "REPLACEMENT_DURATION", "WEIGHT", "VOLUME", "REGISTRATION_NAME", "MANDATOR", "CURRENCY", "DESCRIPTION" }));
    f.ActionInventurliste->trigger();
    EXPECT_EQ(aufrufe, QStringList({ "42/Inventurliste.01" }));
    const QString text = pdfText(pdf);
    // The words come from different places: 9,50 is the summed stock of 811 with a decimal comma,
    // Regal 3 the storage place of 862.
    for (const char* soll : { "Inventurliste", "EK-SCH", "Schraube Stahl", "9,50", "L-120", "Regal 3" })
        EXPECT_TRUE(text.contains(S(soll))) << soll << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(S("ARCH-120")));
}

TEST_F(LagerbestaendeTest, TheProposalCheckReportsEachOutcome)
{
    // The four combinations of the two flags. With an error the text still depends on whether
    // proposals were made, so both flags have to be passed on.
    const struct
    {
        bool fehler, vorschlaege;
        const char* text;
    } faelle[] = {
        { true, true, "Trotz Fehlers bei einem oder mehreren Artikels wurden teilweise Bestellvorschläge erstellt!" },
        { true, false, "Es ist ein Fehler aufgetreten! Es wurden keine Bestellvorschläge erstellt!" },
        { false, true, "Bestellvorschläge wurden erfolgreich erstellt!" },
        { false, false, "Es werden keine Bestellvorschläge benötigt!" },
    };
    for (const auto& fall : faelle)
        EXPECT_EQ(BestellvorschlagsPruefungMeldung(fall.fehler, fall.vorschlaege), S(fall.text));

    // a walk over the list: 811 falls below its minimum and gets a proposal
    sql(S("update BAS_ARTICLES set STOCK_MINIMUM = 50 where ID = 811"));
    TFrameLagerbestaende& f = bestaende();
    // The focus is put on 812, not on the article that gets the proposal. If the walk simply ended
    // on 811, the check at the end would notice.
    ASSERT_TRUE(f.cxGrid1DBTableViewLagerbestaende->focusKey(812));
    // Counted before the run, so the test needs a rise and not an empty table. With a minimum of
    // 50 against a stock of 9.5 a proposal for 811 is due.
    const int vorher = zahl(S("select count(*) from MOV_PURCHASE_ADVICES where ARTID = 811"));
    ui::test::MessageScript meldungen;
    // Messages are answered in the order given here. Part of a message is enough as its expected
    // text: the second entry names one word of the closing report.
    meldungen.expect(S("Sollen für alle Artikel nötige Bestellvorschläge generiert werden?"), ui::Yes)
        .expect(S("Bestellvorschläge"), ui::Ok);
    EXPECT_EQ(f.BestellvorschlaegeErzeugen(), S("Bestellvorschläge wurden erfolgreich erstellt!"));
    EXPECT_GT(zahl(S("select count(*) from MOV_PURCHASE_ADVICES where ARTID = 811")), vorher);
    EXPECT_EQ(f.AktuelleID(), 812) << "back on the focused article";
}

TEST_F(LagerbestaendeTest, TheOverviewWithoutChangesWritesNothing)
{
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    meldungen.expect(S("Sie haben bei keinem der Artikel Angaben zum neuen Bestand gemacht!"), ui::Ok);
    // The handler is registered under the dialog's object name before Anzeigen is called, because
    // Anzeigen returns only after the dialog has been closed. What a user would do therefore has
    // to happen in here.
    dialoge.on(S("FormLagerUebersicht"), [this](QDialog& d) {
        auto& form = static_cast<TFormLagerUebersicht&>(d);
        ablegenBestand(form, "lageruebersicht.png");
        form.ActionAktualisieren->trigger();
        EXPECT_FALSE(form.result() == ui::DialogBase::mrOk) << "the dialog stays open";
        // Needed to end the modal dialog, as the refused update leaves it open.
        form.ActionAbbrechen->trigger();
    });
    // 0 stands for a cancelled dialog; the tests that go through with the update get 1.
    EXPECT_EQ(uFormLagerUebersicht::Anzeigen(), 0);
    ASSERT_EQ(meldungen.shown().size(), 1);
    EXPECT_EQ(meldungen.shown().front().caption, S("Unvollständige Angaben..."));
    EXPECT_EQ(korrekturen(), 0);
}

namespace {

// Enters a counted stock into the overview's table in place of typing it into the grid. The dialog
// must be open and its list read. A failed ASSERT leaves this helper only, so the calling handler
// goes on.
void neuerBestand(TFormLagerUebersicht& form, int id, double wert)
{
    memtable::Table& m = form.dxMemDataArtikel;
    // locate makes the article's row the current one, and edit, setValue and post then work on
    // that row. Without post the value would remain in an unfinished edit.
    ASSERT_TRUE(m.locate(S("ID"), id));
    m.edit();
    m.setValue(S("NeuerBestand"), wert);
    m.post();
}

} // namespace

TEST_F(LagerbestaendeTest, TwoCountsAreWrittenInOneRun)
{
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    // Answered with No, so that the run writes stock corrections alone and no purchase proposals.
    meldungen.expect(S("Sollen falls erforderlich, Bestellvorschläge generiert werden?"), ui::No)
        .expect(S("Artikelbestand wurde erfolgreich aktualisiert."), ui::Ok);
    dialoge.on(S("FormLagerUebersicht"), [](QDialog& d) {
        auto& form = static_cast<TFormLagerUebersicht&>(d);
        // From 9.5 to 7 needs a correction of -2.5, and from 3 to 10.25 one of +7.25, so the run
        // covers both signs.
        neuerBestand(form, 811, 7);
        neuerBestand(form, 812, 10.25);
        form.ActionAktualisieren->trigger();
    });
    // through "Bestände aktualisieren..." of the list, which shows the new stock afterwards
    TFrameLagerbestaende& f = bestaende();
    f.ActionBestaendeAktualisieren->trigger();
    // Nothing pending means that the question and the success message both appeared.
    EXPECT_EQ(meldungen.pending(), 0);
    // Exactly two: articles without an entry in the overview get no correction row.
    EXPECT_EQ(korrekturen(), 2);
    EXPECT_DOUBLE_EQ(bestand(811), 7);
    EXPECT_DOUBLE_EQ(bestand(812), 10.25);
    // Read from the grid, not from the database, to show that the list was refreshed after the
    // dialog closed.
    EXPECT_NEAR(zelle(*f.cxGrid1DBTableViewLagerbestaende, 811, "STOCK_REAL").toDouble(), 7, 1e-9);
}

TEST_F(LagerbestaendeTest, AnArticleInUseIsNeitherEditedNorDeleted)
{
    TFrameLagerbestaende& f = bestaende();
    ASSERT_TRUE(f.cxGrid1DBTableViewLagerbestaende->focusKey(811));
    auto andere = zweiteVerbindung();
    // The uncommitted update below keeps row 811 locked for as long as this transaction is open.
    // It plays the other workstation and has to stay open until both actions have run.
    fb::Transaction offen(*andere);
    fb::Statement s(*andere, &offen);
    s.setSql(S("update BAS_ARTICLES set NOTES = 'anderswo' where ID = 811"));
    s.execute();
    ui::test::ModalScript dialoge; // the article form must not open
    ui::test::MessageScript meldungen;
    // The same message is expected twice, once for editing and once for deleting.
    meldungen.expect(S("von einem anderen Benutzer bearbeitet"), ui::Ok)
        .expect(S("von einem anderen Benutzer bearbeitet"), ui::Ok);
    f.ActionBearbeiten->trigger();
    f.ActionLoeschen->trigger();
    EXPECT_EQ(meldungen.pending(), 0);
    offen.rollback();
    // The article is still there, so the deletion was really refused and not just reported as
    // such.
    EXPECT_EQ(zahl(S("select count(*) from BAS_ARTICLES where ID = 811")), 1);
}

TEST_F(LagerbestaendeTest, AnArticleHeldElsewhereRollsTheRunBack)
{
    auto andere = zweiteVerbindung();
    // Holds 812 through an uncommitted update, while 811 stays free. The run can thus write its
    // first article and fails at the second.
    fb::Transaction offen(*andere);
    fb::Statement s(*andere, &offen);
    s.setSql(S("update BAS_ARTICLES set NOTES = 'anderswo' where ID = 812"));
    s.execute();
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    meldungen.expect(S("Bestellvorschläge generiert"), ui::No)
        .expect(S("da dieser Artikel von einem anderen Benutzer verwendet wird!"), ui::Ok);
    dialoge.on(S("FormLagerUebersicht"), [](QDialog& d) {
        auto& form = static_cast<TFormLagerUebersicht&>(d);
        neuerBestand(form, 811, 7); // EK-SCH is written before EK-VK
        neuerBestand(form, 812, 10);
        form.ActionAktualisieren->trigger();
    });
    // The result is 1 here too, although nothing is kept. It tells that the dialog was not
    // cancelled, not that the counts were stored.
    EXPECT_EQ(uFormLagerUebersicht::Anzeigen(), 1);
    EXPECT_EQ(meldungen.pending(), 0);
    ASSERT_EQ(meldungen.shown().size(), 2);
    // The caption of the last message is checked as well, since the script above compares the
    // message text.
    EXPECT_EQ(meldungen.shown().back().caption, S("Aktualisierung nicht komplett..."));
    offen.rollback();
    EXPECT_EQ(korrekturen(), 0) << "none of the run remains";
    // 811 had already been set to 7 within the run; its old 9.5 shows that the correction was
    // undone with the rest.
    EXPECT_DOUBLE_EQ(bestand(811), 9.5);
}

// the count is the stock when the list was read: a receipt booked after it comes on top
TEST_F(LagerbestaendeTest, AReceiptBookedAfterTheCountIsAddedToIt)
{
    ui::test::ModalScript dialoge;
    ui::test::MessageScript meldungen;
    meldungen.expect(S("Bestellvorschläge generiert"), ui::No).expect(S("erfolgreich aktualisiert"), ui::Ok);
    dialoge.on(S("FormLagerUebersicht"), [this](QDialog& d) {
        auto& form = static_cast<TFormLagerUebersicht&>(d);
        // another workstation books +5 after the list was read (shown: 9.5)
        sql(S("insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) values "
              "(94010, 1, 811, '2026-03-01', 5, 'Zugang')"));
        // The correction is the count less the stock shown when the list was read: 20 - 9.5 =
        // 10.5. Together with the receipt booked meanwhile this gives 9.5 + 5 + 10.5 = 25.
        // Measured against the current 14.5 it would be 5.5, and the receipt would be lost in the
        // count.
        neuerBestand(form, 811, 20);
        form.ActionAktualisieren->trigger();
    });
    EXPECT_EQ(uFormLagerUebersicht::Anzeigen(), 1);
    EXPECT_DOUBLE_EQ(bestand(811), 25);
    // Checks the booked correction itself, because the total alone would not show how it came
    // about.
    EXPECT_DOUBLE_EQ(zeile(S("select AMOUNT from MOV_STOCKMOVEMENTS where DESCRIPTION = 'Listenkorrektur'"))
                         .value(S("AMOUNT"))
                         .toDouble(),
        10.5);
}

TEST_F(LagerbestaendeTest, TheEntryStartsAtZeroForNegativeStock)
{
    ui::test::ModalScript dialoge;
    const struct
    {
        // Start value, typed value, expected result, and whether the dialog is confirmed. The
        // third case types 1 and cancels, so the 6 must come back.
        double start, getippt, soll;
        bool ok;
    } faelle[] = { { -3, 4, 4, true }, { 2.5, 7.25, 7.25, true }, { 6, 1, 6, false } };
    for (const auto& fall : faelle) {
        // Registered anew in each pass. Capturing the case by reference is enough, as the dialog
        // opens and closes within the same pass.
        dialoge.on(S("FormEingabeLagerbestand"), [&fall](QDialog& d) {
            auto* feld = d.findChild<QDoubleSpinBox*>(S("EditBestand"));
            ASSERT_NE(feld, nullptr);
            // A stock of -3 is offered as 0, while 2.5 and 6 are offered unchanged.
            EXPECT_DOUBLE_EQ(feld->value(), std::max(fall.start, 0.0));
            feld->setValue(fall.getippt);
            d.findChild<QAction*>(fall.ok ? S("ActionOK") : S("ActionAbbrechen"))->trigger();
        });
        // Passed by reference: the dialog takes its start value from it and writes the entry back
        // only when confirmed. After a cancel it keeps even a value that the field displayed
        // differently.
        double bestand = fall.start;
        EXPECT_EQ(EingabeLagerbastand(bestand), fall.ok ? 1 : 0);
        EXPECT_DOUBLE_EQ(bestand, fall.ok ? fall.soll : fall.start);
    }
}

// ---- valuation ---------------------------------------------------------------------------------

class BewertungTest : public LagerbestaendeTest
{
protected:
    // Adds four articles whose prices make the five bases differ, so a basis that read the wrong
    // source would be noticed. The base SetUp comes first, as it prepares the database and the
    // host that these tests use.
    void SetUp() override
    {
        LagerbestaendeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // 871: supplier prices 4.00 and 3.50; three orders, the newest without a delivery
        // 872: only open lines; 873: stock below 0; 874: no price anywhere
        sql(S("insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, PURCHASEPRICE, STOCKKIND) values "
              "(871, 'BW-A', 'Bewertet A', 5, 2);"
              "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, PURCHASEPRICE, STOCKKIND) values "
              "(872, 'BW-B', 'Bewertet B', 2.25, 2);"
              "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, PURCHASEPRICE, STOCKKIND) values "
              "(873, 'BW-C', 'Bewertet C', 3, 2);"
              "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, PURCHASEPRICE, STOCKKIND) values "
              "(874, 'BW-D', 'Bewertet D', 0, 2);"
              "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO) values (875, 871, 701, 'A1');"
              "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO) values (876, 871, 702, 'A2');"
              "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) values "
              "(877, 875, 871, 701, 1, 4);"
              "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, SUPPLIERID, AMOUNT, PRICE) values "
              "(878, 876, 871, 702, 1, 3.5);"
              "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, NAME1, PURCHASESTATE, LOCKED, LOCATION, "
              "PURCHASEDATE) values (1511, 8511, 701, 'Lieferant KG', 30, 1, 1, '2025-12-01');"
              "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, NAME1, PURCHASESTATE, LOCKED, LOCATION, "
              "PURCHASEDATE) values (1512, 8512, 701, 'Lieferant KG', 30, 1, 1, '2026-01-10');"
              "insert into MOV_PURCHASE (ID, PURCHASENO, SUPPLIERID, NAME1, PURCHASESTATE, LOCKED, LOCATION, "
              "PURCHASEDATE) values (1513, 8513, 701, 'Lieferant KG', 10, 1, 1, '2026-02-10');"
              "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, "
              "DELAMOUNT, DELCOMPLETE, PRICE_AD, TOTAL_AD) values (15311, 1511, 8511, 1, 871, 'BW-A', 1, 1, 1, "
              "4.10, 4.10);"
              "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, "
              "DELAMOUNT, DELCOMPLETE, PRICE_AD, TOTAL_AD) values (15312, 1512, 8512, 1, 871, 'BW-A', 2, 2, 1, "
              "3.80, 7.60);"
              "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, "
              "DELAMOUNT, DELCOMPLETE, PRICE_AD, TOTAL_AD) values (15313, 1513, 8513, 1, 871, 'BW-A', 4, 0, 0, "
              "3.20, 12.80);"
              "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, ARTID, ARTNO, AMOUNT, "
              "DELAMOUNT, DELCOMPLETE, PRICE_AD, TOTAL_AD) values (15314, 1513, 8513, 2, 872, 'BW-B', 3, 0, 0, "
              "1.90, 5.70);"
              "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) values "
              "(94021, 1, 871, '2026-01-02', 10, 'Anfang');"
              "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) values "
              "(94022, 1, 872, '2026-01-02', 4, 'Anfang');"
              "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) values "
              "(94023, 1, 873, '2026-01-02', -4, 'Abgang');"
              "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION) values "
              "(94024, 1, 874, '2026-01-02', 2, 'Anfang');"));
    }
    // One row of the valuation table as the tests compare it: price, stock, value and the text
    // naming the price's origin.
    struct Zeile
    {
        // Preset to -1 because 0 is a genuine result here, for a missing price and for a stock
        // below zero.
        double preis = -1, bestand = -1, wert = -1;
        QString herkunft;
    };
    // Copies the filled table into a map by article id, so that the checks do not depend on row
    // order. Call it after MemdataFuellen; the copy does not follow a later refill.
    static std::map<int, Zeile> zeilen(TFormLagerbestandBewerten& form)
    {
        std::map<int, Zeile> r;
        memtable::Table& m = form.dxMemDataBewertung;
        const auto w = [&m](int z, const char* f) { return m.value(z, m.fieldByName(QLatin1String(f))); };
        for (int z = 0; z < m.rowCount(); ++z)
            r[w(z, "ID").toInt()] = { w(z, "xBewertungspreis").toDouble(), w(z, "STOCK_REAL").toDouble(),
                w(z, "xWert").toDouble(), w(z, "xHerkunft").toString() };
        return r;
    }
};

TEST_F(BewertungTest, EachBasisFindsItsPriceOrFallsBack)
{
    TFormLagerbestandBewerten form(DataModuleMain->IB_TransactionMain());
    // Opens the articles that MemdataFuellen works through, so it comes before the first fill.
    // Changing the basis afterwards needs no second opening.
    form.ArtikelOeffnen(1);
    // Expected prices by basis. Basis 0 divides the totals of the delivered lines by their
    // quantity: (4.10 + 7.60) / (1 + 2) = 3.90; the open line with 12.80 stays out. Basis 1 passes
    // over the order of February, which has no delivery, and takes 3.80 from January. Bases 2 and
    // 3 use the supplier prices 4.00 and 3.50, as their minimum and their mean. Basis 4 is the
    // article's own purchase price, which also steps in where a basis finds none.
    const struct
    {
        int basis, artikel;
        double preis;
        const char* herkunft;
    } faelle[] = {
        { 0, 871, 11.70 / 3, "Durchschnitt Bestellungen" },
        { 0, 872, 2.25, "Manueller EK-Preis" }, // open lines only
        { 1, 871, 3.80, "zuletzt verwendeter EK-Preis" }, // newest order with a delivered quantity
        { 2, 871, 3.50, "Niedrigster EK-Preis" },
        { 3, 871, 3.75, "durchschnittlicher EK-Preis" },
        { 3, 872, 2.25, "Manueller EK-Preis" },
        { 4, 871, 5.00, "Manueller EK-Preis" },
    };
    for (const auto& fall : faelle) {
        form.SetBasis(fall.basis);
        // The basis takes effect with the next fill, so each case fills the table again. 1 reports
        // that there are rows to value.
        ASSERT_EQ(form.MemdataFuellen(), 1);
        const auto z = zeilen(form);
        // Stops the test with a clear failure if the article is missing; at() below would throw
        // instead.
        ASSERT_TRUE(z.count(fall.artikel));
        const Zeile& r = z.at(fall.artikel);
        EXPECT_NEAR(r.preis, fall.preis, 1e-9) << fall.basis << "/" << fall.artikel;
        EXPECT_EQ(r.herkunft, S(fall.herkunft)) << fall.basis << "/" << fall.artikel;
        EXPECT_NEAR(r.wert, r.preis * r.bestand, 1e-9);
    }
    for (int basis = 0; basis <= 4; ++basis) {
        form.SetBasis(basis);
        ASSERT_EQ(form.MemdataFuellen(), 1);
        const auto z = zeilen(form);
        // no price anywhere: 0 on every basis; stock below 0 counts as 0
        EXPECT_EQ(z.at(874).preis, 0) << basis;
        EXPECT_EQ(z.at(874).wert, 0) << basis;
        // The movements of 873 add up to -4. Valued as it stands at 3 each it would take 12 off
        // the total, so the list uses 0.
        EXPECT_EQ(z.at(873).bestand, 0) << basis;
        EXPECT_EQ(z.at(873).wert, 0) << basis;
        // The bill of materials 814 keeps no stock and gets no row.
        EXPECT_EQ(z.count(814), 0u);
    }
    // the valuation writes nothing
    EXPECT_EQ(zahl(S("select count(*) from MOV_STOCKMOVEMENTS where ARTID between 871 and 874")), 4);
}

TEST_F(BewertungTest, TheValuationListShowsPricesAndValues)
{
    QStringList aufrufe;
    const QString pdf = druckenNach("Bewertungsliste.pdf", aufrufe);
    ui::test::ModalScript dialoge;
    // Registered before the action below opens the dialog. The handler notes a remark, prints and
    // closes, which lets the action return.
    dialoge.on(S("FormLagerbestandBewerten"), [this](QDialog& d) {
        auto& form = static_cast<TFormLagerbestandBewerten&>(d);
        form.MemoAnmerkung->setPlainText(S("Stichtag 31.12."));
        ablegenBestand(form, "lagerbestand_bewerten.png");
        // No basis is set in this test, so the list is printed with the one the form starts with;
        // the expected texts show that it is the average of the orders.
        form.ActionBewertungAnzeigen->trigger();
        form.ActionSchliessen->trigger();
    });
    TFrameLagerbestaende& f = bestaende();
    f.ActionBewerten->trigger();
    EXPECT_EQ(aufrufe, QStringList({ "43/Bewertungsliste Lagerbestand.01" }));
    const QString text = pdfText(pdf);
    // 39,00 is the value of BW-A, 10 pieces at 3.90, and 9,00 that of BW-B, 4 pieces at its manual
    // price of 2.25. Both origins therefore appear in one list, along with the remark.
    for (const char* soll :
        { "BW-A", "BW-B", "Manueller EK-Preis", "Durchschnitt Bestellungen", "39,00", "9,00", "Stichtag 31.12." })
        EXPECT_TRUE(text.contains(S(soll))) << soll << "\n" << text.toStdString();
}

TEST_F(BewertungTest, NoStockArticleShowsNoList)
{
    // Takes the stock kind from all articles at once, those of the base fixture included, so that
    // nothing is left to value.
    sql(S("update BAS_ARTICLES set STOCKKIND = 1 where STOCKKIND = 2"));
    TFormLagerbestandBewerten form(DataModuleMain->IB_TransactionMain());
    form.ArtikelOeffnen(1);
    bool gezeigt = false;
    // Replaces the printing function by a flag, since here it matters only whether it is called at
    // all.
    LagerlistenDienste().ListeAusgeben
        = [&gezeigt](const report::PipelineSet&, const QString&, const QString&, bool) { gezeigt = true; };
    // 0 reports an empty valuation. The display action must then end before it reaches the
    // printing function.
    EXPECT_EQ(form.MemdataFuellen(), 0);
    form.ActionBewertungAnzeigen->trigger();
    EXPECT_FALSE(gezeigt);
}

// ---- production planning list ------------------------------------------------------------------

class ProduktionslisteTest : public LagerbestaendeTest
{
protected:
    // Adds two orders of kind 2 for two customers and one quote, of kind 1. Their six lines each
    // differ in one point that decides whether a line is listed: rest quantity, delivery date,
    // completion mark, order kind or customer.
    void SetUp() override
    {
        LagerbestaendeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QString s = S("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (8801, 8801, 'Planer AG');"
                      "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (8802, 8802, 'Zweitkunde KG');"
                      "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, NAME1, ORDERDATE) values "
                      "(8811, 98811, 2, 8801, 'Planer AG', '2009-12-01');"
                      "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, NAME1, ORDERDATE) values "
                      "(8812, 98812, 2, 8802, 'Zweitkunde KG', '2026-02-01');"
                      "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, NAME1, ORDERDATE) values "
                      "(8813, 98813, 1, 8801, 'Planer AG', '2026-02-01');");
        // id, order, ordered, delivered, price, delivery date, complete
        const struct
        {
            int id, auftrag;
            double menge, geliefert, preis;
            // Date and completion mark are kept as SQL text, quotes included, so that null can be
            // written as well as a value.
            const char* datum;
            const char* komplett;
        } zeilen[] = {
            { 88101, 8811, 10, 4, 2.5, "'2010-01-03'", "0" },
            { 88102, 8811, 3, 0, 1, "null", "0" },
            { 88103, 8811, 5, 5, 1, "'2010-01-04'", "1" },
            { 88104, 8811, 5, 0, 1, "'2010-01-04'", "null" },
            { 88105, 8813, 7, 0, 1, "'2026-03-04'", "0" }, // a quote's line
            { 88106, 8812, 2, 0, 20, "'2026-03-04'", "0" },
        };
        // arg() replaces the lowest numbered marker in each call, so the order of the calls must
        // follow the markers; both P-%1 and Teil %1 receive the id. Numbers are written with a
        // decimal point whatever the locale, as SQL needs it.
        for (const auto& z : zeilen)
            s += S("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, POSID, ARTNO, ARTDESCR, INPUTAMOUNT, "
                   "DELINPUTAMOUNT, PRICENET_AD, DELDATE, DELCOMPLETE) values (%1, %2, 1, 'P-%1', 'Teil %1', %3, %4, "
                   "%5, %6, %7);")
                     .arg(z.id)
                     .arg(z.auftrag)
                     .arg(z.menge)
                     .arg(z.geliefert)
                     .arg(z.preis)
                     .arg(S(z.datum))
                     .arg(S(z.komplett));
        sql(s);
    }
    // Works like bestaende() for the planning list: activates it on the host panel and returns the
    // shared frame, which is valid until TearDown.
    TFrameProduktionsliste& liste()
    {
        FrameProduktionslisteActivate(host_->mainPanel(), host_.get());
        return *FrameProduktionsliste();
    }
    // the fixture's lines the list shows
    static std::set<int> eigene(ui::GridView& v)
    {
        // Limits the result to the ids 88101 to 88106, so that order lines of the base fixture do
        // not disturb the comparison. A set is used because the order on screen does not matter
        // here.
        std::set<int> r;
        for (int id : ids(v))
            if (id >= 88101 && id <= 88106)
                r.insert(id);
        return r;
    }
};

TEST_F(ProduktionslisteTest, OpenOrderLinesByCalendarWeek)
{
    // 3 January 2010 is a Sunday and belongs to ISO week 53 of 2009. The year shown is thus the
    // year of the week, not that of the date.
    EXPECT_EQ(ProduktionslisteTermin(QDate(2010, 1, 3)), S("2009 - KW 53"));
    EXPECT_EQ(ProduktionslisteTermin(QDate(2026, 3, 4)), S("2026 - KW 10"));
    EXPECT_EQ(ProduktionslisteTermin(QVariant()), S("- keine Angabe -"));

    TFrameProduktionsliste& f = liste();
    ui::GridView& v = *f.cxGrid1DBTableViewProduktionsliste;
    EXPECT_EQ(host_->title(), S("Produktions-Planungsliste"));
    // -100 is the entry for all customers, and the list starts with it.
    EXPECT_EQ(f.DBLookupComboboxKunde->currentData().toInt(), -100);
    EXPECT_EQ(f.DateEditVon->date(), QDate(1990, 1, 1));
    EXPECT_EQ(f.DateEditBis->date(), QDate(2050, 12, 31));
    // 88103 is delivered in full and 88105 belongs to a quote. 88104 is open in quantity but has a
    // null completion mark, and is left out here, whereas the reserved figure of the stock list
    // counts null as open.
    EXPECT_EQ(eigene(v), std::set<int>({ 88101, 88102, 88106 })) << "delivered, empty and quote lines stay out";
    // The quantity is what remains to be made: 10 ordered less 4 delivered.
    EXPECT_NEAR(zelle(v, 88101, "AMOUNT").toDouble(), 6, 1e-9);
    // The value covers the remaining quantity as well: 6 * 2.5 = 15, not 25 for the whole line.
    EXPECT_NEAR(zelle(v, 88101, "WERT").toDouble(), 15, 1e-9);
    EXPECT_EQ(zelle(v, 88101, "xTermin").toString(), S("2009 - KW 53"));
    EXPECT_EQ(zelle(v, 88102, "xTermin").toString(), S("- keine Angabe -"));
    EXPECT_EQ(v.groupedFields(), QStringList({ "xTermin" }));
    // Checks the label of the footer but not the amount, which would also include lines from
    // outside this fixture.
    EXPECT_TRUE(v.footerText(S("WERT")).startsWith(S("Summe: "))) << v.footerText(S("WERT")).toStdString();
    v.resize(1150, 400);
    ablegenBestand(f, "produktionsliste.png");

    // a range without 2010: the undated line stays
    f.ZeitraumSetzen(QDate(2026, 1, 1), QDate(2026, 12, 31));
    // 88101 with its date in 2010 drops out. 88102 has no date and stays in any range, so work
    // without a deadline is not lost from the plan.
    EXPECT_EQ(eigene(v), std::set<int>({ 88102, 88106 }));
    // one customer, then all again
    f.KundeWaehlen(8801);
    // The customer narrows the range set before and does not replace it: 88101 belongs to 8801
    // too, but its date still keeps it out.
    EXPECT_EQ(eigene(v), std::set<int>({ 88102 }));
    f.KundeWaehlen(-100);
    // Choosing all customers lifts that limit alone; the range of 2026 remains in force.
    EXPECT_EQ(eigene(v), std::set<int>({ 88102, 88106 }));
}

TEST_F(ProduktionslisteTest, ThePrintedListHasTheRowsAndGroupsOfTheScreen)
{
    TFrameProduktionsliste& f = liste();
    // Chosen before printing, so that the PDF can show whether the filter of the screen reaches
    // the printed list.
    f.KundeWaehlen(8801);
    QStringList aufrufe;
    const QString pdf = druckenNach("Produktionsliste.pdf", aufrufe);
    f.ActionSeitenansicht->trigger();
    EXPECT_EQ(aufrufe, QStringList({ "32/Produktionsliste.01" }));
    const QString text = pdfText(pdf);
    // The group without a date is printed as "(keine Angabe)", while the screen writes "- keine
    // Angabe -". 15,00 is the rest value of P-88101.
    for (const char* soll :
        { "Produktions-Planungsliste", "2009 - KW 53", "(keine Angabe)", "P-88101", "P-88102", "15,00", "Summe:" })
        EXPECT_TRUE(text.contains(S(soll))) << soll << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(S("P-88106"))) << "another customer's line";
    // Already delivered; the line belongs to the chosen customer, so it is the completion and not
    // the customer filter that keeps it off the paper.
    EXPECT_FALSE(text.contains(S("P-88103")));
}

} // namespace bestellung_test
