// The carving engine on disks laid out byte by byte: sector matching, start and end
// pairing, size fields, skips, block edges, the tree it fills.
#include "raw/myJpg.h"

#include <gtest/gtest.h>

#include <random>

#include "base/WorkerControl.h"
#include "controls/CheckTree.h"
#include "raw/SignatureCatalogue.h"
#include "support/MemoryReader.h"
#include "support/RecordingHost.h"

namespace quillon {
namespace {

// Block size of the carving walk as these tests see it: block edges fall at multiples of this, and
// a 4 MiB disk gives a progress range of four blocks.
constexpr std::int64_t kMiB = 1048576;
// Four bytes are written where a file should begin, although kJpeg's start signature is only the
// first three of them.
const std::vector<std::uint8_t> kJpegStart{0xFF, 0xD8, 0xFF, 0xE0};
// A find's length runs through the last byte of its ending signature, so each file ends two bytes
// past where this is put.
const std::vector<std::uint8_t> kJpegEnd{0xFF, 0xD9};

// One catalogue form, written as an aggregate so a test can stop after the fields it needs. Braced
// values fill the fields in declaration order, so in {u"far", "AA,BB", "", 0, u"", 0, 0, 0, false,
// 0, 300} the 300 lands in startOffset.
struct Type {
    std::u16string extension;
    std::string start;
    std::string end;
    // The approximate size both caps a find's length and gives the length of a start that never
    // meets an end. With 0, such starts are dropped.
    std::int32_t approx = 0;
    std::u16string category = u"Pictures";
    // The size field is read little-endian at this offset inside the start sector. Widths 1, 2, 4
    // and 8 are honoured and 3 is not.
    std::int32_t sizeOffset = 0;
    std::int32_t sizeWidth = 0;
    // Added to the size field's value unless includesHeader is set. A negative value that leaves
    // no length means nothing is found.
    std::int32_t headerSize = 0;
    bool includesHeader = false;
    // Bytes passed over after a start, counted in whole sectors: 2600 behaves as 2560, which is
    // five sectors.
    std::int32_t skip = 0;
    // Byte offset inside each sector at which the start signature is compared.
    std::int32_t startOffset = 0;
};

const Type kJpeg{u"jpg", "FF,D8,FF", "FF,D9", 1 << 20};

using Found = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Presses Stop when the walk reaches a given block.
struct StoppingHost : test::RecordingHost {
    // Records the position first, then presses Stop only when the value equals stopAt. With the
    // defaults (stopAt -1 and a null control) it just records.
    void progressPosition(std::int64_t value) override {
        RecordingHost::progressPosition(value);
        if (value == stopAt && control) control->requestStop();
    }
    WorkerControl* control = nullptr;
    std::int64_t stopAt = -1;
};

class CarveTest : public ::testing::Test {
protected:
    // Each type becomes one catalogue entry, numbered by its place in this call; the matching and
    // tree tests rely on those numbers. ASSERT_TRUE inside a void helper returns from the helper
    // only, so a form that fails to build stops later types from being added while the test runs
    // on.
    void use(const std::vector<Type>& types) {
        for (const Type& type : types) {
            CatalogueForm form;
            form.extension = type.extension;
            form.startSignature = type.start;
            form.endSignature = type.end;
            form.approxSize = type.approx;
            form.category = type.category;
            form.sizeFieldOffset = type.sizeOffset;
            form.sizeFieldWidth = type.sizeWidth;
            form.headerSize = type.headerSize;
            form.sizeIncludesHeader = type.includesHeader;
            form.skipSize = type.skip;
            form.startOffset = type.startOffset;
            const auto record = buildRecord(form, 0);
            ASSERT_TRUE(std::holds_alternative<CatalogueRecord>(record));
            addToSettings(std::get<CatalogueRecord>(record), settings);
        }
    }

