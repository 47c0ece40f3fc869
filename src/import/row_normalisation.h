#pragma once
// One source row of a confirmed sheet becomes an ImportedRow: its stable identity, the mapped
// cells as read, the normalised values, every finding and the row's classification. Structural
// rows (blank, repeated headings, totals, section headings) are proposed for exclusion, never
// dropped, and every step runs for every row, so that the evidence of a row never depends on
// what an earlier step found.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/amount_text.h"
#include "import/import_request.h"
#include "import/workbook.h"
#include "platform/calendar.h"
#include "platform/sha256.h"
#include "records/import_records.h"

namespace quarrow::import {

// The first part of every row identity.
inline constexpr std::string_view SOURCE_ROW_ID_VERSION = "audit-source-row-v1";

// One transaction as read from the sheet: its row, and the rows joined into it as continuations.
struct SourceRowGroup {
    const WorksheetRow* source = nullptr;  // the sheet's own row
    // A private copy of the row whose continuation cell carries the joined text, when any was joined.
    std::optional<WorksheetRow> joined;
    std::vector<std::uint32_t> continuation_rows;  // in sheet order

    const WorksheetRow& cells() const { return joined ? *joined : *source; }
    std::uint32_t row_number() const { return source->original_row_number; }
};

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
};

// Reads rows under one input. Making one prepares what every row shares (the header labels, the
// currency tokens, the indicator sets, the date bounds); each `normalise` call is then
// independent of the others. Not for use by two threads at once: it keeps a hash stream.
class RowNormaliser {
public:
    explicit RowNormaliser(const RowNormalisationInput& input);

    records::ImportedRow normalise(const SourceRowGroup& row);

private:
    struct Label {
        std::size_t column;
        std::string label;
    };
    const RowNormalisationInput& in_;
    std::vector<Label> header_labels_;
    CurrencyTokens tokens_;
    std::set<std::string, std::less<>> debit_indicators_;
    std::set<std::string, std::less<>> credit_indicators_;
    std::optional<platform::Date> expected_from_;
    std::optional<platform::Date> expected_to_;
    std::string id_input_;  // the framed identity parts, the row's own last
    std::size_t id_prefix_size_ = 0;
    platform::Sha256 hash_;
};

// A single row; prepares the shared state on every call.
records::ImportedRow normalise_import_row(const SourceRowGroup& row, const RowNormalisationInput& input);

// Every row, in order. Rows are independent, so they are split over up to `threads` workers
// (0: one per hardware thread); the result is the same whatever the number.
std::vector<records::ImportedRow> normalise_import_rows(std::span<const SourceRowGroup> rows,
                                                        const RowNormalisationInput& input, unsigned threads = 1);

// Trimmed, ASCII letters lower-cased, every character but an ASCII letter or digit removed:
// "Opening Balance:" gives "openingbalance".
std::string normalise_label(std::string_view text);

// A total, balance or report-footer label: "Total", "Grand total", "Closing balance 28 Feb", …
bool is_total_or_balance_label(std::string_view text) noexcept;

// Every member trimmed and ASCII-lower-cased; empty results left out.
std::set<std::string, std::less<>> normalise_indicator_set(const std::set<std::string>& indicators);

}  // namespace quarrow::import
