// Catalogue records at their byte offsets, the form's checks, appending and reading
// catalogue files with their messages.
#include "raw/SignatureCatalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "support/FixtureImage.h"
#include "support/RecordingHost.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// A well-formed PNG form. Most tests change one field of it to reach one rule.
CatalogueForm pngForm() {
    return {.extension = u"png", .startSignature = "0x89,0x50,0x4E,0x47",
            .endSignature = "0x49,0x45,0x4E,0x44,0xAE,0x42,0x60,0x82", .approxSize = 1000000, .category = u"Pictures"};
}

// buildRecord gives either a record or a refusal text. On a refusal the expectation fails with
// that text, and an empty record is returned so the test can go on.
CatalogueRecord built(const CatalogueForm& form, std::size_t index = 0) {
    auto result = buildRecord(form, index);
    EXPECT_TRUE(std::holds_alternative<CatalogueRecord>(result))
        << (std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "");
    return std::holds_alternative<CatalogueRecord>(result) ? std::get<CatalogueRecord>(result) : CatalogueRecord{};
}

// Little-endian read of n bytes, taking the highest byte first. Fields narrower than 8 bytes are
// sign-extended: FB FF FF FF with n=4 is 0xFFFFFFFB, whose top bit is set, so it reads as -5.
std::int64_t le(const std::array<std::uint8_t, CatalogueRecord::kSize>& bytes, std::size_t offset, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = n; i-- > 0;) value = (value << 8) | bytes[offset + i];
    // 8*n - 1 is the top bit's position. For n=8 the value is already 64 bits wide, so no widening
    // is done.
    if (n < 8 && (value >> (8 * n - 1)) != 0) value |= ~std::uint64_t{0} << (8 * n);  // sign
    return static_cast<std::int64_t>(value);
}

// Reads `chars` UTF-16 characters, low byte first, leaving any zeros in place so the padding can
// be compared too.
std::u16string textAt(const std::array<std::uint8_t, CatalogueRecord::kSize>& bytes, std::size_t offset,
                      std::size_t chars) {
    std::u16string text;
    for (std::size_t i = 0; i < chars; ++i)
        text.push_back(static_cast<char16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8));
    return text;
}

TEST(CatalogueRecord, FreshRecordIsZeroButForItsIndexAndSizeOffset) {
    const auto bytes = CatalogueRecord{}.encode();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte 35 holds the record's index, and bytes 36 to 39 hold the size-field offset. Both
        // are all ones in a fresh record.
        if (i == 35) EXPECT_EQ(bytes[i], 0xFF);
        else if (i >= 36 && i < 40) EXPECT_EQ(bytes[i], 0xFF) << "the size-field offset is -1";
        else EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
}

// Pins the whole layout. Bytes 0-9 hold five extension characters; byte 12 the extension length;
// 13-22 and 23-32 the two signatures; 33 and 34 their lengths; 35 the index; then the size offset,
// width and header size as 4-byte fields. Byte 48 is the includes-header flag, 53-60 the
// approximate size, 61-68 the skip size, and 69-168 fifty category characters.
TEST(CatalogueRecord, EveryFieldAtItsOffset) {
    CatalogueForm form = pngForm();
    form.startOffset = 300;
    form.sizeFieldOffset = 18;
    form.sizeFieldWidth = 4;
    form.headerSize = 54;
    form.sizeIncludesHeader = true;
    form.skipSize = -5;
    form.approxSize = 2147483647;
    const auto bytes = built(form, 7).encode();
    EXPECT_EQ(textAt(bytes, 0, 5), std::u16string(u"png\0\0", 5));
    EXPECT_EQ(le(bytes, 10, 2), 300);
    EXPECT_EQ(bytes[12], 3);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 13, bytes.begin() + 23)),
              (std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 23, bytes.begin() + 33)),
              (std::vector<std::uint8_t>{0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82, 0, 0}));
    EXPECT_EQ(bytes[33], 4);
    EXPECT_EQ(bytes[34], 8);
    EXPECT_EQ(bytes[35], 7);
    EXPECT_EQ(le(bytes, 36, 4), 18);
    EXPECT_EQ(le(bytes, 40, 4), 4);
    EXPECT_EQ(le(bytes, 44, 4), 54);
    EXPECT_EQ(bytes[48], 1);
    EXPECT_EQ(le(bytes, 49, 4), 0);
    EXPECT_EQ(le(bytes, 53, 8), 2147483647);
    // A negative skip is stored in 8 bytes, so le reads it back as -5 without widening.
    EXPECT_EQ(le(bytes, 61, 8), -5) << "widened with its sign";
    EXPECT_EQ(textAt(bytes, 69, 9), std::u16string(u"Pictures\0", 9));
    EXPECT_EQ(le(bytes, 169, 4), 0);

    const auto back = CatalogueRecord::parse(ByteView(bytes.data(), bytes.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, built(form, 7));
    // parse refuses a 172-byte view, because an encoded record is longer than that.
    EXPECT_FALSE(CatalogueRecord::parse(ByteView(bytes.data(), 172)));
}

