#!/usr/bin/env bash
# Runs the tests, stage by stage, and ends with the checks each stage ran
# and their total.
#   bash scripts/test.sh              every stage, in the order of the table below
#   bash scripts/test.sh native gui   the stages named, in the order given
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

# Every stage: its name, which stage_NAME below runs, and what it tests.
declare -A titles=()
all_stages=""
while IFS='|' read -r name title; do
  titles[$name]=$title
  all_stages="$all_stages $name"
done <<'STAGES'
lint|Formatting: the C++ sources against .clang-format
native|Native build (warnings as errors) and tests
asan|Native tests with the address and undefined-behaviour sanitizers
i386|32-bit Linux build and tests (-m32) under qemu-i386-static
fuzz|Fuzzing the walk, the whole rebuild and the compressor, each for a bounded time
crash|Crash states: power cuts during rebuilds on ext4, xfs, btrfs, NTFS, FAT32 and exFAT
win32|32-bit Windows release, and the checks of its images
release|Release packages: the 32-bit zip and the .deb, what they hold, lintian
win64|64-bit Windows build's tests under wine64
gui|The window under wine64, on a display of its own
win32-run|The release zip's 32-bit programs under 32-bit Wine, in a guest under qemu
STAGES
all_stages=${all_stages# }

stages=("$@")
[ ${#stages[@]} -eq 0 ] && read -r -a stages <<<"$all_stages"
for stage in "${stages[@]}"; do
  [ -n "${titles[$stage]:-}" ] || { echo "test.sh: no stage '$stage'; stages: $all_stages" >&2; exit 2; }
done
jobs=$(zandorvik_jobs)

# What each stage's checks print is kept, a file for each stage, for the
# totals at the end: CTest's summary, and the "NAME: N passed, M failed" line
# every other check ends with. A stage passes what it runs through counted.
results=$(mktemp -d)
# The seconds of each stage and of its package installs (which
# zandorvik_install adds to the file ZANDORVIK_INSTALL_TIMES names), a file
# for each stage.
times=$(mktemp -d)
cleanup() { rm -rf "$results" "$times"; }
trap cleanup EXIT
counted() {
  "$@" | tee -a "$results/$stage"
}
# Prints "PASSED FAILED" for the checks the results files named tell of.
tally() {
  {
    sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$@"
    sed -nE 's/^.+: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$@" | awk '{ print $2, $1 + $2 }'
  } | awk '{ failed += $1; total += $2 } END { print total - failed, failed + 0 }'
}

stage_lint() {
  zandorvik_install lint
  counted bash scripts/check-format.sh
}

stage_native() {
  zandorvik_install native
  cmake -S . -B build -DBUILD_TESTING=ON -DZANDORVIK_WERROR=ON >/dev/null
  cmake --build build -j"$jobs" >/dev/null
  counted ctest --test-dir build --output-on-failure -j"$jobs"
}

stage_asan() {
  zandorvik_install native
  cmake -S . -B build-asan -DBUILD_TESTING=ON -DZANDORVIK_WERROR=ON -DZANDORVIK_SANITIZE=ON \
    -DZANDORVIK_ASSERTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-asan -j"$jobs" >/dev/null
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    counted ctest --test-dir build-asan --output-on-failure -j"$jobs"
}

stage_i386() {
  zandorvik_install native i386
  cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake -DBUILD_TESTING=ON \
    -DZANDORVIK_WERROR=ON -DZANDORVIK_ASSERTS=ON >/dev/null
  cmake --build build-i386 -j"$jobs" >/dev/null
  counted ctest --test-dir build-i386 --output-on-failure -j"$jobs"
}

stage_fuzz() {
  zandorvik_install native fuzz
  counted bash fuzz/run-fuzz.sh build-fuzz
}

# Needs root, loop devices and FUSE; prints its own count.
stage_crash() {
  zandorvik_install native crash
  counted bash tests/crash/run-crash-tests.sh build-crash
}

stage_win32() {
  zandorvik_install native windows
  cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=ON \
    -DZANDORVIK_WERROR=ON >/dev/null
  cmake --build build-win32 -j"$jobs" --target Zandorvik zandorvik-cli >/dev/null
  counted ctest --test-dir build-win32 --output-on-failure -R WindowsImage
}

# The release under the umask that makes folders group-writable, checked, and
# built again in a copy under another umask, time zone and locale: the same
# bytes.
stage_release() {
  zandorvik_install native windows release
  umask 0002
  export TZ=America/St_Johns LC_ALL=C.UTF-8
  bash scripts/release.sh build-dist >/dev/null
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
  counted bash tests/check-packages.sh "$version" i686-w64-mingw32-objdump build-dist
  counted bash tests/check-reproducible.sh build-dist build-reproducible
}

win64_build() {
  zandorvik_install native windows
  cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DBUILD_TESTING=ON \
    -DZANDORVIK_WERROR=ON >/dev/null
  cmake --build build-win64 -j"$jobs" >/dev/null
}

stage_win64() {
  win64_build
  zandorvik_wine_env "$PWD/build-win64/wineprefix"
  # One Wine server for the tests that need no display, with Wine's own
  # services started before CTest: started by the first test, they would hold
  # its output open.
  wineserver -p
  # The stage runs as a job of its own: its trap must not remove the results.
  trap 'wineserver -k 2>/dev/null || true' EXIT
  wineboot >/dev/null 2>&1 </dev/null
  counted ctest --test-dir build-win64 --output-on-failure -LE gui </dev/null
  wineserver -k
  wineserver -w
  trap - EXIT
}

stage_gui() {
  win64_build
  counted env -u DISPLAY bash tests/gui/run-gui-tests.sh build-win64
}

# This machine runs no 32-bit code: the zip's programs run in a guest of
# their own (tests/win32-guest), which prints its own count.
stage_win32-run() {
  counted bash tests/win32-guest/run-win32-guest.sh build-win32-guest
}

# A stage that fails does not stop the others; the command fails at the end.
# Each runs as a job of its own, where a failing command still ends it (in a
# "||" list bash would ignore set -e for the whole stage).
failed_stages=""
for stage in "${stages[@]}"; do
  echo "== ${titles[$stage]}"
  touch "$results/$stage" "$times/$stage.installs"
  export ZANDORVIK_INSTALL_TIMES="$times/$stage.installs"
  started=$SECONDS
  "stage_$stage" &
  wait $! || failed_stages="$failed_stages $stage"
  echo $((SECONDS - started)) >"$times/$stage"
done

# Seconds of STAGE, its package installs apart: "STAGE_SECONDS INSTALL_SECONDS".
stage_seconds() {
  local installs
  installs=$(awk '{ s += $1 } END { print s + 0 }' "$times/$1.installs")
  echo "$(($(cat "$times/$1") - installs)) $installs"
}
echo "== Checks run, and the seconds each stage took (its package installs apart)"
installs_total=0
for stage in "${stages[@]}"; do
  read -r passed failed < <(tally "$results/$stage")
  read -r seconds installs < <(stage_seconds "$stage")
  installs_total=$((installs_total + installs))
  echo "$stage: $passed passed, $failed failed; $seconds s (package installs $installs s)"
done
read -r passed failed < <(tally "$results"/*)
echo "Total: $passed passed, $failed failed; $SECONDS s (package installs $installs_total s)"
if [ -n "$failed_stages" ]; then
  echo "Failed stages:$failed_stages"
  exit 1
fi
