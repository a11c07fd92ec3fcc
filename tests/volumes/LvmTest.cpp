// LVM2: the label, the metadata text and the logical volumes listed after their
// physical volume, on the server disk made with pvcreate, vgcreate and vgcfgrestore,
// and on small physical volumes laid out in memory for the cases it does not hold.
#include "volumes/Lvm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/ByteView.h"
#include "base/WorkerHost.h"
#include "disk/openImage.h"
#include "results/SaveDriver.h"
#include "support/CliRun.h"
#include "support/DamagedDisk.h"
#include "support/FixtureImage.h"
#include "support/MemoryReader.h"
#include "support/ParsedVolume.h"
#include "support/RecordingHost.h"
#include "volumes/LvmLabel.h"
#include "volumes/LvmMetadata.h"
#include "volumes/Partition.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Start sectors of the two physical volumes, also used times kSectorSize as byte offsets; they lie
// 102400 sectors, or 50 MiB, apart, the device size the label test reads.
constexpr std::int64_t kPhysicalVolumeA = 34816;   // partition 3 of lvm-server
constexpr std::int64_t kPhysicalVolumeB = 137216;  // partition 4

// --- the server disk ---------------------------------------------------------------

std::vector<VolumeInfo> serverRows(const fs::path& image, test::RecordingHost& host) {
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; a failed open gives an empty list.
    const auto reader = openImage(image, host);
    EXPECT_TRUE(reader);
    std::vector<VolumeInfo> rows;
    if (!reader) return rows;
    Partition(*reader, host).standardScan(rows);
    return rows;
}

// expect/lvm-server.lvs: "VG/LV<TAB>SECTORS<TAB>SEGMENT ..." from lvs and pvs, each
// segment "VOLUME_SECTOR:SECTORS:CHUNK:START[,START]".
struct LvsFacts {
    std::int64_t sectors = 0;
    std::vector<VolumeSegment> segments;
};
// A segment "0:2048:0:36864" gives volumeSector 0, 2048 sectors, stripeSectors 0 and the one start
// 36864; further starts follow after commas. A missing file gives an empty map, which the check
// for three entries catches.
std::map<std::string, LvsFacts> lvsFacts() {
    std::map<std::string, LvsFacts> facts;
    std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / "lvm-server.lvs");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, segment;
        LvsFacts fact;
        std::getline(fields, name, '\t');
        fields >> fact.sectors;
        while (fields >> segment) {
            VolumeSegment piece;
            char colon = 0;
            std::istringstream parts(segment);
            parts >> piece.volumeSector >> colon >> piece.sectorCount >> colon >> piece.stripeSectors >> colon;
            // Each pass reads one start and then swallows the separator; the loop ends at the
            // first read that finds no number.
            for (std::int64_t start = 0; parts >> start; parts >> colon) piece.stripeStarts.push_back(start);
            fact.segments.push_back(piece);
        }
        // A name listed twice keeps its last line.
        facts[name] = fact;
    }
    return facts;
}

std::vector<std::string> names(const std::vector<VolumeInfo>& rows) {
    std::vector<std::string> out;
    // Partitions carry no name, so they show their file system, which is why the expected list
    // holds FAT16 and extX.
    for (const VolumeInfo& row : rows) out.push_back(row.name.empty() ? row.fileSystem : row.name);
    return out;
}

const VolumeInfo* rowNamed(const std::vector<VolumeInfo>& rows, const std::string& name) {
    for (const VolumeInfo& row : rows)
        if (row.name == name) return &row;
    return nullptr;
}

TEST(Lvm, EveryLogicalVolumeOfTheServerDiskIsARowAsLvsReportsIt) {
    test::RecordingHost host;
    const auto rows = serverRows(test::fixture("lvm-server.vhd"), host);
    // srv also lies on the second physical volume: listed after the first, it is read
    // once the second is found.
    EXPECT_EQ(names(rows), (std::vector<std::string>{"FAT16", "extX", "lvm-a", "vg0/root", "vg0/data", "vg0/srv",
                                                     "lvm-b"}));
    const auto facts = lvsFacts();
    ASSERT_EQ(facts.size(), 3u);
    for (const auto& [name, fact] : facts) {
        SCOPED_TRACE(name);
        const VolumeInfo* row = rowNamed(rows, name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->segments, fact.segments);
        // A row starts where the first stripe of its first segment starts.
        EXPECT_EQ(row->startSector, fact.segments.front().stripeStarts.front());
        // 2048 sectors of 512 bytes make a MiB, rounded down, with three spaces before MB: 204800
        // sectors give "100   MB".
        EXPECT_EQ(row->sizeText, std::to_string(fact.sectors / 2048) + "   MB");
    }
    EXPECT_EQ(rowNamed(rows, "vg0/root")->fileSystem, "extX");
    EXPECT_EQ(rowNamed(rows, "vg0/data")->fileSystem, "FAT32");
    EXPECT_EQ(rowNamed(rows, "vg0/srv")->fileSystem, "extX");
    EXPECT_EQ(rowNamed(rows, "vg0/root")->segments.size(), 2u) << "two segments apart";
    EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), "found logical volume vg0/root..."),
              host.statuses.end());
}

