// CRC-32C (Castagnoli), the checksum of VHDX headers, region tables and log entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

// Continues `crc` (0 to start) over `size` bytes.
std::uint32_t crc32c(const void* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace quillon
