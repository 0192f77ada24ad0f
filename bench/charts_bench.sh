#!/usr/bin/env bash
# The turnover year chart with an article category chosen, over 50,000 invoices with
# 200,000 lines: the chart's refresh (statement built, run, rows copied into the list data)
# against isql-fb running the same statement, both embedded on copies of the client
# database. isql-fb's time is taken net of its attach (an empty script).
# Usage: bench/charts_bench.sh [work folder, default /tmp/charts-bench]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-/tmp/charts-bench}"
build="$root/build/bench-charts"
mkdir -p "$work/home"
export VELMARO_HOME="$work/home" VELMARO_TEST_TMP="$work" QT_QPA_PLATFORM=offscreen
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=ON \
    -DVELMARO_MODULES="platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/update;platform/localdb;platform/memtable;platform/datev;platform/fb;platform/ui;platform/desktop;platform/report;platform/banking;velmaro/core;velmaro/dbadmin;velmaro/documents;velmaro/partners;velmaro/calendar;velmaro/articles;velmaro/purchasing;velmaro/output;velmaro/stock;velmaro/reports;tools/common;bench" >/dev/null
cmake --build "$build" -j2 --target bench_charts >/dev/null
tool="$build/bench/bench_charts"
"$tool" create "$work/tool.fdb" 50000 >/dev/null
cp "$work/tool.fdb" "$work/isql.fdb"
"$tool" refresh "$work/tool.fdb" "$work/year.sql" >/dev/null
printf 'commit;\n' >"$work/empty.sql"

# best wall seconds of five runs of a command
best() {
    local b=""
    for _ in 1 2 3 4 5; do
        local w
        w=$( { /usr/bin/time -f '%e' "$@" >/dev/null; } 2>&1 | tail -1)
        if [[ -z "$b" ]] || awk "BEGIN{exit !($w < $b)}"; then b=$w; fi
    done
    echo "$b"
}
# best seconds the tool reports for the refresh alone
best_refresh() {
    local b=""
    for _ in 1 2 3 4 5; do
        local s
        s=$("$tool" refresh "$work/tool.fdb" "$work/year.sql" | awk '{print $(NF-1)}')
        if [[ -z "$b" ]] || awk "BEGIN{exit !($s < $b)}"; then b=$s; fi
    done
    echo "$b"
}
isql_all=$(best isql-fb -q -user SYSDBA -ch ISO8859_1 -i "$work/year.sql" "$work/isql.fdb")
isql_attach=$(best isql-fb -q -user SYSDBA -ch ISO8859_1 -i "$work/empty.sql" "$work/isql.fdb")
isql=$(awk "BEGIN{d = $isql_all - $isql_attach; if (d < 0.001) d = 0.001; printf \"%.3f\", d}")
chart=$(best_refresh)
printf '%-44s %8s\n' "" "wall s"
printf '%-44s %8s\n' "isql-fb, year statement (net of attach)" "$isql"
printf '%-44s %8s\n' "year chart refresh, 200,000 lines" "$chart"
printf 'wall ratio %s\n' "$(awk "BEGIN{printf \"%.2f\", $chart / $isql}")"
