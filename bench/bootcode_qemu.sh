#!/usr/bin/env bash
# The MBR boot code on a real (emulated) PC: a disk made by storage_tool init-mbr,
# create-partition and set-active, whose partition boot sector prints "BOOT-OK", boots
# to that text under qemu-system-i386 -nographic; the same disk without an active
# partition stops at one of the boot code's own texts. Prints "bootcode: ok" when both
# hold, else what the machine showed, and ends with status 1.
# Usage: bench/bootcode_qemu.sh <build dir> [work dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="${1:?build dir}"
work="${2:-/tmp/bootcode-qemu}"
tool="$build/bench/storage_tool"

command -v qemu-system-i386 >/dev/null || apt-get install -y qemu-system-x86 >/dev/null
command -v nasm >/dev/null || apt-get install -y nasm >/dev/null
# a build folder that holds the tool already is used as it is
if [[ ! -x "$tool" ]]; then
    bench_build "$build" "platform/rtl;platform/registry;platform/winsys;platform/native;platform/ldm;platform/fmifs;platform/imgmount;gui/src/basement;gui/src/storage;bench" storage_tool
fi
rm -rf "$work"
mkdir -p "$work"
nasm -f bin -o "$work/vbr.bin" "$root/bench/bootcode_ok.asm"

# boots the disk for a few seconds and prints what the machine wrote
boot() {
    timeout 8 qemu-system-i386 -nographic -vga none -no-reboot -m 32 \
        -drive "file=$1,format=raw,if=ide" </dev/null 2>&1 | tr -d '\r' || true
}

make_disk() {
    local disk="$1"
    truncate -s 64M "$disk"
    "$tool" init-mbr --disk "$disk"
    "$tool" create-partition --disk "$disk" --start 32256 --length 16777216 --type 0x83 >/dev/null
    dd if="$work/vbr.bin" of="$disk" bs=512 seek=63 conv=notrunc status=none
}

make_disk "$work/active.img"
"$tool" set-active 1 --disk "$work/active.img"
make_disk "$work/plain.img"

status=0
active="$(boot "$work/active.img")"
if ! grep -q "BOOT-OK" <<<"$active"; then
    echo "active partition: no BOOT-OK"; echo "$active" | tail -5; status=1
fi
plain="$(boot "$work/plain.img")"
if ! grep -Eq "MISSING OPERATING SYSTEM|INVALID PARTITION TABLE|ERROR LOADING OPERATING SYSTEM" <<<"$plain"; then
    echo "no active partition: none of the boot code's texts"; echo "$plain" | tail -5; status=1
fi
grep -q "BOOT-OK" <<<"$plain" && { echo "no active partition: it booted anyway"; status=1; }
[[ $status -eq 0 ]] && echo "bootcode: ok"
exit $status
