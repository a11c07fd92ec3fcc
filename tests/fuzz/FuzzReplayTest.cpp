// Every fuzz target replayed on its seeds and on every input a fuzzer once failed on
// (regressions/TARGET): each must run to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"
#include "support/FixtureImage.h"

namespace quillon::fuzz {
namespace {

// An Advanced search starts from its engine's seeds.
std::vector<std::filesystem::path> inputsOf(std::string_view target) {
    std::vector<std::filesystem::path> inputs;
    std::string_view seeds = target;
    // Advanced targets share their engine's seed folder, so "advanced-ntfs" reads corpus/ntfs,
    // while regressions are still found under the full target name.
    if (seeds.starts_with("advanced-")) seeds.remove_prefix(std::string_view("advanced-").size());
    const std::filesystem::path fuzz(QUILLON_FUZZ_DIR);
    // Seeds come before regressions; a folder that does not exist is skipped.
    for (const auto& folder : {fuzz / "corpus" / seeds, fuzz / "regressions" / target}) {
        if (!std::filesystem::is_directory(folder)) continue;
        // Only .xz files are inputs, listed in directory_iterator's unspecified order.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".xz") inputs.push_back(entry.path());
    }
    return inputs;
}

class FuzzReplay : public testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, RunsEverySeedAndRegressionToItsEnd) {
    const std::vector<std::filesystem::path> inputs = inputsOf(GetParam().name);
    // A target with no seeds and no regressions fails, rather than passing with nothing run.
    EXPECT_FALSE(inputs.empty()) << "no seeds for " << GetParam().name;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.string());
        const std::vector<std::uint8_t> bytes = test::unpackedXz(input);
        // An input that unpacks to nothing fails the test.
        ASSERT_FALSE(bytes.empty());
        GetParam().run(Input(bytes.data(), bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(targets().begin(), targets().end()),
                         [](const testing::TestParamInfo<Target>& info) {
                             std::string name(info.param.name);
                             // Test names may hold only letters, digits and underscores, so each
                             // '-' in a target name becomes '_'.
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace quillon::fuzz
