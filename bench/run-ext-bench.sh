#!/usr/bin/env bash
# Times quillon's recursive listing of a 100,000-file ext4 volume (see
# make-ext4-100k.sh) against fls; see listing-bench.sh.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/listing-bench.sh" "$here/make-ext4-100k.sh" --volume 0
