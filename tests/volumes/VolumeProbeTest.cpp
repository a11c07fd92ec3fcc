// The structure tests on the first sectors of volumes the real formatters made, and
// on copies with one field made implausible.
#include "volumes/VolumeProbe.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/FixtureImage.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first kProbeBytes of a volume at `sector` of a fixture disk.
Bytes volumeStart(const std::string& image, std::int64_t sector = 0) {
    // The start sector and the count are both in 512-byte units, so this reads kProbeBytes / 512
    // whole sectors beginning at `sector` of the fixture disk.
    return test::fileSectors(test::qemuRawDisk(image), sector, kProbeBytes / 512);
}

// Hands probeVolume a view over every byte of the buffer, so a test can patch a buffer in place
// and probe it again.
ProbedVolume probe(const Bytes& bytes) { return probeVolume(ByteView(bytes.data(), bytes.size())); }

// Little-endian: the low byte goes first, so 384 (0x0180) writes 0x80 at `at` and 0x01 after it.
// The indexing is unchecked, so `at + 1` must lie inside the buffer.
void putLe16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = value & 0xFF;
    bytes[at + 1] = value >> 8;
}
// Least significant byte first: 5000000 (0x004C4B40) writes 0x40, 0x4B, 0x4C, 0x00 at `at` through
// `at + 3`.
void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (value >> (8 * i)) & 0xFF;
}
// Most significant byte first, as the HFS+ cases need: 256 writes 0x00, 0x00, 0x01, 0x00.
void putBe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (value >> (8 * (3 - i))) & 0xFF;
}

// Each case pairs a fixture and a start sector with the kind and sector count the probe must
// report there.
TEST(VolumeProbe, EveryKindTheFormattersMake) {
    struct Case {
        const char* image;
        std::int64_t sector;
        VolumeKind kind;
        std::uint64_t sectors;
    };
    // The fat-sizes cases take their start sectors and expected counts from this list; entry 1 is
    // not probed.
    const auto sizes = test::expectedPartitions("fat-sizes");
    const Case cases[] = {
        {"bare-ntfs.img", 0, VolumeKind::NTFS, 16383},  // the last sector holds the backup boot sector
        {"bare-fat12.img", 0, VolumeKind::FAT12, 2880},
        {"bare-fat16.img", 0, VolumeKind::FAT16, 32768},
        {"bare-fat32.img", 0, VolumeKind::FAT32, 69632},
        {"bare-exfat.img", 0, VolumeKind::exFAT, 16384},
        {"bare-ext2.img", 0, VolumeKind::Ext, 16384},
        {"bare-ext3.img", 0, VolumeKind::Ext, 16384},
        {"bare-ext4.img", 0, VolumeKind::Ext, 16384},
        {"bare-hfsplus.img", 0, VolumeKind::HFSPlus, 2420},  // the ISO xorriso wrote goes on after it
        {"fat-sizes.img", sizes[0].start, VolumeKind::FAT16, static_cast<std::uint64_t>(sizes[0].size)},
        {"fat-sizes.img", sizes[2].start, VolumeKind::FAT16, static_cast<std::uint64_t>(sizes[2].size)},
        {"fat-sizes.img", sizes[3].start, VolumeKind::FAT32, static_cast<std::uint64_t>(sizes[3].size)},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(std::string(one.image) + " at " + std::to_string(one.sector));
        const ProbedVolume found = probe(volumeStart(one.image, one.sector));
        // EXPECT rather than ASSERT, so one wrong case still lets the remaining cases run.
        EXPECT_EQ(found.kind, one.kind);
        EXPECT_EQ(found.sectors, one.sectors);
    }
    EXPECT_FALSE(probe(volumeStart("mbr-basic.vhd")).found()) << "an MBR is no volume";
}

