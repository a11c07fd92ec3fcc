// One volume of an image, parsed as the results screen parses it.
#include "cli/VolumeSession.h"

#include <cctype>

#include "cli/Commands.h"
#include "cli/TerminalProgress.h"
#include "disk/openImage.h"
#include "base/NameCodec.h"
#include "volumes/FsKind.h"
#include "volumes/Partition.h"

namespace quillon::cli {

namespace {

// Lowercases only ASCII letters. Other characters stay as they are, so "É" and "é" are not treated
// as equal.
std::u16string folded(std::u16string text) {
    for (char16_t& c : text)
        if (c < 0x80) c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
    return text;
}

// For volume number "2" on NTFS this gives "Volume 2 (NTFS)". It is the tree's volume item text,
// which search strips from hit paths.
std::u16string volumeItemText(const VolumeInfo& volume) {
    return utf8ToUtf16("Volume " + volume.volumeNumber + " (" + volume.fileSystem + ")");
}

// The advanced parse from the choice `--entry`, `--spc` and `--heap` make among what
// the search finds; false after setting `exitStatus` and saying why.
bool parseAdvanced(Arguments& arguments, VolumeSession& session, TerminalProgress& host, int& exitStatus) {
    // Failure is assumed until every step passes; only the end sets kExitOk.
    exitStatus = kExitFailure;
    const auto entry = arguments.number("--entry");
    const auto heap = arguments.number("--heap");
    RecoveryEngine& engine = *session.engine;
    if (!hasAdvancedMode(session, host)) return false;
    // The screen's lists open with their first item selected.
    const AdvancedOffer offer = engine.findStructures(arguments.number("--max").value_or(0));
    // With no entry found there is nothing to start from.
    if (offer.entryPositions.empty()) {
        host.message(kNoEntryFound);
        return false;
    }
    AdvancedChoice choice;
    choice.entry = entry.value_or(0);
    // The cluster size stays text until choiceNumber checks it below. The default is the first
    // size offered.
    choice.sectorsPerCluster = arguments.value("--spc").value_or(offer.sectorsPerCluster.front());
    // -1 marks "no heap offered"; otherwise the first heap start is the default.
    choice.heap = heap.value_or(offer.heapPositions.empty() ? -1 : 0);
    if (!validChoice(choice.entry, offer.entryPositions.size())) {
        host.message("there is no entry " + std::to_string(choice.entry) + " (see 'quillon entries')");
        return false;
    }
    // Only exFAT offers heap starts; the other kinds never read the choice.
    if (heap && !offer.heapPositions.empty() && !validChoice(*heap, offer.heapPositions.size())) {
        host.message("there is no heap start " + std::to_string(*heap) + " (see 'quillon entries')");
        return false;
    }
    // A non-numeric --spc is a usage error, so exitStatus takes usageError's result.
    if (!choiceNumber(choice.sectorsPerCluster)) {
        exitStatus = usageError(arguments.command(), "--spc wants a whole number, not \"" + choice.sectorsPerCluster + "\"");
        return false;
    }
    engine.chooseAdvanced(choice);
    // The engines refuse only a cluster size their kind cannot have: nothing was built.
    if (!session.parse(host, RecoveryMode::Advanced)) {
        // The bar is cleared before the usage text is printed.
        host.finish();
        exitStatus = usageError(arguments.command(), "--spc " + choice.sectorsPerCluster + " is no cluster size " +
                                                         session.volume.fileSystem + " volumes can have");
        return false;
    }
    exitStatus = kExitOk;
    return true;
}

}  // namespace

const char* const kAdvancedHelp =
    "  --mode advanced  for a volume whose boot sector or MFT/FAT is damaged: parse from\n"
    "               a structure the search found ('quillon entries' lists them)\n"
    "  --entry I    the found $MFT record or FAT copy to start from (default 0)\n"
    "  --spc S      sectors per cluster (exFAT: its power of two; default the first choice)\n"
    "  --heap J     exFAT: the found cluster-heap start (default 0)\n"
    "  --max K      how many of each structure the search looks for (below 1: 3)\n"
    "  --fs KIND    treat the volume as NTFS, FAT12, FAT16, FAT32, exFAT, extX or HFS+\n";

const char* const kScanHelp =
    "  --gpt        number the volumes of the GPT (a GPT disk's are read by themselves)\n"
    "  --mbr        number the volumes of the MBR, even where it only protects a GPT\n"
    "  --deep       number the volumes the deep scan finds (for lost tables)\n";

// The flags every volume command accepts, added to the command's own.
std::set<std::string> withVolumeFlags(std::set<std::string> own) {
    own.insert({"--gpt", "--mbr", "--deep", "--formatted"});
    return own;
}

// The valued options every volume command accepts, added to the command's own.
std::set<std::string> withVolumeOptions(std::set<std::string> own) {
    own.insert({"--volume", "--mode", "--fs", "--entry", "--spc", "--heap", "--max"});
    return own;
}

void checkVolumeChoice(Arguments& arguments) {
    // Called for its check alone: a --volume that is not a number makes the arguments fail.
    if (arguments.ok()) arguments.number("--volume");
    // Each has() adds 0 or 1, so two or more scan choices are refused.
    const int scans = arguments.has("--gpt") + arguments.has("--mbr") + arguments.has("--deep");
    if (arguments.ok() && scans > 1) arguments.fail("--gpt, --mbr and --deep exclude each other");
}

// Scans the disk the way the flags choose, then picks row N. The result is empty after a message
// when N is absent or out of range.
std::optional<VolumeInfo> chooseVolume(Arguments& arguments, readWriteInterface& reader, TerminalProgress& host) {
    const auto number = arguments.number("--volume");
    Partition partition(reader, host);
    std::vector<VolumeInfo> rows;
    if (arguments.has("--deep")) {
        // A disk whose tables are lost: the rows of the deep scan.
        partition.deepScan(rows);
    } else {
        // Without either flag, standardScan decides which table's volumes are numbered.
        partition.gptFormat = arguments.has("--gpt");
        partition.mbrFormat = arguments.has("--mbr");
        partition.standardScan(rows);
    }
    // The number is checked against the rows just found. When it is absent, "?" stands in the
    // message.
    if (!number || *number < 0 || *number >= static_cast<std::int64_t>(rows.size())) {
        host.message("there is no volume " + (number ? std::to_string(*number) : std::string("?")) +
                     " on this disk (see 'quillon volumes')");
        return std::nullopt;
    }
    VolumeInfo chosen = rows[static_cast<std::size_t>(*number)];
    // Replaces the row's number with the text shown for index N.
    chosen.volumeNumber = volumeNumberText(static_cast<std::size_t>(*number), chosen);
    return chosen;
}

// Opens the image, picks the volume, applies --fs and --formatted, and prepares the session
// without parsing it. exitStatus is kExitOk only when a session is returned.
std::unique_ptr<VolumeSession> prepareVolume(Arguments& arguments, TerminalProgress& host, int& exitStatus) {
    exitStatus = kExitFailure;
    auto session = std::make_unique<VolumeSession>();
    session->reader = openImage(arguments.positional().front(), host);
    if (!session->reader) return nullptr;

    auto found = chooseVolume(arguments, *session->reader, host);
    if (!found) return nullptr;
    VolumeInfo chosen = *found;
    // --fs overrides the detected file system. Kinds that name no parsable file system are refused
    // as a usage error.
    if (const auto kind = arguments.value("--fs")) {
        const FsKind given = fsKindOf(*kind);
        if (given == FsKind::Raw || given == FsKind::Unknown || given == FsKind::Unparsable) {
            exitStatus = usageError(arguments.command(),
                                    "--fs is NTFS, FAT12, FAT16, FAT32, exFAT, extX or HFS+, not \"" + *kind + "\"");
            return nullptr;
        }
        // The name is stored as typed.
        chosen.fileSystem = *kind;
    }
    // Set before prepare() so the session is prepared with it.
    session->driveFormatted = arguments.has("--formatted");
    if (!session->prepare(*session->reader, host, chosen, volumeItemText(chosen))) return nullptr;
    exitStatus = kExitOk;
    return session;
}

bool hasAdvancedMode(const VolumeSession& session, TerminalProgress& host) {
    if (session.engine->hasAdvancedMode()) return true;
    host.message(session.volume.fileSystem + " volumes have no advanced mode");
    return false;
}

// Checks the mode and the numeric options before opening the image, then parses in the chosen
// mode. The result is null with exitStatus set on any failure, and the bar is cleared on success.
std::unique_ptr<VolumeSession> openVolume(Arguments& arguments, TerminalProgress& host, int& exitStatus) {
    const std::string mode = arguments.value("--mode").value_or("standard");
    if (mode != "standard" && mode != "deep" && mode != "advanced") {
        exitStatus = usageError(arguments.command(), "--mode is standard, deep or advanced, not \"" + mode + "\"");
        return nullptr;
    }
    // The numbers are checked before the image is opened.
    for (const char* option : {"--entry", "--heap", "--max"}) arguments.number(option);
    if (!arguments.ok()) {
        exitStatus = usageError(arguments.command(), arguments.problem());
        return nullptr;
    }
    auto session = prepareVolume(arguments, host, exitStatus);
    if (!session) return nullptr;
    // The standard and deep parse results are not checked; only the advanced path can fail here.
    if (mode != "advanced")
        session->parse(host, mode == "deep" ? RecoveryMode::Deep : RecoveryMode::Standard);
    else if (!parseAdvanced(arguments, *session, host, exitStatus))
        return nullptr;
    host.finish();
    return session;
}

// Splits on "\" or "/" and drops empty parts, so "Docs//Projects/" means "Docs\Projects". At each
// level the first exact match wins, then the first ASCII case-insensitive one. A name with no
// match, or an empty path, gives kNoRecord.
RecordRef resolvePath(VolumeSession& session, const std::string& path, std::u16string* canonical) {
    std::vector<std::u16string> parts;
    std::string part;
    // The appended separator flushes the last name into parts.
    for (const char c : path + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(utf8ToUtf16(part));
            part.clear();
        } else {
            part += c;
        }
    }
    RecordRef current = kNoRecord;
    for (const std::u16string& wanted : parts) {
        const std::vector<RecordRef> candidates =
            current == kNoRecord ? session.topLevel() : session.engine->children(current);
        RecordRef found = kNoRecord;
        for (const RecordRef candidate : candidates)
            if (session.engine->name(candidate) == wanted) {
                found = candidate;
                break;
            }
        // The folded comparison runs only when no exact match exists, and stops at the first hit.
        for (std::size_t i = 0; found == kNoRecord && i < candidates.size(); ++i)
            if (folded(session.engine->name(candidates[i])) == folded(wanted)) found = candidates[i];
        if (found == kNoRecord) return kNoRecord;
        current = found;
        // canonical collects the stored names, not the typed ones, joined by "\".
        if (canonical) *canonical += (canonical->empty() ? u"" : u"\\") + session.engine->name(found);
    }
    return current;
}

}  // namespace quillon::cli
