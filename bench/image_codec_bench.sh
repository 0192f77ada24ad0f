#!/usr/bin/env bash
# Image codec throughput on one mixed corpus, side by side with the usual tools:
#   LZNT1 compression / decompression (64 KiB blocks)  vs  gzip -1 / gzip -d
#   SHA-256 (and SHA-1, SHA-512)                         vs  sha256sum (sha1sum, sha512sum)
# and LZNT1 decompression alone per kind of data (lznt1_tool t).
# Usage: bench/image_codec_bench.sh [MiB, default 256] [work folder, default /tmp/image-codec-bench]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
mib="${1:-256}"
work="${2:-/tmp/image-codec-bench}"
build="$root/build/bench"
bench_build "$build" "platform/rtl;platform/registry;platform/winsys;platform/native;platform/ldm;platform/imgmount;gui/src/basement;gui/src/storage;gui/src/image;bench" \
    image_corpus lznt1_tool sha_tool
mkdir -p "$work"
corpus="$work/corpus.bin"
[[ -f "$corpus" && $(stat -c %s "$corpus") -eq $((mib << 20)) ]] || "$build/bench/image_corpus" "$corpus" "$mib"
"$build/bench/lznt1_tool" c "$corpus" >"$work/corpus.lznt1"
gzip -1 -c "$corpus" >"$work/corpus.gz"
"$build/bench/lznt1_tool" d "$work/corpus.lznt1" | cmp - "$corpus"

cpu() { bench_best_cpu 3 "$@"; } # best user+system seconds of three runs
line() { bench_throughput_line 28 "$mib" "$@"; }
echo "corpus: $mib MiB; LZNT1 $(stat -c %s "$work/corpus.lznt1") bytes, gzip -1 $(stat -c %s "$work/corpus.gz") bytes"
line "LZNT1 compress" "$(cpu "$build/bench/lznt1_tool" c "$corpus")" "gzip -1" "$(cpu gzip -1 -c "$corpus")"
line "LZNT1 decompress" "$(cpu "$build/bench/lznt1_tool" d "$work/corpus.lznt1")" "gzip -d" "$(cpu gzip -d -c "$work/corpus.gz")"
line "SHA-256" "$(cpu "$build/bench/sha_tool" 3 "$corpus")" "sha256sum" "$(cpu sha256sum "$corpus")"
line "SHA-256 (portable code)" "$(cpu "$build/bench/sha_tool" 3p "$corpus")" "sha256sum" "$(cpu sha256sum "$corpus")"
line "SHA-1" "$(cpu "$build/bench/sha_tool" 2 "$corpus")" "sha1sum" "$(cpu sha1sum "$corpus")"
line "SHA-512" "$(cpu "$build/bench/sha_tool" 4 "$corpus")" "sha512sum" "$(cpu sha512sum "$corpus")"
echo "LZNT1 decompression in memory per kind of data (best of 10 passes, MiB/s of output):"
"$build/bench/lznt1_tool" t 32 10 "$corpus"
