#!/usr/bin/env bash
# Starts the business program velmaro.
#   scripts/run-velmaro.sh                the program, set up and built as needed
#   scripts/run-velmaro.sh --setup-only   sets up the program folder and stops there
#   scripts/run-velmaro.sh --branding N   the program folder in branding N (1 basic, 2 the
#                                         maker's own, the default, 3 the partner firm's)
# Installs the Debian packages that are missing, builds without sanitizers (build/release,
# or $VELMARO_BUILD_DIR), installs the tools beside the program (savrow, pellwick and
# velmaro-dbtool with its scripts: the build's install component "programmordner") and sets
# up in the program folder ($VELMARO_HOME, or run/velmaro in the repository) whatever is
# missing: the layout file qvc.dll, the feature-switch file
# qvint.dll, the sample database ("Database 0") and the firm's own database ("Database 1"),
# both local files opened by the embedded Firebird engine, and the sections and keys of the
# settings file velmaro.ini, and the shipped report templates per client database with the
# designer's sample rows. What is there, also what a user changed, stays as it is.
# Without a display the program runs under xvfb-run.
# VELMARO_NO_BUILD=1 takes the build folder as it is (no package install, no build);
# VELMARO_DBTOOL names another schema tool than the build's velmaro-dbtool.
set -euo pipefail
# (the script's folder without dirname: each process counts in a start with nothing to do)
skripte="${BASH_SOURCE[0]%/*}"
[[ "$skripte" != "${BASH_SOURCE[0]}" ]] || skripte=.
root="$(cd "$skripte/.." && pwd)"
build="${VELMARO_BUILD_DIR:-$root/build/release}"
nurEinrichten=0
branding=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        --setup-only)
            nurEinrichten=1
            shift
            ;;
        --branding)
            branding="${2:-}"
            if [[ ! "$branding" =~ ^[123]$ ]]; then
                echo "run-velmaro: --branding takes 1, 2 or 3" >&2
                exit 2
            fi
            shift 2
            ;;
        *)
            break
            ;;
    esac
done

if [[ "${VELMARO_NO_BUILD:-0}" != 1 ]]; then
    bash "$root/scripts/install-deps.sh"
    bash "$root/scripts/build.sh" "$build" -DVELMARO_TESTS=OFF
fi

program="$build/velmaro/app/velmaro"
if [[ $nurEinrichten -eq 0 && ! -x "$program" ]]; then
    echo "run-velmaro: $program was not built" >&2
    exit 1
fi

home="${VELMARO_HOME:-$root/run/velmaro}"
[[ -d "$home" ]] || mkdir -p "$home"
home="$(cd "$home" && pwd)"
ini="$home/velmaro.ini"

# the tools the program starts from its folder (backup savrow, restore pellwick) and the schema
# tool velmaro-dbtool with its scripts, installed there by the build's install step. The step
# is left out when it would install what is there: it ran from this build folder after the
# folder's last build (no build step has run since, and build.sh found no source changed since
# that build began) and every file it installed is still there.
installiert="$home/.programmordner-installiert"
schonInstalliert() {
    local f
    [[ "${VELMARO_NO_BUILD:-0}" != 1 && -f "$installiert" && -f "$build/.build-begun-by-build.sh" ]] || return 1
    [[ "$installiert" -nt "$build/.build-begun-by-build.sh" && "$installiert" -nt "$build/.ninja_log" ]] || return 1
    {
        read -r f && [[ "$f" == "$build" ]] || return 1
        while read -r f; do
            [[ -z "$f" || -e "$f" ]] || return 1
        done
    } < "$installiert"
}
if [[ -f "$build/cmake_install.cmake" ]] && ! schonInstalliert; then
    rm -f "$installiert"
    cmake --install "$build" --component programmordner --prefix "$home" > /dev/null
    if [[ -f "$build/install_manifest_programmordner.txt" ]]; then
        { printf '%s\n' "$build"; cat "$build/install_manifest_programmordner.txt"; echo; } > "$installiert"
    fi
fi
# the schema tool that makes the databases ($VELMARO_DBTOOL, else the one in the program folder)
dbtool="${VELMARO_DBTOOL:-}"
if [[ -z "$dbtool" && -x "$home/velmaro-dbtool" ]]; then
    dbtool="$home/velmaro-dbtool"
fi

# the chart-of-accounts files that a schema update of an older database imports
if [[ -d "$build/velmaro/app/SKR" && ! -d "$home/SKR" ]]; then
    cp -r "$build/velmaro/app/SKR" "$home/SKR"
fi

[[ -d "$home/Datenbanken" && -d "$home/Settings" ]] || mkdir -p "$home/Datenbanken" "$home/Settings"
beispiel="$home/Datenbanken/Beispieldaten.fdb"
firma="$home/Datenbanken/MeineFirma.fdb"

