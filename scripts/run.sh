#!/usr/bin/env bash
# Builds Zandorvik and starts its window under Wine on your display, with a
# sample container in its path box.
# Without a display it says so at once, then builds the command-line front
# end and rebuilds a small sample container with it instead.
set -euo pipefail
cd "$(dirname "$0")/.."

wine_loader=/usr/lib/wine/wine64
sample_dir=build-win64/sample

if [ -z "${DISPLAY:-}" ]; then
  cat <<MSG
No display is set (DISPLAY is empty), so the window cannot be shown here.
Run this command again from a desktop session to see it. Meanwhile this
builds zandorvik-cli and rebuilds a sample container with it.
MSG
  mode=cli
elif command -v xdpyinfo >/dev/null && ! timeout 10 xdpyinfo >/dev/null 2>&1; then
  echo "The display $DISPLAY does not answer; the window cannot be shown there." >&2
  echo "Check DISPLAY and that this user may use it (xauth)." >&2
  exit 1
else
  echo "This builds the 64-bit Windows program and starts its window under Wine on $DISPLAY."
  mode=window
fi

. scripts/setup.sh
if [ "$mode" = window ]; then
  zandorvik_install native windows
else
  zandorvik_install native
fi

mkdir -p "$sample_dir"
# An FMB container of one 28-byte entry with 5 data bytes.
printf 'FMB \041\000\000\000abcdefghijklmnopqrst\005\000\000\000hello\001\000\000\000' > "$sample_dir/sample.fmb"

if [ "$mode" = cli ]; then
  echo "== Building zandorvik-cli in build/"
  cmake -S . -B build
  cmake --build build --target zandorvik-cli -j"$(zandorvik_jobs)"
  echo "== zandorvik-cli $sample_dir/sample.fmb"
  ./build/zandorvik-cli "$sample_dir/sample.fmb"
  exit 0
fi

echo "== Building Zandorvik.exe in build-win64/ (the first build takes a minute or two)"
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
cmake --build build-win64 --target Zandorvik -j"$(zandorvik_jobs)"

if [ ! -x "$wine_loader" ]; then
  echo "Wine's 64-bit loader $wine_loader is missing: install the wine64 package." >&2
  exit 1
fi
# The 64-bit loader, named: a 32-bit Wine that is installed but cannot run
# here must not be picked.
export WINELOADER=$wine_loader
zandorvik_wine_env "$PWD/build-win64/wineprefix"
# Wine's own messages are the ones that tell why it failed.
export WINEDEBUG=err+all,fixme-all
log=build-win64/wine.log
# The sample goes into the path box as a drop onto the program would put it,
# by its Windows path.
sample=$("$wine_loader" winepath -w "$PWD/$sample_dir/sample.fmb" 2>"$log")
echo "== Starting Zandorvik with the sample container in its box: $sample ($PWD/$sample_dir/sample.fmb)"
status=0
"$wine_loader" build-win64/ui/Zandorvik.exe "$sample" 2> >(tee -a "$log" >&2) || status=$?
if [ "$status" -ne 0 ]; then
  echo "Wine ended with status $status; its messages are above and in $log." >&2
fi
exit "$status"
