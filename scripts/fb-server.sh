#!/usr/bin/env bash
# Starts or stops the Firebird 3 server for the tests on 127.0.0.1 port 5143.
#   scripts/fb-server.sh start   -> waits until the port answers
#   scripts/fb-server.sh stop    -> stops the server this script started (its pid file)
#   scripts/fb-server.sh status  -> exit 0 when the port answers
# The server listens on the loopback address only. Its port switch (-p) would make it listen
# on every address, so it runs from a root folder of its own (/tmp/velmaro-fb-<port>): links
# to the installed server's files and a firebird.conf that is the system's one with the
# address and the port of the tests. VELMARO_FB_PORT names another port (a second server
# beside the shared one).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pidfile.sh"
port="${VELMARO_FB_PORT:-5143}"
pidfile="${VELMARO_FB_PIDFILE:-/tmp/velmaro-fb-$port.pid}"
installed=/usr/lib/x86_64-linux-gnu/firebird/3.0
root="/tmp/velmaro-fb-$port"

port_open() { (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; }

# the server's root folder: the installed files, the settings with loopback and port
make_root() {
    rm -rf "$root"
    mkdir -p "$root"
    local entry
    for entry in "$installed"/*; do
        case "$(basename "$entry")" in
        firebird.conf) ;;
        # the character sets: over a link the engine does not load them ("CHARACTER SET
        # ISO8859_1 is not defined" on an attach with that set), so they are copied
        intl) cp -rL "$entry" "$root/" ;;
        *) ln -s "$entry" "$root/" ;;
        esac
    done
    {
        grep -vE '^[[:space:]]*(RemoteBindAddress|RemoteServicePort|RemoteServiceName)[[:space:]]*=' \
            "$installed/firebird.conf"
        printf '\n# the tests'"'"' server: loopback only, its own port\n'
        printf 'RemoteBindAddress = 127.0.0.1\nRemoteServicePort = %s\n' "$port"
    } >"$root/firebird.conf"
}

case "${1:-}" in
status)
    port_open
    ;;
start)
    if port_open; then
        echo "fb-server: port $port already answers"
        exit 0
    fi
    if [[ ! -x /usr/sbin/firebird || ! -f "$installed/firebird.conf" ]]; then
        echo "fb-server: /usr/sbin/firebird or $installed missing" >&2
        exit 1
    fi
    # the server needs its lock folder; the package creates it, a reboot may not
    mkdir -p /tmp/firebird
    chown firebird:firebird /tmp/firebird 2>/dev/null || true
    make_root
    FIREBIRD="$root" nohup /usr/sbin/firebird >/tmp/velmaro-fb-$port.log 2>&1 &
    echo $! >"$pidfile"
    for _ in $(seq 1 100); do
        if port_open; then
            echo "fb-server: listening on 127.0.0.1:$port"
            exit 0
        fi
        sleep 0.1
    done
    echo "fb-server: server did not open port $port" >&2
    cat /tmp/velmaro-fb-$port.log >&2 || true
    exit 1
    ;;
stop)
    stop_by_pidfile "$pidfile"
    ;;
*)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
