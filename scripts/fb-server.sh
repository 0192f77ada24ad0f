#!/usr/bin/env bash
# Starts or stops the Firebird 3 server for the tests on 127.0.0.1 port 5143.
#   scripts/fb-server.sh start   -> waits until the port answers
#   scripts/fb-server.sh stop    -> stops the server this script started (its pid file)
#   scripts/fb-server.sh status  -> exit 0 when the port answers
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pidfile.sh"
port=5143
pidfile="${VELMARO_FB_PIDFILE:-/tmp/velmaro-fb-$port.pid}"

port_open() { (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; }

case "${1:-}" in
status)
    port_open
    ;;
start)
    if port_open; then
        echo "fb-server: port $port already answers"
        exit 0
    fi
    if [[ ! -x /usr/sbin/firebird ]]; then
        echo "fb-server: /usr/sbin/firebird missing" >&2
        exit 1
    fi
    # the server needs its lock folder; the package creates it, a reboot may not
    mkdir -p /tmp/firebird
    chown firebird:firebird /tmp/firebird 2>/dev/null || true
    nohup /usr/sbin/firebird -p "$port" >/tmp/velmaro-fb-$port.log 2>&1 &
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
