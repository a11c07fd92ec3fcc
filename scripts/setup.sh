#!/bin/sh
# Installs what the build and the tests need (Debian packages, only those missing)
# and builds into build/. Safe to run again: it only does what is left to do.
set -eu
cd "$(dirname "$0")/.."

# qt6-base-dev brings the wizard's toolkit, its offscreen platform for the tests and
# the OpenGL headers its CMake package asks for; the fonts draw the screenshots.
# zlib inflates the compressed grains of stream-optimized VMDK images; RE2 (found
# through pkg-config) runs the file-name searches. clang and libFuzzer build the
# fuzzers of tests/fuzz.
packages="cmake g++ make pkgconf googletest libgtest-dev zlib1g-dev libre2-dev xz-utils qemu-utils ccache qt6-base-dev fonts-dejavu-core clang libfuzzer-14-dev"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root="sudo"
  $as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing
fi

build_type=${QUILLON_BUILD_TYPE:-Release}
cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" ${QUILLON_CMAKE_ARGS:-} >/dev/null
cmake --build build -j"$(nproc)"
