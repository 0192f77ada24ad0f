#!/usr/bin/env bash
# The storage's wipe of a 1 GiB partition on a loop device, side by side with
# dd if=/dev/zero bs=256K oflag=direct conv=notrunc over the same partition. Both write
# past the cache (the wipe opens a block device unbuffered) and neither flushes after.
# For the record also against dd with conv=fsync.
# Wall-clock medians of five runs each. Prints "ratio wipe: T" (our time / dd's) and
# "ratio wipe (dd conv=fsync): T".
# Needs root and loop devices.
# Usage: bench/storage_wipe_bench.sh <build dir> [work dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="${1:?build dir}"
work="${2:-/tmp/storage-wipe-bench}"
runs=5
tool="$build/bench/storage_tool"

# a build folder that holds the tool already is used as it is
if [[ ! -x "$tool" ]]; then
    bench_build "$build" "platform/rtl;platform/registry;platform/winsys;platform/native;platform/ldm;platform/fmifs;platform/imgmount;gui/src/basement;gui/src/storage;bench" storage_tool
fi
rm -rf "$work"
mkdir -p "$work"
disk="$work/disk.img"
truncate -s 1100M "$disk"
printf 'label: dos\nstart=2048, size=2097152, type=83\n' | sfdisk -q "$disk"
loop="$(losetup -f --show "$disk")"
cleanup() {
    partx --delete "$loop" 2>/dev/null || true
    losetup -d "$loop" || true
    rm -rf "$work"
}
trap cleanup EXIT
partx --add "$loop"
for _ in $(seq 50); do [[ -b "${loop}p1" ]] && break; sleep 0.1; done

# seconds of one run of the command given
timed() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

ours=()
peer=()
synced=()
for _ in $(seq $runs); do
    ours+=("$(timed "$tool" wipe --disk "$loop" --partition 1 --fill 0)")
    peer+=("$(timed dd if=/dev/zero of="${loop}p1" bs=256K count=4096 oflag=direct conv=notrunc status=none)")
    synced+=("$(timed dd if=/dev/zero of="${loop}p1" bs=256K count=4096 oflag=direct conv=notrunc,fsync status=none)")
done
t_ours="$(printf '%s\n' "${ours[@]}" | bench_median)"
t_peer="$(printf '%s\n' "${peer[@]}" | bench_median)"
t_synced="$(printf '%s\n' "${synced[@]}" | bench_median)"
printf 'wipe: %.3f s, dd: %.3f s, dd conv=fsync: %.3f s\n' "$t_ours" "$t_peer" "$t_synced"
printf 'ratio wipe: %.2f\n' "$(echo "$t_ours / $t_peer" | bc -l)"
printf 'ratio wipe (dd conv=fsync): %.2f\n' "$(echo "$t_ours / $t_synced" | bc -l)"
