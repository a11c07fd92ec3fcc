#!/bin/sh
# Sets up, builds, and runs quillon on the demo image that ships with the project.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p build/demo
[ build/demo/demo.vhd -nt demo/demo.vhd.xz ] || xz -dc demo/demo.vhd.xz > build/demo/demo.vhd
set -x
build/src/cli/quillon info build/demo/demo.vhd
build/src/cli/quillon volumes build/demo/demo.vhd
