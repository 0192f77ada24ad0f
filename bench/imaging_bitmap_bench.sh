#!/usr/bin/env bash
# Builds a 4 GiB sparse ext4 image with some files and prints the commands to time the
# bitmap tool against dumpe2fs on it. Usage: imaging_bitmap_bench.sh <build dir> [work dir]
set -euo pipefail
build="${1:?build dir}"
work="${2:-$(mktemp -d /tmp/imaging-bitmap-XXXXXX)}"
img="$work/vol4g.img"
if [[ ! -f "$img" ]]; then
    mkdir -p "$work/tree"
    for i in $(seq 1 40); do head -c $((i * 1048576)) /dev/urandom > "$work/tree/f$i.bin"; done
    truncate -s 4G "$img"
    mkfs.ext4 -q -F -d "$work/tree" "$img"
    rm -rf "$work/tree"
fi
tool="$build/bench/imaging_bitmap_tool"
"$tool" "$img"
dumpe2fs -h "$img" 2>/dev/null | grep -E '^(Block count|Free blocks):'
echo "time: $tool $img   against   dumpe2fs -b $img   and   dumpe2fs $img"
