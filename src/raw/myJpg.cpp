// The signature-carving engine.
#include "raw/myJpg.h"

#include <algorithm>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "base/ByteView.h"
#include "disk/VolumeScan.h"
#include "disk/readWriteInterface.h"
#include "base/NameCodec.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::int64_t kProgressSteps = 1000;

std::int64_t roundUpToSector(std::int64_t bytes) {
    return (bytes + myJpg::kStep - 1) / myJpg::kStep * myJpg::kStep;
}

}  // namespace

bool myJpg::buildSignatureTable() {
    if (keys.empty()) return false;
    for (const SearchKey& key : keys)
        if (key.entryNumber >= entries.size()) return false;
    table.build(keys);
    endSignatures.assign(entries.size(), {});
    startSignatureEnds.assign(entries.size(), 0);
    // A key names its entry; the first key of an entry gives its signatures.
    std::vector<bool> seen(entries.size(), false);
    for (const SearchKey& key : keys) {
        if (seen[key.entryNumber]) continue;
        seen[key.entryNumber] = true;
        // Like a one-byte starting signature, a one-byte ending signature never matches.
        const SignatureRow& end = table.row(table.keyCount() + static_cast<std::size_t>(&key - keys.data()));
        if (end.length > 1) endSignatures[key.entryNumber].assign(end.bytes.begin(), end.bytes.begin() + end.length);
        startSignatureEnds[key.entryNumber] =
            std::max<std::int64_t>(key.startOffset, 0) + static_cast<std::int64_t>(key.startSignature.size());
    }
    return true;
}

std::optional<SectorMatch> myJpg::matchSector(const std::uint8_t* sector) const {
    return table.match(sector, kStep);
}

std::u16string myJpg::fileName(const FoundFile& file) const {
    const std::u16string extension = !file.extension.empty()      ? file.extension
                                     : file.entry < entries.size() ? entries[file.entry].extension
                                                                   : u"";
    return utf8ToUtf16(std::to_string(file.volumeStart)) + u" ." + extension;
}

bool myJpg::carve(const std::filesystem::path& /*outputPath*/) {
    found.clear();
    counts.clear();
    if (!buildSignatureTable()) {
        owner.message("not properly initialized");
        return false;
    }
    insertCategories();
    owner.progressRange(0, kProgressSteps);

    scanBytes = std::max<std::int64_t>(volumeSize, 0) / kStep * kStep;
    const std::int64_t blocks = (scanBytes + kBlockSize - 1) / kBlockSize;
    owner.progressRange(0, blocks);

    pending.assign(entries.size(), {});
    searchFrom.assign(entries.size(), 0);
    endCache.assign(entries.size(), EndCache{});
    openEntries.clear();

    // Blocks start at whole multiples of the block size; a walk that skips past a
    // block's end goes on in the block its position lies in. Unreadable sectors come
    // back as zeros; the walk goes on over them.
    std::int64_t position = 0;
    VolumeScan scan(reader, scanBytes, kBlockSize,
                    ScanRules{.lookAhead = kStep, .zerosWhereUnread = true, .keepsFailedReads = true});
    const bool scanned = scan.run([&](const ScanChunk& chunk) {
        Block block;
        block.data = chunk.bytes.data();
        block.start = chunk.offset;
        block.bytes = static_cast<std::int64_t>(chunk.examined);
        block.readable = static_cast<std::int64_t>(chunk.bytes.size());
        owner.progressPosition(block.start / kBlockSize);
        if (control.checkpoint()) return false;
        // Format checks read what lies in the block from it.
        candidate.lend(block.data, block.start, block.readable);
        while (position < block.end()) {
            if (control.checkpoint()) return false;
            position = examine(block, position);
        }
        if (position >= scanBytes) return false;
        scan.continueAt(position / kBlockSize * kBlockSize);
        return true;
    });
    if (!scanned) {
        owner.message("not properly initialized");
        return false;
    }
    owner.progressPosition(blocks);
    closePending();
    candidate.lend(nullptr, 0, 0);
    owner.finished("done..");
    return true;
}

void myJpg::insertCategories() {
    for (const CarveEntry& entry : entries) counts.try_emplace(entry.category, 0);
    if (!tree) return;
    const int folderIcon = icons ? icons->folderIconIndex() : IconProvider().folderIconIndex();
    rootItem = tree->insertItem(kRootText, folderIcon, folderIcon, kNoItem);
    std::map<std::u16string, TreeItem> items;
    for (CarveEntry& entry : entries) {
        auto [at, added] = items.try_emplace(entry.category, kNoItem);
        if (added) at->second = tree->insertItem(entry.category, folderIcon, folderIcon, rootItem);
        entry.categoryItem = at->second;
    }
    tree->expand(rootItem, ExpandAction::Expand);
}

