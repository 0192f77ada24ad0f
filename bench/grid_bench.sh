#!/usr/bin/env bash
# A list over N invoices as a list frame shows it (every row fetched into a grid view, sorted
# by date, grouped by customer, footer sum) against bench_fb_fetch's raw cursor fetch and
# isql-fb on the same select, all embedded, at 10,000, 100,000 and 1,000,000 invoices. The
# three take turns run by run, so that a change in the machine's load falls on all of them
# alike; the grid/raw ratio is taken pair by pair and its median printed, with the medians of
# the wall and user+system seconds and of the peak resident memory. The budget is 1.3 x the
# raw fetch's time, and at 1,000,000 rows 2 x its peak memory.
# The grid's process starts the window system's libraries and shows a window, the raw fetch's
# does not: both are also run over an empty list, their wall time and peak memory printed, and
# the memory is printed over that start as well, with the ratio of the grid's peak to the raw
# fetch's plus the grid's own start (the raw fetch as the grid's process is set up).
# A third process splits the time of that start: the raw fetch again with the window system's
# libraries loaded (Qt Widgets and what it needs, LD_PRELOAD) but no window; the grid against
# it is the grid's own work (application, fonts, the list, the first paint).
# A fourth and fifth process measure the list as a running program opens it, where the window
# system has started, fonts are loaded and the heap holds a window's image: each attaches once,
# runs the fetch or opens the list three times over that attachment, and takes the time of the
# third from the select to its last row or to the shown list. Their ratio is the list's own
# work against the fetch's; the whole processes' ratio adds the window system's start.
# Each size's rows are checked: the grid and the raw fetch read all of them, the grid shows
# them in the same order in every run (the third opening too) and its footer gives isql-fb's
# sum of the totals.
# Usage: bench/grid_bench.sh [work folder, default /tmp/grid-bench] [sizes, default
#        "10000 100000 1000000"] [runs, default 5]
# BENCH_CPUS=2,3 pins every run to those processors (taskset).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/grid-bench}"
sizes="${2:-10000 100000 1000000}"
runs="${3:-5}"
build="$root/build/bench-grid"
bench_build "$build" "platform/rtl;platform/winsys;platform/memtable;platform/fb;platform/ui;bench" bench_grid_list bench_fb_fetch
mkdir -p "$work"
select='select ID, INVNO, CUSTNAME, INVDATE, TOTAL, PAID from INVOICES'
printf '%s;\n' "$select" >"$work/select.sql"
again=3 # the opening measured inside a running process
pin=()
[[ -n "${BENCH_CPUS:-}" ]] && pin=(taskset -c "$BENCH_CPUS")

# wall, user+system seconds and peak resident KiB of one run, its output in $work/out.txt (the
# rows on its first line, the seconds inside the process on its second)
# (the wall time from the shell's clock in microseconds: /usr/bin/time gives hundredths, as much
# as the difference between the processes at 10,000 rows)
measure() {
    local start=$EPOCHREALTIME end
    /usr/bin/time -o "$work/time.txt" -f '%U %S %M' "${pin[@]}" "$@" >"$work/out.txt" 2>/dev/null
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" '{sub(/,/, ".", s); sub(/,/, ".", e); printf "%.4f %.3f %d\n", e - s, $1 + $2, $3}' \
        "$work/time.txt"
}
median() { printf '%s\n' "$@" | bench_median; }

# isql-fb's sum of the totals in the grid footer's form: 1234.50 -> 1.234,50
isql_sum() {
    printf 'select sum(TOTAL) from INVOICES;\n' >"$work/sum.sql"
    isql-fb -q -ch ISO8859_1 -i "$work/sum.sql" "$1" | awk 'NF == 1 && $1 ~ /^-?[0-9]+\.[0-9]+$/ {print $1}' |
        sed -E 's/\./,/; :a; s/([0-9])([0-9]{3})([.,])/\1.\2\3/; ta'
}

echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
# the start of each process: its peak over an empty list
empty="$work/invoices-0.fdb"
[[ -f "$empty" ]] || "$build/bench/bench_grid_list" create "$empty" 0 >/dev/null
widgets=$(ldd "$build/bench/bench_grid_list" | awk '$1 ~ /^libQt6Widgets/ {print $3}')
start_raw=() start_grid=() start_raw_w=() start_grid_w=() start_loaded_w=()
for ((k = 0; k < runs; k++)); do
    read -r w _ m < <(measure "$build/bench/bench_fb_fetch" cursor "$empty" "$select")
    start_raw+=("$m") start_raw_w+=("$w")
    read -r w _ _ < <(measure env LD_PRELOAD="$widgets" "$build/bench/bench_fb_fetch" cursor "$empty" "$select")
    start_loaded_w+=("$w")
    read -r w _ m < <(measure "$build/bench/bench_grid_list" list "$empty")
    start_grid+=("$m") start_grid_w+=("$w")
done
start_raw=$(median "${start_raw[@]}") start_grid=$(median "${start_grid[@]}")
printf 'start over an empty list: raw fetch %s KiB, grid %s KiB (median of %d)\n' "$start_raw" "$start_grid" "$runs"
# the grid's fixed cost (window system libraries, application, font database, first paint,
# shutdown) beside the raw fetch's; at small sizes it decides the ratio
printf 'start over an empty list: raw fetch %s s, with the window system'"'"'s libraries loaded %s s, grid %s s wall (median of %d)\n' \
    "$(median "${start_raw_w[@]}")" "$(median "${start_loaded_w[@]}")" "$(median "${start_grid_w[@]}")" "$runs"
