#!/usr/bin/env bash
# Makes a 1 GiB uncompressed and a 1 GiB LZNT1 sector image (eight segment files each)
# and times their validation against sha256sum of the same segment files, warm cache.
# Usage: image_validate_bench.sh <build dir> [work dir]
set -euo pipefail
build="${1:?build dir}"
work="${2:-$(mktemp -d /tmp/image-validate-XXXXXX)}"
tool="$build/bench/image_validate_tool"
for kind in plain lznt1; do
    mkdir -p "$work/$kind"
    [[ -f "$work/$kind/x(7).kzi" ]] || "$tool" make "$work/$kind" "$kind"
    files=("$work/$kind"/x*.kzi)
    cat "${files[@]}" > /dev/null # warm the cache for both sides
    start=$(date +%s.%N)
    "$tool" validate "$work/$kind/x.kzi"
    mid=$(date +%s.%N)
    sha256sum "${files[@]}" > /dev/null
    end=$(date +%s.%N)
    echo "$kind: $(du -cb "${files[@]}" | tail -1 | cut -f1) bytes; validate $(echo "$mid - $start" | bc) s," \
        "sha256sum $(echo "$end - $mid" | bc) s, ratio $(echo "scale=2; ($mid - $start) / ($end - $mid)" | bc)"
done
