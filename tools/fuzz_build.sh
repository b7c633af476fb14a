#!/usr/bin/env bash
# Configures and builds the libFuzzer targets with clang in build/fuzz.
# Unoptimised: CI fuzzes each target for seconds, so building the library
# once more costs far more than the executions -O1 would add.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O0" -DKV_TESTS=OFF -DKV_FUZZ=ON -DKV_WERROR="${KV_WERROR:-OFF}" >/dev/null
cmake --build build/fuzz -j "${KV_JOBS:-$(nproc)}"
