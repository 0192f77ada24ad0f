// The stock withdrawal of a delivery note through the purchasing engine, and the same movement
// rows as a plain SQL script for isql-fb.
//   bench_purchasing_issue create DB N        a copy of the client database with a two-level
//                                             bill of material (a component and a
//                                             sub-assembly of two components), an order and a
//                                             delivery note of N lines of it
//   bench_purchasing_issue script SQL N       the movements of that note as inserts and one
//                                             commit
//   bench_purchasing_issue issue DB N         the note's withdrawal through the engine in one
//                                             transaction, committed; prints the seconds
#include "bench/BenchDokumente.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

constexpr int Lieferschein = 3001, LieferscheinNr = 7001, Auftrag = 1001;
constexpr long ZeilenBasis = 100000; // ids of the order and delivery lines
constexpr long SkriptBasis = 5000000; // ids of the script's movements

// components of one unit of the bill of material: article and quantity
struct Komponente
{
    int artikel;
    const char* menge;
    double wert;
};
constexpr Komponente Komponenten[] = { { 602, "2", 2 }, { 611, "3", 3 }, { 612, "0.5", 0.5 } };

int create(const char* path, long anzahl)
{
    bench::clientKopieFuellen(path,
        {
            "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (601, 'STL-601', 3)",
            "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (602, 'K-602', 2)",
            "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (610, 'BG-610', 3)",
            "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (611, 'K-611', 2)",
            "insert into BAS_ARTICLES (ID, ARTNO, STOCKKIND) values (612, 'K-612', 1)",
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (701, 601, 602, 2, 1)",
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (702, 601, 610, 1, 2)",
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (703, 610, 611, 3, 1)",
            "insert into BAS_ARTICLES_MATERIAL (ID, ARTID, ARTIDCONT, QUANTITY, POSID) values (704, 610, 612, 0.5, 2)",
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION) values (1001, 5001, 2, "
            "'today', 'now', 1)",
            "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION) values (3001, 7001, 'today', 'now', "
            "1)",
        },
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin insert into "
                       "MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTID, INPUTAMOUNT, AMOUNT) values (%2 + "
                       ":i, %3, 5001, :i + 1, 601, 1 + mod(:i, 5), 1 + mod(:i, 5)); insert into "
                       "MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT) values (%2 "
                       "+ :i, %4, :i + 1, %2 + :i, 5001, 1 + mod(:i, 5), 1 + mod(:i, 5)); i = i + 1; end end")
            .arg(anzahl)
            .arg(ZeilenBasis)
            .arg(Auftrag)
            .arg(Lieferschein));
    std::printf("created %ld lines\n", anzahl);
    return 0;
}

int script(const char* ausgabe, long anzahl)
{
    std::ofstream out(ausgabe);
    long id = SkriptBasis;
    for (long i = 0; i < anzahl; ++i) {
        const double menge = 1 + i % 5;
        for (const Komponente& k : Komponenten)
            out << "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION, DELPOSID, "
                   "EDITUSER, EDITDATE) values ("
                << id++ << ", 0, " << k.artikel << ", 'today', " << -menge * k.wert
                << ", '(automatisch erfasst) LS-Nr. " << LieferscheinNr << "', " << ZeilenBasis + i << ", 0, 'now');\n";
    }
    out << "commit;\n";
    std::printf("%ld movements written\n", id - SkriptBasis);
    return 0;
}

int issue(const char* path, long anzahl)
{
    fb::Connection c;
    bench::configure(c, path);
    c.connect();
    int ergebnis = 0;
    double sekunden = 0;
    {
        TDataModuleEinkaufLager engine(c);
        DataModuleEinkaufLager = &engine;
        fb::Transaction t(c);
        t.setIsolation(fb::Isolation::Concurrency);
        QElapsedTimer uhr;
        uhr.start();
        ergebnis = LagerbewegungenAusLieferscheinErzeugen(&t, Lieferschein, LieferscheinNr, QDate::currentDate());
        if (ergebnis == 1)
            t.commit();
        else
            t.rollback();
        sekunden = uhr.nsecsElapsed() / 1e9;
        DataModuleEinkaufLager = nullptr;
    }
    c.disconnect();
    if (ergebnis != 1) {
        std::fprintf(stderr, "withdrawal failed: %d\n", ergebnis);
        return 1;
    }
    std::printf("%ld lines withdrawn in %.3f s\n", anzahl, sekunden);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ui::setMessageHandler([](const ui::MessageRequest& r) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(r.caption), qPrintable(r.text));
        return ui::Ok;
    });
    const QStringList a = app.arguments();
    if (a.size() == 4 && a[1] == QLatin1String("create"))
        return create(argv[2], std::atol(argv[3]));
    if (a.size() == 4 && a[1] == QLatin1String("script"))
        return script(argv[2], std::atol(argv[3]));
    if (a.size() == 4 && a[1] == QLatin1String("issue"))
        return issue(argv[2], std::atol(argv[3]));
    std::fputs("usage: bench_purchasing_issue create DB N | script SQL N | issue DB N\n", stderr);
    return 2;
}
