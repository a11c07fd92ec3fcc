// The VHDX reader beyond the layouts of the container table: the other copy of a
// damaged header or region table, 4096-byte logical sectors, a disk over 4 GiB whose
// BAT interleaves a sector bitmap entry, a log left unreplayed, lying fields, and a
// differencing image whose parent is missing or another.
#include "disk/FileReadSeekVhdx.h"

#include <gtest/gtest.h>

#include <cstring>

#include "disk/Crc32c.h"
#include "support/DiskCompare.h"
#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "support/TempDisk.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

using test::fixture;
using test::readAt;
using test::TempDisk;

constexpr std::int64_t kMiB = 1 << 20;
constexpr std::uint32_t kLogSector = 4096;

// Where the structures of a copy of a qemu-made VHDX are, read with the reader's own decoders.
struct Layout {
    std::int64_t currentHeader = 0;
    VhdxHeader header;
    std::int64_t bat = 0;
    std::int64_t metadata = 0;

    explicit Layout(const TempDisk& disk) {
        std::uint64_t best = 0;
        for (const std::int64_t offset : {VhdxHeader::kFirstOffset, VhdxHeader::kSecondOffset}) {
            const auto bytes = disk.read(offset, VhdxHeader::kSize);
            const auto parsed = VhdxHeader::parse(ByteView(bytes.data(), bytes.size()));
            if (parsed && parsed->sequenceNumber >= best) {
                best = parsed->sequenceNumber;
                header = *parsed;
                currentHeader = offset;
            }
        }
        const auto regions = disk.read(VhdxRegionTable::kFirstOffset, VhdxRegionTable::kSize);
        const auto table = VhdxRegionTable::parse(ByteView(regions.data(), regions.size()));
        for (const VhdxRegion& region : table->regions)
            (region.id == kVhdxBatRegion ? bat : metadata) = static_cast<std::int64_t>(region.fileOffset);
    }

    std::int64_t item(const TempDisk& disk, const Guid& id) const {
        const auto table = disk.read(metadata, VhdxMetadataTable::kSize);
        return metadata + VhdxMetadataTable::parse(ByteView(table.data(), table.size()))->find(id)->offset;
    }
};

// Rewrites the CRC-32C of the `size` bytes at `offset` (its field at +4).
void reseal(TempDisk& disk, std::int64_t offset, std::size_t size) {
    disk.writeLe32(offset + 4, 0);
    const auto bytes = disk.read(offset, size);
    disk.writeLe32(offset + 4, crc32c(bytes.data(), bytes.size()));
}

std::unique_ptr<FileReadSeekVhdx> openVhdx(const std::filesystem::path& path) {
    auto reader = std::make_unique<FileReadSeekVhdx>();
    if (!reader->open(path)) {
        ADD_FAILURE() << reader->refusal;
        return nullptr;
    }
    return reader;
}

TEST(Crc32c, CheckValue) { EXPECT_EQ(crc32c("123456789", 9), 0xE3069283u); }

TEST(Guid, TextAsMicrosoftWritesIt) {
    const auto guid = Guid::fromText("{2DC27766-F623-4200-9D64-115E9BFD4A08}");
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->bytes[0], 0x66);  // Data1 little-endian
    EXPECT_EQ(guid->bytes[8], 0x9D);  // Data4 as written
    EXPECT_EQ(guid->text(), "2dc27766-f623-4200-9d64-115e9bfd4a08");
    EXPECT_FALSE(Guid::fromText("2DC27766-F623-4200-9D64-115E9BFD4A0"));
    EXPECT_FALSE(Guid::fromText("2DC27766+F623-4200-9D64-115E9BFD4A08"));
}

// A damaged copy of the current header or of the first region table leaves the
// other; both copies damaged refuse the image with one reason.
TEST(FileReadSeekVhdx, DamagedCopiesFallBackToTheIntactOnes) {
    const std::string disk = test::expectedDiskSha256("mbr-logical");
    for (const bool bothHeaders : {false, true}) {
        TempDisk copy = TempDisk::copyOf(fixture("mbr-logical.vhdx"));
        const Layout layout(copy);
        copy.writeText(layout.currentHeader + 200, "damage");
        copy.writeText(VhdxRegionTable::kFirstOffset + 100, "damage");
        if (bothHeaders) copy.writeText(VhdxHeader::kFirstOffset + VhdxHeader::kSecondOffset - layout.currentHeader + 200, "x");
        FileReadSeekVhdx reader;
        EXPECT_EQ(reader.open(copy.path()), !bothHeaders) << reader.refusal;
        if (bothHeaders) {
            EXPECT_NE(reader.refusal.find("neither of its two headers is intact"), std::string::npos) << reader.refusal;
        } else {
            EXPECT_EQ(test::diskSha256(reader), disk);
        }
    }
}

