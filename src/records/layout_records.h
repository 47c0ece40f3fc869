#pragma once
// The records of a first look at a workbook and of a proposed sheet layout: the heading roles,
// the workbook scan with its sheets, header candidates, preview rows and warnings, and the layout
// proposal. The command layer sends them to the interface in these JSON forms.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/import_records.h"
#include "records/record_forms.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// Heading roles

// What a column heading says its column holds. The enumerators are declared in byte order of
// their wire names, so that sets and maps of roles come out in the order their JSON shows.
enum class HeaderRole : std::uint8_t {
    account_code,
    account_name,
    amount,
    batch_number,
    cost_centre,
    counterparty,
    credit,
    date,
    debit,
    debit_credit_indicator,
    description,
    document_number,
    journal_number,
    reference,
    running_balance,
    source_type,
};
constexpr auto json_wire_names(HeaderRole) {
    return std::array<std::string_view, 16>{
        "account_code", "account_name",    "amount",         "batch_number", "cost_centre",
        "counterparty", "credit",          "date",           "debit",        "debit_credit_indicator",
        "description",  "document_number", "journal_number", "reference",    "running_balance",
        "source_type"};
}
constexpr bool header_role_names_sorted() {
    const auto names = json_wire_names(HeaderRole{});
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (!(names[i - 1] < names[i])) return false;
    }
    return true;
}
static_assert(header_role_names_sorted(), "roles are declared in byte order of their wire names");
inline constexpr std::size_t kHeaderRoleCount = 16;

// ---------------------------------------------------------------------------------------------
// Workbook scan

enum class SheetVisibility : std::uint8_t { visible, hidden, very_hidden };
constexpr auto json_wire_names(SheetVisibility) {
    return std::array<std::string_view, 3>{"visible", "hidden", "very_hidden"};
}

enum class ScanWarningCode : std::uint8_t {
    hidden_sheet,
    very_large_sheet,
    formula_inspection_unavailable,
    merged_cells_not_exposed,
    filtered_rows_not_exposed,
};
constexpr auto json_wire_names(ScanWarningCode) {
    return std::array<std::string_view, 5>{"hidden_sheet", "very_large_sheet", "formula_inspection_unavailable",
                                           "merged_cells_not_exposed", "filtered_rows_not_exposed"};
}

// A row that may hold the column headings.
struct HeaderCandidate {
    std::uint32_t row_number = 0;
    std::uint32_t score = 0;
    std::vector<HeaderRole> recognized_fields;  // distinct, in byte order of their wire names
    std::uint32_t non_empty_cells = 0;

    bool operator==(const HeaderCandidate&) const = default;
    static constexpr std::string_view json_name = "HeaderCandidate";
    template <class = void>
    static auto json_fields() {
        using R = HeaderCandidate;
        return fields(field<&R::row_number>("rowNumber"), field<&R::score>("score"),
                      field<&R::recognized_fields>("recognizedFields"), field<&R::non_empty_cells>("nonEmptyCells"));
    }
    QUARROW_RECORD_FORMS(HeaderCandidate)
};

struct PreviewRow {
    std::uint32_t original_row_number = 0;
    std::vector<std::string> values;  // one per column from column A

    bool operator==(const PreviewRow&) const = default;
    static constexpr std::string_view json_name = "PreviewRow";
    template <class = void>
    static auto json_fields() {
        using R = PreviewRow;
        return fields(field<&R::original_row_number>("originalRowNumber"), field<&R::values>("values"));
    }
    QUARROW_RECORD_FORMS(PreviewRow)
};

struct SheetScan {
    std::string name;
    SheetVisibility visibility = SheetVisibility::visible;
    std::uint32_t row_count = 0;
    std::uint32_t column_count = 0;
    std::vector<HeaderCandidate> likely_headers;  // at most 5, best first
    std::vector<PreviewRow> preview;              // at most 20

