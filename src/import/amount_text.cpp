#include "import/amount_text.h"

#include <algorithm>

#include "platform/unicode.h"

namespace quarrow::import {

namespace {

using platform::Decimal;
using Kind = AmountTextError::Kind;
// The steps below fail with a kind; the text goes into the error once, at the door.
using Reading = std::expected<Decimal, Kind>;
using Coefficient = Decimal::Coefficient;

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kNarrowNoBreakSpace = "\xE2\x80\xAF";

// The spaces a ledger groups thousands with: a plain, a no-break and a narrow no-break space. One
// of them as the separator admits all three, since which one a client's system writes is an
// accident of its locale settings, not a different convention.
bool is_grouping_space(char32_t c) noexcept { return c == U' ' || c == U'\u00A0' || c == U'\u202F'; }

constexpr std::string_view kRightSingleQuote = "\xE2\x80\x99";

// The apostrophes a ledger groups thousands with: the typewriter one and the typographic one a
// word processor or a locale's number format puts in its place. Either as the separator admits both.
bool is_grouping_apostrophe(char32_t c) noexcept { return c == U'\'' || c == U'\u2019'; }

// The forms a minus takes in typeset or converted text: the minus sign itself, the figure dash and
// the en dash a word processor puts for a typed hyphen, and the small and full-width hyphen-minus of
// East Asian text. Each is read as '-'. Hyphens proper and the em dash are never a minus. All are
// three bytes in UTF-8; 0 where `rest` starts with none.
std::size_t minus_form_length(std::string_view rest) noexcept {
    if (rest.size() < 3) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    if (b(0) == 0xE2 && b(1) == 0x88 && b(2) == 0x92) return 3;                    // U+2212
    if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) == 0x92 || b(2) == 0x93)) return 3;  // U+2012, U+2013
    if (b(0) == 0xEF && b(1) == 0xB9 && b(2) == 0xA3) return 3;                    // U+FE63
    if (b(0) == 0xEF && b(1) == 0xBC && b(2) == 0x8D) return 3;                    // U+FF0D
    return 0;
}

bool holds_minus_form(std::string_view t) noexcept {
    for (std::size_t i = t.find_first_of("\xE2\xEF"); i != std::string_view::npos;
         i = t.find_first_of("\xE2\xEF", i + 1)) {
        if (minus_form_length(t.substr(i)) != 0) return true;
    }
    return false;
}

// A mark some convention groups thousands or marks decimals with. A text made only of digits,
// the convention's separators and such marks conflicts with the convention; it holds no token.
bool is_grouping_mark(std::string_view rest) noexcept {
    return rest.starts_with(',') || rest.starts_with('.') || rest.starts_with(' ') || rest.starts_with('\'') ||
           rest.starts_with(kNarrowNoBreakSpace);
}

std::unexpected<Kind> fail(Kind e) { return std::unexpected(e); }

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The text holds an ASCII digit before `at` and another after it.
bool between_digits(std::string_view t, std::size_t at) noexcept {
    const auto digit = [](char c) { return is_digit(c); };
    return std::any_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(at), digit) &&
           std::any_of(t.begin() + static_cast<std::ptrdiff_t>(at), t.end(), digit);
}