// The same bytes with 4096-byte logical sectors (no block of this disk changes place
// in the BAT): still the same disk, presented in sectors of 512 bytes.
TEST(FileReadSeekVhdx, LogicalSectorsOf4096BytesArePresentedAs512) {
    TempDisk copy = TempDisk::copyOf(fixture("mbr-logical.vhdx"));
    copy.writeLe32(Layout(copy).item(copy, kVhdxLogicalSectorSize), 4096);
    const auto reader = openVhdx(copy.path());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->logicalSectorSize(), 4096);
    EXPECT_EQ(reader->diskSectorCount, 73728);
    EXPECT_EQ(test::diskSha256(*reader), test::expectedDiskSha256("mbr-logical"));
}

// 4200 blocks of 1 MiB: the BAT holds a sector bitmap entry after the first 4096
// payload entries, so block 4096 is entry 4097.
TEST(FileReadSeekVhdx, BlocksPastTheFirstChunkSkipItsSectorBitmapEntry) {
    const auto reader = openVhdx(fixture("mbr-logical-big.vhdx"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->diskSectorCount, 4200 * kMiB / 512);
    bool ok = false;
    const auto around = readAt(*reader, 4094 * kMiB, 4 * kMiB, &ok);
    EXPECT_TRUE(ok);
    for (std::int64_t i = 0; i < 4 * kMiB; i += 512) {
        const std::uint8_t expected = i >= kMiB && i < 3 * kMiB ? 0x5a : 0;
        ASSERT_EQ(around[i], expected) << "at " << 4094 * kMiB + i;
        ASSERT_EQ(around[i + 511], expected) << "at " << 4094 * kMiB + i + 511;
    }
    EXPECT_EQ(readAt(*reader, 0, 1 << 20), test::fileSectors(test::qemuRawDisk("mbr-logical.vhd"), 0, 2048));
}

// One log entry of data and zero descriptors, as a writer lays it out.
struct LogWrite {
    std::int64_t offset;
    std::vector<std::uint8_t> data;  // 4 KiB, or empty to zero
    std::int64_t zeroLength = 0;
};

std::vector<std::uint8_t> logEntry(std::uint64_t sequence, std::uint32_t tail, const Guid& logGuid,
                                   const std::vector<LogWrite>& writes) {
    const std::size_t descriptorSectors = (64 + 32 * writes.size() + kLogSector - 1) / kLogSector;
    std::size_t dataSectors = 0;
    for (const LogWrite& write : writes) dataSectors += write.data.empty() ? 0 : 1;
    std::vector<std::uint8_t> entry((descriptorSectors + dataSectors) * kLogSector);
    const auto put32 = [&entry](std::size_t at, std::uint32_t value) { std::memcpy(entry.data() + at, &value, 4); };
    const auto put64 = [&entry](std::size_t at, std::uint64_t value) { std::memcpy(entry.data() + at, &value, 8); };
    std::memcpy(entry.data(), "loge", 4);
    put32(8, static_cast<std::uint32_t>(entry.size()));
    put32(12, tail);
    put64(16, sequence);
    put32(24, static_cast<std::uint32_t>(writes.size()));
    std::memcpy(entry.data() + 32, logGuid.bytes.data(), 16);
    std::size_t dataSector = descriptorSectors;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::size_t at = 64 + 32 * i;
        const LogWrite& write = writes[i];
        put64(at + 16, static_cast<std::uint64_t>(write.offset));
        put64(at + 24, sequence);
        if (write.data.empty()) {
            std::memcpy(entry.data() + at, "zero", 4);
            put64(at + 8, static_cast<std::uint64_t>(write.zeroLength));
            continue;
        }
        std::memcpy(entry.data() + at, "desc", 4);
        std::memcpy(entry.data() + at + 4, write.data.data() + kLogSector - 4, 4);
        std::memcpy(entry.data() + at + 8, write.data.data(), 8);
        const std::size_t sector = dataSector++ * kLogSector;
        std::memcpy(entry.data() + sector, "data", 4);
        put32(sector + 4, static_cast<std::uint32_t>(sequence >> 32));
        std::memcpy(entry.data() + sector + 8, write.data.data() + 8, kLogSector - 12);
        put32(sector + kLogSector - 4, static_cast<std::uint32_t>(sequence));
    }
    put32(4, crc32c(entry.data(), entry.size()));
    return entry;
}

