#!/usr/bin/env bash
# Starts the disk-imaging program halvard (as root: it opens raw devices).
#   scripts/run-halvard.sh              the program, set up and built as needed
#   scripts/run-halvard.sh --fixtures   sees only two fixture disks (d0.img, d1.img), made once
#   scripts/run-halvard.sh --fixtures --loop
#                                       the fixture disks attached as loop devices, their
#                                       partitions added with partx, detached again when the
#                                       program ends
#   scripts/run-halvard.sh --desktop    also registers the file-manager plug-ins of the build
#                                       and exports their desktop files into run/halvard/share
#                                       (added to XDG_DATA_DIRS of the program it starts)
# Further arguments go to the program (/m <image>, /u [letter]).
# A termination request (kill -TERM, Ctrl+C) closes the program without its question; it
# writes its settings (registry/HKCU.reg) and ends with 0.
# As root the image mount service halvard-mountd runs beside the program, with its socket in
# runtime/ and the mounted image volumes under media/<letter>. When the program ends while
# images are mounted (/m IMAGE, or the mount dialog), the service stays and keeps them
# mounted until they are unmounted (/u LETTER, or the unmount dialog, in a later run, which
# uses that service and stops it once nothing is mounted any more); its pid is kept in
# runtime/mountd.pid. Otherwise, and on a termination request, it is stopped by its pid,
# which releases every image it still holds.
# Installs the Debian packages that are missing, builds the program without sanitizers
# (build/release, or $HALVARD_BUILD_DIR) and sets up the program folder ($HALVARD_HOME, or
# run/halvard in the repository): the string file halvardrs.txt and the folders registry/,
# state/ and runtime/ (exported as HALVARD_REGISTRY_DIR, HALVARD_STATE_DIR and
# HALVARD_RUNTIME_DIR). Without a display the program runs on an Xvfb server of its own.
# HALVARD_NO_BUILD=1 takes the build folder as it is (no package install, no build);
# HALVARD_BUILD_JOBS (else VELMARO_BUILD_JOBS) limits the build's parallel steps.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${HALVARD_BUILD_DIR:-$root/build/release}"

fixtures=0
loop=0
desktop=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --fixtures) fixtures=1 ;;
    --desktop) desktop=1 ;;
    --loop) loop=1 ;;
    *) break ;;
    esac
    shift
done
if [[ $loop -eq 1 ]]; then
    fixtures=1
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "run-halvard: not root; the program will refuse to start (it needs administrator rights)" >&2
fi

if [[ "${HALVARD_NO_BUILD:-0}" != 1 ]]; then
    bash "$root/scripts/install-deps.sh"
    targets=(halvard halvard-mountd)
    if [[ $desktop -eq 1 ]]; then
        targets+=(shellex_plugins)
    fi
    # as many at a time as HALVARD_BUILD_JOBS says, else as the build script chooses
    # (VELMARO_BUILD_JOBS, else one per core)
    bash "$root/scripts/build.sh" ${HALVARD_BUILD_JOBS:+-j"$HALVARD_BUILD_JOBS"} "$build" -DVELMARO_TESTS=OFF \
        --target "${targets[@]}"
fi
program="$build/gui/src/app/program/halvard"
if [[ ! -x "$program" ]]; then
    echo "run-halvard: $program was not built" >&2
    exit 1
fi

home="${HALVARD_HOME:-$root/run/halvard}"
mkdir -p "$home"
home="$(cd "$home" && pwd)"
mkdir -p "$home/registry" "$home/state" "$home/runtime" "$home/media"
chmod 0700 "$home/registry" "$home/runtime"
# the program's texts, as the build has them
if ! cmp -s "$root/gui/src/app/program/halvardrs.txt" "$home/halvardrs.txt"; then
    cp "$root/gui/src/app/program/halvardrs.txt" "$home/halvardrs.txt"
fi

# Two fixture disks of 64 MiB with the partition table of the test fixture: 1 FAT16
# "FIXFAT" (bootable), 2 ext4 "FIXEXT", 3 an extended partition with 5 and 6. Each disk has
# a signature of its own (d0 0x1234abcd, d1 0x1234abce), so that their partitions' unique
# ids (PARTUUID=1234abcd-02 for d0's FIXEXT) tell them apart.
make_disk() {
    local img="$1" tree="$2" fatfile="$3" fattext="$4" signature="$5"
    local tmp="$img.tmp"
    rm -f "$tmp"
    truncate -s 64M "$tmp"
    sfdisk -q "$tmp" <<TABLE
label: dos
label-id: $signature
start=2048, size=30720, type=c, bootable
start=32768, size=61440, type=83
start=94208, size=30720, type=5
start=96256, size=8192, type=83
start=106496, size=8192, type=7
TABLE
    # (mkfs.fat notes that the image is larger than the file system; that is meant)
    mkfs.fat -F 16 -n FIXFAT --offset=2048 -h 2048 "$tmp" 15360 2>&1 >/dev/null \
        | { grep -v 'block count mismatch' >&2 || true; }
    printf '%s\n' "$fattext" > "$tree.fat"
    mcopy -i "$tmp@@1048576" "$tree.fat" "::/$fatfile"
    rm -f "$tree.fat"
    mke2fs -q -F -t ext4 -L FIXEXT -E offset=16777216 -d "$tree" "$tmp" 30720k
    mv "$tmp" "$img"
}

