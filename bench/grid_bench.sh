#!/usr/bin/env bash
# A list over 100,000 invoices as a list frame shows it (every row fetched into a grid view,
# sorted by date, grouped by customer, footer sum) against bench_fb_fetch's raw cursor fetch
# and isql-fb on the same select, all embedded. The budget is 1.3 x the raw fetch.
# Usage: bench/grid_bench.sh [work folder, default /tmp/grid-bench]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-/tmp/grid-bench}"
build="$root/build/bench-grid"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON \
    -DVELMARO_MODULES="platform/rtl;platform/memtable;platform/fb;platform/ui;bench" >/dev/null
cmake --build "$build" -j3 --target bench_grid_list bench_fb_fetch >/dev/null
mkdir -p "$work"
db="$work/invoices.fdb"
[[ -f "$db" ]] || "$build/bench/bench_grid_list" create "$db" 100000 >/dev/null
select='select ID, INVNO, CUSTNAME, INVDATE, TOTAL, PAID from INVOICES'
printf '%s;\n' "$select" >"$work/select.sql"

# best user+system and wall seconds of five runs of each; the three take turns, so that a
# change in the machine's load falls on all of them alike
declare -A bcpu bwall
run() {
    local name=$1 line c w
    shift
    line=$( { /usr/bin/time -f '%U %S %e' "$@" >/dev/null; } 2>&1 | tail -1)
    c=$(awk '{print $1 + $2}' <<<"$line")
    w=$(awk '{print $3}' <<<"$line")
    if [[ -z "${bcpu[$name]:-}" ]] || awk "BEGIN{exit !($c < ${bcpu[$name]})}"; then bcpu[$name]=$c; fi
    if [[ -z "${bwall[$name]:-}" ]] || awk "BEGIN{exit !($w < ${bwall[$name]})}"; then bwall[$name]=$w; fi
}
"$build/bench/bench_grid_list" list "$db"
for _ in 1 2 3 4 5; do
    run isql isql-fb -q -ch ISO8859_1 -i "$work/select.sql" "$db"
    run raw "$build/bench/bench_fb_fetch" cursor "$db" "$select"
    run grid "$build/bench/bench_grid_list" list "$db"
done
ic=${bcpu[isql]} iw=${bwall[isql]} rc=${bcpu[raw]} rw=${bwall[raw]} gc=${bcpu[grid]} gw=${bwall[grid]}
printf '%-34s %8s %8s\n' "" "cpu s" "wall s"
printf '%-34s %8s %8s\n' "isql-fb > /dev/null" "$ic" "$iw"
printf '%-34s %8s %8s\n' "raw cursor (bench_fb_fetch)" "$rc" "$rw"
printf '%-34s %8s %8s\n' "grid list (sorted, grouped, footer)" "$gc" "$gw"
printf 'grid/raw %s grid/isql %s\n' "$(awk "BEGIN{printf \"%.2f\", $gw / $rw}")" \
    "$(awk "BEGIN{printf \"%.2f\", $gw / $iw}")"
