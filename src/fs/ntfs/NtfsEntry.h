// One MFT record slot as the engine keeps it: identity, name, tree links, and the
// facts the list shows, decoded once.
#pragma once

#include <cstdint>

#include "fs/RecordLinks.h"

namespace quillon {

struct NtfsEntry {
    // Beyond the record slots come entries that read another record: a further name
    // of a record (a hard link), and a deleted name that a folder's index still holds
    // in its unused space.
    enum class Origin : std::uint8_t { Slot, Link, IndexSlack };

    std::uint32_t signature = 0;     // the slot's first four bytes ("FILE" for a record)
    std::int64_t recordOffset = 0;   // byte offset of the slot on the volume
    std::uint32_t nameStart = 0;     // into the engine's name pool
    std::uint16_t nameLength = 0;
    bool hasName = false;
    std::int64_t parentIndex = 0;    // from the first $FILE_NAME
    std::uint64_t size = 0;          // allocated size from the last $FILE_NAME
    std::uint16_t recordFlags = 0;   // bit 0 clear: deleted
    char kind = 0;                   // 'D' for a directory
    bool orphan = false;
    std::int64_t selfIndex = 0;
    RecordRef firstChild = kNoRecord;
    RecordRef nextSibling = kNoRecord;

    // What the list shows, read from $STANDARD_INFORMATION, $FILE_NAME and $DATA.
    std::uint64_t created = 0;       // FILETIME; 0 when the record has none
    std::uint64_t modified = 0;
    std::uint64_t accessed = 0;
    bool hasTimes = false;
    std::uint16_t fileAttributes = 0;  // low 16 bits of the last $FILE_NAME's flags
    std::uint64_t contentSize = 0;     // the unnamed $DATA's size in bytes
    bool dataInExtensions = false;     // the stream starts in a record the attribute list names

    Origin origin = Origin::Slot;
    bool dosName = false;              // named so far by a DOS-only $FILE_NAME
    std::int64_t recordNumber = 0;     // the slot of the record it reads; -1 when not known
    std::uint16_t sequence = 0;        // IndexSlack: that record's sequence number when the name was made

    bool isDirectory() const { return kind == 'D'; }
    bool inUse() const { return recordFlags & 1; }
};

}  // namespace quillon
