#!/usr/bin/env bash
# +10 % on price list 0 of N articles: the bulk save of the price editor (one transaction, a
# look-up, an update of the price row and of DEFAULTPRICE per article) against isql-fb
# running the same row updates as a plain script, both embedded on fresh copies of one
# client database. isql-fb's time is taken net of its attach (an empty script run in the
# same pair); the save's is the time the tool reports for the save alone. The two take
# turns, the ratio is taken pair by pair and the medians are printed. Beside it the whole
# processes: the tool (start, attach, save, detach) against the whole isql-fb run. Afterwards
# the copies of the last pair must hold the same prices: the number of list-0 prices, their sum
# and the sum of the articles' default prices.
# Usage: bench/articles_price_bench.sh [work folder, default /tmp/articles-price-bench]
#        [articles, default 10000, or "sweep" for 1000, 10000 and 100000] [pairs, default 3]
# BENCH_CPUS=2,3 pins every run to those processors (taskset).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/articles-price-bench}"
counts="${2:-10000}"
[[ "$counts" == sweep ]] && counts="1000 10000 100000"
pairs="${3:-3}"
build="$root/build/bench-articles"
bench_client_env "$work"
bench_build -DVELMARO_TESTS=ON "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/net;platform/memtable;platform/fb;platform/ui;velmaro/core;velmaro/dbadmin;velmaro/documents/engine;velmaro/partners;velmaro/articles;tools/common;bench" \
    bench_articles_price
tool="$build/bench/bench_articles_price"
pin=()
[[ -n "${BENCH_CPUS:-}" ]] && pin=(taskset -c "$BENCH_CPUS")
printf 'commit;\n' >"$work/empty.sql"
cat >"$work/check.sql" <<'SQL'
set heading off;
select (select count(*) from BAS_ARTICLES_PRICES where RATELISTID = 0 and CUSTID = -100),
    (select sum(PRICE) from BAS_ARTICLES_PRICES where RATELISTID = 0 and CUSTID = -100),
    (select sum(DEFAULTPRICE) from BAS_ARTICLES) from RDB$DATABASE;
SQL
# wall seconds of one run of the command, its output thrown away
wall() {
    /usr/bin/time -o "$work/time.txt" -f '%e' "${pin[@]}" "$@" >/dev/null 2>&1
    cat "$work/time.txt"
}
median() { printf '%s\n' "$@" | bench_median; }
check() { "${bench_isql[@]}" -i "$work/check.sql" "$1" | awk 'NF == 3'; }

echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %8s\n' "" "wall s"
for count in $counts; do
    "$tool" create "$work/base.fdb" "$count" >/dev/null
    "$tool" script "$work/base.fdb" "$work/updates.sql" >/dev/null
    saves=() isqls=() ratios=() wholes=() whole_isqls=() whole_ratios=()
    for ((p = 0; p < pairs; p++)); do
        bench_copies "$work/base.fdb" "$work/tool.fdb" "$work/whole.fdb" "$work/isql.fdb"
        s=$("${pin[@]}" "$tool" save "$work/tool.fdb" | awk '{print $(NF-1)}')
        a=$(wall "${bench_isql[@]}" -i "$work/updates.sql" "$work/isql.fdb")
        e=$(wall "${bench_isql[@]}" -i "$work/empty.sql" "$work/isql.fdb")
        # the whole process of each side: start, attach, the save or the script, detach
        w=$(wall "$tool" save "$work/whole.fdb")
        i=$(awk "BEGIN{d = $a - $e; if (d < 0.001) d = 0.001; printf \"%.3f\", d}")
        saves+=("$s") isqls+=("$i") ratios+=("$(bench_ratio "$s" "$i")")
        wholes+=("$w") whole_isqls+=("$a") whole_ratios+=("$(bench_ratio "$w" "$a")")
    done
    t_check=$(check "$work/tool.fdb")
    w_check=$(check "$work/whole.fdb")
    i_check=$(check "$work/isql.fdb")
    if [[ -z "$t_check" || "$t_check" != "$i_check" || "$w_check" != "$i_check" || $(awk '{print $1}' <<<"$t_check") != "$count" ]]; then
        echo "result check failed: $count articles, save '$t_check', isql-fb '$i_check'" >&2
        exit 1
    fi
    printf '%-44s %8s\n' "isql-fb, $((2 * count)) updates (net of attach)" "$(median "${isqls[@]}")"
    printf '%-44s %8s\n' "bulk save, $count prices" "$(median "${saves[@]}")"
    printf 'wall ratio %s (%d articles, median of %d pairs: %s; prices, sum, default sum: %s)\n' \
        "$(median "${ratios[@]}")" "$count" "$pairs" "${ratios[*]}" "$(echo $t_check)"
    printf '%-44s %8s\n' "isql-fb, whole process" "$(median "${whole_isqls[@]}")"
    printf '%-44s %8s\n' "bench tool, whole process" "$(median "${wholes[@]}")"
    printf 'whole-process wall ratio %s (median of %d pairs: %s)\n' "$(median "${whole_ratios[@]}")" "$pairs" \
        "${whole_ratios[*]}"
done
echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
