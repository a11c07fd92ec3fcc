#!/usr/bin/env bash
# Regenerates the test disk images under tests/data/ and the demo image.
#
#   tests/data/make-fixtures.sh              # every disk
#   tests/data/make-fixtures.sh DISK...       # only these, e.g. carve-files
#
# Every image is made by the real formatting tools; the only hand-made bytes
# are the patches listed in tests/data/README.md. Outputs are built in a
# temporary directory and swapped in only once everything has been checked.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

readonly MiB=$((1024 * 1024))
export LC_ALL=C TZ=UTC

say() { printf '%s\n' "$*" >&2; }
die() { say "make-fixtures: $*"; exit 1; }

for tool in qemu-img sfdisk mkntfs ntfs-3g ntfsinfo fusermount mountpoint mkfs.vfat mkfs.exfat mke2fs \
    xorriso xz mmls fsstat fls istat icat ifind od cmp sha256sum openssl iconv \
    mcopy mmd mdel mdeltree mattrib mdir mount.exfat-fuse fsck.exfat losetup \
    e2fsck debugfs dumpe2fs mount umount fallocate taskset perl convert ps2pdf zip; do
    command -v "$tool" >/dev/null || die "missing tool: $tool"
done
# ntfs-3g takes NTFS file attributes (compressed, hidden) through xattrs.
command -v setfattr >/dev/null || die "missing tool: setfattr (apt-get install attr)"
[[ -w /dev/fuse ]] || die "ntfs-3g needs /dev/fuse (run as root)"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-fixtures.XXXXXX")
# A failed run may leave an ntfs-3g, exfat-fuse or ext mount inside $work,
# and a loop device under exfat-fuse; drop them before deleting.
cleanup() {
    if [[ -n ${ntfs_mnt:-} ]] && mountpoint -q "$ntfs_mnt"; then
        fusermount -u "$ntfs_mnt" || true
        wait "$ntfs_pid" || true
    fi
    if [[ -n ${exfat_mnt:-} ]] && mountpoint -q "$exfat_mnt"; then
        fusermount -u "$exfat_mnt" || true
        wait "$exfat_pid" || true
    fi
    [[ -z ${exfat_loop:-} ]] || losetup -d "$exfat_loop" || true
    if [[ -n ${ext_mnt:-} ]] && mountpoint -q "$ext_mnt"; then umount "$ext_mnt" || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
out=$work/out
mkdir -p "$out/images" "$out/expect" "$out/demo"
# Relative names keep the temp path out of the sfdisk dumps.
cd "$work"

# --- byte helpers --------------------------------------------------------

# hexat FILE OFFSET LEN: LEN bytes at OFFSET as lowercase hex.
hexat() { od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }
be16() { echo $((16#$(hexat "$1" "$2" 2))); }
be32() { echo $((16#$(hexat "$1" "$2" 4))); }
ascii_hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

expect_bytes() { # FILE OFFSET HEX WHAT
    local got
    got=$(hexat "$1" "$2" $((${#3} / 2)))
    [[ $got == "$3" ]] || die "$4: expected $3 at byte $2 of $1, found $got"
}

# Windows writes this OEM name and volume detectors key on it; mkfs.vfat
# writes "mkfs.fat" and has no option to change it.
patch_oem_name() { # FILE SECTOR
    printf 'MSDOS5.0' | dd of="$1" bs=1 seek=$(($2 * 512 + 3)) conv=notrunc status=none
}

mib_ceil() { echo $((($(stat -c %s "$1") + MiB - 1) / MiB)); }

# --- volumes: make_KIND FILE SIZE_MIB HIDDEN_SECTORS LABEL -----------------

# make_ntfs takes an optional cluster size in bytes as a fifth argument.
make_ntfs() {
    truncate -s "$2M" "$1"
    mkntfs -F -Q -q -s 512 ${5:+-c "$5"} -p "$3" -H 255 -S 63 -L "$4" "$1" >/dev/null 2>&1 ||
        die "mkntfs failed on $1"
}

# The OEM name FAT boot sectors get: MSDOS5.0 is patched in, mkfs.fat is what
# mkfs.vfat writes. A disk that keeps mkfs.vfat's declares `local fat_oem=mkfs.fat`.
fat_oem=MSDOS5.0

# make_fat32 and make_fat16 take an optional sectors-per-cluster as a fifth
# argument; an empty LABEL leaves the volume unlabelled ("NO NAME").
make_fat32() {
    truncate -s "$2M" "$1"
    mkfs.vfat -F 32 -s "${5:-1}" -S 512 -h "$3" ${4:+-n "$4"} "$1" >/dev/null
    if [[ $fat_oem != mkfs.fat ]]; then
        patch_oem_name "$1" 0
        patch_oem_name "$1" 6 # backup boot sector
    fi
}

make_fat16() {
    truncate -s "$2M" "$1"
    mkfs.vfat -F 16 ${5:+-s "$5"} -S 512 -h "$3" ${4:+-n "$4"} "$1" >/dev/null
    [[ $fat_oem == mkfs.fat ]] || patch_oem_name "$1" 0
}

# mkfs.exfat only learns the partition offset from a block device, so the
# field stays 0 here. The label matters: fsstat 4.11 spins on exFAT volumes
# without one. make_exfat takes an optional cluster size (4K) as a fifth
# argument; without it mkfs.exfat picks one from the volume size.
make_exfat() {
    truncate -s "$2M" "$1"
    mkfs.exfat ${5:+-c "$5"} -L "$4" "$1" >/dev/null
}

# make_ext2, make_ext3 and make_ext4 pass any further arguments to mke2fs.
make_ext4() {
    truncate -s "$2M" "$1"
    mke2fs -q -t ext4 -F -L "$4" "${@:5}" "$1"
}

make_ext3() {
    truncate -s "$2M" "$1"
    mke2fs -q -t ext3 -F -L "$4" "${@:5}" "$1"
}

make_ext2() {
    truncate -s "$2M" "$1"
    mke2fs -q -t ext2 -F -L "$4" "${@:5}" "$1"
}

# make_hfsplus FILE ROOT_DIR LABEL: xorriso sizes this one itself. It writes
# a hybrid ISO whose Apple partition map holds the HFS+ volume; FILE gets the
# bytes from that partition's start to the end of the ISO, so the "H+" header
# lands 1024 bytes in.
make_hfsplus() {
    local iso=$1.iso bs count i entry type start=
    LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=1700000000 xorriso -as mkisofs -quiet -hfsplus -V "$3" -o "$iso" "$2" 2>/dev/null ||
        die "xorriso failed for $1"
    expect_bytes "$iso" 0 4552 "Apple driver descriptor"
    bs=$(be16 "$iso" 2)
    count=$(be32 "$iso" $((bs + 4)))
    for ((i = 1; i <= count; i++)); do
        entry=$((i * bs))
        expect_bytes "$iso" "$entry" 504d "Apple partition map entry $i"
        type=$(dd if="$iso" bs=1 skip=$((entry + 48)) count=32 status=none | tr -d '\0')
        if [[ $type == Apple_HFS ]]; then
            start=$(($(be32 "$iso" $((entry + 8))) * bs))
            break
        fi
    done
    [[ -n $start ]] || die "no Apple_HFS partition in $iso"
    dd if="$iso" of="$1" bs=1M iflag=skip_bytes skip="$start" status=none
    rm -f "$iso"
    expect_bytes "$1" 1024 "$(ascii_hex 'H+')" "HFS+ volume header"
}

# --- file content ---------------------------------------------------------

# text NAME SIZE: exactly SIZE bytes of numbered lines that carry NAME. No two
# clusters of any file are alike, so a misplaced cluster shows in the hash, and
# the lines still compress to almost nothing.
text() {
    awk -v name="$1" -v size="$2" 'BEGIN {
        for (i = 0; n < size; i++) {
            line = sprintf("%s line %07d\n", name, i)
            if (n + length(line) > size) line = substr(line, 1, size - n)
            printf "%s", line
            n += length(line)
        }
    }'
}

le16() { printf "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# bmp KIND: a 32x24 24-bit bitmap (beach, sunset or anything else for grey),
# so the demo's pictures open in an image viewer once recovered.
bmp() {
    local w=32 h=24 pixels=$((32 * 24 * 3))
    printf 'BM'; le32 $((54 + pixels)); le32 0; le32 54
    le32 40; le32 $w; le32 $h; le16 1; le16 24; le32 0; le32 $pixels; le32 2835; le32 2835; le32 0; le32 0
    awk -v kind="$1" -v w=$w -v h=$h 'BEGIN {
        for (y = 0; y < h; y++) for (x = 0; x < w; x++) { # bottom row first
            if (kind == "beach") {
                if (y < h / 2) { r = 230; g = 200; b = 140 + y } else { r = 90 + y; g = 160 + y; b = 250 }
            } else if (kind == "sunset") {
                r = 250; g = 60 + 6 * y; b = 40 + 3 * y
                if ((x - 16) ^ 2 + (y - 10) ^ 2 < 25) { r = 255; g = 230; b = 90 }
            } else {
                r = g = b = 120 + (x * 7 + y * 13) % 40
            }
            printf "%c%c%c", b, g, r
        }
    }'
}

# wav: half a second of 440 Hz, 8-bit mono at 8 kHz.
wav() {
    local n=4000
    printf 'RIFF'; le32 $((36 + n)); printf 'WAVEfmt '
    le32 16; le16 1; le16 1; le32 8000; le32 8000; le16 1; le16 8
    printf 'data'; le32 $n
    awk -v n=$n 'BEGIN { for (i = 0; i < n; i++) printf "%c", int(128 + 100 * sin(2 * 3.14159265 * 440 * i / 8000)) }'
}

# file_line ROOT PATH: "SHA256  SIZE  PATH" of ROOT/PATH.
file_line() {
    printf '%s  %s  %s\n' "$(sha256sum <"$1/$2" | cut -c1-64)" "$(stat -c %s "$1/$2")" "$2"
}

# list_mtimes ROOT: "PATH<TAB>YYYY-MM-DD HH:MM:SS" of every regular file, UTC.
list_mtimes() {
    (cd "$1" && find . -type f -printf '%P\t%TY-%Tm-%Td %TH:%TM:%TS\n') |
        awk -F '\t' '{ print $1 "\t" substr($2, 1, 19) }' | sort
}

# list_files ROOT: file_line for every regular file under ROOT, sorted by path
# bytes; one sha256sum for all of them, as there are thousands.
list_files() {
    local list=$work/files.list
    (cd "$1" && find . -type f -printf '%P\0' | sort -z) >"$list"
    paste <(cd "$1" && xargs -0 sha256sum -- <"$list" | cut -c1-64) \
        <(cd "$1" && xargs -0 stat -c %s -- <"$list") \
        <(tr '\0' '\n' <"$list") |
        awk -F '\t' '{ print $1 "  " $2 "  " $3 }'
    rm -f "$list"
}

# --- ntfs-3g --------------------------------------------------------------

# ntfs-3g stays in the foreground so that ntfs_unmount can wait for it to exit:
# fusermount can return before the daemon has flushed and closed the volume.
# streams_interface=windows makes FILE:NAME the named stream NAME of FILE.
ntfs_mount() { # VOLUME_FILE [MORE_OPTIONS]
    local i
    ntfs_mnt=$work/mnt
    mkdir -p "$ntfs_mnt"
    ntfs-3g -o "no_detach,streams_interface=windows${2:+,$2}" "$1" "$ntfs_mnt" >>"$work/ntfs-3g.log" 2>&1 &
    ntfs_pid=$!
    for ((i = 0; i < 100; i++)); do
        mountpoint -q "$ntfs_mnt" && return 0
        kill -0 "$ntfs_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/ntfs-3g.log" >&2
    die "ntfs-3g could not mount $1"
}

ntfs_unmount() { # VOLUME_FILE
    fusermount -u "$ntfs_mnt" || die "cannot unmount $ntfs_mnt"
    wait "$ntfs_pid" || { cat "$work/ntfs-3g.log" >&2; die "ntfs-3g failed on $1"; }
    ntfs_mnt='' ntfs_pid=''
    # No dirty flag: the volume mounts anywhere without a consistency check.
    [[ $(ntfsinfo -m "$1" 2>/dev/null) == *$'\tVolume Flags: 0x0000\n'* ]] || die "$1 was not unmounted cleanly"
}

# --- exfat-fuse -----------------------------------------------------------

# exfat-fuse run as root always mounts as fuseblk, which the kernel refuses on
# a regular file ("Block device required"), so the volume file goes through a
# loop device. -d keeps the daemon in the foreground (it logs every request
# too), so exfat_unmount can wait for it to flush and close the device. TZ is
# the zone exfat-fuse writes local times and their UTC offset in.
exfat_mount() { # VOLUME_FILE TZ [MORE_OPTIONS]
    local i
    exfat_mnt=$work/mnt
    mkdir -p "$exfat_mnt"
    exfat_loop=$(losetup --show -f "$1") || die "no loop device for $1"
    TZ=$2 mount.exfat-fuse -d ${3:+-o "$3"} "$exfat_loop" "$exfat_mnt" >>"$work/exfat-fuse.log" 2>&1 &
    exfat_pid=$!
    for ((i = 0; i < 100; i++)); do
        mountpoint -q "$exfat_mnt" && return 0
        kill -0 "$exfat_pid" 2>/dev/null || break
        sleep 0.1
    done
    tail -n 20 "$work/exfat-fuse.log" >&2
    die "exfat-fuse could not mount $1"
}

exfat_unmount() { # VOLUME_FILE
    fusermount -u "$exfat_mnt" || die "cannot unmount $exfat_mnt"
    wait "$exfat_pid" || { tail -n 20 "$work/exfat-fuse.log" >&2; die "exfat-fuse failed on $1"; }
    losetup -d "$exfat_loop" || die "cannot detach $exfat_loop"
    exfat_mnt='' exfat_pid='' exfat_loop=''
    rm -f "$work/exfat-fuse.log"
    fsck.exfat -n "$1" >"$work/fsck.log" 2>&1 || { cat "$work/fsck.log" >&2; die "fsck.exfat finds errors on $1"; }
    rm -f "$work/fsck.log"
}

# --- volume contents ------------------------------------------------------

# ntfs-files: the entries an NTFS reader has to get right. Everything is made
# in a fixed order, so MFT record numbers are the same on every run. EXP is the
# prefix of the expect files written here.
fill_ntfs_files() { # MOUNTPOINT EXP
    local m=$1 exp=$2 i n long
    mkdir -p "$m/Docs/Projects/2024/Q1" "$m/Docs/Projects/2024/Q2" "$m/Ünïcødé" "$m/long" \
        "$m/sizes" "$m/Downloads" "$m/big" "$m/spacers" "$m/many" "$m/OldStuff"

    text Docs/readme.txt 1200 >"$m/Docs/readme.txt"
    text Docs/Projects/2024/Q1/report.txt 9000 >"$m/Docs/Projects/2024/Q1/report.txt"
    text Docs/Projects/2024/Q1/data.csv 3000 >"$m/Docs/Projects/2024/Q1/data.csv"
    text Docs/Projects/2024/Q2/summary.txt 600 >"$m/Docs/Projects/2024/Q2/summary.txt"
    text Docs/Projects/old-plan.txt 2500 >"$m/Docs/Projects/old-plan.txt"

    text 日本語.txt 1000 >"$m/Ünïcødé/日本語.txt"
    text 'smile 😀.txt' 500 >"$m/Ünïcødé/smile 😀.txt"
    long='long-name-'
    while ((${#long} < 196)); do long+=abcdefghijklmnopqrstuvwxyz; done
    long=${long:0:196}.txt
    text "$long" 400 >"$m/long/$long"

    for n in 0 1 4095 4096 5000; do text "sizes/$n.dat" "$n" >"$m/sizes/$n.dat"; done

    # Small enough to stay inside its MFT record.
    text resident.txt 300 >"$m/resident.txt"

    # The unnamed stream needs clusters; the named one stays resident.
    text Downloads/installer-notes.txt 3000 >"$m/Downloads/installer-notes.txt"
    printf '[ZoneTransfer]\r\nZoneId=3\r\n' >"$m/Downloads/installer-notes.txt:Zone.Identifier"
    [[ $(stat -c %s "$m/Downloads/installer-notes.txt:Zone.Identifier") == 26 ]] ||
        die "named stream did not take"

    text big/log.txt $((6 * MiB)) >"$m/big/log.txt"

    # Appending in 16 KiB steps with another file written in between: the
    # allocator cannot extend the last run, so the file ends up in pieces.
    text fragmented.bin $((256 * 1024)) >"$work/fragmented.bin"
    for ((i = 0; i < 16; i++)); do
        dd if="$work/fragmented.bin" bs=16K skip=$i count=1 status=none >>"$m/fragmented.bin"
        printf -v n '%02d' "$i"
        text "spacers/s$n.bin" 8192 >"$m/spacers/s$n.bin"
    done
    cmp -s "$work/fragmented.bin" "$m/fragmented.bin" || die "fragmented.bin reads back wrong"
    rm -f "$work/fragmented.bin"

    for ((i = 0; i < 3000; i++)); do
        printf -v n '%04d' "$i"
        printf 'many/f%s\n' "$n" >"$m/many/f$n.txt"
    done

    # To be deleted: a resident file, a non-resident one, one in a folder
    # that stays, and a whole folder.
    text scratch.txt 150 >"$m/scratch.txt"
    text archive.bin 20000 >"$m/archive.bin"
    text OldStuff/a.txt 400 >"$m/OldStuff/a.txt"
    text OldStuff/b.txt 7000 >"$m/OldStuff/b.txt"

    {
        file_line "$m" Docs/Projects/old-plan.txt
        printf -- '-  -  OldStuff/\n'
        file_line "$m" OldStuff/a.txt
        file_line "$m" OldStuff/b.txt
        file_line "$m" archive.bin
        file_line "$m" scratch.txt
    } >"$exp.deleted"
    printf '%s  %s  %s\n' "$(sha256sum <"$m/Downloads/installer-notes.txt:Zone.Identifier" | cut -c1-64)" 26 \
        Downloads/installer-notes.txt:Zone.Identifier >"$exp.ads"

    rm "$m/scratch.txt" "$m/archive.bin" "$m/Docs/Projects/old-plan.txt"
    rm -r "$m/OldStuff"

    list_files "$m" >"$exp.files.sha256"
}

# ntfs-small: 512-byte clusters (a record spans two), a sparse file, one deletion.
fill_ntfs_small() { # MOUNTPOINT EXP
    local m=$1 exp=$2
    mkdir -p "$m/dir/sub"
    text hello.txt 5000 >"$m/hello.txt"
    text dir/a.txt 2000 >"$m/dir/a.txt"
    text dir/sub/b.txt 70000 >"$m/dir/sub/b.txt"
    # Data at 1 MiB and nothing before or after it: ntfs-3g stores the holes as sparse runs.
    text sparse.bin 4096 | dd of="$m/sparse.bin" bs=1M seek=1 status=none
    truncate -s 2M "$m/sparse.bin"
    text gone.txt 3000 >"$m/gone.txt"
    file_line "$m" gone.txt >"$exp.deleted"
    rm "$m/gone.txt"
    list_files "$m" >"$exp.files.sha256"
}

# demo: a small user's folders, and a few things deleted for the demo to find.
fill_demo() { # MOUNTPOINT
    local m=$1
    mkdir -p "$m/Documents" "$m/Pictures/Holiday" "$m/Music" "$m/Temp"
    cat >"$m/Documents/todo.txt" <<'EOF'
- renew passport (expires in June)
- book the car in for its service
- send Sam the holiday photos
- back up the laptop!
EOF
    cat >"$m/Documents/shopping-list.txt" <<'EOF'
milk
eggs
bread
tomatoes
coffee beans
sun cream
EOF
    cat >"$m/Documents/meeting-notes.txt" <<'EOF'
Project sync, Tuesday

Present: Alex, Priya, Sam, Jo

1. Release date stays at the end of the month. Priya will confirm with the
   printers that the brochures can be delivered by the 24th.
2. The website copy still needs a final read. Jo takes the product pages,
   Sam takes the FAQ.
3. Budget: we are slightly under on travel and slightly over on design.
   Alex will move the difference across before the quarter closes.
4. Next sync moves to Wednesday because of the bank holiday.

Actions
- Priya: call the printers
- Jo, Sam: proofread, comments by Friday
- Alex: budget transfer
EOF
    bmp beach >"$m/Pictures/Holiday/beach.bmp"
    bmp sunset >"$m/Pictures/Holiday/sunset.bmp"
    bmp blurry >"$m/Pictures/Holiday/blurry.bmp"
    wav >"$m/Music/chime.wav"
    cat >"$m/Documents/old-letter.txt" <<'EOF'
Dear Margaret,

Thank you so much for your letter and for the photographs of the garden. The
roses look wonderful this year; you must have spent the whole spring on them.
We have had nothing but rain here, so our own attempts have mostly been eaten
by slugs.

The children are well. Tom has started at the new school and, after a shaky
first week, seems to have settled in. He has joined the chess club and talks
about nothing else. Emily is learning to swim and is very proud that she can
now do a whole length without stopping.

We are hoping to visit in August, if that suits you. We would drive down on
the Friday and stay until the Sunday evening. Please do say if that is too
much trouble; we could always stay at the inn by the harbour as we did last
time.

I have enclosed the recipe for the lemon cake you asked about. The trick is
to take it out of the oven a few minutes before you think it is ready.

With much love to you and to Arthur,

Helen
EOF
    awk 'BEGIN { for (i = 0; i < 60; i++) printf "2024-03-02 10:%02d:%02d setup: step %02d of 60 ok\n", int(i / 2), (i % 2) * 30, i + 1 }' \
        >"$m/Temp/setup.log"
    rm "$m/Documents/old-letter.txt" "$m/Pictures/Holiday/blurry.bmp"
    rm -r "$m/Temp"
}

# --- ntfs-extra -------------------------------------------------------------

# noise NAME SIZE: SIZE bytes that do not compress yet are the same on every
# run: an AES-CTR keystream under a key taken from NAME.
noise() {
    local key
    key=$(printf '%s' "$1" | sha256sum | cut -c1-32)
    head -c "$2" /dev/zero | openssl enc -aes-128-ctr -nosalt -K "$key" -iv 00000000000000000000000000000000
}

le64() { le32 $(($1 & 0xffffffff)); le32 $(($1 >> 32 & 0xffffffff)); }
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }

# FILETIME of a UTC date: 100 ns ticks since 1601.
filetime() { echo $((($(date -u -d "$1" +%s) + 11644473600) * 10000000)); }

# recycle_info VERSION SIZE DELETED PATH: the $I record Windows writes for a
# recycled item. Version 1 (Vista to 8.1) keeps the path in a fixed 520-byte
# field; version 2 (Windows 10 on) counts its UTF-16 units, terminator included.
recycle_info() {
    local path
    path=$(utf16 "$4" | od -An -v -tx1 | tr -d ' \n')
    ((${#path} / 2 < 520)) || die "recycled path too long: $4"
    le64 "$1"; le64 "$2"; le64 "$(filetime "$3")"
    case $1 in
        1) utf16 "$4"; head -c $((520 - ${#path} / 2)) /dev/zero ;;
        2) le32 $((${#path} / 4 + 1)); utf16 "$4"; printf '\0\0' ;;
    esac
}

# recycle MOUNTPOINT SID_DIR ID VERSION DELETED PATH: writes $I<ID> for the
# $R<ID> already in SID_DIR, and notes the pair in $work/recycle.list. The
# size of a recycled folder is the sum of its files.
recycle() {
    local m=$1 r=$2/\$R$3 size
    if [[ -d $m/$r ]]; then
        size=$(find "$m/$r" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    else
        size=$(stat -c %s "$m/$r")
    fi
    recycle_info "$4" "$size" "$5" "$6" >"$m/$2/\$I$3"
    printf '%s\t%s\n' "$r" "${6##*\\}" >>"$work/recycle.list"
}

# interleave MOUNTPOINT PATH FILL COUNT: appends COUNT 4 KiB pieces of
# `text PATH` to PATH and writes the 4 KiB file FILLnnnn.bin after each piece,
# so no append can extend the run before it. One awk for all of it: a process
# per write would take minutes.
interleave() {
    awk -v m="$1" -v path="$2" -v fill="$3" -v count="$4" '
        function lines(name, size,   s, i) {
            for (i = 0; length(s) < size; i++) s = s sprintf("%s line %07d\n", name, i)
            return substr(s, 1, size)
        }
        BEGIN {
            for (k = 0; k < count; k++) {
                while (length(buf) < 4096) buf = buf sprintf("%s line %07d\n", path, line++)
                printf "%s", substr(buf, 1, 4096) >>(m "/" path)
                close(m "/" path)
                buf = substr(buf, 4097)
                f = sprintf("%s%04d.bin", fill, k)
                printf "%s", lines(f, 4096) >(m "/" f)
                close(m "/" f)
            }
        }'
    cmp -s <(text "$2" $(($4 * 4096))) "$1/$2" || die "$2 reads back wrong"
}

# ntfs-extra: compressed and sparse files, attribute lists, a recycle bin.
# Mounted with ntfs-3g's compression option. EXP is the expect-file prefix.
fill_ntfs_extra() { # MOUNTPOINT EXP
    local m=$1 exp=$2 c=Compressed i n sid bin='$RECYCLE.BIN'
    local users=S-1-5-21-1004336348-1177238915-682003330

    # Files made in a folder with the compressed attribute inherit it. Each
    # file is written in 64 KiB pieces, one compression unit at a time.
    mkdir "$m/$c"
    setfattr -n system.ntfs_attrib_be -v 0x00000800 "$m/$c"
    text $c/text.txt $((300 * 1024)) | dd of="$m/$c/text.txt" bs=64K iflag=fullblock status=none
    noise $c/random.bin $((200 * 1024)) | dd of="$m/$c/random.bin" bs=64K iflag=fullblock status=none
    text $c/holes.bin 65536 | dd of="$m/$c/holes.bin" bs=64K iflag=fullblock status=none
    text $c/holes.bin@512K 65536 | dd of="$m/$c/holes.bin" bs=64K seek=8 conv=notrunc iflag=fullblock status=none
    truncate -s 1M "$m/$c/holes.bin"
    for ((i = 0; i < 8; i++)); do
        if ((i % 2)); then noise $c/mixed.bin@$i 65536; else text $c/mixed.bin@$i 65536; fi
    done | dd of="$m/$c/mixed.bin" bs=64K iflag=fullblock status=none
    text $c/small.txt 100 >"$m/$c/small.txt"

    # Windows marks the bin and each user's folder hidden and system, and puts
    # a desktop.ini in each user's folder.
    mkdir "$m/$bin"
    for sid in 1001 1002; do
        mkdir "$m/$bin/$users-$sid"
        printf '[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\nLocalizedResourceName=@%%SystemRoot%%\\system32\\shell32.dll,-8964\r\n' \
            >"$m/$bin/$users-$sid/desktop.ini"
        setfattr -n system.ntfs_attrib_be -v 0x00000006 "$m/$bin/$users-$sid/desktop.ini"
        setfattr -n system.ntfs_attrib_be -v 0x00000006 "$m/$bin/$users-$sid"
    done
    setfattr -n system.ntfs_attrib_be -v 0x00000006 "$m/$bin"
    : >"$work/recycle.list"
    sid=$bin/$users-1001
    text "$sid/\$RA3F9K2.xlsx" 18000 >"$m/$sid/\$RA3F9K2.xlsx"
    recycle "$m" "$sid" A3F9K2.xlsx 1 '2024-03-04 09:15:00' 'C:\Users\Ann\Documents\budget 2024.xlsx'
    text "$sid/\$RB7M1Q8.jpg" 40000 >"$m/$sid/\$RB7M1Q8.jpg"
    recycle "$m" "$sid" B7M1Q8.jpg 1 '2024-03-05 17:40:12' 'C:\Users\Ann\Pictures\cat.jpg'
    text "$sid/\$RC2N5W4.txt" 300 >"$m/$sid/\$RC2N5W4.txt"
    recycle "$m" "$sid" C2N5W4.txt 2 '2024-04-11 08:02:45' 'C:\Users\Ann\Desktop\notes.txt'
    text "$sid/\$RD9P3X6.mp3" 100000 >"$m/$sid/\$RD9P3X6.mp3"
    recycle "$m" "$sid" D9P3X6.mp3 2 '2024-04-12 21:30:00' 'C:\Users\Ann\Music\song.mp3'
    mkdir -p "$m/$sid/\$RDIR001/drafts"
    text "$sid/\$RDIR001/plan.txt" 2500 >"$m/$sid/\$RDIR001/plan.txt"
    text "$sid/\$RDIR001/drafts/v1.txt" 700 >"$m/$sid/\$RDIR001/drafts/v1.txt"
    recycle "$m" "$sid" DIR001 2 '2024-05-20 12:00:00' 'C:\Users\Ann\Old Project'
    # A $I far larger than its path needs is damaged: its $R keeps its own name.
    text "$sid/\$RE4K8Z0.txt" 1500 >"$m/$sid/\$RE4K8Z0.txt"
    recycle_info 2 1500 '2024-06-01 10:00:00' 'C:\Users\Ann\Documents\wrong name.txt' >"$work/broken"
    text "$sid/\$IE4K8Z0.txt" $((2048 - $(stat -c %s "$work/broken"))) >>"$work/broken"
    cp "$work/broken" "$m/$sid/\$IE4K8Z0.txt"
    rm -f "$work/broken"
    printf '%s\t-\n' "$sid/\$RE4K8Z0.txt" >>"$work/recycle.list"
    sid=$bin/$users-1002
    text "$sid/\$RF6R2T9.docx" 6000 >"$m/$sid/\$RF6R2T9.docx"
    recycle "$m" "$sid" F6R2T9.docx 2 '2024-02-29 23:59:59' 'C:\Users\Ben\Documents\Lebenslauf Müller.docx'
    sort "$work/recycle.list" >"$exp.recycle"
    rm -f "$work/recycle.list"

    # Thousands of runs overflow the base record: ntfs-3g adds an attribute
    # list and carries the run list on in extension records.
    mkdir -p "$m/attrlist/fill" "$m/attrlist/links"
    interleave "$m" attrlist/fragmented.bin attrlist/fill/f 3000
    # With 30 more names the base record is full before the first byte is
    # written, so the whole $DATA goes to extension records.
    : >"$m/attrlist/linked.bin"
    for ((i = 0; i < 30; i++)); do
        printf -v n '%02d' "$i"
        ln "$m/attrlist/linked.bin" "$m/attrlist/links/linked-$n.bin"
    done
    interleave "$m" attrlist/linked.bin attrlist/fill/g 1000

    list_files "$m" >"$exp.files.sha256"
}

# --- fat-files --------------------------------------------------------------

# mtools reads file names in the locale's charset; under the script's C locale
# it would take each UTF-8 byte for a character of its own.
mt() { LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 "$@"; }

# stamp ROOT: fixed modification times on everything under ROOT in path order,
# from 2024-01-02 03:04:05 on, 97531 s apart, so every other one has odd
# seconds, which FAT's 2-second times cannot hold. The files of many/ share
# one time: a touch each would take seconds. Symbolic links get their own
# time (-h), not their target's.
stamp() {
    local k=0 path
    while IFS= read -r -d '' path; do
        touch -h -d "@$((1704164645 + k * 97531))" "$1/$path"
        k=$((k + 1))
    done < <(cd "$1" && find . -mindepth 1 ! -path './many/*' -printf '%P\0' | sort -z)
    [[ ! -d $1/many ]] || find "$1/many" -type f -exec touch -d '2024-06-30 12:00:01' {} +
}

# fat_mkdir VOLUME SRC DIR: makes ::/DIR with the time of SRC/DIR. mmd would
# stamp it with the current time; mcopy -s -m of an empty folder keeps its time.
fat_mkdir() {
    local empty=$work/fat-dir/${3##*/} parent=${3%/*}
    [[ $parent == "$3" ]] && parent=
    mkdir -p "$empty"
    touch -r "$2/$3" "$empty"
    mt mcopy -i "$1" -s -m "$empty" "::/$parent" || die "mcopy could not make $3"
    rmdir "$empty"
}

# fat_tree VOLUME SRC [DIR/]: copies SRC/DIR to ::/DIR in a fixed order: the
# files by name in one mcopy, then each folder by name, made and filled the
# same way. mcopy -s would follow readdir order, which depends on the host.
fat_tree() {
    local vol=$1 src=$2 dir=${3:-} name files=()
    while IFS= read -r -d '' name; do files+=("$src/$dir$name"); done < <(
        find "$src/$dir" -mindepth 1 -maxdepth 1 -type f -printf '%f\0' | sort -z)
    ((${#files[@]} == 0)) || mt mcopy -i "$vol" -m "${files[@]}" "::/$dir" || die "mcopy failed in ::/$dir"
    while IFS= read -r -d '' name; do
        fat_mkdir "$vol" "$src" "$dir$name"
        fat_tree "$vol" "$src" "$dir$name/"
    done < <(find "$src/$dir" -mindepth 1 -maxdepth 1 -type d -printf '%f\0' | sort -z)
}

# fat_free VOLUME: free bytes as mdir counts them.
fat_free() {
    mt mdir -i "$1" ::/ | awk '/ bytes free$/ { gsub(/[^0-9]/, ""); print }'
}

# fat-files: the entries a FAT reader has to get right. The tree is built in
# SRC on the host, given fixed times and copied in a fixed order, so
# directory slots and clusters are the same on every run. Then come the
# fragmented file and, last, the files to delete: nothing written after them
# can reuse their clusters. CLUSTER is the cluster size in bytes.
fill_fat_files() { # VOLUME KIND CLUSTER SRC EXP
    local vol=$1 kind=$2 cs=$3 src=$4 exp=$5 gone=$4.gone i n name long deep sid free
    local bin='$RECYCLE.BIN' users=S-1-5-21-1004336348-1177238915-682003330
    rm -rf "$src" "$gone"
    mkdir -p "$src" "$gone" "$work/fat-dir"

    text README 700 >"$src/README"
    text hidden.txt 300 >"$src/hidden.txt"
    text readonly.txt 400 >"$src/readonly.txt"

    # Upper-case 8.3 names need no long-name entries.
    mkdir -p "$src/DOCS/REPORTS/2024/Q1" "$src/DOCS/REPORTS/2024/Q2"
    text DOCS/README.TXT 1200 >"$src/DOCS/README.TXT"
    text DOCS/HIDDEN.TXT 500 >"$src/DOCS/HIDDEN.TXT"
    text DOCS/LOCKED.TXT 800 >"$src/DOCS/LOCKED.TXT"
    text DOCS/REPORTS/2024/Q1/REPORT.TXT 9000 >"$src/DOCS/REPORTS/2024/Q1/REPORT.TXT"
    text DOCS/REPORTS/2024/Q1/DATA.CSV 3000 >"$src/DOCS/REPORTS/2024/Q1/DATA.CSV"
    text DOCS/REPORTS/2024/Q2/SUMMARY.TXT 600 >"$src/DOCS/REPORTS/2024/Q2/SUMMARY.TXT"

    deep='Projects Archive/Client Work/Année 2023/Final Drafts'
    mkdir -p "$src/$deep"
    text "$deep/Proposal (final).txt" 5000 >"$src/$deep/Proposal (final).txt"
    text "$deep/Budget Overview.csv" 2500 >"$src/$deep/Budget Overview.csv"
    text 'Projects Archive/Read Me First.txt' 1000 >"$src/Projects Archive/Read Me First.txt"

    mkdir "$src/International"
    for name in 'café crème.txt' 'Müller Grüße.txt' 'niño año.txt' '日本語のメモ.txt'; do
        text "International/$name" 600 >"$src/International/$name"
    done

    # 255 characters take 20 long-name entries; 13 fill exactly one, with no
    # terminator, and 26 exactly two.
    mkdir "$src/Long Names"
    long='long-name-'
    while ((${#long} < 251)); do long+=abcdefghijklmnopqrstuvwxyz; done
    long=${long:0:251}.txt
    for name in "$long" exactly13.txt exactly-26-characters-.txt 'Quarterly Report (final version).docx'; do
        text "Long Names/$name" 400 >"$src/Long Names/$name"
    done
    ((${#long} == 255)) || die "long name is ${#long} characters"

    mkdir "$src/Private Stuff"
    text 'Private Stuff/diary.txt' 900 >"$src/Private Stuff/diary.txt"

    mkdir "$src/sizes"
    for n in 0 1 $((cs - 1)) "$cs" $((3 * cs)) $((5 * cs + 100)); do
        text "sizes/$n.dat" "$n" >"$src/sizes/$n.dat"
    done

    mkdir "$src/many"
    for ((i = 0; i < 3000; i++)); do
        printf -v n '%04d' "$i"
        printf 'many/f%s\n' "$n" >"$src/many/f$n.txt"
    done

    # Windows keeps a recycle bin on FAT volumes too, with the same layout.
    if [[ $kind == fat32 ]]; then
        sid=$bin/$users-1001
        mkdir -p "$src/$sid"
        printf '[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\nLocalizedResourceName=@%%SystemRoot%%\\system32\\shell32.dll,-8964\r\n' \
            >"$src/$sid/desktop.ini"
        : >"$work/recycle.list"
        text "$sid/\$RA3F9K2.xlsx" 18000 >"$src/$sid/\$RA3F9K2.xlsx"
        recycle "$src" "$sid" A3F9K2.xlsx 1 '2024-03-04 09:15:00' 'C:\Users\Ann\Documents\budget 2024.xlsx'
        text "$sid/\$RB7M1Q8.jpg" 40000 >"$src/$sid/\$RB7M1Q8.jpg"
        recycle "$src" "$sid" B7M1Q8.jpg 1 '2024-03-05 17:40:12' 'C:\Users\Ann\Pictures\cat.jpg'
        text "$sid/\$RC2N5W4.txt" 300 >"$src/$sid/\$RC2N5W4.txt"
        recycle "$src" "$sid" C2N5W4.txt 2 '2024-04-11 08:02:45' 'C:\Users\Ann\Desktop\notes.txt'
        mkdir -p "$src/$sid/\$RDIR001/drafts"
        text "$sid/\$RDIR001/plan.txt" 2500 >"$src/$sid/\$RDIR001/plan.txt"
        text "$sid/\$RDIR001/drafts/v1.txt" 700 >"$src/$sid/\$RDIR001/drafts/v1.txt"
        recycle "$src" "$sid" DIR001 2 '2024-05-20 12:00:00' 'C:\Users\Ann\Old Project'
        # A $I far larger than its path needs is damaged: its $R keeps its own name.
        text "$sid/\$RE4K8Z0.txt" 1500 >"$src/$sid/\$RE4K8Z0.txt"
        recycle_info 2 1500 '2024-06-01 10:00:00' 'C:\Users\Ann\Documents\wrong name.txt' >"$src/$sid/\$IE4K8Z0.txt"
        text "$sid/\$IE4K8Z0.txt" $((2048 - $(stat -c %s "$src/$sid/\$IE4K8Z0.txt"))) >>"$src/$sid/\$IE4K8Z0.txt"
        printf '%s\t-\n' "$sid/\$RE4K8Z0.txt" >>"$work/recycle.list"
        sort "$work/recycle.list" >"$exp.recycle"
        rm -f "$work/recycle.list"
        [[ $(stat -c %s "$src/$sid/\$IA3F9K2.xlsx") == 544 && $(stat -c %s "$src/$sid/\$IE4K8Z0.txt") == 2048 ]] ||
            die "recycle-bin \$I files have the wrong size"
    fi

    stamp "$src"
    fat_tree "$vol" "$src"
    mt mattrib -i "$vol" +h ::/hidden.txt ::/DOCS/HIDDEN.TXT '::/Private Stuff' || die "mattrib +h failed"
    mt mattrib -i "$vol" +r ::/readonly.txt ::/DOCS/LOCKED.TXT || die "mattrib +r failed"
    if [[ $kind == fat32 ]]; then
        mt mattrib -i "$vol" +h +s "::/$bin" "::/$sid" "::/$sid/desktop.ini" || die "mattrib +h +s failed"
    fi

    # Fragmented file: A (fragmented.bin, 4 clusters), its neighbour B
    # (GAP.BIN, 2 clusters), B deleted, C (WEDGE.BIN, 1 cluster), then A
    # rewritten 7 clusters longer, its old bytes first: mtools has no append,
    # it frees A's chain and allocates anew. It searches from the cluster after
    # the last one it handed out. On FAT16 it forgets that between runs and
    # starts at cluster 2, so C lands in B's hole and A runs around C. On
    # FAT32 it keeps it in the FSInfo sector, so C lands after B's hole; then
    # FILL.BIN takes every free cluster after C and is deleted, and the
    # rewrite's search wraps round to cluster 2: A fills its own clusters and
    # B's hole and runs around C. C takes B's directory slot, and the first
    # file to delete below takes FILL.BIN's, so neither shows in fls.
    text fragmented.bin $((11 * cs - 500)) >"$src/fragmented.bin"
    head -c $((4 * cs)) "$src/fragmented.bin" >"$work/fat-a"
    text GAP.BIN $((2 * cs)) >"$work/GAP.BIN"
    text WEDGE.BIN $((cs - 100)) >"$src/WEDGE.BIN"
    touch -d '2024-07-01 10:00:00' "$work/fat-a" "$work/GAP.BIN"
    touch -d '2024-07-01 10:00:03' "$src/WEDGE.BIN"
    touch -d '2024-07-01 10:00:07' "$src/fragmented.bin"
    mt mcopy -i "$vol" -m "$work/fat-a" ::/fragmented.bin || die "mcopy failed"
    mt mcopy -i "$vol" -m "$work/GAP.BIN" ::/ || die "mcopy failed"
    mt mdel -i "$vol" ::/GAP.BIN || die "mdel failed"
    mt mcopy -i "$vol" -m "$src/WEDGE.BIN" ::/ || die "mcopy failed"
    if [[ $kind == fat32 ]]; then
        free=$(fat_free "$vol")
        truncate -s $((free - 2 * cs)) "$work/FILL.BIN"
        mt mcopy -i "$vol" "$work/FILL.BIN" ::/ || die "mcopy failed"
        [[ $(fat_free "$vol") == $((2 * cs)) ]] || die "FILL.BIN did not take the clusters after WEDGE.BIN"
        mt mdel -i "$vol" ::/FILL.BIN || die "mdel failed"
        rm -f "$work/FILL.BIN"
    fi
    mt mcopy -i "$vol" -o -m "$src/fragmented.bin" ::/ || die "mcopy failed"
    rm -f "$work/fat-a" "$work/GAP.BIN"

    # To delete: a short name only, a lower-case 8.3 name (no long name
    # either), a long name in a folder that stays, and a folder with two files.
    text SCRATCH.TXT 150 >"$gone/SCRATCH.TXT"
    text archive.bin 20000 >"$gone/archive.bin"
    mkdir -p "$gone/Projects Archive" "$gone/OldStuff"
    text 'Projects Archive/Old Plan (draft).txt' 2500 >"$gone/Projects Archive/Old Plan (draft).txt"
    text OldStuff/alpha.txt 400 >"$gone/OldStuff/alpha.txt"
    text OldStuff/beta.txt 7000 >"$gone/OldStuff/beta.txt"
    stamp "$gone"
    mt mcopy -i "$vol" -m "$gone/SCRATCH.TXT" "$gone/archive.bin" ::/ || die "mcopy failed"
    mt mcopy -i "$vol" -m "$gone/Projects Archive/Old Plan (draft).txt" '::/Projects Archive/' || die "mcopy failed"
    fat_mkdir "$vol" "$gone" OldStuff
    mt mcopy -i "$vol" -m "$gone/OldStuff/alpha.txt" "$gone/OldStuff/beta.txt" ::/OldStuff/ || die "mcopy failed"
    {
        printf -- '-  -  OldStuff/\n'
        file_line "$gone" OldStuff/alpha.txt
        file_line "$gone" OldStuff/beta.txt
        file_line "$gone" 'Projects Archive/Old Plan (draft).txt'
        file_line "$gone" SCRATCH.TXT
        file_line "$gone" archive.bin
    } >"$exp.deleted"
    mt mdel -i "$vol" ::/SCRATCH.TXT ::/archive.bin '::/Projects Archive/Old Plan (draft).txt' || die "mdel failed"
    mt mdeltree -i "$vol" ::/OldStuff || die "mdeltree failed"
    rm -rf "$gone" "$work/fat-dir"

    list_files "$src" >"$exp.files.sha256"
}

# fat_short_deleted PATH: PATH as fls shows a deleted entry that has no long
# name: the first byte of the short name is gone (0xE5) and shows as "_".
fat_short_deleted() {
    local dir=${1%/*} base=${1##*/}
    [[ $dir == "$1" ]] && dir= || dir+=/
    printf '%s_%s\n' "$dir" "${base:1}"
}

# fat_live IMG START SHA256_LIST: "SHA256<TAB>ADDRESS<TAB>PATH<TAB>MTIME" for
# each line of SHA256_LIST, from one `fls -l`; fails unless fls lists exactly
# those live files. fls keeps at most 19 long-name entries of a name, so it
# shows the first 247 characters of a longer one.
fat_live() {
    fls -r -p -l -o "$2" "$1" | awk -F '\t' -v list="$3" '
        $1 ~ /^r\/r [0-9]+:$/ && $2 !~ / \(Volume Label Entry\)$/ {
            a = $1; sub(/^r\/r /, "", a); sub(/:$/, "", a); sub(/ \(UTC\)$/, "", $3)
            addr[$2] = a; mtime[$2] = $3
        }
        END {
            while ((getline line < list) > 0) {
                sha = substr(line, 1, 64); path = substr(line, 67); sub(/^[0-9]+  /, "", path)
                n = split(path, c, "/"); p = ""
                for (i = 1; i <= n; i++) p = p (i > 1 ? "/" : "") substr(c[i], 1, 247)
                if (!(p in addr)) { print "fls does not list " path > "/dev/stderr"; bad = 1; continue }
                print sha "\t" addr[p] "\t" path "\t" mtime[p]
                delete addr[p]
            }
            for (p in addr) { print "fls lists the live file " p > "/dev/stderr"; bad = 1 }
            exit bad
        }'
}

# check_fat_files IMG PART EXP SRC: The Sleuth Kit reads back what mtools
# wrote: live and deleted files, attributes, the fragmented file's clusters,
# times. Writes EXP.fls and EXP.mtimes.
check_fat_files() {
    local img=$1 part=$2 exp=$3 src=$4 start size sha path addr info spc data clusters runs mtime
    read -r start size < <(part_geom "$img" "$part")
    fls -r -p -o "$start" "$img" >"$exp.fls" || die "fls failed on partition $part of $img"
    fat_live "$img" "$start" "$exp.files.sha256" >"$work/fat-live" ||
        die "the live files fls lists on partition $part are not those of files.sha256"
    while IFS=$'\t' read -r sha addr path mtime; do
        case $path in many/f0000.txt | many/f2999.txt) ;; many/*) continue ;; esac
        icat_is "$img" "$addr" "$sha" "$path" "$start"
    done <"$work/fat-live"
    (($(grep -c $'^r/r [0-9]*:\tmany/f[0-9]*\\.txt$' "$exp.fls") == 3000)) || die "fls does not list all of many/"
    # Deleted files keep their first cluster and size; TSK reads on from
    # there, which is right as each was written in one piece.
    while read -r sha size path; do
        path=${path%/}
        addr=$(fls_addr "$exp.fls" "$path" 1)
        [[ -n $addr ]] || addr=$(fls_addr "$exp.fls" "$(fat_short_deleted "$path")" 1)
        [[ -n $addr ]] || die "fls does not list $path as deleted"
        [[ $sha == - ]] || icat_is "$img" "$addr" "$sha" "deleted $path" "$start"
    done <"$exp.deleted"
    ! grep -q -e $'\tGAP.BIN$' -e $'\t_AP.BIN$' -e $'\t_ILL.BIN$' "$exp.fls" || die "a scratch entry of the fragmenting shows in fls"

    for path in hidden.txt DOCS/HIDDEN.TXT 'Private Stuff' readonly.txt DOCS/LOCKED.TXT; do
        info=$(istat -o "$start" "$img" "$(fls_addr "$exp.fls" "$path" 0)")
        case $path in
            *.TXT | *.txt) [[ $info == *$'\nFile Attributes: File, '* ]] ;;
            *) [[ $info == *$'\nFile Attributes: Directory, '* ]] ;;
        esac || die "$path has the wrong type"
        case $path in
            *idden* | *IDDEN* | Private*) [[ $info == *$'\nFile Attributes: '*'Hidden'* ]] ;;
            *) [[ $info == *$'\nFile Attributes: '*'Read Only'* ]] ;;
        esac || die "$path lacks its attribute"
    done

    # Cluster N starts at sector DATA + (N - 2) * SPC of the volume.
    spc=$(fsstat -o "$start" "$img" | awk '/^Cluster Size:/ { print $3 / 512 }')
    data=$(fsstat -o "$start" "$img" | awk '/^\*\* Cluster Area:/ { print $4 }')
    clusters=$(istat -o "$start" "$img" "$(fls_addr "$exp.fls" fragmented.bin 0)" |
        awk -v spc="$spc" -v data="$data" '/^Sectors:/ { s = 1; next } s { for (i = 1; i <= NF; i++) if ($i > 0 && ($i - data) % spc == 0) print ($i - data) / spc + 2 }')
    runs=$(awk 'NR == 1 || $1 != prev + 1 { if (NR > 1) printf "%s, ", (first == prev ? first : first "-" prev); first = $1 }
        { prev = $1 } END { printf "%s\n", (first == prev ? first : first "-" prev) }' <<<"$clusters")
    [[ $runs == *,* ]] || die "fragmented.bin is in one piece: clusters $runs"
    say "fat-files p$part: fragmented.bin has clusters $runs"

    # Times as mtools stored them: the source's, less an odd second.
    cut -f 3,4 "$work/fat-live" >"$exp.mtimes"
    rm -f "$work/fat-live"
    (cd "$src" && find . -type f -printf '%P\t%TY-%Tm-%Td %TH:%TM:%TS\n') |
        awk -F '\t' '{ s = int(substr($2, 18)); printf "%s\t%s%02d\n", $1, substr($2, 1, 17), s - s % 2 }' |
        sort | cmp -s - "$exp.mtimes" || die "stored times are not the source times less any odd second"
    rm -rf "$src"
}

# --- exfat-files ------------------------------------------------------------

# The zone the volume is filled in: exfat-fuse stores local times with their
# UTC offset, and a negative half-hour one (0xF2: -14 quarters) shows whether a
# reader applies it, sign and all. 2024-01-02 03:04:05 UTC is 2024-01-01 local.
readonly EXFAT_TZ='<-0330>3:30' EXFAT_TZ_SECONDS=-12600

# fill_exfat_files MOUNTPOINT EXP: the entries an exFAT reader has to get right,
# written through exfat-fuse in a fixed order, so clusters and directory slots
# are the same on every run. exfat-fuse gives a new file the first free
# cluster and grows a file or folder into the cluster after its last one if
# that is free, else into the next free one, which breaks the chain.
fill_exfat_files() {
    local m=$1 exp=$2 i n name long sid bin='$RECYCLE.BIN' users=S-1-5-21-1004336348-1177238915-682003330
    sid=$bin/$users-1001

    # Folders first, one cluster each. many/ comes last and gets its 400
    # entries while they are still empty files: nothing is allocated after
    # it yet, so its directory grows cluster by cluster in one piece.
    mkdir -p "$m/Docs/Projects/2024/Q1" "$m/Docs/Projects/2024/Q2" "$m/International" "$m/Long Names" \
        "$m/sizes" "$m/big" "$m/chain" "$m/$sid/\$RDIR001/drafts"
    mkdir "$m/many"
    for ((i = 0; i < 400; i++)); do
        printf -v n '%03d' "$i"
        : >"$m/many/f$n.txt"
    done

    # 300 files straight in the root, each taking a cluster, so the root's
    # directory grows in pieces between them.
    for ((i = 0; i < 300; i++)); do
        printf -v n '%03d' "$i"
        printf 'root file r%s\n' "$n" >"$m/r$n.txt"
    done
    for ((i = 0; i < 400; i++)); do
        printf -v n '%03d' "$i"
        printf 'many/f%s\n' "$n" >"$m/many/f$n.txt"
    done

    text Docs/readme.txt 1200 >"$m/Docs/readme.txt"
    text Docs/Projects/2024/Q1/report.txt 9000 >"$m/Docs/Projects/2024/Q1/report.txt"
    text Docs/Projects/2024/Q1/data.csv 3000 >"$m/Docs/Projects/2024/Q1/data.csv"
    text Docs/Projects/2024/Q2/summary.txt 600 >"$m/Docs/Projects/2024/Q2/summary.txt"

    for name in 'café crème.txt' 'Müller Grüße.txt' 'niño año.txt' '日本語のメモ.txt' 'smile 😀.txt'; do
        text "International/$name" 600 >"$m/International/$name"
    done

    # A name entry holds 15 characters: 15 and 30 fill one and two exactly,
    # 20 spills into a second, 255 takes all 17.
    long='long-name-'
    while ((${#long} < 251)); do long+=abcdefghijklmnopqrstuvwxyz; done
    long=${long:0:251}.txt
    ((${#long} == 255)) || die "long name is ${#long} characters"
    for name in "$long" exactly-15c.txt exactly-20-chars.txt exactly-30-characters-long.txt; do
        text "Long Names/$name" 400 >"$m/Long Names/$name"
    done

    for n in 0 1 4095 4096 12288 20580; do text "sizes/$n.dat" "$n" >"$m/sizes/$n.dat"; done
    text big/log.txt $((6 * MiB)) >"$m/big/log.txt"

    # Each file takes the cluster after its folder's last one, so the folder
    # grows elsewhere and its directory becomes a FAT chain.
    for ((i = 0; i < 100; i++)); do
        printf -v n '%03d' "$i"
        text "chain/c$n.txt" 1000 >"$m/chain/c$n.txt"
    done

    # Windows keeps a recycle bin on exFAT too, laid out as on NTFS.
    printf '[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\nLocalizedResourceName=@%%SystemRoot%%\\system32\\shell32.dll,-8964\r\n' \
        >"$m/$sid/desktop.ini"
    : >"$work/recycle.list"
    text "$sid/\$RA3F9K2.xlsx" 18000 >"$m/$sid/\$RA3F9K2.xlsx"
    recycle "$m" "$sid" A3F9K2.xlsx 1 '2024-03-04 09:15:00' 'C:\Users\Ann\Documents\budget 2024.xlsx'
    text "$sid/\$RB7M1Q8.jpg" 40000 >"$m/$sid/\$RB7M1Q8.jpg"
    recycle "$m" "$sid" B7M1Q8.jpg 1 '2024-03-05 17:40:12' 'C:\Users\Ann\Pictures\cat.jpg'
    text "$sid/\$RC2N5W4.txt" 300 >"$m/$sid/\$RC2N5W4.txt"
    recycle "$m" "$sid" C2N5W4.txt 2 '2024-04-11 08:02:45' 'C:\Users\Ann\Desktop\notes.txt'
    text "$sid/\$RDIR001/plan.txt" 2500 >"$m/$sid/\$RDIR001/plan.txt"
    text "$sid/\$RDIR001/drafts/v1.txt" 700 >"$m/$sid/\$RDIR001/drafts/v1.txt"
    recycle "$m" "$sid" DIR001 2 '2024-05-20 12:00:00' 'C:\Users\Ann\Old Project'
    # A $I far larger than its path needs is damaged: its $R keeps its own name.
    text "$sid/\$RE4K8Z0.txt" 1500 >"$m/$sid/\$RE4K8Z0.txt"
    recycle_info 2 1500 '2024-06-01 10:00:00' 'C:\Users\Ann\Documents\wrong name.txt' >"$work/broken"
    text "$sid/\$IE4K8Z0.txt" $((2048 - $(stat -c %s "$work/broken"))) >>"$work/broken"
    cp "$work/broken" "$m/$sid/\$IE4K8Z0.txt"
    rm -f "$work/broken"
    printf '%s\t-\n' "$sid/\$RE4K8Z0.txt" >>"$work/recycle.list"
    sort "$work/recycle.list" >"$exp.recycle"
    rm -f "$work/recycle.list"
    [[ $(stat -c %s "$m/$sid/\$IA3F9K2.xlsx") == 544 && $(stat -c %s "$m/$sid/\$IE4K8Z0.txt") == 2048 ]] ||
        die "recycle-bin \$I files have the wrong size"

    # Fragmented file: A (fragmented.bin, 4 clusters), B (GAP.BIN, 2) right
    # after it, B deleted, C (WEDGE.BIN, 1) takes B's first cluster and its
    # directory slot, then A grows by 7: the cluster after its last is C's,
    # so it goes on in B's second cluster and beyond, as a FAT chain.
    text fragmented.bin $((11 * 4096 - 500)) >"$work/fragmented.bin"
    head -c $((4 * 4096)) "$work/fragmented.bin" >"$m/fragmented.bin"
    text GAP.BIN $((2 * 4096)) >"$m/GAP.BIN"
    rm "$m/GAP.BIN"
    text WEDGE.BIN $((4096 - 100)) >"$m/WEDGE.BIN"
    tail -c +$((4 * 4096 + 1)) "$work/fragmented.bin" >>"$m/fragmented.bin"
    cmp -s "$work/fragmented.bin" "$m/fragmented.bin" || die "fragmented.bin reads back wrong"
    rm -f "$work/fragmented.bin"

    # Growing a file with truncate: exfat-fuse writes the zeros out and keeps
    # the valid data length equal to the size.
    text grown.bin 5000 >"$m/grown.bin"
    truncate -s 20000 "$m/grown.bin"

    # To delete, written last so nothing reuses their clusters: one cluster,
    # a long name in a folder that stays, a folder with two files, a file in
    # two pieces around a live spacer.bin, and five clusters in one piece.
    text scratch.txt 150 >"$m/scratch.txt"
    text 'Long Names/Old Plan (draft) for the spring budget review.txt' 2500 \
        >"$m/Long Names/Old Plan (draft) for the spring budget review.txt"
    mkdir "$m/OldStuff"
    text OldStuff/alpha.txt 400 >"$m/OldStuff/alpha.txt"
    text OldStuff/beta.txt 7000 >"$m/OldStuff/beta.txt"
    text gone-fragmented.bin $((5 * 4096)) >"$work/gone"
    head -c $((2 * 4096)) "$work/gone" >"$m/gone-fragmented.bin"
    text spacer.bin 3000 >"$m/spacer.bin"
    tail -c +$((2 * 4096 + 1)) "$work/gone" >>"$m/gone-fragmented.bin"
    rm -f "$work/gone"
    text archive.bin 20000 >"$m/archive.bin"

    # Hashed before the times are set: reading through exfat-fuse sets the
    # access time.
    {
        file_line "$m" 'Long Names/Old Plan (draft) for the spring budget review.txt'
        printf -- '-  -  OldStuff/\n'
        file_line "$m" OldStuff/alpha.txt
        file_line "$m" OldStuff/beta.txt
        file_line "$m" archive.bin
        file_line "$m" gone-fragmented.bin
        file_line "$m" scratch.txt
    } >"$exp.deleted"

    # Times last, as writing into a folder changes its own. Deleting changes
    # the parent's again, so the folders get theirs back, OldStuff before it
    # goes itself.
    stamp "$m"
    (cd "$m" && find . -mindepth 1 -type d -printf '%Ts\t%P\n') >"$work/exfat-dirs"
    rm "$m/scratch.txt" "$m/Long Names/Old Plan (draft) for the spring budget review.txt" "$m/gone-fragmented.bin" \
        "$m/OldStuff/alpha.txt" "$m/OldStuff/beta.txt"
    local secs path
    while IFS=$'\t' read -r secs path; do touch -d "@$secs" "$m/$path"; done <"$work/exfat-dirs"
    rm -f "$work/exfat-dirs"
    rmdir "$m/OldStuff"
    rm "$m/archive.bin"
}

# list_exfat_files MOUNTPOINT EXP: files.sha256 and mtimes, read back through a
# fresh mount, so the times are what the volume holds, as UTC.
list_exfat_files() {
    list_files "$1" >"$2.files.sha256"
    list_mtimes "$1" >"$2.mtimes"
}

# exfat_sets IMG DIR_ADDR: one line per entry set of the folder at DIR_ADDR (2
# for the root), read from the folder's clusters as icat gives them: "STATE
# FLAGS VDL SIZE FIRST_CLUSTER MTIME_10MS MTIME_UTC_OFFSET NAME", STATE live or
# deleted, the offset as its byte in hex, NAME as UTF-16LE hex. istat shows
# neither the stream flags nor the valid data length.
exfat_sets() {
    icat -o 2048 "$1" "$2" | od -An -v -tx1 -w32 | awk '
        function byte(i,   h) { h = $(i + 1); return (index(hex, substr(h, 1, 1)) - 1) * 16 + index(hex, substr(h, 2, 1)) - 1 }
        function le(first, n,   v, k) { v = 0; for (k = first + n - 1; k >= first; k--) v = v * 256 + byte(k); return v }
        BEGIN { hex = "0123456789abcdef" }
        $1 == "85" || $1 == "05" {
            state = $1 == "85" ? "live" : "deleted"; left = byte(1); m10 = byte(21); off = $24; name = ""; stream = 0
            next
        }
        left > 0 && !stream && ($1 == "c0" || $1 == "40") {
            flags = byte(1); len = byte(3); vdl = le(8, 8); first = le(20, 4); size = le(24, 8); stream = 1; left--
            next
        }
        left > 0 && stream && ($1 == "c1" || $1 == "41") {
            for (k = 2; k < 32; k++) name = name $(k + 1)
            if (--left == 0) print state, flags, vdl, size, first, m10, off, substr(name, 1, 4 * len)
            next
        }
        { left = 0 }'
}

# exfat_set IMG DIR_ADDR NAME STATE: the exfat_sets line of NAME, without the
# name. awk reads to the end: quitting early would kill icat with SIGPIPE.
exfat_set() {
    exfat_sets "$1" "$2" | awk -v name="$(utf16 "$3" | od -An -v -tx1 | tr -d ' \n')" -v state="$4" '
        !found && $1 == state && $8 == name { print $1, $2, $3, $4, $5, $6, $7; found = 1 }'
}

# exfat_clusters IMG ADDR: the clusters istat gives ADDR, as runs "A-B, C".
# Cluster N starts at volume sector HEAP + (N - 2) * SPC. istat lists the
# sectors up to the size and pads its last line with zeros.
exfat_clusters() {
    local heap spc
    heap=$(fsstat -o 2048 "$1" | awk '/^\*\* Cluster Heap:/ { print $4 }')
    spc=$(fsstat -o 2048 "$1" | awk '/^Cluster Size:/ { print $3 / 512 }')
    istat -o 2048 "$1" "$2" |
        awk -v heap="$heap" -v spc="$spc" '/^Sectors:/ { s = 1; next } s { for (i = 1; i <= NF; i++) if ($i > 0 && ($i - heap) % spc == 0) print ($i - heap) / spc + 2 }' |
        awk 'NR == 1 || $1 != prev + 1 { if (NR > 1) printf "%s, ", (first == prev ? first : first "-" prev); first = $1 }
            { prev = $1 } END { if (NR) printf "%s", (first == prev ? first : first "-" prev); print "" }'
}

# exfat_live IMG SHA256_LIST: fls_live on the volume at sector 2048.
exfat_live() { fls_live "$1" 2048 "$2"; }

# check_exfat_files IMG EXP: The Sleuth Kit reads back what exfat-fuse wrote:
# live and deleted files, the folders' and files' stream flags and clusters,
# times with their UTC offset. Writes EXP.fls and EXP.streams.
check_exfat_files() {
    local img=$1 exp=$2 sha size path addr mtime set state flags vdl first m10 off dir name clusters want
    fls -r -p -o 2048 "$img" >"$exp.fls" || die "fls failed on $img"
    exfat_live "$img" "$exp.files.sha256" >"$work/exfat-live" || die "the live files fls lists are not those of files.sha256"
    while IFS=$'\t' read -r sha addr path mtime; do
        case $path in many/f000.txt | many/f399.txt | r000.txt | r299.txt | chain/c000.txt | chain/c099.txt) ;;
            many/* | r[0-9]*.txt | chain/*) continue ;; esac
        icat_is "$img" "$addr" "$sha" "$path"
    done <"$work/exfat-live"
    # Deleted entries keep their first cluster, size and flags; exfat-fuse
    # zeroes a deleted chain's FAT entries, and TSK reads a fragmented one by
    # skipping the allocated clusters, which is right here.
    while read -r sha size path; do
        addr=$(fls_addr "$exp.fls" "${path%/}" 1)
        [[ -n $addr ]] || die "fls does not list $path as deleted"
        [[ $sha == - ]] || icat_is "$img" "$addr" "$sha" "deleted $path"
    done <"$exp.deleted"
    ! grep -q $'\tGAP.BIN$' "$exp.fls" || die "GAP.BIN shows in fls: WEDGE.BIN did not take its slot"

    # Times: fls shows the stored local time without its UTC offset and
    # without the 10 ms field, so an odd second shows one less.
    cut -f 2 "$exp.mtimes" | sed 's/$/ UTC/' | date -u -f - +%s |
        awk -v tz="$EXFAT_TZ_SECONDS" '{ t = $1 + tz; print "@" (t - t % 2) }' | date -u -f - '+%F %T' |
        paste <(cut -f 1 "$exp.mtimes") - | cmp -s - <(cut -f 3,4 "$work/exfat-live") ||
        die "fls times are not the stored times in $EXFAT_TZ less any odd second"
    rm -f "$work/exfat-live"

    # The root has no stream entry: it is always a FAT chain.
    size=$(istat -o 2048 "$img" 2 | awk '/^Size:/ { print $2 }')
    ((size > 4096)) || die "the root directory is one cluster"
    clusters=$(exfat_clusters "$img" 2)
    printf '%s  %s  %s  %s  %s  %s\n' / live - "$size" "$size" "$clusters" >"$exp.streams"
    say "exfat-files: root directory is $size bytes, clusters $clusters"
    # PATH STATE FLAGS: what each entry must be; 1 is a FAT chain, 3 contiguous.
    while read -r path state want; do
        dir=${path%/*}
        [[ $dir == "$path" ]] && dir=2 || dir=$(fls_addr "$exp.fls" "$dir" 0)
        name=${path##*/}
        set=$(exfat_set "$img" "$dir" "$name" "$state")
        [[ -n $set ]] || die "no $state entry set for $path"
        read -r state flags vdl size first m10 off <<<"$set"
        [[ $flags == "$want" ]] || die "$path has stream flags $flags, not $want"
        ((vdl == size)) || die "$path: valid data length $vdl, size $size"
        [[ $state == deleted || $off == f2 ]] || die "$path: UTC offset byte $off, not f2"
        addr=$(fls_addr "$exp.fls" "$path" "$([[ $state == deleted ]] && echo 1 || echo 0)")
        clusters=$(exfat_clusters "$img" "$addr")
        case $path in
            many) ((size > 4096)) && [[ $clusters != *,* ]] ;;
            chain) ((size > 4096)) && [[ $clusters == *,* ]] ;;
            fragmented.bin | gone-fragmented.bin) [[ $clusters == *,* ]] ;;
            *) [[ $clusters != *,* ]] ;;
        esac || die "$path: $size bytes in clusters $clusters"
        [[ $first == "${clusters%%[-,]*}" || $size == 0 ]] || die "$path: first cluster $first, istat says $clusters"
        printf '%s  %s  %s  %s  %s  %s\n' "$path" "$state" "$flags" "$vdl" "$size" "${clusters:--}" >>"$exp.streams"
        say "exfat-files: $path ($state): flags $flags, $size bytes, clusters ${clusters:-none}"
    done <<'EOF2'
many live 3
chain live 1
fragmented.bin live 1
WEDGE.BIN live 3
big/log.txt live 3
grown.bin live 3
sizes/0.dat live 1
sizes/20580.dat live 3
archive.bin deleted 3
gone-fragmented.bin deleted 1
spacer.bin live 3
EOF2
    # Every live set in the root and in many/ carries the offset exfat-fuse
    # wrote, and a valid data length equal to its size.
    for dir in 2 "$(fls_addr "$exp.fls" many 0)"; do
        exfat_sets "$img" "$dir" | awk '$1 == "live" && ($3 != $4 || $7 != "f2") { bad = 1 } END { exit bad }' ||
            die "a live entry set in folder $dir has another offset or a short valid data length"
    done
}

# --- carve-files ----------------------------------------------------------

# carve_sources DIR: the files a signature carver must find, made by the tools
# that make such files: pictures by ImageMagick, a document by ps2pdf, an archive
# by zip, the sound by `wav`. big.png is stored (compression level 0), so it is
# over 1 MiB yet packs to almost nothing.
carve_sources() {
    local dir=$1
    mkdir -p "$dir"
    convert -seed 11 -size 320x240 plasma:fractal -quality 90 "$dir/photo.jpg"
    convert -seed 12 -size 160x120 plasma:fractal -quality 85 "$dir/gone.jpg"
    convert -size 48x32 gradient:red-blue "$dir/small.png"
    convert -size 700x600 gradient:red-blue -depth 8 -define png:compression-level=0 "$dir/big.png"
    text notes.txt 3000 >"$dir/notes.txt"
    cat >"$dir/doc.ps" <<'EOF'
%!PS
/Helvetica findfont 14 scalefont setfont
1 1 3 { /p exch def 72 700 moveto (Quillon carving fixture, page ) show p 3 string cvs show
  0 1 30 { /l exch def 72 680 l 20 mul sub moveto (line ) show l 3 string cvs show
           ( of the test document) show } for showpage } for
EOF
    ps2pdf "$dir/doc.ps" "$dir/doc.pdf"
    rm "$dir/doc.ps"
    text a.txt 1000 >"$dir/a.txt"
    text b.txt 7 >"$dir/b.txt"
    (cd "$dir" && zip -q -X archive.zip a.txt b.txt && rm a.txt b.txt)
    convert -size 100x80 gradient:yellow-navy BMP3:"$dir/picture.bmp"
    convert -size 40x30 xc:red -fill blue -draw 'circle 20,15 20,5' "$dir/anim.gif"
    wav >"$dir/sound.wav"
}

# The order the files are written in, and so lie on the volume.
readonly CARVE_ORDER='photo.jpg gone.jpg small.png big.png notes.txt doc.pdf archive.zip picture.bmp anim.gif sound.wav'

# signature_at FILE PATTERN: the byte offsets at which PATTERN (grep -P
# escapes) occurs in FILE, blank-separated.
signature_at() {
    LC_ALL=C grep -obUaP "$2" "$1" | cut -d: -f1 | tr '\n' ' ' | sed 's/ $//'
}

# fill_carve_files VOLUME SRC: the files one after another on a fresh FAT16
# volume with 512-byte clusters, so each starts on a sector and lies in one
# piece; gone.jpg is deleted afterwards, its bytes left where they were.
fill_carve_files() {
    local vol=$1 src=$2 name size ends
    rm -rf "$src"
    carve_sources "$src"
    # Each ending signature occurs once, at the file's end: a carver that
    # stops at the first one gets the whole file.
    for name in photo.jpg gone.jpg small.png big.png doc.pdf anim.gif; do
        size=$(stat -c %s "$src/$name")
        case $name in
            *.jpg) ends=$(signature_at "$src/$name" '\xFF\xD9'); [[ $ends == $((size - 2)) ]] ;;
            *.png) ends=$(signature_at "$src/$name" 'IEND\xAE\x42\x60\x82'); [[ $ends == $((size - 8)) ]] ;;
            *.pdf) ends=$(signature_at "$src/$name" '%%EOF'); [[ $ends == $((size - 6)) ]] ;;
            *.gif) ends=$(signature_at "$src/$name" '\x00\x3B'); [[ $ends == $((size - 2)) ]] ;;
        esac || die "carve-files: $name has its ending signature at '$ends', size $size"
    done
    (($(stat -c %s "$src/big.png") > MiB)) || die "carve-files: big.png is not over 1 MiB"
    for name in $CARVE_ORDER; do mt mcopy -i "$vol" "$src/$name" "::$name"; done
    mt mdel -i "$vol" ::gone.jpg
}

# check_carve_files IMG EXP SRC: where each file starts on the volume, as The
# Sleuth Kit sees it, and that its bytes lie there in one piece. Writes
# EXP.files: "SHA256  SIZE  OFFSET  PATH", OFFSET the byte offset in the volume.
check_carve_files() {
    local img=$1 exp=$2 src=$3 name sha size addr sector
    fls -r -p -o 2048 "$img" >"$work/carve.fls" || die "fls failed on $img"
    : >"$exp.files"
    for name in $CARVE_ORDER; do
        addr=$(fls_addr "$work/carve.fls" "$name" 0)
        [[ -n $addr ]] || addr=$(fls_addr "$work/carve.fls" "$(fat_short_deleted "$name")" 1)
        [[ -n $addr ]] || die "fls does not list $name"
        # awk reads on to the end: istat would die of SIGPIPE, a failure under pipefail.
        sector=$(istat -o 2048 "$img" "$addr" | awk '/^Sectors:/ && !seen { getline; print $1; seen = 1 }')
        size=$(stat -c %s "$src/$name")
        sha=$(sha256sum <"$src/$name" | cut -c1-64)
        [[ $(dd if="$img" bs=64K iflag=skip_bytes,count_bytes skip=$(((2048 + sector) * 512)) count="$size" status=none |
            sha256sum | cut -c1-64) == "$sha" ]] || die "$name is not in one piece at volume sector $sector"
        printf '%s  %s  %s  %s\n' "$sha" "$size" $((sector * 512)) "$name" >>"$exp.files"
        say "carve-files: $name, $size bytes at volume byte $((sector * 512))"
    done
    rm -f "$work/carve.fls"
}

# --- ext-files --------------------------------------------------------------

# The kernel mounts ext2 and ext3 through its ext4 driver. Writes made through
# it are pinned to one CPU: mballoc keeps a preallocation per CPU for small
# files, so a process that moves between CPUs would place blocks differently
# from run to run. nodelalloc allocates at write() time, in that process.
ext_mount() { # VOLUME_FILE [MORE_OPTIONS]
    ext_mnt=$work/mnt
    mkdir -p "$ext_mnt"
    mount -o "loop${2:+,$2}" "$1" "$ext_mnt" || die "cannot mount $1"
}

ext_unmount() { # VOLUME_FILE
    umount "$ext_mnt" || die "cannot unmount $ext_mnt"
    ext_mnt=''
    ext_fsck "$1"
}

ext_fsck() { # VOLUME_FILE
    e2fsck -fn "$1" >"$work/fsck.log" 2>&1 || { cat "$work/fsck.log" >&2; die "e2fsck finds errors on $1"; }
    rm -f "$work/fsck.log"
}

# pin_cpu / unpin_cpu: the script and all it starts run on CPU 0 in between.
pin_cpu() {
    ext_cpus=$(taskset -pc $$ | sed 's/.*: //')
    taskset -pc 0 $$ >/dev/null
}
unpin_cpu() { taskset -pc "$ext_cpus" $$ >/dev/null; }

# ext_debugfs VOLUME_FILE: runs the debugfs requests on stdin, writable, and
# fails on any complaint (debugfs itself exits 0 whatever happens).
ext_debugfs() {
    debugfs -w -f - "$1" >/dev/null 2>"$work/debugfs.log" || die "debugfs failed on $1"
    ! grep -v '^debugfs [0-9.]* (' "$work/debugfs.log" >&2 || die "debugfs complained on $1"
    rm -f "$work/debugfs.log"
}

ext_ino() { # VOLUME_FILE PATH
    debugfs -R "stat \"/$2\"" "$1" 2>/dev/null | awk '/^Inode: / { print $2; exit }'
}

# ext_rm_kept VOLUME_FILE PATH...: deletes as debugfs does, and as early ext2
# drivers did: the name stays in the slack of the entry before it, the inode
# keeps its size and block map or extents; only the bitmaps free it. A PATH
# ending in / is an (emptied) folder.
ext_rm_kept() {
    local vol=$1 path
    shift
    for path; do
        printf '%s\t%s\tkept\n' "${path%/}" "$(ext_ino "$vol" "${path%/}")" >>"$work/ext-gone"
    done
    for path; do
        case $path in */) printf 'rmdir "/%s"\n' "${path%/}" ;; *) printf 'rm "/%s"\n' "$path" ;; esac
    done | ext_debugfs "$vol"
}

# ext_rm_cleared VOLUME_FILE PATH...: deletes as the kernel's ext3 and ext4
# drivers did before they began to wipe removed entries: the name stays in
# the slack, but the inode's size is 0 and its block map or extents are gone.
ext_rm_cleared() {
    local vol=$1 path ino
    shift
    for path; do
        ino=$(ext_ino "$vol" "$path")
        [[ -n $ino ]] || die "no inode for $path"
        printf '%s\t%s\tcleared\n' "$path" "$ino" >>"$work/ext-gone"
        printf 'unlink "/%s"\npunch <%s> 0\nsif <%s> size 0\nsif <%s> links_count 0\nkill_file <%s>\n' \
            "$path" "$ino" "$ino" "$ino" "$ino"
    done | ext_debugfs "$vol"
}

# islands FILE NAME SIZE OFFSET:LENGTH...: a sparse FILE of SIZE bytes holding
# `text NAME@OFFSET LENGTH` at each OFFSET and holes everywhere else.
islands() {
    local f=$1 name=$2 size=$3 island off len
    shift 3
    : >"$f"
    for island; do
        off=${island%:*} len=${island#*:}
        text "$name@$off" "$len" | dd of="$f" bs=64K oflag=seek_bytes seek="$off" conv=notrunc iflag=fullblock status=none
    done
    truncate -s "$size" "$f"
}

# ext_flags VOLUME_FILE INO: the inode's flags as a number.
ext_flags() {
    echo $((16#$(debugfs -R "stat <$2>" "$1" 2>/dev/null | sed -n 's/^Inode: .*Flags: 0x\([0-9a-f]*\)$/\1/p')))
}

# ext_map VOLUME_FILE INO: the inode's mapping: "MAP extents" or "MAP
# blocks", then one line a piece: "EXT LEVEL
# DEPTH LOGICAL_START LOGICAL_END PHYSICAL_START FLAG" for each extent-tree
# entry (LEVEL = DEPTH for leaves), "BLK LOGICAL_START LOGICAL_END
# PHYSICAL_START" for each run of a block map and "IND KIND PHYSICAL" for its
# indirect blocks, from debugfs.
ext_map() {
    if (($(ext_flags "$1" "$2") & 0x80000)); then
        echo MAP extents
        # "LEVEL/ DEPTH  ENTRY/ COUNT  START - END  PHYSICAL[ - END]  LENGTH [FLAGS]";
        # debugfs pads the slashes with blanks or not, depending on the width.
        debugfs -R "ex <$2>" "$1" 2>/dev/null | awk 'NR > 1 {
            gsub(/\/ */, "/"); $0 = $0; split($1, l, "/")
            print "EXT", l[1], l[2], $3, $5, $6, ($7 == "-" ? ($10 == "" ? "-" : $10) : "index")
        }'
    else
        echo MAP blocks
        debugfs -R "stat <$2>" "$1" 2>/dev/null | awk '
            /^(BLOCKS|EXTENTS):/ { on = 1; next } /^TOTAL:/ { on = 0 }
            on { n = split($0, t, ", "); for (i = 1; i <= n; i++) {
                split(t[i], kv, ":"); k = kv[1]; gsub(/[()]/, "", k)
                if (k ~ /^[A-Z]+$/) { print "IND", k, kv[2]; continue }
                split(k, l, "-"); split(kv[2], p, "-")
                print "BLK", l[1], (l[2] == "" ? l[1] : l[2]), p[1]
            } }'
    fi
}

# ext_layout_line VOLUME_FILE PATH INO [KEY=VALUE...]: the .layout line of an
# entry: inode and its group, size, then the mapping: block map levels, or
# extent depth and count, the byte ranges holding data ("OFFSET+LENGTH"),
# unwritten ranges, the groups the data blocks are in. Of more than 8 ranges
# only the first and last are given ("FIRST..LAST").
ext_layout_line() {
    local vol=$1 path=$2 ino=$3 ipg bpg bs size mode
    shift 3
    read -r ipg bpg bs < <(dumpe2fs -h "$vol" 2>/dev/null | awk -F ': *' '
        /^Inodes per group:/ { i = $2 } /^Blocks per group:/ { b = $2 } /^Block size:/ { s = $2 }
        END { print i, b, s }')
    read -r size mode < <(debugfs -R "stat <$ino>" "$vol" 2>/dev/null | awk '
        /^Inode: / { t = $4 } /^User: / { for (i = 1; i < NF; i++) if ($i == "Size:") s = $(i + 1) } END { print s, t }')
    ext_map "$vol" "$ino" | awk -v path="$path" -v ino="$ino" -v ipg="$ipg" -v bpg="$bpg" -v bs="$bs" \
        -v size="$size" -v mode="$mode" -v extra="$*" '
        function ranges(n, s, e,   out, i) {
            if (n == 0) return "none"
            if (n > 8) return s[1] * bs "+" (e[1] - s[1] + 1) * bs ".." s[n] * bs "+" (e[n] - s[n] + 1) * bs
            for (i = 1; i <= n; i++) out = out (i > 1 ? "," : "") s[i] * bs "+" (e[i] - s[i] + 1) * bs
            return out
        }
        function add(lo, hi, kind) {
            if (kind == "u") {
                if (nu && lo == ue[nu] + 1) ue[nu] = hi; else { ++nu; us[nu] = lo; ue[nu] = hi }
            } else {
                if (nd && lo == de[nd] + 1) de[nd] = hi; else { ++nd; ds[nd] = lo; de[nd] = hi }
            }
        }
        $1 == "MAP" { kind = $2 }
        $1 == "EXT" { depth = $3 + 0 }
        $1 == "EXT" && $7 != "index" { leaves[++nl] = $0 }
        $1 == "BLK" { add($2, $3, "d"); groups[int($4 / bpg)] = 1; mapped = 1 }
        $1 == "IND" { lv[$2] = 1; groups[int($3 / bpg)] = 1; mapped = 1 }
        END {
            for (i = 1; i <= nl; i++) {
                split(leaves[i], f, " ")
                if (f[2] != depth) continue
                extents++
                add(f[4], f[5], f[7] == "Uninit" ? "u" : "d")
                groups[int(f[6] / bpg)] = 1
            }
            for (g in groups) if (g + 0 > maxg) maxg = g + 0
            line = path "\tinode=" ino " group=" int((ino - 1) / ipg) " type=" mode " size=" size
            if (kind == "extents") line = line " map=extents depth=" depth + 0 " extents=" extents + 0
            else if (mapped) {
                lvls = "direct"
                if (lv["IND"]) lvls = lvls ",single"
                if (lv["DIND"]) lvls = lvls ",double"
                if (lv["TIND"]) lvls = lvls ",triple"
                line = line " map=blocks levels=" lvls
            } else if (mode != "symlink") line = line " map=blocks levels=none"
            if (nl || mapped) {
                line = line " data=" ranges(nd, ds, de) " data_ranges=" nd
                if (nu) line = line " unwritten=" ranges(nu, us, ue) " unwritten_ranges=" nu
                for (g = 0; g <= maxg; g++) if (g in groups) gl = gl (gl == "" ? "" : ",") g
                line = line " data_groups=" gl
            }
            if (extra != "") line = line " " extra
            print line
        }'
}

# ext_layout_dir VOLUME_FILE PATH INO: a folder's line, with its entry count
# and whether the kernel indexed it (htree).
ext_layout_dir() {
    local ipg entries htree children
    ipg=$(dumpe2fs -h "$1" 2>/dev/null | awk -F ': *' '/^Inodes per group:/ { print $2 }')
    # Entries other than . and .., and the groups their inodes are in.
    read -r entries children < <(debugfs -R "ls -l <$3>" "$1" 2>/dev/null | awk -v ipg="$ipg" '
        $1 ~ /^[0-9]+$/ && $NF != "." && $NF != ".." { n++; g[int(($1 - 1) / ipg)] = 1; if (int(($1 - 1) / ipg) > m) m = int(($1 - 1) / ipg) }
        END { for (i = 0; i <= m; i++) if (i in g) l = l (l == "" ? "" : ",") i; print n + 0, (l == "" ? "none" : l) }')
    (($(ext_flags "$1" "$3") & 0x1000)) && htree=yes || htree=no
    [[ $htree == no ]] || debugfs -R "htree <$3>" "$1" >/dev/null 2>&1 || die "$2 has the index flag but no htree"
    ext_layout_line "$1" "$2" "$3" "entries=$entries child_groups=$children htree=$htree"
}

# ext_stale_under_unwritten VOLUME_FILE INO: the first unwritten extent of
# INO covers a block that still holds what was written there before, so a
# reader that ignores the unwritten flag shows it.
ext_stale_under_unwritten() {
    local bs block
    bs=$(dumpe2fs -h "$1" 2>/dev/null | awk -F ': *' '/^Block size:/ { print $2 }')
    block=$(ext_map "$1" "$2" | awk '$1 == "EXT" && $7 == "Uninit" { print $6; exit }')
    [[ -n $block ]] || die "inode $2 has no unwritten extent"
    [[ -n $(dd if="$1" bs="$bs" skip="$block" count=1 status=none | tr -d '\0' | head -c 1) ]] ||
        die "the first unwritten extent of inode $2 covers zeros"
}

# ext_symlink_line VOLUME_FILE PATH INO: a symbolic link's line: fast (the
# target inside the inode) or slow (in a block), and its target.
ext_symlink_line() {
    local target kind=slow
    target=$(debugfs -R "stat <$3>" "$1" 2>/dev/null | sed -n 's/^Fast link dest: "\(.*\)"$/\1/p')
    if [[ -n $target ]]; then kind=fast; else target=$(debugfs -R "cat <$3>" "$1" 2>/dev/null); fi
    ext_layout_line "$1" "$2" "$3" "link=$kind target=$target"
}

# ext_volume_line VOLUME_FILE: the .layout line of the volume itself, "/".
ext_volume_line() {
    dumpe2fs -h "$1" 2>/dev/null | awk -F ': *' '
        /^Block count:/ { b = $2 } /^Block size:/ { bs = $2 } /^Blocks per group:/ { bpg = $2 }
        /^Inodes per group:/ { ipg = $2 } /^Inode count:/ { ic = $2 } /^Inode size:/ { is = $2 }
        /^Group descriptor size:/ { ds = $2 } /^Filesystem features:/ { f = $2; gsub(/ /, ",", f) }
        /^Flex block group size:/ { flex = $2 } /^First block:/ { fb = $2 }
        END {
            groups = int((b - fb + bpg - 1) / bpg)
            printf "/\tblock_size=%d blocks=%d first_block=%d blocks_per_group=%d groups=%d last_group_blocks=%d", bs, b, fb, bpg, groups, b - fb - (groups - 1) * bpg
            printf " inodes=%d inodes_per_group=%d inode_size=%d desc_size=%d", ic, ipg, is, (ds == "" ? 32 : ds)
            if (flex != "") printf " flex_bg=%d", flex
            printf " features=%s\n", f
        }'
}

# ext_readback VOLUME_FILE EXP: files.sha256 and mtimes read back through a
# fresh read-only mount (noload: a journal is not replayed, so nothing is written).
ext_readback() {
    local opts=ro
    [[ $(dumpe2fs -h "$1" 2>/dev/null) != *has_journal* ]] || opts=ro,noload
    ext_mount "$1" "$opts"
    list_files "$ext_mnt" >"$2.files.sha256"
    list_mtimes "$ext_mnt" >"$2.mtimes"
    umount "$ext_mnt" || die "cannot unmount $ext_mnt"
    ext_mnt=''
}

# ext_note_wiped MOUNTPOINT PATH...: before the kernel deletes PATH, notes
# its inode in $work/ext-gone: the kernel here zeroes a removed entry, name
# and inode number, so afterwards only the inode is left to find.
ext_note_wiped() {
    local m=$1 path
    shift
    for path; do printf '%s\t%s\twiped\n' "${path%/}" "$(stat -c %i "$m/$path")" >>"$work/ext-gone"; done
}

# ext_gone_lines VOLUME_FILE: the .layout lines of the entries noted in
# $work/ext-gone ("PATH<TAB>INODE<TAB>HOW"), by path.
ext_gone_lines() {
    local path ino how
    sort "$work/ext-gone" | while IFS=$'\t' read -r path ino how; do
        ext_layout_line "$1" "$path" "$ino" "deleted=$how"
    done
    rm -f "$work/ext-gone"
}

# ext-files p1: ext2 with 1 KiB blocks, made by mke2fs -d from SRC, which it
# copies in name order. 12 direct blocks, then 256 pointers per indirect
# block: single indirect from 12 KiB, double from 268 KiB, triple from
# 65804 KiB. EXP.deleted is written here, hashed before the delete.
fill_ext2_src() { # SRC EXP
    local s=$1 exp=$2 i n
    rm -rf "$s"
    mkdir -p "$s/Docs/Projects" "$s/indirect" "$s/bigdir" "$s/Ünïcødé" "$s/links" "$s/sizes" "$s/OldStuff"
    text Docs/readme.txt 1200 >"$s/Docs/readme.txt"
    text Docs/Projects/plan.txt 3000 >"$s/Docs/Projects/plan.txt"
    text indirect/direct.txt 10000 >"$s/indirect/direct.txt"
    text indirect/single.bin $((200 * 1024)) >"$s/indirect/single.bin"
    text indirect/double.bin $((2 * MiB)) >"$s/indirect/double.bin"
    # One island in each level of the map, the last past 65804 KiB.
    islands "$s/indirect/triple.bin" indirect/triple.bin $((72 * MiB)) \
        0:4096 $((200 * 1024)):4096 $((10 * MiB)):8192 $((70 * MiB)):4096
    # 600 entries of 40 bytes: 24 blocks, so the folder needs its single
    # indirect block too. mke2fs -d makes no htree index.
    for ((i = 0; i < 600; i++)); do
        printf -v n '%03d' "$i"
        printf 'bigdir/%s\n' "$n" >"$s/bigdir/entry-with-a-long-name-$n.txt"
    done
    text 日本語.txt 1000 >"$s/Ünïcødé/日本語.txt"
    text 'smile 😀.txt' 500 >"$s/Ünïcødé/smile 😀.txt"
    text 'café crème.txt' 600 >"$s/Ünïcødé/café crème.txt"
    # Not UTF-8: "café" in Latin-1, as an old system would have written it.
    text latin1 300 >"$s/latin1-caf"$'\xe9'".txt"
    # Up to 60 bytes the target lives in the inode, longer ones in a block.
    ln -s ../Docs/readme.txt "$s/links/readme"
    ln -s ../Docs/Projects/../Projects/../Projects/../Projects/../Projects/plan.txt "$s/links/far"
    for n in 0 1 1023 1024 1025; do text "sizes/$n.dat" "$n" >"$s/sizes/$n.dat"; done
    text Docs/old-plan.txt 2500 >"$s/Docs/old-plan.txt"
    text gone-indirect.bin $((300 * 1024)) >"$s/gone-indirect.bin"
    text OldStuff/a.txt 400 >"$s/OldStuff/a.txt"
    text OldStuff/b.txt 7000 >"$s/OldStuff/b.txt"
    stamp "$s"
    {
        file_line "$s" Docs/old-plan.txt
        printf -- '-  -  OldStuff/\n'
        file_line "$s" OldStuff/a.txt
        file_line "$s" OldStuff/b.txt
        file_line "$s" gone-indirect.bin
    } >"$exp.deleted"
}

# The ext2 volume once mke2fs has filled it from SRC: deletions with debugfs,
# which keeps the block maps, then the expect files from SRC.
finish_ext2_files() { # VOLUME_FILE SRC EXP
    local vol=$1 s=$2 exp=$3 path ino
    ext_rm_kept "$vol" Docs/old-plan.txt gone-indirect.bin OldStuff/a.txt OldStuff/b.txt OldStuff/
    ext_fsck "$vol"
    rm -r "$s/Docs/old-plan.txt" "$s/gone-indirect.bin" "$s/OldStuff"
    list_files "$s" >"$exp.files.sha256"
    list_mtimes "$s" >"$exp.mtimes"
    {
        ext_volume_line "$vol"
        for path in indirect/direct.txt indirect/single.bin indirect/double.bin indirect/triple.bin; do
            ext_layout_line "$vol" "$path" "$(ext_ino "$vol" "$path")"
        done
        ext_layout_dir "$vol" bigdir "$(ext_ino "$vol" bigdir)"
        ext_symlink_line "$vol" links/readme "$(ext_ino "$vol" links/readme)"
        ext_symlink_line "$vol" links/far "$(ext_ino "$vol" links/far)"
        ext_gone_lines "$vol"
    } >"$exp.layout"
}

# ext-files p2: ext3 with 4 KiB blocks, filled through the kernel: 12 direct
# blocks, 1024 pointers per indirect block, so double indirect from 4144 KiB.
fill_ext3_files() { # MOUNTPOINT EXP
    local m=$1 exp=$2 deep=Projects/Archive/2019/old/deep/deeper
    mkdir -p "$m/Projects/2024/Q1" "$m/Projects/2024/Q2" "$m/$deep" "$m/Ünïcødé" "$m/OldStuff"
    text Projects/readme.txt 1200 >"$m/Projects/readme.txt"
    text Projects/2024/Q1/report.txt 9000 >"$m/Projects/2024/Q1/report.txt"
    text Projects/2024/Q1/data.csv 3000 >"$m/Projects/2024/Q1/data.csv"
    text Projects/2024/Q2/summary.txt 600 >"$m/Projects/2024/Q2/summary.txt"
    text "$deep/note.txt" 700 >"$m/$deep/note.txt"
    text Ünïcødé/Grüße.txt 800 >"$m/Ünïcødé/Grüße.txt"
    text 'Ünïcødé/日本語のメモ.txt' 900 >"$m/Ünïcødé/日本語のメモ.txt"
    text indirect.bin $((200 * 1024)) >"$m/indirect.bin"
    islands "$m/sparse.bin" sparse.bin $((6 * MiB)) 0:4096 $((5 * MiB)):4096
    # To delete: through the kernel, and later with debugfs both ways.
    text scratch.txt 150 >"$m/scratch.txt"
    text OldStuff/a.txt 400 >"$m/OldStuff/a.txt"
    text OldStuff/b.txt 7000 >"$m/OldStuff/b.txt"
    text Projects/old-plan.txt 2500 >"$m/Projects/old-plan.txt"
    text archive.bin 100000 >"$m/archive.bin"
    text draft.txt 3000 >"$m/draft.txt"
    {
        file_line "$m" Projects/old-plan.txt
        file_line "$m" archive.bin
        file_line "$m" draft.txt
    } >"$exp.deleted"
    sync
    ext_note_wiped "$m" OldStuff/ OldStuff/a.txt OldStuff/b.txt scratch.txt
    rm -r "$m/OldStuff" "$m/scratch.txt"
    stamp "$m"
}

# ext-files p3: ext4 with the default features (64-bit descriptors,
# extents, flex_bg, metadata_csum), 4 KiB blocks and 4128 inodes in three
# groups, the last one half-size. Filled through the kernel with nodelalloc.
fill_ext4_files() { # MOUNTPOINT EXP
    local m=$1 exp=$2 i n long
    mkdir -p "$m/Docs/Projects/2024/Q1" "$m/Docs/Projects/2024/Q2" "$m/Ünïcødé/中文目录" "$m/long" "$m/sizes" \
        "$m/big" "$m/spacers" "$m/links" "$m/bin" "$m/private" "$m/OldStuff"
    text Docs/readme.txt 1200 >"$m/Docs/readme.txt"
    text Docs/Projects/2024/Q1/report.txt 9000 >"$m/Docs/Projects/2024/Q1/report.txt"
    text Docs/Projects/2024/Q1/data.csv 3000 >"$m/Docs/Projects/2024/Q1/data.csv"
    text Docs/Projects/2024/Q2/summary.txt 600 >"$m/Docs/Projects/2024/Q2/summary.txt"
    # ext stores the bytes it is given: "café noir" is decomposed (e + U+0301).
    text 'Ünïcødé/café crème.txt' 600 >"$m/Ünïcødé/café crème.txt"
    text 'Ünïcødé/café noir.txt' 600 >"$m/Ünïcødé/cafe"$'\xcc\x81'" noir.txt"
    text 'Ünïcødé/日本語のメモ.txt' 900 >"$m/Ünïcødé/日本語のメモ.txt"
    text 'Ünïcødé/smile 😀.txt' 500 >"$m/Ünïcødé/smile 😀.txt"
    text 'Ünïcødé/中文目录/文件.txt' 700 >"$m/Ünïcødé/中文目录/文件.txt"
    long='long-name-'
    while ((${#long} < 251)); do long+=abcdefghijklmnopqrstuvwxyz; done
    long=${long:0:251}.txt
    text "long/$long" 400 >"$m/long/$long"
    for n in 0 1 4095 4096 4097 5000; do text "sizes/$n.dat" "$n" >"$m/sizes/$n.dat"; done
    text big/log.txt $((2 * MiB)) >"$m/big/log.txt"

    # Appends with a spacer written after each: the next append cannot
    # extend the last extent (closing the file drops its preallocation).
    for ((i = 0; i < 16; i++)); do
        printf -v n '%02d' "$i"
        text "fragmented.bin@$i" 16384 >>"$m/fragmented.bin"
        text "spacers/s$n.bin" 8192 >"$m/spacers/s$n.bin"
    done
    # Four extents, all inside the inode; 100 MiB with a hole at the end.
    islands "$m/sparse.bin" sparse.bin $((100 * MiB)) \
        0:4096 $((33 * MiB)):8192 $((66 * MiB)):4096 $((99 * MiB)):4096
    # 2000 extents of one block, 64 KiB apart: 6 leaves under one index
    # node, a tree of depth 2. One perl for all the writes.
    perl -e 'open(my $f, "+>", $ARGV[0]) or die "$!";
        for my $i (0 .. 1999) {
            my $t = sprintf("holes.bin island %04d\n", $i);
            seek($f, $i * 65536, 0) or die; print $f $t . ("\0" x (4096 - length $t)) or die;
        }
        truncate($f, 2000 * 65536) or die; close($f) or die' "$m/holes.bin"
    # Unwritten extents over blocks that still hold text: fallocate's zero
    # range only marks them. The last one lies past the end of the file.
    text prealloc.bin "$MiB" >"$m/prealloc.bin"
    sync
    fallocate -z -o 0 -l 256K "$m/prealloc.bin"
    fallocate -z -o 264K -l 760K "$m/prealloc.bin"
    fallocate -n -o 1M -l 512K "$m/prealloc.bin"

    ln -s ../Docs/readme.txt "$m/links/readme-link"
    ln -s ../Docs/Projects/../Projects/2024/../2024/Q1/../Q1/../../2024/Q1/report.txt "$m/links/far-link"
    ln "$m/Docs/readme.txt" "$m/links/readme-hard.txt"
    printf '#!/bin/sh\necho hello\n' >"$m/bin/run.sh"
    chmod 0755 "$m/bin/run.sh"
    text readonly.txt 300 >"$m/readonly.txt"
    chmod 0444 "$m/readonly.txt"
    text private/secret.txt 200 >"$m/private/secret.txt"
    chmod 0600 "$m/private/secret.txt"
    chmod 0700 "$m/private"

    # 3000 inodes fill group 0 and run on through groups 1 and 2; the
    # folder made after them has its inode in the last group.
    mkdir "$m/many"
    for ((i = 0; i < 3000; i++)); do
        printf -v n '%04d' "$i"
        printf 'many/f%s\n' "$n" >"$m/many/f$n.txt"
    done
    mkdir "$m/last-group"
    text last-group/notes.txt 3000 >"$m/last-group/notes.txt"
    text last-group/data.bin 65536 >"$m/last-group/data.bin"

    # To delete: through the kernel, and later with debugfs both ways.
    text scratch.txt 150 >"$m/scratch.txt"
    text archive.bin 20000 >"$m/archive.bin"
    text OldStuff/a.txt 400 >"$m/OldStuff/a.txt"
    text OldStuff/b.txt 7000 >"$m/OldStuff/b.txt"
    text Docs/Projects/old-plan.txt 2500 >"$m/Docs/Projects/old-plan.txt"
    text Docs/notes-2023.txt 9000 >"$m/Docs/notes-2023.txt"
    islands "$m/gone-holes.bin" gone-holes.bin $((6 * 65536)) 0:4096 65536:4096 131072:4096 196608:4096 262144:4096 327680:4096
    {
        file_line "$m" Docs/Projects/old-plan.txt
        file_line "$m" Docs/notes-2023.txt
        file_line "$m" gone-holes.bin
    } >"$exp.deleted"
    sync
    ext_note_wiped "$m" OldStuff/ OldStuff/a.txt OldStuff/b.txt archive.bin scratch.txt
    rm -r "$m/OldStuff" "$m/scratch.txt" "$m/archive.bin"
    stamp "$m"
}

# ext-files p4: ext2 without the filetype feature, so each entry's name
# length takes 16 bits; made by mke2fs -d from SRC.
fill_ext2_nft_src() { # SRC EXP
    local s=$1 exp=$2
    rm -rf "$s"
    mkdir -p "$s/Docs/sub/deeper" "$s/Ünïcødé" "$s/links"
    text Docs/readme.txt 1200 >"$s/Docs/readme.txt"
    text Docs/sub/deeper/file.txt 5000 >"$s/Docs/sub/deeper/file.txt"
    text Ünïcødé/Grüße.txt 800 >"$s/Ünïcødé/Grüße.txt"
    ln -s ../Docs/readme.txt "$s/links/readme"
    text gone.txt 3000 >"$s/gone.txt"
    stamp "$s"
    file_line "$s" gone.txt >"$exp.deleted"
}

finish_ext2_nft() { # VOLUME_FILE SRC EXP
    local vol=$1 s=$2 exp=$3
    ext_rm_kept "$vol" gone.txt
    ext_fsck "$vol"
    rm "$s/gone.txt"
    list_files "$s" >"$exp.files.sha256"
    list_mtimes "$s" >"$exp.mtimes"
    {
        ext_volume_line "$vol"
        ext_symlink_line "$vol" links/readme "$(ext_ino "$vol" links/readme)"
        ext_gone_lines "$vol"
    } >"$exp.layout"
}

# populate_ext_files PART KIND VOLUME_FILE: the populate hook's part.
populate_ext_files() {
    local part=$1 vol=$3 exp=$out/expect/ext-files.p$1 path
    : >"$work/ext-gone"
    case $part:$2 in
        1:ext2) finish_ext2_files "$vol" "$work/ext-files.p1.src" "$exp" ;;
        2:ext3)
            pin_cpu
            ext_mount "$vol" noatime
            fill_ext3_files "$ext_mnt" "$exp"
            list_files "$ext_mnt" >"$work/ext-written"
            ext_unmount "$vol"
            unpin_cpu
            ext_rm_cleared "$vol" Projects/old-plan.txt archive.bin
            ext_rm_kept "$vol" draft.txt
            ext_fsck "$vol"
            ext_readback "$vol" "$exp"
            grep -v -e '  Projects/old-plan.txt$' -e '  archive.bin$' -e '  draft.txt$' "$work/ext-written" |
                cmp -s - "$exp.files.sha256" || die "ext3 files read back differ from those written"
            {
                ext_volume_line "$vol"
                for path in indirect.bin sparse.bin; do ext_layout_line "$vol" "$path" "$(ext_ino "$vol" "$path")"; done
                ext_gone_lines "$vol"
            } >"$exp.layout"
            ;;
        3:ext4)
            pin_cpu
            ext_mount "$vol" nodelalloc,noatime,noinit_itable
            fill_ext4_files "$ext_mnt" "$exp"
            list_files "$ext_mnt" >"$work/ext-written"
            ext_unmount "$vol"
            unpin_cpu
            ext_rm_cleared "$vol" Docs/notes-2023.txt
            ext_rm_kept "$vol" Docs/Projects/old-plan.txt gone-holes.bin
            ext_fsck "$vol"
            ext_readback "$vol" "$exp"
            grep -v -e '  Docs/notes-2023.txt$' -e '  Docs/Projects/old-plan.txt$' -e '  gone-holes.bin$' "$work/ext-written" |
                cmp -s - "$exp.files.sha256" || die "ext4 files read back differ from those written"
            {
                ext_volume_line "$vol"
                for path in big/log.txt fragmented.bin sparse.bin holes.bin prealloc.bin last-group/notes.txt last-group/data.bin; do
                    ext_layout_line "$vol" "$path" "$(ext_ino "$vol" "$path")"
                done
                ext_layout_dir "$vol" many "$(ext_ino "$vol" many)"
                ext_layout_dir "$vol" last-group "$(ext_ino "$vol" last-group)"
                ext_symlink_line "$vol" links/readme-link "$(ext_ino "$vol" links/readme-link)"
                ext_symlink_line "$vol" links/far-link "$(ext_ino "$vol" links/far-link)"
                ext_gone_lines "$vol"
            } >"$exp.layout"
            ext_stale_under_unwritten "$vol" "$(ext_ino "$vol" prealloc.bin)"
            ;;
        4:ext2) finish_ext2_nft "$vol" "$work/ext-files.p4.src" "$exp" ;;
    esac
    rm -f "$work/ext-written"
}

# --- hfs-files --------------------------------------------------------------

# fill_hfs_files ROOT EXP: the tree xorriso turns into the hfs-files volume,
# and its expect files, taken from the tree itself.
fill_hfs_files() {
    local r=$1 exp=$2 i n chain
    mkdir -p "$r/Docs/Projects/2024/Q1" "$r/Docs/Projects/2024/Q2" "$r/Ünïcødé/中文目录" "$r/big" "$r/sizes" "$r/many"
    text Docs/readme.txt 1200 >"$r/Docs/readme.txt"
    text Docs/Projects/2024/Q1/report.txt 9000 >"$r/Docs/Projects/2024/Q1/report.txt"
    text Docs/Projects/2024/Q1/data.csv 3000 >"$r/Docs/Projects/2024/Q1/data.csv"
    text Docs/Projects/2024/Q2/summary.txt 600 >"$r/Docs/Projects/2024/Q2/summary.txt"
    text 'Ünïcødé/Grüße.txt' 800 >"$r/Ünïcødé/Grüße.txt"
    text 'Ünïcødé/café crème.txt' 600 >"$r/Ünïcødé/café crème.txt"
    text 'Ünïcødé/日本語のメモ.txt' 900 >"$r/Ünïcødé/日本語のメモ.txt"
    # Beyond the BMP: a surrogate pair in the catalog's UTF-16.
    text 'Ünïcødé/smile 😀.txt' 500 >"$r/Ünïcødé/smile 😀.txt"
    text 'Ünïcødé/中文目录/文件.txt' 700 >"$r/Ünïcødé/中文目录/文件.txt"
    text big/movie.bin $((12 * MiB)) >"$r/big/movie.bin"
    for n in 0 1 4095 4096 4097; do text "sizes/$n.dat" "$n" >"$r/sizes/$n.dat"; done
    # Ten folders, one inside the other.
    chain=$(printf 'level%02d/' {1..10})
    mkdir -p "$r/$chain"
    text "${chain}bottom.txt" 500 >"$r/${chain}bottom.txt"
    # 3000 files: the catalog outgrows one leaf many times over.
    for ((i = 0; i < 3000; i++)); do
        printf -v n '%04d' "$i"
        printf 'many/f%s\n' "$n" >"$r/many/f$n.txt"
    done
    stamp "$r"
    # HFS+ keeps names decomposed (xorriso decomposes them), and so the
    # expect files spell them, in the order of their bytes.
    list_files "$r" | perl -CSD -MUnicode::Normalize -ne 'print NFD($_)' |
        awk '{ p = $0; sub(/^[^ ]*  [^ ]*  /, "", p); print p "\t" $0 }' | sort -t $'\t' -k 1,1 | cut -f 2- >"$exp.files.sha256"
    list_mtimes "$r" | perl -CSD -MUnicode::Normalize -ne 'print NFD($_)' | sort >"$exp.mtimes"
}

# hfs_layout IMG PART: the .layout line of the volume, from its header and the
# catalog's header node: "/<TAB>block_size=… catalog_node_size=…
# catalog_depth=… catalog_leaves=… catalog_extents=…".
hfs_layout() {
    local start size off bs cat_start ext=0 i depth node leaves
    read -r start size < <(part_geom "$1" "$2")
    off=$((start * 512 + 1024))
    bs=$(be32 "$1" $((off + 40)))
    for ((i = 0; i < 8; i++)); do (($(be32 "$1" $((off + 272 + 16 + i * 8 + 4))) == 0)) || ext=$((ext + 1)); done
    cat_start=$((start * 512 + $(be32 "$1" $((off + 272 + 16))) * bs))
    depth=$(be16 "$1" $((cat_start + 14)))
    node=$(be16 "$1" $((cat_start + 14 + 18)))
    leaves=$(( $(be32 "$1" $((cat_start + 14 + 10))) ))
    printf '/\tblock_size=%d catalog_node_size=%d catalog_depth=%d catalog_first_leaf=%d catalog_extents=%d\n' \
        "$bs" "$node" "$depth" "$leaves" "$ext"
}

# check_hfs_files IMG PART EXP: The Sleuth Kit reads back what xorriso wrote:
# the live files, their content and times, a catalog of several levels.
# Writes EXP.fls and EXP.layout.
check_hfs_files() {
    local img=$1 part=$2 exp=$3 start size sha addr path mtime
    read -r start size < <(part_geom "$img" "$part")
    fls -r -p -o "$start" "$img" >"$exp.fls" || die "fls failed on partition $part of $img"
    fls_live "$img" "$start" "$exp.files.sha256" >"$work/hfs-live" ||
        die "the live files fls lists on partition $part are not those of files.sha256"
    while IFS=$'\t' read -r sha addr path mtime; do
        case $path in many/f0000.txt | many/f2999.txt) ;; many/*) continue ;; esac
        icat_is "$img" "$addr" "$sha" "$path" "$start"
    done <"$work/hfs-live"
    cut -f 3,4 "$work/hfs-live" | cmp -s - "$exp.mtimes" || die "fls times on partition $part are not those of mtimes"
    rm -f "$work/hfs-live"
    (($(grep -c $'^r/r [0-9]*:\tmany/f[0-9]*\\.txt$' "$exp.fls") == 3000)) || die "fls does not list all of many/"
    hfs_layout "$img" "$part" >"$exp.layout"
    (($(layout_get "$exp.layout" / catalog_depth) >= 2)) || die "the catalog has a single level"
}

# One HFS+ volume by xorriso in a GPT disk: nested and deep folders, a folder
# of 3000 files, Unicode names, a 12 MiB file.
disk_hfs_files() {
    local img=hfs-files.img hfs=$work/hfs-files.p1.hfsplus exp=$out/expect/hfs-files hfs_mib
    mkdir "$hfs.root"
    fill_hfs_files "$hfs.root" "$exp"
    make_hfsplus "$hfs" "$hfs.root" HFSFILES
    rm -rf "$hfs.root"
    hfs_mib=$(mib_ceil "$hfs")
    new_disk "$img" $((1 + hfs_mib + 1))
    write_table "$img" <<EOF2
label: gpt
label-id: 5EED000F-0000-4000-8000-000000000000
first-lba: 34
start=2048, size=${hfs_mib}MiB, type=48465300-0000-11AA-AA11-00306543ECAC, uuid=5EED000F-0000-4000-8000-000000000001, name="Apple HFS"
EOF2
    place_volume "$img" 1 "$hfs"
    rm -f "$hfs"
    check_volume "$img" 1 hfsplus
    check_hfs_files "$img" 1 "$exp"
}

# --- populate hook --------------------------------------------------------

# populate DISK PART KIND TARGET: puts files into a freshly made volume, before
# it is copied into its disk. TARGET is the volume file (use mtools, ntfs-3g,
# debugfs, ...), except for hfsplus where it is the directory xorriso turns
# into the volume. mtools leaves the FAT boot sector alone, so the OEM patch
# survives. Volumes not named here ship empty.
populate() {
    local disk=$1 part=$2 kind=$3 target=$4
    case "$disk:$part:$kind" in
        # At least 1 MiB of data: smaller HFS+ volumes are not reported by the deep scan.
        gpt:4:hfsplus)
            printf 'hello from HFS+\n' > "$target/hello.txt"
            head -c 2M /dev/zero > "$target/blank.bin"
            ;;
        ntfs-files:1:ntfs)
            ntfs_mount "$target"
            fill_ntfs_files "$ntfs_mnt" "$out/expect/ntfs-files"
            ntfs_unmount "$target"
            ;;
        ntfs-small:1:ntfs)
            ntfs_mount "$target"
            fill_ntfs_small "$ntfs_mnt" "$out/expect/ntfs-small"
            ntfs_unmount "$target"
            ;;
        demo:1:ntfs)
            ntfs_mount "$target"
            fill_demo "$ntfs_mnt"
            ntfs_unmount "$target"
            ;;
        # ntfs-3g 2022 compresses by default; asked for anyway, as a build
        # defaulting to nocompression would store the files plainly.
        ntfs-extra:1:ntfs)
            ntfs_mount "$target" compression
            fill_ntfs_extra "$ntfs_mnt" "$out/expect/ntfs-extra"
            ntfs_unmount "$target"
            local path
            for path in text.txt random.bin holes.bin mixed.bin; do
                [[ $(compression_unit "$target" "/Compressed/$path") == 4 ]] ||
                    die "Compressed/$path: compression unit is not 16 clusters"
            done
            ;;
        fat-files:1:fat32) fill_fat_files "$target" fat32 4096 "$work/fat-files.p1.src" "$out/expect/fat-files.p1" ;;
        fat-files:2:fat16) fill_fat_files "$target" fat16 2048 "$work/fat-files.p2.src" "$out/expect/fat-files.p2" ;;
        exfat-files:1:exfat)
            exfat_mount "$target" "$EXFAT_TZ"
            fill_exfat_files "$exfat_mnt" "$out/expect/exfat-files"
            exfat_unmount "$target"
            # Read back through a fresh read-only mount in UTC: the stored
            # offsets, not the mount's zone, decide the times.
            exfat_mount "$target" UTC ro
            list_exfat_files "$exfat_mnt" "$out/expect/exfat-files"
            exfat_unmount "$target"
            ;;
        ext-files:*:ext*) populate_ext_files "$part" "$kind" "$target" ;;
        carve-files:1:fat16) fill_carve_files "$target" "$work/carve-files.src" ;;
        *) : "$target" ;;
    esac
}

# --- disks ----------------------------------------------------------------

new_disk() { # IMG SIZE_MIB
    rm -f "$1"
    truncate -s "$2M" "$1"
}

write_table() { # IMG, sfdisk script on stdin
    sfdisk -q --no-reread --no-tell-kernel "$1" >/dev/null || die "sfdisk failed on $1"
}

# part_geom IMG PART: "START SIZE" in sectors, read back from the table so the
# volumes follow whatever sfdisk decided.
part_geom() {
    local geom
    geom=$(sfdisk -d "$1" | awk -v dev="$1$2" '$1 == dev {
        s = $0; sub(/.*start= */, "", s); sub(/,.*/, "", s)
        z = $0; sub(/.*size= */, "", z); sub(/,.*/, "", z)
        print s, z }')
    [[ -n $geom ]] || die "no partition $2 on $1"
    echo "$geom"
}

place_volume() { # IMG PART VOLUME_FILE
    local start size
    read -r start size < <(part_geom "$1" "$2")
    (($(stat -c %s "$3") <= size * 512)) || die "$3 does not fit partition $2 of $1"
    dd if="$3" of="$1" bs=1M oflag=seek_bytes seek=$((start * 512)) conv=notrunc status=none
}

# check_volume IMG PART KIND: the boot record looks right and sleuthkit
# recognises the file system at the partition's offset.
check_volume() {
    local img=$1 part=$2 kind=$3 start size off fs
    read -r start size < <(part_geom "$img" "$part")
    off=$((start * 512))
    case $kind in
        ntfs) expect_bytes "$img" "$off" "eb5290$(ascii_hex NTFS)" "$img$part NTFS boot sector"; fs=NTFS ;;
        fat12) expect_bytes "$img" "$off" "eb3c90$(ascii_hex "$fat_oem")" "$img$part FAT12 boot sector"; fs=FAT12 ;;
        fat16) expect_bytes "$img" "$off" "eb3c90$(ascii_hex "$fat_oem")" "$img$part FAT16 boot sector"; fs=FAT16 ;;
        fat32)
            expect_bytes "$img" "$off" "eb5890$(ascii_hex "$fat_oem")" "$img$part FAT32 boot sector"
            expect_bytes "$img" $((off + 6 * 512)) "eb5890$(ascii_hex "$fat_oem")" "$img$part FAT32 backup boot sector"
            fs=FAT32 ;;
        exfat) expect_bytes "$img" "$off" "eb7690$(ascii_hex EXFA)" "$img$part exFAT boot sector"; fs=exFAT ;;
        ext4) expect_bytes "$img" $((off + 1080)) 53ef "$img$part ext superblock"; fs=Ext4 ;;
        ext2) expect_bytes "$img" $((off + 1080)) 53ef "$img$part ext superblock"; fs=Ext2 ;;
        ext3) expect_bytes "$img" $((off + 1080)) 53ef "$img$part ext superblock"; fs=Ext3 ;;
        hfsplus) expect_bytes "$img" $((off + 1024)) "$(ascii_hex 'H+')" "$img$part HFS+ header"; fs=HFS+ ;;
        *) die "unknown volume kind $kind" ;;
    esac
    # grep reads to the end: with -q it would quit early, and fsstat's listing
    # of a full volume dies of SIGPIPE, which pipefail counts as a failure.
    timeout 60 fsstat -o "$start" "$img" 2>/dev/null | grep -x "File System Type: $fs" >/dev/null ||
        die "fsstat does not see $fs in partition $2 of $1"
}

put_volume() { # IMG PART KIND LABEL [MAKE_ARGS...]
    local img=$1 part=$2 kind=$3 label=$4 start size vol
    shift 4
    read -r start size < <(part_geom "$img" "$part")
    ((size % 2048 == 0)) || die "partition $part of $img is not whole MiB"
    vol=$work/${img%.img}.p$part.$kind
    "make_$kind" "$vol" $((size / 2048)) "$start" "$label" "$@"
    populate "${img%.img}" "$part" "$kind" "$vol"
    place_volume "$img" "$part" "$vol"
    rm -f "$vol"
    check_volume "$img" "$part" "$kind"
}

# NAME LABEL_ID: NTFS, FAT32 and ext4 primaries.
disk_mbr_basic() {
    local img=$1.img
    new_disk "$img" $((1 + 16 + 40 + 16))
    write_table "$img" <<EOF
label: dos
label-id: $2
start=2048, size=16MiB, type=7
size=40MiB, type=c
size=16MiB, type=83
EOF
    put_volume "$img" 1 ntfs NTFSVOL
    put_volume "$img" 2 fat32 FAT32VOL
    put_volume "$img" 3 ext4 ext4vol
}

# Same disk with no MBR at all: only the volumes are left to find.
disk_mbr_basic_nosector0() {
    cp mbr-basic.img mbr-basic-nosector0.img
    dd if=/dev/zero of=mbr-basic-nosector0.img bs=512 count=1 conv=notrunc status=none
}

# Extended partition holding a chain of logical volumes.
disk_mbr_logical() {
    local img=mbr-logical.img
    new_disk "$img" $((1 + 1 + 16 + 1 + 8 + 1 + 8))
    write_table "$img" <<EOF
label: dos
label-id: 0x5eed0002
start=2048, type=f
size=16MiB, type=6
size=8MiB, type=7
size=8MiB, type=83
EOF
    put_volume "$img" 5 fat16 FAT16VOL
    put_volume "$img" 6 exfat EXFATVOL
    put_volume "$img" 7 ext2 ext2vol
}

disk_gpt() {
    local img=gpt.img hfs=$work/gpt.p4.hfsplus hfs_mib guid=5EED0006-0000-4000-8000
    # xorriso decides the HFS+ size, so build it before sizing its partition.
    mkdir "$hfs.root"
    populate gpt 4 hfsplus "$hfs.root"
    make_hfsplus "$hfs" "$hfs.root" APPLEHFS
    hfs_mib=$(mib_ceil "$hfs")
    # 1 MiB lead-in and 1 MiB tail for the backup GPT.
    new_disk "$img" $((1 + 1 + 16 + 40 + hfs_mib + 4 + 1))
    write_table "$img" <<EOF
label: gpt
label-id: $guid-000000000000
first-lba: 34
start=2048, size=1MiB, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE, uuid=$guid-000000000001, name="Microsoft reserved partition"
size=16MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, uuid=$guid-000000000002, name="Basic data partition"
size=40MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, uuid=$guid-000000000003, name="fat32 data"
size=${hfs_mib}MiB, type=48465300-0000-11AA-AA11-00306543ECAC, uuid=$guid-000000000004, name="Apple HFS"
size=4MiB, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, uuid=$guid-000000000005, name="linux data"
EOF
    put_volume "$img" 2 ntfs NTFSVOL
    put_volume "$img" 3 fat32 FAT32VOL
    place_volume "$img" 4 "$hfs"
    check_volume "$img" 4 hfsplus
    put_volume "$img" 5 ext2 ext2vol
}

# One NTFS volume with 4 KiB clusters, filled through ntfs-3g by populate.
disk_ntfs_files() {
    local img=ntfs-files.img
    new_disk "$img" $((1 + 64))
    write_table "$img" <<EOF
label: dos
label-id: 0x5eed0007
start=2048, size=64MiB, type=7
EOF
    put_volume "$img" 1 ntfs NTFSFILES 4096
    check_ntfs_files "$img" "$out/expect/ntfs-files"
}

# One small NTFS volume with 512-byte clusters.
disk_ntfs_small() {
    local img=ntfs-small.img
    new_disk "$img" $((1 + 16))
    write_table "$img" <<EOF
label: dos
label-id: 0x5eed0008
start=2048, size=16MiB, type=7
EOF
    put_volume "$img" 1 ntfs NTFSSMALL 512
    fls -r -p -o 2048 "$img" >"$out/expect/ntfs-small.fls" || die "fls failed on $img"
    # grep reads to the end: with -q it can quit before istat's last write,
    # and the SIGPIPE counts as a failure under pipefail.
    istat -o 2048 "$img" "$(fls_addr "$out/expect/ntfs-small.fls" sparse.bin 0 | cut -d- -f1)" | grep 'Sparse' >/dev/null ||
        die "sparse.bin is not sparse"
}

# fls_addr FLS PATH DELETED: the address (record-type-id) that a `fls -r -p`
# listing gives PATH, among deleted entries if DELETED is 1, else live ones.
fls_addr() {
    awk -F '\t' -v path="$2" -v del="$3" '$2 == path {
        n = split($1, f, " ")
        if ((f[2] == "*") == (del == 1)) { a = f[n]; sub(/:$/, "", a); print a; exit }
    }' "$1"
}

# icat_is IMG ADDR SHA256 WHAT [START]: icat of ADDR, in the volume at START
# (default 2048), hashes to SHA256.
icat_is() {
    [[ $(icat -o "${5:-2048}" "$1" "$2" | sha256sum | cut -c1-64) == "$3" ]] || die "icat $2 ($4) differs from what was written"
}

# check_ntfs_files IMG EXP: The Sleuth Kit reads back what ntfs-3g wrote, and
# the entries meant to be special are: fragmented, resident, deleted.
check_ntfs_files() {
    local img=$1 exp=$2 sha size path addr runs
    fls -r -p -o 2048 "$img" >"$exp.fls" || die "fls failed on $img"
    while read -r sha size path; do
        case $path in many/f0000.txt | many/f2999.txt) ;; many/*) continue ;; esac
        addr=$(fls_addr "$exp.fls" "$path" 0)
        [[ -n $addr ]] || die "fls does not list $path"
        icat_is "$img" "$addr" "$sha" "$path"
    done <"$exp.files.sha256"
    (($(grep -c $'^r/r [0-9-]*:\tmany/f[0-9]*\.txt$' "$exp.fls") == 3000)) || die "fls does not list all of many/"
    # ntfs-3g leaves the runs of deleted files in their records.
    while read -r sha size path; do
        addr=$(fls_addr "$exp.fls" "${path%/}" 1)
        [[ -n $addr ]] || die "fls does not list $path as deleted"
        [[ $sha == - ]] || icat_is "$img" "$addr" "$sha" "deleted $path"
    done <"$exp.deleted"
    read -r sha size path <"$exp.ads"
    addr=$(fls_addr "$exp.fls" "$path" 0)
    [[ -n $addr ]] || die "fls does not list $path"
    icat_is "$img" "$addr" "$sha" "$path"
    addr=$(fls_addr "$exp.fls" resident.txt 0)
    [[ $(istat -o 2048 "$img" "${addr%%-*}") == *$'\nType: $DATA ('*$')   Name: N/A   Resident'* ]] ||
        die "resident.txt is not resident"
    addr=$(fls_addr "$exp.fls" fragmented.bin 0)
    runs=$(istat -r -o 2048 "$img" "${addr%%-*}" |
        awk '/^Type: \$DATA/ { d = 1; next } /^Type:/ { d = 0 } d && /Starting address/ { n++ } END { print n + 0 }')
    ((runs > 1)) || die "fragmented.bin is in one piece"
    say "ntfs-files: fragmented.bin is MFT record ${addr%%-*}, $runs data runs"
}

# One NTFS volume, mounted with compression, for compressed and sparse files,
# attribute lists and a recycle bin.
disk_ntfs_extra() {
    local img=ntfs-extra.img
    new_disk "$img" $((1 + 64))
    write_table "$img" <<EOF
label: dos
label-id: 0x5eed0009
start=2048, size=64MiB, type=7
EOF
    put_volume "$img" 1 ntfs NTFSEXTRA 4096
    check_ntfs_extra "$img" "$out/expect/ntfs-extra"
}

# compression_unit VOLUME_FILE PATH: log2 of the clusters per compression unit
# of PATH's $DATA, which istat does not show.
compression_unit() {
    ntfsinfo -F "$2" "$1" 2>/dev/null | awk '/^Dumping attribute \$DATA/ { d = 1 } d && /Compression unit:/ { print $3; exit }'
}

# data_runs IMG RECORD: the unnamed $DATA's runs as istat lists them, "START,
# LENGTH" a line, START X for a hole. istat lists a non-resident attribute
# list's runs too, under its own heading.
data_runs() {
    istat -r -o 2048 "$1" "$2" | awk '
        /^Type: \$DATA \([0-9-]*\)   Name: N\/A/ { d = 1; next }
        /^Type:/ { d = 0 }
        d && /Starting address/ { print $3, $5 }'
}

# unit_kinds IMG RECORD SIZE: "COMPRESSED RAW SPARSE", how many of the file's
# 16-cluster compression units are stored each way. A unit with all its
# clusters allocated is stored raw; one with none is a hole; one with only
# some holds compressed data.
unit_kinds() {
    data_runs "$1" "$2" | awk -v clusters=$((($3 + 4095) / 4096)) '
        {
            if ($1 != "X,") for (k = vcn; k < vcn + $2; k++) used[int(k / 16)]++
            vcn += $2
        }
        END {
            for (u = 0; u * 16 < clusters; u++) {
                len = clusters - u * 16; if (len > 16) len = 16
                if (used[u] + 0 == 0) s++; else if (used[u] == len) r++; else c++
            }
            print c + 0, r + 0, s + 0
        }'
}

# attr_list IMG RECORD: the attribute list's entries as "TYPE RECORD VCN".
attr_list() {
    istat -o 2048 "$1" "$2" | awk '$1 == "Type:" && $3 == "MFT" && $4 == "Entry:" { split($2, t, "-"); print t[1], $5, $7 }'
}

# check_ntfs_extra IMG EXP: The Sleuth Kit reads back what ntfs-3g wrote, and
# the entries meant to be special are: compressed, sparse, resident, spread
# over extension records. Writes EXP.fls and EXP.records.
check_ntfs_extra() {
    local img=$1 exp=$2 sha size path addr rec kinds c r s info entries ext runs
    fls -r -p -o 2048 "$img" >"$exp.fls" || die "fls failed on $img"
    while read -r sha size path; do
        case $path in
            attrlist/fill/f0000.bin | attrlist/fill/g0999.bin | attrlist/links/linked-29.bin) ;;
            attrlist/fill/* | attrlist/links/*) continue ;;
        esac
        addr=$(fls_addr "$exp.fls" "$path" 0)
        [[ -n $addr ]] || die "fls does not list $path"
        icat_is "$img" "$addr" "$sha" "$path"
    done <"$exp.files.sha256"
    : >"$exp.records"

    for path in Compressed/text.txt Compressed/random.bin Compressed/holes.bin Compressed/mixed.bin; do
        addr=$(fls_addr "$exp.fls" "$path" 0)
        rec=${addr%%-*}
        [[ $(istat -o 2048 "$img" "$rec") == *$'\nType: $DATA ('*$')   Name: N/A   Non-Resident, Compressed   '* ]] ||
            die "$path is not compressed"
        size=$(awk -v p="$path" '$3 == p { print $2 }' "$exp.files.sha256")
        kinds=$(unit_kinds "$img" "$rec" "$size")
        read -r c r s <<<"$kinds"
        case $path in
            */text.txt) ((c > 0 && r == 0)) ;;
            */random.bin) ((c == 0 && r > 0 && s == 0)) ;;
            */holes.bin) ((c > 0 && s > 0)) ;;
            */mixed.bin) ((c > 0 && r > 0)) ;;
        esac || die "$path: compression units (compressed raw sparse) are $kinds"
        say "ntfs-extra: $path is MFT record $rec; compression units: $c compressed, $r raw, $s sparse"
        printf '%s  %s\n' "$path" "$rec" >>"$exp.records"
    done
    addr=$(fls_addr "$exp.fls" Compressed/small.txt 0)
    [[ $(istat -o 2048 "$img" "${addr%%-*}") == *$'\nType: $DATA ('*$')   Name: N/A   Resident'* ]] ||
        die "Compressed/small.txt is not resident"
    printf '%s  %s\n' Compressed/small.txt "${addr%%-*}" >>"$exp.records"

    (($(grep -c $'^r/r [0-9-]*:\tattrlist/fill/[fg][0-9]*\.bin$' "$exp.fls") == 4000)) ||
        die "fls does not list all of attrlist/fill/"
    # ntfs-3g keeps every attribute list it makes non-resident, however short.
    for path in attrlist/fragmented.bin attrlist/linked.bin attrlist/fill; do
        addr=$(fls_addr "$exp.fls" "$path" 0)
        rec=${addr%%-*}
        info=$(istat -o 2048 "$img" "$rec")
        [[ $info == *$'\nType: $ATTRIBUTE_LIST (32-'*$')   Name: N/A   Non-Resident   '* ]] ||
            die "$path has no non-resident attribute list"
        printf '%s  %s\n' "$path" "$rec" >>"$exp.records"
        entries=$(attr_list "$img" "$rec")
        awk -v p="$path" -v base="$rec" '
            $1 == 128 && $2 != base { print p "+$DATA@" $3 "  " $2 }
            $1 == 160 && $2 != base { print p "+$INDEX_ALLOCATION@" $3 "  " $2 }
            $1 == 48 && $2 != base && !seen[$2]++ { print p "+$FILE_NAME  " $2 }' <<<"$entries" >"$work/ext"
        ext=$(grep -c '+\$DATA@\|+\$INDEX_ALLOCATION@' "$work/ext") || true
        case $path in
            # Base record holds the run list's start, extension records the rest.
            */fragmented.bin) grep -qx "128 $rec 0" <<<"$entries" && ((ext >= 2)) ;;
            # Every piece of $DATA is in an extension record.
            */linked.bin) ! grep -q "^128 $rec " <<<"$entries" && ((ext >= 1)) ;;
            # 4000 entries: the folder's index allocation outgrows its record too.
            */fill) grep -qx "160 $rec 0" <<<"$entries" && ((ext >= 1)) ;;
        esac || die "$path: its attributes are not spread as expected"
        runs=$(data_runs "$img" "$rec" | wc -l)
        ((runs == 0)) && runs='' || runs=", $runs \$DATA runs"
        say "ntfs-extra: $path is MFT record $rec$runs; extension records:" \
            "$(awk '{ sub(/^[^+]*[+]/, "", $1); printf "%s%s %s", sep, $1, $2; sep = ", " }' "$work/ext")"
        cat "$work/ext" >>"$exp.records"
        rm -f "$work/ext"
    done
}

