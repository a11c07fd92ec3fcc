// Access to the unpacked fixture images and what the fixture script recorded about them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon::test {

// The unpacked, read-only fixture image (name without ".xz").
std::filesystem::path fixture(const std::string& name);

// The virtual disk of a fixture image as qemu-img sees it (format by extension),
// converted once per build tree. Empty when qemu-img is not installed.
std::filesystem::path qemuRawDisk(const std::string& name);

// One partition line of an `sfdisk -d` dump in tests/data/expect.
struct ExpectedPartition {
    int number = 0;
    std::int64_t start = 0;
    std::int64_t size = 0;
    std::string type;  // hex byte ("7") or GUID
    std::string name;  // GPT only
};
std::vector<ExpectedPartition> expectedPartitions(const std::string& disk);

// The SHA-256 of a container fixture's virtual disk as the fixture script recorded it
// (tests/data/expect/containers.sha256).
std::string expectedDiskSha256(const std::string& disk);

// Whole file as bytes.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path);

// An xz-compressed file's bytes, unpacked by xz.
std::vector<std::uint8_t> unpackedXz(const std::filesystem::path& packed);

}  // namespace quillon::test
