#!/bin/sh
# Installs the build into a scratch prefix and into Debian packages, and checks both
# as a user meets them: the programs run from there and find their data, the desktop
# files validate, the manual pages render cleanly, lintian finds no errors.
# Run after scripts/setup.sh; nothing is installed on the machine itself.
set -eu
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
started=$(date +%s)

step() { echo "check-packages: $*"; }
fail() {
  echo "check-packages: $*" >&2
  exit 1
}
# A tool's chatter only when it fails.
quietly() {
  "$@" >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; fail "failed: $*"; }
}

xz -dc demo/demo.vhd.xz > "$scratch/demo.vhd"
# The programs of an installation answer, read the demo image, and find the default
# catalogue in their data folder (carve lists the demo's pictures by it).
check_programs() {
  bin=$1
  "$bin/quillon" --version
  "$bin/quillon" volumes "$scratch/demo.vhd" | grep -q NTFS || fail "$bin/quillon volumes does not list the demo's NTFS volume"
  "$bin/quillon" carve "$scratch/demo.vhd" --volume 0 --list-only | grep -q Pictures ||
    fail "$bin/quillon carve does not find its default catalogue"
  if [ -x "$bin/quillon-wizard" ]; then "$bin/quillon-wizard" --version; fi
}

step "installing into a scratch prefix"
prefix="$scratch/prefix"
cmake --install build --prefix "$prefix" >/dev/null
[ ! -e "$prefix/bin/FileSetting.txt" ] || fail "the catalogue is installed beside the program"
check_programs "$prefix/bin"

step "validating the manual pages, the desktop entry, the AppStream metadata and the file types"
for page in docs/man/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
if [ -x "$prefix/bin/quillon-wizard" ]; then
  desktop-file-validate "$prefix"/share/applications/*.desktop
  appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >/dev/null ||
    appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml
  # Every type the desktop entry opens is declared by the shipped file-type file.
  mkdir -p "$scratch/mime/packages"
  cp "$prefix"/share/mime/packages/quillon.xml "$scratch/mime/packages/"
  quietly update-mime-database "$scratch/mime"
  for type in $(sed -n 's/^MimeType=//p' "$prefix"/share/applications/*.desktop | tr ';' ' '); do
    grep -q "^$type\$" "$scratch/mime/types" || fail "$type is not declared in quillon.xml"
  done
fi

step "building the Debian packages"
quietly cpack --config build/CPackConfig.cmake -B "$scratch/packages"
ls "$scratch"/packages/*.deb
# The command line installs without the wizard's toolkit.
if dpkg-deb -f "$scratch"/packages/quillon_*.deb Depends | grep -qi qt; then fail "quillon depends on Qt"; fi

step "unpacking them into a scratch root and running from there"
for deb in "$scratch"/packages/*.deb; do dpkg -x "$deb" "$scratch/root"; done
check_programs "$scratch/root/usr/bin"

step "lintian (errors fail the check; warnings and notes are listed)"
status=0
lintian --fail-on error --display-info "$scratch"/packages/*.deb >"$scratch/lintian" 2>&1 || status=$?
grep -v "running with root privileges" "$scratch/lintian" || true
[ "$status" -eq 0 ] || fail "lintian reports errors"

step "done in $(($(date +%s) - started)) s"
