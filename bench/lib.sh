# Helpers shared by the benchmark scripts of this folder; a script sources it first:
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# It sets `root` to the repository's top folder.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# bench_build [-jN] [-DNAME=VALUE]... BUILD_DIR MODULES TARGET...
# Configures a Release build with the benchmarks on and the given module list and builds the
# targets (scripts/build.sh, its output thrown away), with two jobs unless -jN says otherwise.
bench_build() {
    local jobs=-j2 options=()
    while [[ $1 == -* ]]; do
        case "$1" in
        -j*) jobs=$1 ;;
        *) options+=("$1") ;;
        esac
        shift
    done
    local build=$1 modules=$2
    shift 2
    bash "$root/scripts/build.sh" "$jobs" "$build" -DCMAKE_BUILD_TYPE=Release -DVELMARO_BENCH=ON \
        "${options[@]}" -DVELMARO_MODULES="$modules" --target "$@" >/dev/null
}

# bench_copies SOURCE TARGET...: fresh copies of a database, written through to the disk, so
# that the first process of a pair does not pay the copies' write-back for both sides
bench_copies() {
    local src="$1" dst
    shift
    for dst in "$@"; do cp "$src" "$dst"; done
    sync "$@"
}

# bench_client_env WORK: the client database's programs keep their home and temporary
# files in the work folder, read the sources' scripts and run without a display
bench_client_env() {
    mkdir -p "$1/home"
    export VELMARO_HOME="$1/home" VELMARO_TEST_TMP="$1" QT_QPA_PLATFORM=offscreen VELMARO_SOURCE_DIR="$root"
}

# The best figures seen so far under a name: user+system seconds, wall seconds and peak
# resident KiB.
declare -gA bench_cpu=() bench_wall=() bench_mem=()

# bench_min CURRENT VALUE: VALUE if it is smaller than CURRENT or CURRENT is empty, else CURRENT
bench_min() {
    if [[ -z "$1" ]] || awk "BEGIN{exit !($2 < $1)}"; then echo "$2"; else echo "$1"; fi
}

# bench_take NAME COMMAND...: one run of the command, its output thrown away; keeps the
# smaller figures under NAME. A failing run stops the benchmark.
bench_take() {
    local name=$1 line c w m
    shift
    if ! line=$( { /usr/bin/time -f '%U %S %e %M' "$@" >/dev/null; } 2>&1 | tail -1); then
        echo "failed: $*" >&2
        exit 1
    fi
    read -r c w m < <(awk '{print $1 + $2, $3, $4}' <<<"$line")
    bench_cpu[$name]=$(bench_min "${bench_cpu[$name]:-}" "$c")
    bench_wall[$name]=$(bench_min "${bench_wall[$name]:-}" "$w")
    bench_mem[$name]=$(bench_min "${bench_mem[$name]:-}" "$m")
}

# bench_best RUNS NAME COMMAND...: the best figures of RUNS runs under NAME. Where several
# commands are compared, call bench_take for each in turn instead, so that a change in the
# machine's load falls on all of them alike.
bench_best() {
    local runs=$1 i
    shift
    for ((i = 0; i < runs; i++)); do bench_take "$@"; done
}

# bench_best_cpu RUNS COMMAND...: prints the best user+system seconds of RUNS runs
bench_best_cpu() {
    local runs=$1
    shift
    unset 'bench_cpu[_cpu]' 'bench_wall[_cpu]' 'bench_mem[_cpu]'
    bench_best "$runs" _cpu "$@"
    echo "${bench_cpu[_cpu]}"
}

# bench_best_reported RUNS COMMAND...: the smallest of the seconds the command itself
# reports as the next to last word of its output, over RUNS runs
bench_best_reported() {
    local runs=$1 b="" i s
    shift
    for ((i = 0; i < runs; i++)); do
        s=$("$@" | awk '{print $(NF-1)}')
        b=$(bench_min "$b" "$s")
    done
    echo "$b"
}

# isql-fb as the client database's owner, in the database's character set:
# "${bench_isql[@]}" ARG...
bench_isql=(isql-fb -q -user SYSDBA -ch ISO8859_1)

# bench_isql_net RUNS SCRIPT DATABASE: prints the best wall seconds of RUNS isql-fb runs of
# the script net of its attach, which is the best of RUNS runs of an empty script (written
# beside the script as empty.sql); at least a millisecond
bench_isql_net() {
    local runs=$1 script=$2 db=$3 empty
    empty="$(dirname "$script")/empty.sql"
    printf 'commit;\n' >"$empty"
    unset 'bench_cpu[_all]' 'bench_wall[_all]' 'bench_mem[_all]'
    unset 'bench_cpu[_attach]' 'bench_wall[_attach]' 'bench_mem[_attach]'
    bench_best "$runs" _all "${bench_isql[@]}" -i "$script" "$db"
    bench_best "$runs" _attach "${bench_isql[@]}" -i "$empty" "$db"
    awk "BEGIN{d = ${bench_wall[_all]} - ${bench_wall[_attach]}; if (d < 0.001) d = 0.001; printf \"%.3f\", d}"
}

# bench_ratio A B: A / B with two decimals
bench_ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }

# bench_median: the median of the numbers on standard input, one a line
bench_median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# bench_throughput_line WIDTH MIB NAME SECONDS PEER PEER_SECONDS: one line comparing the
# throughput over MIB mebibytes of ours with a peer's, and the ratio of the times
bench_throughput_line() {
    local width=$1 mib=$2
    shift 2
    printf "%-${width}s %8.3f s %8.1f MiB/s   %-22s %8.3f s %8.1f MiB/s   ratio %.3f\n" \
        "$1" "$2" "$(awk "BEGIN{print $mib / ($2 > 0 ? $2 : 1e-9)}")" "$3" "$4" \
        "$(awk "BEGIN{print $mib / ($4 > 0 ? $4 : 1e-9)}")" "$(awk "BEGIN{print $2 / ($4 > 0 ? $4 : 1e-9)}")"
}

# bench_fixture_disk DISK CORPUS_TOOL CORPUS_MIB PARTITION_MIB DISK_ID
# The fixture disk of the imaging benchmarks, made once and kept: an MBR (disk id DISK_ID)
# with one ext4 partition labelled BENCHEXT of PARTITION_MIB MiB at 1 MiB and 1 MiB free
# behind it, holding CORPUS_MIB MiB of the corpus tool's mixed corpus in files of 64 MiB.
# Its files are made beside DISK and removed once it stands.
bench_fixture_disk() {
    local disk=$1 corpus=$2 corpus_mib=$3 partition_mib=$4 id=$5
    local dir offset=$((1 << 20))
    [[ -f "$disk" ]] && return 0
    dir=$(dirname "$disk")
    rm -rf "$dir/tree"
    mkdir -p "$dir/tree"
    "$corpus" "$dir/corpus.bin" "$corpus_mib"
    split -b 64M -d "$dir/corpus.bin" "$dir/tree/corpus."
    rm -f "$dir/corpus.bin"
    truncate -s $((offset + (partition_mib << 20) + offset)) "$disk.new"
    printf 'label: dos\nlabel-id: %s\nstart=2048,size=%d,type=83\n' "$id" $((partition_mib * 2048)) |
        sfdisk -q "$disk.new"
    mke2fs -q -F -t ext4 -L BENCHEXT -E offset=$offset -d "$dir/tree" "$disk.new" "${partition_mib}M"
    rm -rf "$dir/tree"
    mv "$disk.new" "$disk"
}
