#!/usr/bin/env bash
# Makes (once, in $BENCH_DIR, default /tmp/quillon-bench) a disk whose 1 GiB FAT32
# volume holds the deleted files a carver should bring back: 450 files of 25 types
# (pictures, documents, archives, sound, video, databases, programs), each one
# different, with deleted random filler between them, deleted decoys (files cut
# short or with a stretch overwritten) and live text files. Ten of the deleted files
# lie in two pieces around a live file.
#
#   carve-1g.raw       the disk as a raw image, for quillon
#   carve-1g.vol       the volume's bytes alone, for the peer
#   carve-1g.manifest  "SHA256 TYPE NAME" of each deleted file to bring back
#
# Prints the three paths, one a line. The volume is filled with mtools; no root needed.
set -euo pipefail

dir=${BENCH_DIR:-/tmp/quillon-bench}
raw=$dir/carve-1g.raw
vol=$dir/carve-1g.vol
manifest=$dir/carve-1g.manifest
readonly VERSION='carve-1g v2'
readonly PER_TYPE=18 DECOYS=60 SPLITS=10 CLUSTER=4096
readonly TYPES='jpg png gif bmp tif webp psd pdf zip docx xlsx odt doc rtf mp3 wav avi mp4 mkv flac ogg db 7z gz exe'

say() { printf '%s\n' "$*" >&2; }
die() { say "make-carve-1g: $*"; exit 1; }

# text NAME LINES: distinct lines of text.
text() { awk -v name="$1" -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%s line %06d of the carving bench\n", name, i }'; }

# pictures TYPE DIR: PER_TYPE pictures of sizes from thumbnails to camera photos.
pictures() {
    local type=$1 d=$2 i w h format
    for ((i = 0; i < PER_TYPE; i++)); do
        w=$((64 + (i * 97) % 1500)); h=$((48 + (i * 71) % 1100))
        format=$type
        [[ $type == bmp ]] && format=BMP3
        case $type in
            gif) convert -seed "$((i + 100))" -size "$((w / 2))x$((h / 2))" plasma:fractal -colors 64 "$d/$i.gif" ;;
            psd) convert -seed "$((i + 200))" -size "$((w / 2))x$((h / 2))" plasma:fractal "$d/$i.psd" ;;
            tif) convert -seed "$((i + 300))" -size "${w}x$h" plasma:fractal -compress lzw "$d/$i.tif" ;;
            *) convert -seed "$((i + 400))" -size "${w}x$h" plasma:fractal -quality "$((60 + i))" "$format:$d/$i.$type" ;;
        esac
    done
}

