// Fetch benchmark of the Firebird layer.
//   bench_fb_fetch create DB [ROWS]   creates DB (embedded) with table BENCH of 10 mixed columns
//   bench_fb_fetch cursor DB [SELECT [TIMES]]
//                                     reads every row and every field through a read-only cursor
//                                     (of BENCH, or of the select given, each field as text);
//                                     TIMES times over one attachment
//   bench_fb_fetch query DB           the same through a buffered data set (all rows kept)
// Prints the row count and a checksum of the values read; the cursor adds a second line with the
// seconds from the select to the last row, inside the process (its start, its end and the
// attachment left out), and prints the last of its runs.
#include "bench/BenchDatabase.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* kSelect = "select ID, BIG, AMOUNT, RATE, NAME, CODE, D, TS, FLAG, NOTE from BENCH";

int create(const char* path, int rows)
{
    return bench::createFilled(path,
        "create table BENCH (ID integer not null primary key, BIG bigint, AMOUNT numeric(15,2), "
        "RATE double precision, NAME varchar(40), CODE char(10), D date, TS timestamp, FLAG smallint, "
        "NOTE varchar(100))",
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into BENCH values (:i, :i * 1000003, :i / 7.0, :i * 0.25, 'Kunde ' || :i || ' Größe €', "
                       "'K' || mod(:i, 1000), dateadd(mod(:i, 3650) day to date '2000-01-01'), "
                       "dateadd(:i second to timestamp '2020-01-01 00:00:00'), mod(:i, 3), "
                       "iif(mod(:i, 5) = 0, null, 'Bemerkung zur Zeile ' || :i)); i = i + 1; end end"),
        rows);
}

// reads every field of the current row into the checksum
template<typename Set> void readRow(Set& s, unsigned long long& sum)
{
    sum += unsigned(s.fields(0).asInteger());
    sum += static_cast<unsigned long long>(s.fields(1).asInt64());
    sum += static_cast<unsigned long long>(s.fields(2).asDouble() * 100);
    sum += static_cast<unsigned long long>(s.fields(3).asDouble());
    sum += unsigned(s.fields(4).asString().size());
    sum += unsigned(s.fields(5).asString().size());
    sum += unsigned(s.fields(6).asDate().day());
    sum += unsigned(s.fields(7).asDateTime().time().second());
    sum += unsigned(s.fields(8).asInteger());
    sum += unsigned(s.fields(9).asString().size());
}

void fetchCursor(fb::Connection& c, const char* select, bool print)
{
    const auto start = std::chrono::steady_clock::now();
    fb::Cursor cur(c);
    cur.setSql(select ? QString::fromUtf8(select) : QString::fromLatin1(kSelect));
    unsigned long long sum = 0;
    long n = 0;
    for (cur.open(); !cur.eof(); cur.next(), ++n) {
        if (!select) {
            readRow(cur, sum);
            continue;
        }
        for (int f = 0; f < cur.fieldCount(); ++f)
            sum += unsigned(cur.fields(f).asString().size());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (print)
        std::printf("%ld rows, checksum %llu\nfetch %.6f s\n", n, sum, seconds);
}

int fetchQuery(const char* path)
{
    fb::Connection c;
    bench::configure(c, path);
    c.connect();
    fb::Query q(c);
    q.setSql(kSelect);
    q.open();
    q.fetchAll();
    unsigned long long sum = 0;
    for (int r = 0; r < q.rowCount(); ++r)
        for (int f = 0; f < q.fieldCount(); ++f)
            sum += unsigned(q.text(r, f).size());
    std::printf("%d rows, checksum %llu\n", q.rowCount(), sum);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s create|cursor|query DB [ROWS]\n", argv[0]);
        return 2;
    }
    try {
        if (!std::strcmp(argv[1], "create"))
            return create(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000);
        if (!std::strcmp(argv[1], "cursor")) {
            fb::Connection c;
            bench::configure(c, argv[2]);
            c.connect();
            const int times = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
            for (int k = 0; k < times; ++k)
                fetchCursor(c, argc > 3 ? argv[3] : nullptr, k == times - 1);
            return 0;
        }
        if (!std::strcmp(argv[1], "query"))
            return fetchQuery(argv[2]);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
