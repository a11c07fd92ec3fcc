// quillon volumes IMAGE: the volume list's rows, from the partition tables or a deep scan.
#include <algorithm>
#include <cstdio>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "cli/TerminalProgress.h"
#include "disk/openImage.h"
#include "volumes/Partition.h"

namespace quillon::cli {

namespace {

constexpr const char* kVolumesHelp =
    "usage: quillon volumes IMAGE [--gpt | --mbr | --deep [--no-skip] [--start-sector N] [--end-sector N]] [--json]\n"
    "\n"
    "Lists the volumes of the virtual disk: VOLUME, FILE_SYSTEM, VOLUME_SIZE, START_SECTOR.\n"
    "A disk with a GPT is read by its GPT, a disk without a table as the one volume it holds.\n"
    "  --gpt             read the GPT instead of the MBR and its extended chain\n"
    "  --mbr             read the MBR, even where it only protects a GPT\n"
    "  --deep            scan every sector for boot sectors and volume headers\n"
    "  --no-skip         with --deep: also look inside the volumes found\n"
    "  --start-sector N  with --deep: first sector to scan (default: 0)\n"
    "  --end-sector N    with --deep: scan up to this sector (default: the end of the disk)\n"
    "  --json            print a JSON array of rows\n";

// Each column starts as wide as its heading and grows to its longest value; START_SECTOR is
// printed last and unpadded, so it needs no width. For example, volume numbers "1" and "12" leave
// the first column at 6, the width of "VOLUME".
void printTable(const std::vector<VolumeInfo>& rows) {
    const std::vector<std::string> headings{"VOLUME", "FILE_SYSTEM", "VOLUME_SIZE", "START_SECTOR"};
    std::vector<std::size_t> widths;
    for (const std::string& heading : headings) widths.push_back(heading.size());
    for (const VolumeInfo& row : rows) {
        widths[0] = std::max(widths[0], row.volumeNumber.size());
        widths[1] = std::max(widths[1], row.fileSystem.size());
        widths[2] = std::max(widths[2], row.sizeText.size());
    }
    // The `%-*s` conversion takes an int width before each string, so the size_t widths are cast;
    // two spaces separate the columns.
    std::printf("%-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]), headings[0].c_str(), static_cast<int>(widths[1]),
                headings[1].c_str(), static_cast<int>(widths[2]), headings[2].c_str(), headings[3].c_str());
    for (const VolumeInfo& row : rows)
        std::printf("%-*s  %-*s  %-*s  %lld\n", static_cast<int>(widths[0]), row.volumeNumber.c_str(),
                    static_cast<int>(widths[1]), row.fileSystem.c_str(), static_cast<int>(widths[2]),
                    row.sizeText.c_str(), static_cast<long long>(row.startSector));
}

// Every row after the first is preceded by a comma, and each row starts on its own indented line.
// The closing bracket gets its own line only when rows exist, so two rows print "[", "  {...},", "
// {...}" and "]", and no rows print "[]".
void printJson(const std::vector<VolumeInfo>& rows) {
    std::printf("[");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VolumeInfo& row = rows[i];
        std::printf("%s\n  {\"VOLUME\": %s, \"FILE_SYSTEM\": %s, \"VOLUME_SIZE\": %s, \"START_SECTOR\": %lld}",
                    i ? "," : "", jsonQuoted(row.volumeNumber).c_str(), jsonQuoted(row.fileSystem).c_str(),
                    jsonQuoted(row.sizeText).c_str(), static_cast<long long>(row.startSector));
    }
    std::printf("%s]\n", rows.empty() ? "" : "\n");
}

}  // namespace

int runVolumes(const std::vector<std::string>& words) {
    // The first set holds the flags that stand alone; the second holds the options that take a
    // value.
    Arguments arguments("volumes", words, {"--help", "--gpt", "--mbr", "--deep", "--no-skip", "--json"}, {"--start-sector", "--end-sector"});
    if (arguments.has("--help")) return printHelp({kVolumesHelp});
    const auto startSector = arguments.number("--start-sector");
    const auto endSector = arguments.number("--end-sector");
    // Each check runs only while no problem is recorded yet, so the first problem found is the one
    // reported.
    if (arguments.ok() && arguments.positional().size() != 1) arguments.fail("expects exactly one IMAGE");
    const bool deep = arguments.has("--deep");
    if (arguments.ok() && !deep && (arguments.has("--no-skip") || startSector || endSector))
        arguments.fail("--no-skip, --start-sector and --end-sector go with --deep");
    // The bools add up as integers, so any two of the three scan flags give 2 and are refused.
    if (arguments.ok() && arguments.has("--gpt") + arguments.has("--mbr") + deep > 1)
        arguments.fail("--gpt, --mbr and --deep exclude each other");
    if (arguments.ok() && ((startSector && *startSector < 0) || (endSector && *endSector < 0)))
        arguments.fail("sector numbers cannot be negative");
    if (!arguments.ok()) return usageError("volumes", arguments.problem());

    TerminalProgress host;
    const auto reader = openImage(arguments.positional().front(), host);
    // No message is printed here when the image cannot be opened; only the failure status is
    // returned.
    if (!reader) return kExitFailure;

    Partition scan(*reader, host);
    std::vector<VolumeInfo> rows;
    int result = 0;
    if (deep) {
        scan.skipVolumeSize = !arguments.has("--no-skip");
        // An absent --start-sector becomes 0, and an absent --end-sector also becomes 0; the help
        // text says the latter scans to the end of the disk.
        scan.scanStartSector = startSector.value_or(0);
        scan.scanEndSector = endSector.value_or(0);
        result = scan.deepScan(rows);
    } else {
        scan.gptFormat = arguments.has("--gpt");
        scan.mbrFormat = arguments.has("--mbr");
        result = scan.standardScan(rows);
        // The list numbers table rows by their position.
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].volumeNumber = volumeNumberText(i, rows[i]);
    }
    // The progress display is finished before the list is written to stdout.
    host.finish();
    if (arguments.has("--json"))
        printJson(rows);
    else
        printTable(rows);
    // The status line a screen would show; a terminal gets it on stderr.
    if (!scan.beyondDiskText().empty()) {
        // The flush puts the table out before the stderr message, so the two keep their order when
        // both reach one terminal.
        std::fflush(stdout);
        host.message(scan.beyondDiskText());
    }
    // A read failure still prints whatever rows were found, then reports the damage and fails. Any
    // other non-zero result from the scan still ends with kExitOk.
    if (result == Partition::kReadFailed) {
        std::fflush(stdout);
        host.message("a sector of the disk could not be read: the image is truncated or damaged, and the list may be incomplete");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace quillon::cli
