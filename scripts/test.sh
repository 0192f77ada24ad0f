#!/usr/bin/env bash
# The test command: installs what is missing, checks formatting, layering and the conventions
# that give a fact one home (scripts/check-conventions.py), builds the
# test build (AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer; warnings are
# errors), uses the Firebird server on 127.0.0.1:5143 (starting one only when none answers,
# and stopping only that one) and runs ctest, then the ThreadSanitizer test. At the end it
# sums up per test program how many cases ran and how many skipped, and why
# (testing/test-summary.py). With CI set (.ci/run sets it) a skip that the machine could have
# avoided (root, loop devices, FUSE, the server, the print queue, SANE, Xvfb, a package of
# scripts/deps) fails the run; skips for a missing kernel feature stay skips, listed.
# Last, every target is also built with GCC (no sanitizers, tests and benchmarks built, only
# the assembly test run, which is built first and always; warnings are errors), so that a warning only GCC gives fails here and
# not a user's build (VELMARO_GCC_CHECK=0 leaves it out); its configure's link graph shows
# whether every benchmark script's own module list holds what its targets link
# (scripts/check-bench-builds.py). It gets the time left of 80 of the 90 minutes a run may
# take (VELMARO_TIME_BUDGET seconds): with a filled compiler cache it takes minutes, with an
# empty one on two cores more than an hour; cut short, the cache keeps what it compiled and
# the next run goes on from there.
# The compiler cache lives outside the checkout (cmake/ccache-launcher.sh.in).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

status=0
fail() {
    echo "test.sh: $1"
    status=1
}
bash scripts/check-format.sh || fail "formatting check failed"
python3 scripts/check-layers.py || fail "layer check failed"
python3 scripts/check-conventions.py || fail "convention check failed"

build="${VELMARO_TEST_BUILD:-$root/build/test}"
# Clang for the test builds (it parses the Qt headers much faster than GCC); CC and CXX choose
# another compiler.
export CC="${CC:-clang}" CXX="${CXX:-clang++}"
jobs="$(nproc)"
# The sanitizer build and the tests' files take about 8 GB; a disk that runs full shows up late and
# obscurely (a linker dying of SIGBUS), so say early how much room there is.
mkdir -p "$build"
free_kb=$(df -Pk "$build" | awk 'NR == 2 { print $4 }')
echo "test.sh: $((free_kb / 1048576)) GB free for $build"
if [[ $free_kb -lt $((10 * 1048576)) ]]; then
    echo "test.sh: warning: less than 10 GB free; the build may fail for want of disk"
fi
t_build=$SECONDS
bash scripts/build.sh "$build" -DVELMARO_SANITIZE=ON -DVELMARO_TESTS=ON -DVELMARO_BENCH=OFF -DVELMARO_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"

t_build=$((SECONDS - t_build))

if [[ "${VELMARO_GCC_CHECK:-1}" != 0 ]] && ! command -v g++ >/dev/null; then
    gcc_missing=1
fi

ci=0
if [[ -n "${CI:-}" && "${CI:-}" != "false" && "${CI:-}" != "0" ]]; then
    ci=1
fi
# what the tests need of the machine; in CI a missing piece fails the run at once
need() {
    if [[ $ci -eq 1 ]]; then fail "$1 (the CI machine must provide it)"; else echo "test.sh: $1; those tests will skip"; fi
}
if [[ $(id -u) -ne 0 ]]; then
    need "not root: the loop-device, FUSE, mount and print tests"
fi
if [[ -n "${gcc_missing:-}" ]]; then
    need "g++ is missing (scripts/deps): nothing was built with GCC"
fi
for tool in Xvfb xdotool scanimage; do
    command -v "$tool" >/dev/null || need "$tool is missing (scripts/deps)"
done

# the Firebird server for the network tests; one that already runs is left alone
started_server=0
if bash scripts/fb-server.sh status; then
    :
elif [[ $(id -u) -eq 0 ]] && bash scripts/fb-server.sh start; then
    started_server=1
else
    need "no Firebird server"
fi
# the print scheduler with the PDF queue of the print tests; one that already runs is left alone
started_cups=0
if bash scripts/cups-pdf.sh status; then
    :
elif [[ $(id -u) -eq 0 ]] && bash scripts/cups-pdf.sh start && bash scripts/cups-pdf.sh status; then
    started_cups=1
else
    need "no print queue VelmaroPDF"
