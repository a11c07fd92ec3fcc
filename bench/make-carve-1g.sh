#!/usr/bin/env bash
# Makes (once, in $BENCH_DIR, default /tmp/quillon-bench) a disk whose 1 GiB FAT32
# volume holds pictures, documents, archives and sounds between files of random
# bytes, for timing signature carving:
#
#   carve-1g.raw       the disk as a raw image, for quillon
#   carve-1g.vol       the volume's bytes alone, for foremost
#   carve-1g.manifest  "EXTENSION COUNT" of the files with a signature on the volume
#
# Prints the three paths, one a line. The volume is filled with mtools; no root needed.
set -euo pipefail

dir=${BENCH_DIR:-/tmp/quillon-bench}
raw=$dir/carve-1g.raw
vol=$dir/carve-1g.vol
manifest=$dir/carve-1g.manifest
# Samples and random fillers in turn until the volume holds about this much.
readonly FILL_MIB=960

say() { printf '%s\n' "$*" >&2; }
die() { say "make-carve-1g: $*"; exit 1; }

# wav SECONDS: 8-bit mono PCM at 8 kHz, random samples.
wav() {
    local n=$(($1 * 8000))
    le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
    printf 'RIFF'; le32 $((36 + n)); printf 'WAVEfmt '
    le32 16; printf '\x01\x00\x01\x00'; le32 8000; le32 8000; printf '\x01\x00\x08\x00'
    printf 'data'; le32 $n
    head -c "$n" /dev/urandom
}

# samples DIR: a few files of each type, of sizes from hundreds of bytes to megabytes.
samples() {
    local d=$1 i size
    mkdir -p "$d"
    i=0
    for size in 160x120 320x240 640x480 1024x768 1600x1200 2400x1800; do
        convert -seed $((i + 1)) -size "$size" plasma:fractal -quality 92 "$d/s$i.jpg"
        i=$((i + 1))
    done
    convert -size 64x48 gradient:red-blue "$d/s0.png"
    convert -seed 7 -size 400x300 plasma:fractal "$d/s1.png"
    convert -seed 8 -size 900x700 plasma:fractal "$d/s2.png"
    convert -size 40x30 xc:red -fill blue -draw 'circle 20,15 20,5' "$d/s0.gif"
    convert -seed 9 -size 300x200 plasma:fractal -colors 64 "$d/s1.gif"
    convert -size 100x80 gradient:yellow-navy BMP3:"$d/s0.bmp"
    convert -seed 10 -size 640x480 plasma:fractal BMP3:"$d/s1.bmp"
    for i in 0 1 2; do
        {
            printf '%%!PS\n/Helvetica findfont 12 scalefont setfont\n'
            printf '1 1 %d { /p exch def 72 700 moveto (Bench page ) show p 5 string cvs show\n' $((1 + i * 20))
            printf '  0 1 40 { /l exch def 72 680 l 15 mul sub moveto (line ) show l 3 string cvs show } for showpage } for\n'
        } >"$d/doc$i.ps"
        ps2pdf "$d/doc$i.ps" "$d/s$i.pdf"
        rm "$d/doc$i.ps"
    done
    (cd "$d" && zip -q -X s0.zip s0.pdf && zip -q -X s1.zip s2.jpg s1.png && zip -q -X s2.zip s5.jpg s2.pdf)
    wav 1 >"$d/s0.wav"
    wav 20 >"$d/s1.wav"
}

if [[ ! -f $raw || ! -f $vol || ! -f $manifest ]]; then
    for tool in mkfs.vfat mcopy sfdisk fsstat convert ps2pdf zip; do
        command -v "$tool" >/dev/null || die "missing tool: $tool"
    done
    mkdir -p "$dir"
    work=$(mktemp -d "$dir/carve-1g.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    SECONDS=0
    samples "$work/samples"
    mapfile -t kinds < <(cd "$work/samples" && ls)

    mkdir "$work/tree"
    total=0
    n=0
    while ((total < FILL_MIB * 1048576)); do
        sample=${kinds[n % ${#kinds[@]}]}
        cp "$work/samples/$sample" "$work/tree/f$(printf %04d $n).${sample##*.}"
        filler=$((RANDOM * 128 + RANDOM % 4096))
        head -c "$filler" /dev/urandom >"$work/tree/f$(printf %04d $n).bin"
        total=$((total + $(stat -c %s "$work/samples/$sample") + filler))
        n=$((n + 1))
    done
    (cd "$work/tree" && ls | sed -n 's/.*\.//p' | grep -v '^bin$' | sort | uniq -c | awk '{ print $2, $1 }') >"$work/manifest"

    truncate -s 1024M "$work/vol"
    mkfs.vfat -F 32 -s 8 -S 512 -h 2048 -n CARVE1G "$work/vol" >/dev/null || die "mkfs.vfat failed"
    MTOOLS_SKIP_CHECK=1 mcopy -i "$work/vol" "$work/tree"/* ::/ || die "mcopy failed"
    rm -rf "$work/tree"

    truncate -s 1025M "$work/disk.raw"
    printf 'label: dos\nlabel-id: 0x5eed0102\nstart=2048, type=c\n' |
        sfdisk -q --no-reread --no-tell-kernel "$work/disk.raw" >/dev/null
    dd if="$work/vol" of="$work/disk.raw" bs=1M seek=1 conv=notrunc,sparse status=none
    [[ $(fsstat -o 2048 "$work/disk.raw") == *$'\nFile System Type: FAT32\n'* ]] || die "fsstat does not see FAT32"
    mv "$work/disk.raw" "$raw"
    mv "$work/vol" "$vol"
    mv "$work/manifest" "$manifest"
    say "make-carve-1g: $n samples built in ${SECONDS} s"
fi

printf '%s\n%s\n%s\n' "$raw" "$vol" "$manifest"
