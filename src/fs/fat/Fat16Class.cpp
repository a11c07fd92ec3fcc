// The FAT16 engine: a fixed root directory before the data area, 16-bit FAT entries.
#include "fs/fat/Fat16Class.h"

#include "disk/readWriteInterface.h"

namespace quillon {

std::vector<std::uint8_t> Fat16Class::readRootDirectory() {
    std::vector<std::uint8_t> root(static_cast<std::size_t>(rootBytes()), 0);
    if (!root.empty() && context.reader.seek(rootStart(), 0))
        context.reader.read(root.data(), static_cast<std::uint32_t>(root.size()));
    return root;
}

}  // namespace quillon
