// What each fuzz target does with one input. Built into the fuzzers (with libFuzzer
// and the sanitizers) and into the test suite, which replays the seeds and every
// input a fuzzer ever failed on.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quillon::fuzz {

using Input = std::span<const std::uint8_t>;

// An image file (or, split by kFileMark lines, an image and the files beside it)
// opened through openImage's probes, then read at spread-out places.
void image(Input bytes);
// The same for E01 images, whose segments libewf opens by name.
void e01(Input bytes);
// A disk: the standard scan as it is, read as GPT, read as MBR; then the deep scan.
void volumes(Input bytes);
// A volume parsed by an engine in each of its modes, walked, saved, searched.
void ntfs(Input bytes);
void fat12(Input bytes);
void fat16(Input bytes);
void fat32(Input bytes);
void exfat(Input bytes);
void ext(Input bytes);
void hfsplus(Input bytes);
// The Advanced search of a kind, then the parse from its first offer.
void advancedNtfs(Input bytes);
void advancedFat12(Input bytes);
void advancedFat16(Input bytes);
void advancedFat32(Input bytes);
void advancedExfat(Input bytes);
// A volume carved with the default catalogue.
void carve(Input bytes);
// A signature catalogue read, then used to carve a small fixed volume.
void catalogue(Input bytes);

// Between an image and each further file of an `image` input: the mark, the file's
// name, a line end, then its bytes. At the input's very start (without its line end)
// it names the image itself.
constexpr std::string_view kFileMark = "\n#QUILLON-FILE ";

struct Target {
    std::string_view name;
    void (*run)(Input);
};

// Every target by the name its fuzzer, corpus folder and dictionary share.
std::span<const Target> targets();

}  // namespace quillon::fuzz
