// The format checks on the real files of the carve-formats fixture: each walks its
// own type to the exact end whatever follows, never passes a cut file as whole, and
// takes no other type's file for one of its own.
#include "raw/formats/FormatCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <set>

#include "disk/openImage.h"
#include "disk/VolumeScan.h"
#include "raw/SignatureCatalogue.h"
#include "raw/SignatureTable.h"
#include "raw/formats/CandidateBytes.h"
#include "support/FixtureImage.h"
#include "support/MemoryReader.h"
#include "support/RecordingHost.h"

namespace quillon {
namespace {

struct Sample {
    std::string name;
    std::vector<std::uint8_t> bytes;
    const FormatCheck* check = nullptr;  // the one of the default record that matches its start
    std::shared_ptr<test::MemoryReader> disk;  // the sample with random bytes after it
};

// `count` of the sample's bytes with random bytes after them.
std::shared_ptr<test::MemoryReader> diskOf(const Sample& sample, std::size_t count) {
    auto reader = std::make_shared<test::MemoryReader>(static_cast<std::int64_t>((sample.bytes.size() / 512 + 64) * 512));
    std::mt19937 random(static_cast<unsigned>(sample.bytes.size()));
    for (std::uint8_t& byte : reader->disk) byte = static_cast<std::uint8_t>(random());
    std::copy(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(count), reader->disk.begin());
    return reader;
}

CheckResult run(const FormatCheck& check, test::MemoryReader& reader) {
    CandidateBytes bytes(reader);
    bytes.reset(0, static_cast<std::int64_t>(reader.disk.size()));
    return check.check(bytes);
}

// Types whose walk reaches their last byte; the others end where a size in their
// header says and cannot tell a cut file from a whole one.
const std::set<std::string> kWalkedToTheEnd{
    "gif", "jpg", "png", "pdf", "zip", "docx", "xlsx", "pptx", "odt", "ods", "epub", "jar", "apk", "mp4", "mov", "3gp",
    "mp3", "avi", "mkv", "webm", "flac", "ogg", "7z", "rar", "gz", "rtf", "eml", "exe", "psd", "tif"};

std::string extensionOf(const std::string& name) { return name.substr(name.rfind('.') + 1); }

class FormatCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::RecordingHost host;
        CarveSettings settings;
        loadCatalogue(std::filesystem::path(QUILLON_CLI).parent_path() / "FileSetting.txt", CatalogueKind::Default,
                      settings, host);
        SignatureTable table;
        table.build(settings.keys);
        const auto reader = openImage(test::fixture("carve-formats.vhd"), host);
        ASSERT_TRUE(reader);
        reader->volumeBase = 2048 * kSectorSize;
        std::ifstream in(std::filesystem::path(QUILLON_EXPECT_DIR) / "carve-formats.files");
        std::string sha, state;
        std::int64_t size = 0, offset = 0;
        Sample sample;
        while (in >> sha >> size >> offset >> sample.name >> state) {
            if (state == "split") continue;
            sample.bytes = readBytesAt(*reader, offset, static_cast<std::size_t>(size));
            const auto match = table.match(sample.bytes.data(), std::min<std::size_t>(512, sample.bytes.size()));
            ASSERT_TRUE(match) << sample.name;
            sample.check = settings.entries[match->entry].formatCheck;
            ASSERT_NE(sample.check, nullptr) << sample.name;
            sample.disk = diskOf(sample, sample.bytes.size());
            samples.push_back(sample);
        }
        ASSERT_EQ(samples.size(), 44u);
    }
    static void TearDownTestSuite() { samples.clear(); }

    static inline std::vector<Sample> samples;
};

TEST_F(FormatCheckTest, EveryTypeIsWalkedToItsLastByteWhateverFollows) {
    for (const Sample& sample : samples) {
        const CheckResult result = run(*sample.check, *sample.disk);
        EXPECT_EQ(result.outcome, CheckOutcome::Whole) << sample.name;
        EXPECT_EQ(result.length, static_cast<std::int64_t>(sample.bytes.size())) << sample.name;
        const std::u16string named = result.extension.empty() ? std::u16string(sample.check->extension) : result.extension;
        EXPECT_EQ(std::string(named.begin(), named.end()), extensionOf(sample.name));
    }
}

TEST_F(FormatCheckTest, ACutFileIsNeverPassedShorterThanItClaims) {
    for (const Sample& sample : samples) {
        const std::size_t half = sample.bytes.size() / 2;
        const CheckResult result = run(*sample.check, *diskOf(sample, half));
        if (kWalkedToTheEnd.contains(extensionOf(sample.name))) {
            EXPECT_NE(result.outcome, CheckOutcome::Whole) << sample.name;
        } else if (result.outcome == CheckOutcome::Whole) {
            EXPECT_EQ(result.length, static_cast<std::int64_t>(sample.bytes.size())) << sample.name << ": its header's size";
        }
    }
}

TEST_F(FormatCheckTest, NoCheckTakesAnotherTypesFile) {
    for (const Sample& sample : samples) {
        for (const Sample& other : samples) {
            if (other.check->check == sample.check->check) continue;
            EXPECT_EQ(run(*other.check, *sample.disk).outcome, CheckOutcome::NotThisType)
                << std::string(other.check->extension.begin(), other.check->extension.end()) << " on " << sample.name;
        }
    }
}

}  // namespace
}  // namespace quillon
