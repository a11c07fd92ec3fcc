#!/bin/sh
# Sets up, builds, and runs every test, then checks the installed copy and the Debian
# packages; fails when one fails.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
scripts/check-packages.sh
