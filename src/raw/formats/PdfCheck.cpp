// PDF: a document saved more than once carries one "%%EOF" per save, each after a
// trailer whose "startxref" names its cross-reference section. The file ends after
// the last of them that holds: the walk goes from one to the next while what follows
// an end is more of the document (objects, a cross-reference section, a comment).
#include <cctype>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::string_view kEof = "%%EOF";
// How far before "%%EOF" its "startxref" may lie.
constexpr std::int64_t kTrailerReach = 1024;

bool isSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0'; }

// Past the end-of-line after "%%EOF" at `at`.
std::int64_t pastEndOfLine(CandidateBytes& bytes, std::int64_t at) {
    at += static_cast<std::int64_t>(kEof.size());
    const ByteView after = bytes.at(at, 2);
    if (after.matches(0, "\r\n")) return at + 2;
    if (after.matches(0, "\n") || after.matches(0, "\r")) return at + 1;
    return at;
}

// A decimal number at the start of `text`, after blanks; nullopt when there is none.
std::optional<std::int64_t> leadingNumber(std::string_view text, std::size_t& at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    std::int64_t value = 0;
    const std::size_t first = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - first < 15)
        value = value * 10 + (text[at++] - '0');
    if (at == first) return std::nullopt;
    return value;
}

// "xref" or "N G obj" (a cross-reference stream) at `at`.
bool crossReferenceAt(CandidateBytes& bytes, std::int64_t at) {
    const ByteView view = bytes.at(at, 32);
    if (view.matches(0, "xref")) return true;
    const std::string_view text = view.bytes(0, view.size());
    std::size_t i = 0;
    if (!leadingNumber(text, i) || !leadingNumber(text, i)) return false;
    while (i < text.size() && isSpace(text[i])) ++i;
    return text.substr(i, 3) == "obj";
}

// Whether the trailer before the "%%EOF" at `eof` names a cross-reference section
// that lies where it says, inside the file.
bool trailerHolds(CandidateBytes& bytes, std::int64_t eof) {
    const std::int64_t from = std::max<std::int64_t>(0, eof - kTrailerReach);
    const ByteView view = bytes.at(from, static_cast<std::size_t>(eof - from));
    const std::string_view text = view.bytes(0, view.size());
    const std::size_t keyword = text.rfind("startxref");
    if (keyword == std::string_view::npos) return false;
    std::size_t at = keyword + 9;
    const auto offset = leadingNumber(text, at);
    return offset && *offset > 0 && *offset < eof && crossReferenceAt(bytes, *offset);
}

// Whether the bytes at `at` go on with the document: an object, a cross-reference
// section or a comment, after blanks.
bool documentGoesOn(CandidateBytes& bytes, std::int64_t at) {
    const ByteView view = bytes.at(at, 64);
    const std::string_view text = view.bytes(0, view.size());
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i == text.size()) return false;
    if (text.substr(i, 4) == "xref" || (text[i] == '%' && text.substr(i, 5) != kEof)) return true;
    return crossReferenceAt(bytes, at + static_cast<std::int64_t>(i));
}

}  // namespace

CheckResult checkPdf(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 8);
    if (!head.matches(0, "%PDF-") || !std::isdigit(head.u8(5))) return notThisType();
    std::int64_t held = 0;
    std::int64_t at = 0;
    while (const auto eof = bytes.find(kEof, at, bytes.limit())) {
        at = pastEndOfLine(bytes, *eof);
        if (trailerHolds(bytes, *eof)) held = at;
        if (!documentGoesOn(bytes, at)) break;
    }
    // Without a trailer that holds, no "%%EOF" found tells this document's end.
    return held > 0 ? whole(held) : damaged(0);
}

}  // namespace quillon
