// Bulk price change of the articles: +10 % on the standard price list through the editing
// table's save, and the same row updates written as a plain SQL script for isql-fb.
//   bench_articles_price create DB N     a copy of the client database with N articles, each
//                                        with a basic price in list 0
//   bench_articles_price script DB SQL   writes the updates of a +10 % change as a script
//   bench_articles_price save DB         reads the table, raises list 0 by 10 % and saves;
//                                        prints the seconds of the save alone
#include "bench/BenchDokumente.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/articles/uArtikelPreislisten.h"
#include "velmaro/core/routines/MyMathRoutines.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

int create(const char* path, int anzahl)
{
    bench::clientKopieFuellen(path, {},
        QStringLiteral(
            "execute block as declare i integer = 1; begin while (i <= %1) do begin insert into BAS_ARTICLES (ID, "
            "ARTNO, DESCRIPTION, DEFAULTPRICE) values (:i, lpad(:i, 6, '0'), 'Artikel ' || :i, 1 + mod(:i, 997) / "
            "100.0); insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, CUSTID, AMOUNT, PRICE, LOCATION) values "
            "(:i, :i, 0, -100, 1, 1 + mod(:i, 997) / 100.0, 1000); i = i + 1; end end")
            .arg(anzahl));
    bench::statistikenErneuern(path);
    std::printf("created %d articles\n", anzahl);
    return 0;
}

int script(const char* path, const char* ausgabe)
{
    fb::Connection c;
    bench::configure(c, path);
    c.connect();
    fb::Cursor q(c);
    q.setSql(QStringLiteral("select ID, ARTID, PRICE from BAS_ARTICLES_PRICES where RATELISTID = 0 and CUSTID = -100 "
                            "and AMOUNT = 1 order by ARTID"));
    std::ofstream out(ausgabe);
    long n = 0;
    for (q.open(); !q.eof(); q.next(), ++n) {
        const double p = q.fields(2).asDouble();
        const double neu = mySimpleRoundTo(p + p * 10 / 100, -2);
        out << "update BAS_ARTICLES_PRICES set PRICE=" << neu
            << ", EDITUSER=1, EDITDATE='now' where ID=" << q.fields(0).asInteger() << ";\n"
            << "update BAS_ARTICLES set DEFAULTPRICE=" << neu << " where ID=" << q.fields(1).asInteger() << ";\n";
    }
    out << "commit;\n";
    std::printf("%ld updates written\n", n);
    return 0;
}

int save(const char* path)
{
    if (!bench::programmStarten(path, 0))
        return 1;
    TArtikelPreisTabelle tabelle;
    tabelle.Einlesen(DataModuleMain->IB_ConnectionMain);
    TPreislistenAktion a;
    a.Aktion = AktionProzent;
    a.ListeA = 0;
    a.Prozent = 10;
    a.Bereich = BereichAlle;
    const int geaendert = tabelle.Massenaenderung(a, {}, -1);
    QElapsedTimer uhr;
    uhr.start();
    const int ergebnis = tabelle.Speichern(DataModuleMain->IB_ConnectionMain);
    const double sekunden = double(uhr.nsecsElapsed()) / 1e9;
    bench::programmBeenden();
    std::printf("%d prices saved (result %d) in %.3f s\n", geaendert, ergebnis, sekunden);
    return ergebnis == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string was = argc > 1 ? argv[1] : "";
    if (was == "create" && argc == 4)
        return create(argv[2], std::atoi(argv[3]));
    if (was == "script" && argc == 4)
        return script(argv[2], argv[3]);
    if (was == "save" && argc == 3)
        return save(argv[2]);
    std::fprintf(stderr, "usage: bench_articles_price create DB N | script DB SQL | save DB\n");
    return 2;
}
