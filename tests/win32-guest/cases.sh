# Run in the guest by its init, with the payload disk at /payload:
#   zip/           the release zip's files, unpacked
#   zip/tests/     the test programs built for 32-bit Windows (the CLI tests
#                  find the program one folder above their own)
#   tools/         xdnd-drop, the X client of the drop tests
#   gui-filter     the window tests to run (a GoogleTest filter)
#   large/         a 300 MiB container, made on the host
#   large-table.sha256  the SHA-256 of the table zlib makes of it
# Each step's output goes to /payload/out/STEP.log, its exit status and its
# seconds to STEP.status and STEP.seconds; the scripted cases say "passed:
# NAME" or "failed: NAME" in cases.log. The host reads and counts them.
set -u
export WINEPREFIX=/root/.wine WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
payload=/payload
out=$payload/out
zip=$payload/zip
mkdir -p "$out/screenshots"
cases=$out/cases.log
: >"$cases"

uptime_now() {
  cut -d' ' -f1 /proc/uptime
}

# step NAME LIMIT COMMAND...: runs COMMAND within LIMIT seconds.
step() {
  local name=$1 limit=$2 start status
  shift 2
  start=$(uptime_now)
  timeout -k 5 "$limit" "$@" >"$out/$name.log" 2>&1 </dev/null
  status=$?
  echo "$status" >"$out/$name.status"
  echo "$(uptime_now) $start" | awk '{ printf "%.0f\n", $1 - $2 }' >"$out/$name.seconds"
  echo "zandorvik-guest: $name: exit status $status after $(cat "$out/$name.seconds") s"
  return "$status"
}

verdict() {
  if [ "$2" = 0 ]; then echo "passed: $1" >>"$cases"; else echo "failed: $1" >>"$cases"; fi
}

# Programs started by the tests draw on this display; the window tests need
# it, and the rest never waits for one.
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 </dev/null &
xvfb=$!
for _ in $(seq 100); do
  [ -e /tmp/.X11-unix/X7 ] && break
  sleep 0.2
done
export DISPLAY=:7

# Wine's 32-bit DLLs read once into the page cache, meanwhile: the first
# program to load the shell's DLLs (the first file dialog) would otherwise
# wait for the emulated disk, long enough to outlast a window test's wait.
find /usr/lib/i386-linux-gnu/wine -type f -exec cat {} + >/dev/null 2>&1 &

# One Wine server for every step, its services started before the first
# test: started by a test, they would hold its output open.
wineserver -p
step wine-start 300 wine cmd /c ver

# The command-line tests in two halves at once, one on each processor: each
# of their cases starts the program a few times, and a process start is
# what takes time here.
shards=""
for shard in 0 1; do
  (
    export GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard
    step "cli-tests-$shard" 900 wine "$zip/tests/ZandorvikCli_test.exe"
  ) &
  shards="$shards $!"
done
# shellcheck disable=SC2086
wait $shards
step file-layer-tests 600 wine "$zip/tests/Win32FileAccess_test.exe"
step rebuild-tests 600 wine "$zip/tests/Win32Rebuild_test.exe"

# Windows wildcards in cmd.exe: cmd passes "m?.*" and "maps\*.imd" on as
# they are, and the program expands them itself, folder part kept.
work=/tmp/wildcards
mkdir -p "$work/maps"
printf 'FMB \040\000\000\000%020d\004\000\000\000data\001\000\000\000' 0 >"$work/m1.fmb"
printf 'IMD \000\000\000\000' >"$work/m2.imd"
printf 'IMD \000\000\000\000' >"$work/mx.imd"
printf 'IMD \000\000\000\000' >"$work/maps/b.imd"
printf 'IMD \000\000\000\000' >"$work/maps/a.imd"
printf 'FMB \000\000\000\000' >"$work/maps/c.fmb"
step cmd-wildcards 120 wine cmd /c 'cd /d Z:\tmp\wildcards && Z:\payload\zip\zandorvik-cli.exe m?.* maps\*.imd'
# The summary goes to standard error, the lines to standard output: the
# order between the two is not the program's to keep.
tr -d '\r' <"$out/cmd-wildcards.log" | grep -v ' rebuilt, ' >"$out/cmd-wildcards.out"
printf '%s\n' 'm1.fmb: Succeed!' 'm2.imd: Succeed!' 'mx.imd: Succeed!' 'maps\a.imd: Succeed!' 'maps\b.imd: Succeed!' \
  >"$out/cmd-wildcards.expected"
