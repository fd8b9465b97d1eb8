#!/usr/bin/env bash
# Builds Quilltex and converts one of the bundled example pictures, with the full display.
#   tools/run-example.sh [picture.gif] [text file]
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in cmake g++; do
  command -v "$tool" >/dev/null || { echo "error: $tool is needed (apt-get install cmake g++)" >&2; exit 1; }
done
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=OFF >/dev/null
cmake --build build-example -j "$(nproc)" --target Quilltex
picture=${1:-examples/mandelbrot.gif}
text=${2:-build-example/mandelbrot.txt}
status=0
build-example/Quilltex "$picture" "$text" || status=$?
[ "$status" -eq 0 ] && echo "Wrote $text" || echo "Quilltex ended with status $status"
exit "$status"
