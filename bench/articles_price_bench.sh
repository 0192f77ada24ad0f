#!/usr/bin/env bash
# +10 % on price list 0 of 10,000 articles: the bulk save of the price editor (one
# transaction, a look-up, an update of the price row and of DEFAULTPRICE per article)
# against isql-fb running the same row updates as a plain script, both embedded on copies
# of the client database. isql-fb's time is taken net of its attach (an empty script).
# Usage: bench/articles_price_bench.sh [work folder, default /tmp/articles-price-bench]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-/tmp/articles-price-bench}"
build="$root/build/bench-articles"
mkdir -p "$work/home"
export VELMARO_HOME="$work/home" VELMARO_TEST_TMP="$work" QT_QPA_PLATFORM=offscreen
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=ON \
    -DVELMARO_MODULES="platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/localdb;platform/memtable;platform/fb;platform/ui;velmaro/core;velmaro/dbadmin;velmaro/partners;velmaro/articles;tools/common;bench" >/dev/null
cmake --build "$build" -j3 --target bench_articles_price >/dev/null
tool="$build/bench/bench_articles_price"
"$tool" create "$work/tool.fdb" 10000 >/dev/null
cp "$work/tool.fdb" "$work/isql.fdb"
"$tool" script "$work/isql.fdb" "$work/updates.sql" >/dev/null
printf 'commit;\n' >"$work/empty.sql"

# best wall seconds of five runs of a command
best() {
    local b=""
    for _ in 1 2 3 4 5; do
        local w
        w=$( { /usr/bin/time -f '%e' "$@" >/dev/null; } 2>&1 | tail -1)
        if [[ -z "$b" ]] || awk "BEGIN{exit !($w < $b)}"; then b=$w; fi
    done
    echo "$b"
}
# best seconds the tool reports for the save alone
best_save() {
    local b=""
    for _ in 1 2 3 4 5; do
        local s
        s=$("$tool" save "$work/tool.fdb" | awk '{print $(NF-1)}')
        if [[ -z "$b" ]] || awk "BEGIN{exit !($s < $b)}"; then b=$s; fi
    done
    echo "$b"
}
isql_all=$(best isql-fb -q -user SYSDBA -ch ISO8859_1 -i "$work/updates.sql" "$work/isql.fdb")
isql_attach=$(best isql-fb -q -user SYSDBA -ch ISO8859_1 -i "$work/empty.sql" "$work/isql.fdb")
isql=$(awk "BEGIN{d = $isql_all - $isql_attach; if (d < 0.001) d = 0.001; printf \"%.3f\", d}")
save=$(best_save)
printf '%-44s %8s\n' "" "wall s"
printf '%-44s %8s\n' "isql-fb, 20,000 updates (net of attach)" "$isql"
printf '%-44s %8s\n' "bulk save, 10,000 prices" "$save"
printf 'wall ratio %s\n' "$(awk "BEGIN{printf \"%.2f\", $save / $isql}")"
