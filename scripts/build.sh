#!/usr/bin/env bash
# Configures and builds the suite.
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
# Default build dir: build/release (no sanitizers).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$root/build/release}"
shift || true
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
