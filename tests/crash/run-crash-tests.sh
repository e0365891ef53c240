#!/usr/bin/env bash
# Power cuts tried for real. For each file system whose tools are here (ext4,
# and xfs and btrfs; NTFS, FAT32 and exFAT through their FUSE drivers,
# fuse_drives.py), the workload (workload.py) runs zandorvik-cli on a small
# image of it on a loop device, whose file lives on the recorder (recorder.c),
# a FUSE file system that records every write and flush the device sends it,
# with a mark wherever the program printed a line. check_states.py builds the
# states a power cut could have left from that record and checks each. The
# negative control, a writer that renames without flushing, must be caught by
# the same checks. Last, the program runs on the recorder itself, where the
# record must show each new table's own flush (flush_order.py), and where a
# failing flush must cost no old table; and a batch runs on each FUSE
# driver's drive (drive_batch.py).
#
# Usage: bash tests/crash/run-crash-tests.sh BUILD   (BUILD: where to build)
# Needs root, loop devices and FUSE; says why it skips where one is missing.
# ZANDORVIK_CRASH_SEED picks other random states, ZANDORVIK_CRASH_FILESYSTEMS
# the file systems tried (default: all of them). Ends with
# "crash: N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
here=$PWD/tests/crash
seed=${ZANDORVIK_CRASH_SEED:-1}

