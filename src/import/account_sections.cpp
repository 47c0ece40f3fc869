#include "import/account_sections.h"

#include "import/labels.h"
#include "platform/unicode.h"

namespace quarrow::import {

std::string synthesise_section_code(std::string_view heading) {
    const std::string lower = platform::to_lower_full(heading);
    std::string code;
    bool in_run = false;
    for (std::size_t pos = 0; pos < lower.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(lower, pos);
        const char32_t ch = d.scalar;
        // ASCII letters and digits are Alphabetic and Numeric too.
        const bool alnum = d.valid && (platform::is_alphabetic(ch) || platform::is_numeric(ch));
        if (alnum) {
            if (!in_run && !code.empty()) code.push_back('-');
            code.append(lower, pos, d.length);
        }
        in_run = alnum;
        pos += d.length;
    }
    return code;
}

std::optional<AccountSection> section_of_heading(std::string_view heading) {
    if (heading.empty() || is_total_or_balance_label(heading)) return std::nullopt;
    AccountSection section;
    constexpr std::string_view kSeparator = " : ";
    if (const std::size_t cut = heading.find(kSeparator); cut != std::string_view::npos) {
        const std::string_view code = platform::trim_white_space(heading.substr(0, cut));
        const std::string_view name = platform::trim_white_space(heading.substr(cut + kSeparator.size()));
        if (!code.empty() && !name.empty()) {
            section.code.assign(code);
            section.name.assign(name);
            return section;
        }
    }
    section.code = synthesise_section_code(heading);
    // A rule line ("=====", "***", "()") names no account: taking it for a heading would strip the
    // rows beneath it of the account they belong to.
    if (section.code.empty()) return std::nullopt;
    section.name.assign(heading);
    section.code_synthesised = true;
    return section;
}

}  // namespace quarrow::import