# documents DIR: PDFs of 1 to 35 pages, and Office files of texts of many lengths,
# one LibreOffice run per target format.
documents() {
    local d=$1 i t
    t=$d/work
    mkdir -p "$t"
    for ((i = 0; i < PER_TYPE; i++)); do
        {
            printf '%%!PS\n/Helvetica findfont 11 scalefont setfont\n'
            printf '1 1 %d { /p exch def 72 720 moveto (Bench document %d page ) show p 5 string cvs show\n' $((1 + i * 2)) "$i"
            printf '  0 1 50 { /l exch def 72 700 l 13 mul sub moveto (line ) show l 3 string cvs show } for showpage } for\n'
        } >"$t/$i.ps"
        ps2pdf "$t/$i.ps" "$d/$i.pdf"
        text "document $i" $((20 + i * 400)) >"$t/$i.txt"
        text "sheet $i" $((10 + i * 100)) | awk '{ print NR "," $0 }' >"$t/$i.csv"
    done
    (cd "$t" && for format in docx odt doc rtf; do HOME=$t soffice --headless --convert-to "$format" ./*.txt >/dev/null 2>&1; done &&
        HOME=$t soffice --headless --convert-to xlsx ./*.csv >/dev/null 2>&1) || die "soffice failed"
    mv "$t"/*.docx "$t"/*.odt "$t"/*.doc "$t"/*.rtf "$t"/*.xlsx "$d/"
    rm -rf "$t"
}

# media DIR: sound and video of 1 to 18 seconds.
media() {
    local d=$1 i s
    for ((i = 0; i < PER_TYPE; i++)); do
        s=$((1 + i))
        ffmpeg -v error -f lavfi -i "sine=frequency=$((200 + i * 37)):duration=$s" -c:a libmp3lame -b:a 128k "$d/$i.mp3"
        ffmpeg -v error -f lavfi -i "sine=frequency=$((210 + i * 37)):duration=$s" -ar 22050 "$d/$i.wav"
        ffmpeg -v error -f lavfi -i "sine=frequency=$((220 + i * 37)):duration=$s" "$d/$i.flac"
        ffmpeg -v error -f lavfi -i "sine=frequency=$((230 + i * 37)):duration=$s" -c:a libvorbis "$d/$i.ogg"
        ffmpeg -v error -f lavfi -i "testsrc=duration=$s:size=320x240:rate=10" -c:v mjpeg "$d/$i.avi"
        ffmpeg -v error -f lavfi -i "testsrc2=duration=$s:size=320x240:rate=10" -pix_fmt yuv420p -c:v libx264 "$d/$i.mp4"
        ffmpeg -v error -f lavfi -i "mandelbrot=size=320x240:rate=10" -t "$s" -c:v mpeg4 "$d/$i.mkv"
    done
}

# archives DIR: zip, 7z and gzip of texts and pictures; SQLite databases; programs.
archives() {
    local d=$1 i t
    t=$d/work
    mkdir -p "$t"
    for ((i = 0; i < PER_TYPE; i++)); do
        text "archive $i" $((100 + i * 3000)) >"$t/notes$i.txt"
        convert -seed "$((i + 500))" -size 200x150 plasma:fractal "$t/picture$i.png"
        (cd "$t" && zip -q -X "$d/$i.zip" "notes$i.txt" "picture$i.png" && 7z a -bd -bso0 "$d/$i.7z" "notes$i.txt" >/dev/null)
        gzip -9 -n -c "$t/notes$i.txt" >"$d/$i.gz"
        sqlite3 "$d/$i.db" "create table t(n, s); with recursive c(n) as (select 1 union all select n + 1 from c where n < $((50 + i * 900)))
            insert into t select n, 'row ' || n || ' of bench database $i' from c;"
        printf '#include <stdio.h>\nstatic const char pad[%d] = "bench %d";\nint main(void) { puts(pad); return 0; }\n' \
            $((1000 + i * 20000)) "$i" >"$t/p$i.c"
        x86_64-w64-mingw32-gcc -O1 -o "$d/$i.exe" "$t/p$i.c"
    done
    rm -rf "$t"
}

# decoy SRC OUT N: SRC cut short (even N) or with 4 KiB of its middle overwritten (odd N).
decoy() {
    local size
    size=$(stat -c %s "$1")
    if (($3 % 2 == 0)); then
        head -c $((size * (30 + $3 % 50) / 100)) "$1" >"$2"
    else
        cp "$1" "$2"
        head -c 4096 /dev/urandom | dd of="$2" bs=1 seek=$((size / 2)) conv=notrunc status=none
    fi
}

if [[ ! -f $raw || ! -f $vol || ! -f $manifest || $(head -1 "$manifest") != "# $VERSION" ]]; then
    for tool in mkfs.vfat mcopy mdel sfdisk fsstat convert ps2pdf zip 7z gzip sqlite3 ffmpeg soffice x86_64-w64-mingw32-gcc; do
        command -v "$tool" >/dev/null || die "missing tool: $tool"
    done
    mkdir -p "$dir"
    work=$(mktemp -d "$dir/carve-1g.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    SECONDS=0
    s=$work/samples
    mkdir -p "$s"
    for type in jpg png gif bmp tif webp psd; do pictures "$type" "$s"; done
    documents "$s"
    media "$s"
    archives "$s"
    say "make-carve-1g: samples made in ${SECONDS} s"

    # The order on the volume: the samples of all types mixed, each followed by
    # random filler; decoys and split files among them.
    mapfile -t samples < <(cd "$s" && ls | awk 'BEGIN { srand(24) } { print rand() "\t" $0 }' | sort | cut -f2)
    ((${#samples[@]} == 25 * PER_TYPE)) || die "${#samples[@]} samples, not $((25 * PER_TYPE))"
    t=$work/tree
    mkdir -p "$t"
    order=() deleted=()
    : >"$work/manifest"
    n=0
    put() { # FILE NAME DELETE
        cp "$1" "$t/$2"
        order+=("$2")
        [[ $3 == 0 ]] || deleted+=("$2")
    }
    for ((k = 0; k < ${#samples[@]}; k++)); do
        sample=${samples[k]}
        type=${sample##*.}
        printf '%s %s %s\n' "$(sha256sum <"$s/$sample" | cut -c1-64)" "$type" "$sample" >>"$work/manifest"
        name=$(printf 'f%04d' "$n")
        if ((k % (${#samples[@]} / SPLITS) == 7 && $(stat -c %s "$s/$sample") > 3 * CLUSTER)); then
            # Whole clusters of the first part, a live file, the rest.
            cut=$((($(stat -c %s "$s/$sample") / 2 / CLUSTER) * CLUSTER))
            head -c "$cut" "$s/$sample" >"$work/part1"
            tail -c +$((cut + 1)) "$s/$sample" >"$work/part2"
            put "$work/part1" "$name.1" 1
            text "live $n" $((20 + n % 200)) >"$work/live"
            put "$work/live" "$name.txt" 0
            put "$work/part2" "$name.2" 1
        else
            put "$s/$sample" "$name.$type" 1
        fi
        head -c $((RANDOM * 64 + RANDOM % 4096)) /dev/urandom >"$work/filler"
        put "$work/filler" "$name.bin" 1
        if ((k % (${#samples[@]} / DECOYS) == 3)); then
            decoy "$s/${samples[(k * 7 + 11) % ${#samples[@]}]}" "$work/decoy" "$k"
            put "$work/decoy" "$name.dec" 1
            head -c $((RANDOM * 16)) /dev/urandom >"$work/filler"
            put "$work/filler" "$name.bn2" 1
        fi
        if ((k % 15 == 0)); then
            text "live $n" $((30 + n * 3)) >"$work/live"
            put "$work/live" "${name}l.txt" 0
        fi
        n=$((n + 1))
    done

    truncate -s 1024M "$work/vol"
    mkfs.vfat -F 32 -s $((CLUSTER / 512)) -S 512 -h 2048 -n CARVE1G "$work/vol" >/dev/null || die "mkfs.vfat failed"
    (cd "$t" && MTOOLS_SKIP_CHECK=1 mcopy -i "$work/vol" "${order[@]}" ::/) || die "mcopy failed"
    (cd "$t" && MTOOLS_SKIP_CHECK=1 mdel -i "$work/vol" "${deleted[@]/#/::/}") || die "mdel failed"
    rm -rf "$t" "$s"

    truncate -s 1025M "$work/disk.raw"
    printf 'label: dos\nlabel-id: 0x5eed0102\nstart=2048, type=c\n' |
        sfdisk -q --no-reread --no-tell-kernel "$work/disk.raw" >/dev/null
    dd if="$work/vol" of="$work/disk.raw" bs=1M seek=1 conv=notrunc,sparse status=none
    [[ $(fsstat -o 2048 "$work/disk.raw") == *$'\nFile System Type: FAT32\n'* ]] || die "fsstat does not see FAT32"
    mv "$work/disk.raw" "$raw"
    mv "$work/vol" "$vol"
    { echo "# $VERSION"; cat "$work/manifest"; } >"$manifest"
    say "make-carve-1g: $(grep -vc '^#' "$manifest") files, ${#order[@]} on the volume, made in ${SECONDS} s"
fi

printf '%s\n%s\n%s\n' "$raw" "$vol" "$manifest"