skip() {
  echo "Crash states skipped: $*"
  echo "crash: 0 passed, 0 failed"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "it needs root, for loop devices and mounts"
modprobe loop 2>/dev/null || true
modprobe fuse 2>/dev/null || true
losetup -f >/dev/null 2>&1 || skip "this machine has no loop device to be had (losetup -f)"
[ -c /dev/fuse ] && grep -qw fuse /proc/filesystems || skip "this machine has no FUSE (/dev/fuse)"

cmake -S . -B "$build" -DBUILD_TESTING=OFF -DZANDORVIK_WERROR=ON >/dev/null
build=$(cd "$build" && pwd)
# True where FOLDER (the native stage's build) builds every target this one
# has as this one does: the same compiler, and the same compile and link
# lines but for the folders' own names.
same_build() {
  local theirs file
  [ -f "$1/CMakeCache.txt" ] || return 1
  theirs=$(cd "$1" && pwd)
  [ "$theirs" != "$build" ] || return 1
  [ "$(grep '^CMAKE_CXX_COMPILER:' "$theirs/CMakeCache.txt")" = "$(grep '^CMAKE_CXX_COMPILER:' "$build/CMakeCache.txt")" ] ||
    return 1
  for file in $(cd "$build" && find . -path '*/CMakeFiles/*.dir/*' \( -name flags.make -o -name link.txt \)); do
    [ -f "$theirs/$file" ] &&
      cmp -s <(sed "s|$build|BUILD|g" "$build/$file") <(sed "s|$theirs|BUILD|g" "$theirs/$file") || return 1
  done
}
# The program the native stage built in this tree serves where it was built
# the same way (brought up to date, which costs nothing where it is); else
# it is built here.
if same_build build; then
  cmake --build build -j"$(nproc)" --target zandorvik-cli >/dev/null
  cli=$PWD/build/zandorvik-cli
else
  cmake --build "$build" -j"$(nproc)" --target zandorvik-cli >/dev/null
  cli=$build/zandorvik-cli
fi
echo "Program: ${cli#"$PWD"/}"
recorder=$build/recorder
cc -std=c11 -O2 -Wall -Wextra -Werror "$here/recorder.c" $(pkg-config --cflags --libs fuse3) -o "$recorder"

# Everything lives in a memory file system of the run's own, in the build
# folder where no other program looks, and goes with it on every path out.
# Lists what is mounted below DIR, deepest first; with "fuse", only what is
# not the recorder's.
mounts_below() {
  awk -v dir="$1/" -v skip="${2:-}" 'index($2, dir) == 1 && !(skip && $3 ~ /^fuse/) { print $2 }' /proc/mounts |
    sort -r
}
# Unmounts what is below DIR, then frees its images' loop devices, then
# unmounts the recorders (which those held) and DIR itself, and removes it.
release() {
  local point device
  for point in $(mounts_below "$1" fuse); do
    umount "$point" 2>/dev/null || umount -l "$point"
  done
  for device in $(losetup -n -l -O NAME,BACK-FILE | awk -v dir="$1/" 'index($2, dir) == 1 { print $1 }'); do
    losetup -d "$device"
  done
  for point in $(mounts_below "$1"); do
    umount "$point" 2>/dev/null || umount -l "$point"
  done
  umount "$1" 2>/dev/null || true # the memory, where it was mounted
  rm -rf "$1"
}
# What a run that was killed left behind goes first.
for stale in "$build"/work.*; do
  [ ! -d "$stale" ] || release "$stale"
done
work=$(mktemp -d "$build/work.XXXXXX")
recording=""
cleanup() {
  trap - EXIT INT TERM
  release "$work"
  [ -z "$recording" ] || wait "$recording" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mount -t tmpfs -o size=3g zandorvik-crash "$work"
export TMPDIR=$work/tmp
# Nothing is written into the source tree.
export PYTHONDONTWRITEBYTECODE=1
mkdir "$TMPDIR"

# Starts the recorder on DIR/back at DIR/fuse, its record in DIR/record.
start_recorder() {
  mkdir -p "$1/back" "$1/fuse"
  "$recorder" "$1/back" "$1/record" "$1/fuse" &
  recording=$!
  local tries=0
  until grep -q " $1/fuse fuse" /proc/mounts; do
    ((++tries < 100)) || { echo "The recorder did not start" >&2; return 1; }
    sleep 0.05
  done
}

stop_recorder() {
  umount "$1/fuse"
  wait "$recording"
  recording=""
}

declare -A sizes=([ext4]=64M [xfs]=300M [btrfs]=128M [ntfs]=96M [fat32]=48M [exfat]=48M)
declare -A mkfs=([ext4]="mkfs.ext4 -q -F -b 4096" [xfs]="mkfs.xfs -q -f" [btrfs]="mkfs.btrfs -q -f"
  [ntfs]="mkntfs -F -q -f" [fat32]="mkfs.fat -F 32" [exfat]="mkfs.exfat")
declare -A tools=([ext4]="mkfs.ext4 e2fsck" [xfs]="mkfs.xfs xfs_repair" [btrfs]="mkfs.btrfs btrfs"
  [ntfs]="mkntfs ntfsfix ntfs-3g" [fat32]="mkfs.fat fsck.fat fusefat" [exfat]="mkfs.exfat fsck.exfat mount.exfat-fuse")
# The drives a Windows game or an SD card is on reach Linux through FUSE
# drivers (fuse_drives.py); FAT and exFAT have no second names.
declare -A drivers=([ntfs]=ntfs-3g [fat32]=fusefat [exfat]=exfat-fuse)
declare -A layouts=([fat32]=--no-links [exfat]=--no-links)

# Runs COMMAND with the image on DEVICE of FS mounted at FOLDER.
with_mounted() {
  local fs=$1 device=$2 folder=$3
  shift 3
  if [ -n "${drivers[$fs]:-}" ]; then
    python3 "$here/fuse_drives.py" with "$fs" "$device" "$folder" -- "$@"
  else
    mount -t "$fs" "$device" "$folder"
    "$@"
    umount "$folder"
  fi
}

# Makes an empty image of FS at PATH.
make_image() {
  truncate -s "${sizes[$1]}" "$2"
  ${mkfs[$1]} "$2" >/dev/null 2>"$2.said" || { cat "$2.said" >&2; return 1; }
}

# Runs the workload on an image of FS in DIR, recorded: DIR/base.img is the
# image before, DIR/record the record, DIR/before and DIR/after the folders
# before and after a run that no crash stopped (OPTION: --control or "").
# The recorded run is PROGRAM's.
record_workload() {
  local fs=$1 dir=$2 option="$3 ${layouts[$fs]:-}" device
  shift 3
  mkdir -p "$dir/back" "$dir/mnt"
  python3 "$here/workload.py" build "$dir/before" $option
  cp -a "$dir/before" "$dir/after"
  python3 "$here/workload.py" run "$dir/after" $option --whole -- "$cli"
  make_image "$fs" "$dir/back/image"
  device=$(losetup -f --show "$dir/back/image")
  # Modes, owners and times as the driver gives them; second names kept.
  with_mounted "$fs" "$device" "$dir/mnt" cp -R --preserve=links "$dir/before/." "$dir/mnt/"
  losetup -d "$device"
  cp --sparse=always "$dir/back/image" "$dir/base.img"
  start_recorder "$dir"
  device=$(losetup -f --show "$dir/fuse/image")
  with_mounted "$fs" "$device" "$dir/mnt" \
    python3 "$here/workload.py" run "$dir/mnt" $option --marks "$dir/fuse/.record-mark" -- "$@"
  losetup -d "$device"
  stop_recorder "$dir"
}

# Runs a check, counts it, and keeps what it printed in $work/out.
passed=0
failed=0
check() {
  if "$@" >"$work/out"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  cat "$work/out"
}

filesystems=()
for fs in ${ZANDORVIK_CRASH_FILESYSTEMS:-ext4 xfs btrfs ntfs fat32 exfat}; do
  missing=""
  for tool in ${tools[$fs]}; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
  done
  if [ -z "$missing" ] && { [ -n "${drivers[$fs]:-}" ] || grep -qw "$fs" /proc/filesystems || modprobe "$fs" 2>/dev/null; }; then
    filesystems+=("$fs")
  else
    echo "$fs: not tried, for want of${missing:- its kernel module}"
  fi
done
[ ${#filesystems[@]} -gt 0 ] || skip "no file system to try"
# At least 2,000 states on the kernel's file systems, whichever are here, and
# 500 on each FUSE driver's.
kernels=0
for fs in "${filesystems[@]}"; do
  [ -n "${drivers[$fs]:-}" ] || kernels=$((kernels + 1))
done
echo "Seed $seed (ZANDORVIK_CRASH_SEED)"
started=$SECONDS
total=0
violations=0
for fs in "${filesystems[@]}"; do
  states=500
  [ -n "${drivers[$fs]:-}" ] || states=$((2400 / kernels))
  record_workload "$fs" "$work/$fs" "" "$cli"
  check python3 "$here/check_states.py" "$fs" "$work/$fs" "$states" "$seed"
  read -r checked broken < <(sed -nE 's/^[a-z0-9]+: ([0-9]+) crash states, ([0-9]+) violations.*/\1 \2/p' "$work/out")
  total=$((total + checked))
  violations=$((violations + broken))
  record_workload "$fs" "$work/$fs-control" --control python3 "$here/unflushed_writer.py" "$work/$fs-control/after"
  check python3 "$here/check_states.py" "$fs" "$work/$fs-control" 100 "$seed" --control
  rm -rf "${work:?}/$fs" "${work:?}/$fs-control"
done
echo "In all: $total crash states, $violations violations ($((SECONDS - started)) s)"

# A batch on each FUSE driver's drive: what it tells apart, and the
# permissions it gives (drive_batch.py).
drive_batch() {
  local fs=$1 dir=$work/batch-$1 device status=0
  mkdir -p "$dir/mnt"
  make_image "$fs" "$dir/image"
  device=$(losetup -f --show "$dir/image")
  with_mounted "$fs" "$device" "$dir/mnt" python3 "$here/drive_batch.py" "$fs" "$dir/mnt" "$cli" || status=$?
  losetup -d "$device"
  return "$status"
}
for fs in "${filesystems[@]}"; do
  [ -z "${drivers[$fs]:-}" ] || check drive_batch "$fs"
done

# The program on the recorder itself.
python3 "$here/workload.py" build "$work/direct/back" --control
start_recorder "$work/direct"
python3 "$here/workload.py" run "$work/direct/fuse" --control --marks "$work/direct/fuse/.record-mark" -- "$cli"
stop_recorder "$work/direct"
check python3 "$here/flush_order.py" "$work/direct/record"

# The same where every flush of a file fails, as a disk's write-back may:
# no table is said to be rebuilt, and every old one stays as it was.
failing_flushes() {
  local dir=$work/failing status=0 said
  python3 "$here/workload.py" build "$dir/back" --control
  cp -a "$dir/back" "$dir/before"
  start_recorder "$dir"
  echo "fail flushes" >"$dir/fuse/.record-mark"
  (cd "$dir/fuse" && "$cli" -j 2 plain) >"$dir/out" 2>&1 || status=$?
  stop_recorder "$dir"
  said=$(grep -c ': Stream write error\.$' "$dir/out" || true)
  if [ "$status" -eq 1 ] && ! grep -q 'Succeed!' "$dir/out" && [ "$said" -gt 0 ] &&
    diff -r "$dir/before" "$dir/back" >/dev/null; then
    echo "FUSE, every flush failing: $said tables not rebuilt, each old table as it was"
  else
    echo "FUSE, every flush failing: exit status $status, the tables $(diff -rq "$dir/before" "$dir/back" | wc -l) changed:"
    cat "$dir/out"
    return 1
  fi
}
check failing_flushes

echo "crash: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
