#!/usr/bin/env bash
# The Debian package, as a user meets it: builds it with cpack, checks its
# dependencies, unpacks it into a scratch root, starts quorvel through the menu
# entry's command under Xvfb with a fresh home, creates a project through the
# window, closes it, and checks that everything landed in the user's data folder
# while the program folder stayed byte for byte as packed.
# Usage: installed_copy_test.sh BUILD_DIR   (exit 77: skipped)
set -euo pipefail
build=$(cd "$1" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in cpack dpkg-deb dpkg-shlibdeps xvfb-run xdotool setxkbmap; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/quorvel_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libc6; do
  [[ "$depends" == *"$lib"* ]] || { echo "FAIL: the package does not depend on $lib"; exit 1; }
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
prog="$root/usr/lib/quorvel"
for f in quorvel quorvel-cli LANGUAGE/English.lng quorvel.installed; do
  [ -e "$prog/$f" ] || { echo "FAIL: $f is not in the program folder"; exit 1; }
done
[ -e "$root/usr/share/man/man1/quorvel-cli.1.gz" ] || { echo "FAIL: no man page"; exit 1; }
[ -e "$root/usr/share/icons/hicolor/scalable/apps/quorvel.svg" ] || { echo "FAIL: no icon"; exit 1; }
"$root/usr/bin/quorvel-cli" --help | grep -q "build PROJECT_DIR" || { echo "FAIL: bin/quorvel-cli"; exit 1; }

snapshot() { (cd "$prog" && find . -printf '%p %y %s %m\n' | sort && find . -type f -exec md5sum {} + | sort); }
chmod -R a-w "$prog"
before=$(snapshot)

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME
export PATH="$root/usr/bin:$PATH"
command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/quorvel.desktop")
data="$HOME/.local/share/quorvel"
name="Anlage Süd"

export command work name data
xvfb-run -a -s "-screen 0 1280x800x24" bash "$(dirname "$0")/drive_window.sh" || { cat "$work/quorvel.log"; exit 1; }

status=0
[ -d "$data/PROJECTS/$name/bin" ] || { echo "FAIL: no project \"$name\" in $data/PROJECTS"; status=1; }
grep -q "Anlage S" "$data/Quorvel.xml" 2>/dev/null || { echo "FAIL: $data/Quorvel.xml does not name the project"; status=1; }
[ -d "$data/LANGUAGE" ] || { echo "FAIL: no user LANGUAGE folder"; status=1; }
after=$(snapshot)
[ "$before" == "$after" ] || { echo "FAIL: the program folder changed"; diff <(echo "$before") <(echo "$after") || true; status=1; }
[ $status -eq 0 ] && echo "installed copy: project and settings in $data, program folder unchanged"
exit $status
