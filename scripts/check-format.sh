#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what the project's .clang-format makes of it.
# The formatter is the Debian clang-format of scripts/deps (its version fixes the output).
#   scripts/check-format.sh          lists the files and the first differences
#   scripts/check-format.sh --fix    formats them in place
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
formatter="${VELMARO_CLANG_FORMAT:-clang-format-14}"
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc')
if ! command -v "$formatter" >/dev/null; then
    echo "check-format: $formatter is not installed (scripts/install-deps.sh)" >&2
    exit 1
fi
if [[ "${1:-}" == "--fix" ]]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" -i
    exit 0
fi
# one formatter run over all files; it names each file that would change
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -n 100 "$formatter" --dry-run -Werror 2>&1 \
    | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [[ ${#bad[@]} -gt 0 ]]; then
    echo "check-format: ${#bad[@]} file(s) not formatted with $formatter (scripts/check-format.sh --fix):"
    for f in "${bad[@]}"; do
        echo "  $f"
        diff -u "$f" <("$formatter" "$f") | sed -n '3,12p' | sed 's/^/    /'
    done
    exit 1
fi
