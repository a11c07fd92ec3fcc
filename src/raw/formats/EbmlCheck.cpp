// Matroska and WebM: the EBML header element, then one Segment whose size gives the
// file's end; the Segment's own children (seek head, info, tracks, clusters, ...)
// are walked to check that the sizes hold.
#include <array>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::uint32_t kEbml = 0x1A45DFA3, kSegment = 0x18538067, kDocType = 0x4282, kVoid = 0xEC, kCrc = 0xBF;
constexpr std::array<std::uint32_t, 9> kSegmentChildren{0x114D9B74, 0x1549A966, 0x1654AE6B, 0x1F43B675, 0x1C53BB6B,
                                                        0x1941A469, 0x1043A770, 0x1254C367, kVoid};

struct Element {
    std::uint32_t id = 0;
    std::int64_t size = 0;   // -1: unknown
    std::int64_t data = 0;   // offset of its data
};

// An element header at `at`: an ID of 1 to 4 bytes (its marker bit kept) and a size
// of 1 to 8 bytes (its marker bit dropped; all ones = unknown).
std::optional<Element> elementAt(CandidateBytes& bytes, std::int64_t at) {
    const ByteView view = bytes.at(at, 12);
    const std::uint8_t first = view.u8(0);
    int idLength = 1;
    while (idLength <= 4 && !(first & (0x80 >> (idLength - 1)))) ++idLength;
    if (idLength > 4 || !view.has(0, static_cast<std::size_t>(idLength) + 1)) return std::nullopt;
    Element element;
    for (int i = 0; i < idLength; ++i) element.id = (element.id << 8) | view.u8(static_cast<std::size_t>(i));
    const std::uint8_t sizeFirst = view.u8(static_cast<std::size_t>(idLength));
    int sizeLength = 1;
    while (sizeLength <= 8 && !(sizeFirst & (0x80 >> (sizeLength - 1)))) ++sizeLength;
    if (sizeLength > 8 || !view.has(static_cast<std::size_t>(idLength), static_cast<std::size_t>(sizeLength)))
        return std::nullopt;
    std::uint64_t size = sizeFirst & (0xFF >> sizeLength);
    bool allOnes = size == (0xFFu >> sizeLength);
    for (int i = 1; i < sizeLength; ++i) {
        const std::uint8_t byte = view.u8(static_cast<std::size_t>(idLength + i));
        allOnes = allOnes && byte == 0xFF;
        size = (size << 8) | byte;
    }
    element.size = allOnes ? -1 : static_cast<std::int64_t>(size & 0x00FFFFFFFFFFFFFF);
    element.data = at + idLength + sizeLength;
    return element;
}

bool isSegmentChild(std::uint32_t id) {
    for (const std::uint32_t known : kSegmentChildren)
        if (known == id) return true;
    return id == kCrc;
}

}  // namespace

CheckResult checkEbml(CandidateBytes& bytes) {
    const auto header = elementAt(bytes, 0);
    if (!header || header->id != kEbml || header->size <= 0 || header->size > 4096) return notThisType();
    std::u16string kind;
    for (std::int64_t at = header->data; at < header->data + header->size;) {
        const auto child = elementAt(bytes, at);
        if (!child || child->size < 0) return notThisType();
        if (child->id == kDocType && bytes.at(child->data, 4).matches(0, "webm")) kind = u"webm";
        at = child->data + child->size;
    }
    const auto segment = elementAt(bytes, header->data + header->size);
    if (!segment || segment->id != kSegment) return damaged(header->data + header->size);
    if (segment->size < 0) return damaged(0);  // a stream that never wrote its size
    const std::int64_t end = segment->data + segment->size;
    if (end > bytes.limit()) return damaged(0);
    for (std::int64_t at = segment->data; at < end;) {
        const auto child = elementAt(bytes, at);
        if (!child || !isSegmentChild(child->id) || child->size < 0 || child->data + child->size > end) return damaged(at);
        at = child->data + child->size;
    }
    return whole(end, kind);
}

}  // namespace quillon
