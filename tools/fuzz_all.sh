#!/usr/bin/env bash
# For CI: replays every seed corpus, then fuzzes each target for SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shopt -s nullglob
sources=(fuzz/*_fuzz.cpp)
[[ ${#sources[@]} -eq 0 ]] && { echo "No fuzz targets."; exit 0; }
tools/fuzz_build.sh
for source in "${sources[@]}"; do
  name=$(basename "$source" .cpp)
  what=${name%_fuzz}
  corpus="fuzz/corpus/$what"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "== $name: replaying $corpus"
  "build/fuzz/fuzz/$name" -runs=0 "$corpus"
  echo "== $name: fuzzing for ${seconds}s"
  if ! "build/fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      "$work" "$corpus" >"$work.log" 2>&1; then
    tail -n 80 "$work.log"
    exit 1
  fi
  tail -n 2 "$work.log"
  rm -f "$work.log"
  rm -rf "$work"
done
