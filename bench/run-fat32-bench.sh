#!/usr/bin/env bash
# Times a recursive listing of the 100,000-file FAT32 volume (see
# make-fat32-100k.sh) against fls, and quillon's peak memory per directory entry
# (files, folders and the label entry); see best-of-listing-bench.sh.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/best-of-listing-bench.sh" run-fat32-bench "$here/make-fat32-100k.sh" entries
