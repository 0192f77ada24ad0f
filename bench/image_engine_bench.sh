#!/usr/bin/env bash
# Image creation through the engine, side by side with the usual tools, on one 2 GiB ext4
# partition of a fixture disk half filled with the mixed corpus of the codec benchmark:
#   kind 1 (used sectors), plain        vs  partclone.ext4 -c
#   kind 1, LZNT1                       vs  partclone.ext4 -c | gzip -1
#   kind 2 (all sectors), plain         vs  dd bs=1M of the partition into a file
# and kind 2 against dd conv=fsync and, for the record, dd oflag=dsync: the engine
# flushes each image file before it reports the image done, which plain dd does not wait
# for.
# The peers read the same partition: through a loop device with the partition's offset
# when running as root, else from a copy of the partition. Wall-clock medians of five
# runs after one warm-up run each, the two sides in turns; the page cache is warm for both sides
# and every output is flushed (untimed) before the next run. Prints "ratio NAME: T" (our time / the peer's).
# Then the restore of the two kind-1 images onto a copy of the disk, side by side with
# partclone.ext4 -r of partclone's image onto the same partition (plain, and through
# gzip -dc for the LZNT1 one); the targets are files of the same kind for both (the disk
# file with the engine writing the partition's window, the partition's file for the peer),
# the caches as above, and each restore timed until its target is flushed.
# Then, on a copy of the disk with 5 % of the partition's used blocks rewritten in place:
# an incremental image (LZNT1) against the full kind-1 LZNT1 image of the changed
# partition, in time and in size ("ratio incremental time", "ratio incremental size"),
# and the kind-2 copy of the partition onto the partition of a third disk against
# dd bs=1M of the partition into a partition file ("ratio copy"), each timed until its
# target is flushed.
# The engine's images carry XXH3-128 block digests (the tool's default for images without
# encryption), which create computes and restore checks. The three figures of the digests' cost end the output as
# "digests: create R, restore R, lznt1 restore R" (the kind-1 create against partclone, the
# plain restore against partclone, the LZNT1 restore against gzip and partclone); with
# IMAGE_ENGINE_BENCH_PARTS=digests only those three pairs run.
# Usage: bench/image_engine_bench.sh <build dir> [work dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="${1:?build dir}"
work="${2:-/tmp/image-engine-bench}"
runs=5
partition_mib=2048
corpus_mib=1024
offset=$((1 << 20))
parts="${IMAGE_ENGINE_BENCH_PARTS:-all}"

command -v partclone.ext4 >/dev/null || apt-get install -y partclone >/dev/null
bench_build -DVELMARO_TESTS=OFF "$build" \
    "platform/rtl;platform/registry;platform/winsys;platform/native;platform/ldm;platform/fmifs;platform/imgmount;platform/volfilter;gui/src/basement;gui/src/storage;gui/src/image;bench" \
    image_engine_tool image_corpus
tool="$build/bench/image_engine_tool"

# the fixture disk: an MBR with one ext4 partition of 2 GiB at 1 MiB, half filled
mkdir -p "$work"
disk="$work/disk.img"
bench_fixture_disk "$disk" "$build/bench/image_corpus" "$corpus_mib" "$partition_mib" 0x6a1f00d5

# what the peers read
loop=""
cleanup() { if [[ -n "$loop" ]]; then losetup -d "$loop" || true; fi; }
trap cleanup EXIT
if [[ $(id -u) -eq 0 ]] && loop=$(losetup -f --show -r -o $offset --sizelimit $((partition_mib << 20)) "$disk" 2>/dev/null); then
    source="$loop"
else
    loop=""
    source="$work/partition.img"
    [[ -f "$source" ]] || dd if="$disk" of="$source" bs=1M skip=1 count=$partition_mib status=none
fi
cat "$disk" "$source" >/dev/null 2>&1 || true # warm the page cache for both sides