TEST(CatalogueRecord, TextsAreCutToTheirFields) {
    CatalogueForm form = pngForm();
    form.extension = u"jpeg";
    CatalogueRecord four = built(form);
    EXPECT_EQ(four.extension, u"jpeg");
    EXPECT_EQ(four.extensionLength, 4);
    // Offset 8 is the fifth extension slot. It stays zero when the extension has four characters.
    EXPECT_EQ(textAt(four.encode(), 8, 1), std::u16string(1, u'\0')) << "a zero character follows the 4";

    form.extension = u"jpegx";
    form.category = std::u16string(60, u'c');
    const CatalogueRecord five = built(form);
    EXPECT_EQ(five.extension, u"jpeg");
    // The stored text holds at most four characters, while the length byte keeps the form's 5. The
    // category is cut to its 50 slots.
    EXPECT_EQ(five.extensionLength, 5) << "the full length is kept";
    EXPECT_EQ(five.category, std::u16string(50, u'c'));
    EXPECT_EQ(textAt(five.encode(), 69, 50), std::u16string(50, u'c'));
}

TEST(CatalogueForm, SignaturesAreHexadecimalWithOrWithoutPrefix) {
    EXPECT_EQ(parseSignature("0x89,0x50,0x4E,0x47").bytes, (std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47}));
    EXPECT_EQ(parseSignature("89,50,4e,47").bytes, (std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47}));
    // Spaces around pieces are trimmed, empty pieces are dropped, and the 0X prefix is accepted in
    // either case.
    EXPECT_EQ(parseSignature(" FF , 0XD8 ,,").bytes, (std::vector<std::uint8_t>{0xFF, 0xD8})) << "blank pieces pass";
    // Values wider than a byte keep only their low 8 bits.
    EXPECT_EQ(parseSignature("0x1FF").bytes, (std::vector<std::uint8_t>{0xFF})) << "the low byte";
    EXPECT_TRUE(parseSignature("").bytes.empty());
    EXPECT_TRUE(parseSignature("FF,D8").clean);
    EXPECT_FALSE(parseSignature("FF,zz").clean);
    // A space is not a separator: "FF D8" is not clean.
    EXPECT_FALSE(parseSignature("FF D8").clean);

    EXPECT_EQ(formNumber("512"), 512);
    EXPECT_EQ(formNumber(" -7 "), -7);
    // formNumber takes only a whole trimmed decimal number, and anything else gives 0.
    EXPECT_EQ(formNumber("12ab"), 0);
    EXPECT_EQ(formNumber(""), 0);
}

TEST(CatalogueForm, EmptyFieldsTakeTheirDefaults) {
    const CatalogueForm form{.extension = u"mp3", .startSignature = "49,44,33", .endSignature = "", .category = u""};
    const CatalogueRecord record = built(form, 2);
    EXPECT_EQ(record.index, 2);
    EXPECT_EQ(record.endLength, 0);
    // A form with sizeFieldOffset 0, the default, stores -1 in the record.
    EXPECT_EQ(record.sizeFieldOffset, -1) << "0 keeps -1";
    EXPECT_EQ(record.sizeFieldWidth, 0);
    EXPECT_EQ(record.approxSize, 0);
    EXPECT_TRUE(record.category.empty());
}

TEST(CatalogueForm, RefusalsSayWhy) {
    // Gives the refusal text, or an empty string when a record was built.
    auto refusal = [](const CatalogueForm& form, std::size_t index = 0) {
        const auto result = buildRecord(form, index);
        return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : std::string();
    };
    CatalogueForm form = pngForm();
    form.extension.clear();
    // The messages are compared character for character, so any change to their wording must be
    // made here too.
    EXPECT_EQ(refusal(form), "extention length is zero..");
    form = pngForm();
    form.startSignature = " , ";
    EXPECT_EQ(refusal(form), "signature length is zero..");
    form = pngForm();
    form.startSignature = "1,2,3,4,5,6,7,8,9,10,11";
    EXPECT_EQ(refusal(form), "a signature holds at most 10 bytes");
    form = pngForm();
    form.endSignature = "1,2,3,4,5,6,7,8,9,10,11";
    EXPECT_EQ(refusal(form), "a signature holds at most 10 bytes");
    // Ten bytes is the largest signature accepted, and index 255 is the last one allowed.
    form.endSignature = "1,2,3,4,5,6,7,8,9,10";
    EXPECT_EQ(refusal(form), "");
    EXPECT_EQ(refusal(pngForm(), 255), "");
    EXPECT_EQ(refusal(pngForm(), 256), "a catalogue holds at most 256 records");
}

