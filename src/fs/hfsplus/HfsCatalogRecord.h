// One record of a catalog leaf node (big-endian): its key (length, parent CNID, name)
// and, for a folder or a file, its data (type, CNID, dates, mode, the data fork).
#pragma once

#include <cstddef>
#include <optional>

#include "base/ByteView.h"
#include "fs/hfsplus/HfsCatalogEntry.h"

namespace quillon {

struct HfsCatalogRecord {
    // The folder or file record at `offset` of `node`; nullopt for thread records,
    // keys that are no catalog keys (length not 6 + the name), a CNID of 0 or beyond
    // 31 bits, and records cut short by the node's end.
    static std::optional<CatalogEntry> parse(ByteView node, std::size_t offset);
};

}  // namespace quillon
