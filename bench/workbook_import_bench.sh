#!/usr/bin/env bash
# The customer import of the workbook wizard against isql-fb: N customers, each with a
# contact and a bank account, analysed (every check of a row, the marks written into the
# workbook) and taken over through the wizard's window, against isql-fb inserting the same
# rows as a plain script, both embedded on fresh copies of one client database. The import's
# figure is the time the tool reports for analysis plus take-over; isql-fb's is its wall time
# net of its attach (an empty script run in the same pair). The two take turns (which goes
# first alternates), the ratio is taken pair by pair and the medians are printed. Afterwards
# both copies of the last pair must hold the same number of customers, contacts and bank
# accounts of the sheet.
# Usage: bench/workbook_import_bench.sh [work folder, default /tmp/workbook-import-bench]
#        [customers, default 10000] [pairs, default 3]
# BENCH_CPUS=6,7 pins every run to those processors (taskset).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/workbook-import-bench}"
count="${2:-10000}"
pairs="${3:-3}"
build="$root/build/bench-workbook"
bench_client_env "$work"
bench_build -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/memtable;platform/fb;platform/ui;platform/report;platform/desktop;velmaro/core;velmaro/dbadmin;velmaro/partners;velmaro/documents/engine;velmaro/articles;velmaro/interchange;tools/common;bench" \
    bench_workbook_import
tool="$build/bench/bench_workbook_import"
template="$root/velmaro/interchange/workbook/data/Import/CUSTTEMP.VLG"
pin=()
[[ -n "${BENCH_CPUS:-}" ]] && pin=(taskset -c "$BENCH_CPUS")
printf 'commit;\n' >"$work/empty.sql"
cat >"$work/check.sql" <<'SQL'
set heading off;
select (select count(*) from BAS_CUSTOMERS where CUSTNO > 100000),
    (select count(*) from BAS_CUSTOMERS_CONTACTS C join BAS_CUSTOMERS K on K.ID = C.CUSTID where K.CUSTNO > 100000),
    (select count(*) from BAS_CUSTOMERS_BANKACCOUNTS B join BAS_CUSTOMERS K on K.ID = B.CUSTID
        where K.CUSTNO > 100000 and K.BANKACCOUNT = B.ID) from RDB$DATABASE;
SQL
# wall seconds of one run of the command, its output thrown away
wall() {
    /usr/bin/time -o "$work/time.txt" -f '%e' "${pin[@]}" "$@" >/dev/null 2>&1
    cat "$work/time.txt"
}
median() { printf '%s\n' "$@" | bench_median; }
check() { "${bench_isql[@]}" -i "$work/check.sql" "$1" | awk 'NF == 3'; }
import_side() {
    cp "$work/base.xlsx" "$work/Kunden.xlsx"
    "${pin[@]}" "$tool" import "$work/tool.fdb" "$work/Kunden.xlsx" | awk '{print $(NF-1)}'
}
isql_side() {
    local a e
    a=$(wall "${bench_isql[@]}" -i "$work/inserts.sql" "$work/isql.fdb")
    e=$(wall "${bench_isql[@]}" -i "$work/empty.sql" "$work/isql.fdb")
    awk "BEGIN{d = $a - $e; if (d < 0.001) d = 0.001; printf \"%.3f\", d}"
}

echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)${BENCH_CPUS:+, pinned to processors $BENCH_CPUS}"
"$tool" create "$work/base.fdb" >/dev/null
"$tool" workbook "$template" "$work/base.xlsx" "$count" >/dev/null
"$tool" script "$work/inserts.sql" "$count" >/dev/null
imports=() isqls=() ratios=()
for ((p = 0; p < pairs; p++)); do
    bench_copies "$work/base.fdb" "$work/tool.fdb" "$work/isql.fdb"
    if ((p % 2 == 0)); then
        s=$(import_side)
        i=$(isql_side)
    else
        i=$(isql_side)
        s=$(import_side)
    fi
    imports+=("$s") isqls+=("$i") ratios+=("$(bench_ratio "$s" "$i")")
done
t_check=$(check "$work/tool.fdb")
i_check=$(check "$work/isql.fdb")
if [[ -z "$t_check" || "$t_check" != "$i_check" || $(awk '{print $1}' <<<"$t_check") != "$count" ]]; then
    echo "result check failed: $count customers, import '$t_check', isql-fb '$i_check'" >&2
    exit 1
fi
printf '%-52s %8s\n' "" "wall s"
printf '%-52s %8s\n' "isql-fb, $count customers inserted (net of attach)" "$(median "${isqls[@]}")"
printf '%-52s %8s\n' "workbook import, $count customers (analysis + take-over)" "$(median "${imports[@]}")"
printf 'wall ratio %s (%d customers, median of %d pairs: %s; customers, contacts, accounts: %s)\n' \
    "$(median "${ratios[@]}")" "$count" "$pairs" "${ratios[*]}" "$(echo $t_check)"
echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
