#!/usr/bin/env bash
# Runs the release zip's two programs as 32-bit Windows programs: in a Debian
# guest under qemu-system-x86_64 (TCG, no KVM), under the guest's 32-bit
# Wine, since this machine runs no 32-bit code itself. In the guest run the
# command-line tests and the Win32 file layer's tests, built for 32-bit
# Windows, against the zip's zandorvik-cli.exe; wildcards through cmd.exe; a
# 300 MiB container, its time and peak working set printed; and a selection
# of the window tests (gui-filter) against the zip's Zandorvik.exe, with the
# screenshot at 96 DPI kept in RESULTS_DIR/screenshots.
#
# The guest image is built once, from Debian's packages, and kept in the
# cache (build-guest.sh; /var/cache/zandorvik/win32-guest for root, or
# $ZANDORVIK_GUEST_CACHE). Prints each step's time and ends with
# "N passed, M failed".
#
# Usage: tests/win32-guest/run-win32-guest.sh [RESULTS_DIR]   (default build-win32-guest)
# Exit status: 0 when every case passed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
. scripts/setup.sh
. "$here/guest.sh"
. "$here/build-guest.sh"
mkdir -p "${1:-build-win32-guest}"
results=$(cd "${1:-build-win32-guest}" && pwd)
jobs=$(zandorvik_jobs)
# The guest's two processors are two threads here; others may want the machine too.
export ZANDORVIK_GUEST_NICE=${ZANDORVIK_GUEST_NICE:-10}
log="$results/build.log"
times=()
timed() {
  times+=("$(printf '%-44s %s' "$1" "$2")")
  echo "win32-run: $1: $2"
}
quietly() {
  if ! "$@" >"$log" 2>&1 </dev/null; then
    tail -n 40 "$log" >&2
    echo "win32-run: failed: $*" >&2
    exit 1
  fi
}

whole=$(guest_now)
step=$(guest_now)
zandorvik_install native windows guest
timed "packages on the host" "$(guest_since "$step")"

step=$(guest_now)
quietly cmake -S . -B build-release-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=OFF \
  -DZANDORVIK_WERROR=ON
quietly cmake --build build-release-win32 -j"$jobs" --target package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release-win32/CMakeCache.txt)
zip=build-release-win32/Zandorvik-$version-win32.zip
timed "the release zip" "$(guest_since "$step")"

step=$(guest_now)
quietly cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=ON \
  -DZANDORVIK_WERROR=ON
quietly cmake --build build-win32 -j"$jobs" --target ZandorvikCli_test Win32FileAccess_test Win32Rebuild_test \
  ZandorvikDriver
quietly cc -std=c11 -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Wpedantic -O2 -o build-win32/xdnd-drop \
  tests/gui/xdnd-drop.c -lX11
quietly cc -std=c11 -Wall -Wextra -Wpedantic -O2 -o build-win32/zlib-table "$here/zlib-table.c" -lz
timed "the 32-bit test programs, xdnd-drop and zlib-table" "$(guest_since "$step")"

step=$(guest_now)
image=$(guest_image) || exit 1
timed "the guest image" "$(guest_since "$step")"

