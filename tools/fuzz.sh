#!/usr/bin/env bash
# Fuzzes one target for a while: tools/fuzz.sh TARGET SECONDS
# TARGET is the name of fuzz/TARGET_fuzz.cpp without "_fuzz". New inputs go to
# build/fuzz/found/TARGET; the seed corpus in fuzz/corpus/TARGET is only read.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: tools/fuzz.sh TARGET SECONDS}
seconds=${2:-300}
tools/fuzz_build.sh
mkdir -p "build/fuzz/found/$target"
"build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    "build/fuzz/found/$target" "fuzz/corpus/$target"
