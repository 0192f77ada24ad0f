#!/usr/bin/env bash
# Stands in for velmaro-dbtool ($VELMARO_DBTOOL_ECHT) in the tests of the run command.
# "create DATEI ARGUMENTE..." is made by the real tool once per test run and list of
# arguments, then copied: the template lies in the run's temporary folder under the name
# the tools' tests give theirs (a digest of the arguments, of the tool and of the scripts
# beside it), made under the same file lock, so whichever test needs it first makes it for
# all. Every other call, and a create onto a file that exists, goes to the real tool.
set -euo pipefail
export LC_ALL=C
tool="${VELMARO_DBTOOL_ECHT:?VELMARO_DBTOOL_ECHT names the real velmaro-dbtool}"
if [[ "${1:-}" != create || $# -lt 2 || -e "$2" ]]; then
    exec "$tool" "$@"
fi
ziel="$2"
shift 2

# size and modification time in milliseconds, as the tools' tests read them
groesseUndZeit() {
    local s
    s="$(stat -L -c '%s %.9Y' "$1")"
    local zeit="${s#* }"
    printf '%s %s' "${s%% *}" "$((${zeit%.*} * 1000 + 10#${zeit#*.} / 1000000))"
}
summe="$(
    {
        (IFS=$'\n' && printf '%s' "$*")
        groesseUndZeit "$tool"
        for f in "$(dirname "$tool")"/sql/*; do
            [[ -f "$f" ]] || continue
            printf '%s ' "$(basename "$f")"
            groesseUndZeit "$f"
        done
    } | sha256sum | cut -c1-16
)"
ordner="${VELMARO_TEST_TMP:-${TMPDIR:-/tmp}}/velmaro-dbtool-$(id -u)"
mkdir -p "$ordner"
vorlage="$ordner/$summe.fdb"

exec 9>>"$vorlage.lock"
flock 9
if [[ ! -f "$vorlage" ]]; then
    # made under another name: a failed run leaves no half template behind
    neu="$ordner/building-$$.fdb"
    rm -f "$neu"
    "$tool" create "$neu" "$@" || { rm -f "$neu"; exit 1; }
    mv "$neu" "$vorlage"
fi
flock -u 9
cp "$vorlage" "$ziel"
echo "Datenbank $ziel angelegt (Kopie der Vorlage $vorlage)."
