// Reader of a raw disk split into numbered pieces: the pieces laid end to end. Only
// the piece being read is kept open, so a set of thousands of pieces needs one
// handle.
#include "disk/FileReadSeekSplitRaw.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "disk/ImageFile.h"

namespace quillon {

namespace {

// At most this many missing pieces are named in the refusal; the rest are only counted.
constexpr std::size_t kMissingNamed = 5;

enum class SuffixKind { None, Digits, Lower, Upper };

// Suffixes of one character, and mixed ones such as "aB" or "a1", are not piece numbers. "001" is
// digits and "aa" is lower case.
SuffixKind kindOf(const std::string& suffix) {
    if (suffix.size() < 2) return SuffixKind::None;
    const auto all = [&suffix](int (*test)(int)) {
        return std::all_of(suffix.begin(), suffix.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
    };
    if (all(isdigit)) return SuffixKind::Digits;
    if (all(islower)) return SuffixKind::Lower;
    if (all(isupper)) return SuffixKind::Upper;
    return SuffixKind::None;
}

// The suffix's place in its sequence: digits count from 0, letters from "aa...".
std::uint64_t indexOf(const std::string& suffix, SuffixKind kind) {
    // Read most significant character first: "010" gives 10, "ab" gives 1 and "ba" gives 26.
    std::uint64_t index = 0;
    for (const char c : suffix) {
        if (kind == SuffixKind::Digits) index = index * 10 + static_cast<std::uint64_t>(c - '0');
        else index = index * 26 + static_cast<std::uint64_t>(c - (kind == SuffixKind::Lower ? 'a' : 'A'));
    }
    return index;
}

// The inverse of indexOf at a fixed width, filled from the right. Index 27 at width 2 in lower
// case gives "bb". Digits beyond the width are dropped.
std::string suffixOf(std::uint64_t index, std::size_t width, SuffixKind kind) {
    std::string suffix(width, '0');
    for (std::size_t i = width; i-- > 0;) {
        const std::uint64_t base = kind == SuffixKind::Digits ? 10 : 26;
        const auto digit = static_cast<char>(index % base);
        suffix[i] = static_cast<char>(kind == SuffixKind::Digits ? '0' + digit : (kind == SuffixKind::Lower ? 'a' : 'A') + digit);
        index /= base;
    }
    return suffix;
}

}  // namespace

std::optional<SplitPieces> findSplitPieces(const std::filesystem::path& first) {
    const std::string name = first.filename().string();
    const auto dot = name.rfind('.');
    // A name without a dot, or one starting with its only dot, has no suffix to number.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    // The stem keeps the dot, so "disk.001" has stem "disk." and suffix "001".
    const std::string stem = name.substr(0, dot + 1);
    const std::string suffix = name.substr(dot + 1);
    const SuffixKind kind = kindOf(suffix);
    if (kind == SuffixKind::None) return std::nullopt;
    const std::uint64_t start = indexOf(suffix, kind);
    // A letter set must start at "aa...", index 0. A digit set may start at 1 only when piece 0
    // does not exist, so "x.001" beside "x.000" is not a first piece.
    const std::filesystem::path folder = first.parent_path().empty() ? "." : first.parent_path();
    // A numbered set starts at 0 or, when there is no piece 0, at 1.
    if (start > 1 || (start == 1 && (kind != SuffixKind::Digits ||
                                     imageFileExists(folder / (stem + suffixOf(0, suffix.size(), kind))))))
        return std::nullopt;

    // The map orders the pieces by index whatever order the folder listing gives.
    std::map<std::uint64_t, std::filesystem::path> found;
    for (const std::filesystem::path& piece : imageFolderFiles(folder)) {
        const std::string other = piece.filename().string();
        // Other pieces must match the stem and the name's length, so "x.01" and "x.001" never join
        // one set.
        if (other.size() != name.size() || !other.starts_with(stem)) continue;
        const std::string otherSuffix = other.substr(stem.size());
        if (kindOf(otherSuffix) != kind) continue;
        const std::uint64_t index = indexOf(otherSuffix, kind);
        if (index > start) found[index] = first.parent_path() / other;
    }
    // A lone file with a numeric suffix is not a split set.
    if (found.empty()) return std::nullopt;
    SplitPieces set;
    set.pieces.push_back(first);
    std::uint64_t expected = start + 1;
    for (const auto& [index, path] : found) {
        // Starting at 0 with pieces 1, 2 and 5 found, this names 3 and 4 and adds 2 to
        // missingCount.
        for (std::uint64_t absent = expected; absent < index && set.missing.size() < kMissingNamed; ++absent)
            set.missing.push_back(stem + suffixOf(absent, suffix.size(), kind));
        set.missingCount += index - expected;
        set.pieces.push_back(path);
        expected = index + 1;
    }
    return set;
}

// The pieces end to end; the one last read stays open.
class FileReadSeekSplitRaw::Joined : public SectorSource {
public:
    std::vector<std::filesystem::path> paths;
    // Holds one entry per piece plus the total, so starts.size() is paths.size() + 1.
    std::vector<std::int64_t> starts;  // where each piece begins on the disk, then the end

