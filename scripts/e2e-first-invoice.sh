#!/usr/bin/env bash
# The first invoice, the way a user writes it, driven under Xvfb with xdotool only (keys and
# clicks, no SQL, no test hooks): log in as admin/admin to "Beispieldaten", create the
# customer "Prüfer Gerätebau GmbH" (Lindenweg 7, 04109 Leipzig) from the customer list,
# write an invoice for it with 100 x SCH-M6 and 2 x MONT-H, OK; open it again from the
# invoice list and issue it into the PDF file $VELMARO_HOME/e2e/rechnung.pdf ("PDF-Export").
# Afterwards the database is read with isql-fb and the PDF with pdftotext.
#   scripts/e2e-first-invoice.sh [--fresh]
# The program folder is $VELMARO_HOME (default run/velmaro, as scripts/run-velmaro.sh, which
# sets it up); with --fresh it is removed first and set up anew (the test command's run).
# VELMARO_BUILD_DIR names a build holding velmaro and velmaro-dbtool (then nothing is
# built). A screenshot per step stays in $VELMARO_HOME/e2e/. Without a display an Xvfb of
# its own is started. Exits 77 (skipped) when a display or reading tool is missing.
# The clicks go to the places the windows take on a 1280x1024 screen without a window
# manager (the main window at 0,0 in 1024x768).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/e2e-idle.sh
source "$root/scripts/e2e-idle.sh"
fresh=0
if [[ "${1:-}" == --fresh ]]; then
    fresh=1
