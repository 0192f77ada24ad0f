#!/usr/bin/env bash
# The test command: installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer), starts a Firebird server on 127.0.0.1:5143 and runs ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

build="${VELMARO_TEST_BUILD:-$root/build/test}"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
bash scripts/build.sh "$build" -DVELMARO_SANITIZE=ON -DVELMARO_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"

# the Firebird server for the network tests
started_server=0
if [[ $(id -u) -eq 0 ]]; then
    bash scripts/fb-server.sh start && started_server=1 || echo "test.sh: no Firebird server; network tests will skip"
fi
cleanup() {
    if [[ $started_server -eq 1 ]]; then bash "$root/scripts/fb-server.sh" stop; fi
}
trap cleanup EXIT

if [[ -r /etc/firebird/3.0/SYSDBA.password ]]; then
    # shellcheck disable=SC1091
    pw="$(. /etc/firebird/3.0/SYSDBA.password && echo "${ISC_PASSWORD:-}")"
    export VELMARO_FB_SERVER="127.0.0.1/5143"
    export VELMARO_FB_USER="SYSDBA"
    export VELMARO_FB_PASSWORD="$pw"
fi

export VELMARO_TEST_TMP="${VELMARO_TEST_TMP:-$build/tmp}"
rm -rf "$VELMARO_TEST_TMP"
mkdir -p "$VELMARO_TEST_TMP"
chmod 0777 "$VELMARO_TEST_TMP"

jobs="$(nproc)"
set +e
# the block queue and pipeline under ThreadSanitizer (a build of its own)
tsan_status=0
bash gui/src/image/tests/run-tsan.sh "${VELMARO_TSAN_BUILD:-$root/build/tsan}" || tsan_status=$?
if [[ $tsan_status -ne 0 ]]; then
    echo "test.sh: ThreadSanitizer run failed ($tsan_status)"
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs"
status=$?
set -e
if [[ $status -eq 0 && $tsan_status -ne 0 ]]; then
    status=$tsan_status
fi
exit $status