class CatalogueFileTest : public ::testing::Test {
protected:
    // Truncates first, so each call leaves exactly `bytes` in the file.
    void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    test::TempFolder scratch;
    fs::path folder = scratch.path;
    test::RecordingHost host;
};

TEST_F(CatalogueFileTest, AppendedRecordsAreNumberedAndReadBackByteForByte) {
    const fs::path file = folder / "mine.txt";
    const CatalogueForm jpg{.extension = u"jpg", .startSignature = "FF,D8,FF", .endSignature = "FF,D9", .category = u"Pictures"};
    const CatalogueForm bmp{.extension = u"bmp", .startSignature = "42,4D", .endSignature = "", .sizeFieldOffset = 2,
                            .sizeFieldWidth = 4, .sizeIncludesHeader = true, .category = u""};
    std::vector<std::uint8_t> expected;
    for (const CatalogueForm* form : {&jpg, &bmp, &jpg}) {
        const AppendResult result = appendRecord(file, *form);
        EXPECT_TRUE(result.written);
        EXPECT_EQ(result.message, "everything initialized well.....");
        // The index each appended record should get is the number of records already in the file:
        // 0, 1, then 2.
        const auto bytes = built(*form, expected.size() / CatalogueRecord::kSize).encode();
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(test::readWholeFile(file), expected);

    std::string problem;
    const auto records = readRecords(file, CatalogueKind::User, &problem);
    ASSERT_EQ(records.size(), 3u) << problem;
    EXPECT_EQ(records[2].index, 2) << "the third record gets index 2";
    std::vector<std::uint8_t> again;
    for (const CatalogueRecord& record : records) {
        const auto bytes = record.encode();
        again.insert(again.end(), bytes.begin(), bytes.end());
    }
    // Encoding what readRecords returned rebuilds the file byte for byte.
    EXPECT_EQ(again, expected);
}

TEST_F(CatalogueFileTest, RefusedFormsLeaveTheFileAsItWas) {
    const fs::path file = folder / "mine.txt";
    ASSERT_TRUE(appendRecord(file, pngForm()).written);
    const auto before = test::readWholeFile(file);
    CatalogueForm bad = pngForm();
    bad.startSignature.clear();
    const AppendResult result = appendRecord(file, bad);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.message, "signature length is zero..");
    // A refused form leaves the file untouched.
    EXPECT_EQ(test::readWholeFile(file), before);

    // An empty path, a folder, and a path inside a folder that does not exist all give the same
    // message.
    EXPECT_EQ(appendRecord("", pngForm()).message, "Select valid file to save the entries.");
    EXPECT_EQ(appendRecord(folder, pngForm()).message, "Select valid file to save the entries.");
    EXPECT_EQ(appendRecord(folder / "no" / "such.txt", pngForm()).message, "Select valid file to save the entries.");

    // A file of 256 records takes no more.
    const fs::path full = folder / "full.txt";
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < 256; ++i) {
        const auto record = built(pngForm(), i).encode();
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    writeBytes(full, bytes);
    // The 257th record is refused, and the file's size shows nothing was appended.
    EXPECT_EQ(appendRecord(full, pngForm()).message, "a catalogue holds at most 256 records");
    EXPECT_EQ(fs::file_size(full), bytes.size());
}

