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
# Two more processes in each pair split the difference: isql-fb replaying the statements the
# engine ran for that chain (taken from a Firebird trace of one run of the tool through a
# private Firebird root, bench/fb_trace_replay.py) is Firebird's time for the program's own
# statements; the same replay with Qt Core's libraries loaded into isql-fb (LD_PRELOAD) is that
# time in a process of the program's make-up, so that the tool against it is what the program
# adds around the same statements (its code, and the statements it keeps prepared).
# With DOCUMENTS_INVOICE_BEFORE naming the tool of another build (a copy of
# build/bench-documents/bench/bench_documents_invoice of the commit before a change), each pair
# runs that tool too, on a copy of its own and in turns with this build's (which goes first
# alternates), and its ratios to the same isql-fb run are printed beside: a change measured
# against its predecessor at the same load.
# Usage: bench/documents_invoice_bench.sh [count, default 10000, or "sweep" for 1000, 10000
#        and 100000] [work folder] [pairs, default 15: fewer do not tell 1.3 from 1.4] [pairs of the one invoice, default 21;
#        0 leaves the one invoice out]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
counts="${1:-10000}"
[[ "$counts" == sweep ]] && counts="1000 10000 100000"
work="${2:-/tmp/documents-invoice-bench}"
pairs="${3:-15}"
attach_pairs="${4:-21}"
build="$root/build/bench-documents"
bench_client_env "$work"
bench_build -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/memtable;platform/fb;platform/ui;platform/report;platform/desktop;velmaro/core;velmaro/dbadmin;velmaro/documents/engine;bench" \
    bench_documents_invoice bench_documents_invoice_setup
tool="$build/bench/bench_documents_invoice"
before="${DOCUMENTS_INVOICE_BEFORE:-}"
setup="$build/bench/bench_documents_invoice_setup"
"$setup" create "$work/base.fdb" >/dev/null
# the program has opened the firm's database before: its first start inserts the options a new
# database lacks, once in the database's life, and is not part of issuing an invoice
"$tool" save "$work/base.fdb" 0 >/dev/null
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
# processor and wall seconds of the chains through the tool $1 on the database $2
chains() {
    "$1" save "$2" "$count" 2>/dev/null | sed -n 's/.*cpu \([0-9.]*\) s, in \([0-9.]*\) s/\1 \2/p'
}

printf '%-46s %8s %8s %9s %9s\n' "" "wall s" "cpu s" "issued" "distinct"
for count in $counts; do
    "$setup" script "$work/base.fdb" "$work/chains.sql" "$count" >/dev/null
    walls=() cpus=() ew=() ec=() iw=() ic=() bwalls=() bcpus=()
    for ((p = 0; p < pairs; p++)); do
        bench_copies "$work/base.fdb" "$work/engine.fdb" "$work/isql.fdb"
        [[ -z "$before" ]] || bench_copies "$work/base.fdb" "$work/before.fdb"
        if [[ -n "$before" ]] && ((p % 2 == 0)); then
            read -r bc bw < <(chains "$before" "$work/before.fdb")
        fi
        read -r c w < <(chains "$tool" "$work/engine.fdb")
        if [[ -n "$before" ]] && ((p % 2 == 1)); then
            read -r bc bw < <(chains "$before" "$work/before.fdb")
        fi
        read -r aw ac < <(measure "${bench_isql[@]}" -i "$work/chains.sql" "$work/isql.fdb")
        read -r nw nc < <(measure "${bench_isql[@]}" -i "$work/empty.sql" "$work/isql.fdb")
        i_w=$(awk "BEGIN{d = $aw - $nw; if (d < 0.001) d = 0.001; printf \"%.3f\", d}")
        i_c=$(awk "BEGIN{d = $ac - $nc; if (d < 0.001) d = 0.001; printf \"%.3f\", d}")
        ew+=("$w") ec+=("$c") iw+=("$i_w") ic+=("$i_c")
        walls+=("$(bench_ratio "$w" "$i_w")") cpus+=("$(bench_ratio "$c" "$i_c")")
        [[ -z "$before" ]] || bwalls+=("$(bench_ratio "$bw" "$i_w")") bcpus+=("$(bench_ratio "$bc" "$i_c")")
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
    [[ -z "$before" ]] || printf 'the tool before, in turns: wall ratio %s cpu ratio %s (wall %s; cpu %s)\n' \
        "$(median "${bwalls[@]}")" "$(median "${bcpus[@]}")" "${bwalls[*]}" "${bcpus[*]}"
done

# one invoice, whole processes (none asked for: done)
((attach_pairs > 0)) || exit 0
"$setup" script "$work/base.fdb" "$work/one.sql" 1 >/dev/null

