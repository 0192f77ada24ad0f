#!/usr/bin/env bash
# Starts the business program velmaro.
#   scripts/run-velmaro.sh
# Installs the Debian packages that are missing, builds without sanitizers (build/release,
# or $VELMARO_BUILD_DIR) and, on first use, sets up the program folder ($VELMARO_HOME, or
# run/velmaro in the repository): the settings file velmaro.ini, the layout file qvc.dll,
# the feature-switch file qvint.dll, the sample database ("Database 0") and the firm's own
# database ("Database 1"), both local files opened by the embedded Firebird engine.
# Without a display the program runs under xvfb-run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMARO_BUILD_DIR:-$root/build/release}"

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build" -DVELMARO_TESTS=OFF

program="$build/velmaro/app/velmaro"
dbtool="$(find "$build/velmaro" -type f -name velmaro-dbtool -perm -u+x | head -n 1)"
if [[ ! -x "$program" ]]; then
    echo "run-velmaro: $program was not built" >&2
    exit 1
fi

home="${VELMARO_HOME:-$root/run/velmaro}"
mkdir -p "$home"
home="$(cd "$home" && pwd)"
ini="$home/velmaro.ini"

# the chart-of-accounts files that a schema update of an older database imports
if [[ -d "$build/velmaro/app/SKR" && ! -d "$home/SKR" ]]; then
    cp -r "$build/velmaro/app/SKR" "$home/SKR"
fi

if [[ ! -f "$ini" ]]; then
    if [[ -z "$dbtool" ]]; then
        echo "run-velmaro: velmaro-dbtool was not built" >&2
        exit 1
    fi
    echo "run-velmaro: setting up the program folder $home"
    mkdir -p "$home/Datenbanken" "$home/Settings"
    beispiel="$home/Datenbanken/Beispieldaten.fdb"
    firma="$home/Datenbanken/MeineFirma.fdb"
    # the tool finds its scripts beside its own executable
    [[ -f "$beispiel" ]] || env -u VELMARO_HOME "$dbtool" create "$beispiel" --sample
    [[ -f "$firma" ]] || env -u VELMARO_HOME "$dbtool" create "$firma" --user

    cat > "$home/qvc.dll" <<'INI'
[LAYOUT]
APPNAME_LONG=Velmaro Business Software
APPNAME_SHORT=Velmaro
INI
    cat > "$home/qvint.dll" <<'INI'
[FUNKTIONSBEREICHE]
FUNKTIONSBEREICH_EVENTS=1
FUNKTIONSBEREICH_GRIDMODE_BUFFERCOUNT=0
INI
    # written last: its presence marks a finished set-up
    cat > "$ini.neu" <<INI
[System Configuration]
DatabaseUser=SYSDBA
Reminder=TRUE

[Database Server]
ProgramUser=SYSDBA

[Login Settings]
ShowLogin=true
LastDatabase=Beispieldaten
LastUser=admin

[Database 0]
DBName=Beispieldaten
ServerIP=localhost
ServerType=LOCAL
DatabasePath=$beispiel

[Database 1]
DBName=Meine Firma
ServerIP=localhost
ServerType=LOCAL
DatabasePath=$firma
INI
    mv "$ini.neu" "$ini"
fi

export VELMARO_HOME="$home"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "run-velmaro: no display; running under xvfb-run"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
fi
exec "$program" "$@"
