// The VHDX log: a ring of 4 KiB sectors holding entries, each a batch of metadata
// writes (4 KiB data sectors or zeroed ranges) meant for the file. An image closed
// before its log was applied has a header whose log GUID is not zero; its metadata
// is only right once the log is replayed. We replay it in memory, over the reads.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/ByteView.h"
#include "disk/Guid.h"
#include "disk/ImageFile.h"
#include "disk/SectorSource.h"

namespace quillon {

struct VhdxLogEntryHeader {
    static constexpr std::size_t kSize = 64;
    static constexpr std::uint32_t kSector = 4096;

    std::uint32_t entryLength = 0;       // 8, bytes, whole sectors
    std::uint32_t tail = 0;              // 12, where the oldest entry still needed starts
    std::uint64_t sequenceNumber = 0;    // 16
    std::uint32_t descriptorCount = 0;   // 24
    Guid logGuid;                        // 32
    std::uint64_t flushedFileOffset = 0;  // 48
    std::uint64_t lastFileOffset = 0;    // 56, the file's size once replayed

    // nullopt unless the signature "loge" is there; the checksum covers the whole
    // entry and is checked by the caller.
    static std::optional<VhdxLogEntryHeader> parse(ByteView bytes) {
        if (!bytes.has(0, kSize) || !bytes.matches(0, "loge")) return std::nullopt;
        VhdxLogEntryHeader header;
        header.entryLength = bytes.le32(8);
        header.tail = bytes.le32(12);
        header.sequenceNumber = bytes.le64(16);
        header.descriptorCount = bytes.le32(24);
        header.logGuid = Guid::at(bytes, 32);
        header.flushedFileOffset = bytes.le64(48);
        header.lastFileOffset = bytes.le64(56);
        return header;
    }
};

// The image file as it reads once its log is replayed; the file itself is untouched.
class VhdxLogOverlay : public SectorSource {
public:
    // Logs larger than this (256 MiB) are not replayed: producers write 1 MiB.
    static constexpr std::uint64_t kMaxLogBytes = 256ull << 20;

    explicit VhdxLogOverlay(const ImageFile& file) : file(file) {}

    // Finds the active sequence of the log at [offset, offset + length) written under
    // `logGuid` and keeps its writes in order. Returns how many entries it replays.
    std::size_t replay(std::uint64_t offset, std::uint32_t length, const Guid& logGuid);

    // The file's bytes with the replayed writes over them; bytes past the file's end
    // that the log says the file reaches read as zeros.
    bool fill(std::int64_t position, void* out, std::size_t count) const override;

    bool empty() const { return writes.empty(); }

private:
    struct Entry {
        std::uint32_t position = 0;
        VhdxLogEntryHeader header;
    };
    struct Write {
        std::int64_t offset = 0;
        std::int64_t length = 0;
        std::vector<std::uint8_t> data;  // empty: zeros
    };

    // The entry starting at `position` of the ring, read whole; nullopt unless valid.
    std::optional<std::vector<std::uint8_t>> readEntry(std::uint32_t position, const Guid& logGuid) const;
    std::vector<std::uint8_t> readRing(std::uint32_t position, std::uint32_t count) const;
    // The writes of a valid entry's bytes, in order.
    static std::vector<Write> writesOf(ByteView entry);
    // The entries to replay, oldest first: the valid sequence with the highest
    // sequence number whose head's tail lies inside it.
    std::vector<Entry> activeSequence(const std::vector<Entry>& entries) const;

    const ImageFile& file;
    std::uint64_t logOffset = 0;
    std::uint32_t logLength = 0;
    std::vector<Write> writes;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    std::int64_t replayedSize = 0;
};

}  // namespace quillon