// The Sleuth Kit's listing without what it adds of its own.
std::map<std::string, test::Listed> flsOf(const std::string& name) {
    auto listing = test::flsListing("lvm-server." + name + ".fls");
    // rfind(prefix, 0) == 0 is a starts-with test, so every $MBR and $FAT entry goes, along with
    // the volume label entries.
    std::erase_if(listing, [](const auto& entry) {
        return entry.first.find("(Volume Label Entry)") != std::string::npos || entry.first.rfind("$MBR", 0) == 0 ||
               entry.first.rfind("$FAT", 0) == 0;
    });
    return listing;
}

TEST(Lvm, EveryLogicalVolumeListsAndSavesWhatTheSleuthKitReadsThere) {
    test::RecordingHost host;
    const auto rows = serverRows(test::fixture("lvm-server.vhd"), host);
    for (const char* name : {"root", "data", "srv"}) {
        SCOPED_TRACE(name);
        const VolumeInfo* row = rowNamed(rows, std::string("vg0/") + name);
        ASSERT_TRUE(row);
        test::ParsedVolume volume;
        // Each volume gets its own reader and host, so messages from one do not show up in the
        // next.
        volume.reader = openImage(test::fixture("lvm-server.vhd"), volume.host);
        ASSERT_TRUE(volume.prepare(*volume.reader, volume.host, *row, u"Volume"));
        ASSERT_TRUE(volume.parse(volume.host, RecoveryMode::Standard));
        auto ours = test::listingOf(volume);
        ours.erase(".");  // ext's root entry stands for the volume
        EXPECT_EQ(ours, flsOf(name));

        test::TempFolder output;
        test::saveEverything(volume, output.path);
        const auto files = test::expectedFiles(std::string("lvm-server.") + name + ".files.sha256");
        EXPECT_FALSE(files.empty());
        for (const auto& file : files) EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
        // The FAT32 volume's deleted file comes back too, its long name whole.
        if (std::string(name) != "data") continue;
        // Only the FAT32 volume, data, has a list of deleted files to check.
        for (const auto& file : test::expectedFiles("lvm-server.data.deleted"))
            EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << "deleted " << file.path;
    }
}

// Replaces text in the first MiB of each physical volume, where its label and metadata lie.
void replaceInPhysicalVolumes(test::TempDisk& disk, const std::string& from, const std::string& to) {
    // Equal lengths keep every later byte where it was, so the text's length recorded in the
    // metadata area header still matches.
    ASSERT_EQ(from.size(), to.size());
    for (const std::int64_t start : {kPhysicalVolumeA, kPhysicalVolumeB}) {
        const std::vector<std::uint8_t> head = disk.read(start * kSectorSize, 1 << 20);
        const std::string text(head.begin(), head.end());
        // The search runs over the copy read before any write and resumes one byte past each hit,
        // so every occurrence within the MiB is replaced.
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            disk.writeText(start * kSectorSize + static_cast<std::int64_t>(at), to);
    }
}