if cmp -s "$out/cmd-wildcards.out" "$out/cmd-wildcards.expected" && grep -q '^5 rebuilt, 0 failed' "$out/cmd-wildcards.log" &&
  [ -f "$work/m1.tbl" ] &&
  [ -f "$work/maps/a.tbl" ] && [ ! -e "$work/maps/c.tbl" ]; then
  verdict "cmd.exe: the program expands m?.* and maps\\*.imd" 0
else
  verdict "cmd.exe: the program expands m?.* and maps\\*.imd" 1
fi

# The large container: the rebuild's time and the process's peak working
# set (its peak resident set, as the guest's kernel counts it), then a check
# that the table is up to date. Both are removed before the host reads the
# disk back.
step large-rebuild 600 /usr/bin/time -f 'elapsed %e s, peak working set %M KiB' -o "$out/large-rebuild.measure" \
  wine "$zip/zandorvik-cli.exe" -v 'Z:\payload\large\large.imd'
verdict "a 300 MiB container is rebuilt" "$(cat "$out/large-rebuild.status")"
# shellcheck disable=SC2016
step large-table 300 sh -c 'test "$(sha256sum </payload/large/large.tbl | cut -d" " -f1)" = "$(cat /payload/large-table.sha256)"'
verdict "the 300 MiB container's table is zlib's, byte for byte" "$(cat "$out/large-table.status")"
step large-check 600 wine "$zip/zandorvik-cli.exe" -t 'Z:\payload\large\large.imd'
verdict "the 300 MiB container's new table is up to date" "$(cat "$out/large-check.status")"
rm -rf "$payload/large"

# A container past 4 GiB, its gaps left as holes: three short entries, each
# after a gap of 1.75 GiB, the count at 5.25 GiB. An offset cut to 32 bits
# anywhere in the walk finds other entries, or none.
sparse=/var/tmp/zandorvik-sparse
mkdir -p "$sparse"
perl -e 'open(my $out, ">:raw", $ARGV[0]) or die "$ARGV[0]: $!\n";
  print $out "IMD ";
  for my $index (0 .. 2) {
    my $data = "entry $index";
    print $out pack("V", 56 + length($data) + 0x70000000), pack("V", $index) x 12, pack("V", length $data), $data;
    seek($out, 0x70000000, 1) or die "seek: $!\n";
  }
  print $out pack("V", 3);
  close($out) or die "$ARGV[0]: $!\n";' "$sparse/sparse.imd"
step sparse-rebuild 300 wine "$zip/zandorvik-cli.exe" -v 'Z:\var\tmp\zandorvik-sparse\sparse.imd'
grep -q 'sparse.imd: Succeed! 3 entries, 193 bytes packed' "$out/sparse-rebuild.log"
verdict "a container past 4 GiB: each entry found at its 64-bit offset" $?
rm -rf "$sparse"

# The driver's waits are set for a processor of its own; here each step takes
# some times as long, more when the host is busy.
export ZANDORVIK_WAIT_SCALE=5
export ZANDORVIK_XDND_DROP=$payload/tools/xdnd-drop ZANDORVIK_SCREENSHOTS=$out/screenshots
step gui-tests 1200 wine "$zip/tests/ZandorvikDriver.exe" --gtest_filter="$(cat "$payload/gui-filter")" \
  "$zip/Zandorvik.exe"

wineserver -k
kill "$xvfb" 2>/dev/null
sync
