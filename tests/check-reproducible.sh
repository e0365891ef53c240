#!/usr/bin/env bash
# Builds the release again and checks that it is the same bytes as RELEASE,
# the folder scripts/release.sh wrote in this source: from scratch, in a copy
# of the source in SCRATCH/source, later, under another umask, time zone and
# locale than this shell's, without a compiler cache. The copy shares the
# source's git history, so that both builds take the same commit's time, and
# holds its files as they stand, edits included. Where the two differ,
# diffoscope shows where. Ends with "reproducible: N passed, M failed", and
# fails when any check did.
# Usage: check-reproducible.sh RELEASE SCRATCH
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
. "$here/support/checks.sh"
first=$(realpath "$1")
mkdir -p "$2"
copy=$(cd "$2" && pwd)/source
second=$copy/build-dist

rm -rf "$copy"
if git -C "$top" rev-parse --verify -q HEAD >/dev/null; then
  git clone -q --shared --no-checkout "$top" "$copy"
  git -C "$copy" update-ref --no-deref HEAD "$(git -C "$top" rev-parse HEAD)"
  (cd "$top" && git ls-files -z --cached --others --exclude-standard | tar --null --ignore-failed-read -T - -c) |
    tar -x -C "$copy"
else
  # A source without its history: every file but the builds.
  mkdir -p "$copy"
  (cd "$top" && tar --exclude='./build*' -c .) | tar -x -C "$copy"
fi

if [ "$(umask)" = 0022 ]; then mask=0002; else mask=0022; fi
if [ "${TZ:-}" = Asia/Kathmandu ]; then zone=America/St_Johns; else zone=Asia/Kathmandu; fi
if [ "${LC_ALL:-}" = POSIX ]; then locale=C.UTF-8; else locale=POSIX; fi
echo "$first: built under umask $(umask), TZ ${TZ:-unset}, LC_ALL ${LC_ALL:-unset}"
echo "$second: building under umask $mask, TZ $zone, LC_ALL $locale"
(cd "$copy" && umask "$mask" && TZ=$zone LC_ALL=$locale CCACHE_DISABLE=1 bash scripts/release.sh build-dist >/dev/null)

names() { (cd "$1" && LC_ALL=C ls -A); }
check "the two releases hold other files: $(names "$first" | paste -sd ' ') against $(names "$second" | paste -sd ' ')" \
  [ "$(names "$first")" = "$(names "$second")" ]
while IFS= read -r name; do
  if [ -f "$second/$name" ] && ! cmp -s "$first/$name" "$second/$name"; then
    echo "$name differs between the two builds; diffoscope shows where:"
    diffoscope --no-progress --text - "$first/$name" "$second/$name" || true
  fi
  check "$name: the two builds differ" cmp -s "$first/$name" "$second/$name"
done < <(names "$first")

[ $failures -eq 0 ] && echo "ok: the release builds to the same bytes in $first and $second"
checks_summary reproducible
[ $failures -eq 0 ]
