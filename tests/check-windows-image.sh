#!/usr/bin/env bash
# Checks a built Windows program without running it: its machine type, its
# subsystem, and that it imports nothing but Windows' own DLLs.
# Usage: check-windows-image.sh OBJDUMP IMAGE MACHINE SUBSYSTEM
#   MACHINE: i386 or x86-64;  SUBSYSTEM: gui or console
set -euo pipefail
objdump=$1 image=$2 machine=$3 subsystem=$4
status=0
fail() { echo "FAIL $image: $*"; status=1; }

headers=$("$objdump" -p "$image")
case $machine in
  i386) grep -q "file format pei-i386" <<<"$headers" || fail "not a 32-bit x86 image" ;;
  x86-64) grep -q "file format pei-x86-64" <<<"$headers" || fail "not an x86-64 image" ;;
esac
case $subsystem in
  gui) grep -Eq "^Subsystem[[:space:]]+00000002" <<<"$headers" || fail "not a GUI program" ;;
  console) grep -Eq "^Subsystem[[:space:]]+00000003" <<<"$headers" || fail "not a console program" ;;
esac

system_dlls="kernel32 user32 gdi32 comdlg32 comctl32 advapi32 shell32 ole32 msvcrt"
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sed 's/\.dll$//')
[ -n "$dlls" ] || fail "no imports found"
for dll in $dlls; do
  case " $system_dlls " in
    *" $dll "*) ;;
    api-ms-win-*) ;;
    *) fail "imports $dll.dll, which Windows does not ship" ;;
  esac
done
[ $status -eq 0 ] && echo "ok $image: $machine, $subsystem, imports: $(echo $dlls)"
exit $status
