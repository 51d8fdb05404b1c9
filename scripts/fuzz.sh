#!/usr/bin/env bash
# A long fuzz campaign: every harness in turn for SECONDS each (niced, one
# core), keeping what it finds in build/fuzz/campaign/<harness>/corpus.
# Prints the CPU seconds the harness got, executions, coverage and the result
# per harness; exit 1 on a crash (the input is in
# build/fuzz/campaign/<harness>/crashes/). Two campaigns over different
# harnesses may run at once, one per core.
#   bash scripts/fuzz.sh SECONDS [HARNESS...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: scripts/fuzz.sh SECONDS [HARNESS...]}"
shift
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then harnesses=(pargen opcua modbus language settings image update_job update_wire update_client csv map); fi
bash fuzz/build.sh build/fuzz || exit 1
status=0
printf '%-12s %8s %8s %10s %6s %6s  %s\n' harness seconds cpu_s runs cov ft result
for h in "${harnesses[@]}"; do
  log="build/fuzz/campaign/$h.log"
  mkdir -p build/fuzz/campaign
  TIMEFORMAT='%U %S'
  { time nice -n 10 bash fuzz/run_harness.sh campaign build/fuzz/bin "$h" "build/fuzz/campaign/$h" \
      -max_total_time="$seconds" >"$log" 2>&1; } 2>"$log.time"
  rc=$?
  cpu=$(awk '{printf "%.0f", $1 + $2}' "$log.time")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  result="no crash"
  if [ $rc -ne 0 ]; then result="CRASH (see $log)"; status=1; fi
  printf '%-12s %8s %8s %10s %6s %6s  %s\n' "$h" "$seconds" "${cpu:-?}" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