    // Carves the whole disk (or `size` bytes of it) and returns {start, length} of each find.
    std::vector<std::pair<std::int64_t, std::int64_t>> carve(std::int64_t size = -1) {
        // A fresh engine each call means repeated carves in one test start with no finds. The
        // host, tree and settings are still shared between calls, and the host keeps every message
        // and range.
        engine = std::make_unique<myJpg>(reader, host, control);
        engine->keys = settings.keys;
        engine->entries = settings.entries;
        // A negative size walks the whole 4 MiB disk. A smaller size shortens the volume the walk
        // sees, while the bytes beyond it stay on the disk.
        engine->volumeSize = size < 0 ? static_cast<std::int64_t>(reader.disk.size()) : size;
        engine->tree = &tree;
        // EXPECT rather than ASSERT, so the finds are still returned and compared when carve
        // reports failure.
        EXPECT_TRUE(engine->carve("out"));
        std::vector<std::pair<std::int64_t, std::int64_t>> found;
        for (const myJpg::FoundFile& file : engine->foundFiles()) found.emplace_back(file.start, file.length);
        return found;
    }

    std::vector<std::u16string> childTexts(TreeItem parent) const {
        std::vector<std::u16string> texts;
        for (TreeItem item = tree.firstChild(parent); item != kNoItem; item = tree.nextSibling(item))
            texts.push_back(tree.itemText(item));
        return texts;
    }

