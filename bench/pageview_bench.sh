#!/usr/bin/env bash
# Document page view: an invoice of 200 lines filled by the document engine is shown by the
# page view (template chosen and listed, letter paper laid under the first page, editable
# data marked, pages laid out and the first one painted in the viewer), against the report
# engine alone loading the same template, laying out the same record and painting the first
# page at the same size. Both on one copy of the client database, embedded; medians of the
# runs. Prints both times and their ratio.
# Usage: bench/pageview_bench.sh [runs, default 15] [work folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
runs="${1:-15}"
work="${2:-/tmp/pageview-bench}"
build="$root/build/bench-pageview"
bench_client_env "$work"
bench_build -j2 -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/update;platform/memtable;platform/fb;platform/ui;platform/report;platform/desktop;velmaro/core;velmaro/dbadmin;velmaro/documents/engine;velmaro/partners;velmaro/output;bench" \
    bench_pageview
"$build/bench/bench_pageview" "$work/pageview.fdb" "$runs"