# A FAT32 and a FAT16 volume filled through mtools, with the OEM name mkfs.vfat
# writes; the FAT16 one has no label. FAT32 needs at least 65525 clusters, so
# with 4 KiB clusters the volume takes 260 MiB.
disk_fat_files() {
    local img=fat-files.img fat_oem=mkfs.fat exp=$out/expect/fat-files
    new_disk "$img" $((1 + 260 + 32))
    write_table "$img" <<EOF
label: dos
label-id: 0x5eed000a
start=2048, size=260MiB, type=c
size=32MiB, type=6
EOF
    put_volume "$img" 1 fat32 FAT32FILES 8
    put_volume "$img" 2 fat16 '' 4
    check_fat_files "$img" 1 "$exp.p1" "$work/fat-files.p1.src"
    check_fat_files "$img" 2 "$exp.p2" "$work/fat-files.p2.src"
    grep -q $'^r/r [0-9]*:\tFAT32FILES  (Volume Label Entry)$' "$exp.p1.fls" || die "fls lists no label on the FAT32 volume"
    ! grep -q 'Volume Label Entry' "$exp.p2.fls" || die "fls lists a label on the FAT16 volume"
}

# One exFAT volume with 4 KiB clusters, filled through exfat-fuse by populate.
disk_exfat_files() {
    local img=exfat-files.img
    new_disk "$img" $((1 + 64))
    write_table "$img" <<EOF
label: dos
label-id: 0x5eed000b
start=2048, size=64MiB, type=7
EOF
    put_volume "$img" 1 exfat EXFATFILES 4K
    check_exfat_files "$img" "$out/expect/exfat-files"
}

