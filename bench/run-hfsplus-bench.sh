#!/usr/bin/env bash
# Times quillon's recursive listing of a 100,000-file HFS+ volume (see
# make-hfsplus-100k.sh) against fls; see listing-bench.sh.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/listing-bench.sh" "$here/make-hfsplus-100k.sh" --gpt --volume 0
