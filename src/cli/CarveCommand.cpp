// quillon carve IMAGE --volume N --out DIR: files found in a volume by their
// signatures, listed or written out by category.
#include <cstdio>
#include <filesystem>

#include "base/WorkerControl.h"
#include "raw/CarvedFileSaver.h"
#include "raw/SignatureCatalogue.h"
#include "raw/myJpg.h"
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/TerminalProgress.h"
#include "cli/VolumeSession.h"
#include "controls/CheckTree.h"
#include "disk/openImage.h"
#include "fs/AllocationMap.h"
#include "fs/FreeSpaceReader.h"
#include "base/NameCodec.h"

namespace quillon::cli {

namespace {

constexpr const char* kCarveHelp =
    "usage: quillon carve IMAGE --volume N [--gpt | --mbr | --deep] (--out DIR | --list-only)\n"
    "                    [--catalog FILE] [--no-default] [--unallocated]\n"
    "\n"
    "Finds files in a volume by their signatures, whatever its file system (or none),\n"
    "and writes them into DIR, one folder per category, each named by its start offset\n"
    "in the volume (\"1048576 .jpg\"). A file starts at a sector boundary; it ends at its\n"
    "ending signature, by the size its header gives, or after its type's approximate size.\n"
    "The default catalogue's types are walked by their own structure instead: a find that\n"
    "is not such a file is dropped, the others get their exact length (and a closer\n"
    "extension, .docx for a zip that holds a Word document).\n"
    "  --catalog FILE  also look for the types of this catalogue (see 'quillon catalog')\n"
    "  --no-default    leave out the default catalogue, FileSetting.txt beside the program\n"
    "                  or in the data folder of the installed copy\n"
    "  --unallocated   carve only the clusters the file system marks free (NTFS, FAT,\n"
    "                  exFAT, ext, HFS+), read one after another, so live files are left\n"
    "                  out and a deleted file split around a live one comes back whole;\n"
    "                  a volume of another kind is carved whole\n"
    "  --list-only     print CATEGORY, NAME, START, LENGTH and CHECK of each file (whether\n"
    "                  its type's format check passed, failed, or \"-\" when its type has\n"
    "                  none); write nothing\n"
    "The image is only read.\n";

// The volume list's size, held to the disk's end.
std::int64_t volumeBytes(const VolumeInfo& volume, const readWriteInterface& reader) {
    // The result is the size the volume list gives, limited to the bytes between the volume's
    // start and the disk's end. Example with sector size S: a listing of 5000*S bytes, 4000 disk
    // sectors and a start at sector 1000 give left = 3000*S, so 3000*S is returned. A start past
    // the disk's end makes left negative, and the result is clamped to 0, which runCarve rejects.
    const std::int64_t listed = listedBytes(volume);
    const std::int64_t left = (reader.diskSectorCount - volume.startSector) * kSectorSize;
    return std::max<std::int64_t>(std::min(listed, left), 0);
}

// The default catalogue's load result is not checked, so a missing default still lets a user
// catalogue carve. A user catalogue given with --catalog must load, or carving stops. Both loads
// add to the same settings, and an empty result ends the command with the message.
bool loadCatalogues(Arguments& arguments, CarveSettings& settings, TerminalProgress& host) {
    if (!arguments.has("--no-default"))
        loadCatalogue(defaultCataloguePath(), CatalogueKind::Default, settings, host);
    if (const auto user = arguments.value("--catalog"))
        if (loadCatalogue(*user, CatalogueKind::User, settings, host) != LoadResult::Loaded) return false;
    if (settings.entries.empty()) {
        host.message("Enter the info file first..");
        return false;
    }
    return true;
}

// Check::None, and any value not named in the switch, fall through to "-".
const char* checkText(myJpg::Check check) {
    switch (check) {
        case myJpg::Check::Passed: return "passed";
        case myJpg::Check::Failed: return "failed";
        case myJpg::Check::None: break;
    }
    return "-";
}

// One tab-separated line per found file, in the order foundFiles() gives. file.entry indexes
// engine.entries to find the category, and names are converted from UTF-16 to UTF-8 for the
// terminal.
void printList(const myJpg& engine) {
    for (const myJpg::FoundFile& file : engine.foundFiles())
        std::printf("%s\t%s\t%lld\t%lld\t%s\n", utf16ToUtf8(engine.entries[file.entry].category).c_str(),
                    utf16ToUtf8(engine.fileName(file)).c_str(), static_cast<long long>(file.volumeStart),
                    static_cast<long long>(file.length), checkText(file.check));
}

}  // namespace

int runCarve(const std::vector<std::string>& words) {
    Arguments arguments("carve", words,
                        {"--help", "--gpt", "--mbr", "--deep", "--no-default", "--list-only", "--unallocated"},
                        {"--volume", "--out", "--catalog"});
    // Help is checked before ok(), so --help wins even when the rest of the line has errors.
    if (arguments.has("--help")) return printHelp({kCarveHelp, kScanHelp});
    const bool listOnly = arguments.has("--list-only");
    if (arguments.ok() && arguments.positional().size() != 1) arguments.fail("expects exactly one IMAGE");
    if (arguments.ok() && !arguments.has("--volume")) arguments.fail("--volume N is required");
    // listOnly equal to has("--out") means both were given or neither was. Exactly one of them
    // must be present.
    if (arguments.ok() && listOnly == arguments.has("--out")) arguments.fail("give either --out DIR or --list-only");
    checkVolumeChoice(arguments);
    if (!arguments.ok()) return usageError("carve", arguments.problem());

    TerminalProgress host;
    CarveSettings settings;
    // Catalogues are loaded before the image is opened, so a bad catalogue fails without reading
    // the image.
    if (!loadCatalogues(arguments, settings, host)) return kExitFailure;

    const std::filesystem::path output = arguments.value("--out").value_or("");
    if (!listOnly && !makeOutputFolder(output)) return kExitFailure;

    const auto reader = openImage(arguments.positional().front(), host);
    if (!reader) return kExitFailure;
    const auto volume = chooseVolume(arguments, *reader, host);
    if (!volume) return kExitFailure;
    // A logical volume is carved through the reader that maps its segments.
    const auto mapped = volumeReaderFor(*reader, *volume);
    // From here on, source is either the segment-mapping reader or the image reader itself. Its
    // sector count bounds the volume's size in volumeBytes.
    readWriteInterface& source = mapped ? *mapped : *reader;
    const std::int64_t size = volumeBytes(*volume, source);
    if (size == 0) {
        host.message("zero size volume..");
        return kExitFailure;
    }

    // The volume's base is set before the allocation map is read and before the engine runs, both
    // of which read through source.
    source.volumeBase = volume->startByte();
    // With --unallocated the engine reads the volume's free space alone.
    std::unique_ptr<FreeSpaceReader> freeSpace;
    if (arguments.has("--unallocated")) {
        // Without a readable allocation map, the program only warns and falls back to carving the
        // whole volume. It does not fail.
        if (const auto map = readAllocationMap(source, fsKindOf(volume->fileSystem), size)) {
            freeSpace = std::make_unique<FreeSpaceReader>(source, map->freeRanges(size));
        } else {
            std::fprintf(stderr, "quillon: no allocation map is read for a volume of kind \"%s\": all of it is carved\n",
                         volume->fileSystem.c_str());
        }
    }
    // The engine and saver read through carved: the free-space reader when there is one, otherwise
    // the volume itself.
    readWriteInterface& carved = freeSpace ? static_cast<readWriteInterface&>(*freeSpace) : source;

    CheckTree tree;
    tree.initialiseForResults();
    IconProvider icons;
    WorkerControl control;
    myJpg engine(carved, host, control);
    // The catalogue's keys and entries move into the engine, so settings is not used after this
    // point.
    engine.keys = std::move(settings.keys);
    engine.entries = std::move(settings.entries);
    // With --unallocated, sizes and offsets seen by the engine count only free bytes. The lambda
    // maps such an offset back to a real volume offset. It captures freeSpace by reference, which
    // stays alive until runCarve returns.
    engine.volumeSize = freeSpace ? freeSpace->freeBytes() : size;
    engine.tree = &tree;
    engine.icons = &icons;
    if (freeSpace) engine.volumeOffsetOf = [&](std::int64_t offset) { return freeSpace->volumeOffset(offset); };
    host.status("Processing.....");
    if (!engine.carve(output)) return kExitFailure;
    host.finish();

    // A list-only run prints what was found and returns before any saver exists, so nothing is
    // written.
    if (listOnly) {
        printList(engine);
        return kExitOk;
    }
    CarvedFileSaver saver(engine, carved, control, host);
    // Checking the root item checks every found file, so saveChecked writes all of them into the
    // output folder.
    tree.setCheck(engine.rootItem, true);
    saver.saveChecked(tree, output);
    host.finish();
    const SaveSummary& summary = saver.summary();
    std::printf("%zu files found; %llu written, %llu bytes, %llu failures, into %s\n", engine.foundFiles().size(),
                static_cast<unsigned long long>(summary.files), static_cast<unsigned long long>(summary.bytes),
                static_cast<unsigned long long>(summary.failures), output.c_str());
    // Files were written, but a single failed write still makes the exit status a failure.
    return summary.failures > 0 ? kExitFailure : kExitOk;
}

}  // namespace quillon::cli
