// quillon: the command line over the recovery core.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace quillon::cli {

namespace {

// This text is printed for an explicit help request, and also when no command is given at all.
constexpr const char* kHelp =
    "usage: quillon COMMAND [ARGS]\n"
    "       quillon --help | --version\n"
    "\n"
    "Gets files back out of virtual hard-disk images (VHD, VHDX, VDI, VMDK, QCOW2, E01;\n"
    "raw disk images too, whole or split into numbered pieces).\n"
    "The image is only ever read.\n"
    "\n"
    "commands:\n"
    "  info IMAGE       the image's format, size and geometry\n"
    "  volumes IMAGE    the volumes found on the virtual disk\n"
    "  ls IMAGE         the folders and files of a volume, deleted ones too\n"
    "  recover IMAGE    write a volume's files into a folder\n"
    "  search IMAGE     find files of a volume by name\n"
    "  entries IMAGE    what a damaged volume's parse can start from (--mode advanced)\n"
    "  export IMAGE DIR the whole virtual disk as a flat raw image\n"
    "  carve IMAGE      find files in a volume by their signatures and write them out\n"
    "  catalog          add to or list a signature catalogue for carve\n"
    "\n"
    "options:\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "\n"
    "Run 'quillon COMMAND --help' for a command's options.\n";

using Command = int (*)(const std::vector<std::string>&);

// Maps each command word to its handler. Each handler gets the words after the command name and
// returns the process's exit status.
const std::map<std::string, Command> kCommands{
    {"info", runInfo},
    {"volumes", runVolumes},
    {"ls", runLs},
    {"recover", runRecover},
    {"search", runSearch},
    {"entries", runEntries},
    {"export", runExport},
    {"carve", runCarve},
    {"catalog", runCatalog},
};

}  // namespace

}  // namespace quillon::cli

int main(int argc, char** argv) {
    using namespace quillon::cli;
    const std::vector<std::string> words(argv + 1, argv + argc);
    // A bare `quillon` is a usage error, so the help goes to stderr with kExitUsage. An explicit
    // help request prints it to stdout and succeeds.
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        std::fputs(kHelp, words.empty() ? stderr : stdout);
        return words.empty() ? kExitUsage : kExitOk;
    }
    if (words[0] == "--version") {
        // QUILLON_VERSION must be a string literal, because it is joined to "quillon " at compile
        // time.
        std::puts("quillon " QUILLON_VERSION);
        return kExitOk;
    }
    // Command names match exactly and with case, so "LS" is reported as unknown.
    const auto command = kCommands.find(words[0]);
    if (command == kCommands.end()) {
        std::fprintf(stderr, "quillon: unknown command \"%s\" (see 'quillon --help')\n", words[0].c_str());
        return kExitUsage;
    }
    // The command word is dropped, so `quillon ls disk.vhd --volume 2` calls runLs with
    // {"disk.vhd", "--volume", "2"}.
    return command->second(std::vector<std::string>(words.begin() + 1, words.end()));
}
