#!/usr/bin/env bash
# Fetching 100,000 rows of 10 mixed columns: the layer's read-only cursor (and the buffered
# data set) against isql-fb selecting the same rows into /dev/null, both embedded.
# Usage: bench/fb_bench.sh [work folder, default /tmp/fb-bench]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/fb-bench}"
build="$root/build/bench-fb"
bench_build "$build" "platform/rtl;platform/winsys;platform/fb;bench" bench_fb_fetch
mkdir -p "$work"
db="$work/bench.fdb"
[[ -f "$db" ]] || "$build/bench/bench_fb_fetch" create "$db" 100000
printf 'select ID, BIG, AMOUNT, RATE, NAME, CODE, D, TS, FLAG, NOTE from BENCH;\n' >"$work/select.sql"

# best user+system and wall seconds of seven runs, the three sides in turns
for ((i = 0; i < 7; i++)); do
    bench_take isql isql-fb -q -ch ISO8859_1 -i "$work/select.sql" "$db"
    bench_take cursor "$build/bench/bench_fb_fetch" cursor "$db"
    bench_take query "$build/bench/bench_fb_fetch" query "$db"
done
ic=${bench_cpu[isql]} iw=${bench_wall[isql]} cc=${bench_cpu[cursor]} cw=${bench_wall[cursor]}
qc=${bench_cpu[query]} qw=${bench_wall[query]}
printf '%-28s %8s %8s %s\n' "" "cpu s" "wall s" "wall ratio to isql-fb"
printf '%-28s %8s %8s\n' "isql-fb > /dev/null" "$ic" "$iw"
printf '%-28s %8s %8s %s\n' "cursor (bench_fb_fetch)" "$cc" "$cw" "$(bench_ratio "$cw" "$iw")"
printf '%-28s %8s %8s %s\n' "data set (all rows kept)" "$qc" "$qw" "$(bench_ratio "$qw" "$iw")"
