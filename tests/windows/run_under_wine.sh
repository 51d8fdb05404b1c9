#!/bin/sh
# Runs a Windows program under wine: run_under_wine.sh WINE PREFIX PROGRAM ARGS...
# Exits 77 (skipped) with a clear line where wine is missing or cannot start.
wine="$1"; prefix="$2"; shift 2
if [ -z "$wine" ] || ! command -v "$wine" >/dev/null 2>&1; then
  echo "SKIPPED: wine is not installed"; exit 77
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The first start creates the prefix; tests start side by side, so one at a time.
if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  flock "$prefix.lock" sh -c '
    [ -f "$WINEPREFIX/.ready" ] && exit 0
    "$1" wineboot -i && "$(dirname "$1")/wineserver" -w && touch "$WINEPREFIX/.ready"' sh "$wine" >/dev/null 2>&1
  if [ ! -f "$prefix/.ready" ]; then
    echo "SKIPPED: wine cannot start here (making the prefix $prefix failed)"; exit 77
  fi
fi
exec "$wine" "$@"
