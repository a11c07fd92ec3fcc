// RTF: "{\rtf", then groups to the brace that closes the first; escaped braces and
// backslashes and \binN data are passed over. Text outside \bin is 7-bit; a byte
// above 7F or a control byte other than tab, CR and LF breaks it. A line end right
// after the last brace belongs to the file.
#include <cctype>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

bool isText(std::uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

CheckResult checkRtf(CandidateBytes& bytes) {
    if (!bytes.at(0, 6).matches(0, "{\\rtf")) return notThisType();
    std::int64_t depth = 0;
    std::int64_t at = 0;
    while (true) {
        ByteView view = bytes.ahead(at);
        // A control word must lie whole in the view.
        if (view.size() < 64) view = bytes.at(at, 4096);
        if (view.size() == 0) return damaged(at);
        std::size_t i = 0;
        for (; i < view.size(); ++i) {
            const std::uint8_t c = view.u8(i);
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0) {
                    std::int64_t end = at + static_cast<std::int64_t>(i) + 1;
                    const ByteView after = bytes.at(end, 2);
                    if (after.matches(0, "\r\n")) end += 2;
                    else if (after.matches(0, "\n") || after.matches(0, "\r")) end += 1;
                    return whole(end);
                }
            } else if (c == '\\') {
                if (i + 16 >= view.size() && at + static_cast<std::int64_t>(view.size()) < bytes.limit()) break;
                const std::uint8_t next = view.u8(i + 1);
                if (next == '{' || next == '}' || next == '\\') {
                    ++i;
                } else if (view.matches(i + 1, "bin")) {
                    // \binN: N bytes of data after one blank.
                    std::size_t k = i + 4;
                    std::int64_t count = 0;
                    while (k < view.size() && std::isdigit(view.u8(k)) && k < i + 14) count = count * 10 + (view.u8(k++) - '0');
                    if (view.u8(k) == ' ') ++k;
                    at += static_cast<std::int64_t>(k) + count;
                    i = view.size() + 1;  // reload from the data's end
                    break;
                }
            } else if (!isText(c)) {
                return damaged(at + static_cast<std::int64_t>(i));
            }
        }
        if (i == view.size() + 1) continue;
        at += static_cast<std::int64_t>(i);
    }
}

}  // namespace quillon
