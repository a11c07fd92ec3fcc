// Finding, checking and reading through the parent of a layered image.
#include "disk/LayeredReader.h"

#include <algorithm>
#include <system_error>

namespace quillon {

// The parent's virtual disk, read through its own reader at absolute byte offsets.
class LayeredReader::ParentSectors : public SectorSource {
public:
    // Holds a reference to the parent reader; closeParent drops this object before the reader it
    // refers to.
    explicit ParentSectors(readWriteInterface& parent) : parent(parent) {}
    bool fill(std::int64_t position, void* out, std::size_t count) const override {
        const bool seeked = parent.seek(position, 0);
        // The read is tried even when the seek failed, but either failure makes the fill false.
        return parent.read(out, static_cast<std::uint32_t>(count)) && seeked;
    }

private:
    readWriteInterface& parent;
};

LayeredReader::LayeredReader(WorkerHost* host) : SectorMappedReader(host) {}

LayeredReader::~LayeredReader() = default;

bool LayeredReader::openParent(const std::filesystem::path& path, const ParentSearch& search, std::string& problem) {
    std::error_code error;
    // With an error_code, weakly_canonical returns an empty path on failure rather than throwing.
    const std::filesystem::path self = std::filesystem::weakly_canonical(path, error);
    const std::string name = path.filename().string();
    // children holds every layer above this one, so a chain of 64 layers above is refused here at
    // the next search.
    if (children.size() >= kMaxParentDepth) {
        // Named by the image opened, at the top: this one's own chain is short.
        problem = "The parent chain of " + children.front().filename().string() + " is deeper than " +
                  std::to_string(kMaxParentDepth) + " images.";
        return false;
    }
    std::filesystem::path mismatched;
    for (const std::filesystem::path& candidate : search.candidates) {
        const Candidate found = search.check(candidate);
        if (found == Candidate::NotAnImage) continue;
        if (found == Candidate::AnotherImage) {
            // Only the first mismatched image is kept, for the message if no candidate is the
            // parent.
            if (mismatched.empty()) mismatched = candidate;
            continue;
        }
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(candidate, error);
        // The candidate is refused when it is this image or any layer above it, so a chain that
        // loops ends at once.
        if (canonical == self || std::find(children.begin(), children.end(), canonical) != children.end()) {
            problem = "The parent chain of " + name + " loops back to " + candidate.string() + ".";
            return false;
        }
        auto reader = search.make(candidate);
        if (auto* layered = dynamic_cast<LayeredReader*>(reader.get())) {
            // The new reader inherits the chain plus this image, so its own parent search sees the
            // full depth and every layer above it.
            layered->children = children;
            layered->children.push_back(self);
        }
        // The parent tells why it cannot be opened, its own parent included.
        if (!reader->open(candidate)) {
            problem = reader->refusal;
            return false;
        }
        parent = std::move(reader);
        parentPath = candidate;
        // Built only after parent holds the reader, so it refers to the reader this object owns.
        parentSectors = std::make_unique<ParentSectors>(*parent);
        return true;
    }
    // Reports a mismatched image when one was seen, because its presence explains the failure
    // better than a plain absence.
    if (!mismatched.empty())
        problem = "The parent image of " + name + " is missing: " + mismatched.string() + " is there, but its " +
                  search.identity + " is not the one " + name + " was made from.";
    else
        problem = "The parent image of " + name + " is missing: " + search.parentName + " was found neither where " +
                  search.pointer + " nor beside it.";
    return false;
}

void LayeredReader::closeParent() {
    // Reset before parent, since it refers to the parent reader.
    parentSectors.reset();
    parent.reset();
    parentPath.clear();
}

SectorMapping LayeredReader::mapFromParent(std::int64_t sector, std::int64_t run) const {
    // A layer larger than its parent: what lies past the parent's end is zeros.
    if (sector >= parent->diskSectorCount) return SectorMapping::unallocated(run);
    // A parent of 1000 sectors asked for 20 from sector 990 gives a run of 10.
    run = std::min(run, parent->diskSectorCount - sector);
    const std::int64_t unstored = parent->unstoredSectorsAt(sector);
    // Sectors the parent does not store are passed on as unallocated rather than read through it.
    if (unstored > 0) return SectorMapping::unallocated(std::min(run, unstored));
    // The parent is read at the sector's absolute byte offset in its virtual disk, through
    // ParentSectors.
    return SectorMapping::allocated(sector * kSectorSize, run, parentSectors.get());
}

}  // namespace quillon
