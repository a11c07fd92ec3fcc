// ZIP and the formats built on it: local entries from the start, the central
// directory they lead to, and the end record with its comment (ZIP64 records where
// the sizes overflow). The central directory's names tell an Office, OpenDocument,
// EPUB, Java or Android package from a plain archive.
#include <string>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::string_view kLocal{"PK\x03\x04", 4};
constexpr std::string_view kCentral{"PK\x01\x02", 4};
constexpr std::string_view kEnd{"PK\x05\x06", 4};
constexpr std::string_view kEnd64{"PK\x06\x06", 4};
constexpr std::string_view kLocator64{"PK\x06\x07", 4};
constexpr std::string_view kDescriptor{"PK\x07\x08", 4};
constexpr std::int64_t kLocalHeader = 30, kCentralHeader = 46, kEndRecord = 22;

struct EndRecord {
    std::int64_t directory = 0;      // the central directory's offset from the archive's start
    std::int64_t directoryBytes = 0;
    std::int64_t entries = 0;
    std::int64_t length = 0;         // the archive's length: past the end record's comment
};

// The end record at `at`, when the central directory it names ends right before it
// (or before its ZIP64 records) and starts with an entry.
std::optional<EndRecord> endRecordAt(CandidateBytes& bytes, std::int64_t at) {
    const ByteView end = bytes.at(at, kEndRecord);
    if (!end.matches(0, kEnd) || !end.ok()) return std::nullopt;
    EndRecord record;
    record.entries = end.le16(10);
    record.directoryBytes = end.le32(12);
    record.directory = end.le32(16);
    record.length = at + kEndRecord + end.le16(20);
    std::int64_t directoryEnd = at;
    const ByteView locator = bytes.at(at - 20, 20);
    if (at >= 20 && locator.matches(0, kLocator64)) {
        const auto end64 = static_cast<std::int64_t>(locator.le64(8));
        const ByteView record64 = bytes.at(end64, 56);
        if (!record64.matches(0, kEnd64) || !record64.ok()) return std::nullopt;
        record.entries = static_cast<std::int64_t>(record64.le64(32));
        record.directoryBytes = static_cast<std::int64_t>(record64.le64(40));
        record.directory = static_cast<std::int64_t>(record64.le64(48));
        directoryEnd = end64;
    }
    if (record.length > bytes.limit() || record.directory < 0 || record.directoryBytes < 0 ||
        record.directory + record.directoryBytes != directoryEnd)
        return std::nullopt;
    if (record.entries > 0 && !bytes.at(record.directory, 4).matches(0, kCentral)) return std::nullopt;
    return record;
}

// Past the local entry at `at`: its header, name, extra field, data and data
// descriptor. An entry that streams its sizes in the descriptor is followed to the
// next signature.
std::optional<std::int64_t> pastLocalEntry(CandidateBytes& bytes, std::int64_t at) {
    const ByteView header = bytes.at(at, kLocalHeader);
    if (!header.matches(0, kLocal) || !header.ok()) return std::nullopt;
    const std::uint16_t flags = header.le16(6);
    const std::int64_t data = at + kLocalHeader + header.le16(26) + header.le16(28);
    std::int64_t size = header.le32(18);
    if (!(flags & 0x08) || size != 0) {
        if (size == 0xFFFFFFFF) return std::nullopt;  // ZIP64 sizes: leave it to the end record
        const std::int64_t next = data + size;
        if (flags & 0x08) return next + (bytes.at(next, 4).matches(0, kDescriptor) ? 16 : 12);
        return next;
    }
    const auto descriptor = bytes.find(kDescriptor, data, bytes.limit());
    if (!descriptor) return std::nullopt;
    return *descriptor + 16;
}

// What the directory's names and an uncompressed "mimetype" say the archive is.
std::u16string kindOf(CandidateBytes& bytes, const EndRecord& end) {
    bool word = false, excel = false, powerPoint = false, java = false, android = false;
    std::int64_t at = end.directory;
    for (std::int64_t i = 0; i < end.entries && i < 100000; ++i) {
        const ByteView header = bytes.at(at, kCentralHeader);
        if (!header.matches(0, kCentral) || !header.ok()) break;
        const std::size_t nameLength = header.le16(28);
        const std::int64_t next = at + kCentralHeader + nameLength + header.le16(30) + header.le16(32);
        const std::int64_t storedBytes = header.le32(20);
        const std::int64_t local = header.le32(42);
        const std::string name(bytes.at(at + kCentralHeader, nameLength).bytes(0, nameLength));
        if (i == 0 && name == "mimetype") {
            const ByteView first = bytes.at(local, kLocalHeader + 8 + 64);
            const std::size_t typeAt = static_cast<std::size_t>(kLocalHeader + first.le16(26) + first.le16(28));
            const std::string_view type = first.bytes(typeAt, static_cast<std::size_t>(std::min<std::int64_t>(storedBytes, 64)));
            if (first.le16(8) == 0) {
                if (type == "application/vnd.oasis.opendocument.text") return u"odt";
                if (type == "application/vnd.oasis.opendocument.spreadsheet") return u"ods";
                if (type == "application/vnd.oasis.opendocument.presentation") return u"odp";
                if (type == "application/epub+zip") return u"epub";
            }
        }
        word = word || name.starts_with("word/");
        excel = excel || name.starts_with("xl/");
        powerPoint = powerPoint || name.starts_with("ppt/");
        java = java || name == "META-INF/MANIFEST.MF";
        android = android || name == "AndroidManifest.xml" || name == "classes.dex";
        at = next;
    }
    if (word) return u"docx";
    if (excel) return u"xlsx";
    if (powerPoint) return u"pptx";
    if (android) return u"apk";
    if (java) return u"jar";
    return {};
}

}  // namespace

CheckResult checkZip(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, kLocalHeader);
    if (!head.matches(0, kLocal) || !head.ok() || head.le16(26) == 0) return notThisType();
    // Local entries one after another up to the central directory; an entry that
    // breaks leaves the archive damaged after the last whole one.
    std::int64_t at = 0;
    while (bytes.at(at, 4).matches(0, kLocal)) {
        const auto next = pastLocalEntry(bytes, at);
        if (!next) break;
        at = *next;
    }
    // There the central directory starts, or an entry the walk cannot pass (ZIP64
    // sizes, sizes streamed without a descriptor's signature) lies before it.
    const ByteView here = bytes.at(at, 4);
    const bool atDirectory = here.matches(0, kCentral) || here.matches(0, kEnd);
    if (!atDirectory && !here.matches(0, kLocal)) return damaged(at);
    std::int64_t from = at;
    while (const auto found = bytes.find(kEnd, from, bytes.limit())) {
        const auto end = endRecordAt(bytes, *found);
        if (end && (atDirectory ? end->directory == at : end->directory > at)) return whole(end->length, kindOf(bytes, *end));
        from = *found + 1;
    }
    return damaged(at);
}

}  // namespace quillon