    // An in-memory disk of 4 MiB, that is four blocks of kMiB.
    test::MemoryReader reader{4 * kMiB};
    StoppingHost host;
    WorkerControl control;
    CheckTree tree;
    CarveSettings settings;
    std::unique_ptr<myJpg> engine;
};

// The four entries are numbered 0 to 3 in the order given. "far" has its start signature compared
// at byte 300 of the sector.
TEST_F(CarveTest, MatchSectorComparesEachRowAtItsOffsetWithWildcards) {
    use({{u"jpg", "FF,D8", "FF,D9"}, {u"one", "42", ""}, {u"gif", "47,49,46,38,2A,61", "00,3B"},
         {u"far", "AA,BB", "", 0, u"", 0, 0, 0, false, 0, 300}});
    myJpg table(reader, host, control);
    table.keys = settings.keys;
    table.entries = settings.entries;
    ASSERT_TRUE(table.buildSignatureTable());
    // An all-zero sector, which none of the four signatures matches.
    std::array<std::uint8_t, 512> sector{};
    auto match = [&] { return table.matchSector(sector.data()); };

    EXPECT_FALSE(match());
    sector[0] = 0xFF;
    sector[1] = 0xD8;
    ASSERT_TRUE(match());
    EXPECT_EQ(match()->entry, 0u);
    EXPECT_EQ(match()->kind, SignatureKind::Start);

    // Changing byte 0 also breaks the jpg start, so only the one-byte entry could match here, and
    // it does not.
    sector[0] = 0x42;  // a one-byte signature never matches
    EXPECT_FALSE(match());

    // 2A is the wildcard position: GIF87a, GIF89a and GIF8xa all match entry 2 because only the
    // fifth byte varies.
    for (const char* version : {"GIF87a", "GIF89a", "GIF8xa"}) {
        std::copy(version, version + 6, sector.begin());
        ASSERT_TRUE(match()) << version;
        EXPECT_EQ(match()->entry, 2u);
    }
    sector[5] = 'b';
    EXPECT_FALSE(match()) << "only the * position takes any byte";

    // An ending signature at the sector's start; a start wins over an end.
    sector[0] = 0xFF;
    // The sector now begins FF D9, the jpg end, and still ends its first six bytes with "xb".
    sector[1] = 0xD9;
    ASSERT_TRUE(match());
    EXPECT_EQ(match()->kind, SignatureKind::End);
    EXPECT_EQ(match()->entry, 0u);
    sector[0] = 0x00;
    sector[1] = 0x3B;
    // The gif end 00 3B sits at byte 0 and the far start AA BB at byte 300, and the start is
    // reported. Had 300 been cut to its low byte, the compare would have happened at byte 44.
    sector[300] = 0xAA;
    sector[301] = 0xBB;
    ASSERT_TRUE(match());
    EXPECT_EQ(match()->kind, SignatureKind::Start);
    EXPECT_EQ(match()->entry, 3u) << "compared at 300, not at 300's low byte";
}

TEST_F(CarveTest, AnEndAtTheStartOfASectorTwoSectorsOnClosesTheFile) {
    use({kJpeg});
    reader.put(2048, kJpegStart);
    // The start is in sector 4 and the end in sector 6, so the length is 3072 + 2 - 2048 = 1026.
    reader.put(2048 + 1024, kJpegEnd);
    // The file ends with its ending signature's last byte.
    EXPECT_EQ(carve(), (Found{{2048, 1024 + 2}}));
    // A successful carve leaves exactly one message.
    EXPECT_EQ(host.messages, (std::vector<std::string>{"done.."}));
}

TEST_F(CarveTest, EndsAreFoundAtAnyByteAndTheNextSectorIsExamined) {
    use({kJpeg});
    // Ends inside a sector, inside the start's own sector, and a file starting in the
    // sector right after another's end.
    reader.put(0, kJpegStart);
    reader.put(0 + 700, kJpegEnd);
    reader.put(1024, kJpegStart);
    reader.put(1024 + 100, kJpegEnd);
    reader.put(1536, kJpegStart);
    reader.put(1536 + 5000 + 1, kJpegEnd);
    // Traced: 0 to 700 gives 702. The end at 1124 lies in the same sector as the start at 1024,
    // giving 102. The next start, at 1536, is in the sector right after that end's sector, and
    // 1536 to 6537 gives 5003.
    EXPECT_EQ(carve(), (Found{{0, 702}, {1024, 102}, {1536, 5003}}));
}

TEST_F(CarveTest, TheNewestStartIsClosedFirstAndTheRestAtTheEnd) {
    use({{u"jpg", "FF,D8,FF", "FF,D9", 100000}});
    reader.put(0, kJpegStart);
    reader.put(4096, kJpegStart);
    reader.put(8192 + 10, kJpegEnd);
    reader.put(20480, kJpegStart);
    reader.put(40960, kJpegStart);
    // Newest first at the end: the newest takes the approximate size, an older one
    // runs up to the next start, none beyond the approximate size.
    EXPECT_EQ(carve(), (Found{{4096, 8192 + 10 + 2 - 4096}, {40960, 100000}, {20480, 20480}, {0, 20480}}));

    // Clearing the settings empties the catalogue, so use() builds it again from nothing.
    settings = {};
    use({{u"jpg", "FF,D8,FF", "FF,D9", 0}});
    EXPECT_EQ(carve(), (Found{{4096, 8192 + 10 + 2 - 4096}})) << "with no approximate size the unclosed are dropped";

    settings = {};
    use({{u"jpg", "FF,D8,FF", "FF,D9", 1000}});
    // The closed file would be 4108 bytes, but the approximate size of 1000 caps it.
    EXPECT_EQ(carve()[0], (std::pair<std::int64_t, std::int64_t>{4096, 1000})) << "a closed file is held to it too";
}

TEST_F(CarveTest, EndsAreSearchedAcrossBlockEdgesAndInTheLastPartialBlock) {
    use({kJpeg});
    reader.put(kMiB - 1024, kJpegStart);
    reader.put(kMiB - 1, kJpegEnd);  // straddles the first block's end
    reader.put(2 * kMiB - 512, kJpegStart);
    reader.put(2 * kMiB + 3, kJpegEnd);  // in the next block
    reader.put(3 * kMiB + 1024, kJpegStart);
    reader.put(3 * kMiB + 1500, kJpegEnd);
    // Traced: kMiB-1024 to the end's second byte at kMiB gives 1025. 2 MiB-512 to 2 MiB+4 gives
    // 517. 3 MiB+1024 to 3 MiB+1501 gives 478.
    const Found all{{kMiB - 1024, 1025}, {2 * kMiB - 512, 517}, {3 * kMiB + 1024, 478}};
    EXPECT_EQ(carve(), all);
    EXPECT_EQ(carve(3 * kMiB + 1536), all) << "a volume of 3 MiB and 3 sectors is walked to its last sector";
    // The volume stops just before the third start, so only the first two files remain.
    EXPECT_EQ(carve(3 * kMiB + 1024), Found(all.begin(), all.begin() + 2));
    // The last carve saw 3 MiB plus 1024 bytes. Its partial fourth block still counts, so the
    // progress range is 0 to 4.
    EXPECT_EQ(host.ranges.back(), (std::pair<std::int64_t, std::int64_t>{0, 4}));
}

TEST_F(CarveTest, SizeFieldsOfEveryWidthGiveTheLength) {
    // Width 1, 2, 4 and 8 at offset 2; the header added unless the size includes it.
    use({{u"b1", "42,31", "", 1000, u"One", 2, 1, 10},
         {u"b2", "42,32", "", 100000, u"Two", 2, 2, 0, true},
         {u"b4", "42,34", "", 10000000, u"Four", 2, 4, 8},
         {u"b8", "42,38", "", 100000, u"Eight", 2, 8, 0, true}});
    reader.put(0, {0x42, 0x31, 200});
    reader.put(512, {0x42, 0x32, 0x10, 0x27});                // 10000
    reader.put(10752, {0x42, 0x34, 0xE0, 0xC8, 0x10, 0x00});  // 1100000, over the first block's end
    reader.put(kMiB, {0x42, 0x31, 1});                        // inside that file: passed over
    reader.put(1111040, {0x42, 0x38, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0});  // 65536, in the sector after it
    // Traced: 200 + header 10 = 210. 0x2710 = 10000, with the header included. 0x10C8E0 = 1100000,
    // plus 8 = 1100008, ending at 1110760, past kMiB. That end rounds up to the sector at 1111040,
    // where 0x10000 = 65536 is read.
    EXPECT_EQ(carve(), (Found{{0, 210}, {512, 10000}, {10752, 1100008}, {1111040, 65536}}));
}

TEST_F(CarveTest, SizeFieldsThatCannotBeUsedFindNothing) {
    // Each record reaches the size field and is rejected there. E9 03 is 1001, over the cap of
    // 1000. The next reads 0. Width 3 is not read. Offset 510 plus 4 bytes passes byte 512. And
    // 100 - 500 is below zero.
    use({{u"big", "42,34", "", 1000, u"", 2, 4},                 // value above the approximate size
         {u"zero", "42,35", "", 1000, u"", 2, 4},                // value 0
         {u"w3", "42,36", "", 1000, u"", 2, 3},                  // a width that is not read
         {u"out", "42,37", "", 1000, u"", 510, 4},               // a field leaving the sector
         {u"neg", "42,38", "", 1000, u"", 2, 4, -500}});         // header making it empty
    reader.put(0, {0x42, 0x34, 0xE9, 0x03});
    reader.put(512, {0x42, 0x35});
    reader.put(1024, {0x42, 0x36, 1, 0, 0});
    reader.put(1536, {0x42, 0x37});
    reader.put(1536 + 510, {1, 0, 0, 0});
    reader.put(2048, {0x42, 0x38, 100});
    EXPECT_TRUE(carve().empty());
}

TEST_F(CarveTest, SkipsPassOverSectorsButNotPastTheBlock) {
    use({{u"mp3", "49,44,33", "", 4096, u"Audio", 0, 0, 0, false, 2600}});
    reader.put(0, {0x49, 0x44, 0x33});
    reader.put(1024, {0x49, 0x44, 0x33});  // within the skip of 2560
    reader.put(2560, {0x49, 0x44, 0x33});
    reader.put(kMiB - 512, {0x49, 0x44, 0x33});
    reader.put(kMiB, {0x49, 0x44, 0x33});  // the next block starts afresh
    // The start at 1024 falls inside the five-sector skip and is passed over. The skip from
    // kMiB-512 would cross the block edge, but the next block starts afresh, so the start at kMiB
    // is found. With no end signature, each file takes the approximate size.
    EXPECT_EQ(carve(2 * kMiB), (Found{{0, 4096}, {2560, 4096}, {kMiB - 512, 4096}, {kMiB, 4096}}));
}

TEST_F(CarveTest, EveryEntryNumberHasItsQueue) {
    // 140 filler entries take numbers 0 to 139, so the jpg entry is 140. The jpg's end at 1000
    // gives 1002 - 512 = 490.
    std::vector<Type> types(140, Type{u"xx", "01,02", "03,04", 0, u"Filler"});
    types.push_back({u"jpg", "FF,D8,FF", "FF,D9", 0});
    use(types);
    reader.put(512, kJpegStart);
    reader.put(1000, kJpegEnd);
    EXPECT_EQ(carve(), (Found{{512, 490}}));
    EXPECT_EQ(engine->foundFiles()[0].entry, 140u);
}

TEST_F(CarveTest, OneByteEndingSignaturesNeverClose) {
    use({{u"x", "FF,D8,FF", "D9", 3000}});
    reader.put(0, kJpegStart);
    reader.put(10, {0xD9});
    // The one-byte end at 10 is ignored, so the start stays open and takes the approximate size.
    EXPECT_EQ(carve(), (Found{{0, 3000}}));
}

TEST_F(CarveTest, TheTreeListsFilesUnderTheirCategories) {
    use({kJpeg, {u"png", "89,50,4E,47", "49,45,4E,44", 1 << 20}, {u"gif", "47,49,46,38", "00,3B", 1 << 20, u"Anim"},
         kJpeg});
    for (const std::int64_t at : {1024, 4096, 8192}) {
        reader.put(at, kJpegStart);
        reader.put(at + 600, kJpegEnd);
    }
    reader.put(kMiB, {0x89, 0x50, 0x4E, 0x47});
    reader.put(kMiB + 9, {0x49, 0x45, 0x4E, 0x44});
    // kJpeg appears as entries 0 and 3, and every jpg find goes to entry 0. The four finds are
    // three jpg files and one png.
    EXPECT_EQ(carve().size(), 4u) << "the second copy of a type never wins";

    const TreeItem root = tree.firstChild(kNoItem);
    EXPECT_EQ(tree.itemText(root), u"RAW RECOVERY ");
    EXPECT_EQ(tree.nextSibling(root), kNoItem);
    // The root text keeps its trailing space. A category with finds shows its count in brackets;
    // Anim, with none, shows its bare name but is still listed.
    EXPECT_EQ(childTexts(root), (std::vector<std::u16string>{u"Pictures (4)", u"Anim"}));
    const TreeItem pictures = tree.firstChild(root);
    EXPECT_EQ(childTexts(pictures),
              (std::vector<std::u16string>{u"1024 .jpg", u"4096 .jpg", u"8192 .jpg", u"1048576 .png"}));
    std::int64_t index = 0;
    for (TreeItem item = tree.firstChild(pictures); item != kNoItem; item = tree.nextSibling(item))
        EXPECT_EQ(tree.getItemData(item), index++);
    EXPECT_EQ(engine->categoryCounts(), (std::map<std::u16string, std::int64_t>{{u"Pictures", 4}, {u"Anim", 0}}));
}

TEST_F(CarveTest, StopStillClosesWhatIsPendingAndSaysDone) {
    use({{u"jpg", "FF,D8,FF", "FF,D9", 5000}});
    reader.put(0, kJpegStart);
    reader.put(2 * kMiB, kJpegStart);
    reader.put(2 * kMiB + 10, kJpegEnd);
    host.control = &control;
    host.stopAt = 1;
    // Stop comes at progress position 1, so the start at 2 MiB is never reached. The start at 0 is
    // still pending and gets its approximate size of 5000, and the message is the usual one.
    EXPECT_EQ(carve(), (Found{{0, 5000}}));
    EXPECT_EQ(host.messages, (std::vector<std::string>{"done.."}));
}

TEST_F(CarveTest, NothingToLookForIsNotProperlyInitialized) {
    // An engine with no keys or entries refuses to carve.
    myJpg empty(reader, host, control);
    EXPECT_FALSE(empty.carve("out"));
    EXPECT_EQ(host.messages, (std::vector<std::string>{"not properly initialized"}));
}

// Records written by hand may hold any 64-bit sizes; none carries the walk astray.
TEST_F(CarveTest, HugeSizesInARecordStayWithinTheVolume) {
    CatalogueRecord skipper;
    skipper.extension = u"mp3";
    skipper.startSignature = {0x49, 0x44, 0x33};
    skipper.startLength = 3;
    skipper.approxSize = INT64_MAX;
    skipper.skipSize = INT64_MAX;
    addToSettings(skipper, settings);
    CatalogueRecord sized;
    sized.extension = u"big";
    sized.startSignature = {0x42, 0x38};
    sized.startLength = 2;
    sized.sizeFieldOffset = 2;
    sized.sizeFieldWidth = 8;
    sized.headerSize = INT32_MAX;
    sized.approxSize = INT64_MAX;
    addToSettings(sized, settings);
    reader.put(0, {0x49, 0x44, 0x33});
    reader.put(512, {0x49, 0x44, 0x33});  // within the skip
    // The eight-byte field is 0x7FFFFFFFFFFFFFF0, which is INT64_MAX - 15. Adding a header of
    // INT32_MAX goes past the 64-bit range.
    reader.put(kMiB, {0x42, 0x38, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    reader.put(2 * kMiB, {0x49, 0x44, 0x33});  // within the sized file
    // Both lengths stop at the 4 MiB volume end, from 0 and from kMiB. The start at 2 MiB lies
    // inside the sized file and is passed over.
    EXPECT_EQ(carve(), (Found{{0, 4 * kMiB}, {kMiB, 3 * kMiB}}));
}

// Random records over random bytes: whatever they say, every find lies inside the
// volume and the scan ends.
TEST_F(CarveTest, RandomRecordsOverRandomBytesStayInsideTheVolume) {
    // A fixed seed makes each run walk the same disk and records.
    std::mt19937_64 random(20261209);
    for (std::uint8_t& byte : reader.disk) byte = static_cast<std::uint8_t>(random() % 4);  // signatures of 0..3 meet often
    std::size_t finds = 0;
    for (int round = 0; round < 20; ++round) {
        settings = {};
        for (int i = 0; i < 12; ++i) {
            std::array<std::uint8_t, CatalogueRecord::kSize> bytes{};
            for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
            bytes[33] = static_cast<std::uint8_t>(random() % 12);  // signature lengths, a few too long
            bytes[34] = static_cast<std::uint8_t>(random() % 12);
            for (std::size_t at = 13; at < 33; ++at) bytes[at] = static_cast<std::uint8_t>(random() % 4);
            bytes[10] = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0);
            bytes[11] = static_cast<std::uint8_t>(random() % 5 == 0 ? random() : 0);
            bytes[40] = static_cast<std::uint8_t>(random() % 10);
            addToSettings(*CatalogueRecord::parse(ByteView(bytes.data(), bytes.size())), settings);
        }
        // The volume is random below 4 MiB, so it can be 0 and need not be a whole number of
        // sectors.
        const std::int64_t size = static_cast<std::int64_t>(random() % (4 * kMiB));
        const Found found = carve(size);
        finds += found.size();
        // Each find must start on a sector boundary, have a length of zero or more, and end within
        // the volume.
        for (const auto& [start, length] : found) {
            EXPECT_GE(start, 0);
            EXPECT_EQ(start % 512, 0);
            EXPECT_GE(length, 0);
            EXPECT_LE(start + length, size);
        }
    }
    // Across the 20 rounds the bounds must have been checked on more than 1000 finds.
    EXPECT_GT(finds, 1000u);
}

TEST_F(CarveTest, FilesEndAtTheVolumesEnd) {
    use({{u"mp3", "49,44,33", "", 1 << 20}});
    reader.put(4 * kMiB - 1024, {0x49, 0x44, 0x33});
    // The start lies 1024 bytes before the volume's end, so the approximate size of 1 MiB is cut
    // to 1024.
    EXPECT_EQ(carve(), (Found{{4 * kMiB - 1024, 1024}}));
}

}  // namespace
}  // namespace quillon