    bool operator==(const SheetScan&) const = default;
    static constexpr std::string_view json_name = "SheetScan";
    template <class = void>
    static auto json_fields() {
        using R = SheetScan;
        return fields(field<&R::name>("name"), field<&R::visibility>("visibility"), field<&R::row_count>("rowCount"),
                      field<&R::column_count>("columnCount"), field<&R::likely_headers>("likelyHeaders"),
                      field<&R::preview>("preview"));
    }
    QUARROW_RECORD_FORMS(SheetScan)
};

// What the workbook reader can show; the same for every workbook.
struct WorkbookCapabilities {
    bool sheet_visibility = true;
    bool merged_cells = false;
    bool filtered_rows = false;

    bool operator==(const WorkbookCapabilities&) const = default;
    static constexpr std::string_view json_name = "WorkbookCapabilities";
    template <class = void>
    static auto json_fields() {
        using R = WorkbookCapabilities;
        return fields(field<&R::sheet_visibility>("sheetVisibility"), field<&R::merged_cells>("mergedCells"),
                      field<&R::filtered_rows>("filteredRows"));
    }
    QUARROW_RECORD_FORMS(WorkbookCapabilities)
};

struct ScanWarning {
    ScanWarningCode code = ScanWarningCode::filtered_rows_not_exposed;
    std::optional<std::string> sheet_name;  // none for a warning about the whole workbook
    std::string message;

    bool operator==(const ScanWarning&) const = default;
    static constexpr std::string_view json_name = "ScanWarning";
    template <class = void>
    static auto json_fields() {
        using R = ScanWarning;
        return fields(field<&R::code>("code"), field<&R::sheet_name>("sheetName"), field<&R::message>("message"));
    }
    QUARROW_RECORD_FORMS(ScanWarning)
};

struct WorkbookScan {
    std::string file_name;
    std::string file_fingerprint;
    std::vector<SheetScan> sheets;  // in workbook order
    WorkbookCapabilities capabilities;
    std::vector<ScanWarning> warnings;

    bool operator==(const WorkbookScan&) const = default;
    static constexpr std::string_view json_name = "WorkbookScan";
    template <class = void>
    static auto json_fields() {
        using R = WorkbookScan;
        return fields(field<&R::file_name>("fileName"), field<&R::file_fingerprint>("fileFingerprint"),
                      field<&R::sheets>("sheets"), field<&R::capabilities>("capabilities"),
                      field<&R::warnings>("warnings"));
    }
    QUARROW_RECORD_FORMS(WorkbookScan)
};

// ---------------------------------------------------------------------------------------------
// Layout proposal

enum class LayoutConfidence : std::uint8_t { high, medium, low };
constexpr auto json_wire_names(LayoutConfidence) { return std::array<std::string_view, 3>{"high", "medium", "low"}; }

// A proposed reading of one sheet, for the user to confirm or correct. Columns are 0-based.
struct LayoutProposal {
    std::string sheet_name;
    std::optional<std::uint32_t> header_row;  // the header row's number; none without a header
    AccountAssignment account_assignment;
    RowJoin row_join;
    std::optional<AmountMapping> amount;
    std::map<HeaderRole, std::uint64_t> columns;    // the leftmost column of each role in the header
    std::vector<std::uint32_t> account_boundaries;  // rows where the cumulative balance restarts
    LayoutConfidence confidence = LayoutConfidence::low;
    std::vector<std::string> observations;
    std::vector<std::string> unresolved;

    bool operator==(const LayoutProposal&) const = default;
    static constexpr std::string_view json_name = "LayoutProposal";
    template <class = void>
    static auto json_fields() {
        using R = LayoutProposal;
        return fields(field<&R::sheet_name>("sheetName"), field<&R::header_row>("headerRow"),
                      field<&R::account_assignment>("accountAssignment"), field<&R::row_join>("rowJoin"),
                      field<&R::amount>("amount"), field<&R::columns, MapCodec<HeaderRole, UsizeCodec>>("columns"),
                      field<&R::account_boundaries>("accountBoundaries", defaulted | omit_empty),
                      field<&R::confidence>("confidence"), field<&R::observations>("observations"),
                      field<&R::unresolved>("unresolved"));
    }
    QUARROW_RECORD_FORMS(LayoutProposal)
};

}  // namespace quarrow::records