# The payload: the zip's files as the zip has them, the test programs one
# folder below them.
payload="$results/payload"
rm -rf "$payload" "$results/out" "$results/screenshots"
mkdir -p "$payload/unpacked" "$payload/tools" "$payload/out"
(cd "$payload/unpacked" && cmake -E tar xf "$OLDPWD/$zip")
mv "$payload/unpacked"/* "$payload/zip"
rmdir "$payload/unpacked"
mkdir "$payload/zip/tests"
cp build-win32/tests/ZandorvikCli_test.exe build-win32/tests/Win32FileAccess_test.exe \
  build-win32/tests/Win32Rebuild_test.exe build-win32/tests/gui/ZandorvikDriver.exe "$payload/zip/tests/"
cp build-win32/xdnd-drop "$payload/tools/"
cp "$here/cases.sh" "$payload/run.sh"
mkdir "$payload/large"
step=$(guest_now)
perl "$here/make-container.pl" "$payload/large/large.imd" 300 >"$log"
# The table zlib itself makes of it, here on the host, for the guest to hold
# the rebuild's against, byte for byte.
build-win32/zlib-table "$payload/large/large.imd" "$results/large-zlib.tbl"
sha256sum <"$results/large-zlib.tbl" | cut -d' ' -f1 >"$payload/large-table.sha256"
rm -f "$results/large-zlib.tbl"
timed "the 300 MiB container and zlib's table of it" "$(guest_since "$step")"
grep -v '^#' "$here/gui-filter" | paste -sd: >"$payload/gui-filter"
echo "win32-run: the programs it runs:"
for exe in "$payload"/zip/*.exe "$payload"/zip/tests/*.exe; do
  echo "  ${exe#"$payload/"}: $(file -b "$exe")"
done

step=$(guest_now)
console="$results/console.log"
if ! GUEST_CONSOLE_LOG="$console" guest_boot "$image" "$payload" 1800; then
  guest_console_tail "$console"
  echo "win32-run: the guest did not finish its run" >&2
fi
timed "the guest's run, boot to power-off" "$(guest_since "$step")"
# What the guest has read back holds all that is kept; the disk and the large
# container go.
rm -rf "$payload/large" "$results/payload.ext4"
out="$results/out/out"

# Counts each test's line in GoogleTest's output, and each scripted case; a
# step that ended without its result (a crash, its time ran out) counts as a
# failure too.
passed=0
failed=0
failures=()
for name in cli-tests-0 cli-tests-1 file-layer-tests rebuild-tests gui-tests; do
  if [ ! -f "$out/$name.status" ]; then
    failed=$((failed + 1))
    failures+=("$name: did not run")
    continue
  fi
  status=$(cat "$out/$name.status")
  # Wine's console ends lines in CR LF.
  tr -d '\r' <"$out/$name.log" >"$out/$name.txt"
  ok=$(grep -c '^\[       OK \]' "$out/$name.txt" || true)
  bad=$(grep -cE '^\[  FAILED  \] .*\([0-9]+ ms\)$' "$out/$name.txt" || true)
  passed=$((passed + ok))
  failed=$((failed + bad))
  while read -r line; do
    failures+=("$name: ${line#\[  FAILED  \] }")
  done < <(grep -E '^\[  FAILED  \] .*\([0-9]+ ms\)$' "$out/$name.txt" || true)
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
    failed=$((failed + 1))
    failures+=("$name: ended with exit status $status, without a test's result")
  fi
  if [ "$status" -ne 0 ]; then
    echo "--- $name, last lines of its output:"
    tail -n 60 "$out/$name.txt"
    echo "---"
  fi
  timed "  $name ($ok passed, $bad failed)" "$(cat "$out/$name.seconds") s"
done
if [ -f "$out/cases.log" ]; then
  ok=$(grep -c '^passed: ' "$out/cases.log" || true)
  bad=$(grep -c '^failed: ' "$out/cases.log" || true)
  passed=$((passed + ok))
  failed=$((failed + bad))
  while read -r line; do failures+=("${line#failed: }"); done < <(grep '^failed: ' "$out/cases.log" || true)
  grep -q '^failed: cmd.exe' "$out/cases.log" && cat "$out/cmd-wildcards.log"
  grep -q '^failed: a container past' "$out/cases.log" && cat "$out/sparse-rebuild.log"
  [ -f "$out/cmd-wildcards.seconds" ] && timed "  cmd-wildcards" "$(cat "$out/cmd-wildcards.seconds") s"
else
  failed=$((failed + 1))
  failures+=("the scripted cases did not run")
fi
for name in wine-start large-rebuild large-table large-check sparse-rebuild; do
  [ -f "$out/$name.seconds" ] && timed "  $name" "$(cat "$out/$name.seconds") s"
done
[ -f "$out/wine-start.status" ] && [ "$(cat "$out/wine-start.status")" -ne 0 ] && cat "$out/wine-start.log"
if [ -f "$out/large-rebuild.measure" ]; then
  echo "win32-run: the 300 MiB container: $(tr -d '\r' <"$out/large-rebuild.log" | tail -n 1)"
  echo "win32-run: the 300 MiB container's rebuild: $(cat "$out/large-rebuild.measure")"
fi
sed -n 's/^zandorvik-guest: up after/win32-run: the guest reached its init after/p' "$console" 2>/dev/null | head -n 1

mkdir -p "$results/screenshots"
for shot in "$out"/screenshots/*.bmp; do
  [ -f "$shot" ] || continue
  name=$(basename "$shot" .bmp)
  if bmptopnm "$shot" 2>/dev/null | pnmtopng >"$results/screenshots/$name.png" 2>/dev/null; then
    :
  else
    rm -f "$results/screenshots/$name.png"
    cp "$shot" "$results/screenshots/"
  fi
done
if ! ls "$results"/screenshots/Zandorvik-96* >/dev/null 2>&1; then
  failed=$((failed + 1))
  failures+=("no screenshot of the window at 96 DPI came out of the guest")
fi
echo "win32-run: screenshots: $results/screenshots ($(ls "$results/screenshots" | paste -sd' '))"

timed "the whole stage" "$(guest_since "$whole")"
echo "win32-run: times"
printf '  %s\n' "${times[@]}"
for failure in "${failures[@]}"; do
  echo "win32-run: failed: $failure"
done
echo "win32-run: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