// One sector: a start acts as its entry's kind says; any other sector (and a start
// that waits for its end) is searched for ending signatures.
std::int64_t myJpg::examine(const Block& block, std::int64_t position) {
    const std::uint8_t* sector = block.data + (position - block.start);
    const auto match = matchSector(sector);
    if (match && match->kind == SignatureKind::Start) {
        const CarveEntry& entry = entries[match->entry];
        if (entry.formatCheck) {
            // Its check walks it from here to its end: no start waits for an ending
            // signature, and the walk goes on past what the check took whole.
            const std::int64_t past = addFoundFile(position, entry.approxSize, match->entry, false);
            return std::max(closeEnds(block, position), past);
        }
        if (entry.endLength > 0) {
            openStart(match->entry, position);
        } else if (entry.sizeFieldWidth < 1) {
            const std::int64_t past = addFoundFile(position, entry.approxSize, match->entry, false);
            return std::max(skipFrom(block, position, entry), past);
        } else if (const auto length = sizeFromField(entry, sector)) {
            const std::int64_t past = addFoundFile(position, *length, match->entry, true);
            // On past the file's sectors, into the next block if it reaches there.
            return std::max(position + std::max(roundUpToSector(std::min(*length, scanBytes - position)), kStep), past);
        }
    }
    return closeEnds(block, position);
}

void myJpg::openStart(std::size_t entry, std::int64_t position) {
    if (pending[entry].empty()) openEntries.push_back(entry);
    pending[entry].push_back(position);
    searchFrom[entry] = position + startSignatureEnds[entry];
}

// Ending signatures that begin in this sector close the newest start of their entry,
// in the order they lie; the walk then moves on by the skip of the entries closed.
std::int64_t myJpg::closeEnds(const Block& block, std::int64_t position) {
    const std::int64_t sectorEnd = position + kStep;
    std::int64_t next = sectorEnd;
    while (!openEntries.empty()) {
        std::size_t closing = 0;
        std::int64_t earliest = sectorEnd;
        for (const std::size_t entry : openEntries) {
            const std::int64_t at = nextEnd(block, entry, std::max(searchFrom[entry], position));
            if (at < earliest) {
                earliest = at;
                closing = entry;
            }
        }
        if (earliest >= sectorEnd) break;
        const std::int64_t past = closeNewest(closing, earliest);
        next = std::max({next, skipFrom(block, position, entries[closing]), past});
    }
    return next;
}

// The first ending signature of the entry at or after `from` in this block; the
// block's end when there is none. One search serves the sectors up to the hit.
std::int64_t myJpg::nextEnd(const Block& block, std::size_t entry, std::int64_t from) {
    EndCache& cache = endCache[entry];
    if (cache.blockStart == block.start && cache.from <= from && cache.found >= from) return cache.found;
    if (from >= block.end()) return block.end();
    const auto offset = static_cast<std::size_t>(from - block.start);
    const std::size_t hit = findSignature(block.data, static_cast<std::size_t>(block.readable), offset,
                                          static_cast<std::size_t>(block.bytes), endSignatures[entry]);
    cache = {block.start, from, block.start + static_cast<std::int64_t>(hit)};
    return cache.found;
}

std::int64_t myJpg::closeNewest(std::size_t entry, std::int64_t endPosition) {
    const CarveEntry& carveEntry = entries[entry];
    const std::int64_t start = pending[entry].back();
    pending[entry].pop_back();
    if (pending[entry].empty()) std::erase(openEntries, entry);
    const auto endLength = static_cast<std::int64_t>(endSignatures[entry].size());
    // The file ends with the last byte of its ending signature.
    std::int64_t length = endPosition + endLength - start;
    if (carveEntry.approxSize > 0 && carveEntry.approxSize < length) length = carveEntry.approxSize;
    searchFrom[entry] = endPosition + endLength;
    return addFoundFile(start, length, entry, true);
}

// Starts still waiting at the end, newest first: each older one runs up to the next
// newer start of its kind, the newest gets the approximate size; none is longer than
// the approximate size, and those left with no length are dropped.
void myJpg::closePending() {
    for (std::size_t entry = 0; entry < pending.size(); ++entry) {
        const std::vector<std::int64_t>& starts = pending[entry];
        const std::int64_t approx = entries[entry].approxSize;
        for (std::size_t i = starts.size(); i-- > 0;) {
            std::int64_t length = i + 1 == starts.size() ? approx : starts[i + 1] - starts[i];
            if (length > approx) length = approx;
            if (length > 0) addFoundFile(starts[i], length, entry, false);
        }
    }
    pending.assign(entries.size(), {});
    openEntries.clear();
}

