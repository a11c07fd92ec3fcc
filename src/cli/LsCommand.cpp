// quillon ls IMAGE --volume N [PATH]: a volume's entries as the results screen shows them,
// or as a body file for timeline tools.
#include <algorithm>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/EntryListing.h"
#include "cli/TerminalProgress.h"
#include "cli/VolumeSession.h"
#include "base/NameCodec.h"
#include "results/FolderVisits.h"

namespace quillon::cli {

namespace {

constexpr const char* kLsHelp =
    "usage: quillon ls IMAGE --volume N [--gpt | --mbr | --deep] [--mode standard|deep|advanced ...] [--fs KIND] [--formatted] [--recursive] [--deleted] [--json | --bodyfile [--prefix P]] [PATH]\n"
    "\n"
    "Lists the entries of a volume: the top level, or the folder PATH (\"Docs\\Projects\"\n"
    "or \"Docs/Projects\"), with their type, deleted state, size, times and attributes.\n"
    "Entries whose folder is lost are under ORPHAN_ENTRY.\n"
    "  --volume N   the VOLUME number that 'quillon volumes' shows\n"
    "  --mode deep  rebuild the tree from every MFT record found on the volume (NTFS),\n"
    "               for volumes whose MFT is damaged; entries land under ORPHAN_ENTRY\n"
    "  --formatted  the drive was formatted (FAT): chains are not trusted, files are\n"
    "               read from their first cluster on, in order\n"
    "  --recursive  also everything below each folder\n"
    "  --deleted    only deleted entries\n"
    "  --json       a JSON array: path, type, deleted, size, created, accessed, modified, attributes\n"
    "  --bodyfile   lines of the body file that timeline tools such as mactime read:\n"
    "               MD5|name|inode|mode_as_string|UID|GID|size|atime|mtime|ctime|crtime,\n"
    "               times in Unix seconds, \" (deleted)\" after deleted names\n"
    "  --prefix P   with --bodyfile: the volume's mount point before every name (default: /)\n";

// Walks records depth first and hands each entry, with its path built in one shared string, to the
// listing. The flags are fixed when it is built. The visits last for the whole walk, so a folder
// reached by two links is descended only once.
struct Lister {
    RecoveryEngine& engine;
    EntryListing& listing;
    bool recursive;
    bool deletedOnly;
    bool bodyFile;

    // Starts empty and is shared by every recursion level; enter() gets the record and its depth.
    FolderVisits visits;

    // `path` is the folder's path; each entry's path is built on it in place. Each
    // folder is listed once, however the engine links them.
    void list(const std::vector<RecordRef>& records, std::string& path, int depth = 0) {
        // The folder's own path length is kept so each entry's name can be cut off again. One
        // string serves the whole recursion, with no copy per level.
        const std::size_t folderLength = path.size();
        for (const RecordRef record : records) {
            const std::u16string name = engine.name(record);
            // A timeline names each folder once, not again through its "." link.
            if (bodyFile && (name == u"." || name == u"..")) continue;
            // Top-level entries get no leading separator. Below them the separator depends on the
            // format: "Docs\Projects" as text, "Docs/Projects" for a body file.
            if (folderLength > 0) path += bodyFile ? '/' : '\\';
            appendUtf8(path, name);
            // With --deleted, live folders are not printed but are still descended below, so
            // deleted entries inside them are found.
            if (!deletedOnly || engine.isDeleted(record)) listing.entry(path, record);
            // visits.enter is asked last, so it only records folders that are folders and that the
            // engine enters.
            if (recursive && engine.isFolder(record) && engine.entersFolder(record) && visits.enter(record, depth))
                list(engine.children(record), path, depth + 1);
            // Restores the parent's path before the next sibling is appended.
            path.resize(folderLength);
        }
    }
};

}  // namespace

// Validates the flag combinations and opens the chosen volume. It then lists either the top level,
// or the entry or folder named by PATH, between begin() and end().
int runLs(const std::vector<std::string>& words) {
    Arguments arguments("ls", words, withVolumeFlags({"--help", "--recursive", "--deleted", "--json", "--bodyfile"}),
                        withVolumeOptions({"--prefix"}));
    if (arguments.has("--help")) return printHelp({kLsHelp, kScanHelp, kAdvancedHelp});
    // Positional words are IMAGE plus an optional PATH, so one or two.
    if (arguments.ok() && (arguments.positional().empty() || arguments.positional().size() > 2))
        arguments.fail("expects IMAGE and at most one PATH");
    if (arguments.ok() && !arguments.has("--volume")) arguments.fail("--volume N is required");
    checkVolumeChoice(arguments);
    const bool bodyFile = arguments.has("--bodyfile");
    if (arguments.ok() && bodyFile && arguments.has("--json")) arguments.fail("--json and --bodyfile exclude each other");
    if (arguments.ok() && !bodyFile && arguments.has("--prefix")) arguments.fail("--prefix goes with --bodyfile");
    if (!arguments.ok()) return usageError("ls", arguments.problem());

    TerminalProgress host;
    int status = kExitOk;
    auto session = openVolume(arguments, host, status);
    if (!session) return status;

    RecoveryEngine& engine = *session->engine;
    // A body file gets the mount prefix, "/" when --prefix is absent, and the volume's file system
    // kind. Otherwise the listing is JSON or text.
    EntryListing listing = bodyFile ? EntryListing(engine, BodyFileStyle{arguments.value("--prefix").value_or("/"),
                                                                         fsKindOf(session->volume.fileSystem)})
                                    : EntryListing(engine, arguments.has("--json"));
    Lister lister{engine, listing, arguments.has("--recursive"), arguments.has("--deleted"), bodyFile, {}};
    // Only IMAGE was given, so the top level is listed with an empty starting path.
    if (arguments.positional().size() == 1) {
        listing.begin();
        std::string path;
        lister.list(session->topLevel(), path);
        listing.end();
        return kExitOk;
    }
    const std::string& path = arguments.positional()[1];
    std::u16string canonical;
    // canonical receives the names as stored on the volume, joined by "\". Typing "docs/projects"
    // can yield "Docs\Projects".
    const RecordRef found = resolvePath(*session, path, &canonical);
    if (found == kNoRecord) {
        host.message("no entry " + path + " on this volume");
        return kExitFailure;
    }
    // Body-file paths use "/" throughout, matching what Lister appends below.
    if (bodyFile) std::replace(canonical.begin(), canonical.end(), u'\\', u'/');
    listing.begin();
    // A folder lists its children under its own path. A file is one entry.
    if (engine.isFolder(found)) {
        // Kept in a mutable string because Lister builds each child's path onto it in place.
        std::string folderPath = utf16ToUtf8(canonical);
        lister.list(engine.children(found), folderPath);
    } else {
        listing.entry(utf16ToUtf8(canonical), found);
    }
    listing.end();
    return kExitOk;
}

}  // namespace quillon::cli
