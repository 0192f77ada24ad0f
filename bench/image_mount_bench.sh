#!/usr/bin/env bash
# Reading a mounted image, side by side with reading its source: an MBR fixture disk with
# one ext4 partition of 1 GiB filled with 768 MiB of the mixed corpus of the codec benchmark
# is imaged as kind 2 (all sectors), plain and with LZNT1; each image's volume is mounted
# through the engine and the image mount service (read-only loop over the service's FUSE
# file, ext4 mounted read-only) and every file read with cat > /dev/null, against the same
# files read from the source partition mounted read-only through a loop device.
# Each run mounts afresh, so that neither file system starts with its files cached; the
# files beneath (the image parts, the disk file) stay in the page cache for both sides.
# The sides take turns, run by run, after one warm-up run of each; wall-clock medians
# of five runs (RUNS=N for more); prints "ratio mount-read plain: T"
# and "ratio mount-read lznt1: T" (our time / the loop device's), with the machine's load
# and the processor time the service spent per read (which a busy machine changes less than
# the wall-clock times), split into user mode (mostly decoding) and system mode (mostly the
# kernel copying the replies into the pages the loop reads into: on a busy virtual machine
# this varies several-fold from run to run, as the loop device's own copying does), and
# how fast the service's reader alone reads each volume (bench/mount_source_tool, 10
# readers of 1 MiB requests). Beside the wall-clock ratio, the processor time per MiB read
# (the steadier figure on a shared machine): the service's user+system time against that of
# the loop device's reading process (find and cat; the loop's own kernel threads are not
# counted), and our reading process's for comparison. Needs root.
# BENCH_CPUS=6,7 pins the service and the readers of both sides to those processors.
# With BASE_MOUNTD=PROGRAM a second service (another build of halvard-mountd, e.g. of the
# commit before a change) reads the same images in the same turns, and the script prints
# "ours/base mount-read KIND: T", the median of the runs' ratios of the two services' times.
# Usage: [BASE_MOUNTD=PROGRAM] bench/image_mount_bench.sh <build dir> [work dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="${1:?build dir}"
work="${2:-/tmp/image-mount-bench}"
runs=${RUNS:-5}
partition_mib=1024
corpus_mib=768
offset=$((1 << 20))
letter=M

if [[ $(id -u) -ne 0 ]]; then
    echo "image_mount_bench: needs root (loop devices, FUSE and mount)" >&2
    exit 1
fi
# (without the tests: they need modules the benchmark does not build)
bench_build -DVELMARO_TESTS=OFF "$build" "platform/rtl;platform/registry;platform/winsys;platform/native;platform/ldm;platform/fmifs;platform/imgmount;platform/volfilter;gui/src/basement;gui/src/storage;gui/src/image;gui/src/mountd;bench" \
    image_engine_tool image_corpus halvard-mountd mount_source_tool
tool="$build/bench/image_engine_tool"
mountd="$build/gui/src/mountd/halvard-mountd"
pin=()
[[ -n "${BENCH_CPUS:-}" ]] && pin=(taskset -c "$BENCH_CPUS")

# the fixture disk: an MBR with one ext4 partition of 1 GiB at 1 MiB
mkdir -p "$work"
disk="$work/disk.img"
bench_fixture_disk "$disk" "$build/bench/image_corpus" "$corpus_mib" "$partition_mib" 0x6a1f00d6

images="$work/images"
rm -rf "$images"
mkdir -p "$images"
# the tool prints its error record on failure
create() {
    local said
    said=$("$tool" create --disk "$disk" --volume 1 --kind 2 --encryption 0 "$@") ||
        { echo "image_mount_bench: create $*: $said" >&2; exit 1; }
}
create --compression 0 --out "$images/plain.kzi"
create --compression 1 --out "$images/lznt1.kzi"

