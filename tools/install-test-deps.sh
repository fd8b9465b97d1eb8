#!/usr/bin/env bash
# Installs the Debian packages the tests need, or fails loudly when it cannot.
set -euo pipefail

packages=(
  cmake g++ make            # the build
  python3                   # the summary at the end of tools/run-tests.sh
  googletest libgtest-dev   # the unit tests
  libgif-dev                # giflib: the reference decoder and the GIF writer of the tests
  libvterm-dev              # a real terminal emulator for the terminal tests
  clang libclang-rt-14-dev  # libFuzzer and the sanitizers
  console-setup-linux       # the console font the glyph data file is made from
  dpkg-dev file             # cpack -G DEB: dpkg-shlibdeps finds the package's dependencies
  lintian                   # Debian's check of the package
  strace                    # the order in which a save reaches the disk
  util-linux                # unshare, setpriv: saves in a mount namespace, runs as another user
  imagemagick               # frames composed as ImageMagick composes them
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(
    libbenchmark-dev            # the Google Benchmark programs
    chafa jp2a                  # the peers compared with
    time                        # each run's own peak memory
    python3-pil python3-skimage python3-scipy  # the pictures and the likeness measure
    mate-backgrounds                           # photographs (ImageMagick's built-in pictures too)
    ukui-wallpapers python-matplotlib-data     # pictures kept aside from the tuning
    python3-matplotlib                         # compare.py's chart
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "error: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
