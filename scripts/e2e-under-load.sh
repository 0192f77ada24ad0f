#!/usr/bin/env bash
# The end-to-end scripts on a busy machine: runs scripts/halvard-e2e.sh and
# scripts/e2e-first-invoice.sh each several times while stress-ng keeps three workers per
# processor busy, and prints how long each run took and whether it passed. The scripts wait on
# what the programs show and do, never on the clock, so they must pass here as they do on an
# idle machine. Installs stress-ng when it is missing (apt-get; as root, else through sudo).
#   scripts/e2e-under-load.sh [--runs N] [--cpus LIST] [--build DIR] [--only halvard|velmaro]
# --runs N     runs of each script (default 3)
# --cpus LIST  the load and the runs are bound to these processors (taskset), three workers
#              on each, so that the rest of a shared machine stays free; default all of them
# --build DIR  the programs of that build folder (HALVARD_BUILD_DIR and VELMARO_BUILD_DIR, e.g.
#              the test command's build/test); without it the run scripts build build/release
# --only NAME  one of the two scripts
# Runs as root (the Halvard run needs loop devices, FUSE and mount). Each run's output is in
# $VELMARO_E2E_LOAD_DIR (default /tmp/e2e-under-load), run-<script>-<n>.log. Exits 1 when a
# run failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=3
cpus=""
build=""
only=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *)
        echo "usage: $0 [--runs N] [--cpus LIST] [--build DIR] [--only halvard|velmaro]" >&2
        exit 2
        ;;
    esac
done
if [[ $(id -u) -ne 0 ]]; then
    echo "e2e-under-load: the Halvard run needs root; start it with sudo" >&2
    exit 1
fi
if ! command -v stress-ng >/dev/null; then
    echo "e2e-under-load: installing stress-ng"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends stress-ng >/dev/null \
        || { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends stress-ng >/dev/null; }
fi

pin=()
if [[ -n "$cpus" ]]; then
    pin=(taskset -c "$cpus")
    ncpu="$(taskset -c "$cpus" nproc)"
else
    ncpu="$(nproc)"
fi
workers=$((3 * ncpu))
out="${VELMARO_E2E_LOAD_DIR:-/tmp/e2e-under-load}"
mkdir -p "$out"
if [[ -n "$build" ]]; then
    export HALVARD_BUILD_DIR="$build" VELMARO_BUILD_DIR="$build"
fi

scripts=()
[[ -z "$only" || "$only" == halvard ]] && scripts+=(halvard)
[[ -z "$only" || "$only" == velmaro ]] && scripts+=(velmaro)

# built first, on an idle machine: the runs time the scripts, not a build
if [[ -z "$build" ]]; then
    [[ " ${scripts[*]} " != *" halvard "* ]] || bash "$root/scripts/install-deps.sh"
    bash "$root/scripts/build.sh" "$root/build/release" -DVELMARO_TESTS=OFF --target halvard halvard-mountd velmaro \
        velmaro-dbtool savrow pellwick
    export HALVARD_BUILD_DIR="$root/build/release" VELMARO_BUILD_DIR="$root/build/release"
fi

stress_pid=""
stop_stress() {
    if [[ -n "$stress_pid" ]]; then
        kill -TERM "$stress_pid" 2>/dev/null || true
        wait "$stress_pid" 2>/dev/null || true
        stress_pid=""
    fi
}
trap stop_stress EXIT
"${pin[@]}" stress-ng --cpu "$workers" --quiet &
stress_pid=$!
echo "e2e-under-load: stress-ng with $workers workers on $ncpu processors${cpus:+ ($cpus)}, $runs runs each"

failed=0
for name in "${scripts[@]}"; do
    for ((n = 1; n <= runs; n++)); do
        log="$out/run-$name-$n.log"
        case "$name" in
        halvard) command=(bash "$root/scripts/halvard-e2e.sh" --keep "$out/halvard-$n") ;;
        velmaro) command=(env VELMARO_HOME="$out/velmaro-$n" DISPLAY= bash "$root/scripts/e2e-first-invoice.sh" --fresh) ;;
        esac
        t0="${EPOCHREALTIME/./}"
        status=0
        "${pin[@]}" "${command[@]}" >"$log" 2>&1 || status=$?
        t1="${EPOCHREALTIME/./}"
        secs="$(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.1f", d / 1000000 }')"
        if [[ $status -eq 0 ]]; then
            result=passed
        else
            # the failure's own line, not the lines of what was shown and logged after it
            result="FAILED (exit $status): $(grep -E "^(halvard-e2e|e2e-first-invoice): " "$log" \
                | grep -v -e "visible windows:" -e "the end of " | tail -n1 | cut -c1-200)"
            failed=1
        fi
        echo "e2e-under-load: $name run $n: $secs s, $result, load average $(cut -d' ' -f1 /proc/loadavg)"
    done
done
stop_stress
exit "$failed"
