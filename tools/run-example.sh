#!/usr/bin/env bash
# Builds Quilltex and converts a bundled example picture with the full display, then shows
# the text it made.
#   tools/run-example.sh [picture.gif] [text file]
# The paths are taken relative to the folder the script is called from; the text goes by
# default into the project's build-example folder, named after the picture. Without a
# picture, examples/sphere.gif (a grey sphere on black) is made in grey as light ink on dark
# paper, as most terminals show text; on a terminal of dark ink on light paper,
# QUILLTEX_PAPER=light shows it the right way round.
set -euo pipefail
caller_dir=$PWD
project_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$project_dir"
for tool in cmake g++; do
  command -v "$tool" >/dev/null || { echo "error: $tool is needed (apt-get install cmake g++)" >&2; exit 1; }
done
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLTEX_TESTS=OFF >/dev/null
cmake --build build-example -j "$(nproc)" --target Quilltex

options=()
if [ $# -eq 0 ]; then
  picture=examples/sphere.gif            # shown on the status line as the user of the script sees it
  options=(--ink grey --paper "${QUILLTEX_PAPER:-dark}")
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
"$project_dir/build-example/Quilltex" "${options[@]}" -- "$picture" "$text" || status=$?
if [ "$status" -ne 0 ]; then
  echo "Quilltex ended with status $status"
  exit "$status"
fi
tr -d '\r' < "$text"
echo "Wrote $(realpath -m -- "$text")"
