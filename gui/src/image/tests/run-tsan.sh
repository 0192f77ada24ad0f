#!/usr/bin/env bash
# Builds the tests that run our threads against each other with ThreadSanitizer in
# build/tsan and runs them through ctest (with the environment their registration gives):
# the block queue's marks and wake-ups, 100,000 numbered entries moved through a
# three-thread pipeline in order, and the stages' own tests; the engine's incremental
# images and measurement (six and four stages with the compare stage), conversion and
# merge, drive copy and restore on the fixture disk (their linkages handed to one read
# stage pass by pass); Halvard's progress window with the engine's worker thread asking it
# questions, reporting progress and being cancelled (halvard_process_test); the thread
# objects of the storage layer, the volume client's service thread and the image mount
# source's helper threads; the database guardian's listener and connection threads serving
# clients side by side while the main thread starts, stops and asks them (guardian_test).
#   gui/src/image/tests/run-tsan.sh [build-dir]
# A data race, a lock-order inversion or a misused lock fails the run (halt_on_error).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
build="${1:-$root/build/tsan}"
tests=(image_restore_test image_incremental_test image_pipeline_test image_copy_test image_convert_test image_queue_test
    halvard_process_test storage_test volumeclient_test mountd_source_test guardian_test)
# Clang where it is installed, as the test command's other build (scripts/build.sh; CC and CXX
# choose another compiler)
bash "$root/scripts/build.sh" -j"${VELMARO_TSAN_JOBS:-$(nproc)}" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMARO_SANITIZE=OFF -DVELMARO_TSAN=ON \
    -DVELMARO_MODULES="platform/rtl;platform/registry;platform/winsys;platform/native;platform/ui;platform/ldm;platform/fmifs;platform/imgmount;platform/volfilter;gui/src/basement;gui/src/storage;gui/src/image;gui/src/mountd;gui/src/app;platform/net;guardian/protocol;velmaro/core;guardian/daemon" \
    --target "${tests[@]}"
# Qt and the system's other libraries are not built with the sanitizer: what they do among
# themselves (Qt's thread pool, its shared strings) is not checked, the accesses of our own
# code always are. Their locks are out of its sight as well, so our threads hand their data
# over by locks of our own.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1"
regex="^($(
    IFS='|'
    echo "${tests[*]}"
))\$"
# the programs run side by side, as many as there are cores, since none of them keeps more
# than about one core busy; the longest start first (cmake/test-costs.txt)
ctest --test-dir "$build" -R "$regex" -j "$(nproc)" --output-on-failure --no-tests=error
