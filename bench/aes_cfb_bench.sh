#!/usr/bin/env bash
# Image encryption throughput side by side with OpenSSL's command line:
#   Rijndael-128 cipher feedback (64 KiB blocks)  vs  openssl enc -aes-128-cfb (one stream)
# both over one file of random data, output thrown away; first with the processor's AES
# instructions, then with the portable rounds.
# Usage: bench/aes_cfb_bench.sh [MiB, default 512] [work folder, default /tmp/aes-cfb-bench]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
mib="${1:-512}"
work="${2:-/tmp/aes-cfb-bench}"
build="$root/build/bench"
command -v openssl >/dev/null || apt-get install -y openssl >/dev/null
bench_build "$build" "platform/rtl;platform/registry;platform/winsys;platform/native;platform/ldm;platform/imgmount;gui/src/basement;gui/src/storage;gui/src/image;bench" \
    aes_cfb_tool
tool="$build/bench/aes_cfb_tool"
key=2b7e151628aed2a6abf7158809cf4f3c
mkdir -p "$work"
data="$work/random.bin"
[[ -f "$data" && $(stat -c %s "$data") -eq $((mib << 20)) ]] || head -c $((mib << 20)) /dev/urandom >"$data"

# the first block (initial value: offset 0, twice) must equal OpenSSL's output
head -c 65536 "$data" >"$work/block.bin"
iv=00000000000000000000000000000000
for mode in e ep; do
    "$tool" "$mode" "$key" "$work/block.bin" | cmp - <(openssl enc -aes-128-cfb -K "$key" -iv "$iv" -in "$work/block.bin")
done
"$tool" e "$key" "$data" >"$work/cipher.bin"
"$tool" d "$key" "$work/cipher.bin" | cmp - "$data"
rm -f "$work/cipher.bin"

cpu() { bench_best_cpu 3 "$@"; } # best user+system seconds of three runs
line() { bench_throughput_line 34 "$mib" "$@"; }
openssl_enc="$(cpu openssl enc -aes-128-cfb -K "$key" -iv "$iv" -in "$data" -out /dev/null)"
openssl_dec="$(cpu openssl enc -d -aes-128-cfb -K "$key" -iv "$iv" -in "$data" -out /dev/null)"
echo "data: $mib MiB of random bytes"
line "Rijndael-128 CFB encipher" "$(cpu "$tool" e "$key" "$data")" "openssl enc" "$openssl_enc"
line "Rijndael-128 CFB decipher" "$(cpu "$tool" d "$key" "$data")" "openssl enc -d" "$openssl_dec"
line "encipher (portable rounds)" "$(cpu "$tool" ep "$key" "$data")" "openssl enc" "$openssl_enc"
line "decipher (portable rounds)" "$(cpu "$tool" dp "$key" "$data")" "openssl enc -d" "$openssl_dec"
