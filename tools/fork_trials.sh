#!/usr/bin/env bash
# Runs the fork trials from the release tree, where no AddressSanitizer
# stands between a child and the library's locks, and fails unless each of
# them ran to its end and passed (a trial that skips itself fails here too).
# Run after ./run.sh --build-only.
#   tools/fork_trials.sh
set -euo pipefail
cd "$(dirname "$0")/.."
trials=(
  FileSdkForkLocks.ChildrenWriteBackWhileThreadsWriteBack
  FileSdkForkLocks.AChildOpensAFileWhileAThreadWasInsideTheHandleTable
  FileSdkFirstCallFork.AChildForkedDuringAFirstCallCallsTheLibrary
)
log=build/fork_trials.log
filter=$(IFS=:; echo "${trials[*]}")
status=0
build/release/tests/sdk/fork_trials/kvtests_fork_trials --gtest_filter="$filter" >"$log" 2>&1 ||
  status=$?
cat "$log"
for trial in "${trials[@]}"; do
  if ! grep -Fq "[       OK ] $trial " "$log"; then
    echo "The fork trial $trial did not pass."
    status=1
  fi
done
exit "$status"
