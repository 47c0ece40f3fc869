/*
 * Turns one loaded trial-balance sheet into account lines, plus the numbers of the rows that have
 * a code but give no usable amount. The first row whose cells earn enough roles is taken as the
 * heading; its column roles are fixed into one layout by which the rows below it are read, and
 * what stands above it is ignored. When no row qualifies, the sheet is read from its first row by
 * the order of the filled cells. Both ways drop blank rows and total rows without recording them.
 */
#include "ledger/trial_balance_sheet.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

using Kind = TrialBalanceAmount::Kind;

// Searched for as parts of the lower-cased heading, so the full names of the months are found as
// well.
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
// Compared with the whole heading: "net" makes a balance column, "net movement" does not.
constexpr std::array<std::string_view, 5> kBalanceHeadings = {"balance", "prelim", "current", "net", "rep"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "Mar 2024" or "31 dec 2024" names a period, not a role, even when it also says "balance".
bool is_period_heading(std::string_view text) {
    // The digit is required so that a heading such as "market value" keeps its chance of a role
    // although it contains "mar".
    if (text.find_first_of("0123456789") == std::string_view::npos) return false;
    for (const std::string_view month : kMonths) {
        if (contains(text, month)) return true;
    }
    return false;
}

bool is_balance_heading(std::string_view text) {
    for (const std::string_view word : kBalanceHeadings) {
        if (text == word) return true;
    }
    return false;
}

// Gives column i at most one role, by the first test that fits. The text must already be trimmed
// and lower-cased. When several columns fit, code, debit and credit keep the last one, while name
// and balance keep the first.
void take_role(TrialBalanceColumns& columns, std::string_view text, std::size_t i) {
    if (is_period_heading(text)) return;
    if (contains(text, "account code") || text == "code") {
        columns.code = i;
        return;
    }
    // A bare "account" counts as a name column; HeadingLayout reads the codes from it when no code
    // column was found.
    if (text == "name" || text == "account" || contains(text, "account name")) {
        if (!columns.name) columns.name = i;
        return;
    }
    // A heading that says both, such as "debit/credit", does not tell which side its figures are
    // on and gets neither role.
    const bool debit = contains(text, "debit");
    const bool credit = contains(text, "credit");
    if (debit && !credit) {
        columns.debit = i;
        return;
    }
    if (credit && !debit) {
        columns.credit = i;
        return;
    }
    if (is_balance_heading(text) && !columns.balance) columns.balance = i;
}

// No value means that the row ends before the column, which callers can tell from a cell that is
// there but empty. The view refers to the row's text, so it must not outlive the row.
std::optional<std::string_view> cell_text(const import::WorksheetRow& row, std::size_t column) {
    if (column >= row.cells.size()) return std::nullopt;
    return platform::trim_white_space(row.cells[column].raw());
}

bool is_blank_row(const import::WorksheetRow& row) {
    for (const import::WorksheetCell& cell : row.cells) {
        if (!platform::trim_white_space(cell.raw()).empty()) return false;
    }
    return true;
}

// A name cell that gives an amount is a figure, not a name; an unreadable one is kept as text.
std::optional<std::string> name_from(std::string_view text) {
    if (text.empty() || parse_trial_balance_amount(text).kind == Kind::amount) return std::nullopt;
    return std::string(text);
}

// How the rows below a heading row are read, fixed once from its roles.
struct HeadingLayout {
    // With the headings "Account" and "Balance" the codes come from "Account"; with only a balance
    // heading they come from the first column.
    std::size_t code_column = 0;
    // Left empty when the name column already serves as the code column, so that a code is not
    // repeated as its own name.
    std::optional<std::size_t> name_column;  // names are read from it
    // Set only when both sides have a column, and then used in preference to the balance column.
    std::optional<std::pair<std::size_t, std::size_t>> debit_credit;
    std::optional<std::size_t> balance_column;
    // Left out of the rightmost-amount search, so that a code such as 4000 or a name such as
    // Sales 2024 is never taken for the balance of a row whose balance is blank.
    std::optional<std::size_t> heading_name_column;

    explicit HeadingLayout(const TrialBalanceColumns& c)
        : code_column(c.code   ? *c.code
                      : c.name ? *c.name
                               : 0),
          name_column(c.name && (!c.code || *c.name != *c.code) ? c.name : std::nullopt),
          balance_column(c.balance),
          heading_name_column(c.name) {
        if (c.debit && c.credit) debit_credit = std::pair{*c.debit, *c.credit};
    }
};

// A missing or empty debit or credit cell counts as zero; an unreadable one gives no amount.
std::optional<platform::Decimal> side_amount(const import::WorksheetRow& row, std::size_t column) {
    const auto text = cell_text(row, column);
    if (!text) return platform::Decimal{};
    const TrialBalanceAmount amount = parse_trial_balance_amount(*text);
    if (amount.kind == Kind::unreadable) return std::nullopt;
    // A dash for nil holds no digit, gives no amount and so counts as zero.
    return amount.kind == Kind::amount ? amount.value : platform::Decimal{};
}

// Uses one source only: debit less credit, else the balance column, else the rightmost amount.
// Debit 500 with an empty credit gives 500, an empty debit with credit 200 gives -200, and two
// empty sides give a line of zero. A blank balance cell gives no amount, even when other cells of
// the row hold figures.
std::optional<platform::Decimal> heading_row_amount(const import::WorksheetRow& row, const HeadingLayout& layout) {
    if (layout.debit_credit) {
        const auto debit = side_amount(row, layout.debit_credit->first);
        const auto credit = side_amount(row, layout.debit_credit->second);
        if (!debit || !credit) return std::nullopt;
        auto amount = debit->subtract(*credit);
        if (!amount) return std::nullopt;  // beyond the decimal's range: no figure to compare
        return *amount;
    }
    TrialBalanceAmount amount;
    if (layout.balance_column) {
        const auto text = cell_text(row, *layout.balance_column);
        if (!text) return std::nullopt;
        amount = parse_trial_balance_amount(*text);
    } else {
        std::vector<std::string_view> cells;
        cells.reserve(row.cells.size());
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (i == layout.code_column || (layout.heading_name_column && i == *layout.heading_name_column)) continue;
            cells.push_back(row.cells[i].raw());
        }
        amount = last_numeric_cell(cells);
    }
    if (amount.kind != Kind::amount) return std::nullopt;
    return amount.value;
}

