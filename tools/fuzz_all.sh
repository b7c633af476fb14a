#!/usr/bin/env bash
# For CI: replays every seed corpus, then fuzzes each target for SECONDS.
# Targets run side by side, one per core (KV_JOBS overrides the count).
# Without SECONDS each target gets 30 s on eight cores and proportionally
# less on fewer (at least 10 s), so the stage takes about the same time on
# any machine.
#   tools/fuzz_all.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KV_JOBS:-$(nproc)}
seconds=${1:-$(( jobs * 30 / 8 ))}
(( seconds < 10 )) && seconds=10
shopt -s nullglob
sources=(fuzz/*_fuzz.cpp)
[[ ${#sources[@]} -eq 0 ]] && { echo "No fuzz targets."; exit 0; }
tools/fuzz_build.sh

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One target: replay its corpus, then fuzz it from a scratch directory.
fuzz_one() {
  local name=$1 seconds=$2 logs=$3
  local what=${name%_fuzz}
  local work
  work=$(mktemp -d)
  {
    echo "== $name: replaying fuzz/corpus/$what"
    "build/fuzz/fuzz/$name" -runs=0 "fuzz/corpus/$what" 2>&1 &&
    echo "== $name: fuzzing for ${seconds}s" &&
    "build/fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        "$work" "fuzz/corpus/$what" 2>&1
  } >"$logs/$name.log"
  local status=$?
  rm -rf "$work"
  if [[ $status -ne 0 ]]; then
    tail -n 80 "$logs/$name.log"
    echo "== $name: FAILED"
  else
    # libFuzzer's own summary; the code under test may print after it.
    echo "== $name: $(grep -E '^Done [0-9]+ runs' "$logs/$name.log" | tail -n 1)"
  fi
  return $status
}
export -f fuzz_one

echo "Fuzzing ${#sources[@]} targets, $jobs at a time, ${seconds}s each"
for source in "${sources[@]}"; do basename "$source" .cpp; done |
  xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2" "$3"' _ {} "$seconds" "$logs"