catalog=""
loops=()
mountd_pid=""
detach() {
    local d
    for d in "${loops[@]}"; do
        partx -d "$d" 2>/dev/null || true
        losetup -d "$d" 2>/dev/null || true
    done
}
# Attaches a disk file and adds its partition devices (<loop>p<n>). Not every kernel reads
# the table of a loop device itself, so partx adds them; those a killed run left on the
# same device number go first.
attach() {
    local img="$1" loop n
    loop="$(losetup -f --show "$img")"
    loops+=("$loop")
    partx -d "$loop" 2>/dev/null || true
    partx -a "$loop" || { echo "run-halvard: partx cannot add the partitions of $loop" >&2; exit 1; }
    for n in $(partx -s -g -o NR "$loop"); do
        for _ in $(seq 100); do
            [[ -b "${loop}p$n" ]] && break
            sleep 0.02
        done
        [[ -b "${loop}p$n" ]] || { echo "run-halvard: ${loop}p$n did not appear" >&2; exit 1; }
    done
}
# SIGTERM makes the service release its disks before it ends
stop_mountd() {
    if [[ -n "$mountd_pid" ]]; then
        kill -TERM "$mountd_pid" 2>/dev/null || true
        wait "$mountd_pid" 2>/dev/null || true
        mountd_pid=""
    fi
}
# whether the service on runtime/ holds an image: each one shows as a virtual disk file in its
# FUSE folder runtime/vdisk
images_mounted() {
    local f
    for f in "$home/runtime/vdisk"/disk*; do
        [[ -e "$f" ]] && return 0
    done
    return 1
}
# the pid of the service an earlier run left for its mounts, when it still runs as that service
earlier_mountd() {
    local pid
    pid="$(cat "$home/runtime/mountd.pid" 2>/dev/null || true)"
    [[ "$pid" =~ ^[0-9]+$ && "$(cat "/proc/$pid/comm" 2>/dev/null || true)" == halvard-mountd ]] || return 1
    tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "$home/runtime" || return 1
    echo "$pid"
}
# The service stays while it holds an image, unless the run was ended by a termination
# request (which ends what the run started); a service of an earlier run is stopped once it
# holds none.
settle_mountd() {
    local pid
    if [[ $terminating -eq 0 ]] && images_mounted; then
        if [[ -n "$mountd_pid" ]]; then
            echo "$mountd_pid" >"$home/runtime/mountd.pid"
            echo "run-halvard: images are still mounted; the mount service (pid $mountd_pid) runs until they are unmounted (run-halvard.sh /u LETTER)"
            mountd_pid=""
        fi
        return
    fi
    stop_mountd
    if ! images_mounted && pid="$(earlier_mountd)"; then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        echo "run-halvard: nothing is mounted any more; the mount service (pid $pid) was stopped"
    fi
    if ! earlier_mountd >/dev/null; then
        rm -f "$home/runtime/mountd.pid"
    fi
}
terminating=0
xvfb_pid=""
stop_xvfb() {
    if [[ -n "$xvfb_pid" ]]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}
cleanup() {
    settle_mountd
    stop_xvfb
    detach
}
trap cleanup EXIT
if [[ $fixtures -eq 1 ]]; then
    fx="$home/fixtures"
    mkdir -p "$fx"
    if [[ ! -f "$fx/d0.img" || ! -f "$fx/d1.img" ]]; then
        echo "run-halvard: making the fixture disks in $fx"
        work="$(mktemp -d)"
        mkdir -p "$work/t0/docs" "$work/t0/bilder" "$work/t1/archiv/2026"
        printf 'hello from the fixture disk\n' > "$work/t0/hello.txt"
        printf 'Notizen der ersten Festplatte\n' > "$work/t0/docs/notizen.txt"
        head -c 65536 /dev/zero | tr '\0' 'x' > "$work/t0/bilder/muster.bin"
        # data that does not compress: an image of d0 is split into several parts of 1 MiB
        head -c 3145728 /dev/urandom > "$work/t0/bilder/rauschen.bin"
        printf 'second fixture disk\n' > "$work/t1/readme.txt"
        printf 'Rechnung 1\n' > "$work/t1/archiv/2026/rechnung-1.txt"
        printf 'Rechnung 2\n' > "$work/t1/archiv/2026/rechnung-2.txt"
        make_disk "$fx/d0.img" "$work/t0" HELLO.TXT "hello from the fixture disk" 0x1234abcd
        make_disk "$fx/d1.img" "$work/t1" README.TXT "second fixture disk" 0x1234abce
        rm -rf "$work"
    fi
    disks=("$fx/d0.img" "$fx/d1.img")
    if [[ $loop -eq 1 ]]; then
        for img in "$fx/d0.img" "$fx/d1.img"; do
            attach "$img"
        done
        disks=("${loops[@]}")
        echo "run-halvard: fixture disks attached as ${loops[*]}"
    fi
    catalog="$home/state/catalog.ini"
    : > "$catalog"
    for i in "${!disks[@]}"; do
        printf '[disk%d]\npath=%s\n\n' "$i" "${disks[$i]}" >> "$catalog"
    done
