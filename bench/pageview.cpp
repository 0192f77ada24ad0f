// The page view against the bare report engine on one invoice of 200 lines.
//   bench_pageview DB RUNS   makes DB a copy of the client database with the invoice, lays the
//                            shipped templates into the program folder and prints the median
//                            milliseconds of both ways and their ratio
#include "bench/BenchDokumente.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/data/MemTablePipeline.h"
#include "platform/report/layout/PagePainter.h"
#include "platform/report/layout/Report.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/output/testing/VorlagenBaum.h"
#include "velmaro/output/uFrameSeitenansicht.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Measures what the page view costs on top of the report engine. It fills a database with one
// invoice, starts the program on it and loads the invoice's report data once; then it times both
// ways of getting page 1 into pixels at the same viewport size. The bare way reads the data
// already filled in the engine object, while the page view is asked for the invoice by its id, so
// the printed ratio includes whatever the view does around rendering.
constexpr int kZeilen = 200;
constexpr int kRechnung = 4001;

// Writes customer, order, delivery note and invoice, then their lines, in one transaction. The ids
// are fixed and refer to each other, so a changed id has to be changed in the later inserts too.
void anlegen(const char* pfad)
{
    fb::Connection c;
    bench::clientKopie(c, pfad);
    fb::Transaction t(c);
    fb::Statement s(c, &t);
    // The texts are complete SQL, and literals such as '10:00' contain a colon that parameter
    // parsing could take for a parameter.
    s.setParamCheck(false);
    const auto sql = [&s](const QString& text) {
        s.setSql(text);
        s.execute();
    };
    const QString anschrift
        = QStringLiteral("1, 801, 'Herrn', 'Müller', 'Hans', 'Bahnhofstr. 5', 'D', '80331', 'München'");
    // These nine columns pair by position with the nine values above; the three document heads
    // share both strings, so extend them together.
    const QString kopf = QStringLiteral("CUSTKIND, CUSTID, ADDRESS, NAME1, NAME2, STREET, COUNTRY, ZIPCODE, CITY");
    sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, NAME2) values (801, 4711, 'Müller', 'Hans')"));
    sql(QStringLiteral("insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION, %1) values "
                       "(1002, 5002, 2, '2026-03-01', '2026-03-01 10:00', 1, %2)")
            .arg(kopf, anschrift));
    sql(QStringLiteral("insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION, %1) values (3001, 7001, "
                       "'2026-03-02', '2026-03-02 10:00', 1, %2)")
            .arg(kopf, anschrift));
    // The id is kRechnung, and the totals are written out for 200 lines at 1.00 net: 200 net, 38
    // VAT at 19 %, 238 gross. A different kZeilen needs different totals here.
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, %1, VAT1PERC, VAT2PERC, "
                       "VAT1, TOTALNET, TOTALGROSS) values (4001, 9001, '2026-03-03', '2026-03-03 10:00', 1, %2, 19, "
                       "7, 38, 200, 238)")
            .arg(kopf, anschrift));
    for (int pos = 1; pos <= kZeilen; ++pos) {
        sql(QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, ARTNO, "
                           "ARTDESCR, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, TOTALNET, TOTALNET_AD, "
                           "TOTALGROSS, TOTALGROSS_AD, VATCODE) values (%1, 1002, 5002, %2, 1, 1, 'A-%2', "
                           "'Schraube M%2 verzinkt', 1, 1, 1.19, 1.19, 1, 1, 1.19, 1.19, 1)")
                .arg(100000 + pos)
                .arg(pos));
        sql(QStringLiteral("insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) "
                           "values (%1, 3001, %2, %3, 5002, 1)")
                .arg(300000 + pos)
                .arg(pos)
                .arg(100000 + pos));
        sql(QStringLiteral("insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, "
                           "AMOUNT, VATCODE) values (%1, 4001, %2, %3, 5002, %4, 7001, 1, 1)")
                .arg(400000 + pos)
                .arg(pos)
                .arg(100000 + pos)
                .arg(300000 + pos));
    }
    // The program reads the rows after this function is done, so they have to be committed here.
    t.commit();
}

