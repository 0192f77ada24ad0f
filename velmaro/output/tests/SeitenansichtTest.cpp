// The page view over documents of a client database that the real document engine fills:
// the show routines and their template choice, the template list, the letter paper (PDFs
// read back by pdftotext), the clickable data with its colouring, the popup, zoom and paging.
// Grabs of the frame are kept as pageview-*.png.
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"
#include "velmaro/output/tests/BelegDaten.h"
#include "velmaro/output/tests/BriefpapierHilfen.h"

#include "platform/report/layout/Report.h"
#include "platform/report/output/Print.h"
#include "platform/report/script/FunctionRegistry.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uReportDatensatz.h"
#include "velmaro/output/uFrameSeitenansicht.h"
#include "velmaro/output/uPortoDienst.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <tuple>

namespace {

using namespace output;
using namespace briefpapier_test;
using ui::test::MessageScript;

// SetUp() gives this name to the letterhead and the PDF checks search for it. The same name stands
// written out in the SQL for BAS_COMPANY, and the second-page check in the Briefpapier test looks
// for its part "Werkzeugbau", so a change here has to reach both places.
const QString kFirma = QStringLiteral("Lindner Werkzeugbau GmbH");
// The mode string passed to the show routines. DruckenOhneVorschau passes "PRINT" instead and gets
// a printed file and an empty viewer.
const QString kVorschau = QStringLiteral("PREVIEW");

// The fixture under all the tests. vorlagenDaten() supplies the rows, SetUp() the templates, the
// letterhead and the user right, and oeffnen() or mahnungenFuellen() then fills the engine's
// report record. A view from frame() works on that same engine, so the record has to be filled
// before a show routine is called, and a flag such as DatenEinfaerben is shared between test and
// view.
class Seitenansicht : public vorgang_test::VorgangTest
{
protected:
    void einstellungenAnpassen() override { Global->Pfade->HoleDaten(); }

