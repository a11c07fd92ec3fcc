// The reader of one image file as a flat disk of 512-byte sectors.
#include "disk/readWriteInterface.h"

#include "base/WorkerHost.h"

namespace quillon {

bool readWriteInterface::read(void*, std::uint32_t) { return true; }

bool readWriteInterface::seek(std::int64_t, std::int32_t) { return true; }

std::vector<std::filesystem::path> readWriteInterface::parentChain() const {
    std::vector<std::filesystem::path> chain;
    for (const readWriteInterface* level = this; level->parentImage(); level = level->parentImage())
        chain.push_back(level->parentImagePath());
    return chain;
}

void readWriteInterface::tell(const std::string& text) const {
    if (host) host->message(text);
}

}  // namespace quillon