bool is_ascii(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_continuation_byte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The UTF-8 bytes of one separator, held without allocating.
class Separator {
public:
    Separator() = default;
    explicit Separator(char32_t c) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = platform::REPLACEMENT_CHARACTER;
        if (c < 0x80) {
            bytes_[0] = static_cast<char>(c);
            size_ = 1;
        } else if (c < 0x800) {
            bytes_[0] = static_cast<char>(0xC0 | (c >> 6));
            bytes_[1] = static_cast<char>(0x80 | (c & 0x3F));
            size_ = 2;
        } else if (c < 0x10000) {
            bytes_[0] = static_cast<char>(0xE0 | (c >> 12));
            bytes_[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes_[2] = static_cast<char>(0x80 | (c & 0x3F));
            size_ = 3;
        } else {
            bytes_[0] = static_cast<char>(0xF0 | (c >> 18));
            bytes_[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes_[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes_[3] = static_cast<char>(0x80 | (c & 0x3F));
            size_ = 4;
        }
    }
    std::string_view view() const noexcept { return {bytes_, size_}; }
    bool present() const noexcept { return size_ != 0; }

private:
    char bytes_[4] = {};
    std::size_t size_ = 0;
};

bool contains_white_space(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        if (d.valid && platform::is_white_space(d.scalar)) return true;
        pos += d.length;
    }
    return false;
}

// The text's last character is a letter (of any script).
bool ends_in_letter(std::string_view text) noexcept {
    if (text.empty()) return false;
    const platform::Utf8Decoded d = platform::decode_utf8_before(text, text.size());
    return d.valid && platform::is_alphabetic(d.scalar);
}

// The text's first character is a letter (of any script).
bool starts_in_letter(std::string_view text) noexcept {
    if (text.empty()) return false;
    const platform::Utf8Decoded d = platform::decode_utf8(text, 0);
    return d.valid && platform::is_alphabetic(d.scalar);
}

// A full stop at `at` between two letters of a script other than Latin ("د.ع", the Iraqi dinar's
// sign): the sign's own, never a number's mark, since a number holds no letter. Between Latin
// letters ("R.s") a stop stays a separator, as a short form's stop goes only at its end.
bool stop_between_letters(std::string_view text, std::size_t at) noexcept {
    if (at == 0 || at + 1 >= text.size() || text[at] != '.') return false;
    const bool before = static_cast<unsigned char>(text[at - 1]) >= 0x80 && ends_in_letter(text.substr(0, at));
    const bool after = static_cast<unsigned char>(text[at + 1]) >= 0x80 && starts_in_letter(text.substr(at + 1));
    return before && after;
}

// A credit/debit mark in parentheses after the number ("4,11,222.41 (Dr)"), in any case.
bool ends_in_bracketed_side_mark(std::string_view text) {
    const std::string_view t = platform::trim_white_space(text);
    if (t.size() < 4 || t.back() != ')') return false;
    const std::string lower = platform::to_lower_ascii(t.substr(t.size() - 4));
    return lower == "(dr)" || lower == "(cr)";
}

bool is_space_at(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size()) return false;
    const platform::Utf8Decoded d = platform::decode_utf8(text, at);
    return d.valid && platform::is_white_space(d.scalar);
}

// Whether `part`, a piece cut from the working text, equals the candidate ignoring case.
bool cut_matches(std::string_view part, const CurrencyTokens::Candidate& k) {
    if (k.ascii && is_ascii(part)) return platform::equals_ignore_ascii_case(part, k.token);
    return platform::to_lower_full(part) == k.lower;
}

// The working text after the currency-token step: the first candidate found at the start (with a
// number following it) or at the end (with a digit before it) is cut away. The cut is by the
// token's own byte length; it must fall on a character boundary and the cut-away text must equal
// the token ignoring case, which also keeps a token whose lower-case form has another length from
// cutting inside a character.
std::string_view strip_currency_token(std::string_view u, const CurrencyTokens& tokens) {
    if (tokens.empty() || u.empty()) return u;
    const bool u_ascii = is_ascii(u);
    std::string lu;  // lower-cased text, made only when a comparison needs it
    bool lowered = false;
    for (const CurrencyTokens::Candidate& k : tokens.candidates()) {
        const std::size_t n = k.token.size();
        const bool fast = u_ascii && k.ascii;
        if (!fast && !lowered) {
            lu = platform::to_lower_full(u);
            lowered = true;
        }
        // The lower-cased text begins / ends with the lower-cased token.
        const bool lower_prefix = fast ? u.size() >= n && platform::equals_ignore_ascii_case(u.substr(0, n), k.token)
                                       : lu.starts_with(k.lower);
        if (lower_prefix && n <= u.size() && (n == u.size() || !is_continuation_byte(u[n])) &&
            cut_matches(u.substr(0, n), k)) {
            std::string_view r = platform::trim_white_space(u.substr(n));
            // "Rs. 1,234.56" under the token "Rs": a stop with a space after it closes the short
            // form, since no number begins with a separator and a space.
            if (r.size() > 1 && r.front() == '.' && ends_in_letter(k.token) && is_space_at(r, 1))
                r = platform::trim_white_space(r.substr(1));
            if (!r.empty()) {
                const char c = r.front();
                if (is_digit(c) || c == '+' || c == ',' || c == '-' || c == '.') return r;
            }
        }
        const bool lower_suffix =
            fast ? u.size() >= n && platform::equals_ignore_ascii_case(u.substr(u.size() - n), k.token)
                 : lu.ends_with(k.lower);
        if (lower_suffix && n <= u.size() && !is_continuation_byte(u[u.size() - n]) &&
            cut_matches(u.substr(u.size() - n), k)) {
            const std::string_view r = platform::trim_white_space(u.substr(0, u.size() - n));
            if (!r.empty() && is_digit(r.back())) return r;
        }
    }
    return u;
}

// Appends ASCII digits to a coefficient; false when it would exceed the decimal type.
bool accumulate(Coefficient& c, std::string_view digits) noexcept {
    for (char ch : digits) {
        c = c * 10 + static_cast<unsigned>(ch - '0');
        if (c > Decimal::max_coefficient) return false;
    }
    return true;
}

bool all_digits(std::string_view text) noexcept { return std::all_of(text.begin(), text.end(), is_digit); }

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An integer part grouped in lakhs and crores by commas: one or two digits, pairs of digits, and
// three digits last, with at least one pair ("6,53,538", "1,23,45,678").
bool lakh_grouped(std::string_view integer) noexcept {
    std::size_t groups = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = integer.find(',', start);
        const std::string_view group = integer.substr(start, end == std::string_view::npos ? end : end - start);
        if (!all_digits(group)) return false;
        if (end == std::string_view::npos) return groups >= 2 && group.size() == 3;
        if (groups == 0 ? (group.empty() || group.size() > 2) : group.size() != 2) return false;
        ++groups;
        start = end + 1;
    }
}

