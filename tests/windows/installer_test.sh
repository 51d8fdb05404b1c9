#!/usr/bin/env bash
# The Windows installer as a user meets it, under wine and Xvfb: a silent install into a
# fresh wine prefix, the installed quorvel.exe started from the Start-menu folder's
# target, the project "Łódź Süd" made through its window, built, the update job written,
# and the installed updater putting the images into the Linux gateway simulator on
# 127.0.0.1, whose memory must then hold them. Finally the silent uninstall, which must
# leave the project. Runs inside a network namespace of its own (in_netns.sh).
# Usage: installer_test.sh WINE SETUP.EXE LINUX_BIN TESTS_FOLDER   (exit 77: skipped)
set -euo pipefail
wine=$1 setup=$2 linux_bin=$3 tests_dir=$4
skip() { echo "SKIPPED: $*"; exit 77; }
[ -n "$wine" ] && [ -x "$wine" ] || skip "wine is not installed"
for tool in xvfb-run xdotool setxkbmap xmodmap python3; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
[ -f "$setup" ] || { echo "FAIL: no installer at $setup"; exit 1; }
[ "${QUORVEL_NETNS:-}" = none ] && skip "no network namespace can be made here (the update talks to 127.0.0.1)"

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  WINEPREFIX="$work/prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot -i >/dev/null 2>&1 && "$(dirname "$wine")/wineserver" -w || skip "wine cannot start here (making a prefix failed)"

# The silent install, into the default folder.
"$wine" "$setup" /S >"$work/setup.log" 2>&1 || { cat "$work/setup.log"; echo "FAIL: the installer failed"; exit 1; }
"$(dirname "$wine")/wineserver" -w
prog="$WINEPREFIX/drive_c/Program Files/Quorvel"
for f in quorvel.exe quorvel-cli.exe Ethernet_Update.exe quorvel-gateway-sim.exe quorvel-lint-fit.exe \
         LANGUAGE/English.lng LANGUAGE/Deutsch.lng MASTER/Vaz4A71D.sim quorvel.installed Uninstall.exe \
         licenses/Qt-LGPL-3.0-only.txt; do
  [ -f "$prog/$f" ] || { echo "FAIL: $f was not installed"; ls -R "$prog" | head -40; exit 1; }
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvel"
[ -f "$menu/Quorvel.lnk" ] || { echo "FAIL: no Start-menu entry"; exit 1; }
echo "installed: $(du -sh "$prog" | cut -f1) in C:\\Program Files\\Quorvel, with a Start-menu entry"

# The installed copy keeps its data in %APPDATA%\quorvel.
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x Public | head -1)
appdata="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/quorvel"
name="Łódź Süd"
# The Start-menu entry's target, as Windows starts it.
# Wine reads the keyboard map once, as it starts: a key that xdotool remaps later still gives
# wine its old letter ("Łódó"). So every letter of the name is on the map before wine starts,
# and the server keeps that map (-noreset) while no client is connected. The letters take the
# places of q, x and v, which the name does not use: wine knows those keys.
cat >"$work/start.sh" <<EOF
#!/bin/sh
setxkbmap -layout de
xmodmap -e "keycode 24 = lstroke Lstroke" -e "keycode 53 = oacute Oacute" -e "keycode 55 = zacute Zacute"
exec "$wine" "C:\\\\Program Files\\\\Quorvel\\\\quorvel.exe"
EOF
export command="sh $work/start.sh" work name data="$appdata" keymap_ready=1
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash "$(dirname "$0")/../install/drive_window.sh" ||
  { cat "$work/quorvel.log"; exit 1; }
project="$appdata/PROJECTS/$name"
[ -d "$project/bin" ] || { echo "FAIL: no project \"$name\" in %APPDATA%\\quorvel\\PROJECTS"; ls -R "$appdata" 2>/dev/null | head; exit 1; }
grep -q "Süd" "$appdata/Quorvel.xml" 2>/dev/null || { echo "FAIL: no settings in %APPDATA%\\quorvel"; exit 1; }
[ ! -e "$prog/Quorvel.xml" ] && [ ! -e "$prog/PROJECTS" ] || { echo "FAIL: the installed copy wrote into its program folder"; exit 1; }
echo "made \"$name\" through the window; settings and project in %APPDATA%\\quorvel"

# The documents a user would save through the editors, then the build with the installed CLI.
cp "$tests_dir/params/data/pargen_defaults.xml" "$project/ParGen.xml"
cp "$tests_dir/tables/data/modbus_sample.xml" "$project/ModbusTCPM_SetAccess.xml"
cp "$tests_dir/tables/data/opcua_sample.xml" "$project/OPC_UA_Server.xml"
winproject="C:\\users\\$user\\AppData\\Roaming\\quorvel\\PROJECTS\\$name"
"$wine" "$prog/quorvel-cli.exe" build "$winproject" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; echo "FAIL: quorvel-cli.exe build"; exit 1; }
for bank in bank1.bin bank2.bin; do [ -s "$project/bin/$bank" ] || { echo "FAIL: no $bank"; exit 1; }; done
"$wine" "$prog/quorvel-cli.exe" job --device 127.0.0.1 --option 2 --out "C:\\users\\$user\\job.xml" "$winproject" \
  >"$work/job.log" 2>&1 || { cat "$work/job.log"; echo "FAIL: quorvel-cli.exe job"; exit 1; }

# The Linux simulator on 127.0.0.1; the installed updater (no window) puts the images into it.
"$linux_bin/quorvel-gateway-sim" --host 127.0.0.1 --memory "$work/memory.bin" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q "gateway simulator on" "$work/sim.log" && break; sleep 0.1; done
"$wine" "$prog/Ethernet_Update.exe" --no-gui --job "C:\\users\\$user\\job.xml" >"$work/update.log" 2>&1 ||
  { cat "$work/update.log" "$work/sim.log"; echo "FAIL: the installed updater failed"; exit 1; }
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
python3 - "$work/memory.bin" "$project/bin/bank1.bin" "$project/bin/bank2.bin" <<'PY'
import struct, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.startswith(b"QGWMEM1\n"), "not a memory file"
banks, at = {}, 8
while at < len(raw):
    mem, bank, n = raw[at], raw[at + 1], struct.unpack_from("<I", raw, at + 2)[0]
    banks[(mem, bank)] = raw[at + 6:at + 6 + n]
    at += 6 + n
b1, b2 = open(sys.argv[2], 'rb').read(), open(sys.argv[3], 'rb').read()
m = banks.get((0, 2), b"")
ok = m[0x7000:0x7000 + len(b1)] == b1 and m[0x80000:0x80000 + len(b2)] == b2
print("gateway memory holds bank1.bin (%d bytes) and bank2.bin (%d bytes): %s" % (len(b1), len(b2), ok))
sys.exit(0 if ok else 1)
PY

# The uninstaller removes the programs and leaves the user's projects.
"$wine" "$prog/Uninstall.exe" /S >/dev/null 2>&1 || true
"$(dirname "$wine")/wineserver" -w
[ ! -e "$prog/quorvel.exe" ] || { echo "FAIL: the uninstaller left quorvel.exe"; exit 1; }
[ -d "$project/bin" ] && [ -f "$project/ParGen.xml" ] || { echo "FAIL: the uninstaller removed the project"; exit 1; }
echo "uninstalled; the project stays in %APPDATA%\\quorvel"
