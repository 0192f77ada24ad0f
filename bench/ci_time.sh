#!/usr/bin/env bash
# Times the test command the way CI runs it: a fresh clone on two cores, first with empty
# compiler and moc caches, then a second fresh clone in another folder with the caches the
# first filled.
#   bench/ci_time.sh [--ref REV] [--cpus LIST] [--cold-only | --warm-only] [--keep]
# --warm-only skips the cold run: one fresh clone runs with the machine's own caches (the ones
# every build here shares, filled by the developers' builds), as CI does on a machine where
# someone has built before.
# Prints both wall times, the CPU time (user + system of every process of the command, which
# other work on a shared machine disturbs far less than the wall time), the cache hit rate of
# each run and build seconds per 1,000 lines of C++. The Firebird server on 127.0.0.1:5143 is
# left running: the runs get a pid file of their own, so no run can stop a server it did not
# start.
set -uo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ref=HEAD
cpus=0,1
cold_only=0
warm_only=0
keep=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --ref) ref="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --cold-only) cold_only=1; shift ;;
    --warm-only) warm_only=1; shift ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--ref REV] [--cpus LIST] [--cold-only | --warm-only] [--keep]" >&2; exit 2 ;;
    esac
done
if [[ $cold_only -eq 1 && $warm_only -eq 1 ]]; then
    echo "$0: --cold-only and --warm-only leave nothing to time" >&2
    exit 2
fi

work="$(mktemp -d "${VELMARO_CI_TMP:-/tmp}/velmaro-ci.XXXXXX")"
# readable by everyone, like a checkout in a home or build folder: tests that run a step as
# another user (the print scheduler, the mount service's peer check, a foreign folder) must
# reach the clone's files
chmod 0755 "$work"
if [[ $keep -eq 0 ]]; then trap 'rm -rf "$work"' EXIT; fi
commit="$(git -C "$src" rev-parse "$ref")"
if [[ $warm_only -eq 1 ]]; then
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmaro/ccache}"
else
    # private caches, which the cold run starts empty: the compiler's and moc's
    # (cmake/moc-cache.sh.in), whose machine-wide folder would otherwise serve the cold run
    export CCACHE_DIR="$work/ccache" VELMARO_MOC_CACHE_DIR="$work/moc"
fi
export VELMARO_FB_PIDFILE="$work/fb-server.pid"
unset CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_HASHDIR VELMARO_MOC_CACHE VELMARO_TEST_BUILD VELMARO_TSAN_BUILD VELMARO_TEST_TMP
mkdir -p "$CCACHE_DIR"
# the cap the launcher sets, written into the private cache so that `ccache -s` shows it too
if [[ $warm_only -eq 0 ]]; then ccache -M "${CCACHE_MAXSIZE:-20G}" >/dev/null; fi
echo "ci_time: commit $commit, cpus $cpus, work folder $work, $(date -u '+%F %H:%M') UTC"

# one run: clone into $1 (from $2, else the source), zero the cache statistics, time the test
# command; prints seconds
run() {
    local dir="$1" from="${2:-$src}" t0 t1 status
    git clone -q --no-local "$from" "$dir" && git -C "$dir" checkout -q "$commit" || return 1
    ccache -z >/dev/null
    t0=$(date +%s.%N)
    (cd "$dir" && /usr/bin/time -f "%U %S" -o "$dir.cpu" taskset -c "$cpus" bash .ci/run) >"$dir.log" 2>&1
    status=$?
    t1=$(date +%s.%N)
    echo "$status" >"$dir.status"
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", b - a}'
}

# hit rate of the compilations since the statistics were zeroed
hit_rate() {
    ccache --print-stats | awk '
        $1=="direct_cache_hit"||$1=="preprocessed_cache_hit" {h+=$2}
        $1=="cache_miss" {m+=$2}
        END {t=h+m; if (t>0) printf "%.1f %% (%d of %d)", 100*h/t, h, t; else print "n/a"}'
}

line() {
    local name="$1" secs="$2" dir="$3" hits="$4" build
    # the test command's own split (build, tests, ThreadSanitizer), where it prints one
    build="$(sed -n 's/^test.sh: times: build \([0-9]*\) s.*/\1/p' "$dir.log" | tail -1)"
    awk -v n="$name" -v s="$secs" -v st="$(cat "$dir.status")" -v h="$hits" -v loc="$loc" -v b="${build:-}" \
        -v cpu="$(tail -1 "$dir.cpu" 2>/dev/null)" 'BEGIN {
        printf "%-5s %6.0f s = %5.1f min   test command exit %s   cache hits %s\n", n, s, s / 60, st, h
        if (split(cpu, c, " ") == 2)
            printf "      CPU %.0f s (user %.0f s, system %.0f s)\n", c[1] + c[2], c[1], c[2]
        if (b != "")
            printf "      build %.0f s = %.1f s per 1,000 lines; whole command %.1f s per 1,000 lines\n", b, b * 1000 / loc, s * 1000 / loc
        else
            printf "      whole command %.1f s per 1,000 lines\n", s * 1000 / loc }'
    grep '^test.sh: times:' "$dir.log" | sed 's/^/      /'
}

if [[ $warm_only -eq 0 ]]; then
    cold_s="$(run "$work/cold")"
    cold_hits="$(hit_rate)"
    ccache -s >"$work/cold.ccache-s"
    first="$work/cold"
else
    first="$src"
fi
if [[ $cold_only -eq 0 ]]; then
    # from the first clone, which holds the measured commit even when the source moved on
    warm_s="$(run "$work/clone-2/warm" "$first")"
    warm_hits="$(hit_rate)"
    ccache -s >"$work/warm.ccache-s"
fi

clone="$work/cold"
[[ -d $clone ]] || clone="$work/clone-2/warm"
loc="$(cd "$clone" && git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' | xargs -0 cat | wc -l)"
echo "ci_time: $loc lines of C++ (.cpp/.h) in the clone"
if [[ $warm_only -eq 0 ]]; then line cold "$cold_s" "$work/cold" "$cold_hits"; fi
if [[ $cold_only -eq 0 ]]; then
    line warm "$warm_s" "$work/clone-2/warm" "$warm_hits"
    echo "ccache -s after the warm run:"
    cat "$work/warm.ccache-s"
fi
echo "logs: $work/*.log (kept with --keep)"
