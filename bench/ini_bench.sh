#!/usr/bin/env bash
# Reading one key (the last one) of a 40 MB settings file: the one-shot read and a
# settings object, next to awk finding the same key. Best wall time and the peak memory
# of five runs each.
# Usage: bench/ini_bench.sh [work folder, default /tmp/ini-bench]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-/tmp/ini-bench}"
build="$root/build/bench-ini"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON \
    -DVELMARO_TESTS=OFF -DVELMARO_MODULES="platform/rtl;bench" >/dev/null
cmake --build "$build" -j3 --target bench_ini_read >/dev/null
mkdir -p "$work"
file="$work/big.ini"
[[ -f "$file" ]] || "$build/bench/bench_ini_read" make "$file" 40

best() {
    local bwall="" bmem=""
    for _ in 1 2 3 4 5; do
        local line w m
        line=$( { /usr/bin/time -f '%e %M' "$@" >/dev/null; } 2>&1 | tail -1)
        w=$(awk '{print $1}' <<<"$line")
        m=$(awk '{print $2}' <<<"$line")
        if [[ -z "$bwall" ]] || awk "BEGIN{exit !($w < $bwall)}"; then bwall=$w; fi
        if [[ -z "$bmem" ]] || ((m < bmem)); then bmem=$m; fi
    done
    echo "$bwall $bmem"
}
awkprog='/^\[/{s=tolower($0)} s=="[last]\r" && tolower($0) ~ /^key=/{sub(/\r$/,""); print substr($0,5); exit}'
read -r aw am < <(best awk "$awkprog" "$file")
read -r rw rm < <(best "$build/bench/bench_ini_read" read "$file")
read -r ow om < <(best "$build/bench/bench_ini_read" object "$file")
printf 'file: %s (%s bytes)\n' "$file" "$(stat -c %s "$file")"
printf '%-26s %8s %10s %s\n' "" "wall s" "peak KiB" "wall ratio to awk"
printf '%-26s %8s %10s\n' "awk" "$aw" "$am"
printf '%-26s %8s %10s %s\n' "IniFile::read" "$rw" "$rm" "$(awk "BEGIN{printf \"%.2f\", $rw / $aw}")"
printf '%-26s %8s %10s %s\n' "IniFile object" "$ow" "$om" "$(awk "BEGIN{printf \"%.2f\", $ow / $aw}")"
