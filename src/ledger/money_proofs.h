#pragma once
// The readings of a workbook ledger that change money (the decimal mark, a signed column's
// direction, which of two columns headed alike holds the ledger's own amounts) proven from the
// sheet's own figures: the cells that only one reading reads, the running balance the sheet
// prints, and the currency it names. Each proof makes one pass over the rows it is given.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "import/amount_text.h"
#include "import/workbook.h"
#include "platform/decimal.h"

namespace quarrow::ledger {

// A decimal mark and the thousands separator that goes with it.
using Separators = std::pair<char32_t, char32_t>;

// The first amount cell (text, below the header) that reads under both the point and the comma
// convention as different money ("64.152": 64.152 or 64152), with both readings.
struct DifferingAmount {
    std::string text;
    platform::Decimal as_point;
    platform::Decimal as_comma;
};
std::optional<DifferingAmount> first_differing_amount(std::span<const import::WorksheetRow> rows,
                                                      std::uint32_t header_row, std::span<const std::uint64_t> columns,
                                                      const std::set<std::string>& currency_tokens);

// The first cell of `columns` below the header that reads under one of the point and comma
// conventions only ("1.234.567" reads only with a comma decimal), with whether it is the comma.
struct DistinguishingCell {
    std::string text;
    bool comma = false;
};
std::optional<DistinguishingCell> first_distinguishing_cell(std::span<const import::WorksheetRow> rows,
                                                            std::uint32_t header_row,
                                                            std::span<const std::uint64_t> columns,
                                                            const std::set<std::string>& currency_tokens);

// A three-letter code of a currency without a minor unit ("CLP", "JPY") that the sheet names in a
// heading or a title above it, as a word of its own or in brackets; none otherwise.
std::optional<std::string> named_whole_currency(std::span<const import::WorksheetRow> rows, std::uint32_t header_row);

// How the running balance the sheet prints moves from one balance to the next against the amounts
// of the rows between: with their sum (debits raise it), against it, or neither (a restart, a
// total, a misreading). Rows without a readable amount and balance are passed over.
struct BalanceSteps {
    std::uint64_t with = 0;
    std::uint64_t against = 0;
    std::uint64_t neither = 0;
    // The rows of the first step that neither way explains: where the balance was, and where it
    // moved otherwise than the amounts between.
    std::uint32_t neither_from = 0;
    std::uint32_t neither_to = 0;
    // Steps unexplained between two rows that each carry an amount and a balance, one after the
    // other: a balance that runs line by line, not one printed only on totals.
    std::uint64_t neither_line_by_line = 0;

    std::uint64_t agreeing() const { return with + against; }
};

// The amount a row carries under a candidate reading, debits positive; none for a row without one.
using RowAmount = std::function<std::optional<platform::Decimal>(const import::WorksheetRow&)>;

BalanceSteps balance_steps(std::span<const import::WorksheetRow> rows, std::uint32_t header_row,
                           std::uint64_t balance_column, Separators separators,
                           const import::CurrencyTokens& currency_tokens, const RowAmount& amount_of);

// A cell read as an amount under `separators`: a number cell as written, a text cell by the amount
// reader; none for a blank or unreadable cell.
std::optional<platform::Decimal> cell_amount(const import::WorksheetRow& row, std::uint64_t column,
                                             Separators separators, const import::CurrencyTokens& currency_tokens);

// Whether steps prove a movement: at least two steps, and at most one in ten the other way.
bool moves_with(const BalanceSteps& s);
bool moves_against(const BalanceSteps& s);

}  // namespace quarrow::ledger