fi
cleanup() {
    if [[ $started_server -eq 1 ]]; then bash "$root/scripts/fb-server.sh" stop; fi
    if [[ $started_cups -eq 1 ]]; then bash "$root/scripts/cups-pdf.sh" stop || true; fi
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

set +e
t_tests=$SECONDS
# each test program leaves its report of cases in test-reports (cmake/VelmaroModules.cmake)
rm -rf "$build/test-reports" "$build/ctest-junit.xml"
# twice as many tests as cores: many of them spend much of their time waiting (for the
# database server, the display server, a child program), which a core alone would idle away;
# the longest start first (cmake/test-costs.txt)
ctest --test-dir "$build" --output-on-failure -j "$((2 * jobs))" --output-junit "$build/ctest-junit.xml" \
    --test-output-truncation middle | tee "$build/ctest.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || fail "ctest failed"
summary_args=(--junit "$build/ctest-junit.xml" --reports "$build/test-reports")
[[ $ci -eq 0 ]] || summary_args+=(--ci)
python3 testing/test-summary.py "${summary_args[@]}" || fail "the summary of the cases found faults (above)"
echo "test.sh: the ten longest tests"
sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 \1/p' "$build/ctest.log" | sort -rn | head -10 \
    | awk '{printf "  %8.1f s  %s\n", $1, $2}'

t_tests=$((SECONDS - t_tests))

# the tests that run our threads against each other under ThreadSanitizer (a build of its
# own, only those modules)
t_tsan=$SECONDS
bash gui/src/image/tests/run-tsan.sh "${VELMARO_TSAN_BUILD:-$root/build/tsan}" || fail "ThreadSanitizer run failed"
t_tsan=$((SECONDS - t_tsan))

# the second compiler: every target, optimised as the run scripts' build is (the middle end's
# warnings, e.g. -Wstringop-overflow, come only from optimised code; no debug information,
# which no one reads there), built and not run, every failing source shown (-k)
t_gcc=$SECONDS
gcc_left=$((${VELMARO_TIME_BUDGET:-4800} - SECONDS))
if [[ "${VELMARO_GCC_CHECK:-1}" == 0 ]]; then
    echo "test.sh: no build with GCC (VELMARO_GCC_CHECK=0)"
elif [[ -n "${gcc_missing:-}" ]]; then
    :
elif [[ $gcc_left -lt 60 ]]; then
    fail "no time left to build the assembly test with GCC"
else
    gcc_build="${VELMARO_GCC_BUILD:-$root/build/gcc}"
    mkdir -p "$gcc_build"
    gcc_configure=(-DVELMARO_SANITIZE=OFF -DVELMARO_TESTS=ON -DVELMARO_BENCH=ON -DVELMARO_WERROR=ON
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
    # first the assembled program's test, whatever the time: the hooks' register names its slots
    # from their declarations with either compiler, and the program assembled by GCC must leave
    # none of them empty either; a run that cannot build it fails
    CC=gcc CXX=g++ timeout --signal=INT --kill-after=60 "$gcc_left" bash scripts/build.sh "$gcc_build" \
        "${gcc_configure[@]}" --target velmaro_assembly_test 2>&1 | tee "$gcc_build/assembly-build.log"
    if [[ ${PIPESTATUS[0]} -ne 0 ]]; then
        fail "the assembly test could not be built with GCC (above)"
    else
        QT_QPA_PLATFORM=offscreen "$gcc_build/velmaro/app/velmaro_assembly_test" \
            --gtest_output="xml:$gcc_build/assembly-test.xml" || fail "the program built with GCC leaves slots empty (above)"
    fi
    # the configure above wrote the link graph of every target, benchmarks included: every
    # benchmark script's own module list must hold what its targets link
    if [[ -f "$gcc_build/link-graph.txt" ]]; then
        python3 scripts/check-bench-builds.py "$gcc_build/link-graph.txt" || fail "a benchmark's module list lacks a module (above)"
    else
        fail "the configure with GCC wrote no link graph: the benchmarks' module lists are unchecked"
    fi
    # then every other target with the time left
    gcc_left=$((${VELMARO_TIME_BUDGET:-4800} - SECONDS))
    if [[ $gcc_left -lt 60 ]]; then
        echo "test.sh: the rest of the build with GCC left out: the time of the run is up"
    else
        CC=gcc CXX=g++ timeout --signal=INT --kill-after=60 "$gcc_left" bash scripts/build.sh -k "$gcc_build" \
            "${gcc_configure[@]}" 2>&1 | tee "$gcc_build/build.log"
        gcc_status=${PIPESTATUS[0]}
        # a step that failed before the time ran out fails the run all the same
        if grep -q '^FAILED: ' "$gcc_build/build.log"; then
            fail "the build with GCC failed (the steps marked FAILED above)"
        elif [[ $gcc_status -eq 124 || $gcc_status -eq 137 ]]; then
            echo "test.sh: the build with GCC did not finish in the $gcc_left s left of the run; the compiler cache keeps what it compiled, the next run goes on from there"
        elif [[ $gcc_status -ne 0 ]]; then
            fail "the build with GCC failed (above)"
        fi
    fi
fi
t_gcc=$((SECONDS - t_gcc))
echo "test.sh: times: build $t_build s, tests $t_tests s, ThreadSanitizer build and test $t_tsan s, GCC build $t_gcc s"
exit $status
