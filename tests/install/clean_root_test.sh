#!/usr/bin/env bash
# The Debian package on a clean Debian 12: debootstraps a minimal root, installs
# the package there with `dpkg -i` (which leaves it unconfigured for want of Qt
# and libmodbus) and `apt-get -f install` (which must fetch exactly what its
# dependencies name), then starts the menu entry's command as an ordinary user
# of that root under Xvfb, makes a project through the window and checks that
# it landed in the user's data folder while /usr/lib/quorvel stayed as packed.
# Needs root (chroot, mount) and the machine's Debian mirror, taken from its own
# apt sources; exit 77 (skipped) where either is missing or the mirror cannot
# be reached. A failure of dpkg or of apt-get's dependency resolution fails.
# Usage: clean_root_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root for chroot and mount"
for tool in cpack debootstrap chroot Xvfb xdotool setxkbmap; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -r /etc/os-release ] && . /etc/os-release
[ "${VERSION_CODENAME:-}" = bookworm ] || skip "the scratch root is Debian 12; this machine is ${VERSION_CODENAME:-unknown}"

# The mirror this machine installs from (deb822 or one-line sources).
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)\/\?$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb \+\(http[^ ]*\/debian\)\/\? \+bookworm .*/\1/p' /etc/apt/sources.list 2>/dev/null | head -1)
[ -n "$mirror" ] || skip "no Debian mirror in this machine's apt sources"

work=$(mktemp -d)
root="$work/root"
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  for m in "$root/tmp/.X11-unix" "$root/proc"; do mountpoint -q "$m" 2>/dev/null && umount -l "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/quorvel_*.deb)

echo "debootstrap bookworm from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -5 "$work/debootstrap.log"; skip "debootstrap could not make the root (mirror unreachable?)"; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/quorvel.deb"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

# dpkg alone cannot configure it: its dependencies are not there yet.
if in_root dpkg -i /tmp/quorvel.deb >"$work/dpkg.log" 2>&1; then
  echo "FAIL: dpkg -i succeeded in a root without Qt; the package names no dependencies?"; exit 1
fi
grep -q "dependency problems" "$work/dpkg.log" || { cat "$work/dpkg.log"; echo "FAIL: dpkg -i failed otherwise"; exit 1; }
in_root apt-get update -q >"$work/apt.log" 2>&1 || { tail -5 "$work/apt.log"; skip "apt-get update could not reach the mirror"; }
if ! in_root apt-get -f install -y -q --no-install-recommends >>"$work/apt.log" 2>&1; then
  tail -20 "$work/apt.log"
  grep -q "Failed to fetch\|Temporary failure" "$work/apt.log" && skip "the mirror went away during apt-get -f install"
  echo "FAIL: apt-get -f install could not satisfy the package's dependencies"; exit 1
fi
status=$(in_root dpkg-query -W -f '${Status}' quorvel)
[ "$status" = "install ok installed" ] || { echo "FAIL: quorvel is \"$status\" after apt-get -f install"; exit 1; }
echo "installed: $(grep -c '^Get:' "$work/apt.log") packages fetched for the dependencies"

prog="$root/usr/lib/quorvel"
snapshot() { (cd "$prog" && find . -printf '%p %y %s %m\n' | sort && find . -type f -exec md5sum {} + | sort); }
before=$(snapshot)
in_root useradd -m -u 4242 engineer

# The X server runs outside; its socket is shown inside the root.
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -ac >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/quorvel.desktop")
export command="chroot --userspec=4242:4242 $root env -i HOME=/home/engineer DISPLAY=$display PATH=/usr/bin:/bin $exec_line"
export work name="Anlage Süd" data="$root/home/engineer/.local/share/quorvel"
DISPLAY="$display" bash "$here/drive_window.sh" || { cat "$work/quorvel.log"; exit 1; }

result=0
[ -d "$data/PROJECTS/$name/bin" ] || { echo "FAIL: no project \"$name\" in $data/PROJECTS"; result=1; }
grep -q "Anlage S" "$data/Quorvel.xml" 2>/dev/null || { echo "FAIL: $data/Quorvel.xml does not name the project"; result=1; }
after=$(snapshot)
[ "$before" == "$after" ] || { echo "FAIL: the program folder changed"; diff <(echo "$before") <(echo "$after") || true; result=1; }
[ $result -eq 0 ] && echo "clean Debian 12 root: dpkg -i + apt-get -f install, project in the user's data folder, program folder unchanged"
exit $result