# Files for signature carving on one FAT16 volume with 512-byte clusters.
disk_carve_files() {
    local img=carve-files.img
    new_disk "$img" $((1 + 16))
    write_table "$img" <<EOF
label: dos
label-id: 0x5eed0010
start=2048, size=16MiB, type=6
EOF
    put_volume "$img" 1 fat16 CARVED 1
    check_carve_files "$img" "$out/expect/carve-files" "$work/carve-files.src"
}

# layout_get LAYOUT PATH KEY: the value of KEY in PATH's .layout line.
layout_get() {
    awk -F '\t' -v path="$2" -v key="$3" '$1 == path {
        n = split($2, kv, " ")
        for (i = 1; i <= n; i++) if (index(kv[i], key "=") == 1) { print substr(kv[i], length(key) + 2); exit }
    }' "$1"
}

# layout_is LAYOUT PATH KEY VALUE: dies unless PATH's KEY is VALUE.
layout_is() {
    local got
    got=$(layout_get "$1" "$2" "$3")
    [[ $got == "$4" ]] || die "${1##*/}: $2 has $3=$got, not $4"
}

# fls_live IMG START SHA256_LIST: "SHA256<TAB>ADDRESS<TAB>PATH<TAB>MTIME" for
# each line of SHA256_LIST, from one `fls -l`; fails unless fls lists exactly
# those live regular files (hard links under each name), none of them under
# $OrphanFiles, and but for the metadata files TSK shows in the root (HFS+'s
# special files, exFAT's label entry, allocation bitmap and up-case table).
# Without ext's filetype feature fls types names "-".
fls_live() {
    fls -r -p -l -o "$2" "$1" | awk -F '\t' -v list="$3" '
        $1 ~ /^[r-]\/r [0-9]+:$/ && $2 !~ /^\$OrphanFiles\// && $2 !~ / \(Volume Label Entry\)$/ &&
        $2 !~ /^\$(ExtentsFile|CatalogFile|BadBlockFile|AllocationFile|StartupFile|AttributesFile|ALLOC_BITMAP|UPCASE_TABLE)$/ {
            a = $1; sub(/^[r-]\/r /, "", a); sub(/:$/, "", a); sub(/ \(UTC\)$/, "", $3)
            addr[$2] = a; mtime[$2] = $3
        }
        END {
            while ((getline line < list) > 0) {
                sha = substr(line, 1, 64); path = substr(line, 67); sub(/^[0-9]+  /, "", path)
                if (!(path in addr)) { print "fls does not list " path > "/dev/stderr"; bad = 1; continue }
                print sha "\t" addr[path] "\t" path "\t" mtime[path]
                delete addr[path]
            }
            for (p in addr) { print "fls lists the live file " p > "/dev/stderr"; bad = 1 }
            exit bad
        }'
}

