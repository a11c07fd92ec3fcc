// Volumes whose headers claim 2^40 of everything (or the most their fields hold):
// records, clusters, blocks, groups, nodes, sizes. Every engine lists, searches and
// saves them in each of its modes within a gibibyte and in bounded time.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/FixtureImage.h"
#include "support/TempDisk.h"

namespace quillon::test {
namespace {

constexpr std::uint64_t kHuge = std::uint64_t{1} << 40;
constexpr std::int64_t kGibibyteKiB = 1 << 20;
constexpr int kTimeLimitSeconds = 120;

using Bytes = std::vector<std::uint8_t>;

void putLe(Bytes& bytes, std::size_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}
void putBe(Bytes& bytes, std::size_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.at(offset + width - 1 - i) = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t le(const Bytes& bytes, std::size_t offset, int width) {
    std::uint64_t value = 0;
    for (int i = width; i-- > 0;) value = value << 8 | bytes.at(offset + i);
    return value;
}
std::uint64_t be(const Bytes& bytes, std::size_t offset, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes.at(offset + i);
    return value;
}

// NTFS: the volume, $MFT's $DATA (its one run and its sizes) and every record's
// $FILE_NAME sizes claim 2^40.
void hugeNtfs(Bytes& v) {
    putLe(v, 0x28, kHuge, 8);
    const std::size_t mft = le(v, 0x30, 8) * v[0x0D] * le(v, 0x0B, 2);
    for (std::size_t record = mft; record + 1024 <= v.size(); record += 1024) {
        if (le(v, record, 4) != 0x454C4946) continue;  // "FILE"
        for (std::size_t at = record + le(v, record + 0x14, 2); at + 8 < record + 1024;) {
            const auto type = static_cast<std::uint32_t>(le(v, at, 4));
            const std::size_t length = le(v, at + 4, 4);
            if (type == 0xFFFFFFFF || length == 0) break;
            if (type == 0x30 && v[at + 8] == 0) putLe(v, at + le(v, at + 0x14, 2) + 0x28, kHuge, 8);
            if (type == 0x80 && v[at + 8] == 1 && record == mft) {
                putLe(v, at + 0x18, kHuge - 1, 8);
                for (const std::size_t size : {0x28, 0x30, 0x38}) putLe(v, at + size, kHuge * 4096, 8);
                // One run within the attribute's 8 bytes: 2^40 - 1 clusters from the MFT's own.
                const std::size_t runs = at + le(v, at + 0x20, 2);
                v.at(runs) = 0x15;
                putLe(v, runs + 1, kHuge - 1, 5);
                v.at(runs + 6) = static_cast<std::uint8_t>(le(v, 0x30, 8));
                v.at(runs + 7) = 0;
            }
            at += length;
        }
    }
}

// FAT: every file of the directory at `at` as long as its size field holds.
void hugeFatSizes(Bytes& v, std::size_t at, std::size_t length) {
    for (std::size_t slot = at; slot + 32 <= at + length && slot + 32 <= v.size(); slot += 32) {
        const std::uint8_t attributes = v[slot + 11];
        if (v[slot] != 0 && v[slot] != 0xE5 && attributes != 0x0F && !(attributes & 0x18))
            putLe(v, slot + 28, 0xFFFFFFFF, 4);
    }
}
std::size_t fatAreaEnd(const Bytes& v) {
    const std::uint64_t perFat = le(v, 0x16, 2) ? le(v, 0x16, 2) : le(v, 0x24, 4);
    return (le(v, 0x0E, 2) + v[0x10] * perFat) * le(v, 0x0B, 2);
}

// FAT12 and FAT16: the files of the fixed root; FAT16 also as many sectors, and so
// clusters, as the field holds (FAT12 is only FAT12 with few clusters).
void hugeFat12(Bytes& v) { hugeFatSizes(v, fatAreaEnd(v), le(v, 0x11, 2) * 32); }
void hugeFat16(Bytes& v) {
    hugeFat12(v);
    putLe(v, 0x13, 0, 2);
    putLe(v, 0x20, 0xFFFFFFFF, 4);
}
// FAT32: the files of the root cluster, and as many sectors as the field holds.
void hugeFat32(Bytes& v) {
    const std::size_t cluster = v[0x0D] * le(v, 0x0B, 2);
    hugeFatSizes(v, fatAreaEnd(v) + (le(v, 0x2C, 4) - 2) * cluster, cluster);
    putLe(v, 0x20, 0xFFFFFFFF, 4);
}

// exFAT: the volume, the FAT and the cluster count, and every stream's lengths.
void hugeExfat(Bytes& v) {
    putLe(v, 0x48, kHuge, 8);
    putLe(v, 0x54, 0xFFFFFFFF, 4);
    putLe(v, 0x5C, 0xFFFFFFFF, 4);
    const std::size_t heap = le(v, 0x58, 4) * 512;
    for (std::size_t at = heap; at + 32 <= v.size(); at += 32) {
        const std::uint8_t type = v[at];
        // The bitmap and up-case table, and each file's stream extension.
        if (type == 0x81 || type == 0x82 || type == 0xC0) putLe(v, at + 24, kHuge, 8);
        if (type == 0xC0) putLe(v, at + 8, kHuge, 8);
    }
}

// ext: as many blocks (and so groups) and inodes as the fields hold, and every
// inode of the first table 2^40 bytes long.
void hugeExt(Bytes& v) {
    constexpr std::size_t s = 1024;
    putLe(v, s + 0x00, 0xFFFFFFFF, 4);
    putLe(v, s + 0x04, 0xFFFFFFFF, 4);
    const std::size_t block = std::size_t{1024} << le(v, s + 0x18, 4);
    const std::size_t inodeSize = le(v, s + 0x4C, 4) ? le(v, s + 0x58, 2) : 128;
    const std::size_t table = le(v, (block == 1024 ? 2048 : block) + 8, 4) * block;
    for (std::size_t inode = table; inode + inodeSize <= v.size() && inode < table + 64 * inodeSize; inode += inodeSize) {
        putLe(v, inode + 0x04, 0, 4);
        putLe(v, inode + 0x6C, kHuge >> 32, 4);
    }
}

// HFS+: the blocks of the volume and of the catalog, and the catalog's node counts.
void hugeHfsPlus(Bytes& v) {
    constexpr std::size_t h = 1024;
    const std::size_t catalog = be(v, h + 0x120, 4) * be(v, h + 0x28, 4);
    putBe(v, h + 0x2C, 0xFFFFFFFF, 4);
    putBe(v, h + 0x110, kHuge, 8);
    putBe(v, h + 0x11C, 0xFFFFFFFF, 4);
    putBe(v, h + 0x124, 0xFFFFFFFF, 4);
    putBe(v, catalog + 14 + 6, 0xFFFFFFFF, 4);   // leaf records
    putBe(v, catalog + 14 + 22, 0xFFFFFFFF, 4);  // total nodes
}

struct Hostile {
    std::string seed;  // a seed of the fuzzers: a small volume cut from a fixture
    std::string kind;  // --fs
    std::uint8_t mbrType;
    std::vector<std::string> modes;
    std::function<void(Bytes&)> damage;
    const char* openFault = nullptr;  // a fault still open: the case is skipped, saying which
};

const std::vector<Hostile>& hostileVolumes() {
    static const std::vector<Hostile> volumes = {
        {"ntfs/bare-ntfs", "NTFS", 0x07, {"standard", "deep", "advanced"}, hugeNtfs},
        {"fat16/bare-fat16", "FAT16", 0x06, {"standard", "advanced"}, hugeFat16},
        {"fat32/bare-fat32", "FAT32", 0x0C, {"standard", "advanced"}, hugeFat32},
        {"fat12/bare-fat12", "FAT12", 0x01, {"standard", "advanced"}, hugeFat12},
        {"exfat/bare-exfat", "exFAT", 0x07, {"standard", "advanced"}, hugeExfat},
        {"ext/bare-ext2", "extX", 0x83, {"standard"}, hugeExt},
        {"ext/bare-ext4", "extX", 0x83, {"standard"}, hugeExt},
        {"hfsplus/bare-hfsplus", "HFS+", 0xAF, {"standard", "deep"}, hugeHfsPlus},
    };
    return volumes;
}

class HostileCounts : public testing::TestWithParam<Hostile> {};

TEST_P(HostileCounts, EveryModeListsSearchesAndSavesWithinAGibibyte) {
    const Hostile& hostile = GetParam();
    if (hostile.openFault) GTEST_SKIP() << hostile.openFault;
    Bytes volume = unpackedXz(std::filesystem::path(QUILLON_FUZZ_DIR) / "corpus" / (hostile.seed + ".xz"));
    ASSERT_FALSE(volume.empty());
    hostile.damage(volume);
    const TempDisk disk = TempDisk::withVolume(volume, hostile.mbrType);
    const TempFolder out;
    for (const std::string& mode : hostile.modes) {
        const std::vector<std::string> common = {disk.path().string(), "--volume", "0", "--fs", hostile.kind, "--mode", mode};
        const std::vector<std::vector<std::string>> commands = {
            {"ls", "--recursive"}, {"search", "a|e"}, {"recover", "--all", "--out", (out.path / mode).string()}};
        for (std::vector<std::string> command : commands) {
            command.insert(command.begin() + 1, common.begin(), common.end());
            const MeasuredRun run = runQuillonMeasured(command, kTimeLimitSeconds);
            const std::string what = command.front() + " --mode " + mode;
            EXPECT_FALSE(run.killed) << what << " ran past " << kTimeLimitSeconds << " s";
            EXPECT_LT(run.peakKiB, kGibibyteKiB) << what;
            std::printf("%s %s: %lld KiB, %.1f s\n", hostile.seed.c_str(), what.c_str(),
                        static_cast<long long>(run.peakKiB), run.seconds);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileCounts, testing::ValuesIn(hostileVolumes()),
                         [](const testing::TestParamInfo<Hostile>& info) {
                             std::string name = info.param.seed.substr(info.param.seed.find('/') + 1);
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace quillon::test
