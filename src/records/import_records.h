#pragma once
// The records of one workbook import: the vocabulary of rows (mapped fields, issues, decisions),
// normalised values, imported rows with their source identity, column mappings, conventions and
// requirements, and the import result with its accepted form. Each is a declaration on the
// record-forms machinery; the only rules written here are the ones a record adds of its own.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_forms.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// Dates of a row

enum class DateField : std::uint8_t { transaction, posting, document };
constexpr auto json_wire_names(DateField) {
    return std::array<std::string_view, 3>{"transaction", "posting", "document"};
}

// ---------------------------------------------------------------------------------------------
// Where a row came from

// What a workbook cell held.
enum class SourceValueKind : std::uint8_t { empty, text, number, native_date, boolean, error };
constexpr auto json_wire_names(SourceValueKind) {
    return std::array<std::string_view, 6>{"empty", "text", "number", "native_date", "boolean", "error"};
}

// The identity of one worksheet row; every piece of evidence that points back at the workbook
// carries one.
struct SourceIdentity {
    std::string workbook_fingerprint;
    std::string sheet_name;
    std::uint32_t original_row_number = 0;
    std::vector<std::uint32_t> continuation_rows;  // in the order the import joined them
    std::string normalized_row_id;

    bool operator==(const SourceIdentity&) const = default;
    static constexpr std::string_view json_name = "SourceIdentity";
    static auto json_fields() {
        using R = SourceIdentity;
        return fields(field<&R::workbook_fingerprint>("workbookFingerprint"), field<&R::sheet_name>("sheetName"),
                      field<&R::original_row_number>("originalRowNumber"),
                      field<&R::continuation_rows>("continuationRows", defaulted),
                      field<&R::normalized_row_id>("normalizedRowId"));
    }
    QUARROW_RECORD_FORMS(SourceIdentity)
};

}  // namespace quarrow::records
