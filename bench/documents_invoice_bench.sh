#!/usr/bin/env bash
# Direct invoices: each chain of order, delivery note and invoice with one line each comes
# from the engine's default routines and is saved (the 1:1 chain, the numbers checked under
# the number lock), issued and committed; isql-fb runs a script with the same rows and the
# same two commits per chain. Both embedded, on copies of one client database; isql-fb's time
# is taken net of its attach (an empty script). Afterwards isql-fb counts on both copies the
# invoices issued (LOCKED 10) and their distinct numbers.
# Usage: bench/documents_invoice_bench.sh [count, default 10000] [work folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-10000}"
work="${2:-/tmp/documents-invoice-bench}"
build="$root/build/bench-documents"
mkdir -p "$work/home"
export VELMARO_HOME="$work/home" VELMARO_TEST_TMP="$work" QT_QPA_PLATFORM=offscreen
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON -DVELMARO_TESTS=ON \
    -DVELMARO_MODULES="platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/localdb;platform/memtable;platform/fb;platform/ui;platform/report;platform/desktop;velmaro/core;velmaro/dbadmin;velmaro/documents;bench" >/dev/null
cmake --build "$build" -j3 --target bench_documents_invoice >/dev/null
tool="$build/bench/bench_documents_invoice"
"$tool" create "$work/engine.fdb" >/dev/null
cp "$work/engine.fdb" "$work/isql.fdb"
"$tool" script "$work/isql.fdb" "$work/chains.sql" "$count" >/dev/null
printf 'commit;\n' >"$work/empty.sql"

isql() { isql-fb -q -user SYSDBA -ch ISO8859_1 "$@"; }
# wall seconds of an isql-fb run
seconds() { { /usr/bin/time -f '%e' isql-fb -q -user SYSDBA -ch ISO8859_1 "$@" >/dev/null; } 2>&1 | tail -1; }

isql_all=$(seconds -i "$work/chains.sql" "$work/isql.fdb")
isql_attach=$(seconds -i "$work/empty.sql" "$work/isql.fdb")
isql_net=$(awk "BEGIN{d = $isql_all - $isql_attach; if (d < 0.001) d = 0.001; printf \"%.3f\", d}")
engine=$("$tool" save "$work/engine.fdb" "$count" | awk '{print $(NF-1)}')

cat >"$work/count.sql" <<'SQL'
set heading off;
select count(*), count(distinct INVNO) from MOV_INVOICES where LOCKED = 10;
SQL
printf '%-46s %8s %9s %9s\n' "" "wall s" "issued" "distinct"
read -r i_issued i_distinct < <(isql -i "$work/count.sql" "$work/isql.fdb" | awk 'NF == 2')
read -r e_issued e_distinct < <(isql -i "$work/count.sql" "$work/engine.fdb" | awk 'NF == 2')
printf '%-46s %8s %9s %9s\n' "isql-fb script, $count chains (net of attach)" "$isql_net" "$i_issued" "$i_distinct"
printf '%-46s %8s %9s %9s\n' "engine, $count chains saved and issued" "$engine" "$e_issued" "$e_distinct"
printf 'wall ratio %s\n' "$(awk "BEGIN{printf \"%.2f\", $engine / $isql_net}")"