    QString vorlagenDaten() const override
    {
        // A column list and the values that belong to it. They are spliced into the same insert
        // statements as `%1` and as a later placeholder, so both must keep the same number and
        // order of entries.
        const QString& kopf = beleg_test::KopfSpalten;
        const QString& anschrift = beleg_test::Anschrift;
        QString s = QStringLiteral("update BAS_COMPANY set LAYOUT_COMPANYNAME = 'Lindner Werkzeugbau GmbH';")
            + beleg_test::Stammdaten();
        // a quote (1001) with three lines and an order (1002) with 60, each with its texts
        for (const auto& [id, typ, zeilen] : { std::tuple { 1001, 1, 3 }, std::tuple { 1002, 2, 60 } }) {
            // The chained arg() calls fill the lowest placeholder left each time, so the order of
            // the calls is the order of the numbers. The order number is the ID plus 4000:
            // document 1002 gets 5002, which the delivery and invoice lines below name as their
            // ORDERNO. The address values go in last, after the other placeholders are gone.
            s += QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION, %1, "
                                "VAT1PERC, VAT2PERC, VAT1, TOTALNET, TOTALGROSS, TEXT1, TEXT2) values (%2, %3, %4, "
                                "'2026-03-01', '2026-03-01 10:00', 1, %5, 19, 7, 19, 100, 119, "
                                "'Vielen Dank für Ihre Anfrage.', 'Mit freundlichen Grüßen');")
                     .arg(kopf)
                     .arg(id)
                     .arg(id + 4000)
                     .arg(typ)
                     .arg(anschrift);
            // A line's ID is the document's ID times 100 plus the position: order 1002 gets 100201
            // to 100260, quote 1001 gets 100101 to 100103. The delivery and invoice lines refer to
            // these IDs through ORDPOSID, and the ranges stay apart as long as a document has
            // fewer than 100 lines.
            for (int pos = 1; pos <= zeilen; ++pos)
                s += QStringLiteral(
                    "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, ARTNO, "
                    "ARTDESCR, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, TOTALNET, TOTALNET_AD, "
                    "TOTALGROSS, TOTALGROSS_AD, VATCODE) values (%1, %2, %3, %4, 1, 1, 'A-%4', 'Schraube M%4', 1, "
                    "1, 1.19, 1.19, 1, 1, 1.19, 1.19, 1);")
                         .arg(id * 100 + pos)
                         .arg(id)
                         .arg(id + 4000)
                         .arg(pos);
        }
        // the order's delivery note and its invoice, both with all 60 lines; an invoice without value
        s += QStringLiteral("insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION, %1) values (3001, "
                            "7001, '2026-03-02', '2026-03-02 10:00', 1, %2);")
                 .arg(kopf, anschrift);
        // The totals fit the lines: 60 lines at 1.00 net make 60, 19 percent of that is 11.4, and
        // the gross is 71.4. Invoice 4002 has zero totals and serves the case in VorlagenWahl
        // where the stored template must stay empty. Here arg() takes both strings in one call, so
        // they are put in together and `%1` and `%2` may appear twice.
        s += QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, %1, VAT1PERC, "
                            "VAT2PERC, VAT1, TOTALNET, TOTALGROSS) values (4001, 9001, '2026-03-03', "
                            "'2026-03-03 10:00', 1, %2, 19, 7, 11.4, 60, 71.4);"
                            "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, %1, VAT1PERC, "
                            "VAT2PERC, VAT1, TOTALNET, TOTALGROSS) values (4002, 9002, '2026-03-03', "
                            "'2026-03-03 10:00', 1, %2, 19, 7, 0, 0, 0);")
                 .arg(kopf, anschrift);
        for (int pos = 1; pos <= 60; ++pos)
            s += QStringLiteral("insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) "
                                "values (%1, 3001, %2, %3, 5002, 1);"
                                "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, "
                                "DELNO, AMOUNT, VATCODE) values (%4, 4001, %2, %3, 5002, %1, 7001, 1, 1);"
                                "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, "
                                "DELNO, AMOUNT, VATCODE) values (%5, 4002, %2, %3, 5002, %1, 7001, 0, 1);")
                     .arg(30000 + pos)
                     .arg(pos)
                     .arg(100200 + pos)
                     .arg(40000 + pos)
                     .arg(41000 + pos);
        // a letter and a purchase order
        s += beleg_test::BriefUndBestellung(QStringLiteral("Ihre Anfrage"));
        // The base data goes first, so the statements built here, which begin with an update of an
        // existing company row, run after it.
        return VorgangTest::vorlagenDaten() + s;
    }
    void SetUp() override
    {
        VorgangTest::SetUp();
        // A skip or a fatal failure inside the base SetUp() ends that function and not this one.
        // Without the check the lines below would go on without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A failed ASSERT in SetUp() keeps the test body from running, so no test starts without
        // its template tree.
        ASSERT_TRUE(output_test::VorlagenBaumAnlegen(0));
        QDir().mkpath(Global->Pfade->Settings);
        Briefpapier(*Global->Briefpapier);
        Global->Briefpapier->Firmenname = kFirma;
        Global->Briefpapier->Absenderzeile = QStringLiteral("Lindner - Hauptstr. 1 - 12345 Berlin");
        // The index of the layout in use. The Briefpapier test deletes LayoutDatei(4) to provoke
        // the missing-layout message, so the two numbers have to agree.
        Global->Reportvorlagen->BriefpapierIndex = 4;
        Global->Anwendungsparameter->Preisformat = QStringLiteral("#,##0.00 €");
        // The right is switched on for each test. AnzeigeRoutinen takes it away for one case and
        // gives it back itself.
        BenutzerRecht03 = true;
    }

    // opens the document in the engine and fills the report record
    fb::Query& oeffnen(TVorgangsart art, int id)
    {
        // The steps depend on each other: the kind and IDs are set, the header query is closed,
        // bound, given its parameter and opened, and then Report_DatenFuellen() fills the record
        // from the current document.
        TDataModuleVorgaenge& e = engine();
        fb::Query* kopf = nullptr;
        // Most kinds find their header by ID. The delivery note is the exception, its query takes
        // the delivery number.
        const char* parameter = "ID";
        int wert = id;
        switch (art) {
        case vaAngebot:
        case vaAuftrag:
            kopf = &e.IBOQueryMOV_ORDERS;
            break;
        case vaLieferschein:
            kopf = &e.IBOQueryDELIVERIES;
            parameter = "DELNO";
            // The number is fixed, so 3001 is the one delivery note this helper can open; the ID
            // passed in still goes into LieferscheinID below.
            wert = 7001;
            break;
        case vaRechnung:
            kopf = &e.IBOQueryMOV_INVOICES;
            break;
        case vaBrief:
            kopf = &e.IBOQueryMOV_LETTERS;
            break;
        // Any kind not named above ends up at the purchase orders. mahnungenFuellen() therefore
        // may not pass vaMahnung here and sets that kind afterwards.
        default:
            kopf = &e.IBOQueryMOV_PURCHASE;
            break;
        }
        // The ID goes into all five fields regardless of the kind, so none of them keeps the value
        // of a document opened earlier.
        e.AuftragID = e.LieferscheinID = e.RechnungID = e.BriefID = e.BestellungID = id;
        e.Vorgangsart = art;
        // Closing first lets the query run again with the new parameter value. VorlagenWahl
        // depends on this when it opens order 1002 a second time.
        kopf->close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(kopf);
        kopf->paramByName(QLatin1String(parameter)).setInteger(wert);
        kopf->open();
        EXPECT_EQ(e.Report_DatenFuellen(), 1);
        // The reference is to the engine's own query, not to a copy. A later call for a kind with
        // the same query moves it to another document: in VorlagenWahl `leer` and `rechnung` are
        // the same object, so `leer` must be checked before invoice 4001 is opened.
        return *kopf;
    }

    // dunning letters: `zeilen` rows of invoices in the report record
    void mahnungenFuellen(int zeilen)
    {
        TDataModuleVorgaenge& e = engine();
        oeffnen(vaAngebot, 1001); // lays out the record
        // Set after oeffnen(), which has just put vaAngebot there.
        e.Vorgangsart = vaMahnung;
        memtable::Table& r = e.dxMemDataReport;
        // Removes the quote's rows, while the fields that oeffnen() laid out remain for the
        // setValue() calls below.
        r.emptyTable();
        // Row 1 gets invoice 9001 with 101.00, row 2 gets 9002 with 102.00, and so on. Zero rows
        // would leave the record empty. The tests pick the number for the pages they need: 50 rows
        // fill two pages of the account letter, 80 fill three.
        for (int i = 1; i <= zeilen; ++i) {
            r.append();
            r.setValue(QStringLiteral("P_POSID"), i);
            r.setValue(QStringLiteral("M_ID"), 9000 + i);
            r.setValue(QStringLiteral("M_CUSTNO"), 4711); // one customer: one account letter
            r.setValue(QStringLiteral("M_ADDRESSCOMPLETE"), QStringLiteral("Herrn\r\nHans Müller\r\nBahnhofstr. 5"));
            r.setValue(QStringLiteral("PT_TOTALGROSS"), 100.0 + i);
            r.post();
        }
        // The appends leave the record standing on its last row, so it is put back to the start
        // before a report reads it.
        r.first();
    }

    // The view is sized but not shown. That is why the tests ask isVisibleTo(f.get()), which tells
    // whether a child would be visible once the frame is; isVisible() would be false for all
    // children until then. The view refers to the fixture's engine and must be gone before it.
    std::unique_ptr<TFrameSeitenansicht> frame()
    {
        auto f = std::make_unique<TFrameSeitenansicht>(engine());
        f->resize(1100, 760);
        return f;
    }

    // Shows the widget and lets pending events run first, so that layout and painting are done
    // when the picture is taken. The widget stays shown afterwards.
    static void grab(QWidget& w, const QString& name)
    {
        w.show();
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(ausgabe(QStringLiteral("pageview-") + name + QStringLiteral(".png"))));
    }

    // Renders the report afresh instead of taking the pages in the viewer, so the file has what an
    // export would have, without the screen's colouring. The returned path is also the way to the
    // page picture: KlicksUndSteuerung swaps the last four characters for ".png".
    static QString pdf(TFrameSeitenansicht& f, const QString& name)
    {
        const QString datei = ausgabe(name);
        report::writePdf(f.Bericht()->render(), datei);
        bildErzeugen(datei);
        return datei;
    }

    // on every page the texts of the letter lie beside the filled elements of the letterhead
    // (tags 1000 to 1999), never over them
    static void briefkopfFrei(const report::RenderedDocument& doc)
    {
        // Lines of nothing but blanks do not count as text. An empty field may lie over the
        // letterhead without harm.
        const auto hatText = [](const report::DisplayItem& it) {
            return std::any_of(it.lines.begin(), it.lines.end(),
                [](const report::TextLine& z) { return !z.text.trimmed().isEmpty(); });
        };
        // Sorts a page's items into letterhead and letter, then compares each pair. The page index
        // counts from 0, the messages from 1.
        for (size_t seite = 0; seite < doc.pages.size(); ++seite) {
            std::vector<const report::DisplayItem*> kopf, brief;
            for (const report::DisplayItem& it : doc.pages[seite].items) {
                const bool briefkopf = it.tag >= 1000 && it.tag < 2000;
                // A letterhead element matters if it has text or a picture that is really loaded;
                // empty placeholders are left out. On the letter's side just text items are
                // collected, so lines and frames may cross the letterhead.
                if (briefkopf && (hatText(it) || (it.type == report::DisplayItem::Type::Image && !it.picture.isNull())))
                    kopf.push_back(&it);
                else if (!briefkopf && it.type == report::DisplayItem::Type::Text && hatText(it))
                    brief.push_back(&it);
            }
            // Without this a page that lost its letterhead would pass, because there would be no
            // pairs to compare.
            EXPECT_FALSE(kopf.empty()) << "page " << seite + 1;
            for (const report::DisplayItem* k : kopf)
                for (const report::DisplayItem* b : brief)
                    EXPECT_FALSE(k->rect.intersects(b->rect))
                        << "page " << seite + 1 << ": " << b->component.toStdString() << " over "
                        << k->component.toStdString();
        }
    }

    // The same number as first and last page cuts out a single page, counted from 1, and the
    // closing "-" sends the text to standard output, from where aufruf() returns it.
    static QString seitenText(const QString& datei, int seite)
    {
        return aufruf(QStringLiteral("pdftotext"),
            { QStringLiteral("-f"), QString::number(seite), QStringLiteral("-l"), QString::number(seite), datei,
                QStringLiteral("-") });
    }

    // Reads through a connection of its own and so sees what is committed, not what the engine
    // still holds in its open transaction. The caller has to commit IB_TransactionVorgang first.
    // If there is no such row the result is empty.
    QString gespeicherteVorlage(const char* tabelle, int id) const
    {
        auto c = zweiteVerbindung();
        QString wert;
        {
            // The inner block ends the statement before the transaction it ran in is committed.
            fb::Statement s(*c);
            s.setSql(
                QStringLiteral("select LASTPRINTTEMPLATE from %1 where ID = %2").arg(QLatin1String(tabelle)).arg(id));
            s.execute();
            if (s.hasRow())
                wert = s.fields(0).asString();
        }
        c->defaultTransaction().commit();
        return wert;
    }

    // Turns a folder number such as "02" into the category with the value 2 and adds the file
    // ending. The names passed in keep their language suffix: "Zweite.01" becomes "Zweite.01.rtm"
    // in the folder of category 2.
    static QString kategorieDatei(const char* ordner, const QString& name)
    {
        return KategorieOrdner(static_cast<TVorlagenKategorie>(QString::fromLatin1(ordner).toInt())) + name
            + QStringLiteral(".rtm");
    }
};

