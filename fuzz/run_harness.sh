#!/usr/bin/env bash
# Runs one harness over its seed corpus; new inputs go to WORK_DIR/corpus,
# crashing inputs to WORK_DIR/crashes. Extra arguments go to libFuzzer
# (-runs=N for a smoke, -max_total_time=S for a campaign).
#   bash fuzz/run_harness.sh smoke|campaign BIN_DIR NAME WORK_DIR [libFuzzer options...]
# A smoke starts from the seeds alone every time; a campaign keeps what earlier
# campaigns found.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mode="$1" bin="$2" name="$3" work="$4"
shift 4
if [ "$mode" = smoke ]; then rm -rf "$work"; fi
mkdir -p "$work/corpus" "$work/crashes"
args=(-artifact_prefix="$work/crashes/" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
if [ -f "$here/dict/$name.dict" ]; then args+=(-dict="$here/dict/$name.dict"); fi
exec "$bin/fuzz_$name" "${args[@]}" "$@" "$work/corpus" "$here/corpus/$name"
