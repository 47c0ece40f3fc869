#pragma once
// Reading the account lines of a client's trial balance from one loaded sheet: the heading row, when
// there is one, says which columns hold the code, the name and the amount; without one, each row
// is read as a code followed by its name and amount. Pure computation over the sheet.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "import/workbook.h"
#include "ledger/trial_balance.h"

namespace quarrow::ledger {

// The roles the cells of one row give their columns, were the row the heading row (0-based columns).
struct TrialBalanceColumns {
    std::optional<std::size_t> code;
    std::optional<std::size_t> name;
    std::optional<std::size_t> debit;
    std::optional<std::size_t> credit;
    std::optional<std::size_t> balance;

    // A code, a name or a balance column, or a debit and a credit column together.
    bool makes_heading() const;
    bool operator==(const TrialBalanceColumns&) const = default;
};

// Each cell's text trimmed and fully lower-cased; a period heading (a month and a digit) plays no role.
TrialBalanceColumns trial_balance_columns_of(const import::WorksheetRow& row);

struct TrialBalanceSheetLines {
    std::vector<TrialBalanceLine> lines;
    // Sheet row numbers of the rows taken for account lines that gave no amount, in sheet order.
    std::vector<std::uint32_t> skipped_rows;
};

TrialBalanceSheetLines read_trial_balance_lines(const import::LoadedWorksheet& sheet);

}  // namespace quarrow::ledger
