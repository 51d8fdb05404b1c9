#!/bin/sh
# Runs a Qt Test program under wine and shows its log: run_qtest_under_wine.sh WINE PREFIX PROGRAM ARGS...
# Under wine a Qt Test program's own lines do not reach a redirected stdout, so the log goes
# through a file that is printed afterwards. Exit status and skips as run_under_wine.sh.
log=$(mktemp --suffix=.txt)
trap 'rm -f "$log"' EXIT
sh "$(dirname "$0")/run_under_wine.sh" "$@" -o "$log,txt"
rc=$?
cat "$log"
exit $rc
