// What the first screen shows of an image it opened.
#include "app/ImageInformation.h"

#include "app/WizardState.h"
#include "disk/FileReadSeekFixedVhd.h"
#include "disk/FileReadSeekVHD.h"
#include "disk/LayeredReader.h"
#include "disk/VhdFileInformation.h"

namespace quillon {

namespace {

// Both VHD reader kinds keep a footer, and either one goes through the same footer formatting.
// Every other reader gives null, which sends imageInformation to its generic rows.
const VhdFooter* footerOf(const readWriteInterface& reader) {
    if (const auto* dynamic = dynamic_cast<const FileReadSeekVHD*>(&reader)) return &dynamic->footer;
    if (const auto* fixed = dynamic_cast<const FileReadSeekFixedVhd*>(&reader)) return &fixed->footer;
    return nullptr;
}

}  // namespace

// The reader's dynamic type alone decides the kind. A FileReadSeekVHD is reported as kDynamicVhd,
// whatever the image's own type field says.
std::int32_t imageKindOf(const readWriteInterface& reader) {
    if (dynamic_cast<const FileReadSeekVHD*>(&reader) != nullptr) return kDynamicVhd;
    if (dynamic_cast<const FileReadSeekFixedVhd*>(&reader) != nullptr) return kFixedVhd;
    return kOtherImage;
}

InformationRows imageInformation(const readWriteInterface& reader) {
    InformationRows rows;
    if (const VhdFooter* footer = footerOf(reader)) {
        rows = vhdFileInformation(*footer);
    } else {
        // The byte count is sectors times kSectorSize, and the MB figure is that count divided by
        // 1048576 and truncated. For example, if kSectorSize is 512, then 4096 sectors give
        // "2097152 bytes (2 MB, 4096 sectors)".
        const long long sectors = reader.diskSectorCount;
        rows.emplace_back("Format:", reader.formatName());
        rows.emplace_back("Virtual size:", std::to_string(sectors * kSectorSize) + " bytes (" +
                                               std::to_string(sectors * kSectorSize / 1048576) + " MB, " +
                                               std::to_string(sectors) + " sectors)");
    }
    // Walks the chain one level at a time and adds each level's parentPath, nearest first. It
    // stops when a level has no parent. A parent that is not itself a LayeredReader still gets its
    // row, and then the walk ends.
    for (const auto* level = dynamic_cast<const LayeredReader*>(&reader); level && level->parent;
         level = dynamic_cast<const LayeredReader*>(level->parent.get()))
        rows.emplace_back("Parent:", level->parentPath.string());
    return rows;
}

}  // namespace quillon
