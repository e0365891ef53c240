# Sourced by the run and test commands: installs what the build needs from
# Debian's archive, once, and sets up the Wine environment the tests use.
# Usage: . scripts/setup.sh, then zandorvik_install GROUP...
#   (groups: native fuzz windows i386 release lint guest crash)

zandorvik_packages_native="g++ cmake make googletest libgtest-dev zlib1g-dev nlohmann-json3-dev pigz"
zandorvik_packages_fuzz="clang-14 libclang-rt-14-dev"
zandorvik_packages_windows="zip g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 xvfb xauth x11-utils libx11-dev fonts-wine fonts-arphic-uming icoutils"
zandorvik_packages_i386="g++-multilib zlib1g-dev:i386 libgtest-dev:i386 qemu-user-static"
zandorvik_packages_release="lintian dpkg-dev bash-completion diffoscope unzip"
zandorvik_packages_lint="clang-format"
# The crash states: the recorder's FUSE library, the file systems' tools and
# checkers, and Python for the workload and the checks.
zandorvik_packages_crash="fuse3 libfuse3-dev pkg-config e2fsprogs xfsprogs btrfs-progs python3 ntfs-3g fusefat dosfstools exfat-fuse exfatprogs"
# The guest that runs the 32-bit release: its emulator, what builds its image
# from Debian's packages, and what turns its screenshots into PNG.
zandorvik_packages_guest="qemu-system-x86 debootstrap e2fsprogs file netpbm"

zandorvik_install() {
  local wanted="" missing="" group pkg
  for group in "$@"; do
    eval "wanted=\"\$wanted \$zandorvik_packages_$group\""
  done
  for pkg in $wanted; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  local started=$SECONDS
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # Packages of another architecture need it known to dpkg first.
  case "$missing" in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
  esac
  $sudo apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing >/dev/null
  # The seconds of each install, for scripts/test.sh to show apart from its
  # stage's (ZANDORVIK_INSTALL_TIMES names the file, a line each).
  echo "Installed in $((SECONDS - started)) s"
  [ -z "${ZANDORVIK_INSTALL_TIMES:-}" ] || echo "$((SECONDS - started))" >>"$ZANDORVIK_INSTALL_TIMES"
}

# A Wine prefix of the build's own, made on first use; no Mono or Gecko prompts.
# Usage: zandorvik_wine_env PREFIX [plain]; plain leaves the fonts as a new
# prefix has them, as on a user's machine without the set-up below.
zandorvik_wine_env() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  # The 64-bit loader, named: an installed 32-bit Wine cannot run here.
  export WINELOADER=/usr/lib/wine/wine64
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making a Wine prefix in $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
  fi
  # The marker's number goes up with each change below, so that a prefix
  # made before it gets the change too.
  if [ "${2:-}" != plain ] && [ ! -f "$WINEPREFIX/zandorvik-fonts-2" ]; then
    # A new prefix has no fonts of its own; Wine's give the window its
    # "MS Sans Serif" and the title bar its button symbols. SimSun, which
    # Wine lacks, is drawn with a Song face of the same half-width Latin;
    # Microsoft Sans Serif, the window's font at scaled DPIs, with Wine's
    # Tahoma, a sans face of much the same widths.
    cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    # UTF-16, so that the Chinese name comes through whatever the locale.
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
      '"SimSun"="AR PL UMing CN"' $'"\xe5\xae\x8b\xe4\xbd\x93"="AR PL UMing CN"' \
      '"Microsoft Sans Serif"="Tahoma"' |
      iconv -f UTF-8 -t UTF-16 >"$WINEPREFIX/drive_c/zandorvik-fonts.reg"
    "$WINELOADER" regedit /S 'C:\zandorvik-fonts.reg' >/dev/null 2>&1 </dev/null
    wineserver -w
    touch "$WINEPREFIX/zandorvik-fonts-2"
  fi
}

zandorvik_jobs() {
  nproc 2>/dev/null || echo 2
}