// Takes a copy because sorting reorders it. For an even count it returns the upper of the two
// middle values, so four runs give the third smallest. The list must not be empty.
double median(std::vector<double> werte)
{
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

// Calls the work once untimed and then laeufe times, so anything it changes happens laeufe + 1
// times. laeufe must be at least 1 for the median.
double messen(int laeufe, const std::function<void()>& arbeit)
{
    arbeit(); // warm caches and fonts once
    std::vector<double> ms;
    for (int i = 0; i < laeufe; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        arbeit();
        ms.push_back(double(uhr.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication removes the options it knows, such as -platform, from argv, so the arguments
    // are counted after it.
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_pageview DB RUNS\n");
        return 2;
    }
    // atoi gives 0 for text that is no number, which becomes one run here.
    const int laeufe = std::max(1, std::atoi(argv[2]));
    anlegen(argv[1]);
    if (!bench::programmStarten(argv[1], 0))
        return 1;
    Global->Pfade->HoleDaten();
    if (!output_test::VorlagenBaumAnlegen(0))
        return 1;
    TBriefpapier& papier = *Global->Briefpapier;
    papier.Art = 4;
    papier.Firmenname = QStringLiteral("Lindner Werkzeugbau GmbH");
    papier.Anschrift_Zeile1 = QStringLiteral("Hauptstr. 1");
    papier.Absenderzeile = QStringLiteral("Lindner - Hauptstr. 1 - 12345 Berlin");
    papier.Absenderzeile_Drucken = papier.Fusszeile_Drucken = papier.Falzmarke_Drucken = true;
    Global->Reportvorlagen->BriefpapierIndex = 4;
    int seiten = 0;
    {
        // The inner block makes the frame go first and then the engine, which was given the
        // program's main connection, before programmBeenden runs.
        TDataModuleVorgaenge engine(DataModuleMain->IB_ConnectionMain);
        engine.Vorgangsart = vaRechnung;
        engine.RechnungID = kRechnung;
        engine.wwDataSourceAktuellerVorgangskopf.SetDataSet(&engine.IBOQueryMOV_INVOICES);
        engine.IBOQueryMOV_INVOICES.paramByName(QStringLiteral("ID")).setInteger(kRechnung);
        engine.IBOQueryMOV_INVOICES.open();
        // The bare way doesn't load any data itself, so the report data is filled here, outside
        // both timings.
        if (engine.Report_DatenFuellen() != 1)
            return 1;

        output::TFrameSeitenansicht frame(engine);
        frame.resize(1100, 760);
        frame.show();
        // Showing and handling the pending events lets the layout settle; the viewport size read
        // next is the image size for the bare way.
        QApplication::processEvents();
        const QSize flaeche = frame.Viewer()->viewport()->size();

        const QString datei = output::VorlagenDatei(
            output::TVorlagenKategorie::Rechnungen, output::GelieferterName(output::TStandardVorlage::Rechnung));
        // Loading the template is inside the timed work, so each run parses the file again.
        const double nackt = messen(laeufe, [&] {
            report::PipelineSet pipelines;
            pipelines.add(std::make_shared<report::MemTablePipeline>(
                QLatin1String(output::kPipelineKrel), engine.dxMemDataReport));
            report::Report bericht(report::Template::load(datei), pipelines);
            const report::RenderedDocument doc = bericht.render();
            seiten = doc.pageCount();
            QImage bild(flaeche, QImage::Format_ARGB32_Premultiplied);
            bild.fill(Qt::white);
            QPainter p(&bild);
            // Scales the page to the viewport width: 840 pixels for a page 210 mm wide give 840 *
            // 25.4 / 210 = 101.6 dpi. What reaches below the image is clipped.
            const double dpi = flaeche.width() * 25.4 / doc.page.pageSize().width();
            report::PagePainter::paint(doc, 0, p, dpi, report::Target::Screen);
        });
        const double ansicht = messen(laeufe, [&] {
            frame.RechnungAnzeigen(kRechnung, true, QStringLiteral("PREVIEW"), nullptr);
            // grab paints the viewport at once. Without it the painting could wait for the event
            // loop and fall outside the timing.
            frame.Viewer()->viewport()->grab();
        });
        std::printf("%-58s %9s\n", "", "median ms");
        std::printf("%-58s %9.1f\n", "report engine: load, render, paint page 1", nackt);
        std::printf("%-58s %9.1f\n", "page view: RechnungAnzeigen on letter paper, page 1 shown", ansicht);
        // A ratio above 1 means the page view is slower: 30 ms against 20 ms prints 1.50.
        std::printf("invoice of %d lines, %d pages, %d runs; ratio %.2f\n", kZeilen, seiten, laeufe, ansicht / nackt);
    }
    bench::programmBeenden();
    return 0;
}
