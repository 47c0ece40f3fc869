#pragma once
// Reconciling a section's imported ledger rows to the client's trial balance, account by
// account, and the cell readers with which the trial balance's rows are read. Pure functions: the
// report is evidence for the user and is not stored.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/decimal.h"
#include "records/ledger_records.h"
#include "records/population_records.h"

namespace quarrow::ledger {

// One account of the trial balance as read from its sheet.
struct TrialBalanceLine {
    std::string account_code;  // as read
    std::optional<std::string> account_name;
    platform::Decimal balance;
    bool operator==(const TrialBalanceLine&) const = default;
};

// What a trial-balance cell says: an amount, nothing (no digit, or no decimal once the other
// characters are dropped), or something that must not be taken for an amount (a comma that is no
// thousands separator, or a letter between the digits), which its row is skipped for.
struct TrialBalanceAmount {
    enum class Kind : std::uint8_t { amount, no_amount, unreadable };
    Kind kind = Kind::no_amount;
    platform::Decimal value;  // only for `amount`
    bool operator==(const TrialBalanceAmount&) const = default;
};

// "total", "totals" or "total " followed by more, after trimming and ASCII lower-casing.
bool is_total_row_label(std::string_view text);

// Digits, minus signs and points are kept, everything else dropped; a text wrapped in
// parentheses is negative ("(5)" and "(-5)" both give -5).
TrialBalanceAmount parse_trial_balance_amount(std::string_view text);

// From the last cell towards the first: the first amount, unless an unreadable cell comes first.
TrialBalanceAmount last_numeric_cell(std::span<const std::string_view> cells);

// Leading and trailing white space removed, ASCII letters upper-cased.
std::string normalise_account_code(std::string_view code);

// `scope`: normalised codes; none reports every code of either side, an empty set the ledger's.
// Summaries and lines are matched by normalised code. Codes that differ only in letter case are one
// account on either side, their amounts summed; of two lines whose codes are written alike the later
// counts. The row shows the first code met (of the lines when there is one) with that code's name.
// A row carries the blocked rows of its ledger accounts, so that a movement lacking them is not
// taken for the whole.
records::TrialBalanceReport reconcile_trial_balance(std::span<const records::AccountSummary> accounts,
                                                    std::span<const TrialBalanceLine> lines,
                                                    const std::optional<std::set<std::string>>& scope);

}  // namespace quarrow::ledger
