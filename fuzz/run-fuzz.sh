#!/bin/sh
# Configures and builds the fuzzers with clang 14 (libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer), then runs each for a bounded time on a copy
# of its seed corpus kept in the build directory, so that the committed seeds
# never grow: the walk in memory, the whole rebuild on a file, the rebuild
# with failing allocations, the rebuild of containers made large enough for
# the exact deflate (with failing allocations), and the exact parallel
# deflate against zlib's
# (which prints how many bytes it compared), as many side by side as there
# are processors. Exits non-zero when the build fails or a fuzzer
# finds a crash, a leak, a timeout or an out-of-memory; the input that caused
# it is left in BUILD_DIR/artifacts. Ends with "fuzz: N passed, M failed",
# a run each.
#
#   fuzz/run-fuzz.sh [BUILD_DIR]          default BUILD_DIR: build-fuzz in the repository
#   ZANDORVIK_FUZZ_SECONDS=600 fuzz/run-fuzz.sh    seconds per run (default 40)
set -eu

Root=$(cd "$(dirname "$0")/.." && pwd)
BuildDir=${1:-"$Root/build-fuzz"}
Seconds=${ZANDORVIK_FUZZ_SECONDS:-40}

case $Seconds in
    '' | *[!0-9]*)
        echo "run-fuzz.sh: ZANDORVIK_FUZZ_SECONDS must be a whole number of seconds, not '$Seconds'" >&2
        exit 2 ;;
esac
if ! command -v clang++-14 >/dev/null 2>&1; then
    echo "run-fuzz.sh: clang++-14 not found (Debian: apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 2
fi

echo "Building the fuzzers in $BuildDir"
cmake -S "$Root" -B "$BuildDir" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZANDORVIK_FUZZ=ON -DZANDORVIK_ASSERTS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BuildDir" -j"$(nproc 2>/dev/null || echo 2)" --target ContainerFuzzer RebuildFuzzer ExactDeflateFuzzer >/dev/null
BuildDir=$(cd "$BuildDir" && pwd)

# The runs go side by side, as many at a time as there are processors: each
# is one process on one processor, and still runs its whole time.
Slots=$(nproc 2>/dev/null || echo 1)
Names=""
Running=0

# One run: NAME FUZZER MAX_LEN SEEDS [VAR=VALUE...], SEEDS a folder of fuzz/.
# Its status goes to NAME.status once it ends.
fuzz_run() {
    Name=$1 Fuzzer=$2 MaxLen=$3 Seeds=$4
    shift 4
    Status=0
    env UBSAN_OPTIONS=print_stacktrace=1 "$@" "$BuildDir/fuzz/$Fuzzer" \
        -max_total_time="$Seconds" -max_len="$MaxLen" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$BuildDir/artifacts/$Name-" \
        "$BuildDir/corpus-$Name" </dev/null >"$BuildDir/$Name.log" 2>&1 || Status=$?
    echo "$Status" >"$BuildDir/$Name.status"
}

fuzz() {
    if [ "$Running" -ge "$Slots" ]; then
        wait
        Running=0
    fi
    mkdir -p "$BuildDir/corpus-$1" "$BuildDir/artifacts"
    cp "$Root/fuzz/$4"/* "$BuildDir/corpus-$1/"
    rm -f "$BuildDir/$1.status"
    echo "Fuzzing $1 for $Seconds s"
    fuzz_run "$@" &
    Names="$Names $1"
    Running=$((Running + 1))
}

# Container inputs reach past the file stream's 256 KiB buffer; a deflate
# input of a few KiB describes a table of up to 2 MiB.
fuzz walk ContainerFuzzer 300000 corpus
fuzz rebuild RebuildFuzzer 300000 corpus
fuzz rebuild-failing-allocations RebuildFuzzer 300000 corpus ZANDORVIK_FUZZ_ALLOCATION_FAILURE=1
# The same containers made large, for the exact deflate, with failing
# allocations: the first byte picks any of the rebuild's.
fuzz rebuild-large RebuildFuzzer 300000 corpus ZANDORVIK_FUZZ_LARGE=1 ZANDORVIK_FUZZ_ALLOCATION_FAILURE=1
fuzz deflate ExactDeflateFuzzer 4096 deflate-corpus
wait

# Each run's figures in the order they were started; a run that stopped
# shows why.
Passed=0 Failed=0 FirstStatus=0
for Name in $Names; do
    Status=$(cat "$BuildDir/$Name.status" 2>/dev/null || echo 1)
    echo "$Name:"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|ExactDeflateFuzzer: compared)' "$BuildDir/$Name.log" || true
    if [ "$Status" -ne 0 ]; then
        tail -n 40 "$BuildDir/$Name.log" >&2
        echo "run-fuzz.sh: $Name stopped with status $Status; see $BuildDir/artifacts" >&2
        Failed=$((Failed + 1))
        [ "$FirstStatus" -ne 0 ] || FirstStatus=$Status
    else
        Passed=$((Passed + 1))
    fi
done
if [ "$Failed" -ne 0 ]; then
    echo "fuzz: $Passed passed, $Failed failed"
    exit "$FirstStatus"
fi
echo "run-fuzz.sh: no crash, leak, timeout or out-of-memory in $Passed runs of $Seconds s"
echo "fuzz: $Passed passed, 0 failed"
