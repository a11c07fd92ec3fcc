#!/bin/sh
# Installs what the build and the tests need (Debian packages, only those missing)
# and builds into build/. Safe to run again: it only does what is left to do.
set -eu
cd "$(dirname "$0")/.."

# qt6-base-dev brings the wizard's toolkit, its offscreen platform for the tests and
# the OpenGL headers its CMake package asks for; the fonts draw the screenshots.
# zlib inflates the compressed grains of stream-optimized VMDK images and QCOW2
# clusters, libzstd the QCOW2 clusters compressed with zstd; libewf reads E01 images.
# pkg-config finds the last two.
packages="cmake g++ make pkg-config googletest libgtest-dev zlib1g-dev libzstd-dev libewf-dev xz-utils qemu-utils ccache qt6-base-dev fonts-dejavu-core"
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
