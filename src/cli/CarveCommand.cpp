// quillon carve IMAGE --volume N --out DIR: files found in a volume by their
// signatures, listed or written out by category.
#include <cstdio>
#include <filesystem>
#include <system_error>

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
#include "base/NameCodec.h"

namespace quillon::cli {

namespace {

constexpr const char* kCarveHelp =
    "usage: quillon carve IMAGE --volume N [--gpt | --deep] (--out DIR | --list-only)\n"
    "                    [--catalog FILE] [--no-default]\n"
    "\n"
    "Finds files in a volume by their signatures, whatever its file system (or none),\n"
    "and writes them into DIR, one folder per category, each named by its start offset\n"
    "in the volume (\"1048576 .jpg\"). A file starts at a sector boundary; it ends at its\n"
    "ending signature, by the size its header gives, or after its type's approximate size.\n"
    "  --catalog FILE  also look for the types of this catalogue (see 'quillon catalog')\n"
    "  --no-default    leave out the default catalogue, FileSetting.txt beside the program\n"
    "  --list-only     print CATEGORY, NAME, START and LENGTH of each file; write nothing\n"
    "The image is only read.\n";

// The volume list's size, held to the disk's end.
std::int64_t volumeBytes(const VolumeInfo& volume, const readWriteInterface& reader) {
    const std::int64_t listed = listedBytes(volume);
    const std::int64_t left = (reader.diskSectorCount - volume.startSector) * kSectorSize;
    return std::max<std::int64_t>(std::min(listed, left), 0);
}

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

void printList(const myJpg& engine) {
    for (const myJpg::FoundFile& file : engine.foundFiles())
        std::printf("%s\t%s\t%lld\t%lld\n", utf16ToUtf8(engine.entries[file.entry].category).c_str(),
                    utf16ToUtf8(engine.fileName(file)).c_str(), static_cast<long long>(file.start),
                    static_cast<long long>(file.length));
}

}  // namespace

int runCarve(const std::vector<std::string>& words) {
    Arguments arguments("carve", words, {"--help", "--gpt", "--deep", "--no-default", "--list-only"},
                        {"--volume", "--out", "--catalog"});
    if (arguments.has("--help")) {
        std::fputs(kCarveHelp, stdout);
        return kExitOk;
    }
    const bool listOnly = arguments.has("--list-only");
    if (arguments.ok() && arguments.positional().size() != 1) arguments.fail("expects exactly one IMAGE");
    if (arguments.ok() && !arguments.has("--volume")) arguments.fail("--volume N is required");
    if (arguments.ok() && listOnly == arguments.has("--out")) arguments.fail("give either --out DIR or --list-only");
    if (arguments.ok() && arguments.has("--gpt") && arguments.has("--deep")) arguments.fail("--gpt and --deep exclude each other");
    if (arguments.ok()) arguments.number("--volume");
    if (!arguments.ok()) return usageError("carve", arguments.problem());

    TerminalProgress host;
    CarveSettings settings;
    if (!loadCatalogues(arguments, settings, host)) return kExitFailure;

    const std::filesystem::path output = arguments.value("--out").value_or("");
    if (!listOnly) {
        std::error_code error;
        std::filesystem::create_directories(output, error);
        if (!std::filesystem::is_directory(output, error)) {
            std::fprintf(stderr, "quillon: cannot use %s as the output folder\n", output.c_str());
            return kExitFailure;
        }
    }

    const auto reader = openImage(arguments.positional().front(), host);
    if (!reader) return kExitFailure;
    const auto volume = chooseVolume(arguments, *reader, host);
    if (!volume) return kExitFailure;
    const std::int64_t size = volumeBytes(*volume, *reader);
    if (size == 0) {
        host.message("zero size volume..");
        return kExitFailure;
    }

    CheckTree tree;
    tree.initialise();
    CheckTreeOptions options = tree.options();
    options.propagateChecks = true;
    options.showTooltips = false;
    tree.setOptions(options);
    IconProvider icons;
    WorkerControl control;
    myJpg engine(*reader, host, control);
    engine.keys = std::move(settings.keys);
    engine.entries = std::move(settings.entries);
    engine.volumeSize = size;
    engine.tree = &tree;
    engine.icons = &icons;
    reader->volumeBase = volume->startByte();
    host.status("Processing.....");
    if (!engine.carve(output)) return kExitFailure;
    host.finish();

    if (listOnly) {
        printList(engine);
        return kExitOk;
    }
    CarvedFileSaver saver(engine, *reader, control, host);
    tree.setCheck(engine.rootItem, true);
    saver.saveChecked(tree, output);
    host.finish();
    const SaveSummary& summary = saver.summary();
    std::printf("%zu files found; %llu written, %llu bytes, %llu failures, into %s\n", engine.foundFiles().size(),
                static_cast<unsigned long long>(summary.files), static_cast<unsigned long long>(summary.bytes),
                static_cast<unsigned long long>(summary.failures), output.c_str());
    return summary.failures > 0 ? kExitFailure : kExitOk;
}

}  // namespace quillon::cli
