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

# best user+system and wall seconds of five runs
best() {
    local bcpu="" bwall=""
    for _ in 1 2 3 4 5; do
        local line
        line=$( { /usr/bin/time -f '%U %S %e' "$@" >/dev/null; } 2>&1 | tail -1)
        local c w
        c=$(awk '{print $1 + $2}' <<<"$line")
        w=$(awk '{print $3}' <<<"$line")
        if [[ -z "$bcpu" ]] || awk "BEGIN{exit !($c < $bcpu)}"; then bcpu=$c; fi
        if [[ -z "$bwall" ]] || awk "BEGIN{exit !($w < $bwall)}"; then bwall=$w; fi
    done
    echo "$bcpu $bwall"
}
"$build/bench/bench_grid_list" list "$db"
read -r ic iw < <(best isql-fb -q -ch ISO8859_1 -i "$work/select.sql" "$db")
read -r rc rw < <(best "$build/bench/bench_fb_fetch" cursor "$db" "$select")
read -r gc gw < <(best "$build/bench/bench_grid_list" list "$db")
printf '%-34s %8s %8s\n' "" "cpu s" "wall s"
printf '%-34s %8s %8s\n' "isql-fb > /dev/null" "$ic" "$iw"
printf '%-34s %8s %8s\n' "raw cursor (bench_fb_fetch)" "$rc" "$rw"
printf '%-34s %8s %8s\n' "grid list (sorted, grouped, footer)" "$gc" "$gw"
printf 'grid/raw %s grid/isql %s\n' "$(awk "BEGIN{printf \"%.2f\", $gw / $rw}")" \
    "$(awk "BEGIN{printf \"%.2f\", $gw / $iw}")"
