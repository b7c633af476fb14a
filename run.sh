#!/usr/bin/env bash
# Builds the release tree (library, viewer, tools, benchmarks and the fork
# trials CI runs from it) and opens the viewer on FILE.nd2. Without a file it
# writes a sample (a 3-channel 16-bit time-lapse x Z-stack) into build/ with
# tools/nd2_sample and uses that.
#   ./run.sh [FILE.nd2]
#   ./run.sh --build-only   configure and build, open nothing (CI builds this way)
set -euo pipefail
cd "$(dirname "$0")"
# Let ccache reuse objects between checkouts at different paths.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

build_only=0
if [[ "${1:-}" == "--build-only" ]]; then
  build_only=1
  shift
fi

tools/ensure_packages.sh $(cat tools/packages-build.txt tools/packages-release.txt)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCH=ON \
      -DKV_VIEWER=ON -DKV_FORK_TRIALS=ON -DKV_WERROR="${KV_WERROR:-OFF}" >/dev/null
cmake --build build/release -j "${KV_JOBS:-$(nproc)}"
[[ $build_only -eq 1 ]] && exit 0

if [[ $# -gt 0 ]]; then
  file=$1
else
  file=build/sample.nd2
  build/release/tools/nd2_sample "$file" --width 512 --height 384 --channels 3 --time 10 --z 5
fi

exec build/release/src/app/kvviewer "$file"
