#!/usr/bin/env bash
# Direct invoices: each chain of order, delivery note and invoice with one line each comes
# from the engine's default routines and is saved (the 1:1 chain, the numbers checked under
# the number lock), issued and committed; isql-fb runs a script with the same rows and the
# same two commits per chain. Both embedded, on copies of one client database; isql-fb's time
# is taken net of its attach (an empty script). Afterwards isql-fb counts on both copies the
# invoices issued (LOCKED 10) and their distinct numbers.
# Usage: bench/documents_invoice_bench.sh [count, default 10000] [work folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
count="${1:-10000}"
work="${2:-/tmp/documents-invoice-bench}"
build="$root/build/bench-documents"
bench_client_env "$work"
bench_build -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/localdb;platform/memtable;platform/fb;platform/ui;platform/report;platform/desktop;velmaro/core;velmaro/dbadmin;velmaro/documents;bench" \
    bench_documents_invoice
tool="$build/bench/bench_documents_invoice"
"$tool" create "$work/engine.fdb" >/dev/null
cp "$work/engine.fdb" "$work/isql.fdb"
"$tool" script "$work/isql.fdb" "$work/chains.sql" "$count" >/dev/null

# one isql-fb run of the script, net of its attach
isql_net=$(bench_isql_net 1 "$work/chains.sql" "$work/isql.fdb")
engine=$("$tool" save "$work/engine.fdb" "$count" | awk '{print $(NF-1)}')

cat >"$work/count.sql" <<'SQL'
set heading off;
select count(*), count(distinct INVNO) from MOV_INVOICES where LOCKED = 10;
SQL
printf '%-46s %8s %9s %9s\n' "" "wall s" "issued" "distinct"
read -r i_issued i_distinct < <("${bench_isql[@]}" -i "$work/count.sql" "$work/isql.fdb" | awk 'NF == 2')
read -r e_issued e_distinct < <("${bench_isql[@]}" -i "$work/count.sql" "$work/engine.fdb" | awk 'NF == 2')
printf '%-46s %8s %9s %9s\n' "isql-fb script, $count chains (net of attach)" "$isql_net" "$i_issued" "$i_distinct"
printf '%-46s %8s %9s %9s\n' "engine, $count chains saved and issued" "$engine" "$e_issued" "$e_distinct"
printf 'wall ratio %s\n' "$(bench_ratio "$engine" "$isql_net")"
