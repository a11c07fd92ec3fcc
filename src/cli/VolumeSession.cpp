// One volume of an image, parsed as the results screen parses it.
#include "cli/VolumeSession.h"

#include <cctype>

#include "cli/Commands.h"
#include "cli/TerminalProgress.h"
#include "disk/openImage.h"
#include "fs/NameCodec.h"
#include "volumes/Partition.h"

namespace quillon::cli {

namespace {

std::u16string folded(std::u16string text) {
    for (char16_t& c : text)
        if (c < 0x80) c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
    return text;
}

std::u16string volumeItemText(const VolumeInfo& volume) {
    return utf8ToUtf16("Volume " + volume.volumeNumber + " (" + volume.fileSystem + ")");
}

}  // namespace

std::optional<VolumeInfo> chooseVolume(Arguments& arguments, readWriteInterface& reader, TerminalProgress& host) {
    const auto number = arguments.number("--volume");
    Partition partition(reader, host);
    std::vector<VolumeInfo> rows;
    if (arguments.has("--deep")) {
        // A bare volume, or a disk whose tables are lost: the rows of the deep scan.
        partition.deepScan(rows);
    } else {
        partition.gptFormat = arguments.has("--gpt");
        partition.standardScan(rows);
    }
    if (!number || *number < 0 || *number >= static_cast<std::int64_t>(rows.size())) {
        host.message("there is no volume " + (number ? std::to_string(*number) : std::string("?")) +
                     " on this disk (see 'quillon volumes')");
        return std::nullopt;
    }
    VolumeInfo chosen = rows[static_cast<std::size_t>(*number)];
    chosen.volumeNumber = std::to_string(*number);
    return chosen;
}

std::unique_ptr<VolumeSession> openVolume(Arguments& arguments, TerminalProgress& host, int& exitStatus) {
    exitStatus = kExitFailure;
    const std::string mode = arguments.value("--mode").value_or("standard");
    if (mode != "standard" && mode != "deep") {
        exitStatus = usageError(arguments.command(), "--mode is standard or deep, not \"" + mode + "\"");
        return nullptr;
    }
    auto session = std::make_unique<VolumeSession>();
    session->reader = openImage(arguments.positional().front(), host);
    if (!session->reader) return nullptr;

    const auto chosen = chooseVolume(arguments, *session->reader, host);
    if (!chosen) return nullptr;
    session->driveFormatted = arguments.has("--formatted");
    if (!session->prepare(*session->reader, host, *chosen, volumeItemText(*chosen))) return nullptr;
    session->parse(host, mode == "deep" ? RecoveryMode::Deep : RecoveryMode::Standard);
    host.finish();
    exitStatus = kExitOk;
    return session;
}

RecordRef resolvePath(VolumeSession& session, const std::string& path, std::u16string* canonical) {
    std::vector<std::u16string> parts;
    std::string part;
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
        for (std::size_t i = 0; found == kNoRecord && i < candidates.size(); ++i)
            if (folded(session.engine->name(candidates[i])) == folded(wanted)) found = candidates[i];
        if (found == kNoRecord) return kNoRecord;
        current = found;
        if (canonical) *canonical += (canonical->empty() ? u"" : u"\\") + session.engine->name(found);
    }
    return current;
}

}  // namespace quillon::cli
