#!/usr/bin/env bash
# Under Xvfb: starts the command of the menu entry, makes a project through the
# "New" dialog and closes the window with its close button.
# Environment: command work name data.
# The waits are long: the test runs beside compilers and other tests, and a
# busy machine must make it slower, never make it fail.
set -euo pipefail
$command > "$work/quorvel.log" 2>&1 &
pid=$!
win=$(timeout 90 xdotool search --sync --onlyvisible --name "Configurator DA4D71U" | head -1)
[ -n "$win" ] || { echo "FAIL: no main window"; exit 1; }
# A keyboard with the name's letters on it: for a letter missing from the map,
# xdotool remaps a spare key for a moment, and a busy program may read that key
# under the old map and drop the letter ("Anlage Sd"). Set only now: Xvfb goes
# back to its own map whenever its last client has left.
# (A caller whose program reads the map only once has set it up beforehand: keymap_ready.)
[ -n "${keymap_ready:-}" ] || setxkbmap -layout de
# The first start says nothing: the main window is the only window shown.
sleep 1
shown=$(xdotool search --onlyvisible --name '.' | wc -l)
[ "$shown" -eq 1 ] || { echo "FAIL: $shown windows at the first start (a message?)"; exit 1; }
xdotool mousemove --window "$win" 160 125 click 1      # "New"
# Found by its title: a tooltip over the button may show first.
dlg=$(timeout 60 xdotool search --sync --onlyvisible --name "Create New Configuration" | head -1 || true)
[ -n "$dlg" ] || { echo "FAIL: the new project dialog did not open"; exit 1; }
# Typing goes where the keyboard is: the dialog must have it first.
for _ in $(seq 150); do
  [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$dlg" ] && break
  xdotool windowfocus "$dlg" 2>/dev/null || true
  sleep 0.2
done
xdotool type --delay 50 "$name"
xdotool key Return
for _ in $(seq 300); do [ -d "$data/PROJECTS/$name/bin" ] && break; sleep 0.2; done
if [ ! -d "$data/PROJECTS/$name/bin" ]; then
  echo "no project yet; projects: $(ls "$data/PROJECTS" 2>/dev/null | tr '\n' '|')"
  echo "windows: $(xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | tr '\n' '|')"
fi
xdotool mousemove --window "$win" 657 33 click 1      # close button: saves the settings
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill "$pid" 2>/dev/null || true