// every show routine: category, copies, template, text-module choice and edit panel
TEST_F(Seitenansicht, AnzeigeRoutinen)
{
    // Written before a view exists, so the routines find the numbers when they run. Three copies
    // for orders and two for invoices differ from the 1 expected elsewhere, which shows that each
    // kind reads its own setting.
    WriteINI(ProgrammEinstellungsDatei(), QStringLiteral("System Configuration"), QStringLiteral("CopiesOrder"),
        QStringLiteral("3"));
    WriteINI(ProgrammEinstellungsDatei(), QStringLiteral("System Configuration"), QStringLiteral("CopiesInvoice"),
        QStringLiteral("2"));
    using Routine = void (TFrameSeitenansicht::*)(int, bool, const QString&, fb::Transaction*);
    // One row per routine: what to open, what to call and what must come out. The invoice shown as
    // a delivery note is the telling row: it opens invoice 4001 but expects category "03", the
    // delivery note template and 1 copy instead of the 2 set for invoices, so the routine decides
    // and not the document kind.
    const struct Fall
    {
        TVorgangsart art;
        int id;
        Routine routine;
        const char* kategorie;
        int kopien;
        const char* vorlage;
        bool textauswahl;
    } faelle[] = {
        { vaAngebot, 1001, &TFrameSeitenansicht::AngebotAnzeigen, "01", 1, "Angebot Standard.01", false },
        { vaAuftrag, 1002, &TFrameSeitenansicht::AuftragAnzeigen, "02", 3, "Auftragsbestätigung Standard.01", false },
        { vaLieferschein, 3001, &TFrameSeitenansicht::LieferscheinAnzeigen, "03", 1, "Lieferschein Standard.01",
            false },
        { vaRechnung, 4001, &TFrameSeitenansicht::RechnungAnzeigen, "04", 2, "Rechnung Standard.01", false },
        { vaRechnung, 4001, &TFrameSeitenansicht::RechnungAlsLieferscheinAnzeigen, "03", 1, "Lieferschein Standard.01",
            false },
        { vaBrief, 5001, &TFrameSeitenansicht::BriefAnzeigen, "06", 1, "Brief Standard.01", true },
        { vaBestellung, 6001, &TFrameSeitenansicht::BestellungAnzeigen, "07", 1, "Bestellung Standard.01", false },
    };
    for (const Fall& fall : faelle) {
        // Names the template in any failure message, as the same checks run for all the rows.
        SCOPED_TRACE(fall.vorlage);
        // The record must be filled before the routine runs, and a new view per row keeps the
        // state of one case out of the next.
        oeffnen(fall.art, fall.id);
        auto f = frame();
        (f.get()->*fall.routine)(fall.id, true, kVorschau, nullptr);
        EXPECT_EQ(f->Kategorie(), QLatin1String(fall.kategorie));
        EXPECT_EQ(f->Kopien(), fall.kopien);
        // Template names contain umlauts and are read as UTF-8; the plain digits of the category
        // can be compared as Latin-1.
        EXPECT_EQ(f->Vorlage(), QString::fromUtf8(fall.vorlage));
        EXPECT_EQ(f->MailGeraet(), QStringLiteral("PDFFile"));
        EXPECT_TRUE(f->Bearbeitbar());
        EXPECT_TRUE(f->findChild<QWidget*>(QStringLiteral("PanelBearbeitung"))->isVisibleTo(f.get()));
        EXPECT_TRUE(f->findChild<QToolButton*>(QStringLiteral("RzToolButtonEinfaerben"))->isChecked());
        EXPECT_EQ(f->findChild<QWidget*>(QStringLiteral("PanelTextVorlage"))->isVisibleTo(f.get()), fall.textauswahl);
        // The entry's data holds the full template name with its suffix, while the visible text is
        // shortened, as the Vorlagenliste test shows.
        EXPECT_EQ(f->findChild<QComboBox*>(QStringLiteral("ComboBoxTemplates"))->currentData().toString(),
            QString::fromUtf8(fall.vorlage));
        EXPECT_GE(f->Viewer()->pageCount(), 1);
        if (fall.art == vaBrief)
            grab(*f, QStringLiteral("letter"));
    }

    // the letter-paper dialog only for users with the settings right
    BenutzerRecht03 = false;
    // The right has to be gone before the view is built and shown. This case also passes false for
    // editable, which hides the edit panel.
    oeffnen(vaAngebot, 1001);
    {
        auto f = frame();
        f->AngebotAnzeigen(1001, false, kVorschau, nullptr);
        EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("RzURLLabelVorlagenDesigner"))->isEnabled());
        EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("PanelBearbeitung"))->isVisibleTo(f.get()));
    }
    BenutzerRecht03 = true;

    // the dunning routines: never editable, their kind remembered
    mahnungenFuellen(3);
    auto f = frame();
    // The dunning routines take no document ID; they show whatever rows the record holds. The kind
    // is 0 for single invoices and 1 for customer accounts.
    f->MahnungenOffeneRechnungenAnzeigen(nullptr, kVorschau);
    EXPECT_EQ(f->Kategorie(), QStringLiteral("05"));
    EXPECT_EQ(f->Vorlage(), QStringLiteral("Mahnung einzeln Standard.01"));
    EXPECT_EQ(f->Mahnungsart(), 0);
    EXPECT_FALSE(f->Bearbeitbar());
    EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("PanelBearbeitung"))->isVisibleTo(f.get()));
    f->MahnungenKundenKontenAnzeigen(nullptr, kVorschau);
    EXPECT_EQ(f->Vorlage(), QStringLiteral("Mahnung Kundenkonten Standard.01"));
    EXPECT_EQ(f->Mahnungsart(), 1);
}

