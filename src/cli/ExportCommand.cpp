// quillon export IMAGE OUTDIR [--name NAME]: the whole virtual disk as a flat image.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/DiskExport.h"
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/TerminalProgress.h"
#include "disk/openImage.h"

namespace quillon::cli {

namespace {

constexpr const char* kExportHelp =
    "usage: quillon export IMAGE OUTDIR [--name NAME]\n"
    "\n"
    "Writes the virtual disk inside IMAGE, every sector from 0 to its end, as a flat\n"
    "raw image into OUTDIR: IMAGE's file name plus \".img\" (or NAME), with a number in\n"
    "front while that name is taken. Never-written stretches of the disk become holes\n"
    "in the output, so it takes no more room than the data.\n";

}  // namespace

// Checks every argument before the image is opened. A bad flag or name returns kExitUsage. An
// unreadable image, or an export that does not complete, returns kExitFailure. Only a completed
// export prints the output path and its byte count.
int runExport(const std::vector<std::string>& words) {
    Arguments arguments("export", words, {"--help"}, {"--name"});
    if (arguments.has("--help")) return printHelp({kExportHelp});
    // The count is checked only while the parse is still ok, so the first problem found is the one
    // reported.
    if (arguments.ok() && arguments.positional().size() != 2) arguments.fail("expects IMAGE and OUTDIR");
    if (!arguments.ok()) return usageError("export", arguments.problem());

    const std::string image = arguments.positional()[0];
    const std::filesystem::path folder = arguments.positional()[1];
    std::error_code error;
    // The error_code overload does not throw. A missing folder and a failed status query are both
    // reported as "not a folder".
    if (!std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "quillon: %s is not a folder\n", folder.c_str());
        return kExitFailure;
    }
    const auto name = arguments.value("--name");
    // Refusing empty names, slashes, "." and ".." keeps the output file directly inside OUTDIR.
    if (name && (name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..")) {
        std::fprintf(stderr, "quillon: --name takes a file name, not a path\n");
        return kExitUsage;
    }
    // A --name is given a leading "/" and loses a trailing ".img", so it reaches exportOutputPath
    // shaped like the absolute image path of the other branch. For example, "backup.img" becomes
    // "/backup".
    const std::filesystem::path output =
        name ? exportOutputPath("/" + name->substr(0, name->size() - (name->ends_with(".img") ? 4 : 0)), folder)
             : exportOutputPath(std::filesystem::absolute(image).string(), folder);

    TerminalProgress host;
    const auto reader = openImage(image, host);
    if (!reader) return kExitFailure;
    WorkerControl control;
    DiskExport exporter(*reader, host, control);
    const DiskExport::Result result = exporter.run(output);
    // The bar is cleared before the result line goes to stdout.
    host.finish();
    if (result != DiskExport::Result::Completed) return kExitFailure;
    std::printf("%s: %lld bytes\n", output.c_str(), static_cast<long long>(exporter.bytesDone()));
    return kExitOk;
}

}  // namespace quillon::cli
