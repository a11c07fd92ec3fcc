#!/usr/bin/env bash
# Carves the free space of a 1 GiB FAT32 volume (see make-carve-1g.sh) with quillon
# (--unallocated, default catalogue) and with PhotoRec (free space, the same file
# families, corrupted files not kept), in the same run, each writing what it finds.
# Prints, by type, how many of the deleted files each brought back byte for byte
# (SHA-256 of the whole file), how many files it wrote that are none of them, and
# the time (best of $RUNS with a warm cache). A benchmark, not a test: it fails only
# when it cannot measure anything.
# QUILLON overrides the binary (default build/src/cli/quillon).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quillon=${QUILLON:-$top/build/src/cli/quillon}
readonly RUNS=${RUNS:-2}
# PhotoRec's names for the families of the default catalogue (its txt holds RTF).
readonly PHOTOREC_TYPES='jpg png gif bmp tif riff psd pdf zip doc txt mp3 mov mkv flac ogg sqlite 7z gz exe'

command -v photorec >/dev/null || { echo "run-carve-bench: needs photorec (apt-get install testdisk)" >&2; exit 1; }
[[ -x $quillon ]] || { echo "run-carve-bench: $quillon is not built" >&2; exit 1; }
{ read -r raw; read -r vol; read -r manifest; } < <("$top/bench/make-carve-1g.sh")
out=$(mktemp -d "${BENCH_DIR:-/tmp/quillon-bench}/carve-out.XXXXXX")
trap 'rm -rf "$out"' EXIT

# best CMD...: "WALL CPU" in seconds of the fastest of RUNS runs of CMD (CPU: user
# and system time of that run), its output folder $out/run emptied before each;
# returns CMD's status if it fails. On a machine others share the wall time swings
# with their load; the CPU time much less.
best() {
    local fastest='' i status wall cpu
    for ((i = 0; i < RUNS; i++)); do
        rm -rf "$out/run"
        mkdir -p "$out/run"
        status=0
        { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>"$out/err" || status=$?; } 2>"$out/time"
        ((status == 0)) || { sed -n 1p "$out/err" >&2; return "$status"; }
        read -r wall user system <"$out/time"
        cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
        if [[ -z $fastest ]] || awk -v a="$wall" -v b="${fastest% *}" 'BEGIN { exit !(a < b) }'; then fastest="$wall $cpu"; fi
    done
    echo "$fastest"
}

# score NAME: "TYPE IDENTICAL FALSE" lines for what the last run wrote into $out/run:
# a file whose hash is a deleted file's counts once for that file's type; any other
# file (a second copy too) is a false find, counted under its own extension.
score() {
    find "$out/run" -type f ! -name report.xml -print0 | xargs -0 -r sha256sum |
        awk -v manifest="$manifest" '
            BEGIN { while ((getline line < manifest) > 0) if (line !~ /^#/) { split(line, f, " "); type[f[1]] = f[2]; types[f[2]] = 1 } }
            {
                ext = $0; sub(/.*\./, "", ext)
                if (ext == "sqlite") ext = "db"
                if (($1 in type) && !($1 in seen)) { seen[$1] = 1; ok[type[$1]]++ } else { bad[ext]++; types[ext] = 1 }
            }
            END { for (t in types) print t, ok[t] + 0, bad[t] + 0 }' | sort >"$out/$1.score"
}

cat "$raw" "$vol" >/dev/null  # both into the page cache
photorec_cmd="partition_none,options,keep_corrupted_file_no,fileopt,everything,disable"
for type in $PHOTOREC_TYPES; do photorec_cmd+=",$type,enable"; done
photorec_cmd+=",freespace,search"

q=$(best "$quillon" carve "$raw" --volume 0 --unallocated --out "$out/run")
score quillon
p=$(best photorec /d "$out/run/recup" /cmd "$vol" "$photorec_cmd")
score photorec

printf 'volume: %d MiB FAT32, %d deleted files to bring back\n\n' $(($(stat -c %s "$vol") / 1048576)) \
    "$(grep -vc '^#' "$manifest")"
grep -v '^#' "$manifest" | awk '{ print $2 }' | sort | uniq -c | awk '{ print $2, $1 }' >"$out/planted"
printf '%-6s %7s | %9s %9s | %9s %9s\n' TYPE DELETED 'QUILLON' 'PHOTOREC' 'QUILLON' 'PHOTOREC'
printf '%-6s %7s | %19s | %19s\n' '' '' 'byte-identical' 'false finds'
join -a1 -a2 -e0 -o 0,1.2,2.2,2.3 "$out/planted" "$out/quillon.score" |
    join -a1 -a2 -e0 -o 0,1.2,1.3,2.2,1.4,2.3 - "$out/photorec.score" |
    awk '{ printf "%-6s %7d | %9d %9d | %9d %9d\n", $1, $2, $3, $4, $5, $6
           d += $2; qi += $3; pi += $4; qf += $5; pf += $6 }
         END { printf "%-6s %7d | %9d %9d | %9d %9d\n", "all", d, qi, pi, qf, pf }'
read -r q_wall q_cpu <<<"$q"
read -r p_wall p_cpu <<<"$p"
printf '\n%-38s %8s %8s\n' '' 'WALL s' 'CPU s'
printf '%-38s %8.2f %8.2f\n' 'quillon carve --unallocated --out' "$q_wall" "$q_cpu"
printf '%-38s %8.2f %8.2f\n' 'photorec (free space)' "$p_wall" "$p_cpu"
awk -v qw="$q_wall" -v qc="$q_cpu" -v pw="$p_wall" -v pc="$p_cpu" \
    'BEGIN { printf "%-38s %8.3f %8.3f\n", "quillon / photorec", qw / pw, qc / pc }'
printf 'load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
