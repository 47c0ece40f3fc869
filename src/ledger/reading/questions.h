#pragma once
// Every kind of question a ledger's reading asks, declared once: its id (or the prefix of ids that
// end with what they ask about), the ids of its answers, the step that asks it, and whether it is
// asked after every other question of its sheet. A step asks, and a caller reads an answer, only
// through these.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace quarrow::ledger::reading {

struct QuestionKind {
    std::string_view id;                        // the whole id, or, for a prefix kind, what every id begins with
    bool prefix = false;                        // one question per thing asked about: the id is the prefix and its key
    std::array<std::string_view, 3> options{};  // the ids its answers carry ("" past the last)
    std::string_view step{};                    // the step that asks it (the file named by its question)
    bool asked_last = false;                    // asked once its sheet's other questions are answered

    bool is(std::string_view question_id) const { return prefix ? question_id.starts_with(id) : question_id == id; }
    // The id of a prefix kind's question about `key`.
    std::string about(std::string_view key) const { return std::string(id) + std::string(key); }
    std::string option(std::size_t i) const { return std::string(options[i]); }
};

namespace questions {

// The layout itself: no header, the proposal's open points, the columns every import needs.
inline constexpr QuestionKind no_header{"no_header", false, {}, "sheet_layout"};
inline constexpr QuestionKind unresolved{"unresolved_", true, {}, "account_source"};
inline constexpr QuestionKind missing_columns{"missing_columns", false, {}, "sheet_layout"};
inline constexpr QuestionKind hand_sheet{"hand_sheet", false, {}, "ledger_sheets"};
// Which of several columns headed alike hold the amounts, or which of two columns their cells
// proposed holds the debits; an answer is "columns:" and their indices, the debits' first.
inline constexpr QuestionKind amount_columns{"amount_columns", false, {"columns:"}, "amount_columns"};
// A column naming several currencies beside a debit/credit pair and a signed column that disagree:
// which holds the company's own currency.
inline constexpr QuestionKind amount_currency{
    "amount_currency", false, {"signed_column", "debit_credit_columns"}, "amount_currency"};
inline constexpr QuestionKind account_source{
    "account_source", false, {"section_headings", "account_column"}, "account_source"};
inline constexpr QuestionKind sheet_account{"sheet_account", false, {"title", "sheet_name"}, "sheet_account"};
inline constexpr QuestionKind companies{"companies", false, {"one_ledger", "apart"}, "companies"};
// Several sheets read as a ledger: "join", or "sheet:" and the one sheet's name.
inline constexpr QuestionKind ledger_sheets{"ledger_sheets", false, {"join", "sheet:"}, "ledger_sheets"};
inline constexpr QuestionKind unread_sheets{"unread_sheets", false, {"leave_out"}, "ledger_sheets"};

// Readings that change money.
inline constexpr QuestionKind date_order{"date_order", false, {"day_month_year", "month_day_year"}, "date_order"};
// Date cells a spreadsheet read in one order beside texts only the other reads: no answer mends
// them; the file is opened again with its own order.
inline constexpr QuestionKind date_cells_order{"date_cells_order", false, {}, "date_order"};
inline constexpr QuestionKind decimal_convention{"decimal_convention", false, {"point", "comma"}, "decimal_convention"};
// Which sign is a debit: asked last, since a currency accepted first may let the balance prove it.
inline constexpr QuestionKind signed_direction{
    "signed_direction", false, {"debit_positive", "credit_positive", "by_account"}, "signed_direction", true};
inline constexpr QuestionKind account_sign{
    "account_sign:", true, {"debit_positive", "credit_positive"}, "signed_direction"};
inline constexpr QuestionKind amounts_one_side{"amounts_one_side", false, {"one_side"}, "signed_direction"};
// A journal's entries balance only with the accounts in two signs: which side's positive amounts
// are credits, the first side holding the sheet's first posting.
inline constexpr QuestionKind entries_balance{
    "entries_balance", false, {"credits_in_second", "credits_in_first"}, "signed_direction"};
// Whether a row naming two accounts is two postings (one under each, on opposite sides) or one.
inline constexpr QuestionKind contra_postings{
    "contra_postings", false, {"two_postings", "one_posting"}, "contra_postings"};
inline constexpr QuestionKind balance_disagrees{"balance_disagrees", false, {}, "balance_check"};
// How debit and credit figures below zero or on both sides of a row read (records::FigureSigns).
inline constexpr QuestionKind signed_figures{"signed_figures", false, {"as_shown", "magnitudes"}, "signed_figures"};
// An account listed by hand as signed the other way that names no account of the postings, or
// several: settled only by the list. Apart, since a joined sheet that holds the account settles
// the one but never the other.
inline constexpr QuestionKind unmatched_sign_account{"unmatched_sign_account:", true, {}, "unmatched_sign_account"};
inline constexpr QuestionKind ambiguous_sign_account{"ambiguous_sign_account:", true, {}, "unmatched_sign_account"};

// Forms the import would block: asked before Import.
inline constexpr QuestionKind currency_token{"currency_token:", true, {"accept"}, "import_forms"};
inline constexpr QuestionKind side_marks{"side_marks", false, {}, "import_forms"};
inline constexpr QuestionKind indicator_mark{"indicator_mark:", true, {"debit", "credit"}, "import_forms"};
inline constexpr QuestionKind indicator_sign{"indicator_sign", false, {}, "import_forms"};
inline constexpr QuestionKind thousands_grouping{"thousands_grouping", false, {}, "import_forms"};
inline constexpr QuestionKind date_forms{"date_forms", false, {}, "import_forms"};
// Rows the reading leaves blocked though they carry figures: no answer settles them.
inline constexpr QuestionKind unread_rows{"unread_rows", false, {}, "import_forms"};
// No answer settles these two: an import refuses them in its own words.
inline constexpr QuestionKind date_era{"date_era", false, {}, "import_forms"};
inline constexpr QuestionKind nothing_usable{"nothing_usable", false, {}, "import_forms"};
inline constexpr QuestionKind dates_outside_year{"dates_outside_year", false, {"as_dated"}, "import_forms"};

// Rows the figures single out as balances, totals or postings.
inline constexpr QuestionKind balance_lines{"balance_lines", false, {"postings", "balances"}, "balance_lines"};
inline constexpr QuestionKind opening_lines{"opening_lines", false, {"balances", "postings"}, "balance_lines"};
// A journal printed by entry whose entries do not all balance: whether each line takes its entry's
// first row's date, number and memo. Postings with no date at all: asked, no answer settles them.
inline constexpr QuestionKind group_headings{"group_headings", false, {"read_down"}, "group_headings"};
inline constexpr QuestionKind undated_postings{"undated_postings", false, {}, "group_headings"};

// clang-format off
inline constexpr const QuestionKind* all[] = {
    &no_header,
    &unresolved,
    &missing_columns,
    &hand_sheet,
    &amount_columns,
    &account_source,
    &sheet_account,
    &companies,
    &ledger_sheets,
    &unread_sheets,
    &date_order,
    &decimal_convention,
    &signed_direction,
    &account_sign,
    &amounts_one_side,
    &balance_disagrees,
    &currency_token,
    &side_marks,
    &indicator_mark,
    &indicator_sign,
    &thousands_grouping,
    &date_forms,
    &unread_rows,
    &date_era,
    &nothing_usable,
    &dates_outside_year,
    &balance_lines,
    &opening_lines,
    &amount_currency,
    &date_cells_order,
    &entries_balance,
    &unmatched_sign_account,
    &ambiguous_sign_account,
    &contra_postings,
    &group_headings,
    &undated_postings,
    &signed_figures,
};
// clang-format on

// The kind a question id is of; null for an id no step asks.
inline const QuestionKind* kind_of(std::string_view question_id) {
    const auto it =
        std::find_if(std::begin(all), std::end(all), [&](const QuestionKind* k) { return k->is(question_id); });
    return it == std::end(all) ? nullptr : *it;
}

}  // namespace questions
}  // namespace quarrow::ledger::reading
