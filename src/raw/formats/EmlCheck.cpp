// E-mail messages (RFC 5322 text): header fields up to the blank line, at least one
// of them one that every message has, then the body. The message ends with its
// multipart's closing boundary when it declares one, else with the last line end
// before the text stops (a zero byte or a control byte no message holds).
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::size_t kLongestHeader = 1 << 18;
constexpr std::array<std::string_view, 4> kMessageFields{"from", "date", "message-id", "received"};

bool isText(std::uint8_t c) { return c >= 0x20 || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The boundary a multipart Content-Type names, empty when there is none.
std::string boundaryOf(std::string_view value) {
    const std::string folded = lower(value);
    const std::size_t key = folded.find("boundary=");
    if (key == std::string::npos || folded.find("multipart/") == std::string::npos) return {};
    std::size_t at = key + 9;
    std::string boundary;
    if (at < value.size() && value[at] == '"') {
        for (++at; at < value.size() && value[at] != '"'; ++at) boundary += value[at];
    } else {
        for (; at < value.size() && !std::isspace(static_cast<unsigned char>(value[at])) && value[at] != ';'; ++at)
            boundary += value[at];
    }
    return boundary;
}

struct Header {
    std::int64_t bodyAt = 0;
    std::string boundary;
};

// The header fields, one "Name: value" a line (continued by lines that start with a
// blank), up to the blank line.
std::optional<Header> headerOf(CandidateBytes& bytes) {
    const ByteView view = bytes.at(0, kLongestHeader);
    const std::string_view text = view.bytes(0, view.size());
    std::size_t at = 0;
    int fields = 0;
    bool known = false;
    std::string contentType;
    bool inContentType = false;
    while (true) {
        const std::size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string_view::npos) return std::nullopt;
        std::string_view line = text.substr(at, lineEnd - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        at = lineEnd + 1;
        if (line.empty()) break;
        for (const char c : line)
            if (!isText(static_cast<std::uint8_t>(c))) return std::nullopt;
        if (line[0] == ' ' || line[0] == '\t') {
            if (fields == 0) return std::nullopt;
            if (inContentType) contentType += line;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
        for (std::size_t i = 0; i < colon; ++i)
            if (line[i] <= 0x20 || line[i] >= 0x7F) return std::nullopt;
        const std::string name = lower(line.substr(0, colon));
        ++fields;
        known = known || std::find(kMessageFields.begin(), kMessageFields.end(), name) != kMessageFields.end();
        inContentType = name == "content-type";
        if (inContentType) contentType = line.substr(colon + 1);
    }
    if (fields < 2 || !known) return std::nullopt;
    return Header{static_cast<std::int64_t>(at), boundaryOf(contentType)};
}

}  // namespace

CheckResult checkEml(CandidateBytes& bytes) {
    const auto header = headerOf(bytes);
    if (!header) return notThisType();
    // Where the text stops, and the last line end before it.
    std::int64_t at = header->bodyAt;
    std::int64_t lastLineEnd = at;
    bool stopped = false;
    while (!stopped) {
        const ByteView view = bytes.ahead(at);
        if (view.size() == 0) break;
        for (std::size_t i = 0; i < view.size(); ++i) {
            const std::uint8_t c = view.u8(i);
            if (c == '\n') lastLineEnd = at + static_cast<std::int64_t>(i) + 1;
            else if (!isText(c) && c != 0x1B) { stopped = true; break; }
        }
        at += static_cast<std::int64_t>(view.size());
    }
    if (!header->boundary.empty()) {
        const std::string closing = "--" + header->boundary + "--";
        if (const auto close = bytes.find(closing, header->bodyAt, lastLineEnd)) {
            std::int64_t end = *close + static_cast<std::int64_t>(closing.size());
            const ByteView after = bytes.at(end, 2);
            if (after.matches(0, "\r\n")) end += 2;
            else if (after.matches(0, "\n")) end += 1;
            return whole(end);
        }
        return damaged(lastLineEnd);
    }
    return whole(lastLineEnd);
}

}  // namespace quillon
