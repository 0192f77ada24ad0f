#!/usr/bin/env bash
# A list of 20,000 rows in six columns: laid out by the report engine and written to PDF,
# against groff setting the same rows as a table (tbl, with the -ms macros for the page
# breaks and the repeated table head) into PDF. Prints the best wall time
# and the peak memory of three runs each, and their ratios.
# Usage: bench/report_bench.sh [rows, default 20000] [work folder, default /tmp/report-bench]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
rows="${1:-20000}"
work="${2:-/tmp/report-bench}"
build="$root/build/bench-report"
for tool in groff pdfinfo; do
    command -v "$tool" >/dev/null || apt-get install -y groff poppler-utils >/dev/null
done
bench_build -DVELMARO_TESTS=OFF "$build" \
    "platform/rtl;platform/memtable;platform/fb;platform/ui;platform/report;bench" bench_report_list
mkdir -p "$work"
tool="$build/bench/bench_report_list"
"$tool" tbl "$rows" "$work/list.tbl"

# best wall seconds and peak resident kilobytes of three runs
bench_best 3 groff sh -c "groff -t -ms -Tpdf '$work/list.tbl' > '$work/groff.pdf'"
bench_best 3 report env QT_QPA_PLATFORM=offscreen "$tool" pdf "$rows" "$work/report.pdf"
gw=${bench_wall[groff]} gm=${bench_mem[groff]} rw=${bench_wall[report]} rm=${bench_mem[report]}
printf '%-24s %8s %10s %6s\n' "" "wall s" "peak KB" "pages"
printf '%-24s %8s %10s %6s\n' "groff -t -ms -Tpdf" "$gw" "$gm" "$(pdfinfo "$work/groff.pdf" | awk '/^Pages/{print $2}')"
printf '%-24s %8s %10s %6s\n' "report engine" "$rw" "$rm" "$(pdfinfo "$work/report.pdf" | awk '/^Pages/{print $2}')"
printf 'ratio report/groff: time %.2f, peak memory %.2f\n' "$(awk "BEGIN{print $rw / $gw}")" "$(awk "BEGIN{print $rm / $gm}")"
