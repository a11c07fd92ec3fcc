// quillon carve and quillon catalog as a user runs them: the files of the carving
// fixture found and written whole, catalogues written and read back, refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "raw/SignatureCatalogue.h"
#include "support/CliRun.h"
#include "support/FixtureImage.h"
#include "support/Sha256.h"
#include "support/TempDisk.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
// Short names for the helpers used in every test here.
const auto& quillon = test::runQuillon;
const auto& quoted = test::shellQuoted;

// One file the fixture script wrote, where The Sleuth Kit says it starts.
struct Original {
    std::string sha256;
    std::int64_t size = 0;
    std::int64_t offset = 0;
    std::string name;
};

// Reads whitespace-separated records until the first one that fails to parse; a missing list file
// fails the test through the good() check.
std::vector<Original> carveOriginals() {
    std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / "carve-files.files");
    EXPECT_TRUE(in.good());
    std::vector<Original> files;
    Original file;
    while (in >> file.sha256 >> file.size >> file.offset >> file.name) files.push_back(file);
    return files;
}

// Hashes at most count bytes; every caller passes the whole size, so a saved file must match with
// nothing left over.
std::string sha256Of(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    test::Sha256 hash;
    hash.update(bytes.data(), std::min(count, bytes.size()));
    return hash.hex();
}

// Each test gets its own temporary folder and the carving fixture image.
class CarveCli : public ::testing::Test {
protected:
    test::TempFolder scratch;
    fs::path folder = scratch.path;
    const fs::path image = test::fixture("carve-files.vhd");
};

// Category folders the carver uses per extension; at() on an extension missing from the map throws
// and fails the test.
const std::map<std::string, std::string> kCategoryOf{{"jpg", "Pictures"}, {"png", "Pictures"}, {"gif", "Pictures"},
                                                     {"bmp", "Pictures"}, {"pdf", "Documents"}, {"zip", "Archives"},
                                                     {"wav", "Audio and video"}};

