// The VMDK descriptor: plain text naming the disk's create type, geometry and the
// extents that hold its sectors, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

// One extent line: ACCESS SECTORS TYPE ["FILE" [OFFSET]].
struct VmdkExtentLine {
    std::string access;       // RW, RDONLY or NOACCESS
    std::int64_t sectors = 0;
    std::string type;         // SPARSE, FLAT, ZERO, VMFS, ...
    std::string fileName;     // without its quotes; empty for ZERO extents
    std::int64_t offset = 0;  // sectors into the file where the extent starts (flat)
};

struct VmdkDescriptor {
    std::string version;
    std::string cid;
    std::string parentCid;
    std::string parentFileNameHint;  // the parent's path as the snapshot's maker wrote it
    std::string createType;
    std::string cylinders;
    std::string heads;
    std::string sectorsPerTrack;
    std::vector<VmdkExtentLine> extents;

    // Text up to its first NUL; nullopt (and why in `problem`) when it names no create
    // type or an extent line is malformed.
    static std::optional<VmdkDescriptor> parse(std::string_view text, std::string& problem);

    // The sum of the extents' sizes: the virtual disk's size.
    std::int64_t totalSectors() const;

    // Whether this is a snapshot over a parent: its parentCID is not ffffffff.
    bool hasParent() const;
};

// Whether two CIDs (hexadecimal, written with or without leading zeros) are the same.
bool sameVmdkCid(std::string_view a, std::string_view b);

// A descriptor file begins with this comment, or at least names a create type.
bool looksLikeVmdkDescriptor(ByteView head);

}  // namespace quillon
