# Run in the guest at the image's one writable boot: makes the 32-bit Wine
# prefix every later boot starts from, with the fonts the window tests expect
# (Wine's own, and the substitutes scripts/setup.sh sets on the host).
set -u
export WINEPREFIX=/root/.wine WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start=$(cut -d' ' -f1 /proc/uptime)
# Under load wineboot can outlast Wine's own wait and fail though the prefix
# is whole: the files it leaves are what counts.
wineboot -i >/payload/wineboot.log 2>&1 </dev/null
echo "wineboot -i exit status $?"
wineserver -w
cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
  '"SimSun"="AR PL UMing CN"' "$(printf '"\345\256\213\344\275\223"="AR PL UMing CN"')" \
  '"Microsoft Sans Serif"="Tahoma"' |
  iconv -f UTF-8 -t UTF-16 >"$WINEPREFIX/drive_c/zandorvik-fonts.reg"
wine regedit /S 'C:\zandorvik-fonts.reg' >/dev/null 2>&1 </dev/null
wineserver -w
if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/drive_c/windows/system32/cmd.exe" ] &&
  grep -q 'AR PL UMing CN' "$WINEPREFIX/system.reg"; then
  echo "prefix made in $(echo "$(cut -d' ' -f1 /proc/uptime) $start" | awk '{ printf "%.0f", $1 - $2 }') s"
  touch /payload/prefix-made
else
  echo "the prefix is not whole"
fi
