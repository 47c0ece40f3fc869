/*
 * Classifies a number format from its id or its code text. The two code scanners walk the
 * characters alike, jumping over quoted text, escaped characters and bracketed sections, so that a
 * letter or sign there is not taken for a plain one. hides_negative_sign asks the date test first,
 * then looks for a sign between the first ';' and the second.
 */
#include "platform/workbook/number_format.h"

#include <string>

#include "platform/unicode.h"

namespace quarrow::platform {

namespace {

bool is_elapsed_section(std::string_view inner) {
    if (inner.empty()) return false;
    const char first = ascii_lower(inner.front());
    if (first != 'h' && first != 'm' && first != 's') return false;
    // One repeated letter is required because a color can start with the same one: [mm] passes,
    // [Magenta] fails at 'a'.
    for (char c : inner) {
        if (ascii_lower(c) != first) return false;
    }
    return true;
}

}  // namespace

bool is_date_time_format_id(std::uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool is_date_time_format_code(std::string_view code) {
    std::string rest;
    rest.reserve(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const auto close = code.find('"', i + 1);
            if (close == std::string_view::npos) break;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown literally or only pads
        } else if (c == '[') {
            const auto close = code.find(']', i + 1);
            if (close == std::string_view::npos) break;
            if (is_elapsed_section(code.substr(i + 1, close - i - 1))) return true;
            i = close;
        } else {
            rest.push_back(ascii_lower(c));
        }
    }
    // Words that hold no date letter today, removed so that no later change of the letter set
    // can make them one.
    for (std::string_view word : {std::string_view("general"), std::string_view("e+"), std::string_view("e-")}) {
        for (auto at = rest.find(word); at != std::string::npos; at = rest.find(word, at)) {
            rest.erase(at, word.size());
        }
    }
    for (char c : rest) {
        if (c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 's') return true;
    }
    return false;
}

bool hides_negative_sign(std::string_view code) {
    if (code.starts_with("builtin:") || is_date_time_format_code(code)) return false;
    // The second section: from the first ';' outside quotes, escapes and brackets to the next.
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const auto close = code.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            // In the second section quoted text is searched before it is jumped over, since a
            // quoted minus is still shown.
            if (start != std::string_view::npos &&
                code.substr(i, close - i).find_first_of("-()") != std::string_view::npos)
                return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            // A backslash shows the next character, while '_' only leaves its width blank, so the
            // ')' in "0_);0_)" is no sign and that code gives true.
            if (start != std::string_view::npos && i + 1 < code.size() && c == '\\' &&
                (code[i + 1] == '-' || code[i + 1] == '(' || code[i + 1] == ')'))
                return false;
            ++i;
        } else if (c == '[') {
            const auto close = code.find(']', i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == ';') {
            // A second ';' closes the section with no sign found: "0;0;-0" gives true here, and
            // the minus in the third section is not looked at.
            if (start != std::string_view::npos) return true;
            start = i + 1;
        } else if (start != std::string_view::npos && (c == '-' || c == '(' || c == ')')) {
            return false;
        }
    }
    // False for a code of one section, where `start` was not set.
    return start != std::string_view::npos;
}

}  // namespace quarrow::platform