// The ASCII letters from `at` to the end of the text, written directly after a digit,
// that are neither a three-letter code nor a credit/debit mark.
bool glued_letters(std::string_view t, std::size_t at) {
    if (at == 0 || !is_digit(t[at - 1])) return false;
    const std::string_view letters = t.substr(at);
    if (!std::all_of(letters.begin(), letters.end(), is_ascii_letter)) return false;
    if (letters.size() == 3) return false;
    const std::string lower = platform::to_lower_ascii(letters);
    return lower != "cr" && lower != "dr";
}

// The zero of each script whose ten decimal digits a ledger may be written in: Arabic-Indic,
// Persian, the scripts of India and Sri Lanka, Thai, Lao, Tibetan, Burmese (and Shan), Khmer,
// Mongolian and full-width. Each digit runs from its zero to nine past it.
constexpr char32_t kOtherZeros[] = {U'\u0660', U'\u06F0', U'\u0966', U'\u09E6', U'\u0A66', U'\u0AE6', U'\u0B66',
                                    U'\u0BE6', U'\u0C66', U'\u0CE6', U'\u0D66', U'\u0DE6', U'\u0E50', U'\u0ED0',
                                    U'\u0F20', U'\u1040', U'\u1090', U'\u17E0', U'\u1810', U'\uFF10'};

bool is_other_digit(char32_t c) noexcept {
    return std::any_of(std::begin(kOtherZeros), std::end(kOtherZeros),
                       [c](char32_t zero) { return c >= zero && c <= zero + 9; });
}

// A decimal digit other than 0-9 (Arabic-Indic, Devanagari, Burmese, Khmer, full-width, …), which no
// convention reads.
bool holds_other_digits(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        if (d.valid && is_other_digit(d.scalar)) return true;
        pos += d.length;
    }
    return false;
}

