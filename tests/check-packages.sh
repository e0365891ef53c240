#!/usr/bin/env bash
# Checks the release that scripts/release.sh wrote into FOLDER: SHA256SUMS
# holds the sums of its zip and its .deb; the Windows zip holds the two
# stripped 32-bit programs, each passing the image checks, the end-user
# readme and the licence; no program holds the exact deflate's assertions;
# the .deb installs zandorvik-cli, its man page,
# its bash completion, the copyright file and this version's changelog, and
# lintian, at every level it has, finds nothing at all in it. Ends with the
# image checks' counts and "packages: N passed, M failed", and fails when
# any check did.
# Usage: check-packages.sh VERSION OBJDUMP FOLDER
set -euo pipefail
version=$1 objdump=$2 folder=$(realpath "$3")
zip=$folder/Zandorvik-$version-win32.zip deb=$folder/zandorvik-cli_${version}_$(dpkg --print-architecture).deb
here=$(cd "$(dirname "$0")" && pwd)
licence=$here/../LICENSE
. "$here/support/checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The exact deflate's assertions are compiled away in the release: none of
# their report's text is in a program.
no_assertions() { ! grep -qaF 'exact deflate: %s (%s)' "$1"; }

top="Zandorvik-$version-win32"
summed=$(sed 's/^[0-9a-f]\{64\}  //' "$folder/SHA256SUMS" 2>/dev/null | paste -sd ' ')
check "$folder/SHA256SUMS names \"$summed\", not the zip and the .deb" \
  [ "$summed" = "$(basename "$zip") $(basename "$deb")" ]
sums_match() { (cd "$folder" && sha256sum --quiet -c SHA256SUMS); }
check "$folder/SHA256SUMS does not match its files" sums_match
listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$top/License.txt" "$top/ReadMe.txt" "$top/Zandorvik.exe" "$top/zandorvik-cli.exe" | sort)
check "$zip holds:"$'\n'"$listed"$'\n'"instead of:"$'\n'"$expected" [ "$listed" = "$expected" ]
(cd "$scratch" && cmake -E tar xf "$zip")
# The image checks count for themselves.
image_status=0
for exe in Zandorvik.exe:gui zandorvik-cli.exe:console; do
  image="$scratch/$top/${exe%%:*}"
  [ -f "$image" ] || continue
  bash "$here/check-windows-image.sh" "$objdump" "$image" i386 "${exe##*:}" "$version" | sed "s|$scratch/||" ||
    image_status=1
  symbols=$("$objdump" -t "$image" | grep -c '^\[' || true)
  check "$zip: ${exe%%:*} is not stripped ($symbols symbols)" [ "$symbols" -eq 0 ]
  check "$zip: ${exe%%:*} checks the exact deflate's assertions" no_assertions "$image"