// One field out of its plausible range and the volume is no longer one.
TEST(VolumeProbe, ImplausibleFieldsAreNoVolume) {
    using Patch = std::function<void(Bytes&)>;
    struct Case {
        const char* what;
        const char* image;
        Patch patch;
    };
    // The FAT cases overwrite boot-sector fields at the offsets their labels name. The ext and
    // HFS+ cases write at 1024 bytes in and beyond.
    const Case cases[] = {
        {"no jump", "bare-fat16.img", [](Bytes& b) { b[0] = 0x00; }},
        {"bytes per sector 384", "bare-fat16.img", [](Bytes& b) { putLe16(b, 11, 384); }},
        {"bytes per sector 8192", "bare-fat16.img", [](Bytes& b) { putLe16(b, 11, 8192); }},
        {"3 sectors per cluster", "bare-fat16.img", [](Bytes& b) { b[13] = 3; }},
        {"no reserved sector", "bare-fat16.img", [](Bytes& b) { putLe16(b, 14, 0); }},
        {"no FAT", "bare-fat16.img", [](Bytes& b) { b[16] = 0; }},
        {"media byte", "bare-fat16.img", [](Bytes& b) { b[21] = 0x12; }},
        {"FAT too small for the clusters", "bare-fat16.img", [](Bytes& b) { putLe16(b, 22, 2); }},
        {"FATs larger than the volume", "bare-fat16.img", [](Bytes& b) { putLe16(b, 22, 40000); }},
        {"no total", "bare-fat16.img", [](Bytes& b) { putLe16(b, 19, 0); }},
        {"too many clusters for a 16-bit FAT", "bare-fat16.img", [](Bytes& b) { putLe16(b, 19, 0); putLe32(b, 32, 5000000); }},
        {"FAT32 with a root folder", "bare-fat32.img", [](Bytes& b) { putLe16(b, 17, 512); }},
        {"NTFS of 4 KiB sectors", "bare-ntfs.img", [](Bytes& b) { putLe16(b, 11, 4096); }},
        {"exFAT of 256-byte sectors", "bare-exfat.img", [](Bytes& b) { b[108] = 8; }},
        {"exFAT of no length", "bare-exfat.img", [](Bytes& b) { putLe32(b, 72, 0); putLe32(b, 76, 0); }},
        {"HFS+ blocks of 256 bytes", "bare-hfsplus.img", [](Bytes& b) { putBe32(b, 1024 + 40, 256); }},
        {"HFS+ with more free blocks than blocks", "bare-hfsplus.img", [](Bytes& b) { putBe32(b, 1024 + 48, 1u << 31); }},
        {"HFS+ of no blocks", "bare-hfsplus.img", [](Bytes& b) { putBe32(b, 1024 + 44, 0); }},
        {"HFS+ version 6", "bare-hfsplus.img", [](Bytes& b) { b[1024 + 3] = 6; }},
        {"ext blocks of 128 KiB", "bare-ext4.img", [](Bytes& b) { putLe32(b, 1024 + 24, 7); }},
        {"ext backup superblock", "bare-ext4.img", [](Bytes& b) { putLe16(b, 1024 + 90, 1); }},
        {"ext of no inodes", "bare-ext2.img", [](Bytes& b) { putLe32(b, 1024, 0); }},
        {"ext magic", "bare-ext3.img", [](Bytes& b) { b[1024 + 56] = 0x54; }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        // A fresh copy for each case keeps one patch from leaking into the next.
        Bytes bytes = volumeStart(one.image);
        // Confirms the unpatched bytes probe as a volume, so a failure below comes from the patch
        // and not from a bad fixture.
        ASSERT_TRUE(probe(bytes).found());
        one.patch(bytes);
        EXPECT_FALSE(probe(bytes).found());
    }
    const Bytes whole = volumeStart("bare-ext4.img");
    // The ext cases touch fields as far as 1024 + 90 = 1114, so a 1100-byte view ends before some
    // of them. The probe must check the view's length instead of reading past it.
    EXPECT_FALSE(probeVolume(ByteView(whole.data(), 1100)).found()) << "a superblock cut short";
}

// The kind follows the cluster count, whatever the formatter meant.
TEST(VolumeProbe, KindFromTheClusterCount) {
    // Only the total-sector field changes, while the FATs as formatted stay as written, so the
    // reported kind depends on the count alone.
    Bytes bytes = volumeStart("bare-fat16.img");
    putLe16(bytes, 19, 8000);  // 8000 sectors of 4 in a cluster: under 4085 clusters
    EXPECT_EQ(probe(bytes).kind, VolumeKind::FAT12);
    // The reported size follows the patched total, not the fixture's real length.
    EXPECT_EQ(probe(bytes).sectors, 8000u);
}

}  // namespace
}  // namespace quillon
