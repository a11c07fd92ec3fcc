// Entries as lines of the body file that timeline tools read.
#include "cli/BodyFile.h"

#include "cli/JsonText.h"

namespace quillon::cli {

namespace {

// Unix seconds of a stamp. A zoneless stamp without its zone (FAT, some exFAT) names
// a wall-clock time, read in the host's zone as timeline tools read those volumes.
std::int64_t unixSeconds(const std::optional<Timestamp>& stamp) {
    if (!stamp) return 0;
    if (const auto moment = stamp->utc()) return moment->seconds;
    const auto calendar = utcCalendar(stamp->time);
    const auto local = calendar ? fromLocalCalendar(*calendar) : std::nullopt;
    return local ? local->seconds : 0;
}

// "rwxr-x---" from the permission letters the listing shows on ext and HFS+
// ("-UR-UW-GR", "-Owner:R-OX"): who is the letters before the last, what the last.
std::string permissionsFromLetters(const std::string& letters) {
    std::string permissions(9, '-');
    std::size_t start = 0;
    while (start < letters.size()) {
        std::size_t end = letters.find('-', start + 1);
        if (end == std::string::npos) end = letters.size();
        const std::string token = letters.substr(start + 1, end - start - 1);
        start = end;
        if (token.size() < 2) continue;
        const std::string who = token.substr(0, token.size() - 1);
        const int whom = who == "U" || who == "Owner:" ? 0 : who == "G" ? 1 : who == "O" ? 2 : -1;
        const std::size_t what = std::string("RWEX").find(token.back());
        if (whom < 0 || what == std::string::npos) continue;
        const std::size_t bit = what > 2 ? 2 : what;
        permissions[static_cast<std::size_t>(whom) * 3 + bit] = "rwx"[bit];
    }
    return permissions;
}

// Kinds without owners' permissions: everything allowed, writing not for read-only entries.
std::string permissionsFromAttributes(const std::string& attributes) {
    return attributes.find("-R") != std::string::npos ? "r-xr-xr-x" : "rwxrwxrwx";
}

// The name with what would break a line or a column ("|", control characters) shown as "^".
void appendName(std::string& out, const std::string& name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7f || c == '|' ? '^' : c;
    }
}

}  // namespace

void appendBodyLine(std::string& out, const BodyFileStyle& style, const std::string& path, bool folder, bool deleted,
                    const EntryFacts& facts, const std::string* linkTarget) {
    const bool unixPermissions = style.kind == FsKind::Ext || style.kind == FsKind::HFSPlus;
    // ext's engine shows the inode change time where other kinds show creation.
    const bool createdIsChange = style.kind == FsKind::Ext;

    out += "0|";
    std::string name = style.prefix;
    if (name.empty() || name.back() != '/') name += '/';
    name += path;
    if (linkTarget) name += " -> " + *linkTarget;
    appendName(out, name);
    if (deleted) out += " (deleted)";
    out += folder ? "|0|d/d" : linkTarget ? "|0|l/l" : "|0|r/r";
    out += unixPermissions ? permissionsFromLetters(facts.attributes) : permissionsFromAttributes(facts.attributes);
    out += "|0|0|";
    appendNumber(out, static_cast<std::int64_t>(facts.size));
    const std::int64_t created = unixSeconds(facts.created);
    for (const std::int64_t seconds : {unixSeconds(facts.accessed), unixSeconds(facts.modified),
                                       createdIsChange ? created : 0, createdIsChange ? 0 : created}) {
        out += '|';
        appendNumber(out, seconds);
    }
    out += '\n';
}

}  // namespace quillon::cli
