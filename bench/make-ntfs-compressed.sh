#!/usr/bin/env bash
# Makes (once, in $BENCH_DIR, default /tmp/quillon-bench) a disk whose NTFS volume
# holds the same 200 MiB file twice, once stored plainly and once NTFS-compressed,
# for timing how much decompression costs a recovery:
#
#   ntfs-compressed.vhd     dynamic VHD: MBR, NTFS (4 KiB clusters) at sector 2048
#   ntfs-compressed.sha256  SHA-256 of the file
#
# The compressed copy has about 4000 runs (a compressed unit takes two), so its
# run list goes on in extension records under a non-resident $ATTRIBUTE_LIST;
# the plain copy is one run.
#
# Prints the VHD's path, then the two paths inside the volume, one a line. The
# volume is filled through an ntfs-3g mount, so this needs root (or access to
# /dev/fuse) the first time.
set -euo pipefail

dir=${BENCH_DIR:-/tmp/quillon-bench}
vhd=$dir/ntfs-compressed.vhd
sum=$dir/ntfs-compressed.sha256
readonly PLAIN=plain/big.bin COMPRESSED=compressed/big.bin
readonly BLOCKS=3200 # 64 KiB blocks: 200 MiB

say() { printf '%s\n' "$*" >&2; }
die() { say "make-ntfs-compressed: $*"; exit 1; }

if [[ ! -f $vhd || ! -f $sum ]]; then
    for tool in mkntfs ntfs-3g fusermount mountpoint sfdisk qemu-img fsstat openssl perl; do
        command -v "$tool" >/dev/null || die "missing tool: $tool"
    done
    # ntfs-3g sets the compressed attribute through an xattr.
    command -v setfattr >/dev/null || die "missing tool: setfattr (apt-get install attr)"
    mkdir -p "$dir"
    work=$(mktemp -d "$dir/ntfs-compressed.XXXXXX")
    mnt=$work/mnt
    pid=
    cleanup() {
        if mountpoint -q "$mnt" 2>/dev/null; then
            fusermount -u "$mnt" || true
            [[ -z $pid ]] || wait "$pid" || true
        fi
        rm -rf "$work"
    }
    trap cleanup EXIT
    SECONDS=0

    # Content: 64 KiB blocks, three in eight of them noise that LZNT1 cannot
    # shrink (stored raw), the rest numbered text lines (about 5:1), so the
    # compressed copy takes about half the clusters and has both kinds of unit.
    # The noise is an AES-CTR keystream, so every build writes the same bytes.
    head -c $((BLOCKS * 3 / 8 * 65536)) /dev/zero |
        openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 00000000000000000000000000000000 |
        perl -e '
            binmode(STDIN); binmode(STDOUT);
            my ($text, $line) = ("", 0);
            for my $i (0 .. $ARGV[0] - 1) {
                if ($i % 8 == 1 || $i % 8 == 4 || $i % 8 == 6) {
                    read(STDIN, my $noise, 65536) == 65536 or die "short noise\n";
                    print $noise;
                    next;
                }
                $text .= sprintf("bench text line %09d, nothing to see here\n", $line++) while length($text) < 65536;
                print substr($text, 0, 65536, "");
            }' "$BLOCKS" >"$work/big.bin"
    (($(stat -c %s "$work/big.bin") == BLOCKS * 65536)) || die "content came out the wrong size"
    (cd "$work" && sha256sum big.bin | cut -c1-64) >"$work/sha256"

    truncate -s 1G "$work/vol"
    mkntfs -F -Q -q -c 4096 -s 512 -p 2048 -H 255 -S 63 -L NTFSCOMP "$work/vol" >/dev/null 2>&1 ||
        die "mkntfs failed"

    # Foreground ntfs-3g, so that waiting for it after fusermount means the
    # volume file is complete. Without the compression option it would store
    # files in a compressed folder plainly.
    mkdir "$mnt"
    ntfs-3g -o no_detach,compression "$work/vol" "$mnt" >"$work/ntfs-3g.log" 2>&1 &
    pid=$!
    for ((i = 0; i < 100; i++)); do
        mountpoint -q "$mnt" && break
        sleep 0.1
    done
    mountpoint -q "$mnt" || { cat "$work/ntfs-3g.log" >&2; die "ntfs-3g did not mount the volume"; }
    mkdir "$mnt/plain" "$mnt/compressed"
    setfattr -n system.ntfs_attrib_be -v 0x00000800 "$mnt/compressed"
    dd if="$work/big.bin" of="$mnt/$PLAIN" bs=64K status=none
    dd if="$work/big.bin" of="$mnt/$COMPRESSED" bs=64K status=none
    cmp -s "$work/big.bin" "$mnt/$COMPRESSED" || die "$COMPRESSED reads back wrong"
    compressed_kib=$(du -k "$mnt/$COMPRESSED" | cut -f1)
    fusermount -u "$mnt"
    wait "$pid" || { cat "$work/ntfs-3g.log" >&2; die "ntfs-3g failed"; }
    pid=
    rm -f "$work/big.bin"

    truncate -s 1025M "$work/disk.raw"
    printf 'label: dos\nlabel-id: 0x5eed0101\nstart=2048, type=7\n' |
        sfdisk -q --no-reread --no-tell-kernel "$work/disk.raw" >/dev/null
    dd if="$work/vol" of="$work/disk.raw" bs=1M seek=1 conv=notrunc,sparse status=none
    rm -f "$work/vol"
    [[ $(fsstat -o 2048 "$work/disk.raw") == *$'\nFile System Type: NTFS\n'* ]] || die "fsstat does not see NTFS"
    qemu-img convert -q -f raw -O vpc -o subformat=dynamic,force_size=on "$work/disk.raw" "$work/disk.vhd"
    mv "$work/disk.vhd" "$vhd"
    mv "$work/sha256" "$sum"
    say "make-ntfs-compressed: built in ${SECONDS} s; $COMPRESSED takes $((compressed_kib / 1024)) MiB on the volume"
fi

printf '%s\n%s\n%s\n' "$vhd" "$PLAIN" "$COMPRESSED"
