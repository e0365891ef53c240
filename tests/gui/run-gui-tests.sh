#!/usr/bin/env bash
# Runs the window tests on the 64-bit cross build in BUILD_DIR: CTest's
# ZandorvikGui_test, in which ZandorvikDriver.exe works Zandorvik.exe under
# wine64. Configures BUILD_DIR when it is not yet a build and builds the two
# programs first, and the X client xdnd-drop that makes the drop tests' drops.
# Uses $DISPLAY when it is set, otherwise an Xvfb display of its own; a Wine
# prefix of the build's own, made on first use. The DPI tests then run once
# more in a second prefix without the fonts' set-up, as a user's new prefix
# is. The window's screenshots go to BUILD_DIR/screenshots, those of the
# second prefix to BUILD_DIR/screenshots/plain-prefix, as PNG where
# ImageMagick is installed.
#
# Usage: tests/gui/run-gui-tests.sh BUILD_DIR [CTEST-OPTION...]
# Exit status: 0 when every check passed, non-zero otherwise.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [CTEST-OPTION...]" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)
shift

log="$build_dir/run-gui-tests.log"
quietly() {
  if ! "$@" >"$log" 2>&1 </dev/null; then
    cat "$log" >&2
    echo "run-gui-tests: failed: $*" >&2
    exit 1
  fi
}

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "Configuring $build_dir for 64-bit Windows"
  quietly cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-x86_64.cmake"
fi
echo "Building Zandorvik and ZandorvikDriver"
quietly cmake --build "$build_dir" --target ZandorvikDriver -j"$(nproc 2>/dev/null || echo 2)"
echo "Building xdnd-drop"
quietly cc -std=c11 -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Wpedantic -O2 -o "$build_dir/xdnd-drop" \
  "$source_dir/tests/gui/xdnd-drop.c" -lX11
export ZANDORVIK_XDND_DROP="$build_dir/xdnd-drop"
export ZANDORVIK_SCREENSHOTS="$build_dir/screenshots"
plain_screenshots="$ZANDORVIK_SCREENSHOTS/plain-prefix"
rm -rf "$ZANDORVIK_SCREENSHOTS"
mkdir -p "$ZANDORVIK_SCREENSHOTS" "$plain_screenshots"

wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
. "$source_dir/scripts/setup.sh"
plain_prefix="$build_dir/wineprefix-plain"
zandorvik_wine_env "$plain_prefix" plain
zandorvik_wine_env "$build_dir/wineprefix"

xvfb_pid=""
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  WINEPREFIX="$plain_prefix" "$wineserver" -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# A server left from an earlier run may still talk to a display that is gone.
"$wineserver" -k >/dev/null 2>&1 || true
WINEPREFIX="$plain_prefix" "$wineserver" -k >/dev/null 2>&1 || true

if [ -z "${DISPLAY:-}" ]; then
  for number in $(seq 91 199); do
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$number" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$number" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$number"
      break
    fi
    # Another server took that number first, or this one did not come up.
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  if [ -z "$xvfb_pid" ]; then
    echo "run-gui-tests: cannot start Xvfb on a free display" >&2
    exit 1
  fi
fi
echo "Display $DISPLAY, Wine prefix $WINEPREFIX"

status=0
ctest --test-dir "$build_dir" -R '^ZandorvikGui_test$' --no-tests=error --output-on-failure "$@" </dev/null || status=$?
"$wineserver" -k >/dev/null 2>&1 || true
echo "The DPI tests in a Wine prefix without the fonts' set-up: $plain_prefix"
WINEPREFIX="$plain_prefix" ZANDORVIK_SCREENSHOTS="$plain_screenshots" GTEST_FILTER='Scale/ZandorvikDpi.*' \
  ctest --test-dir "$build_dir" -R '^ZandorvikGui_test$' --no-tests=error --output-on-failure "$@" </dev/null ||
  status=$?
if command -v convert >/dev/null; then
  for shot in "$ZANDORVIK_SCREENSHOTS"/*.bmp "$plain_screenshots"/*.bmp; do
    [ -f "$shot" ] && convert "$shot" "${shot%.bmp}.png" && rm -f "$shot"
  done
fi
echo "Screenshots of the window: $ZANDORVIK_SCREENSHOTS"
exit "$status"
