// TIFF and the camera RAW files built on it (CR2, NEF, ARW, DNG): no field gives
// the length, so it is the furthest byte anything refers to: the image file
// directories, the values that do not fit in their entries, the strips and tiles,
// the sub-directories (EXIF, GPS, SubIFDs) and embedded previews.
#include <algorithm>
#include <set>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::uint16_t kStripOffsets = 273, kStripByteCounts = 279, kTileOffsets = 324, kTileByteCounts = 325;
constexpr std::uint16_t kSubIfds = 330, kExifIfd = 34665, kGpsIfd = 34853, kInteropIfd = 40965;
constexpr std::uint16_t kPreviewOffset = 513, kPreviewLength = 514, kMake = 271, kDngVersion = 50706;
// The walk fails once more than this many distinct directories have been seen, so a long or
// looping chain ends as damaged instead of running on.
constexpr std::size_t kMostDirectories = 64;
// An entry counting more values than this yields an empty list from values(). If only one of an
// offsets/counts pair is that large, their sizes differ and the directory fails.
constexpr std::uint32_t kMostValues = 1 << 20;

// Gives the byte size of one value of a field type. An unknown type gives 0, so its entry has zero
// bytes, counts as held inside the entry and is never range-checked.
std::int64_t typeSize(std::uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: return 8;
        default: return 0;
    }
}

// Explores the directory graph depth-first from a stack of offsets. It widens `end` to the
// furthest byte anything refers to, and collects the make and the DNG flag that kindOf reads.
class TiffWalk {
public:
    TiffWalk(CandidateBytes& bytes, bool little) : bytes(bytes), little(little) {}

    // Every directory reachable from `first`; false when one lies outside the file.
    bool walk(std::int64_t first) {
        std::vector<std::int64_t> queue{first};
        while (!queue.empty()) {
            const std::int64_t at = queue.back();
            queue.pop_back();
            // Offset 0 means no directory. The `seen` set drops offsets already visited, so
            // directories that point back at each other do not loop.
            if (at == 0 || !seen.insert(at).second) continue;
            if (seen.size() > kMostDirectories || !directory(at, queue)) return false;
        }
        return true;
    }

    // Starts at 8, the header's own length, and only grows through reaches().
    std::int64_t end = 8;
    std::string make;
    bool dng = false;

private:
    // The byte order is fixed once from the header's "II" or "MM" and applies to every field read.
    std::uint32_t u16(const ByteView& view, std::size_t at) const { return little ? view.le16(at) : view.be16(at); }
    std::uint32_t u32(const ByteView& view, std::size_t at) const { return little ? view.le32(at) : view.be32(at); }

    struct Entry {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::int64_t bytes = 0;
        std::int64_t valueAt = 0;  // the value itself, or where it lies
    };

    // Rejects negative ranges and ranges past the candidate's limit; otherwise it raises `end`.
    // For example, from 1000 with length 200 and `end` 900, `end` becomes 1200.
    bool reaches(std::int64_t from, std::int64_t length) {
        if (from < 0 || length < 0 || from + length > bytes.limit()) return false;
        end = std::max(end, from + length);
        return true;
    }

    // Reads only 2- or 4-byte types, each value at valueAt + i * size. Any other type gives an
    // empty list.
    std::vector<std::uint32_t> values(const Entry& entry) {
        std::vector<std::uint32_t> list;
        const std::int64_t size = typeSize(entry.type);
        if ((size != 2 && size != 4) || entry.count > kMostValues) return list;
        for (std::uint32_t i = 0; i < entry.count; ++i) {
            const std::int64_t at = entry.valueAt + i * size;
            const ByteView value = bytes.at(at, static_cast<std::size_t>(size));
            list.push_back(size == 2 ? u16(value, 0) : u32(value, 0));
        }
        return list;
    }

