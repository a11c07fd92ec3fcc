// NTFS volumes made by other producers (Windows, the Linux ntfs3 driver, ntfs-3g):
// the engine lists what The Sleuth Kit lists. Runs only where the samples folder and
// fls are present.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "fs/ntfs/Lznt1.h"
#include "support/FixtureImage.h"
#include "support/ParsedVolume.h"
#include "support/TempFolder.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

struct Sample {
    const char* file;    // below the samples folder, gzip-compressed
    int flsOffset;       // sectors
};

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, got);
    ::pclose(pipe);
    return out;
}

std::map<std::string, test::Listed> flsListing(const fs::path& image, int offset) {
    std::istringstream lines(run("fls -r -p -o " + std::to_string(offset) + " '" + image.string() + "'"));
    return test::flsListing(lines);
}

TEST(NtfsSamples, ListedLikeTheSleuthKitListsThem) {
    const fs::path samples = QUILLON_SAMPLES_DIR;
    if (!fs::exists(samples) || std::system("command -v fls >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no samples folder or no fls";
    const Sample cases[] = {
        {"ntfs/dissect-ntfs/ntfs.bin.gz", 0},
        {"ntfs/ntfs-rs/testfs1.gz", 0},  // 512-byte clusters, MFT runs of odd length
        {"ntfs/dfir_ntfs/ntfs3.raw.gz", 0},
        {"ntfs/dfir_ntfs/ntfs_index.raw.gz", 128},
    };
    for (const Sample& sample : cases) {
        SCOPED_TRACE(sample.file);
        const test::TempFolder scratch;
        const fs::path image = scratch.path / "sample.img";
        ASSERT_EQ(std::system(("zcat '" + (samples / sample.file).string() + "' > '" + image.string() + "'").c_str()), 0);
        const auto volume = test::parseVolume(image, 0, true);
        ASSERT_TRUE(volume);
        const auto ours = test::listingOf(*volume);
        EXPECT_EQ(ours, flsListing(image, sample.flsOffset));
    }
}

TEST(NtfsSamples, Lznt1StreamsOfOtherProducers) {
    const fs::path folder = fs::path(QUILLON_SAMPLES_DIR) / "ntfs" / "lznt1";
    if (!fs::exists(folder)) GTEST_SKIP() << "no samples folder";
    const auto compressed = test::readWholeFile(folder / "libfwnt-lznt1.1");
    const auto expected = test::readWholeFile(folder / "libfwnt-lznt1.1.uncompressed");
    std::vector<std::uint8_t> output(65536);
    const std::size_t produced = decompressLznt1(ByteView(compressed.data(), compressed.size()), output);
    ASSERT_EQ(produced, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output.begin()));
    // Data cut off in the middle decodes what it holds, and nothing beyond.
    const auto truncated = test::readWholeFile(folder / "greendale-lznt1.bin");
    EXPECT_LE(decompressLznt1(ByteView(truncated.data(), truncated.size()), output), output.size());
}

}  // namespace
}  // namespace quillon
