#!/usr/bin/env bash
# Runs the tests, stage by stage, and ends with the total of every CTest run.
#   bash scripts/test.sh              every stage
#   bash scripts/test.sh native gui   the stages named, in the order given
# Stages:
#   lint    the formatting of the C++ sources against .clang-format
#   native  the native build (warnings as errors) and its tests
#   asan    the native tests built with the address and undefined-behaviour sanitizers
#   i386    the core, zandorvik-cli and their tests built with -m32, run under qemu-i386-static
#   fuzz    the fuzzers, each for a bounded time
#   win32   the 32-bit Windows release, and the checks of its images
#   release the release zip and the .deb, built without the tests, what they hold, and lintian on the .deb
#   win64   the 64-bit Windows build's tests under wine64
#   gui     the window tests under wine64, on a display of their own
#   win32-run the release zip's two programs run under 32-bit Wine, in a guest under qemu-system-x86_64
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
all_stages="lint native asan i386 fuzz win32 release win64 gui win32-run"
stages=("$@")
[ ${#stages[@]} -eq 0 ] && read -r -a stages <<<"$all_stages"
for stage in "${stages[@]}"; do
  case " $all_stages " in
    *" $stage "*) ;;
    *) echo "test.sh: no stage '$stage'; stages: $all_stages" >&2; exit 2 ;;
  esac
done
jobs=$(zandorvik_jobs)

# What every CTest run prints is kept, for the total at the end.
results=$(mktemp)
cleanup() { rm -f "$results"; }
trap cleanup EXIT
counted() {
  "$@" | tee -a "$results"
}

stage_lint() {
  zandorvik_install lint
  bash scripts/check-format.sh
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
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-asan -j"$jobs" >/dev/null
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    counted ctest --test-dir build-asan --output-on-failure -j"$jobs"
}

stage_i386() {
  zandorvik_install native i386
  cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake -DBUILD_TESTING=ON \
    -DZANDORVIK_WERROR=ON >/dev/null
  cmake --build build-i386 -j"$jobs" >/dev/null
  counted ctest --test-dir build-i386 --output-on-failure -j"$jobs"
}

stage_fuzz() {
  zandorvik_install native fuzz
  bash fuzz/run-fuzz.sh build-fuzz
}

stage_win32() {
  zandorvik_install native windows
  cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=ON \
    -DZANDORVIK_WERROR=ON >/dev/null
  cmake --build build-win32 -j"$jobs" --target Zandorvik zandorvik-cli >/dev/null
  counted ctest --test-dir build-win32 --output-on-failure -R WindowsImage
}

stage_release() {
  zandorvik_install native windows release
  cmake -S . -B build-release-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=OFF \
    -DZANDORVIK_WERROR=ON >/dev/null
  cmake --build build-release-win32 -j"$jobs" --target package >/dev/null
  cmake -S . -B build-release -DBUILD_TESTING=OFF -DZANDORVIK_WERROR=ON >/dev/null
  cmake --build build-release -j"$jobs" --target package >/dev/null
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
  bash tests/check-packages.sh "$version" i686-w64-mingw32-objdump \
    "build-release-win32/Zandorvik-$version-win32.zip" build-release/zandorvik-cli_"$version"_*.deb
}

win64_build() {
  zandorvik_install native windows
  cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DBUILD_TESTING=ON \
    -DZANDORVIK_WERROR=ON >/dev/null
  cmake --build build-win64 -j"$jobs" >/dev/null
}

# A Unix symbolic link planted at the scratch name, which a Windows test
# cannot make under Wine: the run replaces the link, never its target.
wine_symlink_leftover() {
  local dir
  dir=$(mktemp -d)
  printf 'FMB \x20\x00\x00\x00%020d\x04\x00\x00\x00data\x01\x00\x00\x00' 0 >"$dir/a.fmb"
  echo precious >"$dir/precious"
  ln -s "$dir/precious" "$dir/a.tbl.zandorvik-new"
  wine build-win64/zandorvik-cli.exe "Z:${dir//\//\\}\\a.fmb" </dev/null >/dev/null
  if [ "$(cat "$dir/precious")" = precious ] && [ ! -L "$dir/a.tbl.zandorvik-new" ] && [ -f "$dir/a.tbl" ]; then
    echo "A symbolic link at the scratch name under Wine: replaced, its target kept"
    rm -rf "$dir"
  else
    echo "A symbolic link at the scratch name under Wine: its target was written or removed ($dir)" >&2
    return 1
  fi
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
  wine_symlink_leftover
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

declare -A titles=(
  [lint]="Formatting"
  [native]="Native build and tests"
  [asan]="Native tests with the address and undefined-behaviour sanitizers"
  [i386]="32-bit Linux build and tests under qemu-i386-static"
  [fuzz]="Fuzzing the walk, the whole rebuild and the exact deflate"
  [win32]="32-bit Windows release"
  [release]="Release packages: the 32-bit zip and the .deb"
  [win64]="64-bit Windows build under wine64"
  [gui]="The window under wine64, on a display of its own"
  [win32-run]="The release zip's 32-bit programs under 32-bit Wine, in a guest under qemu"
)
# A stage that fails does not stop the others; the command fails at the end.
# Each runs as a job of its own, where a failing command still ends it (in a
# "||" list bash would ignore set -e for the whole stage).
failed_stages=""
for stage in "${stages[@]}"; do
  echo "== ${titles[$stage]}"
  "stage_$stage" &
  wait $! || failed_stages="$failed_stages $stage"
done

{
  sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$results"
  # The guest's stage counts its cases itself: "win32-run: N passed, M failed".
  awk '/^win32-run: [0-9]+ passed, [0-9]+ failed$/ { print $4, $2 + $4 }' "$results"
} |
  awk '{ failed += $1; total += $2 } END { printf "Total: %d passed, %d failed\n", total - failed, failed }'
if [ -n "$failed_stages" ]; then
  echo "Failed stages:$failed_stages"
  exit 1
fi
