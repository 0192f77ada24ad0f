#!/usr/bin/env bash
# The chain of schema steps as velmaro-dbtool runs it (every step in the update window's
# frame), side by side with isql-fb running the same SQL scripts; both embedded, forced
# writes on as a new database has them. Also the time of the whole chain, base schema
# 2.00.000.0 to 6.00.000.
# Usage: bench/schema_chain_bench.sh [work folder, default /tmp/schema-chain-bench]
#        DBTOOL=<path to a built velmaro-dbtool> to skip the Release build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/schema-chain-bench}"
sql="$root/velmaro/dbadmin/sql"
if [[ -z "${DBTOOL:-}" ]]; then
    build="$root/build/bench-schema"
    bench_build -j"$(nproc)" -DVELMARO_TESTS=OFF "$build" \
        "platform/rtl;platform/registry;platform/winsys;platform/native;platform/fb;platform/net;platform/ui;velmaro/core;velmaro/dbadmin" velmaro-dbtool
    DBTOOL="$build/velmaro/dbadmin/velmaro-dbtool"
fi
mkdir -p "$work"

# The steps before 5.00.000 are partly program code that no script holds; the reference
# therefore starts where the scripts carry the schema: from a database of version
# 4.01.012 (made once by the tool), isql-fb runs the scripts of steps 5.00.000 to 6.00.000
# in chain order, and the tool runs the chain from 4.01.012 to 6.00.000 (scripts, data
# migrations, the chart import, option 17 and the commits of every step).
db4="$work/v4_01_012.fdb"
if [[ ! -f "$db4" ]]; then
    QT_QPA_PLATFORM=offscreen "$DBTOOL" create "$db4" --until 4.01.012 >/dev/null
fi
cat >"$work/isql_range.sh" <<EOS
#!/usr/bin/env bash
set -e
cp "$db4" "$work/isql.fdb"
for s in \$(cd "$sql" && ls step_5_*.sql | sort); do
    isql-fb -q -bail -user SYSDBA -i "$sql/\$s" "$work/isql.fdb" >/dev/null
done
EOS
cat >"$work/tool_range.sh" <<EOS
#!/usr/bin/env bash
set -e
cp "$db4" "$work/tool.fdb"
QT_QPA_PLATFORM=offscreen "$DBTOOL" update "$work/tool.fdb" >/dev/null
EOS
cat >"$work/tool_whole.sh" <<EOS
#!/usr/bin/env bash
set -e
rm -f "$work/whole.fdb"
QT_QPA_PLATFORM=offscreen "$DBTOOL" create "$work/whole.fdb" >/dev/null
EOS
chmod +x "$work"/*.sh

# best wall seconds of five runs; a failing run stops the benchmark
bench_best 5 isql "$work/isql_range.sh"
bench_best 5 range "$work/tool_range.sh"
bench_best 5 whole "$work/tool_whole.sh"
iw=${bench_wall[isql]} tw=${bench_wall[range]} ww=${bench_wall[whole]}
printf '%-52s %8s %s\n' "" "wall s" "ratio to isql-fb"
printf '%-52s %8s\n' "isql-fb: scripts of 5.00.000-6.00.000 on 4.01.012" "$iw"
printf '%-52s %8s %s\n' "velmaro-dbtool update: chain 4.01.012 -> 6.00.000" "$tw" "$(bench_ratio "$tw" "$iw")"
printf '%-52s %8s\n' "velmaro-dbtool create: whole chain base -> 6.00.000" "$ww"
