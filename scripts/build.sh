#!/usr/bin/env bash
# Configures and builds the suite.
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
# Default build dir: build/release (no sanitizers).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$root/build/release}"
# Clang where it is installed (the test command's compiler), unless CC/CXX say otherwise
if [[ -z "${CXX:-}" ]] && command -v clang++ >/dev/null; then
    export CC=clang CXX=clang++
fi
shift || true
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