TEST(Lvm, LogicalVolumesThatCannotBeReadAreListedAsNotSupportedAndNotOpened) {
    test::RecordingHost host;
    {
        test::TempDisk disk = test::rawCopyOf("lvm-server.vhd");
        // "mirror" is one letter shorter than "striped", so the space after its quote keeps both
        // texts the same length.
        replaceInPhysicalVolumes(disk, "type = \"striped\"\nstripe_count = 2", "type = \"mirror\" \nstripe_count = 2");
        const auto rows = serverRows(disk.path(), host);
        const VolumeInfo* srv = rowNamed(rows, "vg0/srv");
        ASSERT_TRUE(srv);
        EXPECT_EQ(srv->fileSystem, "mirror (not supported)");
        EXPECT_TRUE(srv->segments.empty());
        // With no segments to start from, the row still reports the first physical volume's start.
        EXPECT_EQ(srv->startSector, kPhysicalVolumeA);
        EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(),
                            "logical volume vg0/srv: mirror is not supported..."),
                  host.statuses.end());
        test::ParsedVolume volume;
        volume.reader = openImage(disk.path(), volume.host);
        // Preparing an unsupported row fails and leaves exactly one message on the volume's host.
        EXPECT_FALSE(volume.prepare(*volume.reader, volume.host, *srv, u"Volume"));
        EXPECT_EQ(volume.host.messages, std::vector<std::string>{"not a valid drive."});
    }
    {
        // Without the second physical volume's label, its extents are not in the image.
        test::TempDisk disk = test::rawCopyOf("lvm-server.vhd");
        // Four zeroed sectors take in sector 1, where the label lies, so the second physical
        // volume is no longer recognised.
        test::zeroBytes(disk, kPhysicalVolumeB * kSectorSize, 4 * kSectorSize);
        const auto rows = serverRows(disk.path(), host);
        ASSERT_TRUE(rowNamed(rows, "vg0/srv"));
        EXPECT_EQ(rowNamed(rows, "vg0/srv")->fileSystem, "missing PV (not supported)");
        // Only srv reaches into the second physical volume; root's segments still resolve.
        EXPECT_FALSE(rowNamed(rows, "vg0/root")->segments.empty());
    }
}

TEST(Lvm, TheCommandLineListsNamesTheRowsAndOpensThem) {
    const std::string image = test::shellQuoted(test::fixture("lvm-server.vhd"));
    // Volume numbers are row indexes in the order the first test checks: 0 FAT16, 1 extX, 2 lvm-a,
    // then 3 root, 4 data and 5 srv.
    const test::CliRun volumes = test::runQuillon("volumes " + image);
    ASSERT_EQ(volumes.status, 0) << volumes.err;
    EXPECT_NE(volumes.out.find("3 vg0/root  extX"), std::string::npos) << volumes.out;
    EXPECT_NE(volumes.out.find("4 vg0/data  FAT32"), std::string::npos) << volumes.out;
    const test::CliRun ls = test::runQuillon("ls --volume 3 " + image + " var/log");
    ASSERT_EQ(ls.status, 0) << ls.err;
    EXPECT_NE(ls.out.find("syslog"), std::string::npos) << ls.out;
    test::TempFolder output;
    const test::CliRun recover =
        test::runQuillon("recover --volume 5 " + image + " --all --out " + test::shellQuoted(output.path));
    ASSERT_EQ(recover.status, 0) << recover.err;
    for (const auto& file : test::expectedFiles("lvm-server.srv.files.sha256"))
        EXPECT_EQ(test::sha256Of(output.path / file.path), file.sha) << file.path;
}

// --- physical volumes laid out in memory ---------------------------------------------

constexpr char kPvId[] = "AbCdEf0123456789AbCdEf0123456789";
constexpr std::int64_t kAreaStart = 4096;
// The metadata area runs from 4 KiB up to the 1 MiB mark where the data area begins: 1048576 -
// 4096 = 1044480 bytes.
constexpr std::int64_t kAreaBytes = (1 << 20) - kAreaStart;

