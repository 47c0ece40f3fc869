#pragma once
// Account sections: under section-header account assignment a ledger names each account once, in
// a heading row above its entries. Which heading texts name an account, and what code and name
// they give, is decided here once, for the import run that assigns the sections and for the
// layout proposal that counts them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/workbook.h"

namespace quarrow::import {

// One account section heading under section-header account assignment.
struct AccountSection {
    std::string code;  // empty when made from a heading without letters or digits
    std::string name;
    std::uint32_t header_row_number = 0;
    bool code_synthesised = false;
};

// Which section each transaction row falls in.
struct SectionAssignment {
    struct RowSection {
        bool seen = false;        // a section heading came before the row
        std::size_t section = 0;  // index into `sections`; meaningless unless `seen`
    };
    std::vector<AccountSection> sections;  // in sheet order
    std::set<std::uint32_t> header_rows;   // the heading rows' numbers
    std::unordered_map<std::uint32_t, RowSection> row_sections;
    // "Total <heading>" lines: each closes a heading's lines, and is the report's, not a posting.
    std::set<std::uint32_t> total_rows;
    // The account the sheet names above its rows (its title or its name), which the lines belong to
    // where no heading names one; none when it names none, or two.
    std::optional<AccountSection> sheet_account;
    // Heading rows that also carry the account's opening balance beside a balance label: its
    // amount is a balance brought forward, never a posting.
    std::set<std::uint32_t> opening_headings;
};

// Whether a row's texts other than its heading's (at `heading_cell`) open the account: a label
// that brings a balance forward ("Opening balance", "Balance b/f"), not a total or a closing one.
bool is_opening_balance_label(const WorksheetRow& row, std::size_t heading_cell);

// The code a heading without " : " gives: its full lower-case form cut into runs of letters and
// digits (any script), joined by single '-'. "Sales — Export" gives "sales-export"; "=====" gives
// "".
std::string synthesise_section_code(std::string_view heading);

// The section a heading text (trimmed, non-empty) names, or none. "4000 : Sales" gives code 4000
// and name Sales; a code after its label ("N/C: 4000  Name: Sales  Account Balance: 1 234.00 CR")
// gives 4000 and Sales; a code written with a slash ("1000/000 Bank") gives 1000/000 and Bank; a
// number at the start, after an optional word naming it an account ("Konto 8400 Erlöse 19 % USt",
// "411000 - Clients"), or in brackets at the end ("Bank - Current Account (1000)") gives that number
// and the rest as the name; any other heading a synthesised code and itself as the name. A total
// or balance label names no section, and neither does a heading whose synthesised code comes out
// empty (a rule line such as "====="). Every name stops before the period it covers, as a title's
// does ("1100 Sundry Debtors for FY2025" gives Sundry Debtors). The row number is left for the caller.
std::optional<AccountSection> section_of_heading(std::string_view heading);

// A heading that is wholly a date ("15 Mar 2024", "15 / 03 / 2024"): it heads a day's lines
// within the account above it and names no account.
bool is_date_heading(std::string_view heading);

// The column a sheet's text starts in: 0 when column A holds a letter or a digit, else the first
// column that does. A list export whose column A is left empty throughout, or holds only marks ("*"
// beside its total rows), is read as if it began there, so its headings stand in its first column
// like any other sheet's.
std::uint64_t first_text_column(std::span<const WorksheetRow> rows) noexcept;

// The account a sheet's title names: a word that introduces an account, or the card it is printed
// on, with the code right after it, then the name up to the period the title covers ("Account card
// 51 Cash at bank for 2024" gives 51 and Cash at bank; "Mayor auxiliar de la cuenta 1101 - Caja
// general" gives 1101). None for a title that names no code so, or a range of accounts.
std::optional<AccountSection> account_named_in_title(std::string_view title);

// The account a sheet's name names: as a title does ("Card 51"), or by a code and a name ("1101
// Caja"), or by a code alone ("51").
std::optional<AccountSection> account_named_in_sheet_name(std::string_view sheet_name);

// A sheet that names its one account only above its rows: in its title above the header (the
// first text cell that names an account, with that row's number) and in its own name (row number
// 0: no row of the sheet holds it). A code that reads as a year with no name beside it ("GL 2024")
// is the period the sheet covers, and names no account.
struct SheetAccount {
    std::string sheet_name;
    std::optional<AccountSection> title;
    std::optional<AccountSection> name;

    // Both name it, with one code.
    bool agree() const noexcept;
    // The sheet says which account it is: both name the same one, or only one names it.
    bool settled() const noexcept;
};

SheetAccount sheet_account(std::span<const WorksheetRow> rows, std::size_t header_index, std::string_view sheet_name);

// Which of the two the rows beneath the header take: the one the sheet settles on, or the one
// the auditor chose where it does not.
enum class SheetAccountSource : std::uint8_t { named, title, sheet_name };
std::optional<AccountSection> account_of_sheet(const SheetAccount& named, SheetAccountSource source);

}  // namespace quarrow::import
