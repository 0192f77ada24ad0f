#!/usr/bin/env bash
# +10 % on price list 0 of 10,000 articles: the bulk save of the price editor (one
# transaction, a look-up, an update of the price row and of DEFAULTPRICE per article)
# against isql-fb running the same row updates as a plain script, both embedded on copies
# of the client database. isql-fb's time is taken net of its attach (an empty script).
# Usage: bench/articles_price_bench.sh [work folder, default /tmp/articles-price-bench]
#        [articles, default 10000]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/articles-price-bench}"
count="${2:-10000}"
build="$root/build/bench-articles"
bench_client_env "$work"
bench_build -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/localdb;platform/memtable;platform/fb;platform/ui;velmaro/core;velmaro/dbadmin;velmaro/partners;velmaro/articles;tools/common;bench" \
    bench_articles_price
tool="$build/bench/bench_articles_price"
"$tool" create "$work/tool.fdb" "$count" >/dev/null
cp "$work/tool.fdb" "$work/isql.fdb"
"$tool" script "$work/isql.fdb" "$work/updates.sql" >/dev/null

# best wall seconds of five runs each; the save's best of the seconds the tool reports for
# the save alone
isql=$(bench_isql_net 5 "$work/updates.sql" "$work/isql.fdb")
save=$(bench_best_reported 5 "$tool" save "$work/tool.fdb")
printf '%-44s %8s\n' "" "wall s"
printf '%-44s %8s\n' "isql-fb, $((2 * count)) updates (net of attach)" "$isql"
printf '%-44s %8s\n' "bulk save, $count prices" "$save"
printf 'wall ratio %s\n' "$(bench_ratio "$save" "$isql")"
