#pragma once
// One source row of a confirmed sheet becomes an ImportedRow: its stable identity, the mapped
// cells as read, the normalised values, every finding and the row's classification. Structural
// rows (blank, repeated headings, totals, section headings, the GL template's instruction) are
// proposed for exclusion, never dropped, and every step runs for every row, so that the evidence
// of a row never depends on what an earlier step found.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/account_sections.h"
#include "import/amount_text.h"
#include "import/import_request.h"
#include "import/row_identity.h"
#include "import/workbook.h"
#include "platform/calendar.h"
#include "records/import_records.h"

namespace quarrow::import {

// One transaction as read from the sheet: its row, and the rows joined into it as continuations.
struct SourceRowGroup {
    const WorksheetRow* source = nullptr;  // the sheet's own row
    // A private copy of the row whose continuation cell carries the joined text, when any was joined.
    std::optional<WorksheetRow> joined;
    std::vector<std::uint32_t> continuation_rows;  // in sheet order

    const WorksheetRow& cells() const { return joined ? *joined : *source; }
    std::uint32_t row_number() const { return source->original_row_number; }
};

using DecisionMap = std::map<std::uint32_t, records::RowDecision>;

// Everything one import's rows are read under; the caller keeps it alive while rows are read.
struct RowNormalisationInput {
    std::string_view workbook_fingerprint;
    std::string_view sheet_name;
    const records::ColumnMapping& mapping;
    const records::ImportConventions& conventions;
    const records::ImportRequirements& requirements;
    std::span<const WorksheetCell> header_cells;
    std::span<const MappedColumn> mapped_columns;  // as `mapped_columns` makes them
    const SectionAssignment* sections = nullptr;   // only under section-header account assignment
    const DecisionMap& user_exclusions;
    const DecisionMap& structural_inclusion_overrides;
    // Without section-header account assignment: the rows that stand as an account's heading all
    // the same, set aside as headings rather than read as postings that will not read.
    const std::set<std::uint32_t>* heading_rows = nullptr;
    // The rows the sheet's figures show to be balances or totals, whatever their words.
    const std::set<std::uint32_t>* balance_rows = nullptr;
};

// Whether a mapped date cell of the row reads as a date under `convention`.
bool has_readable_date_cell(const WorksheetRow& row, const records::ColumnMapping& mapping,
                            records::DateConvention convention);

// Whether the row's words make it a total or balance line (`total_or_balance_row`): a label in a
// cell that is not the account's own, an account cell that is wholly a label, or an account's
// total line without a date.
bool has_total_or_balance_words(const WorksheetRow& row, const records::ColumnMapping& mapping,
                                records::DateConvention convention);

// Reads rows under one input. Making one prepares what every row shares (the row identity's
// shared parts, the header labels, the currency tokens, the indicator sets, the date bounds); each
// `normalise` call is then independent of the others. Not for use by two threads at once: it
// keeps a hash stream.
class RowNormaliser {
public:
    explicit RowNormaliser(const RowNormalisationInput& input);

    // The steps below, in this order, each on every row whatever the others found; then the
    // decisions on the row and its classification.
    records::ImportedRow normalise(const SourceRowGroup& row);

private:
    struct Label {
        std::size_t column;
        std::string label;
    };

    void identify(const SourceRowGroup& group, records::SourceIdentity& identity);
    // The mapped cells as read, in field order.
    void snapshot_mapped_cells(const WorksheetRow& row, records::ImportedRow& out) const;
    // A blank row, the GL template's instruction row, a repeated header, or a total or balance
    // line; returns the non-blank cells.
    std::size_t propose_structural_exclusion(const WorksheetRow& row, std::uint32_t number,
                                             std::vector<records::ImportIssue>& issues) const;
    bool has_total_or_balance_label(const WorksheetRow& row) const;
    // Whether a mapped date cell of the row reads as a date under the row's convention.
    bool has_readable_date(const WorksheetRow& row) const;
    bool repeats_header(const WorksheetRow& row) const;
    // Mapped cells holding an error value, or a formula without a cached result.
    void check_formulas(const WorksheetRow& row, std::vector<records::ImportIssue>& issues) const;
    // The text fields and the custom risk values, trimmed.
    void read_text_fields(const WorksheetRow& row, records::NormalizedFields& n) const;
    // Under section headings: the row's section, or why it has none.
    void place_in_section(std::uint32_t number, std::size_t non_blank, records::ImportedRow& out) const;
    void read_amount(const WorksheetRow& row, records::ImportedRow& out) const;
    void read_amount_as(const WorksheetRow& row, const records::DebitCreditAmounts& layout,
                        records::ImportedRow& out) const;
    void read_amount_as(const WorksheetRow& row, const records::SignedAmounts& layout, records::ImportedRow& out) const;
    void read_amount_as(const WorksheetRow& row, const records::AmountWithIndicator& layout,
                        records::ImportedRow& out) const;
    // Each mapped date, with the range it is expected in.
    void read_dates(const WorksheetRow& row, records::ImportedRow& out) const;

    const RowNormalisationInput& in_;
    RowIdentity identity_;
    std::vector<Label> header_labels_;
    CurrencyTokens tokens_;
    std::set<std::string, std::less<>> debit_indicators_;
    std::set<std::string, std::less<>> credit_indicators_;
    std::optional<platform::Date> expected_from_;
    std::optional<platform::Date> expected_to_;
};

// A row's debit and credit figures as `reading` reads them (see FigureSigns), each a magnitude:
// `*_hidden` says the figure's number format shows it without its sign. Blank figures are none.
struct SidedFigures {
    platform::Decimal debit;
    platform::Decimal credit;
};
SidedFigures figures_read(records::FigureSigns reading, const std::optional<platform::Decimal>& debit,
                          bool debit_hidden, const std::optional<platform::Decimal>& credit, bool credit_hidden);

// Whether the row's account (its code, else its name) is one whose signed amounts carry the other
// sign from the layout's `positiveIs`.
bool signed_otherwise(const records::SignedAmounts& layout, const records::NormalizedFields& row);

// Under a mapping whose rows are two postings: the posting of the row's contra account (the
// counterparty code's), on the other side with the row's date, amount and texts and an identity of
// its own; none for a structural row or one that names no contra account.
std::optional<records::ImportedRow> contra_posting(const records::ImportedRow& row, RowIdentity& identity);

// A single row; prepares the shared state on every call.
records::ImportedRow normalise_import_row(const SourceRowGroup& row, const RowNormalisationInput& input);

// Every row, in order, each followed by its contra account's posting where the mapping makes
// every row two. Rows are independent, so they are split over up to `threads` workers
// (0: one per worker of the pool); the result is the same whatever the number.
std::vector<records::ImportedRow> normalise_import_rows(std::span<const SourceRowGroup> rows,
                                                        const RowNormalisationInput& input, unsigned threads = 1);

}  // namespace quarrow::import