# What the settings file holds, read by the shell itself (a process costs more than the file's
# few lines): whether it has database sections (they come only into a file that has none; the
# other keys are added where missing), the numbers of the client databases it names, each once,
# the keys there by section (in lower case) and the values of the branding's key.
declare -A schluessel=()
einstellungenLesen() {
    local zeile n abschnitt="" k
    datenbankAbschnitte=1
    datenbankNummern=()
    schluessel=()
    editionen=()
    [[ -f "$ini" ]] || return 0
    shopt -s nocasematch
    while IFS= read -r zeile || [[ -n "$zeile" ]]; do
        zeile="${zeile%$'\r'}"
        [[ "$zeile" =~ ^[[:space:]]*\[Database\ [0-9]\] ]] && datenbankAbschnitte=0
        if [[ "$zeile" =~ ^[[:space:]]*\[Database\ ([0-9]+)\][[:space:]]*$ ]]; then
            n=$((10#${BASH_REMATCH[1]}))
            [[ " ${datenbankNummern[*]} " == *" $n "* ]] || datenbankNummern+=("$n")
        fi
        if [[ "$zeile" =~ ^[[:space:]]*\[(.*)\][[:space:]]*$ ]]; then
            abschnitt="${BASH_REMATCH[1],,}"
        elif [[ "$zeile" == *=* ]]; then
            k="${zeile%%=*}"
            k="${k#"${k%%[![:space:]]*}"}"
            k="${k%"${k##*[![:space:]]}"}"
            schluessel["$abschnitt"$'\t'"${k,,}"]=1
            [[ "$abschnitt" == "system configuration" && "${k,,}" == edition ]] && editionen+=("${zeile#*=}")
        fi
    done <"$ini"
    shopt -u nocasematch
}
einstellungenLesen

# a sample or firm database is created when missing and named by the settings
for db in "$beispiel" "$firma"; do
    [[ -f "$db" ]] && continue
    if [[ $datenbankAbschnitte -eq 0 ]] && ! grep -qF "$db" "$ini"; then
        continue
    fi
    if [[ -z "$dbtool" ]]; then
        echo "run-velmaro: velmaro-dbtool was not built" >&2
        exit 1
    fi
    echo "run-velmaro: creating $db"
    art=--user
    [[ "$db" == "$beispiel" ]] && art=--sample
    # the tool finds its scripts beside its own executable
    env -u VELMARO_HOME "$dbtool" create "$db" "$art"
done

if [[ ! -f "$home/qvc.dll" ]]; then
    cat > "$home/qvc.dll" <<'INI'
[LAYOUT]
APPNAME_LONG=Velmaro Business Software
APPNAME_SHORT=Velmaro
INI
fi
if [[ ! -f "$home/qvint.dll" ]]; then
    cat > "$home/qvint.dll" <<'INI'
[FUNKTIONSBEREICHE]
FUNKTIONSBEREICH_EVENTS=1
FUNKTIONSBEREICH_GRIDMODE_BUFFERCOUNT=0
INI
fi

# what the settings file needs: section, key and value
soll=(
    "System Configuration" DatabaseUser SYSDBA
    "System Configuration" Reminder TRUE
    "Database Server" ProgramUser SYSDBA
    "Login Settings" ShowLogin true
    "Login Settings" LastDatabase Beispieldaten
    "Login Settings" LastUser admin
)
if [[ $datenbankAbschnitte -eq 1 ]]; then
    soll+=(
        "Database 0" DBName Beispieldaten
        "Database 0" ServerIP localhost
        "Database 0" ServerType LOCAL
        "Database 0" DatabasePath "$beispiel"
        "Database 1" DBName "Meine Firma"
        "Database 1" ServerIP localhost
        "Database 1" ServerType LOCAL
        "Database 1" DatabasePath "$firma"
    )
fi
# nothing to complete: every key there, and the branding asked for the one key that names it
vollstaendig=1
for ((i = 0; i < ${#soll[@]}; i += 3)); do
    [[ -n "${schluessel["${soll[i],,}"$'\t'"${soll[i + 1],,}"]:-}" ]] || vollstaendig=0
done
if [[ -n "$branding" && ( ${#editionen[@]} -ne 1 || "${editionen[0]:-}" != "$branding" ) ]]; then
    vollstaendig=0
fi
if [[ $vollstaendig -eq 0 ]]; then
    printf '%s\t%s\t%s\n' "${soll[@]}" > "$ini.soll"
    [[ -f "$ini" ]] || : > "$ini"
    # Adds each missing key at the end of its section and each missing section at the end of the
    # file; lines already there are copied unchanged. Sections and keys compare without regard to
    # case; the file keeps its line ends.
    awk -F '\t' '
        function flush(s,   i, n) {
            for (i = 1; i <= count; ++i)
                if (sec[i] == s && !(s SUBSEP key[i] in have)) {
                    printf "%s=%s%s", keyText[i], val[i], eol
                    have[s SUBSEP key[i]] = 1
                    wrote = 1
                }
            printf "%s", blanks
            blanks = ""
        }
        NR == FNR { ++count; sec[count] = tolower($1); secText[count] = $1; keyText[count] = $2; key[count] = tolower($2); val[count] = $3; next }
        FNR == 1 { eol = ($0 ~ /\r$/) ? "\r\n" : "\n" }
        {
            line = $0
            sub(/\r$/, "", line)
            if (line ~ /^[[:space:]]*\[.*\][[:space:]]*$/) {
                flush(current)
                current = line
                sub(/^[[:space:]]*\[/, "", current)
                sub(/\][[:space:]]*$/, "", current)
                current = tolower(current)
                seen[current] = 1
                print $0
                wrote = 1
                next
            }
            if (line ~ /^[[:space:]]*$/) {
                blanks = blanks $0 "\n"
                next
            }
            printf "%s", blanks
            blanks = ""
            wrote = 1
            if (index(line, "=") > 0) {
                k = substr(line, 1, index(line, "=") - 1)
                gsub(/^[[:space:]]+|[[:space:]]+$/, "", k)
                have[current SUBSEP tolower(k)] = 1
            }
            print $0
        }
        END {
            if (eol == "") eol = "\n"
            flush(current)
            for (i = 1; i <= count; ++i)
                if (!(sec[i] in seen)) {
                    if (wrote) printf "%s", eol
                    printf "[%s]%s", secText[i], eol
                    seen[sec[i]] = 1
                    wrote = 1
                    flush(sec[i])
                }
        }
    ' "$ini.soll" "$ini" > "$ini.neu"
    rm -f "$ini.soll"
    # the branding asked for replaces the one the settings file names
    if [[ -n "$branding" ]]; then
        awk -v edition="$branding" '
            FNR == 1 { eol = ($0 ~ /\r$/) ? "\r" : "" }
            {
                line = $0
                sub(/\r$/, "", line)
                if (line ~ /^[[:space:]]*$/) { blanks = blanks $0 "\n"; next }
                if (line ~ /^[[:space:]]*\[.*\][[:space:]]*$/) {
                    if (inSys && !done) { print "Edition=" edition eol; done = 1 }
                    inSys = tolower(line) ~ /^[[:space:]]*\[system configuration\]/
                } else if (inSys && tolower(line) ~ /^[[:space:]]*edition[[:space:]]*=/) {
                    printf "%s", blanks
                    blanks = ""
                    if (!done) print "Edition=" edition eol
                    done = 1
                    next
                }
                printf "%s", blanks
                blanks = ""
                print $0
            }
            END { if (inSys && !done) print "Edition=" edition eol; printf "%s", blanks }
        ' "$ini.neu" > "$ini.branding"
        mv "$ini.branding" "$ini.neu"
    fi
    if cmp -s "$ini.neu" "$ini"; then
        rm -f "$ini.neu"
    else
        echo "run-velmaro: completing the settings file $ini"
        mv "$ini.neu" "$ini"
    fi
    einstellungenLesen
fi

# the shipped report templates of every client database the settings name, as master copies
# ("Templates/<n>") and as the client's own templates ("Reports/<n>"); files already there,
# also those a user changed, stay as they are
# (copied only into a folder that lacks one of them: the shell looks first, cp costs a process)
vollstaendigIn() { # vollstaendigIn QUELLE ZIEL: every file and folder of QUELLE is in ZIEL
    local f
    [[ -d "$2" ]] || return 1
    shopt -s globstar dotglob nullglob
    for f in "$1"/**; do
        if [[ ! -e "$2/${f#"$1"/}" ]]; then
            shopt -u globstar dotglob nullglob
            return 1
        fi
    done
    shopt -u globstar dotglob nullglob
}
kopieren() { # kopieren QUELLE ZIEL: what ZIEL lacks of QUELLE
    if ! vollstaendigIn "$1" "$2"; then
        mkdir -p "$2"
        cp -rn "$1/." "$2/"
    fi
}
if [[ -d "$build/velmaro/app/templates/0" ]]; then
    for n in "${datenbankNummern[@]}"; do
        for ziel in "$home/Templates/$n" "$home/Reports/$n"; do
            kopieren "$build/velmaro/app/templates/0" "$ziel"
        done
    done
fi
# the sample rows the template designer window shows the templates with
if [[ -d "$build/velmaro/app/templates/Samples" ]]; then
    kopieren "$build/velmaro/app/templates/Samples" "$home/Samples"
fi

# the web shop connection's mapping file; a mapping the user has adapted stays
if [[ ! -f "$home/WebShop/Config/XMLVelmaroZuordnung.txt" ]]; then
    mkdir -p "$home/WebShop/Config"
    cp "$root/velmaro/interchange/webshop/XMLVelmaroZuordnung.txt" "$home/WebShop/Config/"
fi

[[ $nurEinrichten -eq 1 ]] && exit 0

export VELMARO_HOME="$home"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "run-velmaro: no display; running under xvfb-run"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
fi
exec "$program" "$@"
