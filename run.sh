#!/usr/bin/env bash
# Builds the release tree and opens the viewer on FILE.nd2.
#   ./run.sh [FILE.nd2]
set -euo pipefail
cd "$(dirname "$0")"

tools/ensure_packages.sh $(cat tools/packages-build.txt tools/packages-release.txt)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCH=ON >/dev/null
cmake --build build/release -j "$(nproc)"

if [[ ! -x build/release/src/app/kvviewer ]]; then
  cat <<'MSG'
The image-file library and its benchmarks are built in build/release
(bench programs: build/release/bench/*_bench). The viewer window does not
exist yet, so there is nothing to open; ./test.sh runs the library's tests.
MSG
  exit 0
fi
exec build/release/src/app/kvviewer "$@"