elif [[ $# -gt 0 ]]; then
    echo "usage: $0 [--fresh]" >&2
    exit 2
fi

for tool in xdotool xwininfo xprop import isql-fb pdftotext; do
    if ! command -v "$tool" >/dev/null; then
        echo "e2e-first-invoice: $tool is missing; skipped"
        exit 77
    fi
done
if [[ -z "${DISPLAY:-}" ]] && ! command -v Xvfb >/dev/null; then
    echo "e2e-first-invoice: no display and no Xvfb; skipped"
    exit 77
fi

build="${VELMARO_BUILD_DIR:-$root/build/release}"
if [[ -n "${VELMARO_BUILD_DIR:-}" ]]; then
    export VELMARO_NO_BUILD=1
fi
export VELMARO_HOME="${VELMARO_HOME:-$root/run/velmaro}"
if [[ $fresh -eq 1 ]]; then
    rm -rf "$VELMARO_HOME"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
bash "$root/scripts/run-velmaro.sh" --setup-only
home="$(cd "$VELMARO_HOME" && pwd)"
program="$build/velmaro/app/velmaro"
[[ -x "$program" ]] || {
    echo "e2e-first-invoice: $program was not built" >&2
    exit 1
}
datenbank="$home/Datenbanken/Beispieldaten.fdb"
out="$home/e2e"
mkdir -p "$out"
rm -f "$out"/*.png "$out/rechnung.pdf"

xvfb_pid=""
program_pid=""
program_status=""
# a termination request ends the program as the session's end does; one that has not ended
# after a minute is killed. Its exit status stays in program_status (a sanitizer build
# reports a leak or a fault with a status of its own).
stop_program() {
    [[ -n "$program_pid" ]] || return 0
    kill -TERM "$program_pid" 2>/dev/null || true
    for _ in $(seq 300); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -KILL "$program_pid" 2>/dev/null || true
    program_status=0
    wait "$program_pid" 2>/dev/null || program_status=$?
    program_pid=""
}
cleanup() {
    local status=$?
    stop_program
    if [[ -n "$xvfb_pid" ]]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    exit "$status"
}
trap cleanup EXIT

schritt=0
shot() {
    schritt=$((schritt + 1))
    import -window root "$out/$(printf '%02d' "$schritt")-$1.png"
}
fail() {
    echo "e2e-first-invoice: $*" >&2
    shot fehler || true
    # what a reader of the test log needs to see where it stopped
    echo "e2e-first-invoice: visible windows:" >&2
    xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do
        echo "  $w $(xdotool getwindowname "$w" 2>/dev/null || true)" >&2
    done
    echo "e2e-first-invoice: the end of $out/program.log:" >&2
    tail -n 30 "$out/program.log" >&2 || true
    exit 1
}

if [[ -z "${DISPLAY:-}" ]]; then
    displayfile="$out/.display"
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
    DISPLAY=":$(head -n1 "$displayfile")"
    export DISPLAY
    rm -f "$displayfile"
    # a German keyboard where the server takes the map: xdotool then finds ä, ö, ü on keys of
    # their own (type_text copes without them)
    setxkbmap -display "$DISPLAY" de >/dev/null 2>&1 || true
fi
export QT_QPA_PLATFORM=xcb

# ---- windows, keys and clicks

# the id of the first visible window whose name matches, within $2 seconds (default 20)
wait_window() {
    local pattern="$1" limit="${2:-20}" id
    for ((i = 0; i < limit * 5; i++)); do
        id="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)"
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
wait_gone() {
    local pattern="$1" limit="${2:-20}"
    for ((i = 0; i < limit * 5; i++)); do
        xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    return 1
}
# until the program has handled the clicks and keys sent so far and then stayed idle for $1
# seconds (default 0.3), at most a minute (scripts/e2e-idle.sh): on a loaded machine a click
# or key takes longer to be handled than any pause. The longer quiet times are for windows
# that finish their set-up on a timer after they show.
settle() {
    program_idle "$program_pid" "${1:-0.3}" 60
}
# the number of the program's open menus: visible popup (override-redirect) windows that
# are no tooltips
menus_open() {
    local id info n=0
    for id in $(xdotool search --onlyvisible --classname '^velmaro$' 2>/dev/null); do
        info="$(xwininfo -id "$id" 2>/dev/null || true)"
        [[ "$info" == *"Override Redirect State: yes"* ]] || continue
        info="$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null || true)"
        [[ "$info" == *_NET_WM_WINDOW_TYPE_TOOLTIP* ]] || n=$((n + 1))
    done
    echo "$n"
}
# until $1 menus of the program are open (at most 30 seconds)
wait_menus() {
    for ((i = 0; i < 300; i++)); do
        if [[ "$(menus_open)" -ge "$1" ]]; then
            settle
            return 0
        fi
        sleep 0.1
    done
    return 1
}
# without a window manager a window takes the keyboard only when given the focus
focus() {
    xdotool windowfocus --sync "$1"
    settle 0.3
}
click() {
    xdotool mousemove "$1" "$2" click 1
    settle "${3:-0.5}"
}
# A letter that the keyboard map lacks (ä, ö, ü where setxkbmap cannot change the map) is
# typed on a spare key that xdotool binds for it and unbinds after the key's delay. The
# program reads the binding only when it gets to the event, so a program slow to read its
# input (a loaded machine) would find the key unbound and lose the letter: such letters get a
# delay of two seconds.
type_text() {
    local LC_ALL=C.UTF-8
    local text="$1" run="" c i
    for ((i = 0; i < ${#text}; i++)); do
        c="${text:i:1}"
        if [[ "$c" == [[:ascii:]] ]]; then
            run+="$c"
            continue
        fi
        if [[ -n "$run" ]]; then
            xdotool type --delay 40 "$run"
            run=""
        fi
        xdotool type --delay 2000 "$c"
    done
    if [[ -n "$run" ]]; then
        xdotool type --delay 40 "$run"
    fi
}
# a cell of the line editor: the first key opens its editor with the old text, which the
# new one replaces
cell() {
    click "$1" "$2"
    xdotool type "9"
    settle 0.6
    xdotool key ctrl+a
    settle 0.3
    type_text "$3"
    settle 0.4
    xdotool key Return
    settle 1.2
}

# the window's button $2 pixels left of its right edge and $3 above its bottom
click_from_corner() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    click $((X + WIDTH - $2)) $((Y + HEIGHT - $3)) "${4:-0.5}"
}
# an invoice whose articles fall below their minimum stock asks whether to propose purchase
# orders for them; not with this invoice ("Nein")
no_purchase_suggestions() {
    local frage
    if frage="$(wait_window 'Bestellvorschläge erzeugen' 8)"; then
        shot bestellvorschlaege
        click_from_corner "$frage" 51 23 1
        wait_gone 'Bestellvorschläge erzeugen' 10 || fail "the question about purchase suggestions stayed open"
    fi
}

# ---- log in

"$program" >"$out/program.log" 2>&1 &
program_pid=$!
anmeldung="$(wait_window 'Anmeldung' 120)" || fail "the login window did not appear"
settle 1
focus "$anmeldung"
# the user "admin" is preset; the password field has the focus, "Beispieldaten" is chosen
shot anmeldung
type_text admin
xdotool key Return
main="$(wait_window 'Edition 2007' 120)" || fail "the main window did not appear"
# a new client database greets with the setup assistant, which is left for later
if assistent="$(wait_window 'Einrichtungs-Assistent' 10)"; then
    shot einrichtungsassistent
    focus "$assistent"
    xdotool key Escape
    wait_gone 'Einrichtungs-Assistent' 10 || fail "the setup assistant stayed open"
fi
settle 1
shot hauptfenster

# ---- the customer

# the side bar: its group "Stammdaten" (the menu bar changes with the page the program
# reopens), then "Kunden"
focus "$main"
click 80 106 1
click 80 140 3
shot kundenliste
click 663 737 3 # "Neu..."
kunde="$(wait_window 'Kunde bearbeiten' 20)" || fail "the customer window did not open"
focus "$kunde"
type_text "Prüfer Gerätebau GmbH" # "Firmenname:" has the focus
click 345 258 0.3 # "Straße:"
type_text "Lindenweg 7"
click 254 310 0.3 # "PLZ"
type_text "04109"
click 381 310 0.3 # "Ort"
type_text "Leipzig"
settle 0.5
shot kunde-erfasst
click 758 633 2 # "OK"
wait_gone 'Kunde bearbeiten' 20 || fail "the customer window stayed open"
shot kundenliste-neuer-kunde

# ---- the invoice: "Weitere Funktionen..." > "Neuer Vorgang für: ..." > "Rechnung"

focus "$main"
click 949 737 1
wait_menus 1 || fail "the menu of \"Weitere Funktionen...\" did not open"
xdotool mousemove 980 939
wait_menus 2 || fail "the menu \"Neuer Vorgang für:\" did not open"
# into the submenu (it opens to the left, its first row beside "Neuer Vorgang für:") along
# that item's row, then down inside it to "Rechnung", each move once the last one is handled,
# and the click while the submenu is still open. The pointer never rests on another item of
# the first menu: there the submenu closes after a delay, which a loaded machine lets run out
# while the script waits for the program to be idle.
xdotool mousemove 760 939
settle
wait_menus 2 || fail "the menu \"Neuer Vorgang für:\" closed when the pointer went into it"
xdotool mousemove 760 983
settle 0.5
wait_menus 2 || fail "the menu \"Neuer Vorgang für:\" closed on the way to \"Rechnung\""
xdotool click 1
editor="$(wait_window 'Rechnungen erfassen' 120)" || fail "the invoice editor did not open"
settle 2
shot neue-rechnung
focus "$editor"
click 360 608 3 # "Hier klicken um Artikel einzugeben"
positionen="$(wait_window 'Positionen bearbeiten' 20)" || fail "the line editor did not open"
xdotool windowmove "$positionen" 0 60
settle 0.5
focus "$positionen"
cell 143 117 "SCH-M6" # line 1, "Artikel-Nr."
cell 143 132 "MONT-H" # line 2
cell 68 117 "100" # line 1, "Menge"
cell 68 132 "2"
# taking an article opened a third line for the next one: it goes again
click 28 146
xdotool key ctrl+Delete
frage="$(wait_window 'Löschbestätigung' 10)" || fail "deleting the empty line asked nothing"
focus "$frage"
xdotool key Return
settle 1
shot positionen
click_from_corner "$positionen" 55 23 2 # "Schließen", wherever the window's width puts it
wait_gone 'Positionen bearbeiten' 10 || fail "the line editor stayed open"
shot rechnung-erfasst
focus "$editor"
click 828 701 3 # "OK"
no_purchase_suggestions
wait_gone 'Rechnungen erfassen' 20 || fail "the invoice editor stayed open"

# ---- issue it into the PDF file: "Rechnungen", the new invoice on top

focus "$main"
click 80 398 1 # the side bar's group "Verkauf" below the open "Stammdaten"
click 80 430 3 # "Rechnungen"
shot rechnungsliste
click 600 177 0.5 # the newest invoice
click 732 734 3 # "Bearbeiten..."
editor="$(wait_window 'Rechnungen erfassen' 30)" || fail "the invoice did not open again"
settle 2
focus "$editor"
click 934 214 2 # "PDF-Export"
datei="$(wait_window 'PDF-Datei speichern' 20)" || fail "the PDF file dialog did not open"
focus "$datei"
xdotool key ctrl+a
type_text "$out/rechnung.pdf"
# The name field completes the path with a list of the folder's entries, which opens once the
# program has read the folder (late on a loaded machine) and then takes the Return itself: an
# open list is closed first (Escape goes to it alone), and while the dialog is still there
# after its Return was handled, the same again.
for ((versuch = 0; versuch < 4; versuch++)); do
    settle 0.5
    if [[ "$(menus_open)" -gt 0 ]]; then
        xdotool key Escape
        settle 0.5
    fi
    xdotool key Return
    settle 0.5
    xdotool search --onlyvisible --name 'PDF-Datei speichern' >/dev/null 2>&1 || break
done
wait_gone 'PDF-Datei speichern' 20 || fail "the PDF file dialog stayed open"
for ((i = 0; i < 300; i++)); do
    [[ -s "$out/rechnung.pdf" ]] && break
    sleep 0.2
done
settle 2
shot rechnung-ausgegeben
focus "$editor"
click 828 701 3 # "OK"
no_purchase_suggestions
wait_gone 'Rechnungen erfassen' 20 || fail "the invoice editor stayed open"
shot ende
stop_program
[[ "$program_status" == 0 ]] || fail "the program ended with status $program_status ($out/program.log)"

# ---- what the program wrote

[[ -s "$out/rechnung.pdf" ]] || fail "no PDF file $out/rechnung.pdf"
sql() {
    isql-fb -ch UTF8 -u SYSDBA -q "$datenbank" <<<"set heading off; $1" | sed '/^[[:space:]]*$/d; s/^[[:space:]]*//; s/[[:space:]]*$//'
}
kunde_id="$(sql "select max(ID) from BAS_CUSTOMERS where NAME1 = 'Prüfer Gerätebau GmbH' and STREET = 'Lindenweg 7' and ZIPCODE = '04109' and CITY = 'Leipzig';")"
[[ "$kunde_id" =~ ^[0-9]+$ ]] || fail "the customer is not in the database"
rechnung="$(sql "select max(ID) from MOV_INVOICES where CUSTID = $kunde_id;")"
[[ "$rechnung" =~ ^[0-9]+$ ]] || fail "no invoice of the customer"
[[ "$(sql "select count(*) from MOV_INVOICES where CUSTID = $kunde_id;")" == 1 ]] || fail "more than one invoice of the customer"
kopf="$(sql "select TOTALGROSS || ' ' || LOCKED from MOV_INVOICES where ID = $rechnung;")"
[[ "$kopf" == "143.99 10" ]] || fail "the invoice has TOTALGROSS and LOCKED \"$kopf\", not \"143.99 10\""
zeilen="$(sql "select a.ARTNO || ':' || cast(p.INPUTAMOUNT as numeric(18,2)) from MOV_INVOICES_POSITIONS p left join BAS_ARTICLES a on a.ID = p.ARTID where p.INVID = $rechnung order by p.POSID;" | paste -sd' ')"
[[ "$zeilen" == "SCH-M6:100.00 MONT-H:2.00" ]] || fail "the invoice lines are \"$zeilen\""
text="$(pdftotext "$out/rechnung.pdf" -)"
grep -qF "Prüfer Gerätebau GmbH" <<<"$text" || fail "the PDF does not show the customer's name"
grep -qF "143,99" <<<"$text" || fail "the PDF does not show 143,99"
echo "e2e-first-invoice: customer $kunde_id, invoice $rechnung (143.99, LOCKED 10, SCH-M6 and MONT-H), $out/rechnung.pdf"