// A crash left the BAT's first page, sector 0 and the 4 KiB behind it unwritten, and
// their writes in the log: two entries of the active sequence, and an older entry
// with garbage that no sequence reaches any more. Read through the log in memory, the
// copy is the original disk, and its file is left as it was; a broken entry ends
// the sequence before it.
TEST(FileReadSeekVhdx, UnreplayedLogIsReplayedInMemoryOnly) {
    TempDisk original = TempDisk::copyOf(fixture("mbr-logical.vhdx"));
    const Layout layout(original);
    ASSERT_GE(layout.header.logLength, 4 * kLogSector);
    const std::uint64_t firstEntry = ByteView(original.read(layout.bat, 8).data(), 8).le64(0);
    ASSERT_EQ(firstEntry & 7, 6u) << "block 0 is stored";
    const auto payload = static_cast<std::int64_t>(firstEntry >> 20) * kMiB;
    const auto batPage = original.read(layout.bat, kLogSector);
    const auto sectorZero = original.read(payload, kLogSector);
    ASSERT_TRUE(test::allZero(original.read(payload + kLogSector, kLogSector)));
    const Guid logGuid = *Guid::fromText("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

    for (const bool brokenHead : {false, true}) {
        SCOPED_TRACE(brokenHead ? "the newest entry is broken" : "intact");
        TempDisk crashed = TempDisk::copyOf(original.path());
        crashed.write(layout.bat, std::vector<std::uint8_t>(kLogSector, 0));
        crashed.write(payload, std::vector<std::uint8_t>(2 * kLogSector, 0xAB));
        const auto first = logEntry(10, 0, logGuid, {{layout.bat, batPage}, {payload + kLogSector, {}, kLogSector}});
        auto second = logEntry(11, 0, logGuid, {{payload, sectorZero}});
        const auto stale = logEntry(5, 3 * kLogSector * 4, logGuid, {{payload, std::vector<std::uint8_t>(kLogSector, 0xCD)}});
        if (brokenHead) second[100] ^= 1;
        const auto log = static_cast<std::int64_t>(layout.header.logOffset);
        crashed.write(log, first);
        crashed.write(log + static_cast<std::int64_t>(first.size()), second);
        crashed.write(log + 3 * kLogSector * 4, stale);
        crashed.write(layout.currentHeader + 48, logGuid.bytes.data(), 16);
        reseal(crashed, layout.currentHeader, VhdxHeader::kSize);
        const auto before = test::readWholeFile(crashed.path());

        const auto reader = openVhdx(crashed.path());
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->replayedLogEntries, brokenHead ? 1u : 2u);
        const auto sector = readAt(*reader, 0, 8192);
        EXPECT_TRUE(std::equal(sector.begin(), sector.begin() + 4096, brokenHead ? std::vector<std::uint8_t>(4096, 0xAB).begin()
                                                                                  : sectorZero.begin()));
        EXPECT_TRUE(test::allZero(std::vector<std::uint8_t>(sector.begin() + 4096, sector.end())));
        if (!brokenHead) {
            EXPECT_EQ(test::diskSha256(*reader), test::expectedDiskSha256("mbr-logical"));
        }
        EXPECT_TRUE(test::readWholeFile(crashed.path()) == before) << "the image is never written";
    }
}

