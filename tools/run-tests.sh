#!/usr/bin/env bash
# Builds and runs every test: the suite as built normally, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, again under ThreadSanitizer (the matching
# runs on a second thread) on the paths of a processor without AVX2, and the fuzz targets built for libFuzzer replaying their seeds
# and crash fixtures.
#
# The corpus of real GIF files (../shared/corpus, or QUILLTEX_CORPUS_DIR) is optional: without it
# the corpus tests report themselves skipped. QUILLTEX_REQUIRE_CORPUS=ON makes them fail instead.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-test-deps.sh

jobs=$(nproc)
ctest_args=(--output-on-failure --timeout 1800 -j "$jobs")
corpus_args=(-DQUILLTEX_REQUIRE_CORPUS="${QUILLTEX_REQUIRE_CORPUS:-OFF}")
[ -n "${QUILLTEX_CORPUS_DIR:-}" ] && corpus_args+=(-DQUILLTEX_CORPUS_DIR="$QUILLTEX_CORPUS_DIR")

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=ON "${corpus_args[@]}" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build "${ctest_args[@]}" --output-junit junit.xml

echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=ON -DQUILLTEX_SANITIZE=ON "${corpus_args[@]}" >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize "${ctest_args[@]}" --output-junit junit.xml

# On a processor with AVX-512 the AVX2 paths it stands in for would otherwise run nowhere.
echo "== the same tests on the paths of a processor with AVX2 but not AVX-512"
cmake -S . -B build-avx2 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=ON -DQUILLTEX_AVX2_PATHS=ON "${corpus_args[@]}" >/dev/null
cmake --build build-avx2 -j "$jobs"
ctest --test-dir build-avx2 "${ctest_args[@]}" --output-junit junit.xml

# The paths of a processor without AVX2 are the same programs' other half: this stage takes them.
echo "== the same tests under ThreadSanitizer, on the paths of a processor without AVX2"
CC=clang CXX=clang++ cmake -S . -B build-threads -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=ON -DQUILLTEX_SANITIZE_THREADS=ON \
  -DQUILLTEX_PLAIN_PATHS=ON "${corpus_args[@]}" >/dev/null
cmake --build build-threads -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-threads "${ctest_args[@]}" --output-junit junit.xml

echo "== fuzz targets (libFuzzer) replaying their seeds and fixtures"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=OFF \
  -DQUILLTEX_FUZZ=ON "${corpus_args[@]}" >/dev/null
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz "${ctest_args[@]}" --output-junit junit.xml

python3 tools/test_summary.py "as built=build/junit.xml" "sanitizers=build-sanitize/junit.xml" "AVX2 paths=build-avx2/junit.xml" \
  "ThreadSanitizer=build-threads/junit.xml" "fuzz targets=build-fuzz/junit.xml"
