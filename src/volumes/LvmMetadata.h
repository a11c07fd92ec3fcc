// The metadata text of an LVM2 volume group, read as data: sections "name { ... }",
// assignments "key = value" or "key = [value, ...]", numbers and quoted strings, and
// "#" comments. Nothing in it is trusted beyond the limits below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

struct LvmConfigValue {
    bool isText = false;
    std::string text;
    std::int64_t number = 0;
};

struct LvmConfigSection {
    static constexpr std::size_t kLargestText = 4 << 20;
    static constexpr int kDeepestNesting = 16;

    std::string name;
    std::vector<std::pair<std::string, std::vector<LvmConfigValue>>> values;
    std::vector<LvmConfigSection> sections;

    const std::vector<LvmConfigValue>* find(std::string_view key) const;
    std::optional<std::int64_t> number(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    const LvmConfigSection* section(std::string_view key) const;

    // The whole text as one unnamed section; nullopt when it does not follow the syntax.
    static std::optional<LvmConfigSection> parse(std::string_view text);
};

// A physical volume of the group: its id without dashes and where its extents start.
struct LvmPhysicalVolume {
    std::string name;  // the group's own name for it ("pv0")
    std::string id;
    std::int64_t firstExtentSector = 0;  // pe_start, from the volume's start
    std::int64_t extentCount = 0;
};

struct LvmStripe {
    std::string physicalVolume;  // the group's name for it
    std::int64_t firstExtent = 0;
};

struct LvmSegment {
    std::int64_t firstExtent = 0;  // of the logical volume
    std::int64_t extentCount = 0;
    std::string type;              // "striped" (one stripe: linear), "thin", "raid1", ...
    std::int64_t stripeSectors = 0;
    std::vector<LvmStripe> stripes;
    std::string copyOnWriteStore;  // a snapshot's: the logical volume that holds its changes
};

struct LvmLogicalVolume {
    std::string name;
    bool visible = false;  // hidden ones are the parts of mirrors, pools and the like
    bool damaged = false;  // a segment that could not be read, or too many of them
    std::vector<LvmSegment> segments;
};

struct LvmVolumeGroup {
    static constexpr std::size_t kMostVolumes = 4096;
    static constexpr std::size_t kMostSegments = 4096;
    static constexpr std::size_t kMostStripes = 128;

    std::string name;
    std::int64_t sequence = 0;
    std::int64_t extentSectors = 0;
    std::vector<LvmPhysicalVolume> physicalVolumes;
    std::vector<LvmLogicalVolume> logicalVolumes;

    const LvmPhysicalVolume* physicalVolume(std::string_view name) const;
    // Whether a snapshot keeps its changes in the named logical volume.
    bool isSnapshotStore(std::string_view logicalVolume) const;

    static std::optional<LvmVolumeGroup> parse(std::string_view text);
};

// A physical volume's id as the metadata and the label both name it: without dashes.
std::string withoutDashes(std::string id);

}  // namespace quillon