TEST_F(CarveCli, EveryFileOfTheVolumeIsFoundAndWrittenWhole) {
    const std::vector<Original> originals = carveOriginals();
    // Ten files are listed; the text files among them are skipped below, which leaves the nine
    // that are found and written.
    ASSERT_EQ(originals.size(), 10u);

    const CliRun list = quillon("carve " + quoted(image) + " --volume 0 --list-only");
    ASSERT_EQ(list.status, 0) << list.err;
    std::string expected;
    for (const Original& file : originals) {
        // The extension is what follows the last dot; with no dot, rfind gives npos, npos + 1
        // wraps to 0, and the whole name is used.
        const std::string extension = file.name.substr(file.name.rfind('.') + 1);
        if (extension == "txt") continue;  // text has no signature
        // A carved file is named by its start offset, a space and its extension, e.g. "1451008
        // .pdf".
        const std::string name = std::to_string(file.offset) + " ." + extension;
        // One expected line per file, in the list's order: category, name, offset, size and
        // "passed", separated by tabs.
        expected += kCategoryOf.at(extension) + "\t" + name + "\t" + std::to_string(file.offset) + "\t" +
                    std::to_string(file.size) + "\tpassed\n";
    }
    EXPECT_EQ(list.out, expected) << "the deleted picture too, and nothing else";

    const CliRun run = quillon("carve " + quoted(image) + " --volume 0 --out " + quoted(folder / "out"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("9 files found; 9 written"), std::string::npos) << run.out;
    for (const Original& file : originals) {
        const std::string extension = file.name.substr(file.name.rfind('.') + 1);
        if (extension == "txt") continue;
        // Written files go under out/<category>/<offset> .<ext>.
        const fs::path saved = folder / "out" / kCategoryOf.at(extension) / (std::to_string(file.offset) + " ." + extension);
        const std::vector<std::uint8_t> bytes = test::readWholeFile(saved);
        EXPECT_EQ(sha256Of(bytes, bytes.size()), file.sha256) << file.name << ": the original's bytes, no more";
    }
}

TEST_F(CarveCli, ACatalogueOfOnesOwnAloneOrBesideTheDefault) {
    const fs::path mine = folder / "mine.txt";
    // Start bytes may be given with or without the 0x prefix; both forms are accepted here.
    CliRun add = quillon("catalog add " + quoted(mine) +
                         " --ext pdf --start 0x25,0x50,0x44,0x46 --end 25,25,45,4F,46 --approx 100000 --category Papers");
    ASSERT_EQ(add.status, 0) << add.err;
    // --no-default leaves only this catalogue, so its category "Papers" names the find.
    const CliRun alone = quillon("carve " + quoted(image) + " --volume 0 --list-only --no-default --catalog " + quoted(mine));
    EXPECT_EQ(alone.status, 0) << alone.err;
    // A record of one's own is not checked: it ends with the last byte of "%%EOF",
    // before the line end the document has after it.
    EXPECT_EQ(alone.out, "Papers\t1451008 .pdf\t1451008\t3700\t-\n");

    // After the default catalogue its entries never win, so its category stays empty.
    const CliRun both = quillon("carve " + quoted(image) + " --volume 0 --list-only --catalog " + quoted(mine));
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_NE(both.out.find("Documents\t1451008 .pdf"), std::string::npos) << both.out;
    EXPECT_EQ(both.out.find("Papers"), std::string::npos) << both.out;
}

// Records written one command at a time must read back and re-encode to exactly the file's bytes.
TEST_F(CarveCli, CataloguesWrittenByTheCommandReadBackByteForByte) {
    const fs::path file = folder / "types.txt";
    for (const char* words : {"--ext jpg --start FF,D8,FF --end FF,D9 --approx 20971520 --category Pictures",
                              "--ext bmp --start 42,4D --size-offset 2 --size-bytes 4 --includes-header --approx 1000000",
                              "--ext riff --start 52,49,46,46 --start-offset 0 --size-offset 4 --size-bytes 4 "
                              "--header-size 8 --skip 4096 --category \"Audio and video\""}) {
        const CliRun add = quillon("catalog add " + quoted(file) + " " + words);
        ASSERT_EQ(add.status, 0) << words << "\n" << add.err;
    }
    std::string problem;
    // Read back as a user catalogue; on failure the reason lands in problem and is printed.
    const std::vector<CatalogueRecord> records = readRecords(file, CatalogueKind::User, &problem);
    ASSERT_EQ(records.size(), 3u) << problem;
    std::vector<std::uint8_t> again;
    for (const CatalogueRecord& record : records) {
        const auto bytes = record.encode();
        again.insert(again.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(again, test::readWholeFile(file));
    // The bmp record keeps its size field at offset 2, and --includes-header is stored as 1.
    EXPECT_EQ(records[1].sizeFieldOffset, 2);
    EXPECT_EQ(records[1].sizeIncludesHeader, 1);
    EXPECT_EQ(records[2].extension, u"riff");
    EXPECT_EQ(records[2].headerSize, 8);
    EXPECT_EQ(records[2].skipSize, 4096);
    EXPECT_EQ(records[2].category, u"Audio and video");

    const CliRun list = quillon("catalog list " + quoted(file));
    EXPECT_EQ(list.status, 0) << list.err;
    std::istringstream lines(list.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    // A header line, then one row per record in file order. In the jpg row, "-" stands where there
    // is no size field; in the riff row, "-" stands where there is no end signature.
    ASSERT_EQ(rows.size(), 4u) << list.out;
    EXPECT_EQ(rows[1], "0      jpg   FF,D8,FF@0  FF,D9  -  0  20971520  0  Pictures");
    EXPECT_EQ(rows[3], "2      riff  52,49,46,46@0  -  4@4  8  0  4096  Audio and video");
}

TEST_F(CarveCli, TheDefaultCatalogueLiesBesideTheProgram) {
    // The default catalogue is looked for in the folder of the command-line program.
    const fs::path shipped = fs::path(QUILLON_CLI).parent_path() / "FileSetting.txt";
    ASSERT_TRUE(fs::exists(shipped));
    // The file must be a whole number of fixed-size records.
    EXPECT_EQ(fs::file_size(shipped) % CatalogueRecord::kSize, 0u);
    const auto records = readRecords(shipped, CatalogueKind::User, nullptr);
    std::vector<std::u16string> extensions;
    for (const CatalogueRecord& record : records) extensions.push_back(record.extension);
    // Extensions may repeat across records, so the set of distinct ones is compared: 27 types.
    const std::set<std::u16string> distinct(extensions.begin(), extensions.end());
    EXPECT_EQ(distinct, (std::set<std::u16string>{u"jpg", u"png", u"gif", u"bmp", u"cr2", u"tif", u"webp", u"heic",
                                                  u"psd", u"pdf", u"rtf", u"ole", u"zip", u"7z", u"rar", u"gz", u"wav",
                                                  u"avi", u"mp3", u"mp4", u"mkv", u"flac", u"ogg", u"db", u"eml",
                                                  u"pst", u"exe"}));
}

// One sample of every default type, as the fixture script recorded it on the volume.
struct Sample {
    std::string sha256;
    std::int64_t size = 0;
    std::int64_t offset = 0;
    std::string name;
    std::string state;  // live, deleted, or split around a live file
    std::string extension() const { return name.substr(name.rfind('.') + 1); }
};

// Unlike carveOriginals, a missing list is not reported here; the count check that follows fails
// instead.
std::vector<Sample> formatSamples() {
    std::ifstream in(fs::path(QUILLON_EXPECT_DIR) / "carve-formats.files");
    std::vector<Sample> samples;
    Sample sample;
    while (in >> sample.sha256 >> sample.size >> sample.offset >> sample.name >> sample.state) samples.push_back(sample);
    return samples;
}

// One --list-only line: category, file name, check result and the length found.
struct Listed {
    std::string category, name, check;
    std::int64_t length = 0;
};

// The --list-only lines by start offset.
std::map<std::int64_t, Listed> listedByStart(const std::string& out) {
    std::map<std::int64_t, Listed> listed;
    std::istringstream lines(out);
    std::string category, name, start, length, check;
    while (std::getline(lines, category, '\t') && std::getline(lines, name, '\t') && std::getline(lines, start, '\t') &&
           std::getline(lines, length, '\t') && std::getline(lines, check))
        listed[std::stoll(start)] = {category, name, check, std::stoll(length)};
    return listed;
}

TEST_F(CarveCli, EveryDefaultTypeComesBackByteForByte) {
    const fs::path formats = test::fixture("carve-formats.vhd");
    const std::vector<Sample> samples = formatSamples();
    // Every sample must be listed, and nothing else.
    ASSERT_EQ(samples.size(), 45u);
    const CliRun list = quillon("carve " + quoted(formats) + " --volume 0 --list-only");
    ASSERT_EQ(list.status, 0) << list.err;
    const std::map<std::int64_t, Listed> listed = listedByStart(list.out);
    EXPECT_EQ(listed.size(), samples.size()) << list.out;
    const CliRun run = quillon("carve " + quoted(formats) + " --volume 0 --out " + quoted(folder / "out"));
    ASSERT_EQ(run.status, 0) << run.err;
    for (const Sample& sample : samples) {
        const auto found = listed.find(sample.offset);
        ASSERT_NE(found, listed.end()) << sample.name;
        const Listed& file = found->second;
        EXPECT_EQ(file.name, std::to_string(sample.offset) + " ." + sample.extension()) << sample.name;
        // A split sample's first piece runs into the live file that sits between its parts, so its
        // listed length differs from its size and its bytes are not compared.
        if (sample.state == "split") {
            // Its first piece runs into the live file's clusters: not the picture.
            EXPECT_NE(file.length, sample.size) << sample.name;
            continue;
        }
        EXPECT_EQ(file.length, sample.size) << sample.name;
        EXPECT_EQ(file.check, "passed") << sample.name;
        const auto bytes = test::readWholeFile(folder / "out" / file.category / file.name);
        EXPECT_EQ(sha256Of(bytes, bytes.size()), sample.sha256) << sample.name;
    }
}

// Carving only the free space finds the deleted and split samples, each at its full size and
// passing its check.
TEST_F(CarveCli, TheFreeSpaceAloneHoldsTheDeletedFilesAndTheSplitPictureWhole) {
    const fs::path formats = test::fixture("carve-formats.vhd");
    const CliRun list = quillon("carve " + quoted(formats) + " --volume 0 --list-only --unallocated");
    ASSERT_EQ(list.status, 0) << list.err;
    std::map<std::int64_t, Listed> expected;
    for (const Sample& sample : formatSamples())
        if (sample.state != "live") expected[sample.offset] = {"", std::to_string(sample.offset) + " ." + sample.extension(), "passed", sample.size};
    // Not const because operator[] is used; a start missing from the output is inserted empty and
    // fails on its name.
    std::map<std::int64_t, Listed> listed = listedByStart(list.out);
    ASSERT_EQ(listed.size(), expected.size()) << list.out;
    for (const auto& [start, file] : expected) {
        EXPECT_EQ(listed[start].name, file.name);
        EXPECT_EQ(listed[start].length, file.length) << file.name;
        EXPECT_EQ(listed[start].check, "passed") << file.name;
    }
    // Saved from the free space, the split picture is the original.
    const CliRun run = quillon("carve " + quoted(formats) + " --volume 0 --unallocated --out " + quoted(folder / "out"));
    ASSERT_EQ(run.status, 0) << run.err;
    for (const Sample& sample : formatSamples()) {
        if (sample.state != "split") continue;
        // From the free space, the split picture's pieces come out as the original JPEG.
        const auto bytes = test::readWholeFile(folder / "out" / "Pictures" / (std::to_string(sample.offset) + " .jpg"));
        EXPECT_EQ(sha256Of(bytes, bytes.size()), sample.sha256);
    }
    // A partition that holds no file system has no allocation map: it is carved whole.
    test::TempDisk empty = test::TempDisk::sparse(4 << 20);
    // In the MBR layout, byte 450 is the first entry's type, 454 its start sector (2048), 458 its
    // sector count (4096), and 510 the boot signature.
    empty.write(450, std::vector<std::uint8_t>{0x83});
    empty.writeLe32(454, 2048);
    empty.writeLe32(458, 4096);
    empty.write(510, std::vector<std::uint8_t>{0x55, 0xAA});
    const CliRun plain = quillon("carve " + quoted(empty.path()) + " --volume 0 --list-only --unallocated");
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The note that the whole partition is carved goes to standard error.
    EXPECT_NE(plain.err.find("all of it is carved"), std::string::npos) << plain.err;
}

TEST_F(CarveCli, RefusalsAreOneClearLine) {
    const fs::path shortFile = folder / "short.txt";
    // A 172-byte file, which the command rejects as a catalogue.
    std::ofstream(shortFile) << std::string(172, 'x');
    const struct {
        std::string arguments;
        int status;
        // Status 2 marks errors in the command's words, status 1 a refusal after they were
        // accepted.
        std::string err;
    } cases[] = {
        {"carve " + quoted(image) + " --volume 0 --list-only --no-default", 1, "Enter the info file first.."},
        {"carve " + quoted(image) + " --volume 0 --list-only --catalog " + quoted(folder / "none.txt"), 1,
         "Cannot open the selected file"},
        {"carve " + quoted(image) + " --volume 0 --list-only --catalog " + quoted(shortFile), 1,
         "Please select a valid file.."},
        {"carve " + quoted(test::fixture("mbr-mixed.img")) + " --volume 0 --list-only", 1, "zero size volume.."},
        {"carve " + quoted(image) + " --volume 3 --list-only", 1, "there is no volume 3"},
        {"carve " + quoted(image) + " --list-only", 2, "--volume N is required"},
        {"carve " + quoted(image) + " --volume 0", 2, "give either --out DIR or --list-only"},
        {"catalog add " + quoted(folder / "c.txt") + " --ext jpg --start FF,zz", 2,
         "--start wants hexadecimal bytes with commas"},
        {"catalog add " + quoted(folder / "c.txt") + " --ext jpg --start FF,D8 --start-offset 512", 2,
         "--start-offset lies in the sector"},
        {"catalog add " + quoted(folder / "c.txt") + " --start FF,D8", 2, "--ext EXT is required"},
        {"catalog add " + quoted(folder / "c.txt") + " --ext jpg --start 1,2,3,4,5,6,7,8,9,10,11", 1,
         "a signature holds at most 10 bytes"},
        {"catalog list " + quoted(shortFile), 1, "Please select a valid file.."},
        {"catalog remove x", 2, "the first word is add or list"},
    };
    for (const auto& c : cases) {
        const CliRun run = quillon(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
        // Each refusal is exactly one line on standard error, with nothing on standard output.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.arguments << "\n" << run.err;
        EXPECT_TRUE(run.out.empty()) << c.arguments;
    }
    // No refused add, whichever check refused it, leaves the catalogue file behind.
    EXPECT_FALSE(fs::exists(folder / "c.txt")) << "a refused record writes nothing";
}

}  // namespace
}  // namespace quillon
