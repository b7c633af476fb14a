#!/usr/bin/env bash
# Starts the release viewer headless on a sample written by the sample tool
# and fails if it exits on its own within SECONDS or prints a sanitizer or Qt
# fatal message. Run after ./run.sh --build-only.
#   tools/smoke_start.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-6}
sample=build/smoke_sample.nd2
log=build/smoke_start.log
build/release/tools/nd2_sample "$sample" --width 512 --height 384 --channels 3 --time 10 --z 5

status=0
QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  timeout --signal=TERM "$seconds" build/release/src/app/kvviewer "$sample" >"$log" 2>&1 ||
  status=$?
if [[ $status -ne 124 ]]; then
  cat "$log"
  echo "The viewer exited on its own within ${seconds}s (status $status)."
  exit 1
fi
if grep -Eq 'Sanitizer|runtime error:|QFATAL|Fatal|could not load the Qt platform|Segmentation|Aborted' "$log"; then
  cat "$log"
  echo "The viewer printed a fatal message."
  exit 1
fi
echo "The viewer ran for ${seconds}s on $sample."
