# shellcheck shell=bash
# Sourced by the end-to-end scripts: waits until a Qt program driven by keys and clicks has
# handled them, however long a loaded machine takes.

# gui_load PID: sets gui_load_now to the run state and processor time of the threads that
# handle input (the main thread, and the thread that reads the X server's events,
# "QXcbEventQueue"), as "S 1234 S 56"; fails once the process has ended. Worker threads do
# not count: an operation running in the background does not keep a key from being handled.
gui_load() {
    local task stat name f
    gui_load_now=""
    for task in /proc/"$1"/task/*; do
        if [[ "${task##*/}" != "$1" ]]; then
            { read -r name <"$task/comm"; } 2>/dev/null || continue
            [[ "$name" == QXcbEventQueue ]] || continue
        fi
        { read -r stat <"$task/stat"; } 2>/dev/null || continue
        # the fields after the name, which may hold blanks and parentheses itself
        read -r -a f <<<"${stat##*) }"
        gui_load_now+="${f[0]} $((f[11] + f[12])) "
    done
    [[ -n "$gui_load_now" ]]
}

# program_idle PID [QUIET] [LIMIT]: returns once the input threads of the program sleep (none
# running, waiting for its turn or for the disk) and have used no processor time for QUIET
# seconds (default 0.3), or after LIMIT seconds (default 60), or when the program has ended.
# A key or click sent before has then been handled, with all it did in the same go (a dialog
# opened, a list filled). A thread waiting for its turn on a busy machine counts as busy, so
# the load cannot make a slow program look idle.
program_idle() {
    local pid="$1" quiet="${2:-0.3}" limit="${3:-60}" before="" since="" now quiet_us
    local end=$((SECONDS + limit))
    quiet_us="$(awk -v q="$quiet" 'BEGIN { printf "%d", q * 1000000 }')"
    while ((SECONDS < end)); do
        gui_load "$pid" || return 0
        now="${EPOCHREALTIME/./}"
        if [[ "$gui_load_now" == "$before" && " $gui_load_now" != *" R "* && " $gui_load_now" != *" D "* ]]; then
            [[ -n "$since" ]] || since="$now"
            ((now - since < quiet_us)) || return 0
        else
            since=""
        fi
        before="$gui_load_now"
        sleep 0.05
    done
    return 0
}
