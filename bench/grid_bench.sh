#!/usr/bin/env bash
# A list over 100,000 invoices as a list frame shows it (every row fetched into a grid view,
# sorted by date, grouped by customer, footer sum) against bench_fb_fetch's raw cursor fetch
# and isql-fb on the same select, all embedded. The budget is 1.3 x the raw fetch.
# Usage: bench/grid_bench.sh [work folder, default /tmp/grid-bench]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/grid-bench}"
build="$root/build/bench-grid"
bench_build "$build" "platform/rtl;platform/memtable;platform/fb;platform/ui;bench" bench_grid_list bench_fb_fetch
mkdir -p "$work"
db="$work/invoices.fdb"
[[ -f "$db" ]] || "$build/bench/bench_grid_list" create "$db" 100000 >/dev/null
select='select ID, INVNO, CUSTNAME, INVDATE, TOTAL, PAID from INVOICES'
printf '%s;\n' "$select" >"$work/select.sql"

# best user+system and wall seconds of five runs of each; the three take turns, so that a
# change in the machine's load falls on all of them alike
"$build/bench/bench_grid_list" list "$db"
for _ in 1 2 3 4 5; do
    bench_take isql isql-fb -q -ch ISO8859_1 -i "$work/select.sql" "$db"
    bench_take raw "$build/bench/bench_fb_fetch" cursor "$db" "$select"
    bench_take grid "$build/bench/bench_grid_list" list "$db"
done
ic=${bench_cpu[isql]} iw=${bench_wall[isql]} rc=${bench_cpu[raw]} rw=${bench_wall[raw]}
gc=${bench_cpu[grid]} gw=${bench_wall[grid]}
printf '%-34s %8s %8s\n' "" "cpu s" "wall s"
printf '%-34s %8s %8s\n' "isql-fb > /dev/null" "$ic" "$iw"
printf '%-34s %8s %8s\n' "raw cursor (bench_fb_fetch)" "$rc" "$rw"
printf '%-34s %8s %8s\n' "grid list (sorted, grouped, footer)" "$gc" "$gw"
printf 'grid/raw %s grid/isql %s\n' "$(bench_ratio "$gw" "$rw")" "$(bench_ratio "$gw" "$iw")"
