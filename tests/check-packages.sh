#!/usr/bin/env bash
# Checks the release packages: the Windows zip holds the two stripped 32-bit
# programs, each passing the image checks, and the end-user readme; the .deb
# installs zandorvik-cli and its man page.
# Usage: check-packages.sh VERSION OBJDUMP ZIP DEB
set -euo pipefail
version=$1 objdump=$2 zip=$(realpath "$3") deb=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
status=0
fail() { echo "FAIL $*"; status=1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

top="Zandorvik-$version-win32"
[ "$(basename "$zip")" = "$top.zip" ] || fail "$zip: not named $top.zip"
listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$top/ReadMe.txt" "$top/Zandorvik.exe" "$top/zandorvik-cli.exe" | sort)
[ "$listed" = "$expected" ] || fail "$zip holds:"$'\n'"$listed"$'\n'"instead of:"$'\n'"$expected"
(cd "$scratch" && cmake -E tar xf "$zip")
for exe in Zandorvik.exe:gui zandorvik-cli.exe:console; do
  image="$scratch/$top/${exe%%:*}"
  [ -f "$image" ] || continue
  bash "$here/check-windows-image.sh" "$objdump" "$image" i386 "${exe##*:}" "$version" >/dev/null ||
    fail "$zip: ${exe%%:*} fails the image checks: $(bash "$here/check-windows-image.sh" "$objdump" "$image" i386 "${exe##*:}" "$version" | head -3)"
  symbols=$("$objdump" -t "$image" | grep -c '^\[' || true)
  [ "$symbols" -eq 0 ] || fail "$zip: ${exe%%:*} is not stripped ($symbols symbols)"
done
readme="$scratch/$top/ReadMe.txt"
if [ -f "$readme" ]; then
  grep -q "^Zandorvik $version" "$readme" || fail "$zip: ReadMe.txt does not name version $version"
  grep -q $'\r$' "$readme" || fail "$zip: ReadMe.txt has no Windows line ends"
  for message in "Succeed!" "File Not Exists!" "This file is not available!" "Stream read error." \
    "Stream write error." 'Cannot open file "' 'Cannot create file "' "Out of memory." \
    "Out of memory while expanding memory stream." "Error." "zandorvik-cli --help"; do
    grep -qF -- "$message" "$readme" || fail "$zip: ReadMe.txt does not explain \"$message\""
  done
fi

[ "$(dpkg-deb -f "$deb" Package)" = zandorvik-cli ] || fail "$deb: not the zandorvik-cli package"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version is not $version"
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for path in ./usr/bin/zandorvik-cli ./usr/share/man/man1/zandorvik-cli.1; do
  grep -qx -- "$path" <<<"$contents" || fail "$deb: does not install $path"
done
dpkg-deb -x "$deb" "$scratch/deb"
if [ -x "$scratch/deb/usr/bin/zandorvik-cli" ]; then
  printf 'FMB \000\000\000\000' >"$scratch/empty.fmb"
  "$scratch/deb/usr/bin/zandorvik-cli" "$scratch/empty.fmb" >/dev/null || fail "$deb: its zandorvik-cli does not run"
  [ -f "$scratch/empty.tbl" ] || fail "$deb: its zandorvik-cli wrote no .tbl"
fi

[ $status -eq 0 ] && echo "ok $zip and $deb"
exit $status
