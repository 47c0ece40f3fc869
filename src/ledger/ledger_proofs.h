#pragma once
// The two reading conventions that must be settled before a workbook ledger is imported, proven
// from the sheet's own cells: the day/month order of numeric dates and the decimal separator of
// amounts. A proof states what the cells show or, for dates, the one question the cells cannot
// answer; it never guesses. Both make one pass over their cells and keep a few values only.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/workbook.h"
#include "platform/unicode.h"
#include "records/import_records.h"

namespace quarrow::ledger {

// At most one of: an order with its sentence; a question alone; a sentence alone (the dates are
// unambiguous); nothing at all (no date evidence).
struct DateOrderProof {
    std::vector<std::string> disclosures;  // 0 or 1 sentences
    std::optional<std::string> question;
    std::optional<records::DateConvention> order;  // day_month_year or month_day_year
    bool operator==(const DateOrderProof&) const = default;
};

// The first and second numbers of a text cell whose trimmed text is three all-digit parts split
// at '/', '-' or '.', the last of 2 or 4 characters; nothing for any other cell.
std::optional<std::pair<std::uint32_t, std::uint32_t>> numeric_date_parts(const import::WorksheetCell& cell);

// "1st", "2nd", "11th", "21st", …
std::string ordinal_number(std::uint64_t n);

// `cells`: the date column's cells of the data rows, in row order.
DateOrderProof prove_date_order(std::span<const import::WorksheetCell* const> cells);

// A date column a spreadsheet filled when it opened a text file with a date order not the file's:
// the texts it could read that way became date cells (every one a day of 12 or less in the text
// order), and those it could not stayed text, each readable only in the other order. No order
// reads both: the date cells' day and month are already swapped.
struct DateCellsAgainstText {
    std::uint32_t date_row = 0;
    std::string date_iso;      // the date cell's date, "%Y-%m-%d"
    std::string date_as_read;  // the text the spreadsheet read it from, in its own order
    std::uint32_t text_row = 0;
    std::string text;                      // a text cell that reads in the other order only
    records::DateConvention text_order{};  // the order the text cells prove
};

struct DateCellAt {
    std::uint32_t row = 0;
    const import::WorksheetCell* cell = nullptr;
};

// `cells`: one date column's cells of the data rows, in row order.
std::optional<DateCellsAgainstText> date_cells_against_text(std::span<const DateCellAt> cells);

// Calls `visit(text)` with the trimmed text of each non-empty text cell of `columns` in the rows
// below `header_row`, in row order, until it answers true; the one walk every amount proof makes.
template <typename Visit>
void for_each_amount_text(std::span<const import::WorksheetRow> rows, std::uint32_t header_row,
                          std::span<const std::uint64_t> columns, Visit&& visit) {
    for (const import::WorksheetRow& row : rows) {
        if (row.original_row_number <= header_row) continue;
        for (const std::uint64_t column : columns) {
            if (column >= row.cells.size()) continue;
            const import::WorksheetCell& cell = row.cells[column];
            if (cell.kind != records::SourceValueKind::text) continue;
            const std::string_view text = platform::trim_white_space(cell.raw());
            if (text.empty()) continue;
            if (visit(text)) return;
        }
    }
}

// Over the text cells of `amount_columns` in the rows below `header_row`: appends one sentence
// to `disclosures` and returns (decimal separator, thousands separator), ('.', ',') unless comma
// decimals are proven by more cells than point decimals. Thousands grouped by a space (plain,
// no-break or narrow no-break) give ' ' as the thousands separator, with the decimal mark they
// prove, when more cells read that way than are grouped by the other mark; thousands grouped by
// an apostrophe give '\'' on the same terms.
std::pair<char32_t, char32_t> prove_decimal_convention(std::span<const import::WorksheetRow> rows,
                                                       std::uint32_t header_row,
                                                       std::span<const std::uint64_t> amount_columns,
                                                       const std::set<std::string>& currency_tokens,
                                                       std::vector<std::string>& disclosures);

}  // namespace quarrow::ledger
