// File-name patterns as people type them.
#include "results/SearchPattern.h"

#include <re2/re2.h>

#include <vector>

#include "base/NameCodec.h"

namespace quillon {

namespace {

constexpr std::u16string_view kExpressionSyntax = u"^$+()[]{}\\";
constexpr std::u16string_view kEscapedInGlob = u".^$|*+?()[]{}\\";
// Any one character, line breaks included.
constexpr std::u16string_view kAnyCharacter = u"[\\s\\S]";

// Only syntax characters, all ASCII, are ever named.
std::string at(std::size_t index, char16_t character) {
    return "The \"" + std::string(1, static_cast<char>(character)) + "\" at character " + std::to_string(index + 1);
}

// The end of a repeat count "{n}", "{n,}" or "{n,m}" that starts at `open`; npos when it is none.
std::size_t repeatCountEnd(std::u16string_view text, std::size_t open) {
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
    if (typed.find_first_of(u"*?") == std::u16string_view::npos) return std::nullopt;
    if (typed.find_first_of(kExpressionSyntax) != std::u16string_view::npos) return std::nullopt;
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
            if (kEscapedInGlob.find(character) != std::u16string_view::npos) expression += u'\\';
            expression += character;
        }
    }
    return expression + u")$";
}

std::string patternProblem(std::u16string_view expression) {
    std::vector<std::size_t> openGroups;
    bool repeatable = false;  // whether a repeat may follow what was read so far
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char16_t character = expression[i];
        switch (character) {
            case u'\\':
                if (i + 1 == expression.size()) return at(i, character) + " ends the pattern with nothing after it.";
                if (expression[i + 1] >= u'1' && expression[i + 1] <= u'9')
                    return at(i, character) + " refers back to a group, which a search cannot do.";
                ++i;
                repeatable = true;
                break;
            case u'(':
                openGroups.push_back(i);
                // "(?:" opens a group too; "(?=" and "(?!" would look ahead.
                if (i + 2 < expression.size() && expression[i + 1] == u'?' &&
                    std::u16string_view(u"=!").find(expression[i + 2]) != std::u16string_view::npos)
                    return at(i, character) + " starts a look ahead, which a search cannot do.";
                if (i + 2 < expression.size() && expression[i + 1] == u'?' && expression[i + 2] == u':') i += 2;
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
                if (!repeatable) return at(i, character) + " has nothing before it to repeat.";
                i = close;
                if (i + 1 < expression.size() && expression[i + 1] == u'?') ++i;
                repeatable = false;
                break;
            }
            case u'*':
            case u'+':
            case u'?':
                if (!repeatable) return at(i, character) + " has nothing before it to repeat.";
                // A "?" right after a repeat makes it lazy.
                if (i + 1 < expression.size() && expression[i + 1] == u'?') ++i;
                repeatable = false;
                break;
            case u'|':
            case u'^':
            case u'$': repeatable = false; break;
            default: repeatable = true; break;
        }
    }
    if (!openGroups.empty()) return at(openGroups.back(), u'(') + " is never closed.";
    return {};
}

namespace {

// ECMAScript's "\uXXXX" is RE2's "\x{XXXX}"; everything else is written alike.
std::string re2Syntax(std::u16string_view expression) {
    std::u16string out;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const bool unicodeEscape = expression[i] == u'\\' && i + 5 < expression.size() &&
                                   expression[i + 1] == u'u' &&
                                   expression.substr(i + 2, 4).find_first_not_of(u"0123456789abcdefABCDEF") ==
                                       std::u16string_view::npos;
        if (unicodeEscape) {
            out += u"\\x{";
            out += expression.substr(i + 2, 4);
            out += u'}';
            i += 5;
        } else {
            out += expression[i];
            // An escaped character is taken as it is, whatever it is.
            if (expression[i] == u'\\' && i + 1 < expression.size()) out += expression[++i];
        }
    }
    return utf16ToUtf8(out);
}

std::shared_ptr<const re2::RE2> compiled(std::u16string_view expression) {
    re2::RE2::Options options;
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    return std::make_shared<const re2::RE2>(re2Syntax(expression), options);
}

std::u16string expressionOf(std::u16string_view typed) {
    const std::optional<std::u16string> glob = globExpression(typed);
    return glob ? *glob : std::u16string(typed);
}

}  // namespace

std::string patternRefusal(std::u16string_view typed) {
    std::string text = "such characters are not allowed for search.Try again with different pattern.";
    const std::u16string expression = expressionOf(typed);
    std::string problem = patternProblem(expression);
    if (problem.empty()) {
        const auto engine = compiled(expression);
        if (engine->error_code() == re2::RE2::ErrorPatternTooLarge)
            problem = "The pattern is too large to search for.";
        else if (!engine->ok())
            problem = "The pattern cannot be searched for: " + engine->error() + ".";
    }
    if (!problem.empty()) text += "\n" + problem;
    return text;
}

std::optional<NameMatcher> NameMatcher::compile(std::u16string_view typed) {
    const std::u16string expression = expressionOf(typed);
    if (!patternProblem(expression).empty()) return std::nullopt;
    auto engine = compiled(expression);
    if (!engine->ok()) return std::nullopt;
    return NameMatcher(std::move(engine));
}

bool NameMatcher::matches(std::u16string_view name) const {
    return re2::RE2::PartialMatch(utf16ToUtf8(name), *expression);
}

}  // namespace quillon
