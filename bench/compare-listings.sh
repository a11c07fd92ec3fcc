#!/usr/bin/env bash
# compare-listings.sh BASELINE_QUILLON NEW_QUILLON [FIXTURE_DIR]: runs two builds of
# quillon over the same volumes and says where their output differs. For a change
# that must not change what the program does, byte-identical output is the bar.
#
# Over every fixture image (default build/fixtures, unpacked by the test build):
# volumes (MBR, GPT, deep scan), and for each volume found: ls --recursive --json,
# with --deleted, --mode deep (NTFS) or --formatted (FAT family), search, entries,
# ls --mode advanced, carve --list-only and recover --all (the files written are
# compared by path, size, modification time and SHA-256). The same again on raw
# copies whose volumes lost their first sector. Over the 100,000-file benchmark
# disks found in $BENCH_DIR (default /tmp/quillon-bench; see make-*-100k.sh):
# ls --recursive --json, with --deleted, and recover --all.
# Prints one line per difference and a count; exits 1 when anything differs.
# KEEP=1 keeps the outputs (their folder is printed); BIG=0 leaves out the big disks,
# SMALL=0 the fixtures.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
(($# >= 2)) || { echo "usage: $0 BASELINE_QUILLON NEW_QUILLON [FIXTURE_DIR]" >&2; exit 2; }
old=$(realpath "$1") new=$(realpath "$2")
fixtures=${3:-$top/build/fixtures}
bench=${BENCH_DIR:-/tmp/quillon-bench}
[[ -x $old && -x $new ]] || { echo "compare-listings: both binaries must exist" >&2; exit 2; }
[[ -d $fixtures ]] || { echo "compare-listings: no fixtures in $fixtures" >&2; exit 2; }

work=$(mktemp -d)
[[ ${KEEP:-0} == 1 ]] && echo "outputs kept in $work" || trap 'rm -rf "$work"' EXIT
cases=0 differences=0

# manifest DIR SINCE: every path below DIR, files with their size, modification time
# and hash. A folder's times, and those of a file the kind has none for, are the
# moment it was made: a time from SINCE on reads "now".
manifest() {
    (cd "$1" && find . -mindepth 1 \( -type f -printf '%p %s %T@\n' \) -o -printf '%p %y\n' |
        awk -v since="$2" '$NF ~ /^[0-9]+\.[0-9]+$/ && $NF + 0 >= since { $NF = "now" } { print }' | LC_ALL=C sort &&
        find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# run_case NAME ARGS...: the same command with both binaries; stdout, stderr and the
# exit status must agree. An --out DIR argument (written "--out @") gets a fresh
# folder per binary, and its manifest joins stdout.
run_case() {
    local name=$1 side binary args dir status since
    shift
    ((cases++))
    for side in old new; do
        binary=$old
        [[ $side == new ]] && binary=$new
        dir=$work/out
        rm -rf "$dir"
        args=("${@//@/$dir}")
        [[ " $* " == *" --out @ "* ]] && mkdir -p "$dir"
        status=0 since=$(date +%s)
        "$binary" "${args[@]}" >"$work/$side.out" 2>"$work/$side.err" </dev/null || status=$?
        echo "exit $status" >>"$work/$side.err"
        [[ -d $dir ]] && manifest "$dir" "$since" >>"$work/$side.out"
    done
    if ! cmp -s "$work/old.out" "$work/new.out" || ! cmp -s "$work/old.err" "$work/new.err"; then
        ((differences++))
        echo "DIFFERS: $name"
        if [[ ${KEEP:-0} == 1 ]]; then
            mkdir -p "$work/differ/$cases"
            cp "$work"/old.* "$work"/new.* "$work/differ/$cases/"
        fi
    fi
}

# volume_rows IMAGE SCAN_ARGS...: "NUMBER KIND" per volume the baseline lists.
volume_rows() {
    local image=$1
    shift
    "$old" volumes "$image" "$@" --json 2>/dev/null |
        sed -n 's/.*"VOLUME": "\([0-9]*\)[^"]*", "FILE_SYSTEM": "\([^"]*\)".*/\1\t\2/p'
}

# per_volume IMAGE LABEL SCAN_ARGS...: every case for each volume the scan lists.
per_volume() {
    local image=$1 label=$2 number kind
    shift 2
    while IFS=$'\t' read -r number kind; do
        local at=("$image" "$@" --volume "$number") tag="$label $* #$number ($kind)"
        run_case "ls $tag" ls "${at[@]}" --recursive --json
        run_case "ls --deleted $tag" ls "${at[@]}" --recursive --deleted --json
        run_case "search $tag" search "${at[@]}" --json .
        run_case "carve $tag" carve "${at[@]}" --list-only
        case ${kind,,} in
            ntfs)
                run_case "ls --mode deep $tag" ls "${at[@]}" --mode deep --recursive --json
                run_case "recover --mode deep $tag" recover "${at[@]}" --mode deep --out @ --all ;;
            fat16|fat32|fat64|fat12)
                run_case "ls --formatted $tag" ls "${at[@]}" --formatted --recursive --json ;;
            hfs+)
                run_case "ls --mode deep $tag" ls "${at[@]}" --mode deep --recursive --json ;;
        esac
        case ${kind,,} in
            ntfs|fat16|fat32|fat64|fat12)
                run_case "entries $tag" entries "${at[@]}" --json
                local spc
                for spc in 1 4 8; do
                    run_case "ls --mode advanced --spc $spc $tag" ls "${at[@]}" --mode advanced --spc "$spc" --recursive --json
                done
                run_case "recover --mode advanced $tag" recover "${at[@]}" --mode advanced --spc 8 --out @ --all ;;
        esac
        run_case "recover $tag" recover "${at[@]}" --out @ --all
    done
}

