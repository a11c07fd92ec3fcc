// quillon info IMAGE [--verify]: the image's format, virtual size and logical sector
// size, what else it says about itself (a VHD's footer fields, an E01's acquisition
// details and recorded hashes), and the parents it reads through; --verify checks
// the recorded hashes against the disk.
#include <atomic>
#include <cstdio>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/TerminalProgress.h"
#include "disk/DiskHashCheck.h"
#include "disk/openImage.h"

namespace quillon::cli {

namespace {

constexpr const char* kInfoHelp =
    "usage: quillon info IMAGE [--verify]\n"
    "\n"
    "Shows the image's format, the size of the virtual disk inside it and the sector\n"
    "size the image uses; for VHD images also the file format version, size and\n"
    "geometry from the footer; for VHDX and QCOW2 images their block or cluster\n"
    "size; for E01 images the acquisition details and the hashes recorded when the\n"
    "disk was acquired; for a differencing VHD or VHDX, a VMDK snapshot or a QCOW2\n"
    "image over a backing file the parent images it reads through, nearest first.\n"
    "IMAGE may be a VHD, VHDX, VDI, VMDK, QCOW2 or E01 image (its first segment), a\n"
    "raw disk, or the first piece of a raw disk split into numbered pieces\n"
    "(disk.001, disk.aa).\n"
    "\n"
    "  --verify   read the whole disk and check it against the hashes the image\n"
    "             recorded; fails when one differs or the image recorded none\n";

// Reads the disk and prints one line per recorded hash; whether all matched.
bool verify(readWriteInterface& reader, TerminalProgress& host) {
    // The flag is never set, so nothing here stops the check before the whole disk is read.
    const std::atomic<bool> stop{false};
    const std::vector<HashCheck> checks = verifyStoredHashes(reader, host, stop);
    // Clears the progress bar before the per-hash lines are printed.
    host.finish();
    // An image with no recorded hash counts as a failed verification, not a pass.
    if (checks.empty()) {
        std::printf("Verification: the image recorded no hash of its disk\n");
        return false;
    }
    bool all = true;
    for (const HashCheck& check : checks) {
        if (check.matches()) {
            std::printf("Verified %s: the disk matches the recorded hash\n", check.algorithm.c_str());
            continue;
        }
        all = false;
        // A check with no computed hash is reported as unread rather than as a mismatch. Either
        // way it makes the result false.
        if (check.computed.empty())
            std::printf("Not verified %s: the disk could not be read whole\n", check.algorithm.c_str());
        else
            std::printf("MISMATCH %s: the disk hashes to %s\n", check.algorithm.c_str(), check.computed.c_str());
    }
    return all;
}

}  // namespace

// Prints every detail the reader gives, then optionally verifies. A usage problem returns the
// usage status. An unopenable image, or a failed verification, returns kExitFailure.
int runInfo(const std::vector<std::string>& words) {
    Arguments arguments("info", words, {"--help", "--verify"}, {});
    if (arguments.has("--help")) return printHelp({kInfoHelp});
    if (arguments.ok() && arguments.positional().size() != 1) arguments.fail("expects exactly one IMAGE");
    if (!arguments.ok()) return usageError("info", arguments.problem());

    TerminalProgress host;
    const auto reader = openImage(arguments.positional().front(), host);
    if (!reader) return kExitFailure;

    const long long sectors = reader->diskSectorCount;
    std::printf("Format: %s\n", reader->formatName().c_str());
    // The size is sectors times kSectorSize. The MB figure is truncated by integer division, so
    // 3,000,000 bytes shows as 2 MB.
    std::printf("Virtual size: %lld bytes (%lld MB, %lld sectors)\n", sectors * kSectorSize,
                sectors * kSectorSize / 1048576, sectors);
    // Printed on its own because the virtual size above is counted in kSectorSize units, whatever
    // this value is.
    std::printf("Logical sector size: %lld bytes\n", static_cast<long long>(reader->logicalSectorSize()));
    for (const ImageDetail& detail : reader->details())
        std::printf("%s: %s\n", detail.label.c_str(), detail.value.c_str());
    for (const StoredHash& hash : reader->storedHashes())
        std::printf("Recorded %s: %s\n", hash.algorithm.c_str(), hash.hex.c_str());
    for (const auto& parent : reader->parentChain()) std::printf("Parent: %s\n", parent.string().c_str());
    // Flushing stdout first puts the details on screen before any progress bar that --verify draws
    // on stderr.
    std::fflush(stdout);
    // Verification runs only after all details are out. Its failure alone turns the exit status
    // into kExitFailure.
    if (arguments.has("--verify") && !verify(*reader, host)) return kExitFailure;
    return kExitOk;
}

}  // namespace quillon::cli
