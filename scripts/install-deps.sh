#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the programs need.
# Package lists live in scripts/deps/*.txt (one name per line, '#' comments).
# Does nothing when everything is already installed.
set -euo pipefail
# (the script's folder without dirname: a check with nothing to do starts no process it can spare)
here="${BASH_SOURCE[0]%/*}"
[[ "$here" != "${BASH_SOURCE[0]}" ]] || here=.
here="$(cd "$here" && pwd)"

# Nothing was installed or removed since the last check found everything there, and the lists
# are as they were: nothing to ask dpkg (the check's stamp lies in the build folder)
stamp="$here/../build/.deps-checked-by-install-deps.sh"
current=1
for f in /var/lib/dpkg/status "$here"/deps/*.txt "${BASH_SOURCE[0]}"; do
    [[ -f "$stamp" && "$stamp" -nt "$f" ]] || current=0
done
if [[ $current -eq 1 ]]; then
    exit 0
fi

# the time of the check: a package removed while it runs counts the next time (a checkout that
# cannot be written keeps no stamp; each check its own, so that two at once do not stamp the
# one's finding with the other's time)
checked="$stamp.$$"
{ mkdir -p "$(dirname "$stamp")" && : >"$checked"; } 2>/dev/null || true

mapfile -t wanted < <(cat "$here"/deps/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)

# one query for all of them (one per package took seconds); a package never seen is not listed
declare -A installed=()
while IFS=$'\t' read -r name status; do
    if [[ "$status" == "install ok installed" ]]; then
        installed[$name]=1
    fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
    if [[ -z "${installed[$p]:-}" ]]; then
        missing+=("$p")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    mv -f "$checked" "$stamp" 2>/dev/null || true
    exit 0
fi
rm -f "$checked"

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# The Firebird server package tries to start a service; on machines without a
# service manager that start is refused, which is harmless.
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" || {
    # a refused service start can leave the package half-configured; finish it
    $SUDO dpkg --configure -a || true
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
}
