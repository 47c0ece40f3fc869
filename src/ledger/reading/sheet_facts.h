#pragma once
// What the reading's steps read off a sheet and its layout, shared between the step files: each
// helper under the file that defines it. Only the reading's own files include this.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "import/heading_roles.h"
#include "import/workbook.h"
#include "ledger/money_proofs.h"
#include "ledger/reading/read_state.h"
#include "records/import_records.h"
#include "records/ledger_records.h"

namespace quarrow::ledger::reading {

using records::HeaderRole;

constexpr std::string_view kDefaultDecimalSentence =
    "No amount cell distinguished the decimal convention; the point-decimal default applies.";
constexpr Separators kPoint{U'.', U','};
constexpr Separators kComma{U',', U'.'};

// ---- sheet_layout.cpp: what a layout maps, its amount layout, the cells beneath its header

// The row of the program's own template header among the sheet's first rows, if any.
std::optional<std::uint32_t> template_header_row(const import::LoadedWorksheet& sheet);

std::vector<const import::WorksheetCell*> column_cells_below(const import::LoadedWorksheet& sheet,
                                                             std::uint32_t header_row, std::uint64_t column);

std::optional<std::uint64_t> role_column(const records::LayoutProposal& p, HeaderRole role);

// A row's amount under `separators`, debits positive as far as the layout says which side is
// which (a signed column's own sign is taken as written).
RowAmount row_amount_under(const records::AmountMapping& amount, Separators separators,
                           const import::CurrencyTokens& tokens);

// The reading's own separators, as its conventions hold them.
Separators separators_of(const records::ImportConventions& c);

std::string heading_at(const import::WorksheetRow* header, std::uint64_t column);

const import::WorksheetRow* header_row_of(const import::LoadedWorksheet& sheet, std::uint32_t header_row);

// The amount columns a mapping reads.
std::vector<std::uint64_t> mapped_amount_columns(const records::AmountMapping& amount);

// ---- sheet_account.cpp: the account a sheet names above its rows

std::optional<NamedSheetAccount> named_sheet_account(const import::LoadedWorksheet& sheet,
                                                     const records::LayoutProposal& proposal);

records::ReadQuestion sheet_account_question(const import::SheetAccount& named);

// ---- signed_direction.cpp: the totals a sheet prints

PrintedTotals printed_totals(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                             const records::ColumnMapping& mapping, const RowAmount& amount_of);

// ---- date_order.cpp

// Proves the order of the given date cells, or takes the auditor's answer, or asks; returns
// whether the order is settled.
bool settle_date_order_of(std::span<const import::WorksheetCell* const> cells, ReadState& s);

// ---- pipeline.cpp

// A sheet's first look: the template header, else the proposed layout.
struct SheetLook {
    std::optional<std::uint32_t> template_header;
    records::LayoutProposal proposal;
};

bool reads_as_ledger(const SheetLook& look, const import::LoadedWorksheet& sheet);

// The accounts an import under a sheet's reading would store its postings under.
using PostedAccounts = std::set<std::string, std::less<>>;

// `accounts`, where given, receives the accounts the sheet's postings are stored under.
records::LedgerRead read_one_sheet(const import::LoadedWorksheet& sheet, SheetLook look, const Answers& answers,
                                   std::optional<platform::Date> year_end, PostedAccounts* accounts = nullptr);

// `look`: what the read proposes of the same sheet, a witness of what its rows name, never its layout.
records::LedgerRead read_hand_sheet(const import::LoadedWorksheet& sheet, const HandLayout& hand, SheetLook look,
                                    const Answers& answers, std::optional<platform::Date> year_end,
                                    PostedAccounts* accounts = nullptr);

}  // namespace quarrow::ledger::reading
