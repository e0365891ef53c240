#!/usr/bin/env bash
# Checks a built Windows program without running it: its machine type, its
# subsystem, that it imports nothing but Windows' own DLLs, its version
# resource (version, maker, copyright, product), that a 32-bit program is
# large-address-aware, what its manifest declares, and the window's icon,
# which both programs carry. Ends with "NAME: N passed, M failed", NAME the
# image's file name, and fails when any check did.
# Usage: check-windows-image.sh OBJDUMP IMAGE MACHINE SUBSYSTEM VERSION
#   MACHINE: i386 or x86-64;  SUBSYSTEM: gui or console;  VERSION: e.g. 1.1.0
set -euo pipefail
objdump=$1 image=$2 machine=$3 subsystem=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/checks.sh"
check_prefix="$image: "
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

headers=$("$objdump" -p "$image")
case $machine in
  i386) check "not a 32-bit x86 image" grep -q "file format pei-i386" <<<"$headers" ;;
  x86-64) check "not an x86-64 image" grep -q "file format pei-x86-64" <<<"$headers" ;;
esac
case $subsystem in
  gui) check "not a GUI program" grep -Eq "^Subsystem[[:space:]]+00000002" <<<"$headers" ;;
  console) check "not a console program" grep -Eq "^Subsystem[[:space:]]+00000003" <<<"$headers" ;;
esac
# Every 64-bit program has the whole address space; a 32-bit one only
# with this flag.
if [ "$machine" = i386 ]; then
  check "not large-address-aware" grep -q "large address aware" <<<"$headers"
fi

system_dlls="kernel32 user32 gdi32 comdlg32 comctl32 advapi32 shell32 shlwapi ole32 msvcrt"
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sed 's/\.dll$//')
check "no imports found" [ -n "$dlls" ]
shipped() {
  case " $system_dlls " in
    *" $1 "*) ;;
    *) [[ $1 == api-ms-win-* ]] ;;
  esac
}
for dll in $dlls; do
  check "imports $dll.dll, which Windows does not ship" shipped "$dll"
done

# The version resource's strings are UTF-16: each key is followed by its
# value. Explorer's Details tab shows them; the copyright is LICENSE's.
wide_strings=$(strings -el "$image")
value_of() {
  grep -A1 -x "$1" <<<"$wide_strings" | sed -n 2p || true
}
copyright=$(grep -m1 '^Copyright ' "$here/../LICENSE")
for field in "FileVersion:$version" "ProductVersion:$version" "ProductName:Zandorvik" \
  "CompanyName:Zandorvik developers" "LegalCopyright:$copyright"; do
  key=${field%%:*} wanted=${field#*:}
  shown=$(value_of "$key")
  check "$key is \"$shown\", not \"$wanted\"" [ "$shown" = "$wanted" ]
done
check "no FileDescription" [ -n "$(value_of FileDescription)" ]

# The manifest is kept as its UTF-8 text; whitespace is squeezed before comparing.
manifest=$(strings -n 8 "$image" | tr -s ' \t' ' ')
expect_manifest() {
  check "the manifest lacks: $2" grep -qF -- "$1" <<<"$manifest"
}
expect_manifest '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' "execution level asInvoker"
for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a:7 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38:8 \
  1f676c76-80e1-4239-95bb-83d0f6d0da78:8.1 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a:10-and-11; do
  expect_manifest "<supportedOS Id=\"{${os%%:*}}\"/>" "Windows ${os##*:} as a supported OS"
done
expect_manifest '>true</longPathAware>' "long-path awareness"
# The window's own: visual styles and DPI awareness.
if [ "$subsystem" = gui ]; then
  expect_manifest 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"' \
    "the common-controls v6 dependency"
  expect_manifest '>PerMonitorV2, System</dpiAwareness>' "per-monitor v2 DPI awareness, system-aware after it"
  expect_manifest '>true</dpiAware>' "system DPI awareness for systems before Windows 10"
fi

# The window's icon, which Explorer and the taskbar show for the command
# line too: an image of each size Windows asks for, 32 bits per pixel with
# alpha, the 256-pixel one as PNG.
icon=$scratch/icon.ico
if wrestool -x -t 14 -n MAINICON "$image" >"$icon" 2>/dev/null && [ -s "$icon" ]; then
  bytes() { od -An --endian=little -t "$1" -j "$2" -N "$3" "$icon" | tr -d ' '; }
  images=""
  for ((i = 0; i < $(bytes u2 4 2); i++)); do
    entry=$((6 + 16 * i))
    width=$(bytes u1 "$entry" 1) bits=$(bytes u2 $((entry + 6)) 2) offset=$(bytes u4 $((entry + 12)) 4)
    [ "$width" -eq 0 ] && width=256
    format=bmp
    [ "$(bytes x1 "$offset" 4)" = 89504e47 ] && format=png
    images="$images $width:$bits:$format"
  done
  wanted=" 16:32:bmp 20:32:bmp 24:32:bmp 32:32:bmp 40:32:bmp 48:32:bmp 64:32:bmp 256:32:png"
  check "the icon's images (size:bits:format) are$images, not$wanted" [ "$images" = "$wanted" ]
else
  check "no icon MAINICON" false
fi

[ $failures -eq 0 ] && echo "ok $image: $machine, $subsystem, version $version, imports: $(echo $dlls)"
checks_summary "$(basename "$image")"
[ $failures -eq 0 ]
