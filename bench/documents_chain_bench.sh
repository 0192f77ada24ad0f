#!/usr/bin/env bash
# Orders along the chain: 20 orders of 500 lines each, every order delivered completely into
# one delivery note and that note invoiced completely, through the engine's routines (each
# call its own unit of work); isql-fb runs a script with the same inserts and updates and a
# commit per order. Both embedded, on copies of one client database; isql-fb's time is taken
# net of its attach (an empty script). Afterwards isql-fb counts on both copies the invoice
# lines and the orders not in state 2.
# Usage: bench/documents_chain_bench.sh [work folder, default /tmp/documents-chain-bench]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-/tmp/documents-chain-bench}"
build="$root/build/bench-documents"
mkdir -p "$work/home"
export VELMARO_HOME="$work/home" VELMARO_TEST_TMP="$work" QT_QPA_PLATFORM=offscreen
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=ON \
    -DVELMARO_MODULES="platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/localdb;platform/memtable;platform/fb;platform/ui;platform/report;platform/desktop;velmaro/core;velmaro/dbadmin;velmaro/documents;bench" >/dev/null
cmake --build "$build" -j3 --target bench_documents_chain >/dev/null
tool="$build/bench/bench_documents_chain"
"$tool" create "$work/engine.fdb" 20 500 >/dev/null
cp "$work/engine.fdb" "$work/isql.fdb"
"$tool" script "$work/isql.fdb" "$work/chain.sql" >/dev/null
printf 'commit;\n' >"$work/empty.sql"

isql() { isql-fb -q -user SYSDBA -ch ISO8859_1 "$@"; }
# wall seconds of an isql-fb run
seconds() { { /usr/bin/time -f '%e' isql-fb -q -user SYSDBA -ch ISO8859_1 "$@" >/dev/null; } 2>&1 | tail -1; }

isql_all=$(seconds -i "$work/chain.sql" "$work/isql.fdb")
isql_attach=$(seconds -i "$work/empty.sql" "$work/isql.fdb")
isql_net=$(awk "BEGIN{d = $isql_all - $isql_attach; if (d < 0.001) d = 0.001; printf \"%.3f\", d}")
engine=$("$tool" convert "$work/engine.fdb" | awk '{print $(NF-1)}')

cat >"$work/count.sql" <<'SQL'
set heading off;
select (select count(*) from MOV_INVOICES_POSITIONS where ORDERNO >= 7000000), (select count(*) from MOV_ORDERS where ID >= 7000000 and ORDERDELSTATE <> 2) from RDB$DATABASE;
SQL
printf '%-46s %8s %9s %9s\n' "" "wall s" "inv lines" "not 2"
read -r i_lines i_open < <(isql -i "$work/count.sql" "$work/isql.fdb" | awk 'NF == 2')
read -r e_lines e_open < <(isql -i "$work/count.sql" "$work/engine.fdb" | awk 'NF == 2')
printf '%-46s %8s %9s %9s\n' "isql-fb script, 20 x 500 lines (net of attach)" "$isql_net" "$i_lines" "$i_open"
printf '%-46s %8s %9s %9s\n' "engine, complete delivery and invoice" "$engine" "$e_lines" "$e_open"
printf 'wall ratio %s\n' "$(awk "BEGIN{printf \"%.2f\", $engine / $isql_net}")"
