#pragma once
// The settle steps of a ledger's reading, each in the file named by the question it settles, and
// the pipeline in pipeline.cpp that every reading takes. Only the reading's own files include this.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>
#include "import/account_structure.h"
#include "import/cell_dates.h"
#include "import/heading_roles.h"
#include "import/import_request.h"
#include "import/import_run.h"
#include "import/labels.h"
#include "import/layout_proposal.h"
#include "import/workbook_detail.h"
#include "import/workbook_scan.h"
#include "ledger/import_outlook.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_assembly.h"
#include "ledger/ledger_proofs.h"
#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "ledger/money_proofs.h"
#include "ledger/path_text.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

using records::HeaderRole;

constexpr std::string_view kTemplateHeader[7] = {"date",      "account code", "account name", "description",
                                                 "reference", "debit",        "credit"};
constexpr std::size_t kTemplateSearchRows = 10;
// The question asked when section headings and an account column name different accounts.
constexpr const char* kAccountSourceQuestion = "account_source";
constexpr const char* kSectionHeadingsChoice = "section_headings";
constexpr const char* kAccountColumnChoice = "account_column";

constexpr std::string_view kDefaultDecimalSentence =
    "No amount cell distinguished the decimal convention; the point-decimal default applies.";
constexpr const char* kDecimalQuestion = "decimal_convention";
constexpr const char* kPointChoice = "point";
constexpr const char* kCommaChoice = "comma";
constexpr const char* kDirectionQuestion = "signed_direction";
constexpr const char* kDebitPositiveChoice = "debit_positive";
constexpr const char* kCreditPositiveChoice = "credit_positive";
constexpr const char* kOneSideQuestion = "amounts_one_side";
constexpr std::string_view kOneSideChoice = "one_side";
constexpr const char* kAmountColumnsQuestion = "amount_columns";
constexpr std::string_view kColumnsChoicePrefix = "columns:";

constexpr Separators kPoint{U'.', U','};
constexpr Separators kComma{U',', U'.'};

constexpr const char* kByAccountChoice = "by_account";
constexpr std::string_view kAccountSignPrefix = "account_sign:";

constexpr const char* kCompaniesQuestion = "companies";
constexpr const char* kOneLedgerChoice = "one_ledger";
constexpr const char* kCompaniesApartChoice = "apart";

constexpr const char* kTitleChoice = "title";
constexpr const char* kSheetNameChoice = "sheet_name";

constexpr const char* kLedgerSheetsQuestion = "ledger_sheets";
constexpr std::string_view kJoinChoice = "join";
constexpr std::string_view kSheetChoicePrefix = "sheet:";

// The headings and the account column name different accounts: which one the auditor took, or
// the question that asks it.
struct AccountSource {
    std::optional<import::CompetingAccountSources> competing;
    std::string text;              // the proposal's own open point about it
    std::optional<bool> headings;  // the auditor's answer: the section headings, or the column
};

// A sheet whose rows name no account, read as the one account its title or its name names: what
// the proposal said of it, settled or left open.
struct NamedSheetAccount {
    import::SheetAccount named;
    bool settled = false;  // the proposal reads every row as the account the sheet settles on
    bool asked = false;    // the proposal left open which of two the sheet names
};

// Several companies in one sheet: the column that names them, the companies in the order met, and
// an account number that more than one of them uses.
struct SharedAccounts {
    std::string heading;
    std::vector<std::string> companies;
    std::string account;
    std::string first;  // two companies that use it
    std::string second;
};

// What a first look at a sheet finds: the template header, else the proposed layout.
struct SheetLook {
    std::optional<std::uint32_t> template_header;
    records::LayoutProposal proposal;
};

// ---- sheet_layout.cpp: what a layout maps, its amount layout, what every import needs of it

std::optional<std::uint32_t> template_header_row(const import::LoadedWorksheet& sheet);

std::vector<const import::WorksheetCell*> column_cells_below(const import::LoadedWorksheet& sheet,
                                                             std::uint32_t header_row, std::uint64_t column);