// a mode other than "PREVIEW" prints at once on the default printer, without colouring
TEST_F(Seitenansicht, DruckenOhneVorschau)
{
    // The printer entry gets a file as its target, so the printed result can be read back as text.
    // The mode "PRINT" then needs no real printer.
    const QString datei = ausgabe(QStringLiteral("quote-printed.pdf"));
    report::PrinterCatalog::setEntries(QList<report::PrinterEntry> { { QStringLiteral("Büro"), true, datei } });
    oeffnen(vaAngebot, 1001);
    engine().DatenEinfaerben = true;
    auto f = frame();
    f->AngebotAnzeigen(1001, true, QStringLiteral("PRINT"), nullptr);
    // The printer list outlives the test, so it is reset right after printing. It stands before
    // the ASSERT, which would leave the function on failure and hand the made-up printer to later
    // tests.
    report::PrinterCatalog::setEntries(std::nullopt);
    ASSERT_TRUE(QFile::exists(datei));
    const QString text = pdfText(datei);
    EXPECT_TRUE(text.contains(QStringLiteral("Angebot")));
    EXPECT_TRUE(text.contains(QStringLiteral("Schraube M1")));
    EXPECT_EQ(f->Viewer()->pageCount(), 0); // nothing was shown
}

// the stored template, a deleted one, another one chosen, and the credit note after a sign change
TEST_F(Seitenansicht, VorlagenWahl)
{
    // A copy of the standard template under another name, so that a result of "Auftrag Eigen.01"
    // can have come from nowhere but the stored field.
    const QString eigene = QStringLiteral("Auftrag Eigen.01");
    ASSERT_TRUE(QFile::copy(
        kategorieDatei("02", QStringLiteral("Auftragsbestätigung Standard.01")), kategorieDatei("02", eigene)));
    // The field is changed before oeffnen(), because the view takes the stored name from the
    // header that is opened there.
    sql(QStringLiteral("update MOV_ORDERS set LASTPRINTTEMPLATE = 'Auftrag Eigen.01' where ID = 1002"));
    oeffnen(vaAuftrag, 1002);
    {
        auto f = frame();
        f->AuftragAnzeigen(1002, true, kVorschau, nullptr);
        EXPECT_EQ(f->Vorlage(), eigene);
    }
    // The header still names the template whose file is now gone. The routine must fall back to
    // the standard one instead of failing.
    ASSERT_TRUE(QFile::remove(kategorieDatei("02", eigene)));
    fb::Query& kopf = oeffnen(vaAuftrag, 1002);
    auto f = frame();
    f->AuftragAnzeigen(1002, true, kVorschau, nullptr);
    EXPECT_EQ(f->Vorlage(), QStringLiteral("Auftragsbestätigung Standard.01"));
    // showing the default wrote it back into the header, in the document transaction
    EXPECT_EQ(kopf.fieldByName(QStringLiteral("LASTPRINTTEMPLATE")).asString(),
        QStringLiteral("Auftragsbestätigung Standard.01"));

    // another template chosen in the list
    ASSERT_TRUE(QFile::copy(kategorieDatei("02", QStringLiteral("Auftragsbestätigung Standard.01")),
        kategorieDatei("02", QStringLiteral("Zweite.01"))));
    // Showing the order again makes the list pick up the file that was copied in the meantime.
    f->AuftragAnzeigen(1002, true, kVorschau, nullptr);
    auto* liste = f->findChild<QComboBox*>(QStringLiteral("ComboBoxTemplates"));
    const int index = liste->findData(QStringLiteral("Zweite.01"));
    ASSERT_GE(index, 0);
    liste->setCurrentIndex(index);
    // Qt sends activated() when a user picks an entry, not when setCurrentIndex() is called from
    // code. The signal is therefore sent by hand to make the view load the template.
    emit liste->activated(index);
    EXPECT_EQ(f->Vorlage(), QStringLiteral("Zweite.01"));
    EXPECT_EQ(kopf.fieldByName(QStringLiteral("LASTPRINTTEMPLATE")).asString(), QStringLiteral("Zweite.01"));
    // Up to here the choice lives in the engine's transaction. After the commit
    // gespeicherteVorlage() can see it from its own connection.
    engine().IB_TransactionVorgang.commit();
    EXPECT_EQ(gespeicherteVorlage("MOV_ORDERS", 1002), QStringLiteral("Zweite.01"));

    // an invoice without net value keeps its field
    fb::Query& leer = oeffnen(vaRechnung, 4002);
    // Showing a document normally writes the template into its header, as seen above with the
    // order. Invoice 4002 has a net total of 0, and there the write is left out.
    f->RechnungAnzeigen(4002, true, kVorschau, nullptr);
    EXPECT_TRUE(leer.fieldByName(QStringLiteral("LASTPRINTTEMPLATE")).asString().isEmpty());

    // an invoice whose total turns negative shows the credit note on the next refresh
    fb::Query& rechnung = oeffnen(vaRechnung, 4001);
    f->RechnungAnzeigen(4001, true, kVorschau, nullptr);
    EXPECT_EQ(f->Vorlage(), QStringLiteral("Rechnung Standard.01"));
    // Changes the gross total in the open header from 71.4 to -71.4. The credit note is chosen by
    // RechnungReportAktualisieren(), which needs the flag set below as well and clears it once it
    // has switched the template.
    rechnung.edit();
    rechnung.fieldByName(QStringLiteral("TOTALGROSS")).setDouble(-71.4);
    rechnung.post();
    engine().VorzeichenGewechselt = true;
    f->RechnungReportAktualisieren();
    EXPECT_EQ(f->Vorlage(), QStringLiteral("Gutschrift Standard.01"));
    EXPECT_FALSE(engine().VorzeichenGewechselt);
}

