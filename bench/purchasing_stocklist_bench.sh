#!/usr/bin/env bash
# The stock levels list (frame 32) on N stock-keeping articles, each with two movements, an
# open order line and an open purchase-order line: the frame activated, every row fetched and
# its real, reserved and ordered quantities read, side by side with isql-fb running the frame's
# select to /dev/null (net of its attach). Both embedded, on one copy of the client database;
# best of three runs each.
# Usage: bench/purchasing_stocklist_bench.sh [articles, default 20000] [work folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
count="${1:-20000}"
work="${2:-/tmp/purchasing-stocklist-bench}"
build="$root/build/bench-stocklist"
bench_client_env "$work"
bench_build -j2 -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/update;platform/memtable;platform/datev;platform/fb;platform/ui;platform/desktop;platform/report;velmaro/core;velmaro/dbadmin;velmaro/documents/engine;velmaro/partners;velmaro/calendar;velmaro/articles;velmaro/purchasing/engine;velmaro/documents/lines;velmaro/documents/header;velmaro/documents/partial;velmaro/documents/editor;velmaro/documents/routing;velmaro/documents/lists;velmaro/output;velmaro/purchasing/screens;bench" \
    bench_purchasing_stocklist
tool="$build/bench/bench_purchasing_stocklist"
"$tool" create "$work/stock.fdb" "$count" >/dev/null
"$tool" script "$work/select.sql"

# the two sides in turns, the best of five each
isql_net="" frame=""
for ((i = 0; i < 5; i++)); do
    isql_net=$(bench_min "$isql_net" "$(bench_isql_net 1 "$work/select.sql" "$work/stock.fdb")")
    frame=$(bench_min "$frame" "$(bench_best_reported 1 "$tool" list "$work/stock.fdb")")
done
rows=$("$tool" list "$work/stock.fdb" | awk '{print $1}')
i_rows=$("${bench_isql[@]}" -i "$work/select.sql" "$work/stock.fdb" | grep -c '^ *[0-9]' || true)

printf '%-52s %8s %9s\n' "" "wall s" "rows"
printf '%-52s %8s %9s\n' "isql-fb, the frame's select to /dev/null (net)" "$isql_net" "$i_rows"
printf '%-52s %8s %9s\n' "frame 32 opened, three figures of every row read" "$frame" "$rows"
printf 'wall ratio %s\n' "$(bench_ratio "$frame" "$isql_net")"
