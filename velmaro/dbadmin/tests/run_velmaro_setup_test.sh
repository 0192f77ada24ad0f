#!/usr/bin/env bash
# The run command sets up what is missing in the program folder at every start and keeps
# what is there. Usage: run_velmaro_setup_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$1"
build="$2"
home="$(mktemp -d "${VELMARO_TEST_TMP:-/tmp}/run-velmaro.XXXXXX")"
trap 'rm -rf "$home"' EXIT
# the build's schema tool makes each kind of database once per test run (the tools' tests
# share the templates); the set-up gets copies of them
echt="$(find "$build/velmaro" -type f -name velmaro-dbtool -perm -u+x 2>/dev/null | head -n 1)"
[[ -n "$echt" ]] || { echo "FAILED: velmaro-dbtool was not built" >&2; exit 1; }
einrichten() {
    VELMARO_NO_BUILD=1 VELMARO_BUILD_DIR="$build" VELMARO_HOME="$home" VELMARO_DBTOOL_ECHT="$echt" \
        VELMARO_DBTOOL="$src/velmaro/dbadmin/tests/dbtool_vorlage.sh" bash "$src/scripts/run-velmaro.sh" --setup-only "$@" >/dev/null
}
fehler() { echo "FAILED: $*" >&2; exit 1; }
wert() { awk -v s="[$1]" -v k="$2=" '{sub(/\r$/,"")} /^\[/{in_=($0==s)} in_ && index($0,k)==1 {print substr($0,length(k)+1)}' "$home/velmaro.ini"; }

# the program wrote a settings file of its own before the first set-up
printf '[ONLINE_UPDATE]\r\nLASTCHECK=07.12.2026\r\n' > "$home/eigen.ini"
cp "$home/eigen.ini" "$home/velmaro.ini"
einrichten
head -c "$(stat -c %s "$home/eigen.ini")" "$home/velmaro.ini" | cmp -s - "$home/eigen.ini" || fehler "the program's own section was changed"
[[ "$(wert 'Database 0' DBName)" == Beispieldaten ]] || fehler "no Database 0 section"
[[ "$(wert 'Database 1' DBName)" == "Meine Firma" ]] || fehler "no Database 1 section"
[[ "$(wert 'Login Settings' ShowLogin)" == true ]] || fehler "no Login Settings"
[[ "$(wert 'ONLINE_UPDATE' LASTCHECK)" == 07.12.2026 ]] || fehler "LASTCHECK lost"
grep -q $'\r$' "$home/velmaro.ini" && ! grep -qv $'\r$' "$home/velmaro.ini" || fehler "line ends mixed"
for f in Datenbanken/Beispieldaten.fdb Datenbanken/MeineFirma.fdb qvc.dll qvint.dll; do
    [[ -s "$home/$f" ]] || fehler "$f missing"
done

# what a user changed stays; what went missing comes back
sed -i 's/^LastUser=admin/LastUser=erika/; s/^DBName=Meine Firma/DBName=Firma Schmidt/' "$home/velmaro.ini"
sed -i '/^Reminder=/d' "$home/velmaro.ini"
echo '; eigene Anpassung' >> "$home/qvc.dll"
rm "$home/qvint.dll" "$home/Datenbanken/MeineFirma.fdb"
einrichten
[[ "$(wert 'Login Settings' LastUser)" == erika ]] || fehler "LastUser overwritten"
[[ "$(wert 'Database 1' DBName)" == "Firma Schmidt" ]] || fehler "DBName overwritten"
[[ "$(wert 'System Configuration' Reminder)" == TRUE ]] || fehler "Reminder not added back"
grep -q 'eigene Anpassung' "$home/qvc.dll" || fehler "qvc.dll overwritten"
[[ -s "$home/qvint.dll" && -s "$home/Datenbanken/MeineFirma.fdb" ]] || fehler "missing files not set up again"
[[ $(grep -ci '^\[Database 1\]' "$home/velmaro.ini") -eq 1 ]] || fehler "Database 1 twice"

# nothing missing: the settings file stays byte for byte
cp "$home/velmaro.ini" "$home/vorher.ini"
einrichten
cmp -s "$home/velmaro.ini" "$home/vorher.ini" || fehler "settings file rewritten though complete"
# the tools the program starts from its folder, installed by the build's install step
for f in savrow pellwick velmaro-dbtool; do
    [[ -x "$home/$f" ]] || fehler "$f not installed into the program folder"
done
[[ -n "$(ls "$home/sql/"*.sql 2>/dev/null)" ]] || fehler "the schema scripts are not beside the schema tool"

# a report template that went missing comes back, in a folder of its own too; one a user
# changed stays
vorlage="$(cd "$home/Reports/0" && find . -type f -name '*.rtm' | head -n 1)"
[[ -n "$vorlage" ]] || fehler "no report templates set up"
rm "$home/Reports/0/$vorlage"
rm -r "$home/Reports/1/$(dirname "$vorlage")"
echo '; eigene Anpassung' >>"$home/Templates/0/$vorlage"
einrichten
[[ -f "$home/Reports/0/$vorlage" && -f "$home/Reports/1/$vorlage" ]] || fehler "a missing template not set up again"
grep -q 'eigene Anpassung' "$home/Templates/0/$vorlage" || fehler "a changed template overwritten"

# another branding replaces the one named, and only that
einrichten --branding 3
[[ "$(wert 'System Configuration' Edition)" == 3 ]] || fehler "--branding 3 not written"
[[ "$(wert 'Login Settings' LastUser)" == erika ]] || fehler "--branding changed other keys"
einrichten --branding 1
[[ "$(wert 'System Configuration' Edition)" == 1 ]] || fehler "--branding 1 not written"
[[ $(grep -ci '^Edition=' "$home/velmaro.ini") -eq 1 ]] || fehler "Edition twice"
grep -q $'\r$' "$home/velmaro.ini" && ! grep -qv $'\r$' "$home/velmaro.ini" || fehler "line ends mixed after --branding"
if VELMARO_NO_BUILD=1 VELMARO_BUILD_DIR="$build" VELMARO_HOME="$home" bash "$src/scripts/run-velmaro.sh" --setup-only \
    --branding 4 >/dev/null 2>&1; then
    fehler "--branding 4 accepted"
fi
echo "run-velmaro set-up: ok"
