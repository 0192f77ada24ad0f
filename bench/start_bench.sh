#!/usr/bin/env bash
# The business program's start through scripts/run-velmaro.sh when there is nothing to build,
# install or set up (every start after the first), to its login window, against the program
# started by itself on the same program folder. Each run starts one of the two on a virtual
# display of its own, reads the time until the login window shows and ends the program again;
# the two take turns. Prints each run, the medians, their ratio and the load average.
#   bench/start_bench.sh [runs] [folder]
# The run script builds build/release as a user's start does (the first start, before the runs,
# builds what is missing). `taskset -c 0-3 bash bench/start_bench.sh` pins both sides.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
set -euo pipefail
runs=${1:-5}
own_work=0
if [[ -z "${2:-}" ]]; then
    own_work=1
fi
work=${2:-$(mktemp -d /tmp/start-bench.XXXXXX)}
mkdir -p "$work"
home="$work/home"
build="$root/build/release"

# the first start: the build and the program folder
VELMARO_HOME="$home" bash "$root/scripts/run-velmaro.sh" --setup-only >/dev/null

xvfb_log="$work/xvfb.display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xvfb_log" 2>/dev/null &
xvfb=$!
# a folder of its own goes with the benchmark, unless a run failed: its output stays to be read
failed=0
finish() {
    kill "$xvfb" 2>/dev/null || true
    if [[ $own_work -eq 1 && $failed -eq 0 ]]; then
        rm -rf "$work"
    fi
}
trap finish EXIT
for _ in $(seq 300); do
    [[ -s "$xvfb_log" ]] && break
    sleep 0.1
done
DISPLAY=":$(tr -d '\n' <"$xvfb_log")"
export DISPLAY

# start_ms LOG COMMAND...: milliseconds from the command's start until the login window shows;
# the program is ended afterwards. Its output goes to LOG, which a failed start prints.
start_ms() {
    local log=$1 t0 t1 pid status
    shift
    t0=$(date +%s%N)
    VELMARO_HOME="$home" setsid "$@" >"$log" 2>&1 </dev/null &
    pid=$!
    until xdotool search --onlyvisible --name 'Anmeldung$' >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            status=0
            wait "$pid" || status=$?
            echo "start_bench: $* ended with status $status before its login window showed; its output ($log):" >&2
            tail -n 40 "$log" >&2
            exit 1
        fi
        sleep 0.01
    done
    t1=$(date +%s%N)
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # no window of this run is left for the next one to find
    while xdotool search --onlyvisible --name 'Anmeldung$' >/dev/null 2>&1; do sleep 0.01; done
    echo $(((t1 - t0) / 1000000))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

script=()
program=()
for i in $(seq "$runs"); do
    s=$(start_ms "$work/run-$i-script.log" bash "$root/scripts/run-velmaro.sh") || failed=1
    p=$(start_ms "$work/run-$i-program.log" "$build/velmaro/app/velmaro") || failed=1
    if [[ $failed -eq 1 ]]; then
        echo "start_bench: run $i failed; the outputs stay in $work" >&2
        exit 1
    fi
    script+=("$s")
    program+=("$p")
    printf 'run %d: run-velmaro.sh %d ms, program alone %d ms, load %s\n' "$i" "$s" "$p" "$(cut -d' ' -f1-3 /proc/loadavg)"
done
ms=$(median "${script[@]}")
mp=$(median "${program[@]}")
printf 'median of %d: run-velmaro.sh %s ms, program alone %s ms, ratio %s, load %s\n' "$runs" "$ms" "$mp" \
    "$(awk "BEGIN { printf \"%.2f\", $ms / $mp }")" "$(cut -d' ' -f1-3 /proc/loadavg)"
