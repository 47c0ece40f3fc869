#pragma once
// The import request and the checks it must pass before any row is read. Each check refuses with
// one fixed text, and the checks run in a fixed order, so a request with several faults is
// always refused for the same one.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/workbook.h"
#include "records/import_records.h"

namespace quarrow::import {

// One sheet and the user's confirmed reading of it.
struct ImportInput {
    LoadedWorksheet worksheet;
    std::uint32_t header_row = 0;  // 1-based sheet row of the column headings
    records::ColumnMapping mapping;
    records::ImportConventions conventions;
    records::ImportRequirements requirements;
    records::ImportDecisionLedger decisions;
};

// Why an import run refuses its request.
struct ImportError {
    enum class Kind : std::uint8_t {
        header_row_missing,
        no_rows_below_header,
        invalid_mapping,
        invalid_convention,
        invalid_decision
    };
    Kind kind = Kind::header_row_missing;
    std::string detail;  // the text in the placeholder of the last three kinds

    // "Invalid column mapping: DebitAmount column 12 is outside the 10-column sheet", …
    std::string message() const;
    bool operator==(const ImportError&) const = default;
};

// A field the mapping maps, with its 0-based column.
struct MappedColumn {
    records::MappedField field;
    std::uint64_t column = 0;
    bool operator==(const MappedColumn&) const = default;
};

// The fields a mapping maps, in field order (custom risk columns by name), each once: the amount
// fields of its layout, every mapped column field, and one entry per custom risk column.
std::vector<MappedColumn> mapped_columns(const records::ColumnMapping& mapping);

// How a message names a field: "DebitAmount", or CustomRisk("name") with the name quoted and
// escaped.
std::string printed_name(const records::MappedField& field);

// How the auditor's screens name a field: "Preparer", "Posting date", or Custom risk 'name'.
std::string field_label(const records::MappedField& field);

// What the checks found out about the request, for the row work that follows.
struct CheckedImportRequest {
    std::size_t header_index = 0;                 // the header row's index in worksheet.rows
    std::vector<std::uint32_t> data_row_numbers;  // every row numbered above the header, ascending
    std::vector<MappedColumn> mapped_columns;
};

// The checks made before the rows are read: the header row, the row decisions, the conventions,
// the mapping, the rows beneath the header and the amount headings, in that order. The first
// failing check is the result.
std::expected<CheckedImportRequest, ImportError> check_import_request(const ImportInput& input);

// After continuation rows are joined: a decision may not target a continuation row (user
// exclusions first, then overrides, each in list order). `continuation_rows` ascending.
std::expected<void, ImportError> check_decisions_on_continuation_rows(const records::ImportDecisionLedger& decisions,
                                                                      std::span<const std::uint32_t> continuation_rows);

// After every row is normalised: an override must target a row that carries a structural finding
// (overrides in ascending row order). `rows` in ascending row number, as the import makes them.
std::expected<void, ImportError> check_structural_overrides(const records::ImportDecisionLedger& decisions,
                                                            std::span<const records::ImportedRow> rows);

}  // namespace quarrow::import