done
readme="$scratch/$top/ReadMe.txt"
if [ -f "$readme" ]; then
  check "$zip: ReadMe.txt does not name version $version" grep -q "^Zandorvik $version" "$readme"
  underlined() {
    local title rule
    title=$(sed -n '1s/\r$//p' "$readme") rule=$(sed -n '2s/\r$//p' "$readme")
    [[ $rule =~ ^=+$ ]] && [ ${#rule} -eq ${#title} ]
  }
  check "$zip: ReadMe.txt's title is not underlined to its length" underlined
  check "$zip: ReadMe.txt has no Windows line ends" grep -q $'\r$' "$readme"
  for message in "Succeed!" "File Not Exists!" "This file is not available!" "Stream read error." \
    "Stream write error." 'Cannot open file "' 'Cannot create file "' "Out of memory." \
    "Out of memory while expanding memory stream." "Error." "no .imd or .fmb files in this folder" \
    "zandorvik-cli --help"; do
    check "$zip: ReadMe.txt does not explain \"$message\"" grep -qF -- "$message" "$readme"
  done
  check "$zip: ReadMe.txt does not name License.txt" grep -qF "License.txt" "$readme"
fi
same_licence() { tr -d '\r' <"$scratch/$top/License.txt" | cmp -s - "$licence"; }
if [ -f "$scratch/$top/License.txt" ]; then
  check "$zip: License.txt is not LICENSE" same_licence
  check "$zip: License.txt has no Windows line ends" grep -q $'\r$' "$scratch/$top/License.txt"
fi

check "$deb: not the zandorvik-cli package" [ "$(dpkg-deb -f "$deb" Package)" = zandorvik-cli ]
check "$deb: version is not $version" [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
doc=./usr/share/doc/zandorvik-cli
completion=./usr/share/bash-completion/completions/zandorvik-cli
for path in ./usr/bin/zandorvik-cli ./usr/share/man/man1/zandorvik-cli.1.gz $completion $doc/copyright \
  $doc/changelog.gz; do
  check "$deb: does not install $path" grep -qx -- "$path" <<<"$contents"
done
dpkg-deb -x "$deb" "$scratch/deb"
man=$scratch/deb/usr/share/man/man1/zandorvik-cli.1.gz
no_placeholder() { ! zgrep -q '@[A-Za-z_]*@' "$man"; }
if [ -f "$man" ]; then
  check "$deb: the man page holds a placeholder: $(zgrep -o '@[A-Za-z_]*@' "$man" | paste -sd ' ')" no_placeholder
fi
if [ -f "$scratch/deb/$doc/changelog.gz" ]; then
  latest=$(zcat "$scratch/deb/$doc/changelog.gz" | head -1)
  check "$deb: the changelog begins with \"$latest\", not with version $version" \
    [ "$latest" = "zandorvik-cli ($version) unstable; urgency=medium" ]
fi
if [ -f "$scratch/deb/$doc/copyright" ]; then
  holder=$(sed -n 's/^Copyright (C) //p' "$licence" | head -1)
  check "$deb: the copyright file does not name $holder" grep -qxF "Copyright: $holder" "$scratch/deb/$doc/copyright"
  check "$deb: the copyright file does not hold LICENSE's licence" \
    grep -qF "$(sed -n 's/^\(Permission is granted\)/\1/p' "$licence")" "$scratch/deb/$doc/copyright"
fi
# Every tag lintian has, down to the pedantic and the experimental ones:
# whatever it prints is a finding.
findings=$(lintian --allow-root --pedantic --display-experimental --display-info \
  --fail-on error,warning,info,pedantic,experimental "$deb" 2>&1) && lintian_status=0 || lintian_status=$?
lintian_silent() { [ "$lintian_status" -eq 0 ] && [ -z "$findings" ]; }
check "$deb: lintian finds:"$'\n'"$findings" lintian_silent
runs_and_writes() {
  printf 'FMB \000\000\000\000' >"$scratch/empty.fmb"
  "$scratch/deb/usr/bin/zandorvik-cli" "$scratch/empty.fmb" >/dev/null && [ -f "$scratch/empty.tbl" ]
}
if [ -x "$scratch/deb/usr/bin/zandorvik-cli" ]; then
  check "$deb: its zandorvik-cli does not run, or wrote no .tbl" runs_and_writes
  check "$deb: its zandorvik-cli checks the exact deflate's assertions" no_assertions "$scratch/deb/usr/bin/zandorvik-cli"
fi

# The bash completion, as bash-completion loads it, in a folder of each kind
# of file: options after "-", folders and containers (either case) as paths,
# after --files-from any file, and after "--" paths alone.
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
    check "$deb: completing \"zandorvik-cli $words\" offers \"$shown\", not \"$wanted\"" [ "$shown" = "$wanted" ]
  done <<'CASES'
 |-dir -e.imd B.FMB a.imd game
--c|--check
-|-- --check --files-from --help --jobs --json --list --no-progress --no-repeat --null --progress --quiet --recursive --repeat --verbose --version -0 -V -h -j -l -q -r -t -v
--j|--jobs --json
--n|--no-progress --no-repeat --null
-j g|game
--files-from d|d.txt
--files-from |-dir -e.imd B.FMB a.imd c.tbl d.txt game
-- -|-dir -e.imd
--version |
CASES
fi

[ $failures -eq 0 ] && [ $image_status -eq 0 ] && echo "ok $zip and $deb"
checks_summary packages
[ $failures -eq 0 ] && [ $image_status -eq 0 ]
