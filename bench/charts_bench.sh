#!/usr/bin/env bash
# The turnover year chart with an article category chosen, over 50,000 invoices with
# 200,000 lines: the chart's refresh (statement built, run, rows copied into the list data)
# against isql-fb running the same statement, both embedded on copies of the client
# database. isql-fb's time is taken net of its attach (an empty script).
# Usage: bench/charts_bench.sh [work folder, default /tmp/charts-bench]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/charts-bench}"
build="$root/build/bench-charts"
bench_client_env "$work"
bench_build -j2 -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/update;platform/memtable;platform/datev;platform/fb;platform/ui;platform/desktop;platform/report;platform/banking;velmaro/core;velmaro/dbadmin;velmaro/documents/engine;velmaro/partners;velmaro/calendar;velmaro/articles;velmaro/purchasing/engine;velmaro/output;velmaro/reports;tools/common;bench" \
    bench_charts
tool="$build/bench/bench_charts"
"$tool" create "$work/tool.fdb" 50000 >/dev/null
cp "$work/tool.fdb" "$work/isql.fdb"
"$tool" refresh "$work/tool.fdb" "$work/year.sql" >/dev/null

# best wall seconds of five runs each; the chart's best of the seconds the tool reports for
# the refresh alone
isql=$(bench_isql_net 5 "$work/year.sql" "$work/isql.fdb")
chart=$(bench_best_reported 5 "$tool" refresh "$work/tool.fdb" "$work/year.sql")
printf '%-44s %8s\n' "" "wall s"
printf '%-44s %8s\n' "isql-fb, year statement (net of attach)" "$isql"
printf '%-44s %8s\n' "year chart refresh, 200,000 lines" "$chart"
printf 'wall ratio %s\n' "$(bench_ratio "$chart" "$isql")"
