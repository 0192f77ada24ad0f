#!/usr/bin/env bash
# Starts or stops the print scheduler for the tests with the PDF queue "VelmaroPDF"
# (cups-pdf: every job becomes a PDF file in the folder its configuration names).
#   scripts/cups-pdf.sh start   -> a scheduler runs (started when none does) and the queue exists
#   scripts/cups-pdf.sh stop    -> stops the scheduler this script started (its pid file)
#   scripts/cups-pdf.sh status  -> exit 0 when the queue accepts jobs
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pidfile.sh"
queue=VelmaroPDF
pidfile="${VELMARO_CUPS_PIDFILE:-/tmp/velmaro-cupsd.pid}"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd

scheduler_runs() { lpstat -r 2>/dev/null | grep -q "is running"; }
queue_ready() { lpstat -a "$queue" 2>/dev/null | grep -q "accepting"; }

case "${1:-}" in
status)
    queue_ready
    ;;
start)
    if ! command -v cupsd >/dev/null || [[ ! -f "$ppd" ]]; then
        echo "cups-pdf: cupsd or the cups-pdf driver missing; print tests skip" >&2
        exit 0
    fi
    if ! scheduler_runs; then
        nohup cupsd -f >/tmp/velmaro-cupsd.log 2>&1 &
        echo $! >"$pidfile"
        for _ in $(seq 1 100); do
            scheduler_runs && break
            sleep 0.1
        done
    fi
    if ! scheduler_runs; then
        echo "cups-pdf: the scheduler did not start; print tests skip" >&2
        cat /tmp/velmaro-cupsd.log >&2 || true
        exit 0
    fi
    queue_ready || lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" 2>/dev/null
    # the default printer of the print dialog
    lpadmin -d "$queue" 2>/dev/null || true
    queue_ready && echo "cups-pdf: queue $queue ready" || echo "cups-pdf: queue $queue not ready; print tests skip" >&2
    ;;
stop)
    stop_by_pidfile "$pidfile"
    ;;
*)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