TEST_F(CatalogueFileTest, LoadingChecksTheFileAndSaysWhy) {
    CarveSettings settings;
    EXPECT_EQ(loadCatalogue(folder / "missing.txt", CatalogueKind::User, settings, host), LoadResult::Refused);
    // A missing file refuses a user catalogue but only skips a default one. An empty path is
    // skipped too.
    EXPECT_EQ(loadCatalogue(folder / "missing.txt", CatalogueKind::Default, settings, host), LoadResult::Skipped);
    EXPECT_EQ(loadCatalogue("", CatalogueKind::Default, settings, host), LoadResult::Skipped);
    EXPECT_EQ(loadCatalogue(folder, CatalogueKind::User, settings, host), LoadResult::Refused);

    const auto record = built(pngForm()).encode();
    const fs::path shortFile = folder / "short.txt";
    writeBytes(shortFile, std::vector<std::uint8_t>(record.begin(), record.end() - 1));
    EXPECT_EQ(loadCatalogue(shortFile, CatalogueKind::User, settings, host), LoadResult::Refused);
    // A file one byte short of a record is refused whatever its kind.
    EXPECT_EQ(loadCatalogue(shortFile, CatalogueKind::Default, settings, host), LoadResult::Refused);

    // The last record may start at 1 MiB, not after it.
    const fs::path far = folder / "far.txt";
    std::vector<std::uint8_t> bytes(1048576, 0);
    bytes.insert(bytes.end(), record.begin(), record.end());
    writeBytes(far, bytes);
    EXPECT_EQ(loadCatalogue(far, CatalogueKind::User, settings, host), LoadResult::Loaded);
    // One more leading byte moves the record to start at 1048577, past the limit.
    bytes.insert(bytes.begin(), 0);
    writeBytes(far, bytes);
    EXPECT_EQ(loadCatalogue(far, CatalogueKind::User, settings, host), LoadResult::Refused);

    // A user's catalogue whose last record has a size field wider than 8 bytes.
    CatalogueForm wide = pngForm();
    wide.sizeFieldWidth = 9;
    const auto wideRecord = built(wide).encode();
    const fs::path wideFile = folder / "wide.txt";
    writeBytes(wideFile, {wideRecord.begin(), wideRecord.end()});
    // A size field wider than 8 bytes is refused in a user catalogue but loaded from a default
    // one.
    EXPECT_EQ(loadCatalogue(wideFile, CatalogueKind::User, settings, host), LoadResult::Refused);
    EXPECT_EQ(loadCatalogue(wideFile, CatalogueKind::Default, settings, host), LoadResult::Loaded);

    // Six messages, as many as the Refused results above. The two skips and the successful loads
    // add none.
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Cannot open the selected file", "Cannot open the selected file",
                                                       "Please select a valid file..", "Please select a valid file..",
                                                       "Please select a valid file..", "Please select a valid file.."}));
}

TEST_F(CatalogueFileTest, EntriesAreNumberedAcrossCataloguesInLoadOrder) {
    const fs::path first = folder / "first.txt";
    const fs::path second = folder / "second.txt";
    const CatalogueForm bmp{.extension = u"bmp", .startSignature = "42,4D", .endSignature = "", .sizeFieldOffset = 2,
                            .sizeFieldWidth = 4, .headerSize = 14, .skipSize = 1024, .approxSize = 4096, .category = u"Pictures"};
    ASSERT_TRUE(appendRecord(first, pngForm()).written);
    ASSERT_TRUE(appendRecord(first, bmp).written);
    ASSERT_TRUE(appendRecord(second, pngForm()).written);

    CarveSettings settings;
    EXPECT_EQ(loadCatalogue(first, CatalogueKind::Default, settings, host), LoadResult::Loaded);
    EXPECT_EQ(loadCatalogue(second, CatalogueKind::User, settings, host), LoadResult::Loaded);
    ASSERT_EQ(settings.keys.size(), 3u);
    ASSERT_EQ(settings.entries.size(), 3u);
    // Entry numbers continue across the two files: the second file's PNG is entry 2.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(settings.keys[i].entryNumber, i);
    EXPECT_EQ(settings.keys[0].startSignature, (std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47}));
    EXPECT_EQ(settings.keys[0].endSignature.size(), 8u);
    const CarveEntry& entry = settings.entries[1];
    EXPECT_EQ(entry.extension, u"bmp");
    EXPECT_EQ(entry.startLength, 2u);
    EXPECT_EQ(entry.endLength, 0u);
    EXPECT_EQ(entry.sizeFieldOffset, 2);
    EXPECT_EQ(entry.sizeFieldWidth, 4);
    EXPECT_EQ(entry.headerSize, 14);
    // The bmp form never set sizeIncludesHeader, so it stays false in the entry.
    EXPECT_FALSE(entry.sizeIncludesHeader);
    EXPECT_EQ(entry.approxSize, 4096);
    EXPECT_EQ(entry.skipSize, 1024);
    EXPECT_EQ(entry.category, u"Pictures");
    EXPECT_EQ(settings.entries[0].sizeFieldOffset, -1);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(CatalogueFileTest, TheIndexByteOfTheLastRecordSaysHowManyAreRead) {
    std::vector<std::uint8_t> bytes;
    for (const std::size_t index : {0u, 1u, 2u, 1u}) {
        const auto record = built(pngForm(), index).encode();
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    const fs::path file = folder / "index.txt";
    writeBytes(file, bytes);
    // The last record's index is 1, so only two of the four records are read: index n gives n + 1
    // records.
    EXPECT_EQ(readRecords(file, CatalogueKind::User, nullptr).size(), 2u);

    // An index beyond the records the file holds reads only those.
    bytes.resize(CatalogueRecord::kSize);
    // Byte 35 is the index byte. An index of 200 in the only record still reads just that one
    // record.
    bytes[35] = 200;
    writeBytes(file, bytes);
    EXPECT_EQ(readRecords(file, CatalogueKind::User, nullptr).size(), 1u);
}

}  // namespace
}  // namespace quillon
