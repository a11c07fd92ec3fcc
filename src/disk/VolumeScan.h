// A volume (or a whole disk) read front to back in large chunks through one reused
// buffer, for the scans that look at every sector, slot or node of it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

class readWriteInterface;

struct ScanChunk {
    std::int64_t index = 0;    // chunks visited before this one
    std::int64_t offset = 0;   // volume byte offset of the chunk
    ByteView bytes;            // the chunk's own bytes, then up to the look-ahead of what follows
    std::size_t examined = 0;  // the chunk's own bytes: where the caller's steps start
    std::int64_t end = 0;      // where the chunk's own bytes end (and the next chunk starts)
    bool readFailed = false;   // the reader could not give every byte of it
};

struct ScanRules {
    // Bytes past each chunk read with it (never past the scan's end), so that a
    // structure starting near a chunk's end is whole.
    std::size_t lookAhead = 0;
    // A chunk the scan need not or cannot read (never stored by the image, or not
    // positioned) comes as zeros instead of no bytes, for scans that may match zeros.
    bool zerosWhereUnread = false;
    // A chunk whose read failed keeps what the reader gave (it puts zeros where it
    // could not read) instead of coming as zeros throughout.
    bool keepsFailedReads = false;
};

// `length` bytes at any volume byte `position`, read as the whole sectors that hold
// them; zeros where they cannot be read.
std::vector<std::uint8_t> readBytesAt(readWriteInterface& reader, std::int64_t position, std::size_t length);

class VolumeScan {
public:
    VolumeScan(readWriteInterface& reader, std::int64_t volumeBytes, std::int64_t chunkBytes, ScanRules rules = {})
        : reader(reader), volumeBytes(volumeBytes), chunkBytes(chunkBytes), rules(rules) {}
    VolumeScan(readWriteInterface& reader, std::int64_t volumeBytes, std::int64_t chunkBytes, std::size_t lookAhead)
        : VolumeScan(reader, volumeBytes, chunkBytes, ScanRules{.lookAhead = lookAhead}) {}

    std::int64_t chunkCount() const { return chunkBytes > 0 ? (volumeBytes + chunkBytes - 1) / chunkBytes : 0; }

    // The next chunk starts at `offset` (before the run: the first one), for scans that
    // begin late or skip past what they found. Chunks go on from there, a chunk apart.
    void continueAt(std::int64_t offset) { next = offset; }

    // Calls `visit` for every chunk in order while it returns true. A chunk that cannot
    // be positioned, or that lies wholly in stretches the image never stored (zeros,
    // where no structure can be), comes with no bytes unless the rules say otherwise.
    // False when no buffer could be had: the scan ends with what the visits found.
    bool run(const std::function<bool(const ScanChunk&)>& visit);

private:
    bool unstored(std::int64_t offset, std::int64_t length) const;

    readWriteInterface& reader;
    std::int64_t volumeBytes;
    std::int64_t chunkBytes;
    ScanRules rules;
    std::int64_t next = 0;
};

}  // namespace quillon
