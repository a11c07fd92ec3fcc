// Checking the hashes an image recorded of its disk (an E01's MD5 and SHA-1)
// against the disk as it reads now.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "disk/readWriteInterface.h"

namespace quillon {

struct HashCheck {
    std::string algorithm;
    std::string stored;
    // Empty when the disk could not be read whole, the check was stopped or the
    // algorithm is not known here.
    std::string computed;

    bool matches() const { return !computed.empty() && computed == stored; }
};

// Reads the whole virtual disk once and computes every hash the image recorded.
// Progress goes to the host in sectors; `stop` ends the reading early.
std::vector<HashCheck> verifyStoredHashes(readWriteInterface& reader, WorkerHost& host, const std::atomic<bool>& stop);

}  // namespace quillon
