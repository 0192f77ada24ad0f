#!/usr/bin/env bash
# Stock withdrawal of a delivery note: every line is a two-level bill of material (a component
# and a sub-assembly of two components), exploded by the purchasing engine into three
# movements per line in one transaction and committed; isql-fb runs a script that inserts
# the same movement rows and commits once. Both embedded, on copies of one client database;
# isql-fb's time is taken net of its attach (an empty script). Afterwards isql-fb counts the
# movements and their sum on both copies.
# Usage: bench/purchasing_issue_bench.sh [lines, default 2000] [work folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
lines="${1:-2000}"
work="${2:-/tmp/purchasing-issue-bench}"
build="$root/build/bench-purchasing"
bench_client_env "$work"
bench_build -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/memtable;platform/fb;platform/ui;velmaro/core;velmaro/dbadmin;velmaro/documents/engine;velmaro/purchasing/engine;bench" \
    bench_purchasing_issue
tool="$build/bench/bench_purchasing_issue"
"$tool" create "$work/engine.fdb" "$lines" >/dev/null
cp "$work/engine.fdb" "$work/isql.fdb"
"$tool" script "$work/movements.sql" "$lines" >/dev/null

# one isql-fb run of the script, net of its attach
isql_net=$(bench_isql_net 1 "$work/movements.sql" "$work/isql.fdb")
engine=$("$tool" issue "$work/engine.fdb" "$lines" | awk '{print $(NF-1)}')

cat >"$work/count.sql" <<'SQL'
set heading off;
select count(*), cast(sum(AMOUNT) as numeric(18,2)) from MOV_STOCKMOVEMENTS where DELPOSID is not null;
SQL
printf '%-46s %8s %9s %11s\n' "" "wall s" "rows" "sum"
read -r i_rows i_sum < <("${bench_isql[@]}" -i "$work/count.sql" "$work/isql.fdb" | awk 'NF == 2')
read -r e_rows e_sum < <("${bench_isql[@]}" -i "$work/count.sql" "$work/engine.fdb" | awk 'NF == 2')
printf '%-46s %8s %9s %11s\n' "isql-fb script, $lines lines (net of attach)" "$isql_net" "$i_rows" "$i_sum"
printf '%-46s %8s %9s %11s\n' "engine, $lines lines withdrawn" "$engine" "$e_rows" "$e_sum"
printf 'wall ratio %s\n' "$(bench_ratio "$engine" "$isql_net")"
