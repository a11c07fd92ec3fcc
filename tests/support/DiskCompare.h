// Reading a whole virtual disk through a reader and checking it against a peer's view.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/readWriteInterface.h"

namespace quillon::test {

// Seeks to `offset` and reads `length` bytes; `ok` (if given) is whether both succeeded.
std::vector<std::uint8_t> readAt(readWriteInterface& reader, std::int64_t offset, std::uint32_t length,
                                 bool* ok = nullptr);

// Opens fixture `name` with `reader` and compares every byte of its virtual disk with
// qemu-img's raw conversion of the same image, in reads of odd sizes that continue one
// another (one seek at the start); a read past the end fails and yields zeros.
void expectSameDiskAsQemu(readWriteInterface& reader, const std::string& name);

// Compares the open reader's whole virtual disk with the raw disk file `raw`.
void expectSameDiskAs(readWriteInterface& reader, const std::filesystem::path& raw);

// The SHA-256 of the open reader's whole virtual disk; empty when a read fails.
std::string diskSha256(readWriteInterface& reader);

bool allZero(const std::vector<std::uint8_t>& bytes);

}  // namespace quillon::test