out="$work/out"
# seconds of one run of the command; the output folder emptied and flushed before it
once() {
    rm -rf "$out"
    mkdir -p "$out"
    sync
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
sizes() { du -cb "$out"/* 2>/dev/null | tail -1 | cut -f1; }
# turns COMMAND... -- COMMAND...: the medians of $runs runs of each of the two commands, taken in
# turns after one warm-up run each, so that a change of the machine's load falls on both alike;
# sets t_a and t_b, and s_a and s_b to the output's size after each side's last run
turns() {
    local a=() b=() ta=() tb=() i
    while [[ $1 != -- ]]; do
        a+=("$1")
        shift
    done
    shift
    b=("$@")
    once "${a[@]}" >/dev/null
    once "${b[@]}" >/dev/null
    for ((i = 0; i < runs; i++)); do
        ta+=("$(once "${a[@]}")")
        s_a=$(sizes || echo 0)
        tb+=("$(once "${b[@]}")")
        s_b=$(sizes || echo 0)
    done
    t_a=$(printf '%s\n' "${ta[@]}" | bench_median)
    t_b=$(printf '%s\n' "${tb[@]}" | bench_median)
}

ours_used() { "$tool" create --disk "$disk" --volume 1 --kind 1 --compression 0 --encryption 0 --out "$out/used.kzi"; }
ours_used_lznt1() { "$tool" create --disk "$disk" --volume 1 --kind 1 --compression 1 --encryption 0 --out "$out/used.kzi"; }
ours_all() { "$tool" create --disk "$disk" --volume 1 --kind 2 --compression 0 --encryption 0 --out "$out/all.kzi"; }
peer_used() { partclone.ext4 -q -c -s "$source" -o "$out/used.pc"; }
peer_used_gzip() { partclone.ext4 -q -c -s "$source" -o - | gzip -1 >"$out/used.pc.gz"; }
peer_all() { dd if="$source" of="$out/all.raw" bs=1M status=none; }
peer_all_fsync() { dd if="$source" of="$out/all.raw" bs=1M conv=fsync status=none; }
peer_all_dsync() { dd if="$source" of="$out/all.raw" bs=1M oflag=dsync status=none; }

# each of ours must give a valid image
for run in ours_used ours_used_lznt1 ours_all; do
    once "$run" >/dev/null
    "$tool" validate "$out"/*.kzi >/dev/null || { echo "$run: image does not validate" >&2; exit 1; }
done

echo "partition: ${partition_mib} MiB ext4, ${corpus_mib} MiB of the mixed corpus; peers read $source"
pair() {
    local name=$1 ours=$2 peer=$3 t_ours t_peer s_ours s_peer
    turns "$ours" -- "$peer"
    t_ours=$t_a s_ours=$s_a t_peer=$t_b s_peer=$s_b
    printf '%-22s ours %7.3f s %11d bytes   peer %7.3f s %11d bytes\n' "$name" "$t_ours" "$s_ours" "$t_peer" "$s_peer"
    ratio=$(echo "scale=6; $t_ours / $t_peer" | bc)
    printf 'ratio %s: %.3f\n' "$name" "$ratio"
}
pair "kind1-vs-partclone" ours_used peer_used
digest_create=$ratio
if [[ $parts == all ]]; then
    pair "kind1-lznt1-vs-partclone-gzip" ours_used_lznt1 peer_used_gzip
    pair "kind2-vs-dd" ours_all peer_all
    pair "kind2-vs-dd-fsync" ours_all peer_all_fsync
    pair "kind2-vs-dd-dsync" ours_all peer_all_dsync
fi
# restore: the images are made once and kept outside the emptied output folder
images="$work/images"
rm -rf "$images"
mkdir -p "$images"
"$tool" create --disk "$disk" --volume 1 --kind 1 --compression 0 --encryption 0 --out "$images/used.kzi" >/dev/null
"$tool" create --disk "$disk" --volume 1 --kind 1 --compression 1 --encryption 0 --out "$images/used-lznt1.kzi" >/dev/null
partclone.ext4 -q -c -s "$source" -o "$images/used.pc" >/dev/null 2>&1
partclone.ext4 -q -c -s "$source" -o - 2>/dev/null | gzip -1 >"$images/used.pc.gz"
target_disk="$work/target.img"
cp --sparse=always "$disk" "$target_disk"
# the peers write partition files, as the engine writes the window of a disk file: the
# same kind of target and the same page cache on both sides
target_partition="$work/target-partition.img"
dd if="$disk" of="$target_partition" bs=1M skip=1 count=$partition_mib status=none
ours_restore() { "$tool" restore "$images/used.kzi" --disk "$target_disk" --volume 1; }
ours_restore_lznt1() { "$tool" restore "$images/used-lznt1.kzi" --disk "$target_disk" --volume 1; }
peer_restore() { partclone.ext4 -q -r -s "$images/used.pc" -O "$target_partition"; }
peer_restore_gzip() { gzip -dc "$images/used.pc.gz" | partclone.ext4 -q -r -s - -O "$target_partition"; }
# each restore must give back a clean file system
for run in ours_restore ours_restore_lznt1; do
    once "$run" >/dev/null
    dd if="$target_disk" of="$work/check.img" bs=1M skip=1 count=$partition_mib status=none
    e2fsck -fn "$work/check.img" >/dev/null 2>&1 || { echo "$run: restored file system not clean" >&2; exit 1; }
    rm -f "$work/check.img"
done
# A restore or copy is done when its target holds the data: the engine flushes each
# target before it reports success, partclone and dd leave their data in the page cache,
# so each side's time includes the flush of its own target file (an fsync).
flushed() {
    local target=$1
    shift
    "$@" && sync "$target"
}
restore_pair() {
    local name=$1 ours=$2 peer=$3 t_ours t_peer
    turns flushed "$target_disk" "$ours" -- flushed "$target_partition" "$peer"
    t_ours=$t_a t_peer=$t_b
    printf '%-22s ours %7.3f s   peer %7.3f s\n' "$name" "$t_ours" "$t_peer"
    ratio=$(echo "scale=6; $t_ours / $t_peer" | bc)
    printf 'ratio %s: %.3f\n' "$name" "$ratio"
}
restore_pair "restore-kind1-vs-partclone" ours_restore peer_restore
digest_restore=$ratio
restore_pair "restore-kind1-lznt1-vs-partclone-gzip" ours_restore_lznt1 peer_restore_gzip
digest_restore_lznt1=$ratio
digest_summary() {
    printf 'digests: create %.3f, restore %.3f, lznt1 restore %.3f\n' "$digest_create" "$digest_restore" "$digest_restore_lznt1"
}
if [[ $parts != all ]]; then
    digest_summary
    rm -rf "$out" "$images" "$target_disk" "$work/target-partition.img"
    exit 0
fi

# incremental image and copy: the changed disk rewrites 5 % of the used blocks in place,
# inside the files (the first blocks of each corpus file in turn), so the metadata stays
changed="$work/changed.img"
cp --sparse=always "$disk" "$changed"
# the parent is an image of the same disk file before the change: the engine tells disks apart
"$tool" create --disk "$changed" --volume 1 --kind 1 --compression 1 --encryption 0 --out "$images/parent.kzi" >/dev/null
block=$(dumpe2fs -h "$changed?offset=$offset" 2>/dev/null | awk -F: '/^Block size/ { print $2 + 0 }')
used_blocks=$(dumpe2fs -h "$changed?offset=$offset" 2>/dev/null | awk -F: '
    /^Block count/ { total = $2 } /^Free blocks/ { free = $2 } END { print total - free }')
left=$((used_blocks / 20))
for file in $(debugfs -R "ls -p /" "$changed?offset=$offset" 2>/dev/null | awk -F/ '$6 ~ /^corpus/ { print $6 }'); do
    (( left > 0 )) || break
    # the file's data extents (not its extent tree blocks) as "first count" lines
    extents=$(debugfs -R "stat /$file" "$changed?offset=$offset" 2>/dev/null | sed -n '/^EXTENTS:/,$p' | tail -n +2 |
        tr ',' '\n' | awk -v left=$left '
        /ETB/ || !NF { next }
        { sub(/^ */, ""); split($0, a, ":"); n = split(a[2], q, "-"); count = n == 2 ? q[2] - q[1] + 1 : 1
          if (count > left - done) count = left - done
          if (count > 0) { print q[1], count; done += count } }')
    while read -r first count; do
        [[ -n "$first" ]] || continue
        dd if=/dev/urandom of="$changed" bs=$block seek=$((offset / block + first)) count=$count conv=notrunc status=none
        left=$((left - count))
    done <<<"$extents"
