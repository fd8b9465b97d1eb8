#!/usr/bin/env bash
# Builds Quilltex and converts one of the bundled example pictures, with the full display.
#   tools/run-example.sh [picture.gif] [text file]
# The paths are taken relative to the folder the script is called from; the text goes by
# default into the project's build-example folder, named after the picture.
set -euo pipefail
caller_dir=$PWD
project_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$project_dir"
for tool in cmake g++; do
  command -v "$tool" >/dev/null || { echo "error: $tool is needed (apt-get install cmake g++)" >&2; exit 1; }
done
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=OFF >/dev/null
cmake --build build-example -j "$(nproc)" --target Quilltex

if [ $# -eq 0 ]; then
  picture=examples/mandelbrot.gif        # shown on the status line as the user of the script sees it
else
  cd "$caller_dir"
  picture=$1
fi
if [ $# -ge 2 ]; then
  text=$2
else
  name=$(basename "$picture")
  text=$project_dir/build-example/${name%.[gG][iI][fF]}.txt
  [ $# -eq 0 ] && text=build-example/${name%.gif}.txt
fi
status=0
"$project_dir/build-example/Quilltex" "$picture" "$text" || status=$?
[ "$status" -eq 0 ] && echo "Wrote $(realpath -m -- "$text")" || echo "Quilltex ended with status $status"
exit "$status"
