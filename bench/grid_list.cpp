// List benchmark of the data grid.
//   bench_grid_list create DB [ROWS]  creates DB (embedded) with table INVOICES
//   bench_grid_list list DB [TIMES]   opens the invoice list as a list frame shows it: every
//                                     row fetched into a grid view sorted by date, grouped by
//                                     customer, with the total's footer, shown once (offscreen);
//                                     TIMES times over one attachment, each closed before the
//                                     next: from the third on as a running program opens it (the
//                                     first loads fonts and glyphs, the second faults in the pages
//                                     of its window's image, which the heap keeps from then on)
// Prints, of the last opening, rows, groups, the order (a hash of the invoices' IDs in the order
// the view shows them) and the footer text, and on a second line the seconds from the select to
// the shown list, inside the process: without the start of the process, of the window system
// (libraries, application) and of the attachment.
#include "bench/BenchDatabase.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/RowSourceModel.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const char* kSelect = "select ID, INVNO, CUSTNAME, INVDATE, TOTAL, PAID from INVOICES";

int create(const char* path, int rows)
{
    return bench::createFilled(path,
        "create table INVOICES (ID integer not null primary key, INVNO varchar(20), "
        "CUSTNAME varchar(60), INVDATE date, TOTAL numeric(15,2), PAID smallint)",
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into INVOICES values (:i, 'RE-' || (100000 + :i), "
                       "'Kunde ' || mod(:i * 7, 500) || ' Müller & Söhne', "
                       "dateadd(mod(:i, 2000) day to date '2020-01-01'), mod(:i * 37, 100000) / 3.0, "
                       "mod(:i, 2)); i = i + 1; end end"),
        rows);
}

ui::GridColumn column(const char* field, const char* caption, int width)
{
    ui::GridColumn c;
    c.field = QString::fromLatin1(field);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    return c;
}

void list(fb::Connection& c, bool print)
{
    const auto start = std::chrono::steady_clock::now();
    fb::Query q(c);
    q.setSql(QString::fromLatin1(kSelect));
    q.open();
    ui::DataSource source(q);
    source.source()->setKeyField(QStringLiteral("ID"));
    ui::DataGrid grid;
    ui::GridView* view = grid.addView(QStringLiteral("GridViewRechnungen"));
    view->setDataSource(&source);
    view->setColumns({ column("INVNO", "Rechnung", 90), column("CUSTNAME", "Kunde", 220),
        column("INVDATE", "Datum", 90), column("TOTAL", "Betrag", 110), column("PAID", "Bezahlt", 60) });
    view->footerSummaries().push_back(
        { QStringLiteral("TOTAL"), ui::SummaryKind::Sum, QStringLiteral("'Summe: '#,##0.00 €") });
    view->setFooterVisible(true);
    // sorting and grouping as a stored layout brings them: applied together, one sorting
    view->column(QStringLiteral("INVDATE"))->sort = ui::SortDirection::Descending;
    view->column(QStringLiteral("INVDATE"))->sortIndex = 0;
    view->column(QStringLiteral("CUSTNAME"))->groupIndex = 0;
    view->applyGrouping();
    grid.resize(900, 600);
    grid.show();
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t order = 14695981039346656037ull; // FNV-1a over the IDs
    for (int r = 0; r < view->viewRowCount(); ++r) {
        const auto id = uint32_t(q.value(view->rowModel()->dataRow(view->sourceRowOf(r)), 0).toInt());
        for (int b = 0; b < 32; b += 8)
            order = (order ^ ((id >> b) & 0xff)) * 1099511628211ull;
    }
    if (print)
        std::printf("%d rows, %zu groups, order %016llx, %s\nlist %.6f s\n", view->viewRowCount(),
            view->groupModel()->topGroups().size(), static_cast<unsigned long long>(order),
            view->footerText(QStringLiteral("TOTAL")).toUtf8().constData(), seconds);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s create DB [ROWS] | list DB [TIMES]\n", argv[0]);
        return 2;
    }
    try {
        if (!std::strcmp(argv[1], "create"))
            return create(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000);
        if (!std::strcmp(argv[1], "list")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            fb::Connection c;
            bench::configure(c, argv[2]);
            c.connect();
            const int times = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
            for (int k = 0; k < times; ++k)
                list(c, k == times - 1);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