// The side mark an amount text carries before or after its number ("5618.29 DR").
bool holds_side_mark(std::string_view text) {
    if (ends_in_bracketed_side_mark(text)) return true;
    std::string_view t = platform::trim_white_space(text);
    std::size_t head = 0;
    while (head < t.size() && is_ascii_letter(t[head])) ++head;
    std::size_t tail = t.size();
    while (tail > head && is_ascii_letter(t[tail - 1])) --tail;
    const auto mark = [](std::string_view m) {
        const std::string lower = platform::to_lower_ascii(m);
        return lower == "cr" || lower == "dr";
    };
    return mark(t.substr(0, head)) || mark(t.substr(tail));
}

}  // namespace

CurrencyTokens::CurrencyTokens(const std::set<std::string>& accepted) {
    for (const std::string& token : accepted) {
        const std::string_view trimmed = platform::trim_white_space(token);
        if (trimmed.empty()) continue;
        Candidate c;
        c.token = std::string(trimmed);
        c.lower = platform::to_lower_full(trimmed);
        c.ascii = is_ascii(c.token) && is_ascii(c.lower);
        candidates_.push_back(std::move(c));
    }
    // Longest first; equal lengths keep the set's order (a plain sort with the position as the
    // tie-break, as stable_sort draws deprecation warnings from some standard libraries).
    std::vector<std::pair<std::size_t, Candidate>> ordered;
    for (std::size_t i = 0; i < candidates_.size(); ++i) ordered.emplace_back(i, std::move(candidates_[i]));
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (a.second.token.size() != b.second.token.size()) return a.second.token.size() > b.second.token.size();
        return a.first < b.first;
    });
    for (std::size_t i = 0; i < ordered.size(); ++i) candidates_[i] = std::move(ordered[i].second);
}

