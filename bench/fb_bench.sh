#!/usr/bin/env bash
# Fetching 100,000 rows of 10 mixed columns: the layer's read-only cursor (and the buffered
# data set) against isql-fb selecting the same rows into /dev/null, both embedded.
# Usage: bench/fb_bench.sh [work folder, default /tmp/fb-bench]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-/tmp/fb-bench}"
build="$root/build/bench-fb"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON \
    -DVELMARO_MODULES="platform/rtl;platform/fb;bench" >/dev/null
cmake --build "$build" -j3 --target bench_fb_fetch >/dev/null
mkdir -p "$work"
db="$work/bench.fdb"
[[ -f "$db" ]] || "$build/bench/bench_fb_fetch" create "$db" 100000
printf 'select ID, BIG, AMOUNT, RATE, NAME, CODE, D, TS, FLAG, NOTE from BENCH;\n' >"$work/select.sql"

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
read -r ic iw < <(best isql-fb -q -ch ISO8859_1 -i "$work/select.sql" "$db")
read -r cc cw < <(best "$build/bench/bench_fb_fetch" cursor "$db")
read -r qc qw < <(best "$build/bench/bench_fb_fetch" query "$db")
printf '%-28s %8s %8s %s\n' "" "cpu s" "wall s" "wall ratio to isql-fb"
printf '%-28s %8s %8s\n' "isql-fb > /dev/null" "$ic" "$iw"
printf '%-28s %8s %8s %s\n' "cursor (bench_fb_fetch)" "$cc" "$cw" "$(awk "BEGIN{printf \"%.2f\", $cw / $iw}")"
printf '%-28s %8s %8s %s\n' "data set (all rows kept)" "$qc" "$qw" "$(awk "BEGIN{printf \"%.2f\", $qw / $iw}")"
