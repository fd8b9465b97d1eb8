#!/usr/bin/env bash
# Builds and runs every test: the suite as built normally, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets built for libFuzzer
# replaying their seeds and crash fixtures.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-test-deps.sh

jobs=$(nproc)
ctest_args=(--output-on-failure --timeout 1800 -j "$jobs")

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build "${ctest_args[@]}"

echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=ON -DQUILLTEX_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize "${ctest_args[@]}"

echo "== fuzz targets (libFuzzer) replaying their seeds and fixtures"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=OFF \
  -DQUILLTEX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz "${ctest_args[@]}"
