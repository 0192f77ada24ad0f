#!/usr/bin/env bash
# Random-input run of the quantity formula interpreter and the template file reader under
# AddressSanitizer and UndefinedBehaviorSanitizer. Not part of the test run.
# Usage: bench/articles_formula_fuzz.sh [seconds, default 60] [seed]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build="$root/build/bench-articles-fuzz"
bench_build -j3 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARO_TESTS=OFF -DVELMARO_SANITIZE=ON "$build" \
    "platform/rtl;velmaro/articles;bench" bench_articles_formula_fuzz
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/bench/bench_articles_formula_fuzz" "${1:-60}" ${2:+"$2"}
