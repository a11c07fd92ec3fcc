// quillon info IMAGE: the image's format, virtual size, for VHD its footer's
// information, and the parents a differencing VHD or VMDK snapshot reads through.
#include <cstdio>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/TerminalProgress.h"
#include "disk/FileReadSeekFixedVhd.h"
#include "disk/FileReadSeekVHD.h"
#include "disk/LayeredReader.h"
#include "disk/VhdFileInformation.h"
#include "disk/openImage.h"

namespace quillon::cli {

namespace {

constexpr const char* kInfoHelp =
    "usage: quillon info IMAGE\n"
    "\n"
    "Shows the image's format and the size of the virtual disk inside it; for VHD\n"
    "images also the file format version, size and geometry from the footer; for a\n"
    "differencing VHD or a VMDK snapshot the parent images it reads through.\n";

const VhdFooter* footerOf(const readWriteInterface& reader) {
    if (const auto* dynamic = dynamic_cast<const FileReadSeekVHD*>(&reader)) return &dynamic->footer;
    if (const auto* fixed = dynamic_cast<const FileReadSeekFixedVhd*>(&reader)) return &fixed->footer;
    return nullptr;
}

}  // namespace

int runInfo(const std::vector<std::string>& words) {
    Arguments arguments("info", words, {"--help"}, {});
    if (arguments.has("--help")) {
        std::fputs(kInfoHelp, stdout);
        return kExitOk;
    }
    if (arguments.ok() && arguments.positional().size() != 1) arguments.fail("expects exactly one IMAGE");
    if (!arguments.ok()) return usageError("info", arguments.problem());

    TerminalProgress host;
    const auto reader = openImage(arguments.positional().front(), host);
    if (!reader) return kExitFailure;

    const long long sectors = reader->diskSectorCount;
    std::printf("Format: %s\n", reader->formatName().c_str());
    std::printf("Virtual size: %lld bytes (%lld MB, %lld sectors)\n", sectors * kSectorSize,
                sectors * kSectorSize / 1048576, sectors);
    if (const VhdFooter* footer = footerOf(*reader))
        for (const auto& [label, value] : vhdFileInformation(*footer)) std::printf("%s %s\n", label.c_str(), value.c_str());
    // A differencing image's or snapshot's chain, nearest parent first.
    for (const auto* level = dynamic_cast<const LayeredReader*>(reader.get()); level && level->parent;
         level = dynamic_cast<const LayeredReader*>(level->parent.get()))
        std::printf("Parent: %s\n", level->parentPath.string().c_str());
    return kExitOk;
}

}  // namespace quillon::cli
