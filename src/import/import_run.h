#pragma once
// The import run: a loaded sheet under a confirmed header, mapping, conventions, requirements and
// row decisions becomes an ImportResult. The rows beneath the header are grouped into
// transactions (continuation rows joined), account sections are found from their heading rows,
// every transaction is normalised, duplicates are flagged across rows, and the rows are counted
// by classification and by month. Every source row stays in the evidence; nothing is dropped.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/account_sections.h"
#include "import/amount_text.h"
#include "import/balance_figures.h"
#include "import/import_request.h"
#include "import/row_normalisation.h"
#include "import/workbook.h"
#include "platform/decimal.h"
#include "records/import_records.h"

namespace quarrow::import {

// The version of the evidence the run writes.
inline constexpr std::string_view IMPORT_PREFLIGHT_VERSION = "audit-import-preflight-v3";

// A cell that reads as a label rather than a number: not empty, not blank, and once white space
// and parentheses are stripped from both ends, either nothing is left ("()") or a character other
// than a space, '+', ',', '-', '.' or a digit remains. "(1,234.50)" is not label text; "R 100",
// "TRUE" and "01/02/2024" are.
bool cell_has_label_text(const WorksheetCell& cell) noexcept;

// The rows beneath the header (in sheet order) as transactions. Under continuation rows, a row
// whose only non-blank cell is the continuation column's joins the transaction above it: that
// transaction's row is copied and its continuation cell becomes text (the old text trimmed, a
// space, the joined text). The groups point into `rows`, which must outlive them.
std::vector<SourceRowGroup> group_source_rows(std::span<const WorksheetRow> rows, const records::RowJoin& join);

// The account section a row heads, when it is a section heading: the sheet's first column
// (`first_text_column`, column A unless it is empty throughout) is its only cell with label text,
// and that text names a section (`section_of_heading`). A heading that names its account by a code
// may also carry the account's opening balance beside a balance label ("1000 GCB current account |
// | Opening balance | 53385.68"); `opens`, when given, says whether it does.
std::optional<AccountSection> section_heading(const WorksheetRow& row, std::uint64_t heading_column = 0,
                                              bool* opens = nullptr);

// Under section-header account assignment: the sections in sheet order, the heading rows, and
// for every other transaction row the nearest section above it (if any).
SectionAssignment assign_account_sections(std::span<const SourceRowGroup> groups, std::uint64_t heading_column = 0);

// Where the account comes from a column: the rows that stand as a section heading would (see
// `section_heading`), name their account by a code ("4000 Sales - Tiles") and fill no mapped field
// beside the heading's own cell. They are structure, as they are under section-header account
// assignment, never postings that will not read.
std::set<std::uint32_t> lone_heading_rows(std::span<const SourceRowGroup> groups, std::uint64_t heading_column,
                                          std::span<const MappedColumn> mapped_columns);

// A decision list sorted by row number, equal numbers kept in list order.
std::vector<records::RowDecision> sorted_by_row(std::vector<records::RowDecision> decisions);

// Row number to decision; for a number given twice the later entry of the sorted list wins.
DecisionMap index_decisions_by_row(std::span<const records::RowDecision> decisions);

// Appends `duplicate_row` to every row whose normalised values (all of them, as their compact
// text) equal another row's, among the rows with an amount that are ready, review or blocked;
// then `duplicate_document_reference` to every row whose document number, trimmed and with ASCII
// letters lower-cased, another row shares, whatever its classification. Rows are matched through
// a hash map keyed by a SHA-256 digest of the compact text, never pairwise and never by the text.
// The digests are made by up to `threads` workers (0: one per worker of the pool).
void flag_duplicate_rows(std::span<records::ImportedRow> rows, unsigned threads = 1);

records::ImportSummary count_rows_by_classification(std::span<const records::ImportedRow> rows) noexcept;

// Rows per month ("YYYY-MM": the first seven characters of the date): the required date when the
// row has it, else its first date of transaction, posting, document. Rows of every
// classification count; a row without a date, or with a date text under seven characters, does
// not.
std::map<std::string, std::uint64_t> date_distribution_by_month(std::span<const records::ImportedRow> rows,
                                                                std::optional<records::DateField> required_field);

struct ImportRunOptions {
    // Workers that normalise rows; 0 means one per worker of the pool. The result does not depend on it.
    unsigned threads = 1;
    // The auditor said that the dated balance lines an account's printed total counts, without a
    // number of their own, are postings.
    bool counted_balance_lines_are_postings = false;
    // Under section headings, whose naming of the sheet's account the lines before any heading take
    // where the title and the sheet's name disagree (the auditor's choice); the one the sheet
    // settles on otherwise.
    SheetAccountSource sheet_account_source = SheetAccountSource::named;
    // The auditor said that the rows opening their accounts that the accounts' totals leave out,
    // which the figures could not settle alone, are balances brought forward.
    bool asked_openings_are_balances = false;
    // Entries whose lines do not all balance take their first row's date, number and memo all the
    // same (the auditor's word); where every entry balances they take them unasked.
    bool carry_group_fields = false;
};

// Every row an import of the sheet under this reading (and no row decisions) would make, handed to
// `visit` in sheet order and not kept: what a reading can tell of its import before it is made. The
// rows are the run's own but for the findings across rows (duplicates), which never block a row.
// Nothing is visited when the header row is not in the sheet. `figures`, when given, receives what
// the sheet's figures showed of its balances and totals.
void visit_import_rows(const LoadedWorksheet& sheet, std::uint32_t header_row, const records::ColumnMapping& mapping,
                       const records::ImportConventions& conventions, const records::ImportRequirements& requirements,
                       const std::function<void(const records::ImportedRow&)>& visit,
                       const ImportRunOptions& options = {}, BalanceFigures* figures = nullptr);

// Dated lines labelled as balances that the sheet's own figures count as postings, gathered row by
// row under `key`: an account's printed total counts them (the account's postings fall short of an
// undated total line by exactly them), or the running balance moves by their amount from a
// balance printed above them, before any posting of the account. Those with a journal, document or
// batch number of their own are postings by the sheet's own figures; the others are the label's
// word against the figures'.
class CountedBalanceLines {
public:
    CountedBalanceLines(const records::ColumnMapping& mapping, const records::ImportConventions& conventions);
    void add(std::uint64_t key, const records::ImportedRow& row);
    struct Found {
        std::vector<std::uint64_t> numbered;
        std::vector<std::uint64_t> unnumbered;
        // Of both, the lines the running balance moves by (the others a total counts).
        std::set<std::uint64_t> moved;
    };
    Found finish() const;

private:
    struct Line {
        std::uint64_t key = 0;
        bool numbered = false;
    };
    struct Account {
        platform::Decimal postings;
        platform::Decimal labelled;
        std::vector<Line> labelled_lines;
        std::vector<platform::Decimal> totals;
        std::vector<Line> moved_lines;
        std::optional<platform::Decimal> last_balance;
        bool posted = false;
        bool unread = false;
    };
    void judge(std::uint64_t key, const records::ImportedRow& row, Account& account,
               const std::optional<platform::Decimal>& balance);

    const records::ColumnMapping& mapping_;
    const records::ImportConventions& conventions_;
    CurrencyTokens tokens_;
    bool active_ = true;
    std::map<std::string, Account, std::less<>> accounts_;
};

// The whole run: the request checks, then rows to result. The first refusal is the result; a
// refused run returns nothing else.
std::expected<records::ImportResult, ImportError> run_import(ImportInput input, ImportRunOptions options = {});

}  // namespace quarrow::import
