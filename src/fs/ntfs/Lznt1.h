// LZNT1, the compression of NTFS: one compression unit at a time.
#pragma once

#include <cstdint>
#include <span>

#include "base/ByteView.h"

namespace quillon {

// Decompresses the chunks of one unit into `output` and returns how many bytes were
// produced. Damaged input (a chunk longer than the input, a token cut off, a
// back-reference before the unit's start) ends the unit with what was produced.
std::size_t decompressLznt1(ByteView input, std::span<std::uint8_t> output);

}  // namespace quillon
