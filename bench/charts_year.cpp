// The turnover year chart over generated invoices, and its statement for isql-fb.
//   bench_charts create DB N        a copy of the client database with N invoices of four
//                                   lines each over ten years, half of the articles in one
//                                   category
//   bench_charts refresh DB SQL     computes the year chart with that category chosen; prints
//                                   the seconds of the refresh and writes its statement, with
//                                   the values in place of the parameters, to SQL
#include "bench/BenchDokumente.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/reports/uFR_Umsatzdiagramme01.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

const QDate kHeute(2026, 6, 15);

int create(const char* path, int anzahl)
{
    bench::clientKopieFuellen(path, {},
        QStringLiteral("execute block as declare i integer = 1; declare j integer; begin i = 2000; while (i <= 2040) "
                       "do begin update or insert into SYS_YEARS (ID) values (:i) matching (ID); i = i + 1; end insert "
                       "into SUP_ARTCATEGORIES (ID, LABEL) values (1, 'Eins'); i = 1; while (i <= 100) do begin insert "
                       "into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, ARTCATEGORY) values (:i, lpad(:i, 6, '0'), 'Artikel "
                       "' || :i, iif(mod(:i, 2) = 0, 1, null)); i = i + 1; end i = 1; while (i <= %1) do begin insert "
                       "into MOV_INVOICES (ID, INVNO, INVDATE, TOTALNET, GROSSPROFIT) values (:i, :i, dateadd(-mod(:i, "
                       "3650) day to date '2026-12-31'), 40 + mod(:i, 97), 10); j = 1; while (j <= 4) do begin insert "
                       "into MOV_INVOICES_POSITIONS (ID, INVID, ARTID, AMOUNT, TOTAL) values (:i * 4 + :j, :i, 1 + "
                       "mod(:i + :j, 100), 1, 10 + :j); j = j + 1; end i = i + 1; end end")
            .arg(anzahl));
    std::printf("created %d invoices with %d lines\n", anzahl, anzahl * 4);
    return 0;
}

int refresh(const char* path, const char* ausgabe)
{
    if (!bench::programmStarten(path, 0))
        return 1;
    double sekunden = 0;
    int zeilen = 0;
    QString sql;
    {
        TFR_UmsatzdiagrammeDM dm(false, nullptr, [] { return kHeute; });
        QElapsedTimer uhr;
        uhr.start();
        dm.Aktualisieren(2, -100, QDate(2017, 1, 1), QDate(2026, 12, 31), 1, -100, {}, {});
        sekunden = double(uhr.nsecsElapsed()) / 1e9;
        zeilen = dm.Jahresvergleich()->rowCount();
        sql = dm.LetzteAbfrage;
    }
    bench::programmBeenden();
    sql.replace(QStringLiteral(":JAHR_VON"), QStringLiteral("2017"))
        .replace(QStringLiteral(":JAHR_BIS"), QStringLiteral("2026"))
        .replace(QStringLiteral(":ARTCATEGORY"), QStringLiteral("1"));
    std::ofstream(ausgabe) << "set stats off;\n" << sql.toStdString() << ";\ncommit;\n";
    std::printf("%d years in %.3f s\n", zeilen, sekunden);
    return zeilen == 10 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string was = argc > 1 ? argv[1] : "";
    if (was == "create" && argc == 4)
        return create(argv[2], std::atoi(argv[3]));
    if (was == "refresh" && argc == 4)
        return refresh(argv[2], argv[3]);
    std::fprintf(stderr, "usage: bench_charts create DB N | refresh DB SQL\n");
    return 2;
}
