#!/usr/bin/env bash
# The way a user takes through halvard, driven under Xvfb with xdotool (window names, keys
# and typing only): create an enciphered image of the first fixture disk split into at least
# three parts, validate it (the answer must not be an error), mount its ext volume (letter E)
# and its FAT volume (imaged without a letter: it gets a free one) and hash their files,
# unmount them (dialog and "/u E"), restore it onto the second fixture disk; then check the
# image and the disks with outside tools. Then, with the second disk made blank and no
# letters: a copy of the image with one changed byte is called damaged by "Image
# überprüfen" and the engine tool, and its restore fails; an enciphered chain on the image
# (two incremental images made by the engine tool) whose middle file has one changed byte is
# called damaged by both, naming that file, and its restore leaves the target as it was; the
# whole disk restores onto the blank disk from the windows and from the tool with d0's
# partition table, clean file systems and d0's files.
#   scripts/halvard-e2e.sh [--keep DIR]
# With --keep the image, the fixture disks (d0.img, d1.img), the hashes and the screenshots
# stay in DIR; without it a temporary folder is used and removed. Runs as root (the program
# needs administrator rights; mounting needs loop devices and FUSE); elsewhere it skips with 77.
# HALVARD_BUILD_DIR names a build that holds halvard and halvard-mountd (then nothing is
# built); without it scripts/run-halvard.sh builds the release build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/e2e-idle.sh
source "$root/scripts/e2e-idle.sh"

keep=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --keep)
        keep="$2"
        shift
        ;;
    *)
        echo "usage: $0 [--keep DIR]" >&2
        exit 2
        ;;
    esac
    shift
done
if [[ $(id -u) -ne 0 ]]; then
    echo "halvard-e2e: not root; skipped"
    exit 77
fi
for tool in Xvfb xdotool import convert xwininfo xprop sha256sum; do
    if ! command -v "$tool" >/dev/null; then
        echo "halvard-e2e: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

if [[ -n "$keep" ]]; then
    mkdir -p "$keep"
    dir="$(cd "$keep" && pwd)"
else
    dir="$(mktemp -d /tmp/halvard-e2e.XXXXXX)"
fi
home="$dir/home"
shots="$dir/screenshots"
rm -rf "$home" "$shots"
mkdir -p "$home" "$shots"
image="$dir/woche.kzi"
rm -f "$dir"/woche*.kzi "$dir"/kaputt*.kzi "$dir"/mounted.sha256 "$dir"/d0.sha256 "$dir"/status-*.png

xvfb_pid=""
run_pid=""
# how the program ended at the last stop: the run script's status, and whether it had to be
# killed
program_status=0
program_killed=0
# A termination request closes the program; one that a modal box holds up is killed after
# ten seconds (the run script then stops the mount service and ends).
stop_program() {
    local child
    program_status=0
    program_killed=0
    kill -TERM "$run_pid" 2>/dev/null || true
    for _ in $(seq 200); do
        kill -0 "$run_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$run_pid" 2>/dev/null; then
        program_killed=1
        for child in $(pgrep -P "$run_pid" -x halvard || true); do
            kill -KILL "$child" 2>/dev/null || true
        done
    fi
    wait "$run_pid" 2>/dev/null || program_status=$?
    run_pid=""
}
cleanup() {
    local status=$?
    if [[ -n "$run_pid" ]]; then
        stop_program
    fi
    if [[ -n "$xvfb_pid" ]]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [[ -z "$keep" ]]; then
        rm -rf "$dir"
    fi
    exit "$status"
}
trap cleanup EXIT

fail() {
    echo "halvard-e2e: $*" >&2
    shot "failure" || true
    exit 1
}

# The end of a run with no box open: the program closes on the termination request by
# itself and the run script ends with 0 (a crash, a sanitizer report or a service that did
# not stop would end it otherwise).
stop_program_cleanly() {
    stop_program
    if [[ $program_killed -eq 1 ]]; then
        tail -n 20 "$dir/run.log" >&2
        fail "the program did not end on the termination request within ten seconds"
    fi
    if [[ $program_status -ne 0 ]]; then
        tail -n 20 "$dir/run.log" >&2
        fail "the program ended with status $program_status"
    fi
}

# ---- the display