// the list under another interface language, a missing file, a faulty program
TEST_F(Seitenansicht, Vorlagenliste)
{
    // Set before the view is built, since the language names in the list depend on it: German and
    // Dutch appear as "german" and "dutch".
    WriteINI(ProgrammEinstellungsDatei(), QStringLiteral("System Configuration"), QStringLiteral("GUILanguage"),
        QStringLiteral("02"));
    const QString brief = kategorieDatei("06", QStringLiteral("Brief Standard.01"));
    // Four copies of one letter that differ in name alone: two languages of the same template, a
    // suffix that gets no language name, and a name without a suffix. With the standard letter
    // this makes the five entries counted below.
    for (const char* name : { "Brief A.01", "Brief A.07", "Brief B.08", "Notiz" })
        ASSERT_TRUE(QFile::copy(brief, kategorieDatei("06", QString::fromLatin1(name))));
    oeffnen(vaBrief, 5001);
    auto f = frame();
    f->BriefAnzeigen(5001, true, kVorschau, nullptr);
    auto* liste = f->findChild<QComboBox*>(QStringLiteral("ComboBoxTemplates"));
    // Looks an entry up by its full name and returns its visible text. A missing entry gives
    // "<fehlt>", so a failure message tells a missing entry from a wrong text.
    const auto eintrag = [liste](const char* wert) {
        const int i = liste->findData(QString::fromLatin1(wert));
        return i < 0 ? QStringLiteral("<fehlt>") : liste->itemText(i);
    };
    EXPECT_EQ(eintrag("Brief A.01"), QStringLiteral("Brief A (german)"));
    EXPECT_EQ(eintrag("Brief A.07"), QStringLiteral("Brief A (dutch)"));
    EXPECT_EQ(eintrag("Brief B.08"), QStringLiteral("Brief B"));
    EXPECT_EQ(eintrag("Notiz"), QStringLiteral("Notiz"));
    EXPECT_EQ(liste->count(), 5);

    // a missing file: the box, and the pages shown before stay
    const report::Report* vorher = f->Bericht();
    const int seiten = f->Viewer()->pageCount();
    {
        MessageScript m;
        m.expect(QStringLiteral("Die Standardvorlage konnte nicht gefunden werden:"), ui::Ok);
        // The return value is -1 for a file that cannot be found and 1 for a template that was
        // shown. The box holds more text than the part announced to the script, and the rest is
        // checked below.
        EXPECT_EQ(f->ShowSelectedReport(QStringLiteral("Fehlt.01"), kVorschau), -1);
        ASSERT_EQ(m.shown().size(), 1);
        EXPECT_EQ(m.shown()[0].caption, QStringLiteral("Fehler"));
        EXPECT_TRUE(m.shown()[0].text.contains(QStringLiteral("Überprüfen Sie die Einstellungen.")));
    }
    // The same pointer as before means the failed load did not replace the report, so the pages on
    // the screen still have their source.
    EXPECT_EQ(f->Bericht(), vorher);
    EXPECT_EQ(f->Viewer()->pageCount(), seiten);

    // a template with a faulty program: told once, switched off in the file, shown
    QFile quelle(brief);
    ASSERT_TRUE(quelle.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(quelle.readAll());
    // Finds the end of the page element and steps over its two characters, so the program is
    // inserted as the next element after it.
    const int nachPage = xml.indexOf(QStringLiteral("/>"), xml.indexOf(QStringLiteral("<page"))) + 2;
    // The program does not compile and already contains a comment in braces. It is there to show
    // that switching off a program copes with braces inside its text.
    xml.insert(nachPage, QStringLiteral("\n  <program name=\"Kaputt\"><![CDATA[if then {alt} begin]]></program>"));
    const QString kaputt = kategorieDatei("06", QStringLiteral("Kaputt.01"));
    QFile ziel(kaputt);
    ASSERT_TRUE(ziel.open(QIODevice::WriteOnly));
    ziel.write(xml.toUtf8());
    // Closing writes the buffered text out, so the view reads a whole file.
    ziel.close();
    {
        MessageScript m;
        m.expect(QStringLiteral("Das Programm Kaputt des Reports ist fehlerhaft und wurde auskommentiert."), ui::Ok);
        EXPECT_EQ(f->ShowSelectedReport(QStringLiteral("Kaputt.01"), kVorschau), 1);
    }
    {
        MessageScript m; // the second time the template opens without a word
        EXPECT_EQ(f->ShowSelectedReport(QStringLiteral("Kaputt.01"), kVorschau), 1);
    }
    QFile gespeichert(kaputt);
    ASSERT_TRUE(gespeichert.open(QIODevice::ReadOnly));
    // the braces inside stay: removing the outer pair restores the program exactly
    EXPECT_TRUE(QString::fromUtf8(gespeichert.readAll()).contains(QStringLiteral("{if then {alt} begin}")));
    EXPECT_GE(f->Viewer()->pageCount(), 1);
}

// the letter's text-module choice lists the engine's modules and marks the letter's own
TEST_F(Seitenansicht, Textvorlagen)
{
    // Modules 901 and 902 have the kind the query below asks for, 903 has another and must not
    // appear. The letter refers to 902, which is not the first in the list, so a choice that
    // merely took the first entry would be noticed.
    sql(QStringLiteral("insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL) values (901, 1, 6, 'Absage');"
                       "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL) values (902, 1, 6, 'Angebot');"
                       "insert into SYS_TEXTMODULES (ID, LANGUAGEID, KIND, LABEL) values (903, 1, 3, 'Rechnung');"
                       "update MOV_LETTERS set TEXTID = 902 where ID = 5001"));
    oeffnen(vaBrief, 5001);
    fb::Query& module = engine().IBOQuerySYS_TEXTMODULES;
    module.paramByName(QStringLiteral("LANGUAGEID")).setInteger(1);
    module.paramByName(QStringLiteral("KIND")).setInteger(6);
    module.open();
    // Remembers which row the engine's query stands on. The view has to list the modules and mark
    // the letter's own without moving that row, because the engine works with the same query.
    const int aktuell = module.fieldByName(QStringLiteral("ID")).asInteger();
    auto f = frame();
    f->BriefAnzeigen(5001, true, kVorschau, nullptr);
    auto* auswahl = f->findChild<QComboBox*>(QStringLiteral("RzDBLookupComboBoxTextvorlage"));
    ASSERT_EQ(auswahl->count(), 2);
    EXPECT_EQ(auswahl->itemText(0), QStringLiteral("Absage"));
    EXPECT_EQ(auswahl->currentText(), QStringLiteral("Angebot"));
    EXPECT_EQ(module.fieldByName(QStringLiteral("ID")).asInteger(), aktuell); // the engine's row stays
    // other documents leave the choice unbound
    oeffnen(vaAuftrag, 1001);
    // Document 1001 was inserted as a quote, but quotes and orders go through the same header
    // query, so it can be shown as an order too. Its three lines fit on one page.
    f->AuftragAnzeigen(1001, true, kVorschau, nullptr);
    EXPECT_EQ(auswahl->count(), 0);
    EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("PanelTextVorlage"))->isVisibleTo(f.get()));

    // the wheel without Ctrl scrolls a hundredth of the range per notch
    f->show();
    // At 100 percent the page is larger than the window, which gives the scroll bar a range. The
    // view has to be shown and the events processed before that range is known.
    f->findChild<QToolButton*>(QStringLiteral("RzToolbarButton100Percent"))->click();
    QApplication::processEvents();
    QScrollBar* leiste = f->Viewer()->verticalScrollBar();
    // With a range of 100 or less a hundredth would be 1 or 0, and the check would say little.
    ASSERT_GT(leiste->maximum(), 100);
    leiste->setValue(0);
    // Two notches downwards: a step is 120 units of angle, so the event carries -240.
    QWheelEvent rad(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -2 * QWheelEvent::DefaultDeltasPerStep),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f->Viewer()->viewport(), &rad);
    // The multiplication comes before the whole-number division. With a range of 650 two notches
    // give 1300 / 100 = 13, while rounding each notch first would give 12.
    EXPECT_EQ(leiste->value(), 2 * (leiste->maximum() - leiste->minimum()) / 100);
}

