// quillon recover IMAGE --volume N --out DIR (--all | PATH...): files written back out
// with their times.
#include <cstdio>
#include <filesystem>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/TerminalProgress.h"
#include "cli/VolumeSession.h"
#include "results/SaveDriver.h"

namespace quillon::cli {

namespace {

constexpr const char* kRecoverHelp =
    "usage: quillon recover IMAGE --volume N [--gpt | --mbr | --deep] [--mode standard|deep|advanced ...] [--fs KIND] [--formatted] --out DIR (--all | PATH...)\n"
    "\n"
    "Writes files of a volume into DIR with their access and modification times.\n"
    "  PATH   a folder (its contents land in DIR, subfolders recreated) or a file\n"
    "         (written into DIR); \"Docs\\Projects\" or \"Docs/Projects\"\n"
    "  --all  everything: each top-level folder (ORPHAN_ENTRY too) and file under DIR\n"
    "The image is only read. Names the host cannot hold are made safe, and two entries\n"
    "of one folder with the same name are both kept (\"name (1).ext\").\n";

}  // namespace

// Validates arguments, creates DIR, opens the volume, then saves either the checked tree or each
// PATH in turn. The exit status is failure when any file failed, or when any PATH was not found.
int runRecover(const std::vector<std::string>& words) {
    Arguments arguments("recover", words, withVolumeFlags({"--help", "--all"}), withVolumeOptions({"--out"}));
    if (arguments.has("--help")) return printHelp({kRecoverHelp, kScanHelp, kAdvancedHelp});
    const bool all = arguments.has("--all");
    if (arguments.ok() && arguments.positional().empty()) arguments.fail("expects IMAGE");
    if (arguments.ok() && !arguments.has("--volume")) arguments.fail("--volume N is required");
    if (arguments.ok() && !arguments.has("--out")) arguments.fail("--out DIR is required");
    // Fails both when --all comes with PATHs and when neither is given.
    if (arguments.ok() && all == (arguments.positional().size() > 1)) arguments.fail("give either --all or PATHs");
    checkVolumeChoice(arguments);
    if (!arguments.ok()) return usageError("recover", arguments.problem());

    const std::filesystem::path output = *arguments.value("--out");
    // The output folder is made before the image is opened, so a bad DIR fails early.
    if (!makeOutputFolder(output)) return kExitFailure;

    TerminalProgress host;
    int status = kExitOk;
    auto session = openVolume(arguments, host, status);
    if (!session) return status;

    SaveDriver saver(*session->engine, session->control, host);
    // One FolderNames is passed to every walk and saveFile below, all of which write into the same
    // DIR.
    FolderNames names;
    if (all) {
        // --all checks the whole volume item and saves through the tree. The PATH loop that
        // follows then runs zero times, because only IMAGE is positional.
        session->tree.setCheck(session->volumeItem(), true);
        saver.saveChecked(session->tree, output);
    }
    // Index 0 is IMAGE; PATHs start at 1.
    for (std::size_t i = 1; i < arguments.positional().size(); ++i) {
        const std::string& path = arguments.positional()[i];
        const RecordRef record = resolvePath(*session, path);
        // A missing PATH is reported and remembered in the status, and the remaining PATHs are
        // still saved.
        if (record == kNoRecord) {
            host.message("no entry " + path + " on this volume");
            status = kExitFailure;
            continue;
        }
        if (session->engine->isFolder(record)) {
            // The bar's range is the folder's file count, set before the walk reports positions
            // within it.
            host.progressRange(0, static_cast<std::int64_t>(saver.countFiles(record)));
            saver.walk(record, output, 0, names);
        } else {
            saver.saveFile(record, output, names);
        }
    }
    host.finish();
    const SaveSummary& summary = saver.summary();
    // Problems are printed after the bar is cleared, one line each.
    for (const std::string& problem : summary.problems) host.message(problem);
    std::printf("%llu files written, %llu bytes, %llu failures, into %s\n",
                static_cast<unsigned long long>(summary.files), static_cast<unsigned long long>(summary.bytes),
                static_cast<unsigned long long>(summary.failures), output.c_str());
    // Save failures override the status. Otherwise a missing PATH still makes the run fail.
    return summary.failures > 0 ? kExitFailure : status;
}

}  // namespace quillon::cli