displayfile="$dir/display"
rm -f "$displayfile"
# without key repeat (-r): xdotool holds each key it types down for a part of its delay, and
# on a loaded machine the release may come later than the repeat delay (660 ms): the letter
# would be typed twice
Xvfb -displayfd 6 -r -screen 0 1280x1024x24 -nolisten tcp 6>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
# until it names its display, as long as it runs (at most a minute: a loaded machine starts it late)
for _ in $(seq 600); do
    [[ -s "$displayfile" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -s "$displayfile" ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$displayfile")"

shot() {
    import -window root "$shots/$1.png"
}

# whether the message box `id` shows the error icon (a red disc); information and question
# icons are blue
error_box() {
    local red
    import -window "$1" "$dir/box.png"
    red="$(convert "$dir/box.png" -fx '(r>0.6&&g<0.35&&b<0.35)?1:0' -format '%[fx:int(mean*w*h)]' info:)"
    rm -f "$dir/box.png"
    [[ "$red" -gt 40 ]]
}

# The band of a finished operation dialog `id` that holds its status line ("Der Vorgang
# wurde erfolgreich beendet." or "Der Vorgang ist fehlgeschlagen."), into the file $2; two
# such bands are equal when their dialogs say the same.
status_line() {
    import -window "$1" "$dir/dialog.png"
    # the verdict's words only: the count of events behind them may differ (a whole-disk restore
    # while the source disk is attached tells of the target's new identity)
    convert "$dir/dialog.png" -crop 245x20+0+48 +repage "$2"
    rm -f "$dir/dialog.png"
}
same_status() {
    [[ "$(compare -metric AE "$1" "$2" null: 2>&1)" == 0 ]]
}

# ---- windows and keys

# until the program has handled the keys and clicks sent so far (scripts/e2e-idle.sh); the
# program is the run script's child
idle() {
    local pid
    pid="$(pgrep -P "${run_pid:-0}" -x halvard | head -n1 || true)"
    if [[ -n "$pid" ]]; then
        program_idle "$pid" "$@"
    fi
}

# the id of the first visible window whose name matches, within $2 seconds (default 60: the
# sanitizer build on a loaded machine can take that long to open a dialog)
wait_window() {
    local pattern="$1" limit="${2:-60}" id
    local end=$((SECONDS + limit))
    while ((SECONDS < end)); do
        id="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | grep -vx "${main:-none}" | head -n1 || true)"
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        if [[ -n "${run_pid:-}" ]] && ! kill -0 "$run_pid" 2>/dev/null; then
            echo "halvard-e2e: the program has ended; the end of its log:" >&2
            tail -n 20 "$dir/run.log" >&2 || true
            return 1
        fi
        sleep 0.05
    done
    return 1
}
# waits until the window `id` is no longer shown
wait_gone_id() {
    for _ in $(seq 200); do
        xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
        sleep 0.05
    done
    return 1
}
# waits until no visible window matches
wait_gone() {
    local pattern="$1" limit="${2:-20}"
    local tries=$((limit * 20))
    for ((i = 0; i < tries; i++)); do
        if ! xdotool search --onlyvisible --name "$pattern" 2>/dev/null | grep -vqx "${main:-none}"; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}
# a dialog titled like the main window (password dialogs, message boxes, the unmount
# dialog) other than the window $2
wait_dialog() {
    local limit="${1:-20}" other="${2:-none}" id
    for ((i = 0; i < limit * 20; i++)); do
        id="$(xdotool search --onlyvisible --name '^Kelvo Kastervol$' 2>/dev/null | grep -vx -e "$main" -e "$other" | head -n1 || true)"
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    return 1
}
# Without a window manager a window is made active by moving the focus away and back.
focus() {
    xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id/{print $4}')" 2>/dev/null || true
    xdotool windowfocus --sync "$1"
    idle
}
# whether a menu of the program is open: a visible popup (override-redirect) window of the
# program that is no tooltip
menu_open() {
    local id info
    for id in $(xdotool search --onlyvisible --classname '^halvard$' 2>/dev/null); do
        info="$(xwininfo -id "$id" 2>/dev/null || true)"
        [[ "$info" == *"Override Redirect State: yes"* ]] || continue
        info="$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null || true)"
        if [[ "$info" != *_NET_WM_WINDOW_TYPE_TOOLTIP* ]]; then
            return 0
        fi
    done
    return 1
}
# opens menu Alt+letter of the main window and takes the entry `downs` rows below the first;
# returns once the menu has closed again (the entry's command has then been run or, for a
# dialog, opened)
menu() {
    local letter="$1" downs="$2"
    focus "$main"
    xdotool key Escape
    xdotool key "alt+$letter"
    for ((i = 0; i < 200; i++)); do
        menu_open && break
        sleep 0.05
    done
    menu_open || fail "the menu alt+$letter did not open"
    for ((i = 0; i < downs; i++)); do
        xdotool key Down
    done
    xdotool key Return
    for ((i = 0; i < 200; i++)); do
        if ! menu_open; then
            idle
            return 0
        fi
        sleep 0.05
    done
    fail "the menu alt+$letter stayed open"
}
# each key once the one before has been handled
keys() {
    local k
    for k in "$@"; do
        xdotool key "$k"
        idle 0.2
    done
}
# after a key that opens a list (alt+Down on a grid's choice cell): until the list is shown
wait_popup() {
    for ((i = 0; i < 400; i++)); do
        if menu_open; then
            idle
            return 0
        fi
        sleep 0.05
    done
    fail "$1"
}
type_text() {
    xdotool type --delay 20 "$1"
}
# In the file dialog the name field has the focus: a full path there opens it.
choose_file() {
    local id
    id="$(wait_window "$1")" || fail "the file dialog \"$1\" did not appear"
    # the dialog reads its folder and fills its name field after it shows; a name typed
    # before that is mixed with it, and the dialog then stays open. The name is typed once
    # the program is idle, and again while the dialog is still there (a folder read in the
    # background can end later).
    # A try that went wrong leaves the dialog's "file not found" box, titled like the
    # dialog, in front of it: that box is closed before the name is typed again. The
    # name field's completer list, open after typing, would take the Return for one of
    # its rows: it is closed first.
    local box
    for _ in 1 2 3 4; do
        idle 0.5
        for box in $(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx -e "$id" -e "${main:-none}" || true); do
            focus "$box"
            keys Return
            wait_gone_id "$box" || true
        done
        focus "$id"
        keys ctrl+a BackSpace
        type_text "$2"
        idle
        if menu_open; then keys Escape; fi
        keys Return
        wait_gone "$1" 10 && return 0
    done
    shot "file-dialog-stayed-open"
    fail "the file dialog \"$1\" stayed open"
}
# whether a halvard process holds a file open whose path starts with $1
holds_open() {
    local pid
    for pid in $(pgrep -x halvard || true); do
        if find "/proc/$pid/fd" -maxdepth 1 -lname "$1*" 2>/dev/null | grep -q .; then
            return 0
        fi
    done
    return 1
}
# Waits for the end of the progress dialog `id`: its title shows "NN% - " on every tick of
# the dialog's timer (about 0.3 s) while the worker runs, and the plain caption again once
# the report is shown. Questions the engine asks on the way (dialogs titled like the main
# window) are answered with their default button (Yes). Ended when the title is plain after
# it showed a percentage, or has been plain for ten seconds when the operation was too
# short to show one. An operation that writes files starting with `written` (the third
# argument) has also ended once they exist, the title has been plain for longer than two
# timer ticks and the program holds none of them open.
wait_operation() {
    local id="$1" limit="${2:-300}" written="${3:-}" calm=0 seen=0 name question
    for ((i = 0; i < limit * 10; i++)); do
        name="$(xdotool getwindowname "$id" 2>/dev/null)" || return 1
        question="$(xdotool search --onlyvisible --name '^Kelvo Kastervol$' 2>/dev/null | grep -vx "$main" | head -n1 || true)"
        if [[ -n "$question" ]]; then
            shot "question-$i"
            focus "$question"
            keys Return
            calm=0
        elif [[ "$name" == *%* ]]; then
            seen=1
            calm=0
        else
            calm=$((calm + 1))
            if [[ $seen -eq 1 && $calm -ge 2 ]] || [[ $calm -ge 100 ]]; then
                return 0
            fi
            if [[ -n "$written" && $calm -ge 8 ]] && compgen -G "$written*" >/dev/null && ! holds_open "$written"; then
                return 0
            fi
        fi
        sleep 0.1
    done
    return 1
}
# closes a dialog whose worker has ended (its cancel button has become the close button)
close_dialog() {
    focus "$1"
    keys Escape
    for _ in $(seq 200); do
        xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
        sleep 0.05
    done
    fail "the dialog \"$(xdotool getwindowname "$1")\" stayed open"
}

# ---- the program

build="${HALVARD_BUILD_DIR:-$root/build/release}"
if [[ -n "${HALVARD_BUILD_DIR:-}" ]]; then
    export HALVARD_NO_BUILD=1
fi
export HALVARD_HOME="$home"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# the windows go to the X server of the run, whatever the caller had chosen
export QT_QPA_PLATFORM=xcb
start_program() {
    bash "$root/scripts/run-halvard.sh" --fixtures >>"$dir/run.log" 2>&1 &
    run_pid=$!
    main=""
    main="$(wait_window '^Kelvo Kastervol$' 600)" || fail "the main window did not appear"
    idle 0.5
}
# d0's ext volume carries the letter E when the image is made
mkdir -p "$home/state"
printf 'E:\tPARTUUID=1234abcd-02\n' >"$home/state/letters.tab"
: >"$dir/run.log"
start_program
fixtures="$home/fixtures"
shot 01-start-page

# ---- create: d0 with LZNT1, AES-256 and parts of 1 MiB, password "Geheim"

menu d 1
keys space
shot 02-create-page
menu a 2
options="$(wait_window '^Optionen')" || fail "the options dialog did not appear"
focus "$options"
# the grid: image kind, base image, compression (LZNT1 already), encryption, checksum, split
keys Down Down Down Down space alt+Down
wait_popup "the encryption's list did not open"
# past the checksum (SHA2-256 by default) to the split
keys Down Down Down Return Tab Down space alt+Down
wait_popup "the split's list did not open"
keys Down Return Tab
shot 03-options
keys Return
wait_gone '^Optionen' 10 || fail "the options dialog stayed open"
menu d 3
password="$(wait_dialog)" || fail "the password dialog did not appear"
focus "$password"
type_text Geheim
keys Tab
type_text Geheim
shot 04-password
keys Return
create="$(wait_window '^Image erstellen$')" || fail "the create dialog did not appear"
focus "$create"
keys ctrl+a
type_text "$image"
keys Return
wait_operation "$create" 300 "$dir/woche" || fail "the creation did not end"
shot 05-create-report
close_dialog "$create"
[[ -f "$image" ]] || fail "no image was written"
parts=$(compgen -G "$dir/woche*.kzi" | wc -l)
[[ $parts -ge 3 ]] || fail "the image was split into $parts parts, not at least 3"

# "Image überprüfen" of the image $1: the check asks for its password (every image of the run
# is enciphered with "Geheim"), then a box tells the outcome; prints the box's id
validate_in_window() {
    local password result
    menu d 0
    menu a 2
    choose_file '^Image überprüfen$' "$1"
    password="$(wait_dialog 120)" || fail "the check of $1 asked for no password"
    focus "$password"
    type_text Geheim
    keys Return
    wait_gone_id "$password" || true
    result="$(wait_dialog 300 "$password")" || fail "the check of $1 gave no result"
    echo "$result"
}

# ---- validate: the split image is in order

result="$(validate_in_window "$image")" || fail "the validation gave no result"
shot 06-validate-result
error_box "$result" && fail "the validation calls the image damaged (screenshot 06-validate-result)"
focus "$result"
keys Return

# ---- mount FIXEXT as E, hash its files, unmount

# d0's own ext volume gives E up, so that the image's volume can have it
printf 'G:\tPARTUUID=1234abcd-02\n' >"$home/state/letters.tab"
menu a 0
choose_file '^Image einbinden' "$image"
mount="$(wait_window '^woche\.kzi$')" || fail "the mount dialog did not appear"
focus "$mount"
keys Down Down
shot 07-mount-dialog
keys Return
password="$(wait_dialog)" || fail "the mount asked for no password"
focus "$password"
type_text Geheim
keys Return
note="$(wait_dialog 60 "$password")" || fail "the mount gave no answer"
shot 08-mounted
focus "$note"
keys Return
media="$home/media/E"
findmnt -n -o FSTYPE,OPTIONS "$media" >"$dir/mounted.findmnt" || fail "nothing is mounted at $media"
grep -q '^ext4 *ro' "$dir/mounted.findmnt" || fail "$media is not a read-only ext4 mount: $(cat "$dir/mounted.findmnt")"
(cd "$media" && find . -type f ! -path './lost+found/*' -print0 | sort -z | xargs -0 sha256sum) >"$dir/mounted.sha256"
close_dialog "$mount"

# FIXFAT had no letter when it was imaged: it gets a free one and is reached below media/
menu a 0
choose_file '^Image einbinden' "$image"
mount="$(wait_window '^woche\.kzi$')" || fail "the mount dialog did not appear"
focus "$mount"
keys Down
keys Return
password="$(wait_dialog)" || fail "the mount of FIXFAT asked for no password"
focus "$password"
type_text Geheim
keys Return
note="$(wait_dialog 60 "$password")" || fail "the mount of FIXFAT gave no answer"
shot 08-mounted-fat
focus "$note"
keys Return
fat_media=""
for m in "$home"/media/*; do
    if [[ "$m" != "$media" ]] && findmnt -n "$m" >/dev/null; then
        fat_media="$m"
    fi
done
[[ -n "$fat_media" ]] || fail "FIXFAT is mounted below no letter of $home/media"
(cd "$fat_media" && find . -type f ! -iname fixfat -print0 | sort -z | xargs -0 sha256sum) | tr 'A-Z' 'a-z' >"$dir/mounted-fat.sha256"
close_dialog "$mount"

# both image drives released in the unmount dialog
menu a 1
unmount="$(wait_dialog)" || fail "the unmount dialog did not appear"
focus "$unmount"
keys Down
shot 09-unmount-dialog
for drive in 1 2; do
    focus "$unmount"
    keys Return
    note="$(wait_dialog 30 "$unmount")" || fail "the unmount of image drive $drive gave no answer"
    focus "$note"
    keys Return
    wait_gone_id "$note" || fail "the answer to the unmount of image drive $drive stayed open"
done
idle
shot 10-unmounted
close_dialog "$unmount"
for m in "$media" "$fat_media"; do
    if findmnt -n "$m" >/dev/null; then
        fail "$m is still mounted"
    fi
done
# once more from the command line: no image drive carries E any more
export HALVARD_REGISTRY_DIR="$home/registry" HALVARD_STATE_DIR="$home/state" HALVARD_RUNTIME_DIR="$home/runtime"
export HALVARD_DEVICE_CATALOG="$home/state/catalog.ini" XDG_RUNTIME_DIR="$home/runtime"
"$build/gui/src/app/program/halvard" /u E &
unmount_pid=$!
note="$(wait_dialog 60)" || fail "\"halvard /u E\" showed nothing"
shot 11-unmount-by-letter
focus "$note"
keys Return
status=0
wait "$unmount_pid" || status=$?
[[ $status -eq 1 ]] || fail "\"halvard /u E\" ended with $status, not 1"

# "halvard /m IMAGE" opens the mount dialog alone, titled with the image's file name
"$build/gui/src/app/program/halvard" /m "$image" &
mount_pid=$!
mount="$(wait_window '^woche\.kzi$' 60)" || fail "\"halvard /m\" showed no mount dialog"
shot 12-mount-by-command
windows="$(xdotool search --onlyvisible --name '^Kelvo Kastervol$' | grep -cvx "$main" || true)"
[[ "$windows" -eq 0 ]] || fail "\"halvard /m\" opened more than the mount dialog"
close_dialog "$mount"
status=0
wait "$mount_pid" || status=$?
[[ $status -eq 0 ]] || fail "\"halvard /m\" ended with $status"

# ---- restore onto d1

menu d 2
menu d 3
choose_file '^Image-Datei' "$image"
# the image is read and its list filled once the dialog has closed
idle 0.5
# FIXFAT (the row under the drive) onto d1's FIXFAT, the eighth row below d0's drive
focus "$main"
keys Down Return
target="$(wait_window '^FIXFAT.* Ziel$')" || fail "the target dialog of FIXFAT did not appear"
focus "$target"
keys Down Down Down Down Down Down Down Down space
shot 13-target-dialog
keys Return
wait_gone '^FIXFAT.* Ziel$' 10 || fail "the target dialog of FIXFAT stayed open"
focus "$main"
keys Down Return
target="$(wait_window '^FIXEXT.* Ziel$')" || fail "the target dialog of FIXEXT did not appear"
focus "$target"
keys Down Down Down Down Down Down Down Down Down space Return
wait_gone '^FIXEXT.* Ziel$' 10 || fail "the target dialog of FIXEXT stayed open"
shot 14-restore-page
menu d 4
password="$(wait_dialog)" || fail "the restore asked for no password"
focus "$password"
type_text Geheim
keys Return
restore="$(wait_window '^Image wiederherstellen$')" || fail "the restore dialog did not appear"
focus "$restore"
keys Return
wait_operation "$restore" || fail "the restore did not end"
shot 15-restore-report
# what a successful operation's dialog says, to hold the later ones against
status_line "$restore" "$dir/status-succeeded.png"
close_dialog "$restore"

# ---- the program ends; the checks

stop_program_cleanly
if findmnt -rn -o TARGET | grep -qF "$home"; then
    fail "a mount of the run remains: $(findmnt -rn -o TARGET | grep -F "$home")"
fi
for disk in d0 d1; do
    if [[ -n "$(losetup -j "$fixtures/$disk.img")" ]]; then
        fail "$disk.img is still attached to a loop device"
    fi
    cp "$fixtures/$disk.img" "$dir/$disk.img"
done
# the FUSE tools behind mounts and restores keep their chatter to themselves
if grep -qE '^(fat type:|root dir off|INIT 0x)' "$dir/run.log"; then
    fail "the program's output holds fusefat's: $(grep -cE '^(fat type:|root dir off|INIT 0x)' "$dir/run.log") lines"
fi
if grep -q transient "$home/state/letters.tab" 2>/dev/null; then
    fail "a letter of the run remains: $(grep transient "$home/state/letters.tab")"
fi

tool="$build/gui/src/app/program/halvard_engine_tool"
[[ -x "$tool" ]] || tool="$build/bench/image_engine_tool"
if [[ -x "$tool" ]]; then
    printf 'Geheim\n' | HALVARD_STATE_DIR="$dir/tool-state" "$tool" validate "$image" --password-stdin \
        >"$dir/validate.log" 2>&1 || fail "the image does not validate: $(cat "$dir/validate.log")"
else
    echo "halvard-e2e: no engine tool in $build; the outside validation is left out"
fi

# partitions 1 (FAT) and 2 (ext4) as files of their own
part() {
    local disk="$1" n="$2" start size
    case "$n" in
    1) start=2048 size=30720 ;;
    2) start=32768 size=61440 ;;
    esac
    dd if="$dir/$disk.img" of="$dir/$disk.p$n" bs=512 skip="$start" count="$size" status=none
}
for disk in d0 d1; do
    part "$disk" 1
    part "$disk" 2
done
fsck.fat -n "$dir/d1.p1" >"$dir/d1.fsck-fat.log" 2>&1 || fail "d1's FAT volume is not clean: $(cat "$dir/d1.fsck-fat.log")"
e2fsck -fn "$dir/d1.p2" >"$dir/d1.e2fsck.log" 2>&1 || fail "d1's ext volume is not clean: $(cat "$dir/d1.e2fsck.log")"
# every file of d0 with its checksum, read by outside readers, against d1's
files() {
    local disk="$1" out="$dir/$1.files"
    rm -rf "$out"
    mkdir -p "$out/fat" "$out/ext"
    mcopy -s -n -i "$dir/$disk.p1" ::/ "$out/fat/" 2>"$out.log" || echo "mcopy cannot read the FAT volume: $(cat "$out.log")"
    debugfs -R "rdump / $out/ext" "$dir/$disk.p2" >"$out.log" 2>&1 || echo "debugfs cannot read the ext volume"
    rm -rf "$out/ext/lost+found"
    (cd "$out" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
files d0 >"$dir/d0.sha256"
files d1 >"$dir/d1.sha256"
cmp -s "$dir/d0.sha256" "$dir/d1.sha256" || fail "d1's files differ from d0's: $(diff "$dir/d0.sha256" "$dir/d1.sha256")"
# the mounted volume held d0's ext files
sed -n 's#  \./ext/#  ./#p' "$dir/d0.sha256" >"$dir/d0-ext.sha256"
cmp -s "$dir/d0-ext.sha256" "$dir/mounted.sha256" \
    || fail "the mounted files differ from d0's: $(diff "$dir/d0-ext.sha256" "$dir/mounted.sha256")"
# and the FAT volume mounted under a letter of its own d0's FAT files
sed -n 's#  \./fat/#  ./#p' "$dir/d0.sha256" | tr 'A-Z' 'a-z' >"$dir/d0-fat.sha256"
cmp -s "$dir/d0-fat.sha256" "$dir/mounted-fat.sha256" \
    || fail "the mounted FAT files differ from d0's: $(diff "$dir/d0-fat.sha256" "$dir/mounted-fat.sha256")"
rm -rf "$dir"/d?.p? "$dir"/d?.files "$dir"/d?.files.log

# ---- a damaged copy of the image, then the whole of d0 onto a blank disk

# the copy: every part, one byte in the middle of the second part changed
for part in "$dir"/woche*.kzi; do
    cp "$part" "$dir/kaputt${part#"$dir"/woche}"
done
second_part="$dir/kaputt(1).kzi"
[[ -f "$second_part" ]] || fail "the image has no second part"
at=$(($(stat -c %s "$second_part") / 2))
byte="$(od -An -tu1 -j "$at" -N1 "$second_part" | tr -d ' ')"
printf "$(printf '\\%03o' $((byte ^ 16)))" | dd of="$second_part" bs=1 seek="$at" conv=notrunc status=none
cmp -s "$dir/woche(1).kzi" "$second_part" && fail "the byte of the damaged copy was not changed"
if [[ -x "$tool" ]]; then
    status=0
    printf 'Geheim\n' | HALVARD_STATE_DIR="$dir/tool-state" "$tool" validate "$dir/kaputt.kzi" --password-stdin \
        >"$dir/validate-kaputt.log" 2>&1 || status=$?
    [[ $status -ne 0 && $status -ne 3 ]] || fail "the tool's validation accepts the damaged copy (exit $status)"
    grep -q 'kaputt(1)\.kzi.*(Code [0-9]*)' "$dir/validate-kaputt.log" \
        || fail "the tool's validation does not name the damaged part: $(cat "$dir/validate-kaputt.log")"
    cp "$dir/d1.img" "$dir/d1-tool.img"
    status=0
    printf 'Geheim\n' | HALVARD_STATE_DIR="$dir/tool-state" "$tool" restore "$dir/kaputt.kzi" --disk "$dir/d1-tool.img" \
        --volume 2 --password-stdin --yes >"$dir/restore-kaputt.log" 2>&1 || status=$?
    [[ $status -ne 0 ]] || fail "the tool restores the damaged copy"
    rm -f "$dir/d1-tool.img"
fi

# ---- an enciphered chain whose middle file is damaged

# basis.kzi -> montag.kzi -> dienstag.kzi of d0's ext volume, made by the engine tool from the
# same disk file, each enciphered with "Geheim"
flip_middle_byte() {
    local at byte
    at=$(($(stat -c %s "$1") / 2))
    byte="$(od -An -tu1 -j "$at" -N1 "$1" | tr -d ' ')"
    printf "$(printf '\\%03o' $((byte ^ 16)))" | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}
chain=""
if [[ -x "$tool" ]]; then
    chain="$dir/dienstag.kzi"
    printf 'Geheim\n' | HALVARD_STATE_DIR="$dir/tool-state" "$tool" create --disk "$dir/d0.img" --volume 2 --kind 1 \
        --compression 1 --encryption 0xAE53 --password-stdin --out "$dir/basis.kzi" >"$dir/create-basis.log" 2>&1 \
        || fail "basis.kzi could not be made: $(cat "$dir/create-basis.log")"
    for step in montag:basis dienstag:montag; do
        out="${step%%:*}"
        printf 'Geheim\nGeheim\n' | HALVARD_STATE_DIR="$dir/tool-state" "$tool" incremental --parent "$dir/${step##*:}.kzi" \
            --disk "$dir/d0.img" --compression 1 --encryption 0xAE53 --password-stdin --out "$dir/$out.kzi" \
            >"$dir/incremental-$out.log" 2>&1 || fail "$out.kzi could not be made: $(cat "$dir/incremental-$out.log")"
    done
    printf 'Geheim\n' | HALVARD_STATE_DIR="$dir/tool-state" "$tool" validate "$chain" --password-stdin \
        >"$dir/validate-chain.log" 2>&1 || fail "the sound chain does not validate: $(cat "$dir/validate-chain.log")"
    cp "$dir/montag.kzi" "$dir/montag.sound"
    flip_middle_byte "$dir/montag.kzi"
    cmp -s "$dir/montag.kzi" "$dir/montag.sound" && fail "the byte of montag.kzi was not changed"
    status=0
    printf 'Geheim\n' | HALVARD_STATE_DIR="$dir/tool-state" "$tool" validate "$chain" --password-stdin \
        >"$dir/validate-chain-damaged.log" 2>&1 || status=$?
    [[ $status -eq 1 ]] || fail "the tool's check accepts the chain with a damaged parent (exit $status)"
    grep -q 'montag\.kzi.*(Code [0-9]*)' "$dir/validate-chain-damaged.log" \
        || fail "the tool's check does not name montag.kzi: $(cat "$dir/validate-chain-damaged.log")"
    cp "$dir/d1.img" "$dir/d1-chain.img"
    before="$(sha256sum <"$dir/d1-chain.img")"
    status=0
    printf 'Geheim\n' | HALVARD_STATE_DIR="$dir/tool-state" "$tool" restore "$chain" --disk "$dir/d1-chain.img" \
        --volume 2 --password-stdin --yes >"$dir/restore-chain-damaged.log" 2>&1 || status=$?
    [[ $status -ne 0 ]] || fail "the tool restores the chain with a damaged parent"
    [[ "$(sha256sum <"$dir/d1-chain.img")" == "$before" ]] \
        || fail "the refused restore of the damaged chain changed the disk: $(cat "$dir/restore-chain-damaged.log")"
    rm -f "$dir/d1-chain.img"
fi

# d1 becomes a blank disk of its size (no table, zeros), and no volume has a letter
dd if=/dev/zero of="$fixtures/d1.img" bs=1M count=64 conv=notrunc status=none
rm -f "$home/state/letters.tab"
start_program
shot 16-blank-disk

# "Image überprüfen" calls the damaged copy damaged
result="$(validate_in_window "$dir/kaputt.kzi")" || fail "the validation of the damaged copy gave no result"
shot 17-validate-damaged
error_box "$result" || fail "the validation accepts the damaged copy (screenshot 17-validate-damaged)"
focus "$result"
keys Return
# and the chain whose middle file is damaged; mended, it is in order again
if [[ -n "$chain" ]]; then
    result="$(validate_in_window "$chain")" || fail "the check of the damaged chain gave no result"
    shot 17-validate-damaged-chain
    error_box "$result" || fail "the check accepts the chain with a damaged parent (screenshot 17-validate-damaged-chain)"
    focus "$result"
    keys Return
    wait_gone_id "$result" || true
    cp "$dir/montag.sound" "$dir/montag.kzi"
    result="$(validate_in_window "$chain")" || fail "the check of the mended chain gave no result"
    shot 17-validate-mended-chain
    error_box "$result" && fail "the check calls the mended chain damaged (screenshot 17-validate-mended-chain)"
    focus "$result"
    keys Return
    wait_gone_id "$result" || true
fi

# the whole image drive onto the blank disk: the drive row, the blank disk as its target
restore_disk() {
    local image="$1" name="$2"
    menu d 2
    menu d 3
    choose_file '^Image-Datei' "$image"
    # the image is read and its list filled once the dialog has closed
    idle 0.5
    focus "$main"
    keys Return
    target="$(wait_window '^Festplatte.* Ziel$')" || fail "the target dialog of the drive did not appear"
    focus "$target"
    keys space
    shot "$name-target-dialog"
    keys Return
    wait_gone '^Festplatte.* Ziel$' 10 || fail "the target dialog of the drive stayed open"
    shot "$name-restore-page"
    menu d 4
    password="$(wait_dialog)" || fail "the restore of $name asked for no password"
    focus "$password"
    type_text Geheim
    keys Return
    restore="$(wait_window '^Image wiederherstellen$')" || fail "the restore dialog of $name did not appear"
    focus "$restore"
    keys Return
    wait_operation "$restore" || fail "the restore of $name did not end"
    shot "$name-restore-report"
    status_line "$restore" "$dir/status-$name.png"
    close_dialog "$restore"
}
restore_disk "$dir/kaputt.kzi" 18-damaged
same_status "$dir/status-18-damaged.png" "$dir/status-succeeded.png" \
    && fail "the restore of the damaged copy ended as a success (screenshot 18-damaged-restore-report)"
restore_disk "$image" 19-whole
same_status "$dir/status-19-whole.png" "$dir/status-succeeded.png" \
    || fail "the restore of the whole disk did not succeed (screenshot 19-whole-restore-report)"
stop_program_cleanly

# outside readers: d0's partition table, clean file systems and d0's files on the disk
# $1 (a file in $dir) that a whole-disk restore made of a blank one ($2 says how)
layout() {
    sfdisk -d "$1" | sed -e '/^label-id:/d' -e '/^device:/d' -e 's#^[^ ]* : ##'
}
part d0 1
part d0 2
files d0 >"$dir/d0.sha256"
layout "$dir/d0.img" >"$dir/d0.layout"
check_whole_disk() {
    local name="$1" how="$2"
    layout "$dir/$name.img" >"$dir/$name.layout"
    cmp -s "$dir/d0.layout" "$dir/$name.layout" \
        || fail "$how: the partition table differs from d0's: $(diff "$dir/d0.layout" "$dir/$name.layout")"
    part "$name" 1
    part "$name" 2
    fsck.fat -n "$dir/$name.p1" >"$dir/$name.fsck-fat.log" 2>&1 \
        || fail "$how: the FAT volume is not clean: $(cat "$dir/$name.fsck-fat.log")"
    e2fsck -fn "$dir/$name.p2" >"$dir/$name.e2fsck.log" 2>&1 \
        || fail "$how: the ext volume is not clean: $(cat "$dir/$name.e2fsck.log")"
    files "$name" >"$dir/$name.sha256"
    cmp -s "$dir/d0.sha256" "$dir/$name.sha256" \
        || fail "$how: the files differ from d0's: $(diff "$dir/d0.sha256" "$dir/$name.sha256")"
}
cp "$fixtures/d1.img" "$dir/d1-whole.img"
check_whole_disk d1-whole "the windows' restore onto the blank disk"
# the same from the tool, onto a blank disk of d0's size
if [[ -x "$tool" ]]; then
    rm -f "$dir/d1-tool.img"
    truncate -s "$(stat -c %s "$dir/d0.img")" "$dir/d1-tool.img"
    printf 'Geheim\n' | HALVARD_STATE_DIR="$dir/tool-state" "$tool" restore "$image" --disk "$dir/d1-tool.img" \
        --password-stdin --yes >"$dir/restore-tool.log" 2>&1 \
        || fail "the tool's restore onto a blank disk failed: $(cat "$dir/restore-tool.log")"
    check_whole_disk d1-tool "the tool's restore onto a blank disk"
    rm -f "$dir/d1-tool.img"
fi
rm -rf "$dir"/d*.p? "$dir"/d*.files "$dir"/d*.files.log
echo "halvard-e2e: passed; screenshots in $shots"
