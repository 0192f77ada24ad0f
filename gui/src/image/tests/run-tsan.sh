#!/usr/bin/env bash
# Builds the block queue, pipeline and pipeline stage tests with ThreadSanitizer in
# build/tsan and runs them: the queue's marks and wake-ups, 100,000 numbered entries
# moved through a three-thread pipeline in order, and the stages' own tests; then the
# engine's incremental images and measurement (six and four stages with the compare
# stage), conversion and merge, drive copy and restore on the fixture disk (their
# linkages handed to one read stage pass by pass).
#   gui/src/image/tests/run-tsan.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
build="${1:-$root/build/tsan}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARO_SANITIZE=OFF -DVELMARO_TSAN=ON \
    -DVELMARO_MODULES="platform/rtl;platform/winsys;platform/native;platform/ldm;platform/fmifs;platform/imgmount;platform/volfilter;gui/src/basement;gui/src/storage;gui/src/image" >/dev/null
# longest first: the programs run side by side, as many as there are cores, since none of
# them keeps more than about one core busy
tests=(image_restore_test image_incremental_test image_pipeline_test image_copy_test image_convert_test image_queue_test)
cmake --build "$build" -j"$(nproc)" --target "${tests[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
printf '%s\n' "${tests[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    '"$1/gui/src/image/$2" >"$1/$2.log" 2>&1 && echo "run-tsan: $2 passed" || { cat "$1/$2.log"; echo "run-tsan: $2 FAILED"; exit 1; }' \
    sh "$build" {}
