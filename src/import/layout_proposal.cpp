#include "import/layout_proposal.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "import/account_structure.h"
#include "import/amount_text.h"
#include "import/column_content.h"
#include "import/heading_roles.h"
#include "platform/unicode.h"

namespace quarrow::import {

namespace {

using records::HeaderRole;
using records::LayoutConfidence;

const char* plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

// A number cell's text is digits, signs and a point, and an empty cell has none: neither can name
// a role, so the search over a long ledger skips them unread.
bool may_name_role(const WorksheetCell& cell) {
    return cell.kind != SourceValueKind::empty && cell.kind != SourceValueKind::number;
}

std::size_t recognised_cells(const WorksheetRow& row) {
    std::size_t count = 0;
    for (const WorksheetCell& cell : row.cells) count += may_name_role(cell) && header_role(cell.raw()).has_value();
    return count;
}

LayoutProposal without_header(const LoadedWorksheet& sheet) {
    LayoutProposal proposal;
    proposal.sheet_name = sheet.sheet_name;
    proposal.confidence = LayoutConfidence::low;
    proposal.observations.emplace_back("No row in the scanned window looks like a column header.");
    proposal.unresolved.emplace_back(
        "Choose the header row: none of the scanned rows carry recognisable column names.");
    return proposal;
}

// "Account" beside "Account No.": the number is the account's code and the other column its name,
// where no column is headed as the name already.
void name_the_account_beside_its_number(const WorksheetRow& header, std::map<HeaderRole, std::uint64_t>& columns,
                                        std::array<std::uint64_t, records::kHeaderRoleCount>& repeats) {
    auto& codes = repeats[static_cast<std::size_t>(HeaderRole::account_code)];
    if (codes != 2 || columns.contains(HeaderRole::account_name)) return;
    std::optional<std::uint64_t> number;
    std::optional<std::uint64_t> other;
    for (std::size_t column = 0; column < header.cells.size(); ++column) {
        const std::string_view heading = header.cells[column].raw();
        if (header_role(heading) != HeaderRole::account_code) continue;
        switch (account_heading(heading)) {
            case AccountHeading::number:
                number = column;
                break;
            case AccountHeading::bare:
                other = column;
                break;
            case AccountHeading::other:
                return;
        }
    }
    if (!number || !other) return;
    columns[HeaderRole::account_code] = *number;
    columns[HeaderRole::account_name] = *other;
    codes = 1;
    repeats[static_cast<std::size_t>(HeaderRole::account_name)] = 1;
}

// A mark of a side: one or two letters of any script ("D", "P", "Dr", "Д").
std::optional<std::string> side_mark(std::string_view text) {
    text = platform::trim_white_space(text);
    std::size_t letters = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        if (!d.valid || !platform::is_alphabetic(d.scalar) || ++letters > 2) return std::nullopt;
        pos += d.length;
    }
    if (letters == 0) return std::nullopt;
    return platform::to_lower_full(text);
}

// An amount as written carries a minus: a leading or trailing sign in any of its forms, or brackets.
bool written_negative(std::string_view text) {
    text = platform::trim_white_space(text);
    if (text.empty()) return false;
    if (minus_sign_length(text) != 0 || text.front() == '(' || text.back() == ')' || text.back() == '-') return true;
    return text.size() >= 3 && minus_sign_length(text.substr(text.size() - 3)) == 3;
}

// The column beside a signed amount column that says each amount's side, whatever its heading: no
// amount is negative, and on every row with an amount a column not otherwise mapped holds one of
// two marks, both used. Such a column read as nothing would put every posting on one side.
std::optional<std::uint64_t> side_column_by_content(const LoadedWorksheet& sheet, std::size_t header_index,
                                                    std::uint64_t amount_column,
                                                    const std::map<HeaderRole, std::uint64_t>& mapped) {
    const WorksheetRow& header = sheet.rows[header_index];
    std::vector<std::uint64_t> candidates;
    for (std::uint64_t column = 0; column < header.cells.size(); ++column) {
        if (column == amount_column) continue;
        if (std::any_of(mapped.begin(), mapped.end(), [&](const auto& m) { return m.second == column; })) continue;
        candidates.push_back(column);
    }
    std::vector<std::set<std::string>> marks(candidates.size());
    std::vector<bool> alive(candidates.size(), true);
    std::uint64_t amounts = 0;
    for (std::size_t i = header_index + 1; i < sheet.rows.size(); ++i) {
        const WorksheetRow& row = sheet.rows[i];
        if (amount_column >= row.cells.size()) continue;
        const WorksheetCell& cell = row.cells[static_cast<std::size_t>(amount_column)];
        if (cell.kind == SourceValueKind::empty || platform::is_blank(cell.raw())) continue;
        if (written_negative(cell.raw())) return std::nullopt;
        if (!looks_numeric(platform::trim_white_space(cell.raw()))) continue;
        ++amounts;
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (!alive[c]) continue;
            const auto column = static_cast<std::size_t>(candidates[c]);
            const auto mark = column < row.cells.size() ? side_mark(row.cells[column].raw()) : std::nullopt;
            if (!mark) {
                alive[c] = false;
                continue;
            }
            marks[c].insert(*mark);
            if (marks[c].size() > 2) alive[c] = false;
        }
    }
    if (amounts < 2) return std::nullopt;
    std::optional<std::uint64_t> found;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (!alive[c] || marks[c].size() != 2) continue;
        if (found) return std::nullopt;  // two such columns: the content alone does not say which
        found = candidates[c];
    }
    return found;
}

