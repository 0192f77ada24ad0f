# Sourced by the scripts that start a service of their own for the tests and remember it in a
# pid file.

# stop_by_pidfile FILE: ends the process named in FILE (five seconds to go, then killed) and
# removes FILE; nothing when there is no FILE
stop_by_pidfile() {
    local file="$1" pid
    [[ -f "$file" ]] || return 0
    pid="$(cat "$file")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$file"
}