done
e2fsck -fn "$changed?offset=$offset" >/dev/null 2>&1 || { echo "changed file system not clean" >&2; exit 1; }
ours_incremental() { "$tool" incremental --parent "$images/parent.kzi" --disk "$changed" --compression 1 --out "$out/inc.kzi"; }
ours_full_changed() { "$tool" create --disk "$changed" --volume 1 --kind 1 --compression 1 --encryption 0 --out "$out/full.kzi"; }
once ours_incremental >/dev/null
ln -s "$images/parent.kzi" "$out/parent.kzi" # a parent is looked for beside its image
# an incremental image carries the block digests of its records: it validates with its data
"$tool" validate "$out/inc.kzi" >/dev/null || { echo "incremental image does not validate" >&2; exit 1; }
turns ours_incremental -- ours_full_changed
t_inc=$t_a s_inc=$s_a t_full=$t_b s_full=$s_b
printf '%-22s incremental %7.3f s %11d bytes   full %7.3f s %11d bytes\n' "incremental" "$t_inc" "$s_inc" "$t_full" "$s_full"
printf 'ratio incremental time: %.3f\n' "$(echo "scale=6; $t_inc / $t_full" | bc)"
printf 'ratio incremental size: %.3f\n' "$(echo "scale=6; $s_inc / $s_full" | bc)"

copy_target="$work/copy-target.img"
cp --sparse=always "$disk" "$copy_target"
copy_peer_target="$work/copy-partition.img"
truncate -s $((partition_mib << 20)) "$copy_peer_target"
ours_copy() { "$tool" copy --disk "$changed" --volume 1 --to "$copy_target" --to-volume 1 --kind 2; }
peer_copy() { dd if="$changed" of="$copy_peer_target" bs=1M skip=1 count=$partition_mib conv=notrunc status=none; }
once ours_copy >/dev/null
cmp <(dd if="$changed" bs=1M skip=1 count=$partition_mib status=none) \
    <(dd if="$copy_target" bs=1M skip=1 count=$partition_mib status=none) >/dev/null ||
    { echo "copy: the partitions differ" >&2; exit 1; }
turns flushed "$copy_target" ours_copy -- flushed "$copy_peer_target" peer_copy
t_copy=$t_a t_dd=$t_b
printf '%-22s ours %7.3f s   dd %7.3f s\n' "copy-kind2-vs-dd" "$t_copy" "$t_dd"
printf 'ratio copy: %.3f\n' "$(echo "scale=6; $t_copy / $t_dd" | bc)"
digest_summary
rm -rf "$out" "$images" "$target_disk" "$work/target-partition.img" "$changed" "$copy_target" "$work/copy-partition.img"
