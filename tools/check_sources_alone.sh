#!/usr/bin/env bash
# Compiles every source of the library, the viewer and the tests on its own,
# syntax only, as -DKV_UNITY_BATCHES=OFF and -DKV_TEST_BATCHES=OFF would (the
# default configuration compiles the tests one by one): the batched builds
# put up to eight files in one translation unit, where a file can lean on
# its neighbours' includes and file-local names without anyone noticing.
# Each source is checked over the precompiled header its target uses in
# every build. Benchmarks and fuzz targets need no check:
# each is one source, compiled alone by its own tree. Names every file that
# does not compile alone.
#   tools/check_sources_alone.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
tree=build/alone
jobs=${KV_JOBS:-$(nproc)}
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=ON -DKV_BENCH=OFF \
      -DKV_VIEWER=ON -DKV_FORK_TRIALS=ON -DKV_UNITY_BATCHES=OFF -DKV_TEST_BATCHES=OFF \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
      -DKV_WERROR="${KV_WERROR:-OFF}" >/dev/null
cmake -DCOMMANDS="$PWD/$tree/compile_commands.json" -DSOURCE_DIR="$PWD" -DOUT="$PWD/$tree/alone.ninja" \
      -P tools/sources_alone_ninja.cmake
ninja -C "$tree" -f alone.ninja -j "$jobs" -k 0 --quiet
echo "Every source compiles alone."
