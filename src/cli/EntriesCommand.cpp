// quillon entries IMAGE --volume N: what the advanced-input screen would offer for a
// damaged volume: the structures found, the cluster sizes to try, the heap starts.
#include <cstdio>
#include <string>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "cli/TerminalProgress.h"
#include "cli/VolumeSession.h"
#include "results/Presentation.h"

namespace quillon::cli {

namespace {

constexpr const char* kEntriesHelp =
    "usage: quillon entries IMAGE --volume N [--gpt | --mbr | --deep] [--fs KIND] [--max K] [--json]\n"
    "\n"
    "Searches a volume whose boot sector, MFT or FAT is damaged for what a parse can\n"
    "start from: $MFT records (NTFS), FAT copies (FAT16, FAT32, exFAT) and cluster-heap\n"
    "starts (exFAT), with the sectors-per-cluster choices. Use the numbers with\n"
    "'ls', 'recover' or 'search' and --mode advanced --entry I --spc S [--heap J].\n"
    "  --max K      how many of each to look for (below 1: 3)\n"
    "  --fs KIND    treat the volume as NTFS, FAT12, FAT16, FAT32, exFAT, extX or HFS+\n"
    "  --json       one object: entries, sectorsPerCluster, heapOffsets, message\n";

std::string positionsJson(const std::vector<std::string>& items, const std::vector<std::int64_t>& positions) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += i ? ", {\"item\": " : "{\"item\": ";
        appendJsonQuoted(out, items[i]);
        out += ", \"index\": " + std::to_string(i) + ", \"position\": " + std::to_string(positions[i]) + "}";
    }
    return out + "]";
}

void printJson(const AdvancedOffer& offer) {
    std::string out = "{\"entries\": " + positionsJson(offer.entryItems(), offer.entryPositions);
    out += ", \"sectorsPerCluster\": [";
    for (std::size_t i = 0; i < offer.sectorsPerCluster.size(); ++i) {
        if (i) out += ", ";
        appendJsonQuoted(out, offer.sectorsPerCluster[i]);
    }
    out += "]";
    // The heapOffsets key is present only when the offer has heap starts. JSON readers must treat
    // it as optional.
    if (offer.offersHeap) out += ", \"heapOffsets\": " + positionsJson(offer.heapItems(), offer.heapPositions);
    out += ", \"message\": ";
    appendJsonQuoted(out, advancedOfferMessage(offer));
    std::printf("%s}\n", out.c_str());
}

void printPositions(const std::vector<std::string>& items, const std::vector<std::int64_t>& positions) {
    for (std::size_t i = 0; i < items.size(); ++i)
        std::printf("  %-22s at volume byte %lld\n", items[i].c_str(), static_cast<long long>(positions[i]));
}

// The text headings follow the advanced-input screen. The heap section, like the JSON key, appears
// only when offered.
void printText(const AdvancedOffer& offer) {
    std::printf("TFS :\n");
    printPositions(offer.entryItems(), offer.entryPositions);
    std::printf("Sector Per Cluster :\n");
    for (const std::string& choice : offer.sectorsPerCluster) std::printf("  %s\n", choice.c_str());
    if (offer.offersHeap) {
        std::printf("Heap Offset :\n");
        printPositions(offer.heapItems(), offer.heapPositions);
    }
    std::printf("%s\n", advancedOfferMessage(offer).c_str());
}

}  // namespace

int runEntries(const std::vector<std::string>& words) {
    Arguments arguments("entries", words, {"--help", "--gpt", "--mbr", "--deep", "--json"}, {"--volume", "--fs", "--max"});
    if (arguments.has("--help")) return printHelp({kEntriesHelp, kScanHelp});
    if (arguments.ok() && arguments.positional().size() != 1) arguments.fail("expects IMAGE");
    if (arguments.ok() && !arguments.has("--volume")) arguments.fail("--volume N is required");
    checkVolumeChoice(arguments);
    // --max is read only after the earlier checks pass. A bad number then records its own problem,
    // which the next line reports.
    const auto max = arguments.ok() ? arguments.number("--max") : std::nullopt;
    if (!arguments.ok()) return usageError("entries", arguments.problem());

    TerminalProgress host;
    int status = kExitOk;
    // prepareVolume sets status when it returns no session, so the command ends with the exit code
    // it chose.
    auto session = prepareVolume(arguments, host, status);
    if (!session) return status;
    if (!hasAdvancedMode(*session, host)) return kExitFailure;
    // An absent --max is passed as 0. The help says findStructures treats values below 1 as 3.
    const AdvancedOffer offer = session->engine->findStructures(max.value_or(0));
    host.finish();
    if (arguments.has("--json"))
        printJson(offer);
    else
        printText(offer);
    return kExitOk;
}

}  // namespace quillon::cli