// a label that starts a template action is shown only while the data is coloured
TEST_F(Seitenansicht, Aktionslabel)
{
    const QString quelle = kategorieDatei("02", QStringLiteral("Auftragsbestätigung Standard.01"));
    QFile datei(quelle);
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(datei.readAll());
    datei.close();
    // the program's action routine stands registered as the program does it at start
    auto& funktionen = report::script::FunctionRegistry::instance();
    funktionen.add({ QStringLiteral("SonderaktionStarten"), QStringLiteral("Sonderaktionen"),
        QStringLiteral("function SonderaktionStarten(Aktionsname: string) : boolean;"), 1, 1,
        [](const QVariantList&, report::script::Context&) { return QVariant(true); } });
    const int nachPage = xml.indexOf(QStringLiteral("/>"), xml.indexOf(QStringLiteral("<page"))) + 2;
    xml.insert(nachPage,
        QStringLiteral("\n  <program name=\"PaketClick\"><![CDATA[SonderaktionStarten('paketscheindrucken');]]>"
                       "</program>"));
    // Searched after the program was inserted, because that moved all later positions. The result
    // points just behind the opening tag of the title band. A failed search for the bracket gives
    // -1, plus 1 makes 0, which is why the next line asks for more than 0.
    const int titel = xml.indexOf(QStringLiteral(">"), xml.indexOf(QStringLiteral("<band kind=\"title\""))) + 1;
    ASSERT_GT(titel, 0);
    // The onClick attribute names the program inserted above, and that link makes the label one
    // that starts an action.
    xml.insert(titel,
        QStringLiteral("\n    <label name=\"Paket\" x=\"0\" y=\"0\" w=\"30\" h=\"5\" text=\"Paketschein\" "
                       "font=\"Arial,9\" onClick=\"PaketClick\"/>"));
    QFile ziel(kategorieDatei("02", QStringLiteral("Mit Aktion.01")));
    ASSERT_TRUE(ziel.open(QIODevice::WriteOnly));
    ziel.write(xml.toUtf8());
    ziel.close();
    // The template is chosen by way of the stored name, so the normal show routine can be used
    // without going through the list.
    sql(QStringLiteral("update MOV_ORDERS set LASTPRINTTEMPLATE = 'Mit Aktion.01' where ID = 1001"));
    oeffnen(vaAuftrag, 1001);
    engine().DatenEinfaerben = true;
    auto f = frame();
    f->AuftragAnzeigen(1001, true, kVorschau, nullptr);
    // If the template were refused, the standard one would be shown, which has no such label.
    // Stopping here keeps that from looking like a fault in the colouring.
    ASSERT_EQ(f->Vorlage(), QStringLiteral("Mit Aktion.01"));
    // Looks for the label among the clickable regions of the document now in the viewer. It asks
    // for the document anew on each call, so it also holds after the button has been clicked.
    const auto gezeigt = [&f] {
        for (const report::HitRegion& r : f->Viewer()->document().regions)
            if (r.component == QLatin1String("Paket"))
                return true;
        return false;
    };
    EXPECT_TRUE(gezeigt());
    f->findChild<QToolButton*>(QStringLiteral("RzToolButtonEinfaerben"))->click();
    EXPECT_FALSE(gezeigt());
    funktionen.remove(QStringLiteral("SonderaktionStarten"));
}

// the letter paper on the first page of an invoice and on every page of dunning letters
TEST_F(Seitenansicht, Briefpapier)
{
    oeffnen(vaRechnung, 4001);
    {
        auto f = frame();
        // Without a stored value the letter paper is switched on.
        ASSERT_TRUE(f->MitBriefpapier()); // no settings file yet
        f->RechnungAnzeigen(4001, true, kVorschau, nullptr);
        ASSERT_EQ(f->Viewer()->pageCount(), 2);
        const QString datei = pdf(*f, QStringLiteral("invoice-letterpaper.pdf"));
        EXPECT_TRUE(seitenText(datei, 1).contains(kFirma));
        // Searches for one word of the name, so a letterhead broken over two lines would be found
        // as well.
        EXPECT_FALSE(seitenText(datei, 2).contains(QStringLiteral("Werkzeugbau")));
        grab(*f, QStringLiteral("invoice-letterpaper"));

        // toggled off: no letterhead anywhere
        f->findChild<QToolButton*>(QStringLiteral("RzToolButtonBriefpapier"))->click();
        EXPECT_FALSE(f->MitBriefpapier());
        const QString ohne = pdf(*f, QStringLiteral("invoice-plain.pdf"));
        EXPECT_FALSE(pdfText(ohne).contains(kFirma));
    }
    // The view is gone by now, so what is read here is what the next view will find.
    EXPECT_EQ(
        ReadINI(TFrameSeitenansicht::EinstellungsDatei(), QStringLiteral("Last Values"), QStringLiteral("LoadLayout")),
        QStringLiteral("False"));
    // Switches the letter paper on for the rest of the test. The view itself writes "False" in
    // mixed case and must also accept "TRUE" in capitals.
    WriteINI(TFrameSeitenansicht::EinstellungsDatei(), QStringLiteral("Last Values"), QStringLiteral("LoadLayout"),
        QStringLiteral("TRUE"));

    // a customer's account letter over two pages
    mahnungenFuellen(50);
    {
        auto f = frame();
        EXPECT_TRUE(f->MitBriefpapier());
        f->MahnungenKundenKontenAnzeigen(nullptr, kVorschau);
        ASSERT_EQ(f->Viewer()->pageCount(), 2);
        const QString datei = pdf(*f, QStringLiteral("dunning-letterpaper.pdf"));
        // the letterhead on every page, whole: the lines of the letter keep clear of it
        EXPECT_TRUE(seitenText(datei, 1).contains(kFirma));
        EXPECT_TRUE(seitenText(datei, 2).contains(kFirma));
        EXPECT_TRUE(seitenText(datei, 2).contains(QStringLiteral("Lindner - Hauptstr. 1 - 12345 Berlin")));
        // The text search proves that the letterhead is there; this checks the positions, which
        // the text of a PDF does not tell.
        briefkopfFrei(f->Bericht()->render());
    }

    // a missing layout: the information, the document shown without it
    ASSERT_TRUE(QFile::remove(LayoutDatei(4)));
    oeffnen(vaRechnung, 4001);
    auto f = frame();
    MessageScript m;
    m.expect(QStringLiteral("Die Layoutdatei ("), ui::Ok);
    f->RechnungAnzeigen(4001, true, kVorschau, nullptr);
    EXPECT_EQ(f->Viewer()->pageCount(), 2);
    // The overlay carries the letter paper. After the message the invoice still has its two pages,
    // and no overlay is attached.
    EXPECT_EQ(f->Bericht()->overlay(), nullptr);
}

