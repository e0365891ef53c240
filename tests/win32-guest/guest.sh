# Sourced by run-win32-guest.sh and build-guest.sh: boots the guest image
# with a payload disk, and the clock the steps are timed by.

guest_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Prints the seconds since the epoch, with tenths.
guest_now() {
  date +%s.%N | cut -c1-12
}
guest_since() {
  awk -v start="$1" -v now="$(guest_now)" 'BEGIN { printf "%.0f s", now - start }'
}

# Boots IMAGE_DIR with PAYLOAD_DIR as its second disk, within LIMIT seconds,
# and copies the payload disk's files back into PAYLOAD_DIR/../out. The root
# disk stays as it is unless the fourth argument is "writable". The serial
# console goes to CONSOLE_LOG. Exit status 0 once the guest powered itself off.
guest_boot() {
  local image=$1 payload=$2 limit=$3 mode=${4:-snapshot} console=${GUEST_CONSOLE_LOG:-$2/../console.log}
  local work snapshot=",snapshot=on"
  work=$(cd "$payload/.." && pwd)
  [ "$mode" = writable ] && snapshot=""
  # The guest's script gets most of the time; the rest is for boot and power-off.
  echo $((limit - 90)) >"$payload/time-limit"
  rm -f "$work/payload.ext4"
  mkfs.ext4 -q -F -L payload -d "$payload" "$work/payload.ext4" 1G >/dev/null
  local status=0
  timeout -k 10 "$limit" nice -n "${ZANDORVIK_GUEST_NICE:-0}" qemu-system-x86_64 \
    -accel tcg,thread=multi -smp 2 -m 4G -cpu qemu64 -nographic -no-reboot -nic none \
    -monitor none -serial "file:$console" \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 panic=1 quiet init=/sbin/zandorvik-init" \
    -drive "file=$image/root.ext4,format=raw,if=virtio$snapshot" \
    -drive "file=$work/payload.ext4,format=raw,if=virtio" </dev/null >"$work/qemu.log" 2>&1 || status=$?
  rm -rf "$work/out"
  mkdir -p "$work/out"
  debugfs -R "rdump / $work/out" "$work/payload.ext4" >/dev/null 2>&1 || true
  if [ "$status" -ne 0 ]; then
    [ "$status" -eq 124 ] && echo "win32-guest: the guest did not power off within $limit s" >&2
    cat "$work/qemu.log" >&2
    return 1
  fi
  grep -q 'zandorvik-guest: power off' "$console"
}

guest_console_tail() {
  echo "--- the guest's console, last lines ($1):" >&2
  tail -n 40 "$1" >&2
  echo "---" >&2
}

