#!/bin/sh
# Sets up, builds the command line, and recovers the files of the demo image that
# ships with the project.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh cli
mkdir -p build/demo
[ build/demo/demo.vhd -nt demo/demo.vhd.xz ] || xz -dc demo/demo.vhd.xz > build/demo/demo.vhd
rm -rf build/demo/recovered
set -x
build/src/cli/quillon info build/demo/demo.vhd
build/src/cli/quillon volumes build/demo/demo.vhd
build/src/cli/quillon ls build/demo/demo.vhd --volume 0 --recursive
for folder in Documents Pictures Music Temp; do
  build/src/cli/quillon recover build/demo/demo.vhd --volume 0 --out "build/demo/recovered/$folder" "$folder"
done
find build/demo/recovered -type f | sort