void read_below_heading(const import::LoadedWorksheet& sheet, std::size_t heading_index,
                        const TrialBalanceColumns& columns, TrialBalanceSheetLines& out) {
    const HeadingLayout layout(columns);
    for (std::size_t r = heading_index + 1; r < sheet.rows.size(); ++r) {
        const import::WorksheetRow& row = sheet.rows[r];
        if (is_blank_row(row)) continue;
        const auto code = cell_text(row, layout.code_column);
        // Without a code there is nothing to match, and a total is no account, so neither is
        // reported as skipped.
        if (!code || code->empty() || is_total_row_label(*code)) continue;
        const auto amount = heading_row_amount(row, layout);
        if (!amount) {
            out.skipped_rows.push_back(row.original_row_number);
            continue;
        }
        std::optional<std::string> name;
        if (layout.name_column) {
            if (const auto text = cell_text(row, *layout.name_column)) name = name_from(*text);
        }
        out.lines.push_back({std::string(*code), std::move(name), *amount});
    }
}

// The first filled cell is the code, the rightmost amount among the others is the balance, and the
// first of the others that is no amount is the name. "4000", "Sales", "1,200" gives code 4000,
// name Sales and balance 1200.
void read_without_heading(const import::LoadedWorksheet& sheet, TrialBalanceSheetLines& out) {
    std::vector<std::string_view> cells;
    for (const import::WorksheetRow& row : sheet.rows) {
        cells.clear();
        for (const import::WorksheetCell& cell : row.cells) {
            const std::string_view text = platform::trim_white_space(cell.raw());
            if (!text.empty()) cells.push_back(text);
        }
        if (cells.empty() || is_total_row_label(cells.front())) continue;
        // The code is kept out of the search; otherwise a row holding only 4000 would get a
        // balance of 4000.
        const std::span<const std::string_view> rest = std::span(cells).subspan(1);
        const TrialBalanceAmount amount = last_numeric_cell(rest);
        if (amount.kind != Kind::amount) {
            out.skipped_rows.push_back(row.original_row_number);
            continue;
        }
        std::optional<std::string> name;
        for (const std::string_view text : rest) {
            // The assignment is also the test: the loop ends at the first name found, and the name
            // stays empty when there is none.
            if ((name = name_from(text))) break;
        }
        out.lines.push_back({std::string(cells.front()), std::move(name), amount.value});
    }
}

}  // namespace

bool TrialBalanceColumns::makes_heading() const { return code || name || balance || (debit && credit); }

TrialBalanceColumns trial_balance_columns_of(const import::WorksheetRow& row) {
    TrialBalanceColumns columns;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const std::string_view trimmed = platform::trim_white_space(row.cells[i].raw());
        if (trimmed.empty()) continue;
        take_role(columns, platform::to_lower_full(trimmed), i);
    }
    return columns;
}

TrialBalanceSheetLines read_trial_balance_lines(const import::LoadedWorksheet& sheet) {
    TrialBalanceSheetLines out;
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const TrialBalanceColumns columns = trial_balance_columns_of(sheet.rows[r]);
        // The first row that qualifies wins, even if a later one would fill more roles, because
        // reading starts right below it.
        if (columns.makes_heading()) {
            read_below_heading(sheet, r, columns, out);
            return out;
        }
    }
    read_without_heading(sheet, out);
    return out;
}

}  // namespace quarrow::ledger
