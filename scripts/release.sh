#!/usr/bin/env bash
# Builds the release into FOLDER (build-dist unless named), in this source:
# Zandorvik-<version>-win32.zip, zandorvik-cli_<version>_amd64.deb and
# SHA256SUMS of the two. The same commit builds to the same bytes in any
# folder, at any time, under any umask, locale or time zone, on Debian 12
# with the same versions of its compilers: every file carries the commit's
# time (cmake/SourceDateEpoch.cmake), the programs no time of their own.
# Usage: bash scripts/release.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-dist}
. scripts/setup.sh
zandorvik_install native windows release
jobs=$(zandorvik_jobs)

# The programs the packages hold are built alone, then packed by cpack: the
# rest of a build (the benchmark, the tests' helpers) is not released.
cmake -S . -B build-release-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBUILD_TESTING=OFF \
  -DZANDORVIK_WERROR=ON -DZANDORVIK_ASSERTS=OFF >/dev/null
cmake --build build-release-win32 -j"$jobs" --target Zandorvik zandorvik-cli >/dev/null
(cd build-release-win32 && cpack -G External) | grep "^-- Packing"
cmake -C cmake/debian-flags.cmake -S . -B build-release -DBUILD_TESTING=OFF -DZANDORVIK_WERROR=ON \
  -DZANDORVIK_ASSERTS=OFF >/dev/null
cmake --build build-release -j"$jobs" --target zandorvik-cli >/dev/null
(cd build-release && cpack -G DEB) | grep "^-- Packing"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
zip=Zandorvik-$version-win32.zip
deb=zandorvik-cli_${version}_$(dpkg --print-architecture).deb
rm -rf "$out"
mkdir -p "$out"
cp "build-release-win32/$zip" "build-release/$deb" "$out/"
(cd "$out" && sha256sum -- "$zip" "$deb" >SHA256SUMS)
echo "The release, in $out:"
sed 's/^/  /' "$out/SHA256SUMS"