// Fields that lie: each is refused with its reason, or opens and reads zeros, or
// fails the read, where the lie sends it; nothing is allocated for what a header
// claims beyond the file.
TEST(FileReadSeekVhdx, LyingFieldsAreRefusedOrBounded) {
    struct Lie {
        const char* what;
        std::function<void(TempDisk&, const Layout&)> patch;
        const char* refusal;  // null: opens
    };
    const Lie lies[] = {
        {"block size 0", [](TempDisk& d, const Layout& l) { d.writeLe32(l.item(d, kVhdxFileParameters), 0); }, "block size"},
        {"block size 2 GiB", [](TempDisk& d, const Layout& l) { d.writeLe32(l.item(d, kVhdxFileParameters), 1u << 31); },
         "block size"},
        {"logical sector 1000", [](TempDisk& d, const Layout& l) { d.writeLe32(l.item(d, kVhdxLogicalSectorSize), 1000); },
         "logical sector size"},
        {"no virtual size", [](TempDisk& d, const Layout& l) { d.writeLe64(l.item(d, kVhdxVirtualDiskSize), 0); },
         "virtual disk size"},
        {"virtual size 2^62", [](TempDisk& d, const Layout& l) { d.writeLe64(l.item(d, kVhdxVirtualDiskSize), 1ull << 62); },
         nullptr},
        {"metadata count 60000", [](TempDisk& d, const Layout& l) { d.writeLe16(l.metadata + 10, 60000); }, "metadata table"},
        {"BAT of 4 GiB",
         [](TempDisk& d, const Layout&) {
             for (std::int64_t table : {VhdxRegionTable::kFirstOffset, VhdxRegionTable::kSecondOffset})
                 for (int entry = 0; entry < 2; ++entry)
                     if (d.read(table + 16 + 32 * entry, 1)[0] == kVhdxBatRegion.bytes[0]) {
                         d.writeLe32(table + 16 + 32 * entry + 24, 0xFFFFFFFF);
                         reseal(d, table, VhdxRegionTable::kSize);
                     }
         },
         nullptr},
        {"block 0 at 2^43 MiB", [](TempDisk& d, const Layout& l) { d.writeLe64(l.bat, (1ull << 63) | 6); }, nullptr},
        {"unknown required region",
         [](TempDisk& d, const Layout&) {
             d.writeLe32(VhdxRegionTable::kFirstOffset + 8, 3);
             d.writeText(VhdxRegionTable::kFirstOffset + 16 + 64, "some other region");
             d.writeLe32(VhdxRegionTable::kFirstOffset + 16 + 64 + 28, 1);
             reseal(d, VhdxRegionTable::kFirstOffset, VhdxRegionTable::kSize);
         },
         "region of a kind not known here"},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.what);
        TempDisk copy = TempDisk::copyOf(fixture("mbr-logical.vhdx"));
        lie.patch(copy, Layout(copy));
        FileReadSeekVhdx reader;
        const bool opened = reader.open(copy.path());
        ASSERT_EQ(opened, lie.refusal == nullptr) << reader.refusal;
        if (!opened) {
            EXPECT_NE(reader.refusal.find(lie.refusal), std::string::npos) << reader.refusal;
            continue;
        }
        bool ok = true;
        const auto head = readAt(reader, 0, 1 << 20, &ok);
        const auto far = readAt(reader, (reader.diskSectorCount - 8) * 512, 4096);
        EXPECT_TRUE(test::allZero(far));
        if (std::string(lie.what).starts_with("block 0")) {
            EXPECT_FALSE(ok);
        }
    }
}

class VhdxChainFolder : public ::testing::Test {
protected:
    test::TempFolder scratch;
    std::filesystem::path folder = scratch.path;
    void copy(const char* name, const char* as) { std::filesystem::copy_file(fixture(name), folder / as); }
};

// Without its parent beside it, or with another image under the parent's name, a
// differencing image is refused with the reason alone.
TEST_F(VhdxChainFolder, MissingOrOtherParentIsNamed) {
    copy("vhdx-child.vhdx", "vhdx-child.vhdx");
    FileReadSeekVhdx alone;
    EXPECT_FALSE(alone.open(folder / "vhdx-child.vhdx"));
    EXPECT_EQ(alone.refusal, "The parent image of vhdx-child.vhdx is missing: vhdx-middle.vhdx was found neither "
                             "where its parent locator points nor beside it.");
    copy("mbr-logical.vhdx", "vhdx-middle.vhdx");
    FileReadSeekVhdx other;
    EXPECT_FALSE(other.open(folder / "vhdx-child.vhdx"));
    EXPECT_EQ(other.refusal, "The parent image of vhdx-child.vhdx is missing: " + (folder / "vhdx-middle.vhdx").string() +
                                 " is there, but its data write GUID is not the one vhdx-child.vhdx was made from.");
}

}  // namespace
}  // namespace quillon