# check_ext_files IMG PART EXP: The Sleuth Kit reads back what was written:
# live files, times, deleted entries as the .layout says they were deleted.
# Writes EXP.fls. fls shows an entry whose name the kernel wiped only as
# $OrphanFiles/OrphanFile-INODE.
check_ext_files() {
    local img=$1 part=$2 exp=$3 start size sha addr path mtime how ino info
    read -r start size < <(part_geom "$img" "$part")
    fls -r -p -o "$start" "$img" >"$exp.fls" || die "fls failed on partition $part of $img"
    fls_live "$img" "$start" "$exp.files.sha256" >"$work/ext-live" ||
        die "the live files fls lists on partition $part are not those of files.sha256"
    while IFS=$'\t' read -r sha addr path mtime; do
        case $path in many/f0000.txt | many/f2999.txt | bigdir/*-000.txt | bigdir/*-599.txt) ;; many/* | bigdir/*) continue ;; esac
        if [[ $(icat -o "$start" "$img" "$addr" 2>/dev/null | sha256sum | cut -c1-64) != "$sha" ]]; then
            # TSK 4.11 gives up on this extent tree (fs_attr_add_run: "No filler entry").
            [[ $part:$path == 3:holes.bin ]] || die "icat $addr ($path) on partition $part differs from what was written"
            say "ext-files p$part: icat cannot read $path: $(icat -o "$start" "$img" "$addr" 2>/dev/null | wc -c) bytes"
        fi
    done <"$work/ext-live"
    cut -f 3,4 "$work/ext-live" | cmp -s - "$exp.mtimes" || die "fls times on partition $part are not those of mtimes"
    rm -f "$work/ext-live"
    while read -r sha size path; do
        path=${path%/}
        addr=$(fls_addr "$exp.fls" "$path" 1)
        [[ -n $addr ]] || die "fls does not list $path as deleted on partition $part"
        how=$(layout_get "$exp.layout" "$path" deleted)
        [[ $(layout_get "$exp.layout" "$path" inode) == "$addr" ]] || die "$path: fls and the layout disagree on its inode"
        info=$(istat -o "$start" "$img" "$addr")
        [[ $info == *$'\nNot Allocated\n'* ]] || die "deleted $path is allocated"
        case $how in
            kept) [[ $sha == - ]] || icat_is "$img" "$addr" "$sha" "deleted $path" "$start" ;;
            cleared) [[ $info == *$'\nsize: 0\n'* ]] || die "deleted $path keeps its size" ;;
            *) die "$path: deleted=$how in the layout" ;;
        esac
    done <"$exp.deleted"
    # Wiped names: only the inode is left.
    while IFS=$'\t' read -r path info; do
        ino=$(layout_get "$exp.layout" "$path" inode)
        [[ -z $(fls_addr "$exp.fls" "$path" 1) ]] || die "fls still lists the wiped name $path"
        awk -F '\t' -v ino="$ino" '$1 ~ /^-\/[rd] \* / && $2 == "$OrphanFiles/OrphanFile-" ino { found = 1 } END { exit !found }' \
            "$exp.fls" || die "fls lists no orphan inode $ino ($path)"
    done < <(grep ' deleted=wiped' "$exp.layout")
}

# check_ext_layout EXP_PREFIX: the special entries are what they are meant to be.
check_ext_layout() {
    local p1=$1.p1.layout p2=$1.p2.layout p3=$1.p3.layout p4=$1.p4.layout last
    layout_is "$p1" / block_size 1024
    layout_is "$p1" indirect/direct.txt levels direct
    layout_is "$p1" indirect/single.bin levels direct,single
    layout_is "$p1" indirect/double.bin levels direct,single,double
    layout_is "$p1" indirect/triple.bin levels direct,single,double,triple
    layout_is "$p1" bigdir htree no
    (($(layout_get "$p1" bigdir size) > 12 * 1024)) || die "bigdir fits the direct blocks"
    layout_is "$p1" links/readme link fast
    layout_is "$p1" links/far link slow
    layout_is "$p1" gone-indirect.bin levels direct,single,double
    layout_is "$p2" / block_size 4096
    layout_is "$p2" indirect.bin levels direct,single
    layout_is "$p2" sparse.bin levels direct,single,double
    layout_is "$p2" archive.bin levels none
    layout_is "$p3" / desc_size 64
    [[ $(layout_get "$p3" / features) == *extent*64bit*flex_bg* ]] || die "ext4 volume lacks a default feature"
    last=$(($(layout_get "$p3" / groups) - 1))
    ((last >= 2)) || die "the ext4 volume has only $((last + 1)) groups"
    (($(layout_get "$p3" / last_group_blocks) < $(layout_get "$p3" / blocks_per_group))) || die "the last ext4 group is whole"
    (($(layout_get "$p3" fragmented.bin depth) >= 1 && $(layout_get "$p3" fragmented.bin extents) > 4)) ||
        die "fragmented.bin is not fragmented enough"
    layout_is "$p3" sparse.bin depth 0
    layout_is "$p3" sparse.bin extents 4
    layout_is "$p3" holes.bin depth 2
    layout_is "$p3" holes.bin extents 2000
    [[ -n $(layout_get "$p3" prealloc.bin unwritten) ]] || die "prealloc.bin has no unwritten extents"
    layout_is "$p3" many htree yes
    layout_is "$p3" many child_groups "$(seq -s, 0 "$last")"
    layout_is "$p3" last-group group "$last"
    layout_is "$p3" last-group/notes.txt group "$last"
    layout_is "$p3" last-group/data.bin group "$last"
    layout_is "$p3" links/readme-link link fast
    layout_is "$p3" links/far-link link slow
    layout_is "$p3" gone-holes.bin depth 1
    layout_is "$p3" Docs/notes-2023.txt extents 0
    layout_is "$p3" scratch.txt extents 0
    [[ $(layout_get "$p4" / features) != *filetype* ]] || die "the p4 volume has the filetype feature"
}

# ext2 (1 KiB blocks), ext3, ext4 (default features, three groups) and ext2
# without the filetype feature, one MBR primary each.
disk_ext_files() {
    local img=ext-files.img exp=$out/expect/ext-files src=$work/ext-files uuid=5eed000e-0000-4000-8000 part
    new_disk "$img" $((1 + 32 + 16 + 320 + 8))
    write_table "$img" <<EOF2
label: dos
label-id: 0x5eed000e
start=2048, size=32MiB, type=83
size=16MiB, type=83
size=320MiB, type=83
size=8MiB, type=83
EOF2
    fill_ext2_src "$src.p1.src" "$exp.p1"
    put_volume "$img" 1 ext2 EXT2FILES -b 1024 -U "$uuid-000000000001" -E "hash_seed=$uuid-0000000000a1" -d "$src.p1.src"
    put_volume "$img" 2 ext3 EXT3FILES -b 4096 -U "$uuid-000000000002" -E "hash_seed=$uuid-0000000000a2,lazy_itable_init=0,lazy_journal_init=0"
    # 4128 inodes: 1376 a group, so the 3000 of many/ spread over all three.
    put_volume "$img" 3 ext4 EXT4FILES -b 4096 -N 4096 -U "$uuid-000000000003" \
        -E "hash_seed=$uuid-0000000000a3,lazy_itable_init=0,lazy_journal_init=0"
    fill_ext2_nft_src "$src.p4.src" "$exp.p4"
    put_volume "$img" 4 ext2 EXT2NOFT -b 1024 -O ^filetype -U "$uuid-000000000004" -E "hash_seed=$uuid-0000000000a4" -d "$src.p4.src"
    rm -rf "$src.p1.src" "$src.p4.src"
    check_ext_layout "$exp"
    for part in 1 2 3 4; do check_ext_files "$img" "$part" "$exp.p$part"; done
    (($(grep -c $'^r/r [0-9]*:\tmany/f[0-9]*\\.txt$' "$exp.p3.fls") == 3000)) || die "fls does not list all of many/"
    (($(grep -c $'^r/r [0-9]*:\tbigdir/' "$exp.p1.fls") == 600)) || die "fls does not list all of bigdir/"
}

# Table-only disks: partitions are left unformatted.

# Slot 2 left empty between two primaries.
disk_mbr_gap() {
    new_disk mbr-gap.img 9
    write_table mbr-gap.img <<EOF
label: dos
label-id: 0x5eed0003
mbr-gap.img1 : start=2048, size=4MiB, type=7
mbr-gap.img3 : start=10240, size=4MiB, type=c
EOF
}

# Odd-sized primary, extended in slot 2, and a primary after the extended one.
disk_mbr_mixed() {
    new_disk mbr-mixed.img 16
    write_table mbr-mixed.img <<EOF
label: dos
label-id: 0x5eed0004
mbr-mixed.img1 : start=2048, size=2047, type=7
mbr-mixed.img2 : start=4096, size=20480, type=f
mbr-mixed.img5 : start=6144, size=4MiB, type=6
mbr-mixed.img6 : start=16384, size=4MiB, type=83
mbr-mixed.img3 : start=24576, size=4MiB, type=c
EOF
}

# libfdisk stops at partition number 60, so the chain holds 56 logicals
# (numbers 5..60). Each takes 2 MiB: its EBR, then the 1 MiB-aligned volume.
readonly CHAIN_LOGICALS=56
disk_mbr_chain60() {
    local i
    new_disk mbr-chain60.img $((1 + 2 * CHAIN_LOGICALS))
    {
        printf 'label: dos\nlabel-id: 0x5eed0005\nstart=2048, type=f\n'
        for ((i = 0; i < CHAIN_LOGICALS; i++)); do printf 'size=1MiB, type=83\n'; done
    } | write_table mbr-chain60.img
    part_geom mbr-chain60.img $((4 + CHAIN_LOGICALS)) >/dev/null
}

# --- outputs --------------------------------------------------------------

to_vhd() { # RAW VHD SUBFORMAT
    local want got
    qemu-img convert -q -f raw -O vpc -o "subformat=$3,force_size=on" "$1" "$2"
    want=$(stat -c %s "$1")
    got=$(qemu-img info -f vpc --output=json "$2" | sed -n 's/.*"virtual-size": *\([0-9]*\).*/\1/p')
    [[ $got == "$want" ]] || die "$2: virtual size $got, raw disk is $want"
    qemu-img compare -q -f raw -F vpc "$1" "$2" || die "$2 differs from $1"
}

