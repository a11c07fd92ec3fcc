// Checking the hashes an image recorded of its disk against the disk as it reads now.
#include "disk/DiskHashCheck.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "base/WorkerHost.h"
#include "disk/Digest.h"

namespace quillon {

namespace {

// The disk is hashed in 1 MiB reads; the last read is shorter when the disk size is not a multiple
// of this.
constexpr std::uint32_t kChunk = 1 << 20;

// Stored hashes are lower-cased so they compare equal to the lower-case hex that Digest::hex
// produces.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

// digests runs in parallel with checks, and a null entry marks an algorithm makeDigest does not
// know. An image with no stored hashes returns at once without reading the disk.
std::vector<HashCheck> verifyStoredHashes(readWriteInterface& reader, WorkerHost& host, const std::atomic<bool>& stop) {
    std::vector<HashCheck> checks;
    std::vector<std::unique_ptr<Digest>> digests;
    for (const StoredHash& hash : reader.storedHashes()) {
        checks.push_back({hash.algorithm, lowerCase(hash.hex), {}});
        digests.push_back(makeDigest(hash.algorithm));
    }
    if (checks.empty()) return checks;

    const std::int64_t total = reader.diskSectorCount * kSectorSize;
    host.progressRange(0, reader.diskSectorCount);
    reader.volumeBase = 0;
    // If the seek fails, the loop never runs, and every computed value stays empty.
    bool whole = reader.seek(0, 0);
    std::vector<char> buffer(kChunk);
    for (std::int64_t done = 0; done < total && whole; done += kChunk) {
        if (stop) return checks;
        const auto length = static_cast<std::uint32_t>(std::min<std::int64_t>(kChunk, total - done));
        // A failed read is still fed to the digests, but it ends the loop. The check at the end
        // then drops every result, so a partly read disk never yields a hash.
        whole = reader.read(buffer.data(), length);
        for (auto& digest : digests)
            if (digest) digest->update(buffer.data(), length);
        host.progressPosition((done + length) / kSectorSize);
    }
    if (!whole) return checks;
    for (std::size_t i = 0; i < checks.size(); ++i)
        if (digests[i]) checks[i].computed = digests[i]->hex();
    return checks;
}

}  // namespace quillon
