#!/usr/bin/env bash
# Reading one key (the last one) of a 40 MB settings file: the one-shot read and a
# settings object, next to awk finding the same key. Best wall time and the peak memory
# of seven runs each, the three taken in turns so that a change of the machine's load falls on
# all of them alike.
# Usage: bench/ini_bench.sh [work folder, default /tmp/ini-bench]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/ini-bench}"
build="$root/build/bench-ini"
bench_build -DVELMARO_TESTS=OFF "$build" "platform/rtl;bench" bench_ini_read
mkdir -p "$work"
file="$work/big.ini"
[[ -f "$file" ]] || "$build/bench/bench_ini_read" make "$file" 40

awkprog='/^\[/{s=tolower($0)} s=="[last]\r" && tolower($0) ~ /^key=/{sub(/\r$/,""); print substr($0,5); exit}'
for ((i = 0; i < 7; i++)); do
    bench_take awk awk "$awkprog" "$file"
    bench_take read "$build/bench/bench_ini_read" read "$file"
    bench_take object "$build/bench/bench_ini_read" object "$file"
done
aw=${bench_wall[awk]} am=${bench_mem[awk]} rw=${bench_wall[read]} rm=${bench_mem[read]}
ow=${bench_wall[object]} om=${bench_mem[object]}
printf 'file: %s (%s bytes)\n' "$file" "$(stat -c %s "$file")"
printf '%-26s %8s %10s %s\n' "" "wall s" "peak KiB" "wall ratio to awk"
printf '%-26s %8s %10s\n' "awk" "$aw" "$am"
printf '%-26s %8s %10s %s\n' "IniFile::read" "$rw" "$rm" "$(bench_ratio "$rw" "$aw")"
printf '%-26s %8s %10s %s\n' "IniFile object" "$ow" "$om" "$(bench_ratio "$ow" "$aw")"
