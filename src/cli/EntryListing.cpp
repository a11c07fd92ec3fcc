// Entries of a volume printed as text lines, a JSON array or a body file, through one buffer.
#include "cli/EntryListing.h"

#include <cstdio>

#include "base/NameCodec.h"
#include "cli/JsonText.h"
#include "results/Presentation.h"

namespace quillon::cli {

namespace {

// The time's text has nothing JSON needs escaped. Stamps whose moment is known are
// UTC ("Z"); zoneless ones without a valid offset (FAT, some exFAT) are wall-clock
// times as written, without "Z".
void appendJsonTime(std::string& out, const std::optional<Timestamp>& stamp) {
    // The position before the opening quote is remembered so that a failed time can be erased
    // completely and replaced by null.
    const std::size_t start = out.size();
    out += '"';
    const std::optional<UtcTime> utc = stamp ? stamp->utc() : std::nullopt;
    // The short-circuit keeps stamp->time from being read when there is no stamp. A known UTC
    // moment is preferred over the stored time.
    if (!stamp || !appendIso8601(out, utc.value_or(stamp->time))) {
        out.resize(start);
        out += "null";
        return;
    }
    // For a zoneless time the last character written is removed before the closing quote, leaving
    // the wall-clock text without its zone letter.
    if (!utc) out.pop_back();
    out += '"';
}

// Text longer than width is kept whole, not cut. Example: "file" at width 7 gives "file   ".
// Right-aligned "1234" at width 12 gets 8 spaces in front.
void appendPadded(std::string& out, const std::string& text, std::size_t width, bool right = false) {
    const std::size_t pad = text.size() < width ? width - text.size() : 0;
    if (right) out.append(pad, ' ');
    out += text;
    if (!right) out.append(pad, ' ');
}

}  // namespace

EntryListing::~EntryListing() {
    // Writes whatever end() or flushIfFull left. After end() the buffer is empty, so nothing is
    // written twice.
    std::fwrite(buffer.data(), 1, buffer.size(), stdout);
}

void EntryListing::begin() {
    if (format == Format::Json) buffer += '[';
}

void EntryListing::entry(const std::string& path, RecordRef record) {
    const EntryFacts facts = engine.facts(record);
    const bool folder = engine.isFolder(record);
    const bool deleted = engine.isDeleted(record);
    // isLink is asked only for non-folders, so a folder is never shown as a link.
    const bool link = !folder && engine.isLink(record);
    // A link's target is shown as stored, never followed.
    const std::string target = link ? visibleUtf8(engine.linkTarget(record).value_or("")) : std::string();
    const char* type = folder ? "folder" : link ? "link" : "file";
    if (format == Format::Body) {
        appendBodyLine(buffer, body, path, folder, deleted, facts, link ? &target : nullptr);
    } else if (format == Format::Json) {
        buffer += first ? "\n  {\"path\": " : ",\n  {\"path\": ";
        appendJsonQuoted(buffer, path);
        buffer += ", \"type\": \"";
        buffer += type;
        buffer += '"';
        if (link) {
            buffer += ", \"target\": ";
            appendJsonQuoted(buffer, target);
        }
        buffer += deleted ? ", \"deleted\": true, \"size\": " : ", \"deleted\": false, \"size\": ";
        appendNumber(buffer, facts.size);
        buffer += ", \"created\": ";
        appendJsonTime(buffer, facts.created);
        buffer += ", \"accessed\": ";
        appendJsonTime(buffer, facts.accessed);
        buffer += ", \"modified\": ";
        appendJsonTime(buffer, facts.modified);
        buffer += ", \"attributes\": ";
        appendJsonQuoted(buffer, facts.attributes);
        buffer += '}';
    } else {
        const RowTexts texts = rowTexts(facts);
        appendPadded(buffer, type, 7);
        appendPadded(buffer, deleted ? "deleted" : "", 8);
        appendPadded(buffer, texts.size, 12, true);
        buffer += "  ";
        appendPadded(buffer, texts.created, 22);
        appendPadded(buffer, texts.accessed, 22);
        appendPadded(buffer, texts.modified, 22);
        appendPadded(buffer, texts.attributes, 10);
        if (texts.attributes.size() >= 10) buffer += ' ';  // permission texts run longer
        buffer += path;
        if (link) buffer += " -> " + target;
        buffer += '\n';
    }
    // first is cleared in every format, but only the JSON text reads it to place the separating
    // comma.
    first = false;
    // Output is streamed in pieces of about 64 KiB, so a long listing never holds all its text at
    // once. JSON stays valid because pieces are only joined on stdout.
    flushIfFull();
}

void EntryListing::end() {
    // With no entries, the array closes on the same line as "[]". Otherwise "]" goes on its own
    // line.
    if (format == Format::Json) buffer += first ? "]\n" : "\n]\n";
    std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    buffer.clear();
}

void EntryListing::flushIfFull() {
    if (buffer.size() < (1 << 16)) return;
    std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    buffer.clear();
}

}  // namespace quillon::cli