# the service with folders of its own; stopped by its pid at the end
runtime="$work/run"
media="$work/media"
source_mount="$work/source"
mkdir -p "$runtime" "$media" "$work/state" "$source_mount"
export HALVARD_RUNTIME_DIR="$runtime" HALVARD_STATE_DIR="$work/state"
loop=""
mountd_pid=""
base_pid=""
cleanup() {
    umount "$source_mount" 2>/dev/null || true
    if [[ -n "$loop" ]]; then losetup -d "$loop" 2>/dev/null || true; fi
    for pid in $mountd_pid $base_pid; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT
# start_service PROGRAM RUNTIME MEDIA: starts a service; its pid in started_pid
start_service() {
    "${pin[@]}" "$1" --foreground --runtime-dir "$2" --media-dir "$3" 2>/dev/null &
    started_pid=$!
    for _ in $(seq 100); do
        [[ -S "$2/imgmount.sock" ]] && break
        sleep 0.1
    done
    [[ -S "$2/imgmount.sock" ]] || { echo "image_mount_bench: the mount service $1 did not start" >&2; exit 1; }
}
start_service "$mountd" "$runtime" "$media"
mountd_pid=$started_pid
kinds=(plain lznt1)
if [[ -n "${BASE_MOUNTD:-}" ]]; then
    base_runtime="$work/base-run"
    base_media="$work/base-media"
    mkdir -p "$base_runtime" "$base_media" "$work/base-state"
    HALVARD_STATE_DIR="$work/base-state" start_service "$BASE_MOUNTD" "$base_runtime" "$base_media"
    base_pid=$started_pid
    kinds+=(plain_base lznt1_base)
fi

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# reads every file of a folder; the user+system seconds of its processes (find and the
# cats it waits for) in $reader_cpu_file
reader_cpu_file="$work/reader-cpu"
read_all() {
    "${pin[@]}" /usr/bin/time -o "$reader_cpu_file" -f '%U %S' find "$1" -type f -exec cat {} + >/dev/null
}
reader_cpu() { awk '{ printf "%.2f", $1 + $2 }' "$reader_cpu_file"; }
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
# the processor time so far of the service with pid $1 in user and in system mode, in clock ticks
service_ticks() { awk '{ print $14, $15 }' "/proc/$1/stat"; }
ticks_per_second=$(getconf CLK_TCK)
# one read of the image's volume (KIND: plain or lznt1, with _base: through the base
# service), mounted for it: the wall-clock seconds and the seconds of processor time the
# service spent on it (both modes, user mode, system mode), and the reading processes'
ours_once() {
    local given wall user0 system0 user1 system1 pid=$mountd_pid dir=$runtime state="$work/state" into=$media
    if [[ $1 == *_base ]]; then
        pid=$base_pid dir=$base_runtime state="$work/base-state" into=$base_media
    fi
    given=$(HALVARD_RUNTIME_DIR="$dir" HALVARD_STATE_DIR="$state" "$tool" mount "$images/${1%_base}.kzi" --volume 1 \
        --letter $letter) || { echo "mount: $given" >&2; exit 1; }
    [[ "$given" == "$letter" ]] || { echo "mount gave '$given'" >&2; exit 1; }
    read -r user0 system0 < <(service_ticks $pid)
    wall=$(seconds read_all "$into/$letter")
    read -r user1 system1 < <(service_ticks $pid)
    echo "$wall $(echo "scale=2; ($user1 + $system1 - $user0 - $system0) / $ticks_per_second" | bc)" \
        "$(echo "scale=2; ($user1 - $user0) / $ticks_per_second" | bc)" \
        "$(echo "scale=2; ($system1 - $system0) / $ticks_per_second" | bc)" "$(reader_cpu)"
    HALVARD_RUNTIME_DIR="$dir" HALVARD_STATE_DIR="$state" "$tool" unmount $letter >/dev/null ||
        { echo "unmount failed" >&2; exit 1; }
}
# one read of the source partition, mounted through a loop device for it; the loop reads
# ahead in the same 128 KiB steps as the service's loop (the kernel gives a new loop device
# 2.5 MiB here, with which its reads took 2-9 s instead of 0.3 s in some minutes); the
# wall-clock seconds and the reading processes' processor seconds
peer_once() {
    loop=$(losetup -f --show -r -o $offset --sizelimit $((partition_mib << 20)) "$disk")
    blockdev --setra 256 "$loop"
    mount -t ext4 -o ro,noload "$loop" "$source_mount"
    echo "$(seconds read_all "$source_mount") $(reader_cpu)"
    umount "$source_mount"
    losetup -d "$loop"
    loop=""
}
# the mounted volume holds the partition's files
given=$("$tool" mount "$images/lznt1.kzi" --volume 1 --letter $letter)
loop=$(losetup -f --show -r -o $offset --sizelimit $((partition_mib << 20)) "$disk")
mount -t ext4 -o ro,noload "$loop" "$source_mount"
diff -r "$media/$letter" "$source_mount" >/dev/null || { echo "the mounted image differs from its source" >&2; exit 1; }
# the MiB a read of the volume's files takes in
mib_read=$(find "$source_mount" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.1f", s / 1048576 }')
umount "$source_mount"
losetup -d "$loop"
loop=""
"$tool" unmount "$given" >/dev/null

echo "partition: ${partition_mib} MiB ext4, ${corpus_mib} MiB of the mixed corpus (${mib_read} MiB of files); read with cat"
# the sides take turns, so that a busy machine weighs on all of them alike
peer_once >/dev/null
times_peer=()
readers_peer=()
for kind in "${kinds[@]}"; do
    ours_once $kind >/dev/null
    declare -a "times_$kind=()" "cpu_$kind=()" "user_$kind=()" "system_$kind=()" "readers_$kind=()"
done
for _ in $(seq $runs); do
    read -r wall reader <<<"$(peer_once)"
    times_peer+=("$wall")
    readers_peer+=("$reader")
    for kind in "${kinds[@]}"; do
        measured=$(ours_once $kind)
        read -r wall cpu user system reader <<<"$measured"
        declare -n times="times_$kind" cpu_times="cpu_$kind" user_times="user_$kind" system_times="system_$kind"
        declare -n readers="readers_$kind"
        times+=("$wall")
        cpu_times+=("$cpu")
        user_times+=("$user")
        system_times+=("$system")
        readers+=("$reader")
    done
done
t_peer=$(printf '%s\n' "${times_peer[@]}" | median)
# milliseconds of processor time per MiB read, of the median of the given seconds
per_mib() { printf '%s\n' "$@" | median | xargs -I{} echo "scale=3; {} * 1000 / $mib_read" | bc; }
reader_peer_mib=$(per_mib "${readers_peer[@]}")
echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)${BENCH_CPUS:+, pinned to processors $BENCH_CPUS}"
for kind in "${kinds[@]}"; do
    declare -n times="times_$kind" cpu_times="cpu_$kind" user_times="user_$kind" system_times="system_$kind"
    declare -n readers="readers_$kind"
    t_ours=$(printf '%s\n' "${times[@]}" | median)
    printf '%-18s ours %7.3f s   loop device %7.3f s   image %11d bytes\n' "mount-read $kind" "$t_ours" "$t_peer" \
        "$(du -cb "$images/${kind%_base}"*.kzi | tail -1 | cut -f1)"
    printf '  runs: %s   loop device runs: %s\n' "${times[*]}" "${times_peer[*]}"
    printf '  service processor time per read: median %s s (runs: %s)\n' \
        "$(printf '%s\n' "${cpu_times[@]}" | median)" "${cpu_times[*]}"
    printf '    user mode: median %s s (runs: %s)   system mode: median %s s (runs: %s)\n' \
        "$(printf '%s\n' "${user_times[@]}" | median)" "${user_times[*]}" \
        "$(printf '%s\n' "${system_times[@]}" | median)" "${system_times[*]}"
    service_mib=$(per_mib "${cpu_times[@]}")
    printf '  processor ms per MiB read: service %.1f (user %.1f, system %.1f), our reader %.1f;' "$service_mib" \
        "$(per_mib "${user_times[@]}")" "$(per_mib "${system_times[@]}")" "$(per_mib "${readers[@]}")"
    printf ' the loop device'"'"'s reader %.1f (runs: %s s)\n' "$reader_peer_mib" "${readers_peer[*]}"
    printf 'processor per MiB mount-read %s: service %.1f ms, loop device reader %.1f ms\n' "$kind" "$service_mib" \
        "$reader_peer_mib"
    printf 'ratio mount-read %s: %.3f\n' "$kind" "$(echo "scale=6; $t_ours / $t_peer" | bc)"
done
if [[ -n "$base_pid" ]]; then
    for kind in plain lznt1; do
        declare -n times="times_$kind" base_times="times_${kind}_base"
        for i in "${!times[@]}"; do echo "scale=6; ${times[$i]} / ${base_times[$i]}" | bc; done | median |
            xargs printf "ours/base mount-read $kind: %.3f (median of the runs' ratios)\n"
    done
fi
# the service's reader alone, in this process: what the disk file could give without FUSE
# and the loop device copying it on
for kind in plain lznt1; do
    printf '%-18s %s\n' "source-read $kind" "$("$build/bench/mount_source_tool" "$images/$kind.kzi" 10 3 | tail -1)"
done
rm -rf "$images"
