#pragma once
// Reading a money amount written as text, under the separators and currency tokens the user
// confirmed. The steps run in a fixed order and the first failure decides the result, so which
// of the three failures a text gets is part of the behaviour.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/decimal.h"

namespace quarrow::import {

// Why an amount text was not read; each kind becomes the row issue of the same name, with this
// error's message as the issue's.
struct AmountTextError {
    enum class Kind : std::uint8_t {
        invalid_amount,             // not a number at all, a sign too many, or beyond the decimal type
        ambiguous_amount_format,    // conflicts with the decimal/thousands convention
        unconfirmed_currency_token  // a character that is neither digit nor separator remains
    };
    Kind kind = Kind::invalid_amount;
    std::string detail;  // the text as written (a cell's raw text, untrimmed)

    // "Amount '1,23' conflicts with the selected decimal/thousands convention.", …
    std::string message() const;
    bool operator==(const AmountTextError&) const = default;
};

// The confirmed currency tokens made ready for matching: trimmed, empty ones left out, longest
// (in bytes) first, tokens of equal length in the set's order, each with its lower-cased form.
// Built once per import and shared by every amount of it.
class CurrencyTokens {
public:
    CurrencyTokens() = default;
    explicit CurrencyTokens(const std::set<std::string>& accepted);

    struct Candidate {
        std::string token;  // trimmed
        std::string lower;  // full Unicode lower-casing of `token`
        bool ascii = true;  // token and its lower-case form are ASCII
    };
    const std::vector<Candidate>& candidates() const noexcept { return candidates_; }
    bool empty() const noexcept { return candidates_.empty(); }

private:
    std::vector<Candidate> candidates_;
};

// Reads `text` (a cell's raw text, untrimmed). The result keeps the scale written ("-1,234.50"
// has scale 2). A text with more fractional digits than the decimal type holds is
// `invalid_amount`: a user's amount is never rounded. A token is cut from the text only on a
// character boundary, and only where the cut-away text equals the token ignoring case.
std::expected<platform::Decimal, AmountTextError> parse_amount(std::string_view text, char32_t decimal_separator,
                                                               std::optional<char32_t> thousands_separator,
                                                               const CurrencyTokens& tokens);

// The same with the token set as the conventions hold it (prepared on every call).
std::expected<platform::Decimal, AmountTextError> parse_amount(std::string_view text, char32_t decimal_separator,
                                                               std::optional<char32_t> thousands_separator,
                                                               const std::set<std::string>& tokens);

// Whether a currency token overlaps an amount's own syntax under the separators: empty once
// trimmed, or holding a digit 0-9, white space, a parenthesis, a sign or a separator. One full stop
// closing a short form after a letter ("Rs.", "Tk.", "Bs.") is the form's own, not a separator: no
// number begins with a separator, so the token cut away never takes a number's mark with it.
// A full stop between two letters ("د.ع") is the form's own too: a number holds no letter.
bool overlaps_numeric_syntax(std::string_view token, char32_t decimal_separator,
                             std::optional<char32_t> thousands_separator);

// The bytes of the minus sign `rest` begins with: the hyphen-minus, or a minus as typeset (the minus
// sign, a figure or en dash, the small or full-width hyphen-minus), which amounts read alike; 0 for
// none.
std::size_t minus_sign_length(std::string_view rest) noexcept;

// "CR" or "DR" in any case: a mark of the side an amount is on, never a currency.
bool is_credit_debit_mark(std::string_view token);

// The symbol or code an amount text carries before or after its number ("$" of "$250.00", "zł" of
// "250,00 zł", "DR" of "250.00 DR"), when confirming it alone would let the text read under one of
// `conventions` (decimal, thousands separator pairs); none otherwise, as for "n/a" or "12 3x4,00".
// A side mark in brackets after the number ("4,11,222.41 (Dr)") gives the mark ("Dr").
std::optional<std::string> amount_token_of(std::string_view text,
                                           std::span<const std::pair<char32_t, std::optional<char32_t>>> conventions);

}  // namespace quarrow::import
