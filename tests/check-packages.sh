#!/usr/bin/env bash
# Checks the release packages: the Windows zip holds the two stripped 32-bit
# programs, each passing the image checks, the end-user readme and the
# licence; the .deb installs zandorvik-cli, its man page, its bash
# completion, the copyright file and this version's changelog, and lintian
# finds no error and no warning in it.
# Usage: check-packages.sh VERSION OBJDUMP ZIP DEB
set -euo pipefail
version=$1 objdump=$2 zip=$(realpath "$3") deb=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
licence=$here/../LICENSE
status=0
fail() { echo "FAIL $*"; status=1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

top="Zandorvik-$version-win32"
[ "$(basename "$zip")" = "$top.zip" ] || fail "$zip: not named $top.zip"
listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$top/License.txt" "$top/ReadMe.txt" "$top/Zandorvik.exe" "$top/zandorvik-cli.exe" | sort)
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
    "Out of memory while expanding memory stream." "Error." "no .imd or .fmb files in this folder" \
    "zandorvik-cli --help"; do
    grep -qF -- "$message" "$readme" || fail "$zip: ReadMe.txt does not explain \"$message\""
  done
  grep -qF "License.txt" "$readme" || fail "$zip: ReadMe.txt does not name License.txt"
fi
if [ -f "$scratch/$top/License.txt" ]; then
  tr -d '\r' <"$scratch/$top/License.txt" | cmp -s - "$licence" || fail "$zip: License.txt is not LICENSE"
  grep -q $'\r$' "$scratch/$top/License.txt" || fail "$zip: License.txt has no Windows line ends"
fi

[ "$(dpkg-deb -f "$deb" Package)" = zandorvik-cli ] || fail "$deb: not the zandorvik-cli package"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version is not $version"
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
doc=./usr/share/doc/zandorvik-cli
completion=./usr/share/bash-completion/completions/zandorvik-cli
for path in ./usr/bin/zandorvik-cli ./usr/share/man/man1/zandorvik-cli.1.gz $completion $doc/copyright \
  $doc/changelog.gz; do
  grep -qx -- "$path" <<<"$contents" || fail "$deb: does not install $path"
done
dpkg-deb -x "$deb" "$scratch/deb"
if [ -f "$scratch/deb/$doc/changelog.gz" ]; then
  latest=$(zcat "$scratch/deb/$doc/changelog.gz" | head -1)
  [ "$latest" = "zandorvik-cli ($version) unstable; urgency=medium" ] ||
    fail "$deb: the changelog begins with \"$latest\", not with version $version"
fi
if [ -f "$scratch/deb/$doc/copyright" ]; then
  holder=$(sed -n 's/^Copyright (C) //p' "$licence" | head -1)
  grep -qxF "Copyright: $holder" "$scratch/deb/$doc/copyright" || fail "$deb: the copyright file does not name $holder"
  grep -qF "$(sed -n 's/^\(Permission is granted\)/\1/p' "$licence")" "$scratch/deb/$doc/copyright" ||
    fail "$deb: the copyright file does not hold LICENSE's licence"
fi
if ! findings=$(lintian --allow-root --fail-on error,warning "$deb" 2>&1); then
  fail "$deb: lintian finds errors or warnings:"$'\n'"$findings"
fi
if [ -x "$scratch/deb/usr/bin/zandorvik-cli" ]; then
  printf 'FMB \000\000\000\000' >"$scratch/empty.fmb"
  "$scratch/deb/usr/bin/zandorvik-cli" "$scratch/empty.fmb" >/dev/null || fail "$deb: its zandorvik-cli does not run"
  [ -f "$scratch/empty.tbl" ] || fail "$deb: its zandorvik-cli wrote no .tbl"
fi

# The bash completion, as bash-completion loads it, in a folder of each kind
# of file: options after "-", folders and containers (either case) as paths,
# and after "--" paths alone.
complete_words() {
  (cd "$scratch/completion" && bash -c '
    . /usr/share/bash-completion/bash_completion
    . "$1"
    shift
    COMP_WORDS=("$@") COMP_CWORD=$(($# - 1))
    COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
    _zandorvik_cli zandorvik-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " "' _ "$scratch/deb/$completion" "$@")
}
if [ -f "$scratch/deb/$completion" ]; then
  mkdir -p "$scratch/completion/game" "$scratch/completion/-dir"
  touch "$scratch/completion/"{a.imd,B.FMB,c.tbl,d.txt,-e.imd}
  while IFS='|' read -r words wanted; do
    read -r -a line <<<"$words"
    [ "${words: -1}" = " " ] && line+=("")
    shown=$(complete_words zandorvik-cli "${line[@]}")
    [ "$shown" = "$wanted" ] || fail "$deb: completing \"zandorvik-cli $words\" offers \"$shown\", not \"$wanted\""
  done <<'CASES'
 |-dir -e.imd B.FMB a.imd game
--c|--check
-|-- --check --help --jobs --quiet --recursive --verbose --version -V -h -j -q -r -t -v
-j g|game
-- -|-dir -e.imd
--version |
CASES
fi

[ $status -eq 0 ] && echo "ok $zip and $deb"
exit $status