    bool directory(std::int64_t at, std::vector<std::int64_t>& queue) {
        const std::uint32_t count = u16(bytes.at(at, 2), 0);
        // A directory is a 2-byte count, 12 bytes per entry and a 4-byte next offset. For example,
        // 10 entries at offset 8 reach to byte 134.
        if (count == 0 || count > 4096 || !reaches(at, 2 + 12 * std::int64_t{count} + 4)) return false;
        std::vector<Entry> entries;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::int64_t entryAt = at + 2 + 12 * std::int64_t{i};
            const ByteView view = bytes.at(entryAt, 12);
            Entry entry{static_cast<std::uint16_t>(u16(view, 0)), static_cast<std::uint16_t>(u16(view, 2)), u32(view, 4)};
            entry.bytes = typeSize(entry.type) * entry.count;
            // Up to 4 bytes of value sit in the entry's last 4 bytes; larger values lie at the
            // offset stored there.
            entry.valueAt = entry.bytes <= 4 ? entryAt + 8 : u32(view, 8);
            if (entry.bytes > 4 && !reaches(entry.valueAt, entry.bytes)) return false;
            entries.push_back(entry);
        }
        // The next-directory offset follows the entries; 0 ends the chain.
        const std::int64_t next = u32(bytes.at(at + 2 + 12 * std::int64_t{count}, 4), 0);
        if (next != 0) queue.push_back(next);
        std::vector<std::uint32_t> offsets, counts, previewAt, previewBytes;
        for (const Entry& entry : entries) {
            switch (entry.tag) {
                // A later entry with the same tag replaces the list taken from an earlier one.
                case kStripOffsets: case kTileOffsets: offsets = values(entry); break;
                case kStripByteCounts: case kTileByteCounts: counts = values(entry); break;
                case kPreviewOffset: previewAt = values(entry); break;
                case kPreviewLength: previewBytes = values(entry); break;
                case kSubIfds: case kExifIfd: case kGpsIfd: case kInteropIfd:
                    for (const std::uint32_t child : values(entry)) queue.push_back(child);
                    break;
                case kDngVersion: dng = true; break;
                case kMake:
                    // Keeps only the first make met, clipped to 32 bytes, so kindOf's prefix tests
                    // see its start.
                    if (make.empty()) make = std::string(bytes.at(entry.valueAt, std::min<std::size_t>(entry.count, 32)).bytes(0, std::min<std::size_t>(entry.count, 32)));
                    break;
                default: break;
            }
        }
        // Each strip or tile offset needs its own byte count, and every pair must fit inside the
        // candidate.
        if (offsets.size() != counts.size()) return false;
        for (std::size_t i = 0; i < offsets.size(); ++i)
            if (!reaches(offsets[i], counts[i])) return false;
        // The preview is checked only when it has exactly one offset and one length.
        if (previewAt.size() == 1 && previewBytes.size() == 1 && !reaches(previewAt[0], previewBytes[0])) return false;
        return true;
    }

    CandidateBytes& bytes;
    bool little;
    std::set<std::int64_t> seen;
};

// The order decides ties: the "CR" mark at byte 8 wins, then the DNG version tag, then the make's
// prefix, else plain TIFF.
std::u16string kindOf(bool canon, const TiffWalk& walk) {
    if (canon) return u"cr2";
    if (walk.dng) return u"dng";
    if (walk.make.starts_with("NIKON")) return u"nef";
    if (walk.make.starts_with("SONY")) return u"arw";
    return u"tif";
}

}  // namespace

CheckResult checkTiff(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 16);
    const bool little = head.matches(0, std::string_view("II*\0", 4));
    if (!head.ok() || (!little && !head.matches(0, std::string_view("MM\0*", 4)))) return notThisType();
    const std::int64_t first = little ? head.le32(4) : head.be32(4);
    // The first directory must lie after the 8-byte header and inside the candidate.
    if (first < 8 || first >= bytes.limit()) return notThisType();
    const bool canon = head.matches(8, "CR");
    TiffWalk walk(bytes, little);
    if (!walk.walk(first)) return damaged(0);
    // The furthest byte the walk reached is the claimed length.
    return claimed(walk.end, kindOf(canon, walk));
}

}  // namespace quillon