# damaged_copy IMAGE: a raw copy of the disk with the first sector of each volume
# the standard scan lists overwritten with zeros; prints its path.
damaged_copy() {
    local image=$1 copy start
    copy=$work/damaged-$(basename "$image").img
    mkdir -p "$work/export"
    "$old" export "$image" "$work/export" >/dev/null 2>&1 || return 1
    mv "$work/export"/* "$copy" && rmdir "$work/export"
    for start in $("$old" volumes "$copy" --json 2>/dev/null | sed -n 's/.*"START_SECTOR": \([0-9]*\).*/\1/p'); do
        dd if=/dev/zero of="$copy" bs=512 seek="$start" count=1 conv=notrunc status=none
    done
    echo "$copy"
}

for image in "$fixtures"/*; do
    [[ ${SMALL:-1} == 1 ]] || break
    case $image in
        *SHA256SUMS | *-s00[0-9].vmdk | *-f00[0-9].vmdk | *-flat.vmdk | *-flat-flat.vmdk) continue ;;
    esac
    name=$(basename "$image")
    run_case "volumes $name" volumes "$image"
    run_case "volumes --gpt $name" volumes "$image" --gpt
    run_case "volumes --mbr $name" volumes "$image" --mbr
    run_case "volumes --deep $name" volumes "$image" --deep
    per_volume "$image" "$name" < <(volume_rows "$image")
    per_volume "$image" "$name" --gpt < <(volume_rows "$image" --gpt)
    per_volume "$image" "$name" --deep < <(volume_rows "$image" --deep)
done

# Damaged copies: the standard scan still lists the volumes; their boot sectors are gone.
for name in ntfs-files.vhd fat-files.vhd exfat-files.vhd mbr-mixed.img gpt.vhd; do
    [[ ${SMALL:-1} == 1 && -f $fixtures/$name ]] || continue
    copy=$(damaged_copy "$fixtures/$name") || { echo "compare-listings: cannot copy $name" >&2; continue; }
    gpt=()
    [[ $name == gpt* ]] && gpt=(--gpt)
    while IFS=$'\t' read -r number kind; do
        at=("$copy" "${gpt[@]}" --volume "$number") tag="damaged $name #$number ($kind)"
        for fs in "" NTFS FAT16 FAT32 exFAT; do
            fsarg=()
            [[ -n $fs ]] && fsarg=(--fs "$fs")
            run_case "ls $fs $tag" ls "${at[@]}" "${fsarg[@]}" --recursive --json
            run_case "entries $fs $tag" entries "${at[@]}" "${fsarg[@]}" --json
            for spc in 1 8; do
                run_case "ls --mode advanced $fs --spc $spc $tag" ls "${at[@]}" "${fsarg[@]}" --mode advanced --spc "$spc" --recursive --json
            done
        done
        run_case "ls --mode deep $tag" ls "${at[@]}" --fs NTFS --mode deep --recursive --json
        run_case "recover --mode advanced $tag" recover "${at[@]}" --mode advanced --spc 8 --out @ --all
    done < <(volume_rows "$copy" "${gpt[@]}")
    rm -f "$copy"
done

if [[ ${BIG:-1} == 1 ]]; then
    for kind in ntfs fat32 exfat ext4 hfsplus; do
        vhd=$bench/$kind-100k.vhd
        [[ -f $vhd ]] || { echo "compare-listings: $vhd not made, left out"; continue; }
        scan=()
        [[ $kind == hfsplus ]] && scan=(--gpt)
        run_case "ls $kind-100k" ls "$vhd" "${scan[@]}" --volume 0 --recursive --json
        run_case "ls --deleted $kind-100k" ls "$vhd" "${scan[@]}" --volume 0 --recursive --deleted --json
        run_case "recover $kind-100k" recover "$vhd" "${scan[@]}" --volume 0 --out @ --all
    done
fi

echo "compare-listings: $cases cases, $differences differ"
((differences == 0))
