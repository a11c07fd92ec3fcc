#!/bin/sh
# Unpacks the compressed fixture images into OUT, read-only, and records their hashes
# so the suite can prove at its end that no test wrote to an image.
set -eu
src=$1
out=$2
mkdir -p "$out"
for packed in "$src"/*.xz; do
  name=$(basename "$packed" .xz)
  if [ ! -f "$out/$name" ] || [ "$packed" -nt "$out/$name" ]; then
    rm -f "$out/$name"
    xz -dc "$packed" > "$out/$name.part"
    mv "$out/$name.part" "$out/$name"
  fi
  chmod 0444 "$out/$name"
done
cd "$out"
ls | grep -v -e '^SHA256SUMS$' -e '\.part$' | xargs sha256sum > SHA256SUMS