namespace {

Reading read_amount(std::string_view text, char32_t decimal_separator, std::optional<char32_t> thousands_separator,
                    const CurrencyTokens& tokens) {
    // 1. Trim; no-break spaces inside become plain spaces (those at the ends were trimmed), and so
    // do narrow no-break spaces when a space groups the thousands; when an apostrophe groups them,
    // a typographic apostrophe becomes the typewriter one.
    const bool space_grouped = thousands_separator && is_grouping_space(*thousands_separator);
    if (space_grouped) thousands_separator = U' ';
    const bool apostrophe_grouped = thousands_separator && is_grouping_apostrophe(*thousands_separator);
    if (apostrophe_grouped) thousands_separator = U'\'';
    std::string_view t = platform::trim_white_space(text);
    if (t == "\u2013" || t == "\u2014") return Decimal{};
    std::string replaced;
    if (t.find(kNoBreakSpace) != std::string_view::npos ||
        (space_grouped && t.find(kNarrowNoBreakSpace) != std::string_view::npos) ||
        (apostrophe_grouped && t.find(kRightSingleQuote) != std::string_view::npos) || holds_minus_form(t)) {
        replaced.reserve(t.size());
        for (std::size_t i = 0; i < t.size();) {
            if (const std::size_t minus = minus_form_length(t.substr(i)); minus != 0) {
                replaced.push_back('-');
                i += minus;
            } else if (t.substr(i, 2) == kNoBreakSpace) {
                replaced.push_back(' ');
                i += 2;
            } else if (space_grouped && t.substr(i, 3) == kNarrowNoBreakSpace) {
                replaced.push_back(' ');
                i += 3;
            } else if (apostrophe_grouped && t.substr(i, 3) == kRightSingleQuote) {
                replaced.push_back('\'');
                i += 3;
            } else {
                replaced.push_back(t[i++]);
            }
        }
        t = replaced;
    }
    // A leading apostrophe is a spreadsheet's mark that the cell holds text ("'2,952.46" of a sheet
    // saved from text), never part of the amount.
    if (t.size() > 1 && t.front() == '\'') t = platform::trim_white_space(t.substr(1));
    // 2, 3.
    if (t.empty() || holds_other_digits(t)) return fail(Kind::invalid_amount);
    if (t == "-" || t == "\u2013" || t == "\u2014") return Decimal{};

    // 4. Parentheses.
    bool negative = false;
    const bool opens = t.front() == '(';
    const bool closes = t.back() == ')';
    if (opens && closes && t.size() >= 2) {
        t = platform::trim_white_space(t.substr(1, t.size() - 2));
        negative = true;
    } else if (closes && ends_in_bracketed_side_mark(t)) {
        // The side written after the number in brackets: a mark inside the amount, named as one.
        return fail(Kind::unconfirmed_currency_token);
    } else if (opens || closes) {
        return fail(Kind::invalid_amount);
    }
    // 5. Trailing minus.
    if (!t.empty() && t.back() == '-') {
        if (negative) return fail(Kind::invalid_amount);
        t = platform::trim_white_space(t.substr(0, t.size() - 1));
        negative = true;
    }
    // A sign may stand before the currency token and after it, but only one minus in all.
    auto take_sign = [&] {
        if (!t.empty() && t.front() == '-') {
            if (negative) return false;
            t.remove_prefix(1);
            negative = true;
        } else if (!t.empty() && t.front() == '+') {
            t.remove_prefix(1);
        }
        return true;
    };
    // 6. Leading sign (no trimming after it).
    if (!take_sign()) return fail(Kind::invalid_amount);
    // 7. At most one confirmed currency token.
    t = strip_currency_token(platform::trim_white_space(t), tokens);
    // 8. A sign after the token.
    if (!take_sign()) return fail(Kind::invalid_amount);
    t = platform::trim_white_space(t);
    if (t.empty()) return fail(Kind::invalid_amount);

    // 9. Only digits and the two separators remain. A grouping or decimal mark the convention does
    // not have is a conflict with the convention; anything else is an unconfirmed token.
    const Separator dec(decimal_separator);
    const Separator thou = thousands_separator ? Separator(*thousands_separator) : Separator();
    const std::string_view dv = dec.view();
    const std::string_view tv = thou.view();
    bool foreign_mark = false;
    for (std::size_t i = 0; i < t.size();) {
        if (is_digit(t[i])) {
            ++i;
        } else if (t.substr(i).starts_with(dv)) {
            i += dv.size();
        } else if (thou.present() && t.substr(i).starts_with(tv)) {
            i += tv.size();
        } else if (is_grouping_mark(t.substr(i))) {
            foreign_mark = true;
            i += t.substr(i).starts_with(kNarrowNoBreakSpace) ? kNarrowNoBreakSpace.size() : 1;
        } else {
            // A token stands before or after the number; a letter with digits on both sides of it
            // ("12 3x4,00") is a number mistyped, not a currency.
            const platform::Utf8Decoded d = platform::decode_utf8(t, i);
            if (!(d.valid && platform::is_white_space(d.scalar)) && between_digits(t, i))
                return fail(Kind::invalid_amount);
            // A letter glued to the digits ("647O" typed for 6470) is a number mistyped too, unless
            // it is a three-letter code or a credit/debit mark; a shorter currency form stands apart.
            if (glued_letters(t, i)) return fail(Kind::invalid_amount);
            return fail(Kind::unconfirmed_currency_token);
        }
    }
    if (foreign_mark) return fail(Kind::ambiguous_amount_format);

    // 10. Decimal part.
    std::string_view integer = t;
    std::string_view fraction;
    bool has_fraction = false;
    if (const std::size_t p = t.find(dv); p != std::string_view::npos) {
        if (t.find(dv, p + dv.size()) != std::string_view::npos) return fail(Kind::ambiguous_amount_format);
        integer = t.substr(0, p);
        fraction = t.substr(p + dv.size());
        has_fraction = true;
        if (fraction.empty()) return fail(Kind::invalid_amount);
        if (!all_digits(fraction)) return fail(Kind::ambiguous_amount_format);
    }

    // 11, 12. Integer part, its groups checked when it is grouped; digits gathered as we go.
    Coefficient coefficient = 0;
    bool fits = true;
    std::size_t integer_digits = 0;
    if (thou.present() && integer.find(tv) != std::string_view::npos) {
        // Lakh and crore grouping under comma thousands ("6,53,538.33", "1,23,45,678"): pairs of
        // digits before the last three. Grouping never changes the digits, and two commas or a
        // last group of three can be no decimal comma, so the reading is exact; "1,23" stays
        // ambiguous.
        const bool lakhs = decimal_separator == U'.' && *thousands_separator == U',' && lakh_grouped(integer);
        std::size_t start = 0;
        bool first = true;
        while (true) {
            const std::size_t end = integer.find(tv, start);
            const std::string_view group = integer.substr(start, end == std::string_view::npos ? end : end - start);
            const bool ok =
                lakhs || (all_digits(group) && (first ? (group.size() >= 1 && group.size() <= 3) : group.size() == 3));
            if (!ok) return fail(Kind::ambiguous_amount_format);
            fits = fits && accumulate(coefficient, group);
            integer_digits += group.size();
            if (end == std::string_view::npos) break;
            start = end + tv.size();
            first = false;
        }
    } else {
        fits = accumulate(coefficient, integer);
        integer_digits = integer.size();
    }
    if (integer_digits == 0) return fail(Kind::invalid_amount);

    // 13. A grouping white space other than the plain space refuses every white space.
    if (thousands_separator && *thousands_separator != U' ' && platform::is_white_space(*thousands_separator) &&
        contains_white_space(t)) {
        return fail(Kind::invalid_amount);
    }

    // 14. Exact: beyond the decimal type (too many fractional digits included) is not a number.
    if (has_fraction) fits = fits && fraction.size() <= Decimal::max_scale && accumulate(coefficient, fraction);
    if (!fits) return fail(Kind::invalid_amount);
    const auto value = Decimal::from_parts(negative, coefficient, static_cast<unsigned>(fraction.size()));
    if (!value) return fail(Kind::invalid_amount);
    return *value;
}

}  // namespace