// Little-endian over size bytes: 0x1234 with size 2 puts 0x34 and then 0x12.
void putLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putText(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The label as pvcreate writes it in sector 1: one data area from 1 MiB, one metadata
// area at 4 KiB.
std::vector<std::uint8_t> labelSector() {
    // Offset 8 holds the label's own sector, 1, which parse checks; 20 holds 32, where the header
    // starts; the data area entry is at 72 and the metadata area entry at 104. The zero bytes left
    // after each entry end its list.
    std::vector<std::uint8_t> label(512);
    putText(label, 0, "LABELONE");
    putLe(label, 8, 1, 8);
    putLe(label, 20, 32, 4);
    putText(label, 24, "LVM2 001");
    putText(label, 32, kPvId);
    putLe(label, 64, 16 << 20, 8);
    putLe(label, 72, 1 << 20, 8);   // data area, to the end
    putLe(label, 104, kAreaStart, 8);  // metadata area
    putLe(label, 112, kAreaBytes, 8);
    return label;
}

// A 16 MiB physical volume at sector 0 whose metadata area holds `text` at `offset`
// of its circular buffer (wrapping round past its end).
std::unique_ptr<test::MemoryReader> physicalVolume(const std::string& text, std::uint64_t offset = 512,
                                                   std::uint32_t flags = 0) {
    // The area header sits at the area's start and holds the area's place and size, the text's
    // offset and length, and flags, where 1 marks the text as ignored.
    auto disk = std::make_unique<test::MemoryReader>(16 << 20);
    disk->put(512, labelSector());
    std::vector<std::uint8_t> header(512);
    putText(header, 4, " LVM2 x[5A%r0N*>");
    putLe(header, 20, 1, 4);
    putLe(header, 24, kAreaStart, 8);
    putLe(header, 32, kAreaBytes, 8);
    putLe(header, 40, offset, 8);
    putLe(header, 48, text.size(), 8);
    putLe(header, 60, flags, 4);
    disk->put(kAreaStart, header);
    // The text fills the buffer from offset up to the area's end and continues 512 bytes into the
    // area, past the header: at kAreaBytes - 100, 100 bytes go at the end and the rest at byte
    // 4608.
    const std::size_t first = std::min<std::size_t>(text.size(), kAreaBytes - offset);
    disk->put(kAreaStart + static_cast<std::int64_t>(offset), std::vector<std::uint8_t>(text.begin(), text.begin() + first));
    disk->put(kAreaStart + 512, std::vector<std::uint8_t>(text.begin() + first, text.end()));
    return disk;
}

// A group of 1 MiB extents on this volume (pv0, 15 extents) and one the image lacks.
std::string groupText(const std::string& volumes) {
    // pv0's id is kPvId with dashes added, so it names this disk's label; pv1's id matches no
    // label. 15 extents of 2048 sectors after pe_start 2048 end at sector 32768, the 16 MiB the
    // label gives.
    return "# made by hand\nvg9 {\n  id = \"x\"\n  seqno = 4\n  extent_size = 2048 # 1 MiB\n"
           "  physical_volumes {\n"
           "    pv0 { id = \"AbCdEf-0123-4567-89Ab-CdEf-0123-456789\" pe_start = 2048 pe_count = 15 }\n"
           "    pv1 { id = \"ZZZZZZ-0123-4567-89Ab-CdEf-0123-456789\" pe_start = 2048 pe_count = 15 }\n"
           "  }\n  logical_volumes {\n" +
           volumes + "  }\n}\ncontents = \"Text Format Volume Group\"\n";
}

// Passing "\"READ\"" as status leaves VISIBLE out, which is how the hidden volumes are made.
std::string volumeText(const std::string& name, const std::string& segments, const std::string& status = "\"VISIBLE\"") {
    return "    " + name + " { status = [\"READ\", " + status + "] " + segments + " }\n";
}

std::string segmentText(int number, int start, int count, const std::string& type, const std::string& rest) {
    return "segment" + std::to_string(number) + " { start_extent = " + std::to_string(start) +
           " extent_count = " + std::to_string(count) + " type = \"" + type + "\" " + rest + " }";
}

// A linear volume is a one-stripe striped segment that maps count extents to pv, starting at
// extent.
std::string linear(int number, int start, int count, const std::string& pv, int extent) {
    return segmentText(number, start, count, "striped",
                       "stripe_count = 1 stripes = [\"" + pv + "\", " + std::to_string(extent) + "]");
}

std::vector<VolumeInfo> rowsOf(test::MemoryReader& disk) {
    test::RecordingHost host;
    // The first row stands for the physical volume itself; appendLogicalVolumes adds rows after
    // it, and whatever the host records is dropped.
    std::vector<VolumeInfo> rows{{"Unknown", "", "16   MB", 0}};
    appendLogicalVolumes(disk, rows.front(), rows, host);
    return rows;
}

TEST(Lvm, EachKindOfLogicalVolumeGetsItsRow) {
    struct Case {
        const char* what;
        std::string volumes;
        std::vector<std::string> fileSystems;  // of the rows after the physical volume's
    };
    // Three volumes, for which the case expects two rows: a readable one and the unsupported
    // snapshot.
    const std::string snapshot = volumeText("base", linear(1, 0, 2, "pv0", 0)) + volumeText("snap", linear(1, 0, 1, "pv0", 2)) +
                                 volumeText("snapshot0", segmentText(1, 0, 2, "snapshot", "origin = \"base\" cow_store = \"snap\""),
                                        "\"READ\"");
    // Each broken case breaks one rule: pv7 is not in the group, segment 2 starts at extent 3
    // while segment 1 ends at 1, 4 extents from 13 pass pe_count 15, and 3 extents do not split
    // over 2 stripes; lv_tdata lacks VISIBLE and gets no row.
    const std::vector<Case> cases{
        {"linear", volumeText("lv", linear(1, 0, 2, "pv0", 3)), {"Unknown"}},
        {"thin", volumeText("lv", segmentText(1, 0, 2, "thin", "thin_pool = \"pool\"")), {"thin (not supported)"}},
        {"raid", volumeText("lv", segmentText(1, 0, 2, "raid1", "")), {"raid1 (not supported)"}},
        {"snapshot", snapshot, {"Unknown", "snapshot (not supported)"}},
        {"hidden", volumeText("lv_tdata", linear(1, 0, 2, "pv0", 3), "\"READ\""), {}},
        {"missing", volumeText("lv", linear(1, 0, 2, "pv1", 0)), {"missing PV (not supported)"}},
        {"unknown pv", volumeText("lv", linear(1, 0, 2, "pv7", 0)), {"damaged metadata (not supported)"}},
        {"gap", volumeText("lv", linear(1, 0, 2, "pv0", 0) + linear(2, 3, 2, "pv0", 5)),
         {"damaged metadata (not supported)"}},
        {"bad segment", volumeText("lv", "segment1 { start_extent = 0 }"), {"damaged metadata (not supported)"}},
        {"past pe_count", volumeText("lv", linear(1, 0, 4, "pv0", 13)), {"extents beyond the volume (not supported)"}},
        {"striped, odd", volumeText("lv", segmentText(1, 0, 3, "striped",
                                                      "stripe_count = 2 stripe_size = 128 stripes = [\"pv0\", 0, \"pv0\", 5]")),
         {"damaged metadata (not supported)"}},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const auto rows = rowsOf(*physicalVolume(groupText(one.volumes)));
        // One row for the physical volume, plus one per expected file system.
        ASSERT_EQ(rows.size(), one.fileSystems.size() + 1);
        for (std::size_t i = 0; i < one.fileSystems.size(); ++i) {
            EXPECT_EQ(rows[i + 1].fileSystem, one.fileSystems[i]);
            EXPECT_EQ(rows[i + 1].name.rfind("vg9/", 0), 0u);
            // Only rows that can be read, left as Unknown, carry segments.
            EXPECT_EQ(rows[i + 1].segments.empty(), one.fileSystems[i] != "Unknown");
        }
    }
}

TEST(Lvm, TheCurrentTextIsFoundWhereverTheCircularBufferPutsIt) {
    const std::string text = groupText(volumeText("lv", linear(1, 0, 2, "pv0", 3)));
    // 512 puts the text right after the header; kAreaBytes - 100 leaves 100 bytes before the end,
    // so the rest wraps round.
    for (const std::uint64_t offset : {std::uint64_t{512}, std::uint64_t{kAreaBytes - 100}}) {
        const auto rows = rowsOf(*physicalVolume(text, offset));
        ASSERT_EQ(rows.size(), 2u) << offset;
        EXPECT_EQ(rows[1].name, "vg9/lv");
        EXPECT_EQ(rows[1].sizeText, "2   MB");
        // pe_start 2048 plus 3 extents of 2048 sectors gives 8192.
        EXPECT_EQ(rows[1].startSector, 2048 + 3 * 2048);
        // Two extents of 2048 sectors make 4096 sectors, and a linear segment has a stripe size of
        // 0.
        EXPECT_EQ(rows[1].segments, (std::vector<VolumeSegment>{{0, 4096, 0, {2048 + 3 * 2048}}}));
    }
    // An area whose text is marked as ignored, a text past the buffer, or none at all.
    EXPECT_EQ(rowsOf(*physicalVolume(text, 512, 1)).size(), 1u);
    // At offset kAreaBytes nothing fits before the end, so the text lies past the buffer.
    EXPECT_EQ(rowsOf(*physicalVolume(text, kAreaBytes)).size(), 1u);
    test::MemoryReader blank(16 << 20);
    EXPECT_EQ(rowsOf(blank).size(), 1u);
}

TEST(LvmLabel, TheServerDisksLabelAndBrokenOnes) {
    // The sector before the label plus eight more: index 1 is the label, and index 8, at byte
    // 4096, is the metadata area header.
    const auto sectors = test::fileSectors(test::qemuRawDisk("lvm-server.vhd"), kPhysicalVolumeA, 1 + 8);
    ASSERT_EQ(sectors.size(), 9u * 512);
    const ByteView labelSector(sectors.data() + 512, 512);
    const auto label = LvmLabel::parse(labelSector, 1);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->pvId.size(), 32u);
    // 50 MiB, the gap between the starts of the two physical volumes.
    EXPECT_EQ(label->deviceBytes, 50u << 20);
    ASSERT_EQ(label->dataAreas.size(), 1u);
    EXPECT_EQ(label->dataAreas[0].offset, 1u << 20);
    ASSERT_EQ(label->metadataAreas.size(), 1u);
    EXPECT_EQ(label->metadataAreas[0].offset, 4096u);
    const auto header = LvmMetadataAreaHeader::parse(ByteView(sectors.data() + 8 * 512, 512));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->start, 4096u);
    ASSERT_EQ(header->locations.size(), 1u);
    EXPECT_FALSE(header->locations[0].ignored);

    EXPECT_FALSE(LvmLabel::parse(labelSector, 0)) << "a label names its own sector";
    EXPECT_FALSE(LvmLabel::parse(labelSector.sub(0, 100), 1)) << "cut short";
    std::vector<std::uint8_t> broken(labelSector.data(), labelSector.data() + 512);
    // The header offset becomes 32 + 0x200 = 544, beyond the 512-byte sector.
    broken[21] = 0x02;  // the header past the sector
    EXPECT_FALSE(LvmLabel::parse(ByteView(broken.data(), broken.size()), 1));
    broken = std::vector<std::uint8_t>(labelSector.data(), labelSector.data() + 512);
    std::fill(broken.begin() + 72, broken.end(), 0x11);  // area lists without an end
    EXPECT_FALSE(LvmLabel::parse(ByteView(broken.data(), broken.size()), 1));
    EXPECT_FALSE(LvmMetadataAreaHeader::parse(labelSector)) << "no magic";
}