fi

export HALVARD_HOME="$home"
export HALVARD_REGISTRY_DIR="$home/registry"
export HALVARD_STATE_DIR="$home/state"
export HALVARD_RUNTIME_DIR="$home/runtime"
# Qt's own runtime files go there too when the session names no folder
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$home/runtime}"
if [[ -n "$catalog" ]]; then
    export HALVARD_DEVICE_CATALOG="$catalog"
else
    unset HALVARD_DEVICE_CATALOG
fi

# the file-manager plug-ins: registered in the program's registry and seen by the desktop
# through the exported files (the host loads them only from a root-owned plug-in folder)
if [[ $desktop -eq 1 ]]; then
    host_dir="$build/platform/shellext/host"
    export HALVARD_SHELLEXT_DIR="$build/gui/src/extensions/shellext"
    export PATH="$host_dir:$PATH"
    for plugin in corvent dunmere elstow fenwold; do
        "$host_dir/halvard-shellhost" register "$HALVARD_SHELLEXT_DIR/lib$plugin.so"
    done
    share="$home/share"
    "$host_dir/halvard-shellhost" export-desktop --prefix "$share" >/dev/null
    export XDG_DATA_DIRS="$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
    update-mime-database "$share/mime"
    update-desktop-database "$share/applications"
    echo "run-halvard: file-manager plug-ins registered, desktop files in $share"
fi

# the image mount service, as root only (loop devices, FUSE and mount)
mountd="$build/gui/src/mountd/halvard-mountd"
if [[ $(id -u) -eq 0 && -x "$mountd" ]]; then
    socket="$home/runtime/imgmount.sock"
    # a socket there already may belong to another service; the one started here binds a
    # new one (another inode) or ends because the other answers
    old_socket="$(stat -c %i "$socket" 2>/dev/null || true)"
    # in a session of its own: it may outlive this script (for its mounts), and an interrupt
    # at the terminal reaches only this script, which decides what ends; it writes to
    # runtime/mountd.log, which outlives the terminal of this run
    setsid "$mountd" --foreground --runtime-dir "$home/runtime" --media-dir "$home/media" \
        </dev/null >>"$home/runtime/mountd.log" 2>&1 &
    mountd_pid=$!
    bound=0
    for _ in $(seq 100); do
        if [[ -S "$socket" && "$(stat -c %i "$socket" 2>/dev/null || true)" != "$old_socket" ]]; then
            bound=1
            break
        fi
        kill -0 "$mountd_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ $bound -eq 1 ]] && kill -0 "$mountd_pid" 2>/dev/null; then
        echo "run-halvard: image mount service running (pid $mountd_pid)"
    else
        status=0
        if kill -0 "$mountd_pid" 2>/dev/null; then
            kill -TERM "$mountd_pid" 2>/dev/null || true
        fi
        wait "$mountd_pid" 2>/dev/null || status=$?
        mountd_pid=""
        if [[ -S "$socket" ]]; then
            echo "run-halvard: the image mount service was not started: another one answers on $socket"
        else
            echo "run-halvard: the image mount service ended (status $status); images cannot be mounted" >&2
        fi
    fi
elif [[ $(id -u) -eq 0 ]]; then
    echo "run-halvard: $mountd was not built; images cannot be mounted" >&2
fi

run=("$program" "$@")
# Without a display an X server of its own is started beside the program (not through
# xvfb-run, which would stand between this script and the program: a termination request
# would end the wrapper and leave the program and its server running); it is stopped when
# the program has ended.
if [[ -z "${DISPLAY:-}" ]]; then
    echo "run-halvard: no display; running on an Xvfb server of its own"
    displayfile="$home/runtime/display"
    rm -f "$displayfile"
    Xvfb -displayfd 6 -screen 0 1280x1024x24 -nolisten tcp 6>"$displayfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s "$displayfile" ]] && break
        sleep 0.1
    done
    if [[ ! -s "$displayfile" ]]; then
        echo "run-halvard: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$(head -n1 "$displayfile")"
fi
# The program runs as a child, so that the service and the loops are cleared when it has
# ended; a termination request to this script goes on to the program.
"${run[@]}" &
program_pid=$!
trap 'terminating=1; kill -TERM "$program_pid" 2>/dev/null || true' TERM INT
status=0
while true; do
    wait "$program_pid" && status=0 || status=$?
    # a wait broken by a trapped signal returns above 128 while the program still runs
    kill -0 "$program_pid" 2>/dev/null || break
done
exit "$status"
