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
};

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
// empty (a rule line such as "====="). The row number is left for the caller.
std::optional<AccountSection> section_of_heading(std::string_view heading);

// A heading that is wholly a date ("15 Mar 2024", "15 / 03 / 2024"): it heads a day's lines
// within the account above it and names no account.
bool is_date_heading(std::string_view heading);

// The column a sheet's text starts in: 0 when column A holds anything, else the first column that
// does. A list export whose column A is left empty throughout is read as if it began there, so its
// headings stand in its first column like any other sheet's.
std::uint64_t first_text_column(std::span<const WorksheetRow> rows) noexcept;

}  // namespace quarrow::import
