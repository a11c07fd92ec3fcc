// Catalogue files: appending one record, reading them all.
#include "raw/SignatureCatalogue.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <variant>

#include "base/ProgramData.h"
#include "base/WorkerHost.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

// Signed, so it mixes with the signed file length in readRecords without unsigned wrap-around.
constexpr std::int64_t kRecordSize = static_cast<std::int64_t>(CatalogueRecord::kSize);
// The last record must start within the first MiB.
constexpr std::int64_t kLastRecordLimit = 1048576;
// A user catalogue is refused when its last record gives a size-field width above 8. Default
// catalogues are not held to this limit.
constexpr std::int32_t kMaxUserSizeWidth = 8;
constexpr const char* kInvalidFile = "Please select a valid file..";

std::vector<std::uint8_t> signatureOf(const std::array<std::uint8_t, CatalogueRecord::kMaxSignature>& bytes,
                                      std::size_t length) {
    // A stored length above the field's 10 bytes is held to them.
    const std::size_t used = std::min(length, bytes.size());
    // For example, a stored length of 12 yields the field's first 10 bytes.
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used)};
}

}  // namespace

// number is taken before anything is pushed. A first record in empty settings gets 0, and records
// from a second catalogue continue after the first catalogue's records. Keys and entries grow
// together, so each key's entryNumber is its entry's index.
void addToSettings(const CatalogueRecord& record, CarveSettings& settings) {
    const std::size_t number = settings.entries.size();
    SearchKey key;
    key.extension = record.extension;
    key.extensionLength = record.extensionLength;
    key.startSignature = signatureOf(record.startSignature, record.startLength);
    key.endSignature = signatureOf(record.endSignature, record.endLength);
    key.entryNumber = number;
    key.startOffset = record.startOffset;

    CarveEntry entry;
    entry.startLength = key.startSignature.size();
    entry.endLength = key.endSignature.size();
    entry.extension = record.extension;
    // An offset of 0 is read as "no size field" and becomes -1. A size field at byte 0 therefore
    // cannot be expressed.
    entry.sizeFieldOffset = record.sizeFieldOffset > 0 ? record.sizeFieldOffset : -1;
    entry.sizeFieldWidth = record.sizeFieldWidth;
    entry.headerSize = record.headerSize;
    entry.sizeIncludesHeader = record.sizeIncludesHeader != 0;
    entry.approxSize = record.approxSize;
    entry.skipSize = record.skipSize;
    entry.category = record.category;
    settings.keys.push_back(std::move(key));
    settings.entries.push_back(std::move(entry));
}

AppendResult appendRecord(const std::filesystem::path& path, const CatalogueForm& form) {
    std::error_code error;
    // The error_code forms do not throw. A missing file gives a not-found status, so exists is
    // false and the append below creates the file.
    const auto status = std::filesystem::status(path, error);
    const bool exists = std::filesystem::exists(status);
    if (path.empty() || (exists && !std::filesystem::is_regular_file(status)))
        return {false, "Select valid file to save the entries."};
    error.clear();
    // The new record's index is the number of whole records already in the file. For example, 346
    // bytes give 2; a trailing partial record is dropped by the division but its bytes stay in the
    // file.
    const std::uintmax_t length = exists ? std::filesystem::file_size(path, error) : 0;
    if (error) return {false, "Select valid file to save the entries."};

    const auto built = buildRecord(form, static_cast<std::size_t>(length / CatalogueRecord::kSize));
    if (const auto* problem = std::get_if<std::string>(&built)) return {false, *problem};
    const auto bytes = std::get<CatalogueRecord>(built).encode();

    // Append mode puts every write at the end and creates the file when it is missing.
    std::ofstream file(path, std::ios::binary | std::ios::app);
    if (!file) return {false, "Select valid file to save the entries."};
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so checking afterwards also catches a write that only failed on
    // the flush.
    file.close();
    if (!file) return {false, "Select valid file to save the entries."};
    return {true, "everything initialized well....."};
}

std::vector<CatalogueRecord> readRecords(const std::filesystem::path& path, CatalogueKind kind, std::string* problem) {
    // problem is set only when the caller passed one. The empty vector is what loadCatalogue reads
    // as a failure.
    auto refuse = [problem](const char* text) {
        if (problem) *problem = text;
        return std::vector<CatalogueRecord>{};
    };
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    if (path.empty() || !file || !std::filesystem::is_regular_file(path, error))
        return refuse(kind == CatalogueKind::User ? "Cannot open the selected file" : "");
    const auto length = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
    // The file must hold at least one record, and its last record must start within the first MiB.
    // A file of exactly 173 bytes passes.
    if (error || length < kRecordSize || length - kRecordSize > kLastRecordLimit) return refuse(kInvalidFile);

    std::array<std::uint8_t, CatalogueRecord::kSize> buffer{};
    // Only the last record is read at first; its index tells how many records to read.
    file.seekg(length - kRecordSize);
    file.read(reinterpret_cast<char*>(buffer.data()), kRecordSize);
    const auto last = CatalogueRecord::parse(ByteView(buffer.data(), buffer.size()));
    if (!file || !last) return refuse(kInvalidFile);
    if (kind == CatalogueKind::User && last->sizeFieldWidth > kMaxUserSizeWidth) return refuse(kInvalidFile);

    // The last record's index says how many there are; never more than the file holds.
    const std::int64_t count = std::min<std::int64_t>(last->index + 1, length / kRecordSize);
    std::vector<std::uint8_t> all(static_cast<std::size_t>(count * kRecordSize));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(all.size()));
    if (!file) return refuse(kInvalidFile);
    std::vector<CatalogueRecord> records;
    const ByteView view(all.data(), all.size());
    for (std::int64_t i = 0; i < count; ++i)
        records.push_back(*CatalogueRecord::parse(view.sub(static_cast<std::size_t>(i * kRecordSize), kRecordSize)));
    return records;
}

LoadResult loadCatalogue(const std::filesystem::path& path, CatalogueKind kind, CarveSettings& settings,
                         WorkerHost& host) {
    std::string problem;
    const std::vector<CatalogueRecord> records = readRecords(path, kind, &problem);
    if (records.empty()) {
        // An empty problem means the default catalogue was skipped, so no message is sent.
        if (problem.empty()) return LoadResult::Skipped;
        host.message(problem);
        return LoadResult::Refused;
    }
    for (const CatalogueRecord& record : records) {
        addToSettings(record, settings);
        // Only default-catalogue entries get a structure check, chosen by their extension; user
        // entries keep a null formatCheck.
        if (kind == CatalogueKind::Default) settings.entries.back().formatCheck = formatCheckFor(record.extension);
    }
    return LoadResult::Loaded;
}

std::filesystem::path defaultCataloguePath() { return programDataFile("FileSetting.txt"); }

}  // namespace quillon