    bool fill(std::int64_t position, void* out, std::size_t count) const override {
        auto* bytes = static_cast<char*>(out);
        bool whole = true;
        while (count > 0) {
            // The first start greater than the position; the piece is the one before it. With
            // starts {0, 100, 250}, position 120 gives piece 1, and part is at most 130 bytes.
            const auto after = std::upper_bound(starts.begin(), starts.end(), position);
            // A position at or past the last start, or below zero, zero-fills everything still
            // asked for and stops.
            if (position < 0 || after == starts.begin() || after == starts.end()) {
                std::memset(bytes, 0, count);
                return false;
            }
            const auto piece = static_cast<std::size_t>(after - starts.begin() - 1);
            const auto part = static_cast<std::size_t>(std::min<std::int64_t>(*after - position, count));
            // Only one piece is held open. When a piece cannot be opened the handle is closed, so
            // its fill fails and the read is marked not whole.
            if (piece != openPiece) {
                openPiece = piece;
                if (!current.open(paths[piece])) current.close();
            }
            // A failed piece still advances the loop, so later pieces in the same request are
            // read.
            if (!current.fill(position - starts[piece], bytes, part)) whole = false;
            bytes += part;
            position += static_cast<std::int64_t>(part);
            count -= part;
        }
        return whole;
    }

private:
    mutable ImageFile current;
    // SIZE_MAX means no piece is open yet; the first fill always opens one.
    mutable std::size_t openPiece = SIZE_MAX;
};

FileReadSeekSplitRaw::FileReadSeekSplitRaw(WorkerHost* host) : SectorMappedReader(host) {}

FileReadSeekSplitRaw::~FileReadSeekSplitRaw() = default;

bool FileReadSeekSplitRaw::open(const std::filesystem::path& path) {
    joined.reset();
    pieces.clear();
    // Only the first piece is opened here; the others are sized by name and opened by Joined as
    // reads reach them.
    if (!openFile(path, true)) return false;
    const auto set = findSplitPieces(path);
    if (!set) return refuse(path, "it is not the first piece of a set of numbered pieces");
    // With 7 missing pieces the message names 5 and adds "and 2 more"; any gap refuses the whole
    // set.
    if (set->missingCount > 0) {
        std::string names;
        for (const std::string& name : set->missing) names += (names.empty() ? "" : ", ") + name;
        if (set->missingCount > set->missing.size())
            names += " and " + std::to_string(set->missingCount - set->missing.size()) + " more";
        return refuse(path, set->missingCount == 1 ? "its piece " + names + " is missing"
                                                   : "its pieces " + names + " are missing");
    }
    joined = std::make_unique<Joined>();
    std::int64_t total = 0;
    for (const auto& piece : set->pieces) {
        // Sizes are taken once, at open. A piece of size zero gets a start equal to the next
        // piece's, and upper_bound skips it.
        const auto size = imageFileSize(piece);
        if (!size) return refuse(path, "its piece " + piece.filename().string() + " cannot be read");
        joined->starts.push_back(total);
        total += static_cast<std::int64_t>(*size);
    }
    joined->starts.push_back(total);
    joined->paths = set->pieces;
    pieces = set->pieces;
    // Replaces the first piece's length with the whole set's, so the disk spans every piece.
    fileLength = total;
    // A partial last sector is not part of the disk.
    diskSectorCount = total / kSectorSize;
    seek(0, 0);
    return true;
}

// Clears the pieces too, so formatName and details of a refused reader report none.
bool FileReadSeekSplitRaw::refuse(const std::filesystem::path& path, const std::string& problem) {
    refusal = path.string() + " cannot be read as a split raw image: " + problem + ".";
    joined.reset();
    pieces.clear();
    return abandonOpen();
}

std::string FileReadSeekSplitRaw::formatName() const { return "raw (split in " + std::to_string(pieces.size()) + " pieces)"; }

std::vector<ImageDetail> FileReadSeekSplitRaw::details() const {
    if (pieces.empty()) return {};
    return {{"Pieces", std::to_string(pieces.size()) + " (" + pieces.front().filename().string() + " to " +
                           pieces.back().filename().string() + ")"}};
}

// One run from the sector to the disk's end; Joined turns the virtual byte offset into a piece and
// an offset inside it.
SectorMapping FileReadSeekSplitRaw::mapSector(std::int64_t sector) const {
    if (sector >= diskSectorCount || !joined) return SectorMapping::beyond();
    return SectorMapping::allocated(sector * kSectorSize, diskSectorCount - sector, joined.get());
}

}  // namespace quillon