# the engine's statements for one chain: one run of the tool traced through a private Firebird
# root (the installed one's files, a firebird.conf naming the trace), its log made a script
fbdir="$(dirname "$(dirname "$(dpkg -L firebird3.0-server-core | grep -m1 '/plugins/libEngine12.so$')")")"
traced="$work/fbroot"
rm -rf "$traced"
mkdir -p "$traced"
for f in "$fbdir"/*; do
    case "$(basename "$f")" in
    intl) cp -rL "$f" "$traced/intl" ;; # its plug-in finds its configuration beside itself
    firebird.conf) ;;
    *) ln -s "$f" "$traced/" ;;
    esac
done
{
    cat "$fbdir/firebird.conf"
    echo "AuditTraceConfigFile = $traced/trace.conf"
} >"$traced/firebird.conf"
cat >"$traced/trace.conf" <<CONF
database = %[\\\\/]traced.fdb
{
	enabled = true
	log_filename = $traced/trace.log
	log_transactions = true
	log_statement_finish = true
	time_threshold = 0
	max_sql_length = 65000
	max_arg_length = 65000
	max_arg_count = 1000
}
CONF
bench_copies "$work/base.fdb" "$work/traced.fdb"
FIREBIRD="$traced" "$tool" save "$work/traced.fdb" 1 >/dev/null
python3 "$root/bench/fb_trace_replay.py" "$traced/trace.log" >"$work/replay.sql"
qtcore=$(ldd "$tool" | awk '$1 ~ /^libQt6Core/ {print $3}')

walls=() cpus=() ew=() ec=() iw=() ic=() rw=() qw=() own=() stmts=()
for ((p = 0; p < attach_pairs; p++)); do
    bench_copies "$work/base.fdb" "$work/engine.fdb" "$work/isql.fdb" "$work/replay.fdb" "$work/replayqt.fdb"
    if ((p % 2 == 0)); then
        read -r w c < <(measure "$tool" save "$work/engine.fdb" 1)
        read -r i_w i_c < <(measure "${bench_isql[@]}" -i "$work/one.sql" "$work/isql.fdb")
        read -r r_w _ < <(measure "${bench_isql[@]}" -i "$work/replay.sql" "$work/replay.fdb")
        read -r q_w _ < <(LD_PRELOAD="$qtcore" measure "${bench_isql[@]}" -i "$work/replay.sql" "$work/replayqt.fdb")
    else
        read -r q_w _ < <(LD_PRELOAD="$qtcore" measure "${bench_isql[@]}" -i "$work/replay.sql" "$work/replayqt.fdb")
        read -r r_w _ < <(measure "${bench_isql[@]}" -i "$work/replay.sql" "$work/replay.fdb")
        read -r i_w i_c < <(measure "${bench_isql[@]}" -i "$work/one.sql" "$work/isql.fdb")
        read -r w c < <(measure "$tool" save "$work/engine.fdb" 1)
    fi
    ew+=("$w") ec+=("$c") iw+=("$i_w") ic+=("$i_c") rw+=("$r_w") qw+=("$q_w")
    walls+=("$(bench_ratio "$w" "$i_w")") cpus+=("$(bench_ratio "$c" "$i_c")")
    stmts+=("$(bench_ratio "$r_w" "$i_w")") own+=("$(bench_ratio "$w" "$q_w")")
done
for db in engine replay replayqt; do
    read -r issued _ < <("${bench_isql[@]}" -i "$work/count.sql" "$work/$db.fdb" | awk 'NF == 2')
    [[ "$issued" == 1 ]] || {
        echo "result check failed: one invoice, $db.fdb $issued issued" >&2
        exit 1
    }
done
printf '%-46s %8s %8s\n' "isql-fb, one chain (whole process)" "$(median "${iw[@]}")" "$(median "${ic[@]}")"
printf '%-46s %8s\n' "isql-fb replaying the engine's statements" "$(median "${rw[@]}")"
printf '%-46s %8s\n' "  the same with Qt Core loaded" "$(median "${qw[@]}")"
printf '%-46s %8s %8s\n' "engine, one chain (whole process)" "$(median "${ew[@]}")" "$(median "${ec[@]}")"
printf 'attach wall ratio %s cpu ratio %s (medians of %d pairs; wall %s; cpu %s)\n' "$(median "${walls[@]}")" \
    "$(median "${cpus[@]}")" "$attach_pairs" "${walls[*]}" "${cpus[*]}"
printf 'the engine'"'"'s statements / isql-fb script %s; engine / its statements with Qt Core loaded %s (medians)\n' \
    "$(median "${stmts[@]}")" "$(median "${own[@]}")"
