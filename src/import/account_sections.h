#pragma once
// Account sections: under section-header account assignment a ledger names each account once, in
// a heading row above its entries. Which heading texts name an account, and what code and name
// they give, is decided here once, for the import run that assigns the sections and for the
// layout proposal that counts them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
};

// The code a heading without " : " gives: its full lower-case form cut into runs of letters and
// digits (any script), joined by single '-'. "Sales — Export" gives "sales-export"; "=====" gives
// "".
std::string synthesise_section_code(std::string_view heading);

// The section a heading text (trimmed, non-empty) names, or none. "4000 : Sales" gives code 4000
// and name Sales; a code after its label ("N/C: 4000  Name: Sales  Account Balance: 1 234.00 CR")
// gives 4000 and Sales; a code written with a slash ("1000/000 Bank") gives 1000/000 and Bank; any
// other heading a synthesised code and itself as the name. A total or balance
// label names no section, and neither does a heading whose synthesised code comes out empty (a
// rule line such as "====="). The row number is left for the caller.
std::optional<AccountSection> section_of_heading(std::string_view heading);

}  // namespace quarrow::import
