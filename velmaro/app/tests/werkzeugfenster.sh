#!/usr/bin/env bash
# Works the window of the backup tool or of the restore tool the way a user does, on the X
# display $DISPLAY with xdotool (keys only):
#   werkzeugfenster.sh sichern OUT            "Datensicherung starten...", the result box, close
#   werkzeugfenster.sh wiederherstellen OUT   "Datenwiederherstellung starten...", the archive
#                                             check (it ticks the archive's clients), start, the
#                                             result box, close
# The window's title starts with the application name of the layout file ("Velmaro"). A
# screenshot per step goes to OUT. Exits 1 when a window does not come or does not go.
set -euo pipefail
modus="$1"
out="$2"
mkdir -p "$out"

schritt=0
shot() {
    schritt=$((schritt + 1))
    import -window root "$out/$modus-$(printf '%02d' "$schritt")-$1.png" 2>/dev/null || true
}
werkzeug_pid=""
# a failed step ends the tool (by the process id of its window), so that the program that
# waits for it goes on and the test reports the failure
fail() {
    echo "werkzeugfenster $modus: $*" >&2
    shot fehler
    # the tool ends on TERM; KILL follows should it hang
    if [[ -n "$werkzeug_pid" ]]; then
        kill -TERM "$werkzeug_pid" 2>/dev/null || true
        sleep 3
        kill -KILL "$werkzeug_pid" 2>/dev/null || true
    fi
    exit 1
}
# the id of the first visible window whose name matches, within $2 seconds
wait_window() {
    local pattern="$1" limit="$2" id
    for ((i = 0; i < limit * 5; i++)); do
        id="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)"
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}
wait_gone() {
    local id="$1" limit="$2"
    for ((i = 0; i < limit * 5; i++)); do
        xdotool getwindowname "$id" >/dev/null 2>&1 || return 0
        xdotool search --onlyvisible --name "." 2>/dev/null | grep -qx "$id" || return 0
        sleep 0.2
    done
    return 1
}
# without a window manager a window takes the keyboard only when given the focus
focus() {
    xdotool windowfocus --sync "$1"
    sleep 0.3
}
# the box that ends a run ("Datensicherung..." in both tools); Return closes it
result_box() {
    local box
    box="$(wait_window '^Datensicherung\.\.\.$' "$1")" || fail "no result box"
    sleep 0.5
    shot ergebnis
    focus "$box"
    xdotool key Return
    wait_gone "$box" 20 || fail "the result box stayed"
    sleep 1
    # a run with errors shows its error log next
    if xdotool search --onlyvisible --name "." 2>/dev/null | grep -vx "$fenster" | grep -q .; then
        fail "the run reported errors"
    fi
}

case "$modus" in
    sichern)
        fenster="$(wait_window 'Datensicherung$' 60)" || fail "the backup window did not come"
        werkzeug_pid="$(xdotool getwindowpid "$fenster" 2>/dev/null || true)"
        sleep 0.5
        shot fenster
        focus "$fenster"
        xdotool key Return # "Datensicherung starten..." is the default button
        result_box 600
        focus "$fenster"
        xdotool key Escape
        wait_gone "$fenster" 30 || fail "the backup window stayed"
        ;;
    wiederherstellen)
        fenster="$(wait_window 'Datenwiederherstellung$' 60)" || fail "the restore window did not come"
        werkzeug_pid="$(xdotool getwindowpid "$fenster" 2>/dev/null || true)"
        sleep 0.5
        shot fenster
        focus "$fenster"
        xdotool key Return # opens the archive of the folder shown
        pruefung="$(wait_window '^Überprüfung Sicherungsdatei' 60)" || fail "the archive was not checked"
        focus "$pruefung"
        xdotool key Return
        wait_gone "$pruefung" 20 || fail "the check box stayed"
        sleep 1
        # the check ticks the client databases of the archive and their templates
        shot auswahl
        focus "$fenster"
        xdotool key Return # "Datenwiederherstellung starten..."
        result_box 600
        focus "$fenster"
        xdotool key Escape
        wait_gone "$fenster" 30 || fail "the restore window stayed"
        ;;
    *)
        echo "werkzeugfenster: sichern or wiederherstellen" >&2
        exit 2
        ;;
esac