records::ImportConventions workbook_conventions(std::pair<char32_t, char32_t> separators,
                                                records::DateConvention convention,
                                                std::optional<records::DateField> required_field,
                                                std::set<std::string> currency_tokens);

void disclose_accepted_tokens(const std::set<std::string>& tokens, records::LedgerRead& read);

std::optional<std::uint64_t> role_column(const records::LayoutProposal& p, HeaderRole role);

RowAmount row_amount_under(const records::AmountMapping& amount, Separators separators,
                           const import::CurrencyTokens& tokens);

std::string heading_at(const import::WorksheetRow* header, std::uint64_t column);

const import::WorksheetRow* header_row_of(const import::LoadedWorksheet& sheet, std::uint32_t header_row);

std::vector<std::uint64_t> amount_columns(const records::LayoutProposal& p, records::LedgerRead& read);

records::ColumnMapping mapping_from_proposal(const records::LayoutProposal& p);

std::vector<std::string> missing_requirements(const records::ColumnMapping& m);

records::ReadQuestion missing_requirements_question(const std::vector<std::string>& missing);

void take_mark_answers(const std::map<std::string, std::string>& answers, records::AmountWithIndicator& layout,
                       records::LedgerRead& read);

// ---- decimal_convention.cpp: which decimal mark the amounts use

Separators settle_decimal(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                          std::span<const std::uint64_t> columns, const records::ColumnMapping* mapping,
                          std::optional<std::uint64_t> balance_column, Separators proven,
                          const std::map<std::string, std::string>& answers, records::LedgerRead& read);

// The decimal mark typed on a hand layout, against the sheet: kept where a cell shows it or the
// sheet's figures prove it, asked as the read asks where the two marks give different money and
// nothing proves the typed one; the auditor's answer then stands.
void settle_hand_decimal(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                         const records::ColumnMapping& mapping, const std::map<std::string, std::string>& answers,
                         records::LedgerRead& read);

// ---- signed_direction.cpp: which sign of a signed column is a debit, for the sheet or each account

// A total or balance row as the row reader sets it aside.
bool is_total_row(const import::WorksheetRow& row, const records::ColumnMapping& m);

PrintedTotals printed_totals(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                             const records::ColumnMapping& mapping, const RowAmount& amount_of);

void settle_direction(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                      std::optional<std::uint64_t> balance_column, const std::map<std::string, std::string>& answers,
                      records::ColumnMapping& mapping, records::LedgerRead& read);

// `by_hand`: the layout is the auditor's own, so the fix named is to change it.
void check_against_balance(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                           std::optional<std::uint64_t> balance_column, const records::ColumnMapping& mapping,
                           records::LedgerRead& read, bool by_hand = false);

// ---- amount_columns.cpp: which of several columns headed alike hold the amounts

void settle_amount_columns(const import::LoadedWorksheet& sheet, const std::map<std::string, std::string>& answers,
                           records::LayoutProposal& proposal, records::LedgerRead& read);

// ---- template_sheet.cpp: the program's own template

records::LedgerRead read_template_sheet(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                        const std::set<std::string>& tokens,
                                        const std::map<std::string, std::string>& answers);

// ---- ledger_sheets.cpp: which sheets are read, one or several joined

std::size_t choose_sheet(std::span<const records::LayoutProposal> proposals);

records::LedgerSheet ledger_sheet_of(const import::LoadedWorksheet& sheet, const records::LedgerRead& read);

std::string sheet_words(const records::LedgerSheet& s);

records::ReadQuestion ledger_sheets_question(std::span<const records::LedgerSheet> sheets);

std::string held_sheets_opening(std::size_t count);

records::LedgerRead joined_read(std::span<const records::LedgerRead> reads, std::size_t chosen,
                                std::vector<records::LedgerSheet> named, records::LedgerAppendMode mode);

// ---- date_order.cpp: the order the dates are written in, and the period the sheet states

std::optional<std::pair<std::string, std::string>> stated_period(const import::LoadedWorksheet& sheet,
                                                                 std::uint32_t header_row,
                                                                 records::DateConvention convention);

bool settle_date_order(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                       std::optional<std::uint64_t> date_column, const std::map<std::string, std::string>& answers,
                       records::LedgerRead& read);

