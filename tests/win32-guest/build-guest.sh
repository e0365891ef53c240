# Sourced by run-win32-guest.sh after guest.sh: builds the guest image or
# finds it in the cache.
#
# The image is a Debian system with 32-bit Wine, made from Debian's packages
# alone (debootstrap, then apt in a chroot), with a 32-bit Wine prefix made at
# its one writable boot. It lives in the cache folder under a key made of
# everything that shapes it: the package list, this file, the guest's init and
# the prefix script. An image is only used once its checksums, written last,
# still match; anything else found there is removed and built again.

guest_cache_root() {
  if [ -n "${ZANDORVIK_GUEST_CACHE:-}" ]; then
    echo "$ZANDORVIK_GUEST_CACHE"
  elif [ "$(id -u)" -eq 0 ]; then
    echo /var/cache/zandorvik/win32-guest
  else
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/zandorvik/win32-guest"
  fi
}

guest_key() {
  cat "$guest_dir/packages" "$guest_dir/build-guest.sh" "$guest_dir/init" "$guest_dir/make-prefix.sh" |
    sha256sum | cut -c1-16
}

# The CRC and length of each file of an image. A CRC, not a cryptographic
# hash: it is there to find a file cut short or damaged, and it reads the
# 6 GiB of the root image in seconds where SHA-256 takes most of a minute.
guest_checksums() {
  (cd "$1" && cksum vmlinuz initrd.img root.ext4)
}

# Whether IMAGE_DIR holds a whole image: every file as it was when it was built.
guest_image_whole() {
  [ -f "$1/CHECKSUMS" ] && [ "$(guest_checksums "$1" 2>/dev/null)" = "$(cat "$1/CHECKSUMS")" ]
}

# Unmounts whatever an earlier build left mounted under FOLDER, so that
# removing FOLDER never reaches into the host's /proc or /dev.
guest_unmount_under() {
  local mounted
  awk -v folder="$1/" 'index($2, folder) == 1 { print $2 }' /proc/mounts | sort -r |
    while read -r mounted; do umount -l "$mounted" || true; done
}

# Builds the image in CACHE/KEY.build, then renames it to CACHE/KEY.
guest_build() {
  local cache=$1 key=$2 build="$1/$2.build" root step
  guest_unmount_under "$build"
  rm -rf --one-file-system "$build"
  mkdir -p "$build"
  root="$build/root"
  step=$(guest_now)
  echo "win32-guest: debootstrap of the guest's Debian"
  # Every step within a time: a stalled download must not hold the stage.
  if ! timeout -k 10 1200 nice -n 19 debootstrap --variant=minbase --arch=amd64 bookworm "$root" \
    >"$build/debootstrap.log" 2>&1; then
    tail -n 20 "$build/debootstrap.log" >&2
    echo "win32-guest: debootstrap failed" >&2
    return 1
  fi
  echo "win32-guest: debootstrap: $(guest_since "$step")"

  step=$(guest_now)
  # The archive the host uses, security updates included.
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    rm -f "$root/etc/apt/sources.list"
    for sources in /etc/apt/sources.list.d/*.sources; do
      grep -q 'debian' "$sources" && cp "$sources" "$root/etc/apt/sources.list.d/"
    done
  fi
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/zandorvik-unsafe-io"
  # An initramfs of the few modules a virtio disk needs, not of most of them.
  mkdir -p "$root/etc/initramfs-tools/conf.d"
  printf 'MODULES=list\nCOMPRESS=gzip\n' >"$root/etc/initramfs-tools/conf.d/zandorvik"
  mkdir -p "$root/etc/initramfs-tools"
  printf '%s\n' virtio_pci virtio_blk ext4 >"$root/etc/initramfs-tools/modules"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  local status=0
  (
    set -e
    chroot "$root" dpkg --add-architecture i386
    timeout -k 10 600 chroot "$root" apt-get update -q
    # shellcheck disable=SC2046
    DEBIAN_FRONTEND=noninteractive timeout -k 10 2400 nice -n 19 chroot "$root" apt-get install -y -q \
      --no-install-recommends $(grep -v '^#' "$guest_dir/packages")
    chroot "$root" apt-get clean
  ) >"$build/apt.log" 2>&1 || status=$?
  guest_unmount_under "$build"
  if [ "$status" -ne 0 ]; then
    tail -n 20 "$build/apt.log" >&2
    echo "win32-guest: the guest's packages did not install" >&2
    return 1
  fi
  rm -rf "$root"/var/lib/apt/lists/* "$root"/usr/share/doc/* "$root"/usr/share/man/*
  install -m 755 "$guest_dir/init" "$root/sbin/zandorvik-init"
  cp "$(ls "$root"/boot/vmlinuz-* | tail -n 1)" "$build/vmlinuz"
  cp "$(ls "$root"/boot/initrd.img-* | tail -n 1)" "$build/initrd.img"
  echo "win32-guest: the guest's packages: $(guest_since "$step")"

  step=$(guest_now)
  # A fixed UUID and hash seed: the same tree gives the same image.
  nice -n 19 mkfs.ext4 -q -F -L zandorvik-guest -U 5a4e4456-0000-4000-8000-000000000001 \
    -E hash_seed=5a4e4456-0000-4000-8000-000000000002 -d "$root" "$build/root.ext4" 6G >/dev/null
  rm -rf "$root"
  echo "win32-guest: the root image: $(guest_since "$step")"

  step=$(guest_now)
  mkdir -p "$build/prefix/payload"
  cp "$guest_dir/make-prefix.sh" "$build/prefix/payload/run.sh"
  if ! GUEST_CONSOLE_LOG="$build/prefix/console.log" guest_boot "$build" "$build/prefix/payload" 900 writable ||
    [ ! -f "$build/prefix/out/prefix-made" ]; then
    guest_console_tail "$build/prefix/console.log"
    echo "win32-guest: the guest's Wine prefix was not made" >&2
    return 1
  fi
  echo "win32-guest: the Wine prefix, at the first boot: $(guest_since "$step")"
  rm -rf "$build/prefix"

  step=$(guest_now)
  guest_checksums "$build" >"$build/CHECKSUMS.new"
  mv "$build/CHECKSUMS.new" "$build/CHECKSUMS"
  echo "win32-guest: checksums: $(guest_since "$step")"
  rm -rf "${cache:?}/$key"
  mv "$build" "$cache/$key"
}

# Prints the folder of a whole image, building it first where the cache has
# none; other keys' images are removed once the new one is in place.
guest_image() {
  local cache key step
  cache=$(guest_cache_root)
  key=$(guest_key)
  mkdir -p "$cache"
  # One build at a time; a second run waits for the first one's image.
  exec 9>"$cache/.lock"
  flock 9
  step=$(guest_now)
  if [ -d "$cache/$key" ] && guest_image_whole "$cache/$key"; then
    echo "win32-guest: the cached image $cache/$key is whole (checked in $(guest_since "$step"))" >&2
  else
    if [ -e "$cache/$key" ]; then
      echo "win32-guest: the cached image $cache/$key is not whole: building it again" >&2
    else
      echo "win32-guest: no image in $cache for key $key: building it" >&2
    fi
    guest_build "$cache" "$key" >&2 || return 1
    echo "win32-guest: the image, from nothing: $(guest_since "$step")" >&2
  fi
  local other
  for other in "$cache"/*; do
    [ "$other" = "$cache/$key" ] && continue
    guest_unmount_under "$other"
    rm -rf --one-file-system "$other"
  done
  exec 9>&-
  echo "$cache/$key"
}