pack() { # FILE DEST.xz
    xz -9 -T1 -c "$1" >"$2"
    xz -dc "$2" | cmp -s - "$1" || die "$2 does not decompress to $1"
}

dump_expect() { # NAME
    sfdisk -d "$1.img" >"$out/expect/$1.sfdisk" 2>/dev/null || rm -f "$out/expect/$1.sfdisk"
    mmls "$1.img" >"$out/expect/$1.mmls" 2>/dev/null || rm -f "$out/expect/$1.mmls"
}

ship() { # NAME FORM... (dynamic, fixed, raw)
    local name=$1 form
    shift
    dump_expect "$name"
    for form; do
        case $form in
            dynamic) to_vhd "$name.img" "$name.vhd" dynamic; pack "$name.vhd" "$out/images/$name.vhd.xz" ;;
            fixed) to_vhd "$name.img" "$name-fixed.vhd" fixed; pack "$name-fixed.vhd" "$out/images/$name-fixed.vhd.xz" ;;
            raw) pack "$name.img" "$out/images/$name.img.xz" ;;
        esac
        rm -f "$name.vhd" "$name-fixed.vhd"
    done
}

# With disk names as arguments, only those disks are built, and only their
# images and expect files are replaced.
only=" $* "
wanted() { [[ $only == "  " || $only == *" $1 "* ]]; }

