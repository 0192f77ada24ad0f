#!/bin/sh
# Checks the service's systemd units with systemd-analyze, the program's path replaced by the
# built one. Usage: verify-units.sh UNIT_FOLDER PROGRAM
set -eu
if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "[  SKIPPED ] systemd-analyze is not installed"
    exit 0
fi
work=$(mktemp -d /tmp/halvard-test-units.XXXXXX)
trap 'rm -rf "$work"' EXIT
sed "s|^ExecStart=/usr/sbin/halvard-mountd|ExecStart=$2|" "$1/halvard-mountd.service" > "$work/halvard-mountd.service"
cp "$1/halvard-mountd.socket" "$work/"
grep -q "^ExecStart=$2 " "$work/halvard-mountd.service"
cd "$work"
out=$(systemd-analyze verify --man=no halvard-mountd.socket halvard-mountd.service 2>&1) || { echo "$out"; exit 1; }
# verify warns about unknown or misspelt settings without failing
if [ -n "$out" ]; then
    echo "$out"
    exit 1
fi
echo "units verified"
