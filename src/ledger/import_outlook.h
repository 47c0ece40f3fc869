#pragma once
// What an import under a reading would make of the sheet's rows, known before Import: the rows it
// would read and those it would block, by cause. A reading stands behind its import only where it
// has said what would block: a currency the auditor has not confirmed, a credit/debit mark inside
// the amounts, dates in a form that does not read, or nothing usable at all. The rows are those of
// the import's own normalisation, read once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/balance_figures.h"
#include "import/import_run.h"
#include "import/workbook.h"
#include "ledger/money_proofs.h"
#include "platform/calendar.h"
#include "platform/decimal.h"
#include "records/import_records.h"
#include "records/ledger_records.h"

namespace quarrow::ledger {

// The currency tokens every workbook read accepts unasked: the rand's symbol and code.
inline const std::set<std::string> DEFAULT_CURRENCY_TOKENS = {"R", "ZAR"};

struct ImportOutlook {
    struct Cause {
        std::uint64_t rows = 0;
        std::string example;  // the first such row's finding
    };
    struct Token {
        std::string token;
        std::uint64_t cells = 0;
        std::uint64_t first_seen = 0;  // its place among the tokens, for a stable order
        std::string example;           // the first cell that carries it
    };
    // Amount cells that conflict with the reading's convention only by grouping their thousands
    // with a mark it lacks, and would read with that mark as the thousands separator.
    struct Grouping {
        std::uint64_t cells = 0;
        std::string example;
    };

    std::uint64_t rows = 0;                            // transactions beneath the header
    std::uint64_t usable = 0;                          // ready or for review
    std::uint64_t blocked = 0;                         // blocked (rows set aside as structure are neither)
    std::map<records::ImportIssueCode, Cause> causes;  // of the blocked rows, each cause once per row
    // Amount cells of blocked rows whose only fault is a symbol or code before or after the number.
    std::vector<Token> tokens;
    std::uint64_t marked_cells = 0;  // of which carry a credit/debit mark ("250.00 CR")
    // Blocked rows that no currency token would read, with the first one's finding.
    Cause blocked_otherwise;
    std::string mark_example;
    // The reading's decimal mark and currency tokens, with which a cell is tried under another grouping.
    char32_t decimal_separator = U'.';
    std::optional<char32_t> thousands_separator = U',';
    std::set<std::string> accepted_tokens = DEFAULT_CURRENCY_TOKENS;
    Grouping apostrophe_grouped;  // "1'254.18"
    Grouping space_grouped;       // "1 254,18", with any of the spaces a ledger groups with
    // Rows not set aside with a date: read, or in a form no date order reads.
    std::uint64_t dates_read = 0;
    std::uint64_t dates_unread = 0;
    std::string date_example;
    // Postings (not set aside, with an amount) that carry no date at all, and the first one's row.
    std::uint64_t undated_postings = 0;
    std::uint32_t undated_example = 0;
    // Blocked rows without an amount whose date cell does not read: those that carry figures in
    // other cells (known once the sheet's cells are looked at) are rows the reading left, such as
    // an account heading standing where headings are not sought, and are asked before Import.
    std::vector<std::uint32_t> blocked_without_amount;
    std::vector<std::uint32_t> unread_rows_with_figures;
    std::string unread_row_example;  // the first such row's date cell, as written
    // Dated balance lines without a number of their own that an account's printed total counts,
    // by row number: the label and the sheet's figures disagree.
    std::vector<std::uint64_t> counted_balance_lines;
    // The same lines with a number of their own (a journal or document number): postings by their
    // number and the figures both, read as such and said.
    std::vector<std::uint64_t> counted_numbered_lines;
    // The rows not set aside whose date reads, by the year it reads in, with the first such row's
    // date as written: a year far from the engagement's financial year ("07/01/2567", a
    // Buddhist-era year) is counted in another calendar.
    struct YearRows {
        std::int64_t year = 0;
        std::uint64_t rows = 0;
        std::string example;
    };
    std::vector<YearRows> date_years;
    // The postings by the side their amount is stored on (a zero amount on neither), and the
    // accounts they are stored under.
    std::uint64_t debit_postings = 0;
    std::uint64_t credit_postings = 0;
    std::set<std::string, std::less<>> posted_accounts;
    // The rows set aside as the sheet's structure (headings, balances, totals), by row number.
    std::vector<std::uint32_t> set_aside_rows;
    std::string last_posted_account;
    // The same rows by the day they read as, with the first such row's date as written: how many
    // fall outside the engagement's financial year, known once its year end is.
    struct DayRows {
        std::uint64_t rows = 0;
        std::string example;
    };
    std::map<platform::Date, DayRows> date_days;
    // Rows whose amount's sign says the other side from the debit/credit indicator beside it.
    std::uint64_t signs_against_marks = 0;
    std::string sign_example;  // "row 14: '-1.234,56' beside 'D'"
    // Rows whose debit/credit indicator is in neither set, by mark (lower-cased, as the rows read
    // it), with the mark as the first such row writes it.
    struct Mark {
        std::uint64_t rows = 0;
        std::string written;
    };
    std::map<std::string, Mark> unknown_marks;
    // Of those (numbered or not), the lines the running balance moves by their own amount.
    std::set<std::uint64_t> moved_balance_lines;
    // The rows the sheet's figures show to be balances and totals, whatever their words.
    import::BalanceFigures figures;

