// Record headers, fix-ups and attribute walks on real records and broken ones.
#include "fs/ntfs/NtfsMftRecord.h"

#include <gtest/gtest.h>

#include "fs/ntfs/NtfsBootSector.h"
#include "support/FixtureImage.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

// Record `number` of the ntfs-files volume as stored (fix-ups not applied).
std::vector<std::uint8_t> storedRecord(std::int64_t number) {
    const auto raw = test::qemuRawDisk("ntfs-files.vhd");
    const auto boot = test::fileSectors(raw, 2048, 1);
    const NtfsBootSector parsed = NtfsBootSector::parse(ByteView(boot.data(), boot.size()));
    const std::int64_t offset = 2048 * 512 + static_cast<std::int64_t>(parsed.mftCluster) * parsed.clusterSize() + number * 1024;
    return test::fileSectors(raw, offset / 512, 2);
}

TEST(NtfsMftRecord, FixupsPutTheSectorEndsBack) {
    std::vector<std::uint8_t> record = storedRecord(90);  // resident.txt
    ASSERT_EQ(record.size(), 1024u);
    const std::size_t usa = record[4] | (record[5] << 8);
    EXPECT_EQ(record[510], record[usa]) << "stored: the sequence number";
    applyFixups(record);
    EXPECT_EQ(record[510], record[usa + 2]);
    EXPECT_EQ(record[1022], record[usa + 4]);
}

TEST(NtfsMftRecord, AttributesOfARealRecord) {
    std::vector<std::uint8_t> record = storedRecord(91);  // a file with a named stream
    applyFixups(record);
    const NtfsMftRecord parsed = NtfsMftRecord::parse(ByteView(record.data(), record.size()));
    EXPECT_TRUE(parsed.isFile());
    EXPECT_TRUE(parsed.inUse());
    std::vector<std::uint32_t> types;
    for (const NtfsAttribute& attribute : parsed.attributes) types.push_back(attribute.type);
    EXPECT_EQ(std::count(types.begin(), types.end(), ntfsType::kData), 2);
    for (const NtfsAttribute& attribute : parsed.attributes) {
        if (attribute.type != ntfsType::kData) continue;
        if (attribute.named()) {
            EXPECT_FALSE(attribute.nonResident);
            EXPECT_EQ(attribute.value.size(), 26u);
        } else {
            EXPECT_TRUE(attribute.nonResident);
            EXPECT_EQ(attribute.realSize, 3000u);
        }
    }
}

TEST(NtfsMftRecord, BrokenHeadersStayInsideTheRecord) {
    std::vector<std::uint8_t> record = storedRecord(90);
    record[4] = 0xFE;  // update sequence at 1022: its words would lie beyond the record
    record[5] = 0x03;
    record[6] = 0xFF;
    record[7] = 0xFF;
    applyFixups(record);

    std::vector<std::uint8_t> blank(1024, 0);
    EXPECT_TRUE(NtfsMftRecord::parse(ByteView(blank.data(), blank.size())).attributes.empty());

    std::vector<std::uint8_t> late = storedRecord(90);
    late[0x14] = 0xFC;  // first attribute four bytes before the end
    late[0x15] = 0x03;
    EXPECT_TRUE(NtfsMftRecord::parse(ByteView(late.data(), late.size())).attributes.empty());

    // An attribute claiming more than the record, with a value claiming even more.
    std::vector<std::uint8_t> record2 = storedRecord(90);
    applyFixups(record2);
    const std::size_t first = record2[0x14] | (record2[0x15] << 8);
    record2[first + 4] = 0xF0;
    record2[first + 5] = 0xFF;
    record2[first + 0x10] = 0xFF;
    record2[first + 0x11] = 0xFF;
    const NtfsMftRecord parsed = NtfsMftRecord::parse(ByteView(record2.data(), record2.size()));
    ASSERT_FALSE(parsed.attributes.empty());
    EXPECT_LE(parsed.attributes[0].value.data() + parsed.attributes[0].value.size(), record2.data() + record2.size());
}

TEST(NtfsBootSector, ClusterAndRecordSizes) {
    const auto raw = test::qemuRawDisk("ntfs-files.vhd");
    const auto sector = test::fileSectors(raw, 2048, 1);
    NtfsBootSector boot = NtfsBootSector::parse(ByteView(sector.data(), sector.size()));
    EXPECT_TRUE(boot.hasNtfsName);
    EXPECT_EQ(boot.clusterSize(), 4096);
    EXPECT_EQ(boot.recordSize(), 1024);

    std::vector<std::uint8_t> large = sector;
    large[0x0D] = 0xF4;  // 2^12 sectors per cluster
    large[0x40] = 0xF4;  // 2^12-byte records
    boot = NtfsBootSector::parse(ByteView(large.data(), large.size()));
    EXPECT_EQ(boot.clusterSize(), 2 * 1024 * 1024);
    EXPECT_EQ(boot.recordSize(), 4096);
    large[0x40] = 1;     // one cluster per record: 2 MiB is no record size
    EXPECT_EQ(NtfsBootSector::parse(ByteView(large.data(), large.size())).recordSize(), 1024);
    large[0x0D] = 8;
    large[0x40] = 1;     // 4 KiB clusters, one per record
    EXPECT_EQ(NtfsBootSector::parse(ByteView(large.data(), large.size())).recordSize(), 4096);
    large[0x40] = 3;     // 12 KiB: not a power of two
    EXPECT_EQ(NtfsBootSector::parse(ByteView(large.data(), large.size())).recordSize(), 1024);
}

}  // namespace
}  // namespace quillon
