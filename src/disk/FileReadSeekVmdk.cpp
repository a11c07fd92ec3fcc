// Reader of VMDK images. A sparse file with a descriptor inside maps the whole disk
// through its own grain directory; a descriptor file lays its extents end to end,
// each opened read-only beside it. A snapshot's grains that it does not hold are
// its parent's.
#include "disk/FileReadSeekVmdk.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "disk/VmdkParent.h"
#include "disk/VmdkSparseExtent.h"

namespace quillon {

namespace {

// Compares lengths first, so std::equal never reads past the end of b; letters match in either
// case, so "flat" is taken as "FLAT".
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Each char goes through unsigned char because std::toupper of a negative char
               // value is undefined.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Extent files are named relative to the descriptor and never lead out of its folder.
bool staysInFolder(const std::filesystem::path& name) {
    // Refuses an empty name, an absolute path and a path with a root name such as a drive letter.
    if (name.empty() || name.is_absolute() || name.has_root_name()) return false;
    // Components are checked one by one without normalizing, so "a/../b" is refused even though it
    // would end up inside the folder.
    return std::none_of(name.begin(), name.end(), [](const auto& part) { return part == ".."; });
}

}  // namespace

// Every piece of a previous open is dropped first, so reopening a reader keeps no old descriptor,
// extents, extent files or parent.
bool FileReadSeekVmdk::open(const std::filesystem::path& path) {
    descriptor.reset();
    extents.clear();
    extentFiles.clear();
    closeParent();
    if (!openFile(path, true)) return false;

    // The first sector alone decides the kind of file; a file shorter than a sector gives a sample
    // of only the bytes read.
    std::array<std::uint8_t, kSectorSize> head{};
    const std::size_t got = file.readAt(0, head.data(), head.size());
    const ByteView sample(head.data(), got);
    bool ok = true;
    // A file that matches neither test leaves ok true and no descriptor, so it opens with zero
    // sectors.
    if (looksLikeSparseVmdk(sample)) ok = openSparse(path);
    else if (looksLikeVmdkDescriptor(sample)) ok = openDescriptorFile(path);
    if (!ok) return false;
    // Only a parsed descriptor can name a parent; a bare sparse extent is never a snapshot.
    if (descriptor && descriptor->hasParent() && !openVmdkParent(path)) return false;
    // The disk's size comes from the descriptor's total rather than the sum of the extents, so
    // mapSector reports sectors between the two as beyond.
    diskSectorCount = descriptor ? descriptor->totalSectors() : 0;
    seek(0, 0);
    return true;
}

// Every sector maps through this file's grain directory, whatever the embedded
// descriptor's extent lines name; without a descriptor the file is a bare extent.
bool FileReadSeekVmdk::openSparse(const std::filesystem::path& path) {
    // The grain directory is loaded before the descriptor is looked at, so a damaged sparse header
    // refuses the file even when its descriptor would parse.
    std::string problem;
    auto sparse = VmdkSparseExtent::load(file, problem);
    if (!sparse) return refuse(path, problem);
    const std::string text = sparse->embeddedDescriptor();
    // A descriptor area that is empty or all NUL bytes means a bare extent: true with no
    // descriptor and no extents.
    if (text.find_first_not_of('\0') == std::string::npos) return true;
    if (!parseDescriptor(path, text)) return false;
    // One extent starting at sector 0 covers the descriptor's whole total, so every sector maps
    // through this file's own grains.
    Extent whole;
    whole.sectors = descriptor->totalSectors();
    if (!descriptor->extents.empty()) whole.line = descriptor->extents.front();
    whole.map = std::move(sparse);
    extents.push_back(std::move(whole));
    return true;
}

bool FileReadSeekVmdk::openDescriptorFile(const std::filesystem::path& path) {
    // Checked before the buffer is sized from fileLength, so no read larger than
    // kMaxDescriptorFile is attempted.
    if (fileLength > kMaxDescriptorFile) return refuse(path, "it is too large to be a descriptor");
    std::string text(static_cast<std::size_t>(fileLength), '\0');
    // Shrinks the text to the bytes actually read, so a short read leaves no trailing NUL bytes to
    // parse.
    text.resize(file.readAt(0, text.data(), text.size()));
    if (!parseDescriptor(path, text)) return false;
    // Extents lie end to end: lines of 100 and 50 sectors start at 0 and 100, and a sector of 120
    // lands 20 sectors into the second.
    std::int64_t start = 0;
    for (const VmdkExtentLine& line : descriptor->extents) {
        std::string problem;
        if (!addExtent(path.parent_path(), line, problem)) return refuse(path, problem);
        // addExtent pushes the new extent only on success, so back() is the one just added.
        extents.back().start = start;
        // Clamping at kMaxSectors keeps the running start from overflowing; starts never decrease,
        // which the binary search in mapSector needs.
        start = std::min(start + line.sectors, kMaxSectors);
    }
    return true;
}

bool FileReadSeekVmdk::parseDescriptor(const std::filesystem::path& path, const std::string& text) {
    std::string problem;
    descriptor = VmdkDescriptor::parse(text, problem);
    return descriptor ? true : refuse(path, problem);
}

// The first candidate that is a VMDK whose CID is the snapshot's parentCID is the
// parent; it may be a snapshot itself.
bool FileReadSeekVmdk::openVmdkParent(const std::filesystem::path& path) {
    ParentSearch search;
    search.candidates = vmdkParentCandidates(path, *descriptor);
    search.parentName = std::filesystem::path(descriptor->parentFileNameHint).filename().string();
    if (search.parentName.empty()) search.parentName = "its parent";
    search.pointer = "its descriptor points";
    search.identity = "CID";
    // The lambda below captures this local by reference; it is only called inside openParent,
    // while the local still lives.
    const std::string parentCid = descriptor->parentCid;
    search.check = [&parentCid](const std::filesystem::path& candidate) {
        const auto found = vmdkDescriptorOf(candidate);
        if (!found) return Candidate::NotAnImage;
        return sameVmdkCid(found->cid, parentCid) ? Candidate::TheParent : Candidate::AnotherImage;
    };
    // The candidate path is not used here; openParent opens the new reader on it afterwards.
    search.make = [this](const std::filesystem::path&) -> std::unique_ptr<readWriteInterface> {
        return std::make_unique<FileReadSeekVmdk>(host);
    };
    std::string problem;
    if (openParent(path, search, problem)) return true;
    // Called for its teardown of descriptor, extents, extent files and parent, even though its
    // message is replaced next.
    refuse(path, problem);
    refusal = problem;  // a missing parent is no damage of this file: the message stands alone
    return false;
}

bool FileReadSeekVmdk::addExtent(const std::filesystem::path& folder, const VmdkExtentLine& line, std::string& problem) {
    Extent extent;
    extent.sectors = line.sectors;
    extent.line = line;
    // A ZERO extent needs no file and no file name check.
    if (sameIgnoringCase(line.type, "ZERO")) {
        extent.map = std::make_unique<VmdkZeroExtent>();
        extents.push_back(std::move(extent));
        return true;
    }
    const bool flat = sameIgnoringCase(line.type, "FLAT") || sameIgnoringCase(line.type, "VMFS");
    if (!flat && !sameIgnoringCase(line.type, "SPARSE")) {
        problem = "its extent type " + line.type + " is not read";
        return false;
    }
    const std::filesystem::path name(line.fileName);
    if (!staysInFolder(name)) {
        problem = "its extent file \"" + line.fileName + "\" does not lie in the descriptor's folder";
        return false;
    }
    // Held through a unique_ptr, so the ImageFile keeps its address when the pointer moves into
    // extentFiles and the map built on it stays pointed at it.
    auto extentFile = std::make_unique<ImageFile>();
    // The name is joined to the descriptor's folder, not to the working directory.
    if (!extentFile->open(folder / name)) {
        problem = "its extent file " + (folder / name).string() + " cannot be opened: " + extentFile->lastError();
        return false;
    }
    if (flat) {
        extent.map = std::make_unique<VmdkFlatExtent>(*extentFile, line.offset);
    } else {
        std::string why;
        extent.map = VmdkSparseExtent::load(*extentFile, why);
        if (!extent.map) {
            problem = "its extent file " + (folder / name).string() + " cannot be read: " + why;
            return false;
        }
    }
    // Both are pushed only after every check has passed, so a refused line adds neither a file nor
    // an extent.
    extentFiles.push_back(std::move(extentFile));
    extents.push_back(std::move(extent));
    return true;
}

// Clears all that open built so a failed open leaves no partial image; callers return
// abandonOpen's result as their own.
bool FileReadSeekVmdk::refuse(const std::filesystem::path& path, const std::string& problem) {
    refusal = path.string() + " cannot be read as a VMDK image: " + problem + ".";
    descriptor.reset();
    extents.clear();
    extentFiles.clear();
    closeParent();
    return abandonOpen();
}

std::string FileReadSeekVmdk::formatName() const {
    if (descriptor) return "VMDK (" + descriptor->createType + ")";
    return "VMDK (bare extent, no descriptor)";
}

SectorMapping FileReadSeekVmdk::mapSector(std::int64_t sector) const {
    // Sectors past the descriptor's total are beyond, whatever the extents hold.
    if (sector >= diskSectorCount) return SectorMapping::beyond();
    // The last extent that starts at or before the sector; empty extents are passed over.
    const auto after = std::upper_bound(extents.begin(), extents.end(), sector,
                                        [](std::int64_t s, const Extent& extent) { return s < extent.start; });
    // Happens only when no extent starts at or before the sector, as when there are no extents.
    if (after == extents.begin()) return SectorMapping::beyond();
    const Extent& extent = *std::prev(after);
    const std::int64_t into = sector - extent.start;
    // The sector lies past the extents' sum but below the descriptor's total.
    if (into >= extent.sectors) return SectorMapping::beyond();
    SectorMapping mapping = extent.map->map(into);
    // The run is cut at the extent's end so one mapping never crosses into the next extent.
    mapping.runSectors = std::min(mapping.runSectors, extent.sectors - into);
    if (parent && mapping.kind == SectorMapping::Kind::Unallocated && extent.map->showsParent())
        return mapFromParent(sector, mapping.runSectors);
    return mapping;
}

}  // namespace quillon
