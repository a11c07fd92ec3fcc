#!/bin/sh
# Installs what the build needs (Debian packages, only those missing) and builds into
# build/. Safe to run again: it only does what is left to do.
#   scripts/setup.sh        everything: the wizard, the tests, the packaging checks
#   scripts/setup.sh cli    only the command line, the quick way to the demo
set -eu
cd "$(dirname "$0")/.."
what=${1:-all}

# The command line needs a compiler, CMake, zlib (it inflates the compressed grains
# of stream-optimized VMDK images and QCOW2 clusters), libzstd (QCOW2 clusters
# compressed with zstd) and libewf (E01 images), found by pkg-config; xz unpacks the
# demo image.
packages="cmake g++ make pkg-config zlib1g-dev libzstd-dev libewf-dev xz-utils ccache"
if [ "$what" != cli ]; then
  # The tests: GoogleTest, qemu-img to check the readers against, The Sleuth Kit's
  # fls and mactime to check the body files. The wizard: qt6-base-dev brings its
  # toolkit, the offscreen platform for its tests and the OpenGL headers its CMake
  # package asks for; the fonts draw the screenshots. The packages and what they
  # install: dpkg-dev and file for dpkg-shlibdeps, lintian, desktop-file-utils and
  # appstream for the desktop files, man-db to render the manual pages.
  packages="$packages googletest libgtest-dev qemu-utils sleuthkit qt6-base-dev fonts-dejavu-core"
  packages="$packages dpkg-dev file lintian desktop-file-utils appstream man-db"
fi

# One line per step; the package manager's own output only when a step fails.
quietly() {
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "setup: failed: $*" >&2
    exit 1
  fi
  rm -f "$log"
}

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root="sudo"
  echo "setup: updating the package lists"
  quietly $as_root apt-get update
  echo "setup: installing$missing"
  quietly $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

build_type=${QUILLON_BUILD_TYPE:-Release}
if [ "$what" = cli ]; then
  # A fresh build tree gets only what the command line needs; one set up before
  # keeps its settings.
  echo "setup: building the command line"
  [ -f build/CMakeCache.txt ] || quietly cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" \
    -DQUILLON_TESTS=OFF -DQUILLON_WIZARD=OFF -DQUILLON_BENCH=OFF ${QUILLON_CMAKE_ARGS:-}
  cmake --build build -j"$(nproc)" --target quillon
else
  echo "setup: building the command line, the wizard and the tests"
  quietly cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" -DQUILLON_TESTS=ON -DQUILLON_WIZARD=ON \
    ${QUILLON_CMAKE_ARGS:-}
  cmake --build build -j"$(nproc)"
fi
