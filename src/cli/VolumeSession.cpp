// One volume of an image, parsed as the results screen parses it.
#include "cli/VolumeSession.h"

#include <cctype>

#include "cli/Commands.h"
#include "cli/TerminalProgress.h"
#include "disk/openImage.h"
#include "fs/EngineFactory.h"
#include "fs/NameCodec.h"
#include "results/ResultsView.h"
#include "volumes/FsKind.h"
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

std::string refusalFor(FsKind kind, const VolumeInfo& volume) {
    switch (kind) {
        case FsKind::Unknown: return "can not parse unknown volume";
        case FsKind::Unparsable: return "not a valid drive.";
        default: return volume.fileSystem + " volumes cannot be opened yet";
    }
}

}  // namespace

std::unique_ptr<VolumeSession> openVolume(Arguments& arguments, TerminalProgress& host, int& exitStatus) {
    exitStatus = kExitFailure;
    const auto number = arguments.number("--volume");
    auto session = std::make_unique<VolumeSession>();
    session->reader = openImage(arguments.positional().front(), host);
    if (!session->reader) return nullptr;

    Partition partition(*session->reader, host);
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
        return nullptr;
    }
    session->volume = rows[static_cast<std::size_t>(*number)];
    session->volume.volumeNumber = std::to_string(*number);

    session->tree.initialise();
    CheckTreeOptions options = session->tree.options();
    options.propagateChecks = true;
    options.readOnly = false;
    options.showImages = true;
    options.showTooltips = false;
    session->tree.setOptions(options);

    const FsKind kind = fsKindOf(session->volume.fileSystem);
    EngineContext context{*session->reader, host, session->control, &session->tree, &session->icons, session->volume,
                          volumeItemText(session->volume)};
    session->engine = makeEngine(kind, std::move(context));
    if (!session->engine) {
        host.message(refusalFor(kind, session->volume));
        return nullptr;
    }
    runParse(*session->engine, session->tree, session->icons, session->control, host, RecoveryMode::Standard);
    host.finish();
    exitStatus = kExitOk;
    return session;
}

std::vector<RecordRef> topLevelRecords(const VolumeSession& session) {
    std::vector<RecordRef> out;
    for (TreeItem item = session.tree.firstChild(session.volumeItem()); item != kNoItem;
         item = session.tree.nextSibling(item)) {
        const RecordRef record = session.tree.getItemData(item);
        if (session.engine->isValidRecord(record)) out.push_back(record);
    }
    return out;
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
            current == kNoRecord ? topLevelRecords(session) : session.engine->children(current);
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
