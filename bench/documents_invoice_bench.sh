#!/usr/bin/env bash
# Direct invoices: each chain of order, delivery note and invoice with one line each comes
# from the engine's default routines and is saved (the 1:1 chain, the numbers checked under
# the number lock), issued and committed; isql-fb runs a script with the same rows and the
# same two commits per chain. Both embedded, on fresh copies of one client database; isql-fb's
# time is taken net of its attach (an empty script run in the same pair). The two take turns
# (engine, isql-fb, engine ...), the ratio is taken pair by pair and the medians are printed.
# Afterwards isql-fb counts on both copies of the last pair the invoices issued (LOCKED 10)
# and their distinct numbers.
# Then the attach of one invoice: the whole process of the tool saving and issuing one chain
# (start-up, attach, chain, detach) against isql-fb running the one chain's script, in pairs
# whose order alternates (a whole process is short and its time noisy: many pairs, medians).
# Usage: bench/documents_invoice_bench.sh [count, default 10000, or "sweep" for 1000, 10000
#        and 100000] [work folder] [pairs, default 3] [pairs of the one invoice, default 21]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
counts="${1:-10000}"
[[ "$counts" == sweep ]] && counts="1000 10000 100000"
work="${2:-/tmp/documents-invoice-bench}"
pairs="${3:-3}"
attach_pairs="${4:-21}"
build="$root/build/bench-documents"
bench_client_env "$work"
bench_build -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/localdb;platform/memtable;platform/fb;platform/ui;platform/report;platform/desktop;velmaro/core;velmaro/dbadmin;velmaro/documents;bench" \
    bench_documents_invoice bench_documents_invoice_setup
tool="$build/bench/bench_documents_invoice"
setup="$build/bench/bench_documents_invoice_setup"
"$setup" create "$work/base.fdb" >/dev/null
printf 'commit;\n' >"$work/empty.sql"
cat >"$work/count.sql" <<'SQL'
set heading off;
select count(*), count(distinct INVNO) from MOV_INVOICES where LOCKED = 10;
SQL

# wall and user+system seconds of one run of the command, its output thrown away; run in a
# subshell of its own (as "< <(measure ...)" does), whose children are that command alone.
# The shell's clock and its children's times count in micro- and milliseconds, where
# /usr/bin/time rounds to hundredths, as long as a short run of the one invoice takes.
measure() {
    local start=$EPOCHREALTIME end
    "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    times >"$work/times.txt"
    awk -v s="$start" -v e="$end" 'function sec(t) { sub(/,/, ".", t); split(t, p, "m"); return p[1] * 60 + p[2] }
        NR == 2 { sub(/,/, ".", s); sub(/,/, ".", e); printf "%.3f %.3f\n", e - s, sec($1) + sec($2) }' \
        "$work/times.txt"
}
# the median of the arguments
median() { printf '%s\n' "$@" | bench_median; }

printf '%-46s %8s %8s %9s %9s\n' "" "wall s" "cpu s" "issued" "distinct"
for count in $counts; do
    "$setup" script "$work/base.fdb" "$work/chains.sql" "$count" >/dev/null
    walls=() cpus=() ew=() ec=() iw=() ic=()
    for ((p = 0; p < pairs; p++)); do
        bench_copies "$work/base.fdb" "$work/engine.fdb" "$work/isql.fdb"
        read -r c w < <("$tool" save "$work/engine.fdb" "$count" 2>/dev/null | sed -n 's/.*cpu \([0-9.]*\) s, in \([0-9.]*\) s/\1 \2/p')
        read -r aw ac < <(measure "${bench_isql[@]}" -i "$work/chains.sql" "$work/isql.fdb")
        read -r nw nc < <(measure "${bench_isql[@]}" -i "$work/empty.sql" "$work/isql.fdb")
        i_w=$(awk "BEGIN{d = $aw - $nw; if (d < 0.001) d = 0.001; printf \"%.3f\", d}")
        i_c=$(awk "BEGIN{d = $ac - $nc; if (d < 0.001) d = 0.001; printf \"%.3f\", d}")
        ew+=("$w") ec+=("$c") iw+=("$i_w") ic+=("$i_c")
        walls+=("$(bench_ratio "$w" "$i_w")") cpus+=("$(bench_ratio "$c" "$i_c")")
    done
    read -r i_issued i_distinct < <("${bench_isql[@]}" -i "$work/count.sql" "$work/isql.fdb" | awk 'NF == 2')
    read -r e_issued e_distinct < <("${bench_isql[@]}" -i "$work/count.sql" "$work/engine.fdb" | awk 'NF == 2')
    if [[ "$i_issued" != "$count" || "$e_issued" != "$count" || "$i_distinct" != "$count" || "$e_distinct" != "$count" ]]; then
        echo "result check failed: $count chains, isql-fb $i_issued/$i_distinct, engine $e_issued/$e_distinct" >&2
        exit 1
    fi
    printf '%-46s %8s %8s %9s %9s\n' "isql-fb script, $count chains (net of attach)" "$(median "${iw[@]}")" \
        "$(median "${ic[@]}")" "$i_issued" "$i_distinct"
    printf '%-46s %8s %8s %9s %9s\n' "engine, $count chains saved and issued" "$(median "${ew[@]}")" \
        "$(median "${ec[@]}")" "$e_issued" "$e_distinct"
    printf 'wall ratio %s cpu ratio %s (%d chains, medians of %d pairs; wall %s; cpu %s)\n' "$(median "${walls[@]}")" \
        "$(median "${cpus[@]}")" "$count" "$pairs" "${walls[*]}" "${cpus[*]}"
done

# one invoice, whole processes
"$setup" script "$work/base.fdb" "$work/one.sql" 1 >/dev/null
walls=() cpus=() ew=() ec=() iw=() ic=()
for ((p = 0; p < attach_pairs; p++)); do
    bench_copies "$work/base.fdb" "$work/engine.fdb" "$work/isql.fdb"
    if ((p % 2 == 0)); then
        read -r w c < <(measure "$tool" save "$work/engine.fdb" 1)
        read -r i_w i_c < <(measure "${bench_isql[@]}" -i "$work/one.sql" "$work/isql.fdb")
    else
        read -r i_w i_c < <(measure "${bench_isql[@]}" -i "$work/one.sql" "$work/isql.fdb")
        read -r w c < <(measure "$tool" save "$work/engine.fdb" 1)
    fi
    ew+=("$w") ec+=("$c") iw+=("$i_w") ic+=("$i_c")
    walls+=("$(bench_ratio "$w" "$i_w")") cpus+=("$(bench_ratio "$c" "$i_c")")
done
read -r e_issued e_distinct < <("${bench_isql[@]}" -i "$work/count.sql" "$work/engine.fdb" | awk 'NF == 2')
[[ "$e_issued" == 1 ]] || {
    echo "result check failed: one invoice, engine $e_issued issued" >&2
    exit 1
}
printf '%-46s %8s %8s\n' "isql-fb, one chain (whole process)" "$(median "${iw[@]}")" "$(median "${ic[@]}")"
printf '%-46s %8s %8s\n' "engine, one chain (whole process)" "$(median "${ew[@]}")" "$(median "${ec[@]}")"
printf 'attach wall ratio %s cpu ratio %s (medians of %d pairs; wall %s; cpu %s)\n' "$(median "${walls[@]}")" \
    "$(median "${cpus[@]}")" "$attach_pairs" "${walls[*]}" "${cpus[*]}"
