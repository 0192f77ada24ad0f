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
# CMakeLists.txt changed), so that a build with nothing to do takes a moment.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VELMARO_BUILD_JOBS:-$(nproc)}"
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
stamp="$dir/.configured-by-build.sh"
wanted="$(printf '%s\n' "CC=${CC:-}" "CXX=${CXX:-}" "${configure[@]}")"
if [[ ! -f "$dir/build.ninja" || ! -f "$stamp" || "$(cat "$stamp")" != "$wanted" ]]; then
    rm -f "$stamp"
    cmake -S "$root" -B "$dir" "${configure[@]}" >/dev/null
    printf '%s\n' "$wanted" >"$stamp"
fi
build=(cmake --build "$dir" --parallel "$jobs")
if [[ ${#targets[@]} -gt 0 ]]; then
    build+=(--target "${targets[@]}")
fi
if [[ $keep_going -eq 1 ]]; then
    build+=(-- -k 0)
fi
"${build[@]}"