std::string AmountTextError::message() const {
    if (holds_other_digits(detail)) {
        return "Amount '" + detail +
               "' is written in digits other than 0-9, which are not read; re-export the ledger with the digits "
               "0-9.";
    }
    if (kind == Kind::unconfirmed_currency_token && holds_side_mark(detail)) {
        return "Amount '" + detail +
               "' carries a credit/debit mark inside the amount; the mark is read only from a column of its own or "
               "from separate debit and credit columns.";
    }
    switch (kind) {
        case Kind::invalid_amount:
            return "Amount '" + detail + "' cannot be parsed exactly as a decimal.";
        case Kind::ambiguous_amount_format:
            return "Amount '" + detail + "' conflicts with the selected decimal/thousands convention.";
        case Kind::unconfirmed_currency_token:
            break;
    }
    return "Amount '" + detail + "' contains a currency token or symbol that was not explicitly confirmed.";
}

std::expected<Decimal, AmountTextError> parse_amount(std::string_view text, char32_t decimal_separator,
                                                     std::optional<char32_t> thousands_separator,
                                                     const CurrencyTokens& tokens) {
    Reading value = read_amount(text, decimal_separator, thousands_separator, tokens);
    if (!value) return std::unexpected(AmountTextError{value.error(), std::string(text)});
    return *value;
}

std::expected<Decimal, AmountTextError> parse_amount(std::string_view text, char32_t decimal_separator,
                                                     std::optional<char32_t> thousands_separator,
                                                     const std::set<std::string>& tokens) {
    return parse_amount(text, decimal_separator, thousands_separator, CurrencyTokens(tokens));
}