    // The figures the sheet prints on its total and balance rows, against the postings the import
    // would store before them.
    PrintedTotals totals;
    // The row of each of `totals.disagreements`, in the same order.
    std::vector<records::SourceIdentity> disagreeing_rows;

    // Counts one row an import made or would make.
    void add(const records::ImportedRow& row);
    // A row's debit and credit cells read under the reading's convention, debits positive; none
    // where neither holds an amount or one does not read.
    std::optional<platform::Decimal> debit_less_credit(const records::ImportedRow& row) const;
    // The unconfirmed tokens, most cells first (then in the order found); marks left out.
    std::vector<Token> currency_tokens() const;
    // The separator most foreign-grouped cells would read with, named as the auditor types it.
    std::optional<std::pair<const Grouping*, std::string_view>> commonest_grouping() const;
};

// The outlook of an import of `sheet` under `read`, run with `options`; empty when the read has no
// mapping.
ImportOutlook import_outlook(const import::LoadedWorksheet& sheet, const records::LedgerRead& read,
                             const import::ImportRunOptions& options = {});

ImportOutlook import_outlook(const records::ImportResult& import);

// The currency tokens a read accepts: the default ones and those the auditor accepted when asked.
// A token that could never be a currency is left out.
std::set<std::string> accepted_currency_tokens(const std::map<std::string, std::string>& answers);

// Why an import with this outlook is refused for its dates: most of them read in years far from
// the financial year ending on `year_end` (more than ten years from it), or, without one,
// centuries from any; the calendar they look counted in is named where their distance tells it
// (a Buddhist-era year is 543 ahead, a Bikram Sambat one 56 or 57). None otherwise.
std::optional<std::string> dates_in_another_era(const ImportOutlook& outlook,
                                                std::optional<platform::Date> year_end = std::nullopt);

// Why an import with this outlook is refused: no row of it is a usable posting. None otherwise.
std::optional<std::string> nothing_usable(const ImportOutlook& outlook);

// The printed totals an import's postings disagree with, each naming its account, its row and both
// figures. An import laid out by hand is stored past them; these keep saying so, on the ledger's
// card (through `disagreeing_totals_disclosure`) and on the working paper.
std::vector<records::PrintedTotalDisagreement> disagreeing_totals(const ImportOutlook& outlook);

// The disclosure of an import's disagreeing totals: how many of the sheet's totals disagree, then
// the first few findings, one text each. Empty when none disagrees.
std::vector<std::string> disagreeing_totals_disclosure(const ImportOutlook& outlook,
                                                       std::span<const records::PrintedTotalDisagreement> found);

}  // namespace quarrow::ledger
