#!/usr/bin/env bash
# Writes cmake/test-costs.txt from the log of a ctest run (e.g. build/test/ctest.log of the
# test command): each test's seconds, costliest first. ctest starts the costliest tests first,
# so that no long test is left to run alone at the end of a parallel run.
#   scripts/update-test-costs.sh CTEST_LOG
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
log="${1:?usage: $0 CTEST_LOG}"
out="$root/cmake/test-costs.txt"
costs="$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\1 \2/p' "$log" | sort -k2,2 -rn -k1,1)"
# a log without test times (another file, a run that stopped early) leaves the costs alone
if [[ -z "$costs" ]]; then
    echo "update-test-costs: no test times in $log; $out left as it is" >&2
    exit 1
fi
{
    echo "# Seconds of each test in a run of the test command (scripts/update-test-costs.sh writes"
    echo "# this file from a ctest log). ctest -j starts the costliest tests first; a test missing"
    echo "# here costs nothing and runs after them."
    printf '%s\n' "$costs"
} >"$out.tmp"
mv "$out.tmp" "$out"
echo "update-test-costs: $(grep -vc '^#' "$out") tests in $out"