printf '%-40s %8s %8s %10s\n' "" "wall s" "cpu s" "peak KiB"
for n in $sizes; do
    db="$work/invoices-$n.fdb"
    [[ -f "$db" ]] || "$build/bench/bench_grid_list" create "$db" "$n" >/dev/null
    "$build/bench/bench_grid_list" list "$db" >/dev/null 2>&1 # warm the page cache
    declare -A w=() c=() m=()
    ratios=() loaded=() inside=() in_raw=() in_grid=()
    order=""
    for ((k = 0; k < runs; k++)); do
        read -r w[isql$k] c[isql$k] m[isql$k] < <(measure isql-fb -q -ch ISO8859_1 -i "$work/select.sql" "$db")
        read -r w[raw$k] c[raw$k] m[raw$k] < <(measure "$build/bench/bench_fb_fetch" cursor "$db" "$select")
        raw_rows=$(awk 'NR == 1 {print $1}' "$work/out.txt")
        read -r w[loaded$k] _ _ < <(measure env LD_PRELOAD="$widgets" "$build/bench/bench_fb_fetch" cursor "$db" "$select")
        read -r w[grid$k] c[grid$k] m[grid$k] < <(measure "$build/bench/bench_grid_list" list "$db")
        grid_rows=$(awk 'NR == 1 {print $1}' "$work/out.txt")
        if [[ "$raw_rows" != "$n" || "$grid_rows" != "$n" ]]; then
            echo "result check failed: $n invoices, raw fetch $raw_rows rows, grid $grid_rows rows" >&2
            exit 1
        fi
        grid_order=$(sed -nE '1s/.* order ([0-9a-f]+),.*/\1/p' "$work/out.txt")
        grid_line=$(sed -n 1p "$work/out.txt")
        if [[ -n "$order" && "$grid_order" != "$order" ]]; then
            echo "result check failed: $n invoices, the grid's order $grid_order after $order" >&2
            exit 1
        fi
        order=$grid_order
        ratios+=("$(bench_ratio "${w[grid$k]}" "${w[raw$k]}")")
        loaded+=("$(bench_ratio "${w[grid$k]}" "${w[loaded$k]}")")
        measure "$build/bench/bench_fb_fetch" cursor "$db" "$select" "$again" >/dev/null
        read -r rows in_raw[k] < <(awk 'NR == 1 {r = $1} NR == 2 {print r, $2}' "$work/out.txt")
        [[ "$rows" == "$n" ]] || { echo "result check failed: $n invoices, raw fetch's run $again read $rows" >&2; exit 1; }
        measure "$build/bench/bench_grid_list" list "$db" "$again" >/dev/null
        if [[ "$(sed -n 1p "$work/out.txt")" != "$grid_line" ]]; then
            echo "result check failed: $n invoices, opening $again shows \"$(sed -n 1p "$work/out.txt")\"" >&2
            exit 1
        fi
        in_grid[k]=$(awk 'NR == 2 {print $2}' "$work/out.txt")
        inside+=("$(bench_ratio "${in_grid[k]}" "${in_raw[k]}")")
    done
    footer=$(sed -n '1s/^[^,]*, [^,]*, [^,]*, //p' "$work/out.txt")
    sum=$(isql_sum "$db")
    if [[ "$footer" != *" $sum €" ]]; then
        echo "result check failed: $n invoices, footer \"$footer\", isql-fb's sum $sum" >&2
        exit 1
    fi
    for side in isql raw grid; do
        ws=() cs=() ms=()
        for ((k = 0; k < runs; k++)); do ws+=("${w[$side$k]}") cs+=("${c[$side$k]}") ms+=("${m[$side$k]}"); done
        declare "med_w_$side=$(median "${ws[@]}")" "med_c_$side=$(median "${cs[@]}")" "med_m_$side=$(median "${ms[@]}")"
    done
    printf '%-40s %8s %8s %10s\n' "isql-fb > /dev/null, $n rows" "$med_w_isql" "$med_c_isql" "$med_m_isql"
    printf '%-40s %8s %8s %10s\n' "raw cursor (bench_fb_fetch), $n rows" "$med_w_raw" "$med_c_raw" "$med_m_raw"
    printf '%-40s %8s %8s %10s\n' "grid list (sorted, grouped, footer)" "$med_w_grid" "$med_c_grid" "$med_m_grid"
    printf 'grid/raw %s cpu %s memory %s at %d rows (median of %d pairs: %s; footer %s)\n' "$(median "${ratios[@]}")" \
        "$(bench_ratio "$med_c_grid" "$med_c_raw")" "$(bench_ratio "$med_m_grid" "$med_m_raw")" "$n" "$runs" \
        "${ratios[*]}" "$footer"
    printf 'grid/(raw fetch with the window system'"'"'s libraries loaded) %s at %d rows (median of %d pairs: %s)\n' \
        "$(median "${loaded[@]}")" "$n" "$runs" "${loaded[*]}"
    printf 'in a running program (opening %d over one attachment, from the select): grid %s s, raw fetch %s s\n' \
        "$again" "$(median "${in_grid[@]}")" "$(median "${in_raw[@]}")"
    printf 'grid/raw in a running program %s at %d rows (median of %d pairs: %s)\n' "$(median "${inside[@]}")" "$n" \
        "$runs" "${inside[*]}"
    printf 'over the start: grid %d KiB, raw fetch %d KiB; grid/(raw fetch + the grid'"'"'s start) memory %s at %d rows\n' \
        $((med_m_grid - start_grid)) $((med_m_raw - start_raw)) \
        "$(bench_ratio "$med_m_grid" $((med_m_raw + start_grid - start_raw)))" "$n"
    unset w c m
done
echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
