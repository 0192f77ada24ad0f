#!/usr/bin/env bash
# Configures and builds the suite; every script of the repository builds through it (the run
# scripts, the test command, the benchmarks).
#   scripts/build.sh [-jN] [-k] [BUILD_DIR] [CMAKE_ARGUMENT...] [--target TARGET...]
# Default build dir: build/release (no sanitizers). Without --target every target is built.
# -jN builds N at a time (default: $VELMARO_BUILD_JOBS, else one per core).
# -k keeps going after a failed step with every step that does not depend on it, so that one
# run shows all the errors.
# The compiler is Clang where it is installed (the test command's compiler), else the
# system's c++; CC and CXX choose another. Compiler warnings are reported and do not stop
# the build (a newer compiler's new warning must not keep a user from the program); the test
# command passes -DVELMARO_WERROR=ON, which makes them errors.
# The build folder is configured again only when it has not been yet or the arguments or
# the compiler differ from the last time (the build itself runs cmake again when a
# CMakeLists.txt changed); a build is not started at all when no source has changed since the
# last one of the same targets succeeded, so that a build with nothing to do takes a moment.
# Two builds in one folder run one after the other.
set -euo pipefail
# (the script's folder without dirname: a build with nothing to do starts no process it can spare)
here="${BASH_SOURCE[0]%/*}"
[[ "$here" != "${BASH_SOURCE[0]}" ]] || here=.
root="$(cd "$here/.." && pwd)"
jobs="${VELMARO_BUILD_JOBS:-}"
keep_going=0
while [[ "${1:-}" == -j* || "${1:-}" == -k ]]; do
    if [[ "$1" == -k ]]; then keep_going=1; else jobs="${1#-j}"; fi
    shift
done
dir="$root/build/release"
if [[ $# -gt 0 && "$1" != -* ]]; then
    dir="$1"
    shift
fi
options=()
targets=()
while [[ $# -gt 0 ]]; do
    if [[ "$1" == --target ]]; then
        shift
        targets+=("$@")
        break
    fi
    options+=("$1")
    shift
done
# Clang where it is installed, unless CC/CXX say otherwise
if [[ -z "${CXX:-}" ]] && command -v clang++ >/dev/null; then
    export CC=clang CXX=clang++
fi
# later arguments win: the caller's -DVELMARO_WERROR=ON overrides the default
configure=(-G Ninja -DVELMARO_WERROR=OFF "${options[@]}")
# the time the build begins, taken before the configuration reads the CMakeLists: a file changed
# from here on counts as changed the next time
t_begun="$(date +%s.%N)"
stamp="$dir/.configured-by-build.sh"
wanted="$(printf '%s\n' "CC=${CC:-}" "CXX=${CXX:-}" "${configure[@]}")"
if [[ ! -f "$dir/build.ninja" || ! -f "$stamp" || "$(<"$stamp")" != "$wanted" ]]; then
    rm -f "$stamp"
    cmake -S "$root" -B "$dir" "${configure[@]}" >/dev/null
    printf '%s\n' "$wanted" >"$stamp"
fi
# Nothing to build: the last build of these targets in this configuration succeeded, no file of
# the sources has changed since it began (a file added or removed changes its folder), no Debian
# package has changed the system's libraries and headers, no other build has run in the folder
# since, and no program or library was removed from it (a removal changes its folder; the
# folders of object files and generated sources, which the program does not need, and those the
# tests write into are not looked at). Then ninja is not asked at all: its own check re-reads
# every source glob of the configuration, which takes a second.
begun="$dir/.build-begun-by-build.sh"
finished="$dir/.build-finished-by-build.sh"
wantedBuild="$(printf '%s\n' "$wanted" "targets: ${targets[*]}")"
if [[ -f "$begun" && -f "$finished" && "$(<"$finished")" == "$wantedBuild" && ! "$dir/.ninja_log" -nt "$finished" \
    && ! /var/lib/dpkg/status -nt "$begun" ]]; then
    # (a folder find cannot read counts as changed)
    if changed="$(find "$root" \( -path "$root/.git" -o -path "$root/build" -o -path "$root/run" \
        -o -path "$root/.ccache" -o -path "$dir" \) -prune -o -newer "$begun" -print -quit)" && [[ -z "$changed" ]] \
        && changed="$(find "$dir" \( -name CMakeFiles -o -name '*_autogen' -o -path "$dir/Testing" \
            -o -path "$dir/test-output" \) -prune -o -type d -newer "$finished" -print -quit)" && [[ -z "$changed" ]]; then
        exit 0
    fi
fi
# one build at a time in the folder: a second one waits for the first (two ninja runs in one
# folder spoil its logs, and each build's stamps must be its own)
exec {lock}>"$dir/.build-lock-by-build.sh"
flock "$lock"
rm -f "$finished"
: >"$begun.new"
touch -d "@$t_begun" "$begun.new"
build=(cmake --build "$dir" --parallel "${jobs:-$(nproc)}")
if [[ ${#targets[@]} -gt 0 ]]; then
    build+=(--target "${targets[@]}")
fi
if [[ $keep_going -eq 1 ]]; then
    build+=(-- -k 0)
fi
"${build[@]}"
mv "$begun.new" "$begun"
printf '%s\n' "$wantedBuild" >"$finished"
