// A volume read front to back in large chunks through one reused buffer, for the
// searches that look at every sector or directory slot of a damaged volume.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

class readWriteInterface;

struct ScanChunk {
    std::int64_t index = 0;
    std::int64_t offset = 0;   // volume byte offset of the chunk
    ByteView bytes;            // the chunk's own bytes, then up to the look-ahead of what follows
    std::size_t examined = 0;  // the chunk's own bytes: where the caller's steps start
};

// `length` bytes at any volume byte `position`, read as the whole sectors that hold
// them; zeros where they cannot be read.
std::vector<std::uint8_t> readBytesAt(readWriteInterface& reader, std::int64_t position, std::size_t length);

class VolumeScan {
public:
    // `lookAhead` bytes past each chunk are read with it (never past the volume), so a
    // structure that starts near a chunk's end is whole.
    VolumeScan(readWriteInterface& reader, std::int64_t volumeBytes, std::int64_t chunkBytes,
               std::size_t lookAhead = 0)
        : reader(reader), volumeBytes(volumeBytes), chunkBytes(chunkBytes), lookAhead(lookAhead) {}

    std::int64_t chunkCount() const { return chunkBytes > 0 ? (volumeBytes + chunkBytes - 1) / chunkBytes : 0; }

    // Calls `visit` for every chunk in order while it returns true. A chunk that cannot
    // be positioned, or that lies wholly in stretches the image never stored (zeros,
    // where no structure can be), comes with no bytes. False when no buffer could be
    // had: the scan ends with what the visits found.
    bool run(const std::function<bool(const ScanChunk&)>& visit);

private:
    bool unstored(std::int64_t offset, std::int64_t length) const;

    readWriteInterface& reader;
    std::int64_t volumeBytes;
    std::int64_t chunkBytes;
    std::size_t lookAhead;
};

}  // namespace quillon
