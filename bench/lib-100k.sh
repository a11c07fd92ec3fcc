# Shared by the make-*-100k.sh benchmark disks; sourced, not run.

readonly SETS=10 DIRS_PER_SET=10 FILES_PER_DIR=1000

# write_100k_tree ROOT: 100,000 small files in 100 folders (set*/dir*/file*.txt).
write_100k_tree() {
    local root=$1 s d f folder name
    for ((s = 0; s < SETS; s++)); do
        for ((d = 0; d < DIRS_PER_SET; d++)); do
            folder=$root/set$s/dir$s$d
            mkdir -p "$folder"
            for ((f = 0; f < FILES_PER_DIR; f++)); do
                printf -v name 'file%04d.txt' "$f"
                printf 'set %d dir %d file %d\n' "$s" "$d" "$f" >"$folder/$name"
            done
        done
    done
}

# publish_disk DISK_RAW RAW VHD: the finished raw disk as a dynamic VHD for quillon
# and as a raw image for the peer, moved into place only once both exist.
publish_disk() {
    local disk=$1 raw=$2 vhd=$3
    qemu-img convert -q -f raw -O vpc -o subformat=dynamic,force_size=on "$disk" "$disk.vhd"
    mv "$disk" "$raw"
    mv "$disk.vhd" "$vhd"
}