// clicks on coloured data, the popup, the clipboard, zoom and page buttons
TEST_F(Seitenansicht, KlicksUndSteuerung)
{
    oeffnen(vaAuftrag, 1001);
    engine().DatenEinfaerben = true;
    auto f = frame();
    f->AuftragAnzeigen(1001, true, kVorschau, nullptr);
    f->show();
    // Fits the whole page into the window, so the closing text near the end of the letter can be
    // reached by a mouse event without scrolling.
    f->findChild<QToolButton*>(QStringLiteral("RzToolbarButtonHoleSite"))->click();
    QApplication::processEvents();
    QStringList klicks;
    QObject::connect(f.get(), &TFrameSeitenansicht::reportKlick, [&klicks](const QString& feld) { klicks << feld; });
    report::PreviewWidget* v = f->Viewer();
    // Finds a field's region on the first page and returns a pointer into the document in the
    // viewer. The pointer holds until that document is replaced, so it has to be fetched again
    // after the colouring is toggled.
    const auto regionVon = [v](const char* feld) -> const report::HitRegion* {
        for (const report::HitRegion& r : v->document().regions)
            if (r.field == QLatin1String(feld) && r.page == 0)
                return &r;
        return nullptr;
    };
    const report::HitRegion* text2 = regionVon("M_TEXT2");
    ASSERT_NE(text2, nullptr);
    // Turns the region's millimetres on the page into a point of the viewport and sends a press
    // and a release there. The press lists the left button as held and the release lists none, as
    // with a real mouse.
    const auto klicken = [v](const report::HitRegion& r) {
        const QPoint p = v->mapToWidget(r.page, r.rectMm).center();
        QMouseEvent druck(
            QEvent::MouseButtonPress, p, v->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &druck);
        QMouseEvent los(
            QEvent::MouseButtonRelease, p, v->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &los);
    };
    klicken(*text2);
    ASSERT_EQ(klicks.size(), 1);
    EXPECT_EQ(klicks[0], QStringLiteral("M_TEXT2"));

    // the colour is on the screen, never in the PDF
    const QImage bild = f->grab().toImage();
    grab(*f, QStringLiteral("order-coloured"));
    // The region is in coordinates of the viewport, but the picture was taken of the whole frame,
    // so the rectangle is moved by the viewport's place within the frame.
    const QRect r = v->mapToWidget(text2->page, text2->rectMm).translated(v->viewport()->mapTo(f.get(), QPoint()));
    const QColor blau(205, 220, 255);
    // True as soon as one pixel has exactly the marking colour. The loops include bottom() and
    // right(), because for a QRect these are the last row and column inside it. Points outside the
    // picture are passed over, so a region that sticks out is allowed.
    const auto gefaerbt = [&blau](const QImage& b, const QRect& bereich) {
        for (int y = bereich.top(); y <= bereich.bottom(); ++y)
            for (int x = bereich.left(); x <= bereich.right(); ++x)
                if (b.rect().contains(x, y) && QColor(b.pixel(x, y)) == blau)
                    return true;
        return false;
    };
    EXPECT_TRUE(gefaerbt(bild, r));
    const QString datei = pdf(*f, QStringLiteral("order-coloured.pdf"));
    EXPECT_FALSE(gefaerbt(
        QImage(datei.chopped(4) + QStringLiteral(".png")), QImage(datei.chopped(4) + QStringLiteral(".png")).rect()));

    // the popup by kind, the clipboard
    auto* popup = f->findChild<QMenu*>(QStringLiteral("PopupMenuSeite"));
    const auto eintrag = [f = f.get()](const char* name) { return f->findChild<QAction*>(QLatin1String(name)); };
    // Sent by hand in place of a right click. The handler decides which entries fit the document
    // and opens the menu, which is hidden at once so that it does not stay in the way of the later
    // events.
    emit v->customContextMenuRequested(QPoint(20, 20));
    popup->hide();
    EXPECT_TRUE(eintrag("Artikel1")->isVisible());
    EXPECT_TRUE(eintrag("Schlutext1")->isVisible());
    EXPECT_FALSE(eintrag("Brieftext1")->isVisible());
    EXPECT_TRUE(eintrag("Adresse1")->isEnabled());
    // The menu entry reports the same signal as a click on the field, so whoever listens to
    // reportKlick needs no second path.
    eintrag("Adresse1")->trigger();
    EXPECT_EQ(klicks.last(), QStringLiteral("M_ADDRESSCOMPLETE"));
    f->Schlutext1Click();
    EXPECT_EQ(klicks.last(), QStringLiteral("M_TEXT2"));
    eintrag("AnschriftKopieren1")->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Müller")));
    // The copied address must equal the record's value character for character, line breaks
    // included.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        engine().dxMemDataReport.value(QStringLiteral("M_ADDRESSCOMPLETE")).toString());

    // colouring off: no clicks
    f->findChild<QToolButton*>(QStringLiteral("RzToolButtonEinfaerben"))->click();
    EXPECT_FALSE(engine().DatenEinfaerben);
    const int vorher = int(klicks.size());
    // The toggle built a new document, so the old pointer may no longer be used. The region itself
    // still exists with the colouring off; it is the click that goes unreported.
    text2 = regionVon("M_TEXT2");
    ASSERT_NE(text2, nullptr);
    klicken(*text2);
    EXPECT_EQ(klicks.size(), vorher);
    grab(*f, QStringLiteral("order-plain"));

    // zoom limits
    auto* minus = f->findChild<QToolButton*>(QStringLiteral("RzToolbarButtonZoomMinus"));
    auto* plus = f->findChild<QToolButton*>(QStringLiteral("RzToolbarButtonZommPlus"));
    // 100 percent is the upper limit, which is why the plus button is off here. Five steps of 10
    // lead to the lower limit of 50.
    f->findChild<QToolButton*>(QStringLiteral("RzToolbarButton100Percent"))->click();
    EXPECT_EQ(v->zoom(), 100);
    EXPECT_FALSE(plus->isEnabled());
    for (int i = 0; i < 5; ++i)
        minus->click();
    EXPECT_EQ(v->zoom(), 50);
    EXPECT_FALSE(minus->isEnabled());
    EXPECT_TRUE(plus->isEnabled());
    plus->click();
    EXPECT_EQ(v->zoom(), 60);
    emit v->ctrlWheel(-1);
    EXPECT_EQ(v->zoom(), 50);
    EXPECT_EQ(v->zoomMode(), report::PreviewWidget::ZoomMode::Percent);
    // One step below 50 percent does not give 40 but changes to the whole page, whose zoom depends
    // on the window's size.
    emit v->ctrlWheel(-1);
    EXPECT_EQ(v->zoomMode(), report::PreviewWidget::ZoomMode::WholePage);
    const int ganz = v->zoom();
    // From the whole page a step up adds 10 to the zoom in effect, not to the last percentage: a
    // page fitted at 43 would go to 53.
    emit v->ctrlWheel(1);
    EXPECT_EQ(v->zoom(), ganz + 10);

    // page buttons: one page, then three
    const auto knopf = [f = f.get()](const char* name) { return f->findChild<QToolButton*>(QLatin1String(name)); };
    EXPECT_EQ(v->pageCount(), 1);
    // With a single page there is nowhere to go in either direction, so all four buttons are off.
    for (const char* name :
        { "RzToolbarButtonMoveFirst", "RzToolbarButtonMoveBack", "RzToolbarButtonMoveFor", "RzToolbarButtonMoveLast" })
        EXPECT_FALSE(knopf(name)->isEnabled()) << name;
    // The same view goes on with 80 rows instead of one order, so this also shows that the buttons
    // follow a change of report.
    mahnungenFuellen(80);
    f->MahnungenKundenKontenAnzeigen(nullptr, kVorschau);
    ASSERT_EQ(v->pageCount(), 3);
    EXPECT_FALSE(knopf("RzToolbarButtonMoveFirst")->isEnabled());
    EXPECT_TRUE(knopf("RzToolbarButtonMoveFor")->isEnabled());
    knopf("RzToolbarButtonMoveFor")->click();
    EXPECT_EQ(f->findChild<QLineEdit*>(QStringLiteral("edtReportPageNumber"))->text(), QStringLiteral("2"));
    EXPECT_TRUE(knopf("RzToolbarButtonMoveBack")->isEnabled());
    f->RzToolbarButtonMoveLastClick();
    EXPECT_EQ(f->findChild<QLineEdit*>(QStringLiteral("edtReportPageNumber"))->text(), QStringLiteral("3"));
    EXPECT_FALSE(knopf("RzToolbarButtonMoveFor")->isEnabled());
    EXPECT_FALSE(knopf("RzToolbarButtonMoveLast")->isEnabled());
    EXPECT_TRUE(knopf("RzToolbarButtonMoveFirst")->isEnabled());
    grab(*f, QStringLiteral("dunning-page3"));

    // the postage component is not installed: its buttons hidden, its menu button tells so
    EXPECT_FALSE(knopf("RzToolButtonMenuStampIt")->isVisibleTo(f.get()));
    EXPECT_FALSE(knopf("RzToolButtonStampItEinfuegen")->isVisibleTo(f.get()));
    {
        MessageScript m;
        m.expect(QStringLiteral("StampIt ist nicht oder fehlerhaft auf Ihrem System installiert!"), ui::Ok);
        // The button is hidden, but its action still exists and can be triggered, so the message
        // is reachable without it.
        eintrag("ActionStampItMenuButtonKlick")->trigger();
        ASSERT_EQ(m.shown().size(), 1);
        EXPECT_EQ(m.shown()[0].caption, QStringLiteral("StampIt"));
    }

    // a letter's popup; a view that is not editable disables the items
    oeffnen(vaBrief, 5001);
    // Whether an entry is visible depends on the kind of document, whether it is enabled on the
    // editable flag. The letter's entry is therefore there but switched off.
    f->BriefAnzeigen(5001, false, kVorschau, nullptr);
    emit v->customContextMenuRequested(QPoint(20, 20));
    popup->hide();
    EXPECT_TRUE(eintrag("Brieftext1")->isVisible());
    EXPECT_FALSE(eintrag("Artikel1")->isVisible());
    EXPECT_FALSE(eintrag("Brieftext1")->isEnabled());
    EXPECT_FALSE(eintrag("Adresse1")->isEnabled());
}

