#!/usr/bin/env bash
# Builds the library and its tests with AddressSanitizer and UBSan and runs
# them; then builds the fuzz targets with clang, replays their corpora and
# fuzzes each one briefly. Installs missing Debian packages first.
#   ./test.sh            everything
#   ./test.sh --no-fuzz  skip the fuzz stage
set -euo pipefail
cd "$(dirname "$0")"
# Let ccache reuse objects between checkouts at different paths.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

fuzz=1
for arg in "$@"; do
  case "$arg" in
    --no-fuzz) fuzz=0 ;;
    *) echo "usage: $0 [--no-fuzz]" >&2; exit 2 ;;
  esac
done

tools/ensure_packages.sh $(cat tools/packages-build.txt tools/packages-test.txt)

jobs=${KV_JOBS:-$(nproc)}
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
      -DKV_SANITIZE=ON -DKV_TESTS=ON -DKV_VIEWER=ON -DKV_TEST_BATCHES=ON -DKV_WERROR="${KV_WERROR:-OFF}"
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600

if [[ $fuzz -eq 1 ]]; then
  tools/fuzz_all.sh ${KV_FUZZ_SECONDS:-}
fi
echo "All tests passed."