say "building disks in $work"
if wanted mbr-basic || wanted mbr-basic-nosector0; then disk_mbr_basic mbr-basic 0x5eed0001; fi
if wanted mbr-basic-nosector0; then disk_mbr_basic_nosector0; fi
if wanted mbr-logical; then disk_mbr_logical; fi
if wanted gpt; then disk_gpt; fi
if wanted mbr-gap; then disk_mbr_gap; fi
if wanted mbr-mixed; then disk_mbr_mixed; fi
if wanted mbr-chain60; then disk_mbr_chain60; fi
if wanted ntfs-files; then disk_ntfs_files; fi
if wanted ntfs-small; then disk_ntfs_small; fi
if wanted ntfs-extra; then disk_ntfs_extra; fi
if wanted fat-files; then disk_fat_files; fi
if wanted exfat-files; then disk_exfat_files; fi
if wanted ext-files; then disk_ext_files; fi
if wanted hfs-files; then disk_hfs_files; fi
if wanted carve-files; then disk_carve_files; fi
if wanted demo; then disk_mbr_basic demo 0x5eed000d; fi

say "writing images"
if wanted mbr-basic; then ship mbr-basic dynamic fixed; fi
if wanted mbr-basic-nosector0; then ship mbr-basic-nosector0 dynamic; fi
if wanted mbr-logical; then ship mbr-logical dynamic fixed; fi
if wanted gpt; then ship gpt dynamic fixed; fi
if wanted mbr-gap; then ship mbr-gap raw; fi
if wanted mbr-mixed; then ship mbr-mixed raw; fi
if wanted mbr-chain60; then ship mbr-chain60 raw; fi
if wanted ntfs-files; then ship ntfs-files dynamic; fi
if wanted ntfs-small; then ship ntfs-small dynamic; fi
if wanted ntfs-extra; then ship ntfs-extra dynamic; fi
if wanted fat-files; then ship fat-files dynamic; fi
if wanted exfat-files; then ship exfat-files dynamic; fi
if wanted ext-files; then ship ext-files dynamic; fi
if wanted hfs-files; then ship hfs-files dynamic; fi
if wanted carve-files; then ship carve-files dynamic; fi
if wanted demo; then
    to_vhd demo.img demo.vhd dynamic
    pack demo.vhd "$out/demo/demo.vhd.xz"
fi

if [[ $only == "  " ]]; then
    # images/ and expect/ hold nothing but generated files.
    rm -rf "$here/images" "$here/expect"
    mv "$out/images" "$out/expect" "$here/"
else
    for name in $only; do
        rm -f "$here/images/$name.vhd.xz" "$here/images/$name-fixed.vhd.xz" "$here/images/$name.img.xz" \
            "$here/expect/$name".*
    done
    find "$out/images" -type f -exec mv -t "$here/images" {} +
    find "$out/expect" -type f -exec mv -t "$here/expect" {} +
fi
if [[ -f $out/demo/demo.vhd.xz ]]; then
    mkdir -p "$root/demo"
    mv "$out/demo/demo.vhd.xz" "$root/demo/demo.vhd.xz"
fi
# The VDI, VMDK and differencing-VHD copies of mbr-logical follow its new image.
if wanted mbr-logical; then "$here/make-container-fixtures.sh"; fi
say "done"