// The same over the cells of every date column a layout maps.
bool settle_date_order_of(std::span<const import::WorksheetCell* const> cells,
                          const std::map<std::string, std::string>& answers, records::LedgerRead& read);

// ---- account_source.cpp: section headings or an account column, where both name accounts

AccountSource account_source(const import::LoadedWorksheet& sheet, const records::LayoutProposal& proposal,
                             const std::map<std::string, std::string>& answers);

records::ReadQuestion account_source_question(const AccountSource& source);

void take_account_from_headings(records::ColumnMapping& m);

// ---- balance_lines.cpp: rows the figures single out as balances, totals or postings

void settle_counted_balance_lines(const std::vector<std::uint64_t>& rows, const std::set<std::uint64_t>& moved,
                                  const std::map<std::string, std::string>& answers, records::LedgerRead& read);

// Dated lines labelled as balances, each with a number of its own, that the figures count as
// postings: read as postings (both the number and the figures say so), and said.
void disclose_counted_numbered_lines(const std::vector<std::uint64_t>& rows, const std::set<std::uint64_t>& moved,
                                     records::LedgerRead& read);

void settle_balance_figures(const ImportOutlook& outlook, const std::map<std::string, std::string>& answers,
                            records::LedgerRead& read);

// ---- companies.cpp: companies that share account numbers

std::optional<SharedAccounts> shared_accounts(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                              const records::ColumnMapping& mapping);

void settle_companies(const SharedAccounts& shared, const std::map<std::string, std::string>& answers,
                      records::LedgerRead& read);

// ---- sheet_account.cpp: the account a sheet names above its rows

std::optional<NamedSheetAccount> named_sheet_account(const import::LoadedWorksheet& sheet,
                                                     const records::LayoutProposal& proposal);

records::ReadQuestion sheet_account_question(const import::SheetAccount& named);

void disclose_sheet_account(const NamedSheetAccount& account, import::SheetAccountSource source,
                            records::LedgerRead& read);

// ---- pipeline.cpp: the steps in order, on the read's road and on the hand road

bool reads_as_ledger(const SheetLook& look, const import::LoadedWorksheet& sheet);

records::LedgerRead read_one_sheet(const import::LoadedWorksheet& sheet, SheetLook look,
                                   const std::map<std::string, std::string>& answers,
                                   std::optional<platform::Date> year_end);

// The sheet described by hand, through the same steps: what the layout leaves to the sheet is
// settled as the read settles it, and what its import would block is asked.
records::LedgerRead read_hand_sheet(const import::LoadedWorksheet& sheet, const HandLayout& hand,
                                    const std::map<std::string, std::string>& answers,
                                    std::optional<platform::Date> year_end);

// Accounts whose running balance moves against the sign the layout states, asked one by one
// (`account_sign:`) or, answered, read the other way; said.
void settle_account_signs(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                          const std::map<std::string, std::string>& answers, records::ColumnMapping& mapping,
                          records::LedgerRead& read);

// A signed column the layout described by hand reads one way while the running balance proves the
// other for the whole sheet, as the read would prove it: asked (`signed_direction`), or, answered,
// read as the auditor said.
void settle_stated_direction(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                             const std::map<std::string, std::string>& answers, records::ColumnMapping& mapping,
                             records::LedgerRead& read);

// A signed reading (proven, answered or laid out by hand) that puts every posting of a ledger of
// several accounts on one side is no reading: asked, unless the auditor said the ledger holds one
// side only.
// Judged from the import's outlook, once every other sign question is settled.
void settle_one_sided(const import::LoadedWorksheet& sheet, const ImportOutlook& outlook,
                      const std::map<std::string, std::string>& answers, records::LedgerRead& read, bool by_hand);

// The amount columns a mapping reads.
std::vector<std::uint64_t> mapped_amount_columns(const records::AmountMapping& amount);

// A column the mapping leaves unread that holds a value on most lines with an amount, named in
// the disclosure.
void disclose_unread_columns(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                             const records::ColumnMapping& mapping, records::LedgerRead& read);

}  // namespace quarrow::ledger::reading