// with postage installed: its buttons shown, its menu filled, the shown report handed over
// on every load and let go when the view goes
TEST_F(Seitenansicht, PortoFolgtDerAnsicht)
{
    // The actions and the variables below are declared before the view, so they outlive it. The
    // view uses the actions in its menu and buttons, and the service functions still write to the
    // variables while the view is being destroyed.
    QAction einfuegen(QStringLiteral("STAMPIT &einfügen"));
    QAction kasse(QStringLiteral("&Portokasse"));
    std::vector<report::Report*> ansichten;
    report::Report* freigegeben = nullptr;
    int neu = 0;
    output::TPortoDienst& d = output::PortoDienst();
    // The service is one shared object and its functions are set before the view is built, because
    // the view fills its menu and shows the buttons on creation, before any document is loaded.
    d.MenueFuellen = [&](QMenu* m) { m->addAction(&einfuegen); };
    d.EinfuegenAktion = [&] { return &einfuegen; };
    d.PortokasseAktion = [&] { return &kasse; };
    std::function<void()> adresse;
    // Notes each report handed over and keeps the function for editing the address. If there is a
    // report it calls the creating function at once, as an installed service might, so that the
    // test covers a report being built during the hand-over.
    d.SetView = [&](report::Report* r, std::function<void()> erzeugen, std::function<void()> bearbeiten) {
        ansichten.push_back(r);
        adresse = std::move(bearbeiten);
        if (r && erzeugen) {
            erzeugen();
            ++neu;
        }
    };
    d.BerichtFreigegeben = [&](report::Report* r) { freigegeben = r; };
    report::Report* gezeigt = nullptr;
    oeffnen(vaBrief, 5001);
    {
        auto f = frame();
        // shown in the tool bar (whether it fits is the bar's business)
        for (const char* name :
            { "RzToolButtonMenuStampIt", "RzToolButtonStampItEinfuegen", "RzToolButtonStampItPortokasse" }) {
            auto* b = f->findChild<QToolButton*>(QString::fromLatin1(name));
            // A tool bar holds its buttons through actions, and it can move a button that does not
            // fit out of sight. So the action's visibility is asked, not that of the button.
            auto* leiste = qobject_cast<QToolBar*>(b->parentWidget());
            ASSERT_TRUE(leiste) << name;
            bool sichtbar = false;
            for (QAction* a : leiste->actions())
                if (leiste->widgetForAction(a) == b)
                    sichtbar = a->isVisible();
            EXPECT_TRUE(sichtbar) << name;
        }
        EXPECT_EQ(
            f->findChild<QToolButton*>(QStringLiteral("RzToolButtonStampItEinfuegen"))->defaultAction(), &einfuegen);
        EXPECT_TRUE(f->findChild<QMenu*>(QStringLiteral("PopupMenuStampIt"))->actions().contains(&einfuegen));
        f->BriefAnzeigen(5001, true, kVorschau, nullptr);
        gezeigt = f->Bericht();
        // first let go of the old report, then the new one
        ASSERT_EQ(ansichten.size(), 2u);
        EXPECT_EQ(ansichten[0], nullptr);
        EXPECT_EQ(ansichten[1], gezeigt);
        // One load of a letter leads to one creation; the empty hand-over before it creates
        // nothing.
        EXPECT_EQ(neu, 1);
        EXPECT_GE(f->Viewer()->pageCount(), 1);
        // an editable letter: the mark edits the address as the address does
        ASSERT_TRUE(adresse);
        QString geklickt;
        QObject::connect(f.get(), &TFrameSeitenansicht::reportKlick, [&](const QString& feld) { geklickt = feld; });
        adresse();
        EXPECT_EQ(geklickt, "M_ADDRESSCOMPLETE");
        f->BriefAnzeigen(5001, false, kVorschau, nullptr);
        // A letter that cannot be edited is handed over with an empty function, so the mark offers
        // no way to change the address.
        EXPECT_FALSE(adresse);
        // The second load made a new report, and it is this last one the view must release when
        // the block ends.
        gezeigt = f->Bericht();
    }
    // Compares addresses alone. The view is gone, so the report behind the pointer may not be
    // used.
    EXPECT_EQ(freigegeben, gezeigt);
    // The functions refer to local variables of this test and the service lives on, so they are
    // cleared before the variables vanish. The empty service is also what KlicksUndSteuerung
    // expects as "not installed".
    d = output::TPortoDienst();
}

} // namespace
