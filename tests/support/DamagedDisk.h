// Fixture disks damaged the way users meet them: a raw, sparse copy of the virtual
// disk whose boot sectors, tables or records are then overwritten, and a volume of it
// prepared for the advanced search and parse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/ParsedVolume.h"
#include "support/TempDisk.h"

namespace quillon::test {

// The virtual disk of a fixture image as a raw image file; stretches of zeros are
// left as holes.
TempDisk rawCopyOf(const std::string& fixtureName);

// Overwrites `bytes` bytes at `offset` with zeros.
void zeroBytes(TempDisk& disk, std::int64_t offset, std::int64_t bytes);

// Volume `index` of the standard scan, its engine made for `fileSystem` (empty: the
// volume list's text) and nothing parsed yet.
std::unique_ptr<ParsedVolume> prepareVolume(const std::filesystem::path& image, int index,
                                            const std::string& fileSystem = "");

// The volume item ticked and everything below it saved under `output`, as Save does.
void saveEverything(ParsedVolume& volume, const std::filesystem::path& output);

// How many of a fixture's expected live files (an expect/ list) are in `output` with
// their content; out of how many.
struct Share {
    std::size_t same = 0;
    std::size_t total = 0;
};
Share sameFiles(const std::string& expectList, const std::filesystem::path& output);

}  // namespace quillon::test
