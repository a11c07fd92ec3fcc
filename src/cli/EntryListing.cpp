// One entry of a volume printed as a text line or as a JSON object.
#include "cli/EntryListing.h"

#include "cli/JsonText.h"
#include "fs/NameCodec.h"
#include "results/Presentation.h"

namespace quillon::cli {

namespace {

std::string jsonTime(const std::optional<Timestamp>& stamp) {
    if (!stamp) return "null";
    const std::string text = iso8601(stamp->time);
    if (text.empty()) return "null";
    // Zoneless stamps (FAT) are wall-clock times: no "Z".
    return jsonQuoted(stamp->zoneless ? text.substr(0, text.size() - 1) : text);
}

}  // namespace

void EntryListing::begin() {
    if (json) std::fputs("[", stdout);
}

void EntryListing::entry(const std::u16string& path, RecordRef record) {
    const EntryFacts facts = engine.facts(record);
    const bool folder = engine.isFolder(record);
    const bool deleted = engine.isDeleted(record);
    const std::string where = utf16ToUtf8(path);
    if (json) {
        std::printf("%s\n  {\"path\": %s, \"type\": \"%s\", \"deleted\": %s, \"size\": %llu, \"created\": %s, "
                    "\"accessed\": %s, \"modified\": %s, \"attributes\": %s}",
                    first ? "" : ",", jsonQuoted(where).c_str(), folder ? "folder" : "file", deleted ? "true" : "false",
                    static_cast<unsigned long long>(facts.size), jsonTime(facts.created).c_str(),
                    jsonTime(facts.accessed).c_str(), jsonTime(facts.modified).c_str(),
                    jsonQuoted(facts.attributes).c_str());
    } else {
        const RowTexts texts = rowTexts(facts);
        std::printf("%-6s %-7s %12s  %-20s  %-20s  %-20s  %-8s  %s\n", folder ? "folder" : "file",
                    deleted ? "deleted" : "", texts.size.c_str(), texts.created.c_str(), texts.accessed.c_str(),
                    texts.modified.c_str(), texts.attributes.c_str(), where.c_str());
    }
    first = false;
}

void EntryListing::end() {
    if (json) std::fputs(first ? "]\n" : "\n]\n", stdout);
}

}  // namespace quillon::cli