// The size field lies inside the sector with 1, 2, 4 or 8 bytes; it counts when above
// 0 and not above the approximate size. The file's length then follows from it and
// the header size, held to the approximate size.
std::optional<std::int64_t> myJpg::sizeFromField(const CarveEntry& entry, const std::uint8_t* sector) const {
    const std::int32_t offset = entry.sizeFieldOffset;
    const std::int32_t width = entry.sizeFieldWidth;
    if (width != 1 && width != 2 && width != 4 && width != 8) return std::nullopt;
    // In 64 bits: a catalogue's offset may be as large as its field holds.
    if (offset < 0 || std::int64_t{offset} + width > kStep) return std::nullopt;
    const ByteView view(sector, static_cast<std::size_t>(kStep));
    const auto at = static_cast<std::size_t>(offset);
    std::int64_t value = 0;
    switch (width) {
        case 1: value = view.u8(at); break;
        case 2: value = view.le16(at); break;
        case 4: value = static_cast<std::int32_t>(view.le32(at)); break;
        default: value = static_cast<std::int64_t>(view.le64(at)); break;
    }
    if (value <= 0 || value > entry.approxSize) return std::nullopt;
    std::int64_t length = value;
    if (!entry.sizeIncludesHeader && __builtin_add_overflow(value, std::int64_t{entry.headerSize}, &length))
        length = entry.approxSize;
    length = std::min(length, entry.approxSize);
    if (length <= 0) return std::nullopt;
    return length;
}

// A skip of at most one sector moves on by a sector, a larger one by its whole
// sectors; it never carries the walk beyond the current block.
std::int64_t myJpg::skipFrom(const Block& block, std::int64_t position, const CarveEntry& entry) const {
    const std::int64_t skip = entry.skipSize <= kStep ? kStep : entry.skipSize / kStep * kStep;
    return skip >= block.end() - position ? block.end() : position + skip;
}

// Lists a find; a type with a format check is listed only when the check takes its
// start, with the length the check found. `ended`: the length comes from an ending
// signature or a size field, not from the approximate size. Returns where the walk
// may go on: past a file the check walked to its end, else 0 (a length a header
// claims may reach over the next files when the file was cut).
std::int64_t myJpg::addFoundFile(std::int64_t start, std::int64_t length, std::size_t entry, bool ended) {
    // Nothing is read past the volume's end.
    FoundFile file{start, std::clamp<std::int64_t>(length, 0, scanBytes - start), entry, Check::None, {},
                   volumeOffsetOf ? volumeOffsetOf(start) : start};
    bool walkedWhole = false;
    if (!checkFormat(file, ended, walkedWhole)) return 0;
    found.push_back(std::move(file));
    const CarveEntry& carveEntry = entries[entry];
    const std::int64_t count = ++counts[carveEntry.category];
    const std::int64_t past = walkedWhole ? start + roundUpToSector(found.back().length) : 0;
    if (!tree) return past;
    tree->setItemText(carveEntry.categoryItem, carveEntry.category + utf8ToUtf16(" (" + std::to_string(count) + ")"));
    const std::u16string name = fileName(found.back());
    const int icon = icons ? icons->fileIconIndex(name) : IconProvider().fileIconIndex(name);
    const TreeItem item = tree->insertItem(name, icon, icon, carveEntry.categoryItem);
    tree->setItemData(item, static_cast<ItemData>(found.size() - 1));
    return past;
}

// Reads the candidate, up to its type's approximate (largest) size, through its
// type's check; false when the check says it is not a file of that type, and when
// it is damaged with nothing to tell its length by but the approximate size.
bool myJpg::checkFormat(FoundFile& file, bool ended, bool& walkedWhole) {
    const FormatCheck* check = entries[file.entry].formatCheck;
    if (!check) return true;
    candidate.reset(file.start, std::min(entries[file.entry].approxSize, scanBytes - file.start));
    const CheckResult result = check->check(candidate);
    switch (result.outcome) {
        case CheckOutcome::NotThisType:
            return false;
        case CheckOutcome::Damaged:
            file.check = Check::Failed;
            if (result.length > 0) file.length = result.length;
            else if (!ended) return false;
            break;
        case CheckOutcome::Whole:
            file.check = Check::Passed;
            file.length = result.length;
            walkedWhole = result.walked;
            break;
    }
    file.extension = result.extension;
    return true;
}

}  // namespace quillon
