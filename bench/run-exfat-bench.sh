#!/usr/bin/env bash
# Times a recursive listing of the 100,000-file exFAT volume (see
# make-exfat-100k.sh) against fls, and quillon's peak memory per directory entry
# (files, folders, and the label, bitmap and up-case table entries); see
# best-of-listing-bench.sh.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/best-of-listing-bench.sh" run-exfat-bench "$here/make-exfat-100k.sh" entries
