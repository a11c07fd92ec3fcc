// File-name patterns as people type them.
#include "results/SearchPattern.h"

#include <vector>

namespace quillon {

namespace {

// Characters that make typed text an expression rather than a glob. "|", ".", "*" and "?" are not
// among them, so "*.doc|*.xls" still counts as a glob.
constexpr std::u16string_view kExpressionSyntax = u"^$+()[]{}\\";
constexpr std::u16string_view kEscapedInGlob = u".^$|*+?()[]{}\\";
// Any one character, line breaks included.
constexpr std::u16string_view kAnyCharacter = u"[\\s\\S]";

// std::wregex works on wchar_t, which holds whole code points here.
std::wstring wide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one becomes one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is copied
        // unchanged.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out += static_cast<wchar_t>(unit);
        }
    }
    return out;
}

// Only syntax characters, all ASCII, are ever named.
std::string at(std::size_t index, char16_t character) {
    // The index is 0-based and the message is 1-based, so index 2 reads "at character 3".
    return "The \"" + std::string(1, static_cast<char>(character)) + "\" at character " + std::to_string(index + 1);
}

// The end of a repeat count "{n}", "{n,}" or "{n,m}" that starts at `open`; npos when it is none.
std::size_t repeatCountEnd(std::u16string_view text, std::size_t open) {
    // Trace for "{2,5}" with open at 0: the first digits run moves i to 2, the comma moves it to
    // 3, the second run moves it to 4, and text[4] is "}", so 4 is returned. "{2,}" passes because
    // the digits after the comma are optional. "{,3}" gives npos because at least one digit must
    // come first.
    std::size_t i = open + 1;
    const auto digits = [&] {
        const std::size_t first = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
        return i > first;
    };
    if (!digits()) return std::u16string_view::npos;
    if (i < text.size() && text[i] == u',') {
        ++i;
        digits();
    }
    return i < text.size() && text[i] == u'}' ? i : std::u16string_view::npos;
}

}  // namespace

std::optional<std::u16string> globExpression(std::u16string_view typed) {
    // Text with no "*" or "?" is taken as an expression even when it holds "|" or ".", so "a|b" is
    // not a glob.
    if (typed.find_first_of(u"*?") == std::u16string_view::npos) return std::nullopt;
    if (typed.find_first_of(kExpressionSyntax) != std::u16string_view::npos) return std::nullopt;
    // For example, "*.doc|*.xls" becomes ^(?:[\s\S]*\.doc|[\s\S]*\.xls)$. The non-capturing group
    // makes both anchors apply to every alternative, so each glob must match the whole name.
    std::u16string expression = u"^(?:";
    for (const char16_t character : typed) {
        if (character == u'*') {
            expression += kAnyCharacter;
            expression += u'*';
        } else if (character == u'?') {
            expression += kAnyCharacter;
        } else if (character == u'|') {
            expression += u'|';
        } else {
            // Of the characters in kEscapedInGlob, only "." can reach this branch. The rest are
            // refused by the kExpressionSyntax test or handled by the branches above.
            if (kEscapedInGlob.find(character) != std::u16string_view::npos) expression += u'\\';
            expression += character;
        }
    }
    return expression + u")$";
}

// Reads the expression once from left to right. It keeps the positions of the groups still open on
// a stack, and tracks whether what was just read may take a repeat.
std::string patternProblem(std::u16string_view expression) {
    std::vector<std::size_t> openGroups;
    bool repeatable = false;  // whether a repeat may follow what was read so far
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char16_t character = expression[i];
        switch (character) {
            case u'\\':
                // A backslash at the very end escapes nothing. Otherwise the escaped character is
                // skipped over and counts as something a repeat may follow.
                if (i + 1 == expression.size()) return at(i, character) + " ends the pattern with nothing after it.";
                ++i;
                repeatable = true;
                break;
            case u'(':
                openGroups.push_back(i);
                // "(?:", "(?=" and "(?!" open groups too.
                if (i + 2 < expression.size() && expression[i + 1] == u'?' &&
                    std::u16string_view(u":=!").find(expression[i + 2]) != std::u16string_view::npos)
                    i += 2;
                // Right after "(" there is nothing to repeat yet, so "(*" is refused. The skip
                // above also keeps the "?" of "(?:" from being read as a repeat.
                repeatable = false;
                break;
            case u')':
                if (openGroups.empty()) return at(i, character) + " closes a group that was never opened.";
                openGroups.pop_back();
                repeatable = true;
                break;
            case u'[': {
                std::size_t close = i + 1;
                while (close < expression.size() && expression[close] != u']') close += expression[close] == u'\\' ? 2 : 1;
                if (close >= expression.size()) return at(i, character) + " starts a set of characters that is never closed.";
                i = close;
                repeatable = true;
                break;
            }
            case u'{': {
                const std::size_t close = repeatCountEnd(expression, i);
                if (close == std::u16string_view::npos)
                    return at(i, character) + " is not a repeat count such as {2} or {1,3}.";
                // The shape of the count is checked before what precedes it, so "a{x" reports the
                // shape, not the missing operand.
                if (!repeatable) return at(i, character) + " has nothing before it to repeat.";
                i = close;
                // A "?" after a repeat count makes it lazy and is consumed with it, just as after
                // "*", "+" or "?".
                if (i + 1 < expression.size() && expression[i + 1] == u'?') ++i;
                repeatable = false;
                break;
            }
            case u'*':
            case u'+':
            case u'?':
                // For "*a", the "*" at index 0 has nothing before it, giving "The "*" at character
                // 1 has nothing before it to repeat."
                if (!repeatable) return at(i, character) + " has nothing before it to repeat.";
                // A "?" right after a repeat makes it lazy.
                if (i + 1 < expression.size() && expression[i + 1] == u'?') ++i;
                repeatable = false;
                break;
            case u'|':
            case u'^':
            // After an alternation or an anchor a repeat is refused, so "a|*" fails at the "*".
            case u'$': repeatable = false; break;
            default: repeatable = true; break;
        }
    }
    // Of several unclosed groups, the last one opened is named: "a(b(c" names the "(" at character
    // 4.
    if (!openGroups.empty()) return at(openGroups.back(), u'(') + " is never closed.";
    return {};
}

std::string patternRefusal(std::u16string_view typed) {
    std::string text = "such characters are not allowed for search.Try again with different pattern.";
    const std::string problem = patternProblem(typed);
    // The fixed text is always returned. The problem is added on a new line only when
    // patternProblem finds one, so a pattern refused for another reason gets the fixed text alone.
    if (!problem.empty()) text += "\n" + problem;
    return text;
}

std::optional<NameMatcher> NameMatcher::compile(std::u16string_view typed) {
    const std::optional<std::u16string> glob = globExpression(typed);
    try {
        // The glob's expression, or the typed text as it stands, is widened and compiled as
        // ECMAScript ignoring case. A regex_error gives nullopt, which run() turns into the
        // patternRefusal message.
        return NameMatcher(std::wregex(wide(glob ? std::u16string_view(*glob) : typed),
                                       std::regex::ECMAScript | std::regex::icase));
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
}

bool NameMatcher::matches(std::u16string_view name) const {
    const std::wstring text = wide(name);
    // regex_search accepts a match anywhere in the name. A glob's ^ and $ anchors are what make it
    // cover the whole name.
    return std::regex_search(text, expression);
}

}  // namespace quillon
