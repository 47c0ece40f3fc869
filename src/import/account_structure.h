#pragma once
// What the headings of a ledger cannot tell, read from the rows just beneath its header: where each
// row's account comes from (a column on every row, a leading column of a few repeated codes, or
// section header rows above the entries), whether one transaction wraps onto a second row, and
// where a cumulative balance restarts, which is where one account's entries stop.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/account_sections.h"
#include "import/workbook.h"
#include "records/import_records.h"
#include "records/layout_records.h"

namespace quarrow::import {

// How many rows beneath the header row are looked at, blank ones included.
inline constexpr std::size_t kStructureRows = 24;

// The only label of a row, or in a row without labels its only non-blank value.
struct LoneLabel {
    std::uint64_t position = 0;  // among the scanned rows
    std::uint64_t column = 0;
    std::string_view text;  // trimmed; views the row's cell
};

std::optional<LoneLabel> lone_label_cell(std::uint64_t position, const WorksheetRow& row);

// The trimmed, non-blank texts of the scanned rows' cells in `column` (their first, unless the
// sheet's text starts further in), in row order.
std::vector<std::string_view> leading_cell_texts(std::span<const WorksheetRow* const> scanned_rows,
                                                 std::uint64_t column = 0);

struct AccountStructure {
    records::AccountAssignment account_assignment;
    // The leading column, when its few repeated codes are the account and no field holds it.
    std::optional<std::uint64_t> leading_account_column;
    records::RowJoin row_join;
    std::vector<std::uint32_t> account_boundaries;
    bool section_headers = false;  // the account comes from section header rows
    bool wrapped = false;          // wrapped transactions were found
};

// Reads the rows beneath rows[header_index] and appends its findings, in order, to the
// observations and the unresolved questions. Never fails; reads at most kStructureRows rows beneath
// the header, and the rows above it for a title. Where no row names the account, the sheet's title
// and its name (`sheet_name`) may name it for every row.
AccountStructure analyse_account_structure(std::span<const WorksheetRow> rows, std::size_t header_index,
                                           const std::map<records::HeaderRole, std::uint64_t>& columns,
                                           std::vector<std::string>& observations, std::vector<std::string>& unresolved,
                                           std::string_view sheet_name = {});

// An account as the texts name it: its code, and its name where it has one of its own.
std::string account_words(const AccountSection& account);

// What the proposal says of a sheet whose rows name no account and whose title or name does:
// where the two settle which (`SheetAccount::settled`), that every row is read as it; else the
// question the proposal leaves open.
std::string sheet_account_observation(const SheetAccount& named);
std::string sheet_account_question_text(const SheetAccount& named);

// Section headings above the lines that carry account codes, and a column headed as the account
// that names other codes on the lines beneath them: two places the account may come from, of
// which only the user can say which is the ledger's.
struct CompetingAccountSources {
    std::string column_heading;              // the account column's heading, trimmed
    std::vector<std::string> heading_codes;  // the first few codes of the headings, distinct
    std::vector<std::string> column_values;  // the first few values of the column, distinct
};

// Looks at the same rows as `analyse_account_structure`; none when the sheet has no account
// column, no headings with codes, or the two agree.
std::optional<CompetingAccountSources> competing_account_sources(
    std::span<const WorksheetRow> rows, std::size_t header_index,
    const std::map<records::HeaderRole, std::uint64_t>& columns);

// The question the proposal leaves open when the account has two sources.
std::string competing_account_sources_text(const CompetingAccountSources& sources);

}  // namespace quarrow::import
