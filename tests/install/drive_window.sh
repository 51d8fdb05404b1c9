#!/usr/bin/env bash
# Under Xvfb: starts the command of the menu entry, makes a project through the
# "New" dialog and closes the window with its close button.
# Environment: command work name data.
set -euo pipefail
$command > "$work/quorvel.log" 2>&1 &
pid=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --name "Configurator DA4D71U" | head -1)
[ -n "$win" ] || { echo "FAIL: no main window"; exit 1; }
# The first start says nothing: the main window is the only window shown.
sleep 1
shown=$(xdotool search --onlyvisible --name '.' | wc -l)
[ "$shown" -eq 1 ] || { echo "FAIL: $shown windows at the first start (a message?)"; exit 1; }
xdotool mousemove --window "$win" 160 125 click 1      # "New"
dlg=""
for _ in $(seq 50); do
  dlg=$(xdotool search --onlyvisible --name '.' | grep -vx "$win" | head -1 || true)
  [ -n "$dlg" ] && break
  sleep 0.2
done
[ -n "$dlg" ] || { echo "FAIL: the new project dialog did not open"; exit 1; }
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
xdotool type --delay 20 "$name"
xdotool key Return
for _ in $(seq 50); do [ -d "$data/PROJECTS/$name/bin" ] && break; sleep 0.2; done
xdotool mousemove --window "$win" 657 33 click 1      # close button: saves the settings
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill "$pid" 2>/dev/null || true
