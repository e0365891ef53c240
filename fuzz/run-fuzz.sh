#!/bin/sh
# Builds the container fuzzer with clang 14 (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time on a copy of the
# seed corpus kept in the build directory, so that the committed seeds never
# grow. Exits non-zero when the build fails or the fuzzer finds a crash, a
# leak, a timeout or an out-of-memory; the input that caused it is left in
# BUILD_DIR/artifacts.
#
#   fuzz/run-fuzz.sh [BUILD_DIR]          default BUILD_DIR: build-fuzz in the repository
#   ZANDORVIK_FUZZ_SECONDS=600 fuzz/run-fuzz.sh
set -eu

Root=$(cd "$(dirname "$0")/.." && pwd)
BuildDir=${1:-"$Root/build-fuzz"}
Seconds=${ZANDORVIK_FUZZ_SECONDS:-60}
Compiler=clang++-14

case $Seconds in
    '' | *[!0-9]*)
        echo "run-fuzz.sh: ZANDORVIK_FUZZ_SECONDS must be a whole number of seconds, not '$Seconds'" >&2
        exit 2 ;;
esac
if ! command -v "$Compiler" >/dev/null 2>&1; then
    echo "run-fuzz.sh: $Compiler not found (Debian: apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 2
fi

mkdir -p "$BuildDir"
BuildDir=$(cd "$BuildDir" && pwd)
Fuzzer="$BuildDir/ContainerFuzzer"

echo "Building $Fuzzer"
"$Compiler" -std=c++17 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$Root/rebuild" \
    "$Root"/rebuild/*.cpp "$Root/platform/PosixFileAccess.cpp" "$Root/fuzz/ContainerFuzzer.cpp" \
    -lz -o "$Fuzzer"

# The working corpus keeps what earlier runs found; the seeds are added anew.
mkdir -p "$BuildDir/corpus" "$BuildDir/artifacts"
cp "$Root"/fuzz/corpus/* "$BuildDir/corpus/"

echo "Fuzzing for $Seconds s"
Status=0
UBSAN_OPTIONS=print_stacktrace=1 "$Fuzzer" \
    -max_total_time="$Seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BuildDir/artifacts/" \
    "$BuildDir/corpus" </dev/null || Status=$?

if [ "$Status" -ne 0 ]; then
    echo "run-fuzz.sh: the fuzzer stopped with status $Status; see $BuildDir/artifacts" >&2
    exit "$Status"
fi
echo "run-fuzz.sh: no crash, leak, timeout or out-of-memory in $Seconds s"
