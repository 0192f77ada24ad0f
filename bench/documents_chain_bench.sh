#!/usr/bin/env bash
# Orders along the chain: 20 orders of 500 lines each, every order delivered completely into
# one delivery note and that note invoiced completely, through the engine's routines (each
# call its own unit of work); isql-fb runs a script with the same inserts and updates and a
# commit per order. Both embedded, on copies of one client database; isql-fb's time is taken
# net of its attach (an empty script). Afterwards isql-fb counts on both copies the invoice
# lines and the orders not in state 2.
# Usage: bench/documents_chain_bench.sh [work folder, default /tmp/documents-chain-bench]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/documents-chain-bench}"
build="$root/build/bench-documents"
bench_client_env "$work"
bench_build -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/memtable;platform/fb;platform/ui;platform/report;platform/desktop;velmaro/core;velmaro/dbadmin;velmaro/documents/engine;bench" \
    bench_documents_chain
tool="$build/bench/bench_documents_chain"
"$tool" create "$work/engine.fdb" 20 500 >/dev/null
cp "$work/engine.fdb" "$work/isql.fdb"
"$tool" script "$work/isql.fdb" "$work/chain.sql" >/dev/null

# one isql-fb run of the script, net of its attach
isql_net=$(bench_isql_net 1 "$work/chain.sql" "$work/isql.fdb")
engine=$("$tool" convert "$work/engine.fdb" | awk '{print $(NF-1)}')

cat >"$work/count.sql" <<'SQL'
set heading off;
select (select count(*) from MOV_INVOICES_POSITIONS where ORDERNO >= 7000000), (select count(*) from MOV_ORDERS where ID >= 7000000 and ORDERDELSTATE <> 2) from RDB$DATABASE;
SQL
printf '%-46s %8s %9s %9s\n' "" "wall s" "inv lines" "not 2"
read -r i_lines i_open < <("${bench_isql[@]}" -i "$work/count.sql" "$work/isql.fdb" | awk 'NF == 2')
read -r e_lines e_open < <("${bench_isql[@]}" -i "$work/count.sql" "$work/engine.fdb" | awk 'NF == 2')
printf '%-46s %8s %9s %9s\n' "isql-fb script, 20 x 500 lines (net of attach)" "$isql_net" "$i_lines" "$i_open"
printf '%-46s %8s %9s %9s\n' "engine, complete delivery and invoice" "$engine" "$e_lines" "$e_open"
printf 'wall ratio %s\n' "$(bench_ratio "$engine" "$isql_net")"