namespace {

// Signs and parentheses a token may stand inside of, and the characters a number begins or ends with.
bool is_number_edge(char c) noexcept { return is_digit(c) || c == '+' || c == '-' || c == '.' || c == ','; }

std::string_view strip_signs(std::string_view t) {
    t = platform::trim_white_space(t);
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = platform::trim_white_space(t.substr(1, t.size() - 2));
    // A minus in any of its forms is a sign, never a token.
    const auto leading = [](std::string_view s) -> std::size_t {
        if (s.empty()) return 0;
        if (s.front() == '-' || s.front() == '+') return 1;
        return minus_form_length(s);
    };
    const auto trailing = [](std::string_view s) -> std::size_t {
        if (s.empty()) return 0;
        if (s.back() == '-') return 1;
        return s.size() >= 3 ? minus_form_length(s.substr(s.size() - 3)) : 0;
    };
    for (std::size_t n = leading(t); n != 0; n = leading(t)) t = platform::trim_white_space(t.substr(n));
    for (std::size_t n = trailing(t); n != 0; n = trailing(t))
        t = platform::trim_white_space(t.substr(0, t.size() - n));
    return t;
}

bool holds_space_or_parenthesis(std::string_view t) {
    for (std::size_t pos = 0; pos < t.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(t, pos);
        if (!d.valid || platform::is_white_space(d.scalar) || d.scalar == U'(' || d.scalar == U')') return true;
        pos += d.length;
    }
    return false;
}

}  // namespace

bool overlaps_numeric_syntax(std::string_view token, char32_t decimal_separator,
                             std::optional<char32_t> thousands_separator) {
    std::string_view t = platform::trim_white_space(token);
    if (t.size() > 1 && t.back() == '.' && ends_in_letter(t.substr(0, t.size() - 1))) t.remove_suffix(1);
    if (t.empty()) return true;
    for (std::size_t pos = 0; pos < t.size();) {
        if (stop_between_letters(t, pos)) {
            ++pos;
            continue;
        }
        const platform::Utf8Decoded d = platform::decode_utf8(t, pos);
        const char32_t c = d.scalar;
        if (d.valid &&
            ((c >= U'0' && c <= U'9') || platform::is_white_space(c) || c == U'(' || c == U')' || c == U'+' ||
             c == U'-' || c == decimal_separator || (thousands_separator && c == *thousands_separator)))
            return true;
        pos += d.length;
    }
    return false;
}

bool is_credit_debit_mark(std::string_view token) {
    const std::string lower = platform::to_lower_ascii(token);
    return lower == "cr" || lower == "dr";
}

std::optional<std::string> amount_token_of(std::string_view text,
                                           std::span<const std::pair<char32_t, std::optional<char32_t>>> conventions) {
    // A side mark in brackets after the number is the mark, whatever the number reads as.
    if (ends_in_bracketed_side_mark(text)) {
        const std::string_view t = platform::trim_white_space(text);
        return std::string(t.substr(t.size() - 3, 2));
    }
    const std::string_view t = strip_signs(text);
    // Bytes of a character outside ASCII are never a number's, so the cuts fall between characters;
    // a stop between two letters ("د.ع") is the token's.
    std::size_t head = 0;
    while (head < t.size() && (!is_number_edge(t[head]) || stop_between_letters(t, head))) ++head;
    // A stop closing a short form ("Rs. 1,234.56", "Rs.500") is the token's.
    if (head > 0 && head < t.size() && t[head] == '.' && ends_in_letter(t.substr(0, head))) ++head;
    std::size_t tail = t.size();
    if (tail > head + 1 && t.back() == '.' && ends_in_letter(t.substr(0, tail - 1)) && !is_number_edge(t[tail - 2]))
        --tail;
    while (tail > head && (!is_number_edge(t[tail - 1]) || stop_between_letters(t, tail - 1))) --tail;
    std::string_view token = platform::trim_white_space(t.substr(0, head));
    if (token.empty()) token = platform::trim_white_space(t.substr(tail));
    if (token.empty() || head == t.size() || holds_space_or_parenthesis(token)) return std::nullopt;
    const CurrencyTokens tokens(std::set<std::string>{std::string(token)});
    for (const auto& [decimal, thousands] : conventions) {
        if (parse_amount(text, decimal, thousands, tokens)) return std::string(token);
    }
    return std::nullopt;
}

std::size_t minus_sign_length(std::string_view rest) noexcept {
    if (!rest.empty() && rest.front() == '-') return 1;
    return minus_form_length(rest);
}

}  // namespace quarrow::import