TEST(LvmMetadata, TheTextIsReadAsDataWithinItsLimits) {
    // Covers a comment, an escaped quote, a list with a trailing comma and nested sections.
    const auto parsed = LvmConfigSection::parse(
        "a = 1 # one\nb = \"q\\\"uote\" c = [\"x\", 2, -3,] d = 1.5\ns { t { u = 0 } }\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->number("a"), 1);
    EXPECT_EQ(parsed->text("b"), "q\"uote");
    ASSERT_TRUE(parsed->find("c"));
    EXPECT_EQ(parsed->find("c")->size(), 3u);
    // 1.5 reads as the number 1.
    EXPECT_EQ(parsed->number("d"), 1);
    ASSERT_TRUE(parsed->section("s"));
    EXPECT_EQ(parsed->section("s")->section("t")->number("u"), 0);
    EXPECT_FALSE(parsed->number("b")) << "a text is no number";

    std::string deep;
    // Forty nested sections, none of them closed.
    for (int i = 0; i < 40; ++i) deep += "s {";
    for (const std::string& bad : {std::string("a = "), std::string("s { a = 1"), std::string("}"),
                                   std::string("a = \"open"), std::string("a = 99999999999999999999"),
                                   std::string("a b"), std::string("= 1"), deep}) {
        EXPECT_FALSE(LvmConfigSection::parse(bad)) << bad;
    }
    // The length 13 takes in the NUL at index 5 and the garbage after it.
    EXPECT_TRUE(LvmConfigSection::parse(std::string("a = 1\0garbage", 13))) << "the text ends at its NUL";
    EXPECT_FALSE(LvmVolumeGroup::parse("vg { extent_size = 2048 }")) << "no physical volumes";
    // find("2048 #") hits only extent_size's value, because pe_start's 2048 is followed by " p";
    // "0   " keeps the length and makes extent_size 0.
    EXPECT_FALSE(LvmVolumeGroup::parse(groupText("").replace(groupText("").find("2048 #"), 4, "0   ")))
        << "no extent size";
}

}  // namespace
}  // namespace quillon
