#!/usr/bin/env bash
# A list of 20,000 rows in six columns: laid out by the report engine and written to PDF,
# against groff setting the same rows as a table (tbl, with the -ms macros for the page
# breaks and the repeated table head) into PDF. Prints the best wall time
# and the peak memory of three runs each, and their ratios.
# Usage: bench/report_bench.sh [rows, default 20000] [work folder, default /tmp/report-bench]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rows="${1:-20000}"
work="${2:-/tmp/report-bench}"
build="$root/build/bench-report"
for tool in groff pdfinfo; do
    command -v "$tool" >/dev/null || apt-get install -y groff poppler-utils >/dev/null
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=OFF \
    -DVELMARO_MODULES="platform/rtl;platform/memtable;platform/fb;platform/ui;platform/report;bench" >/dev/null
cmake --build "$build" -j3 --target bench_report_list >/dev/null
mkdir -p "$work"
tool="$build/bench/bench_report_list"
"$tool" tbl "$rows" "$work/list.tbl"

# best wall seconds and peak resident kilobytes of three runs
best() {
    local bwall="" bmem=""
    for _ in 1 2 3; do
        local line w m
        line=$( { /usr/bin/time -f '%e %M' "$@" >/dev/null; } 2>&1 | tail -1)
        w=$(awk '{print $1}' <<<"$line")
        m=$(awk '{print $2}' <<<"$line")
        if [[ -z "$bwall" ]] || awk "BEGIN{exit !($w < $bwall)}"; then bwall=$w; fi
        if [[ -z "$bmem" ]] || (( m < bmem )); then bmem=$m; fi
    done
    echo "$bwall $bmem"
}
read -r gw gm < <(best sh -c "groff -t -ms -Tpdf '$work/list.tbl' > '$work/groff.pdf'")
read -r rw rm < <(best env QT_QPA_PLATFORM=offscreen "$tool" pdf "$rows" "$work/report.pdf")
printf '%-24s %8s %10s %6s\n' "" "wall s" "peak KB" "pages"
printf '%-24s %8s %10s %6s\n' "groff -t -ms -Tpdf" "$gw" "$gm" "$(pdfinfo "$work/groff.pdf" | awk '/^Pages/{print $2}')"
printf '%-24s %8s %10s %6s\n' "report engine" "$rw" "$rm" "$(pdfinfo "$work/report.pdf" | awk '/^Pages/{print $2}')"
printf 'ratio report/groff: time %.2f, peak memory %.2f\n' "$(awk "BEGIN{print $rw / $gw}")" "$(awk "BEGIN{print $rm / $gm}")"
