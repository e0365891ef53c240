#!/usr/bin/env bash
# Builds Zandorvik and starts its window under Wine on your display.
# Without a display it says so and rebuilds a small sample container with
# the command-line front end instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
zandorvik_install native windows

cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake >/dev/null
cmake --build build-win64 --target Zandorvik -j"$(zandorvik_jobs)" >/dev/null

sample_dir=build-win64/sample
mkdir -p "$sample_dir"
# An FMB container of one 28-byte entry with 5 data bytes.
printf 'FMB \041\000\000\000abcdefghijklmnopqrst\005\000\000\000hello\001\000\000\000' > "$sample_dir/sample.fmb"

if [ -z "${DISPLAY:-}" ]; then
  cat <<MSG
No display is set, so the window cannot be shown.
To see it, run this command again from a desktop session, or on a virtual
display:  xvfb-run -a bash scripts/run.sh
Meanwhile, the command-line front end on a sample container:
MSG
  cmake -S . -B build >/dev/null
  cmake --build build --target zandorvik-cli -j"$(zandorvik_jobs)" >/dev/null
  ./build/zandorvik-cli "$sample_dir/sample.fmb"
  exit 0
fi

zandorvik_wine_env "$PWD/build-win64/wineprefix"
echo "Starting Zandorvik; a sample container is at $PWD/$sample_dir/sample.fmb"
exec wine build-win64/ui/Zandorvik.exe
