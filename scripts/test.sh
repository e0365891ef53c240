#!/usr/bin/env bash
# Runs every test: the native build's tests, the fuzzer for a bounded time,
# the 64-bit Windows build's tests and window tests under wine64 on a virtual
# display, and the checks of the 32-bit release image.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
zandorvik_install native fuzz windows
jobs=$(zandorvik_jobs)

# What every CTest run prints is kept, for the total at the end.
results=$(mktemp)
trap 'rm -f "$results"' EXIT
counted() {
  "$@" | tee -a "$results"
}

echo "== Native build and tests"
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs" >/dev/null
counted ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Fuzzing the walk and the compression"
bash fuzz/run-fuzz.sh build-fuzz

echo "== 32-bit Windows release"
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=ON >/dev/null
cmake --build build-win32 -j"$jobs" --target Zandorvik zandorvik-cli >/dev/null
counted ctest --test-dir build-win32 --output-on-failure -R WindowsImage

echo "== 64-bit Windows build under wine64"
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DBUILD_TESTING=ON >/dev/null
cmake --build build-win64 -j"$jobs" >/dev/null
zandorvik_wine_env "$PWD/build-win64/wineprefix"
# One Wine server for the tests that need no display, with Wine's own
# services started before CTest: started by the first test, they would hold
# its output open.
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -f "$results"' EXIT
wineboot >/dev/null 2>&1 </dev/null
counted ctest --test-dir build-win64 --output-on-failure -LE gui </dev/null
wineserver -k
wineserver -w

echo "== The window under wine64, on a display of its own"
counted env -u DISPLAY bash tests/gui/run-gui-tests.sh build-win64

sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$results" |
  awk '{ failed += $1; total += $2 } END { printf "Total: %d passed, %d failed\n", total - failed, failed }'
