#!/usr/bin/env bash
# Times a recursive listing of the 100,000-file NTFS volume (see
# make-ntfs-100k.sh) against fls, and quillon's peak memory per MFT record; see
# best-of-listing-bench.sh.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/best-of-listing-bench.sh" run-ntfs-bench "$here/make-ntfs-100k.sh" records
