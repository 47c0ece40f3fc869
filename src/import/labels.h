#pragma once
// The texts by which rows are recognised, reduced to the form in which they are compared: labels
// (a heading repeated in a row, a total or balance line) and the debit/credit indicator values of
// an amount-plus-indicator mapping. The request checks and the row reader share them.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/unicode.h"

namespace quarrow::import {

constexpr bool is_ascii_alnum(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Trimmed, ASCII letters lower-cased, every character but an ASCII letter or digit removed:
// "Opening Balance:" gives "openingbalance".
std::string normalise_label(std::string_view text);

// normalise_label(text) == label, without making the label of `text`: it runs on every cell of a
// row that may repeat the header.
inline bool label_equals(std::string_view text, std::string_view label) noexcept {
    std::size_t i = 0;
    for (char c : text) {
        if (!is_ascii_alnum(c)) continue;
        if (i == label.size() || label[i] != platform::ascii_lower(c)) return false;
        ++i;
    }
    return i == label.size();
}

// How a text reads as a total or balance label, in any script the program reads (letters compared
// after Unicode lower-casing):
//   none     no such label;
//   whole    the label alone, or followed only by a date, a period or a number ("Closing balance
//            31 Mar", "Brought forward from February", "前期繰越");
//   leading  the label followed by other words: a narrative that begins with it ("Carried forward
//            correction") or an account named like it ("Opening Balance Equity").
enum class LabelReading : std::uint8_t { none, whole, leading };
LabelReading read_total_or_balance_label(std::string_view text) noexcept;

// A total, balance or report-footer label, whole or leading: "Total", "Grand total", "Closing
// balance 28 Feb", "Сальдо на початок періоду", …
inline bool is_total_or_balance_label(std::string_view text) noexcept {
    return read_total_or_balance_label(text) != LabelReading::none;
}

// The letters and digits of a text, fully lower-cased, as labels in any script are compared:
// "Сметка" and "СМЕТКА" give the same letters, and marks and spaces give none.
std::u32string folded_letters(std::string_view text);

// A total line of one account: a total word followed by the account's code ("Total 411000",
// "Totaal 1000/000"), or by a word that says whose total it is and then the account ("Total for
// Sales", "Total compte 411000", "Summe Konto 8400"). The row reader sets such a line aside only
// where the row carries no date that reads, so a dated posting narrated "Total for March" stays one.
bool is_account_total_label(std::string_view text) noexcept;

// The instruction the program's own GL template writes beneath its header (A2, merged across the
// seven columns), trimmed; a row holding it is the template's, never a ledger line.
inline constexpr std::string_view GL_TEMPLATE_INSTRUCTION =
    "Paste the ledger here: one row per GL line, dates as real Excel dates or day/month/year, amounts in the "
    "Debit and Credit columns. Delete nothing above this row.";

// Every member trimmed and ASCII-lower-cased; empty results left out.
std::set<std::string, std::less<>> normalise_indicator_set(const std::set<std::string>& indicators);

}  // namespace quarrow::import
