// LZVN, one of the compressions HFS+ keeps compressed files in: one chunk at a time.
#pragma once

#include <cstdint>
#include <span>

#include "base/ByteView.h"

namespace quillon {

// Decodes one LZVN stream into `output` and returns how many bytes were produced.
// The stream ends at its end-of-stream opcode; damaged input (an undefined opcode, a
// field cut off, a match reaching before the output's start) and a full output end
// it early with what was produced.
std::size_t decompressLzvn(ByteView input, std::span<std::uint8_t> output);

}  // namespace quillon