// Columns headed as the debit and the credit that hold an account each on every row with an
// amount beside them ("data | debito | credito | valor"): a journal that debits the one account
// and credits the other by the amount. Amounts in both columns of every row are no amounts of a
// debit/credit pair, which holds each row's amount on one side only.
bool sides_name_accounts(const LoadedWorksheet& sheet, std::size_t header_index, std::uint64_t debit,
                         std::uint64_t credit, std::uint64_t amount) {
    const auto text = [](const WorksheetRow& row, std::uint64_t column) {
        return column < row.cells.size() ? platform::trim_white_space(row.cells[column].raw()) : std::string_view();
    };
    std::uint64_t rows = 0;
    for (std::size_t i = header_index + 1; i < sheet.rows.size(); ++i) {
        const WorksheetRow& row = sheet.rows[i];
        const std::string_view value = text(row, amount);
        if (value.empty() || !looks_numeric(value)) continue;
        if (text(row, debit).empty() || text(row, credit).empty()) return false;
        ++rows;
    }
    return rows >= 2;
}

}  // namespace

LayoutProposal propose_layout(const LoadedWorksheet& sheet) {
    // The header row names the most recognised fields, repeats counted; the earliest wins a tie.
    std::size_t header_index = 0;
    std::size_t best = 0;
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        const std::size_t count = recognised_cells(sheet.rows[i]);
        if (count > best) {
            best = count;
            header_index = i;
        }
    }
    if (best < 2) {
        // Headings no word names: the row above a column of dates and the amounts heads them.
        const auto by_content = header_by_content(sheet);
        if (!by_content) return without_header(sheet);
        header_index = *by_content;
    }
    const WorksheetRow& header = sheet.rows[header_index];

    LayoutProposal proposal;
    proposal.sheet_name = sheet.sheet_name;
    proposal.header_row = header.original_row_number;

    std::array<std::uint64_t, records::kHeaderRoleCount> repeats{};
    for (std::size_t column = 0; column < header.cells.size(); ++column) {
        const auto role = header_role(header.cells[column].raw());
        if (!role) continue;
        ++repeats[static_cast<std::size_t>(*role)];
        proposal.columns.try_emplace(*role, column);  // the leftmost column keeps the role
    }
    name_the_account_beside_its_number(header, proposal.columns, repeats);
    const std::uint64_t fields = proposal.columns.size();
    proposal.observations.push_back("Row " + std::to_string(header.original_row_number) +
                                    " reads as the column header, naming " + std::to_string(fields) +
                                    " recognised field" + plural(fields) + ".");
    // Where the words leave the date or the amount out, the columns' cells propose them.
    propose_roles_by_content(sheet, header_index, proposal.columns, proposal.observations);

    // Two account columns are usually two levels of the chart of accounts; which one is the
    // account differs by client.
    for (const HeaderRole role : {HeaderRole::account_code, HeaderRole::account_name}) {
        const std::uint64_t count = repeats[static_cast<std::size_t>(role)];
        if (count > 1) {
            proposal.unresolved.push_back("This sheet carries " + std::to_string(count) + " '" +
                                          std::string(records::wire_name(role)) +
                                          "' columns. Choose which level is the account \xE2\x80\x94 it varies by "
                                          "client; the leftmost is filled in until you choose.");
        }
    }

    const auto& columns = proposal.columns;
    const auto debit = columns.find(HeaderRole::debit);
    const auto credit = columns.find(HeaderRole::credit);
    const auto amount = columns.find(HeaderRole::amount);
    const auto indicator = columns.find(HeaderRole::debit_credit_indicator);
    bool amount_unresolved = false;
    if (debit != columns.end() && credit != columns.end() && amount != columns.end() &&
        !columns.contains(HeaderRole::account_code) &&
        sides_name_accounts(sheet, header_index, debit->second, credit->second, amount->second)) {
        // The debit column's account is each row's own; the credit column's, read as its other
        // account, is weighed by the reading's figures.
        proposal.observations.push_back("Columns " + std::to_string(debit->second + 1) + " and " +
                                        std::to_string(credit->second + 1) +
                                        " hold an account each beside one amount: the debit and the credit account.");
        const std::uint64_t debit_account = debit->second;
        const std::uint64_t credit_account = credit->second;
        const std::uint64_t amount_column = amount->second;
        proposal.columns.erase(HeaderRole::debit);
        proposal.columns.erase(HeaderRole::credit);
        proposal.columns.emplace(HeaderRole::account_code, debit_account);
        proposal.columns.emplace(HeaderRole::counterparty, credit_account);
        proposal.amount = records::SignedAmounts{amount_column, records::SignConvention::debit_positive};
    } else if (debit != columns.end() && credit != columns.end()) {
        proposal.observations.emplace_back("Separate debit and credit columns.");
        proposal.amount =
            records::DebitCreditAmounts{debit->second, credit->second, records::SignConvention::debit_positive};
    } else if (amount != columns.end() && indicator != columns.end()) {
        proposal.observations.emplace_back("A single amount column with a debit/credit indicator.");
        proposal.amount = records::AmountWithIndicator{amount->second,
                                                       indicator->second,
                                                       {"D", "DR", "DEBIT"},
                                                       {"C", "CR", "CREDIT"},
                                                       records::SignConvention::debit_positive};
    } else if (const auto side = amount != columns.end()
                                     ? side_column_by_content(sheet, header_index, amount->second, columns)
                                     : std::nullopt) {
        proposal.observations.push_back(
            "A single amount column with no negative value, beside a column holding one "
            "of two marks on every amount: column " +
            std::to_string(*side + 1) + " is read as the debit/credit indicator.");
        proposal.columns.emplace(HeaderRole::debit_credit_indicator, *side);
        proposal.amount = records::AmountWithIndicator{amount->second,
                                                       *side,
                                                       {"D", "DR", "DEBIT"},
                                                       {"C", "CR", "CREDIT"},
                                                       records::SignConvention::debit_positive};
    } else if (amount != columns.end()) {
        proposal.observations.emplace_back(
            "One signed amount column; negatives are read as credits until told otherwise.");
        proposal.amount = records::SignedAmounts{amount->second, records::SignConvention::debit_positive};
    } else {
        proposal.unresolved.emplace_back(
            "Map the amount: no debit/credit pair, signed amount, or amount-plus-indicator was recognised in the "
            "header.");
        amount_unresolved = true;
    }

    AccountStructure structure = analyse_account_structure(sheet.rows, header_index, columns, proposal.observations,
                                                           proposal.unresolved, sheet.sheet_name);
    proposal.account_assignment = std::move(structure.account_assignment);
    proposal.row_join = std::move(structure.row_join);
    proposal.account_boundaries = std::move(structure.account_boundaries);
    if (structure.leading_account_column)
        proposal.columns.emplace(HeaderRole::account_code, *structure.leading_account_column);

    if (amount_unresolved)
        proposal.confidence = LayoutConfidence::low;
    else if (structure.section_headers || structure.wrapped || !proposal.unresolved.empty())
        proposal.confidence = LayoutConfidence::medium;
    else
        proposal.confidence = LayoutConfidence::high;
    return proposal;
}

}  // namespace quarrow::import
