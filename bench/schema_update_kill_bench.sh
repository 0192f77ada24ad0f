#!/usr/bin/env bash
# velmaro-dbtool update killed with SIGKILL at a random moment of the whole update, then run
# again: the second run must complete every time, with the schema (isql-fb -x) and the row
# counts of every table of an update that was never killed, and a database that gfix
# validates without errors. Each round starts from a fresh copy of a database of the start
# version with some rows of a firm; a round whose update ended before the kill counts as no
# kill and is repeated with an earlier moment.
# Usage: bench/schema_update_kill_bench.sh [kills, default 50] [start version, default
#        4.01.012] [work folder, default /tmp/schema-update-kill-bench]
#        DBTOOL=<path to a built velmaro-dbtool> to skip the Release build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kills="${1:-50}"
from="${2:-4.01.012}"
work="${3:-/tmp/schema-update-kill-bench}"
if [[ -z "${DBTOOL:-}" ]]; then
    build="$root/build/bench-schema"
    bench_build -j3 -DVELMARO_TESTS=OFF "$build" \
        "platform/rtl;platform/registry;platform/winsys;platform/native;platform/fb;platform/net;platform/ui;velmaro/core;velmaro/dbadmin" velmaro-dbtool
    DBTOOL="$build/velmaro/dbadmin/velmaro-dbtool"
fi
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work"
isql=(isql-fb -q -user SYSDBA)

# the start database, with rows in the layout of 4.01.012 when it starts there
start="$work/start_$from.fdb"
if [[ ! -f "$start" ]]; then
    "$DBTOOL" create "$start.neu" --until "$from" >/dev/null
    if [[ "$from" == 4.01.012 ]]; then
        "${isql[@]}" "$start.neu" >/dev/null <<'EOS'
INSERT INTO BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1) VALUES (1, 1000, 10001, 'Huber GmbH');
INSERT INTO BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1) VALUES (2, 1000, 10002, 'Maier');
INSERT INTO BAS_ARTICLES (ID, LOCATION, ARTNO) VALUES (7, 1000, 'A-7');
INSERT INTO BAS_ARTICLES (ID, LOCATION, ARTNO) VALUES (8, 1000, 'A-8');
INSERT INTO MOV_INVOICES (ID, LOCATION, CUSTID) VALUES (31, 1000, 1);
INSERT INTO MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, INVID, CUSTID, AMOUNT) VALUES (101, 1, 1000, '2008-03-20', 31, 1, 100);
INSERT INTO MOV_CASHBOOK (ID, LOCATION, KIND, BOOKINGDATE, AMOUNTIN, AMOUNTOUT) VALUES (1, 1000, 1, '2008-03-20 09:30:00', 100, 0);
COMMIT;
EOS
    fi
    mv "$start.neu" "$start"
fi

# what a finished database is compared by: its metadata and the rows of every table
# sorted: a rebuilt database lists its views in another order, with the same lines
schema() { "${isql[@]}" -x "$1" | grep -v -e '^CREATE DATABASE' -e '^/\*' | LC_ALL=C sort; }
rows() {
    local tables t
    tables=$("${isql[@]}" "$1" <<<"set heading off; select trim(RDB\$RELATION_NAME) from RDB\$RELATIONS where coalesce(RDB\$SYSTEM_FLAG, 0) = 0 and RDB\$VIEW_BLR is null order by 1;" | awk 'NF')
    for t in $tables; do printf 'select %s, count(*) from %s;\n' "'$t'" "$t"; done |
        "${isql[@]}" -pag 0 "$1" | awk 'NF == 2 && $1 ~ /^[A-Z_0-9]+$/'
}
version() { "${isql[@]}" "$1" <<<"set heading off; select trim(OPTIONVALUE) from SYS_OPTIONS where ID = 17;" | awk 'NF {print $1}'; }

# the reference: one update that is never killed, and its time
cp "$start" "$work/ref.fdb"
t0=$(date +%s.%N)
"$DBTOOL" update "$work/ref.fdb" --no-backup >/dev/null
full=$(awk "BEGIN{print $(date +%s.%N) - $t0}")
schema "$work/ref.fdb" >"$work/ref.schema"
rows "$work/ref.fdb" >"$work/ref.rows"
[[ "$(version "$work/ref.fdb")" == 6.00.000 ]] || { echo "the reference update did not reach 6.00.000" >&2; exit 1; }
printf 'update %s -> 6.00.000 without a kill: %.1f s\n' "$from" "$full"

killed=0 rounds=0 failed=0 repaired=0
declare -a steps=() seconds=()
rm -rf "$work/bak"
mkdir -p "$work/bak"
while ((killed < kills)); do
    rounds=$((rounds + 1))
    cp "$start" "$work/k.fdb"
    # a moment anywhere in the update (the backup before it included)
    delay=$(awk -v f="$full" -v r="$RANDOM" 'BEGIN{printf "%.3f", f * 1.05 * r / 32768}')
    "$DBTOOL" update "$work/k.fdb" --backup-dir "$work/bak" >"$work/k.out" 2>&1 &
    pid=$!
    sleep "$delay"
    if ! kill -9 "$pid" 2>/dev/null; then
        wait "$pid" || true
        continue # ended before the kill
    fi
    wait "$pid" 2>/dev/null || true
    killed=$((killed + 1))
    step=$(grep -o 'Version: [0-9.]*' "$work/k.out" | tail -1 | cut -d' ' -f2 || true)
    steps+=("${step:-backup}")
    seconds+=("$delay")
    # the run after the kill
    if ! "$DBTOOL" update "$work/k.fdb" --backup-dir "$work/bak" >"$work/k2.out" 2>&1; then
        failed=$((failed + 1))
        echo "kill $killed at ${delay}s (${step:-backup}): the next run failed" >&2
        sed 's/^/    /' "$work/k2.out" >&2
        cp "$work/k.fdb" "$work/failed_$killed.fdb"
        continue
    fi
    problem=""
    [[ "$(version "$work/k.fdb")" == 6.00.000 ]] || problem+=" version"
    schema "$work/k.fdb" | diff -q - "$work/ref.schema" >/dev/null || problem+=" schema"
    rows "$work/k.fdb" | diff -q - "$work/ref.rows" >/dev/null || problem+=" rows"
    if gfix -v -full -user SYSDBA "$work/k.fdb" 2>&1 | grep -qi 'error'; then problem+=" validation"; fi
    ls "$work"/k.fdb.* >/dev/null 2>&1 && problem+=" leftovers"
    if [[ -n "$problem" ]]; then
        failed=$((failed + 1))
        echo "kill $killed at ${delay}s (${step:-backup}): finished, but differs in:$problem" >&2
        cp "$work/k.fdb" "$work/failed_$killed.fdb"
    fi
    grep -q 'neu aufgebaut' "$work/k2.out" && repaired=$((repaired + 1))
    rm -f "$work"/bak/*
done

printf '%d kills in %d rounds (%d updates ended before the kill), every moment of 0 to %.1f s\n' \
    "$killed" "$rounds" "$((rounds - killed))" "$(awk "BEGIN{print $full * 1.05}")"
printf 'killed during: %s\n' "$(printf '%s\n' "${steps[@]}" | sort | uniq -c | awk '{printf "%s(%d) ", $2, $1}')"
printf 'next run completed with the reference schema and rows: %d of %d (%d of them rebuilt the database first)\n' \
    "$((killed - failed))" "$killed" "$repaired"
((failed == 0))
