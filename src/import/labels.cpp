#include "import/labels.h"

#include <array>
#include <bit>
#include <cstdint>

namespace quarrow::import {

std::string normalise_label(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (is_ascii_alnum(c)) out.push_back(platform::ascii_lower(c));
    }
    return out;
}

namespace {

// The label words of totals and balances: a label that is exactly one of the `whole` words, or
// begins with one of the others. "Beginning Balance" is whole only: a posting whose narrative
// merely begins with those words stays a posting.
struct LabelWord {
    std::string_view text;
    bool whole;
};
constexpr LabelWord kLabelWords[] = {
    {"total", true},
    {"subtotal", true},
    {"grandtotal", true},
    {"endofreport", true},
    {"reportfooter", true},
    {"totaal", true},
    {"groottotaal", true},
    {"beginningbalance", true},
    {"openingbalance", false},
    {"closingbalance", false},
    {"balancebroughtforward", false},
    {"balancecarriedforward", false},
    {"openingsaldo", false},
    {"sluitingsaldo", false},
    {"netchangeandendingbalance", false},
};

// For each byte, the words whose first letter it is.
constexpr auto kWordsByFirstLetter = [] {
    std::array<std::uint16_t, 256> masks{};
    for (std::size_t w = 0; w < std::size(kLabelWords); ++w) {
        masks[static_cast<unsigned char>(kLabelWords[w].text[0])] |= static_cast<std::uint16_t>(1u << w);
    }
    return masks;
}();

}  // namespace

bool is_total_or_balance_label(std::string_view text) noexcept {
    // The label is matched as it is made, letter by letter, against the words still possible;
    // nearly every cell of a ledger is ruled out by its first letter or two.
    std::uint32_t alive = 0;
    std::size_t n = 0;  // characters of the label so far
    for (char c : text) {
        if (!is_ascii_alnum(c)) continue;
        const char lc = platform::ascii_lower(c);
        if (n == 0) {
            alive = kWordsByFirstLetter[static_cast<unsigned char>(lc)];
        } else {
            for (std::uint32_t rest = alive; rest != 0; rest &= rest - 1) {
                const auto w = static_cast<std::size_t>(std::countr_zero(rest));
                const std::string_view word = kLabelWords[w].text;
                if (n >= word.size() || word[n] != lc) alive &= ~(1u << w);
            }
        }
        ++n;
        if (alive == 0) return false;
        for (std::uint32_t rest = alive; rest != 0; rest &= rest - 1) {
            const auto w = static_cast<std::size_t>(std::countr_zero(rest));
            if (!kLabelWords[w].whole && n == kLabelWords[w].text.size()) return true;
        }
    }
    for (std::uint32_t rest = alive; rest != 0; rest &= rest - 1) {
        const auto w = static_cast<std::size_t>(std::countr_zero(rest));
        if (kLabelWords[w].whole && n == kLabelWords[w].text.size()) return true;
    }
    return false;
}

std::set<std::string, std::less<>> normalise_indicator_set(const std::set<std::string>& indicators) {
    std::set<std::string, std::less<>> out;
    for (const std::string& value : indicators) {
        const std::string_view t = platform::trim_white_space(value);
        if (!t.empty()) out.insert(platform::to_lower_ascii(t));
    }
    return out;
}

}  // namespace quarrow::import
