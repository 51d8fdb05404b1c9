#!/usr/bin/env bash
# quorvel-cli.exe under wine against the Linux quorvel-cli: the same project, in
# folders with non-ASCII names, gives byte-identical images and language template.
# Usage: cli_windows_test.sh WINE PREFIX CLI_EXE HOST_CLI DATA_ROOT   (exit 77: skipped)
set -uo pipefail
wine="$1" prefix="$2" exe="$3" host="$4" data="$5"
run_win() { sh "$(dirname "$0")/run_under_wine.sh" "$wine" "$prefix" "$exe" "$@"; }
[ -x "$host" ] || { echo "SKIPPED: no Linux quorvel-cli to compare with ($host)"; exit 77; }
probe=$(run_win --help 2>&1); rc=$?
[ $rc -eq 77 ] && { echo "$probe"; exit 77; }

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
# "Łódź" has letters no Western ANSI code page holds: arguments and paths go as UTF-8.
for name in "Impianto Città" "Anlage Süd" "Łódź"; do
  for side in win linux; do
    d="$work/$side/$name"
    mkdir -p "$d"
    cp "$data/params/data/pargen_every_key.xml" "$d/ParGen.xml"
    cp "$data/tables/data/opcua_sample.xml" "$d/OPC_UA_Server.xml"
    cp "$data/tables/data/modbus_sample.xml" "$d/ModbusTCPM_SetAccess.xml"
  done
  run_win build "$work/win/$name" > "$work/win.out" 2>&1 || fail "build \"$name\" under wine: $(cat "$work/win.out")"
  "$host" build "$work/linux/$name" > /dev/null || fail "build \"$name\" on Linux"
  for f in bank1.bin bank2.bin; do
    cmp -s "$work/win/$name/bin/$f" "$work/linux/$name/bin/$f" || fail "$f of \"$name\" differs from the Linux build"
  done
  run_win check "$work/win/$name" > /dev/null 2>&1
  [ $? -le 1 ] || fail "check \"$name\" under wine"
  run_win inspect "$work/win/$name/bin/bank2.bin" > "$work/win.out" 2>&1 || fail "inspect \"$name\": $(cat "$work/win.out")"
  run_win job --device 127.0.0.1 --option 2 --out "$work/win/$name/job.xml" "$work/win/$name" > /dev/null 2>&1 ||
    fail "job \"$name\" under wine"
  grep -q "$name" "$work/win/$name/job.xml" 2>/dev/null || fail "the job file does not name \"$name\" in UTF-8"
done
# Written through stdout: Windows' text mode must not turn CR LF into CR CR LF.
run_win language-template > "$work/win.lng" 2>/dev/null
"$host" language-template > "$work/linux.lng"
cmp -s "$work/win.lng" "$work/linux.lng" || fail "language-template differs from the Linux one"
[ $status -eq 0 ] && echo "quorvel-cli.exe: same images and template as on Linux, non-ASCII folders work"
exit $status
