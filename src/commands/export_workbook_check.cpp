/*
 * Checks that a generated XLSX working paper says the same as the project's finalised selection.
 * build_export_evidence first gathers the expected values from the project, one side for a single
 * run or one for each run of a pair. verify_export_workbook then reads the bytes once into
 * ExportWorkbookSheets and compares each side's memo, selected items and underlying lines with
 * that evidence through a SheetView. Rows are matched by position, so evidence and workbook must
 * list items and lines in the same order. The first difference ends the check and is returned as
 * its error.
 */
#include "commands/export_workbook_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "platform/float_text.h"
#include "platform/unicode.h"
#include "platform/workbook/xlsx_reader.h"

namespace quarrow::commands {
namespace {

using platform::CellRange;
using platform::RangeCell;
using platform::ValueType;

// Shared by the sheet list, a sheet that can't be found, the row-four headings and a sheet whose
// cells or formulas can't be read; the other three codes each belong to one sheet's values.
constexpr std::string_view STRUCTURE_INVALID = "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID";
constexpr std::string_view MANIFEST_MISMATCH = "AUDIT_EXPORT_MANIFEST_MISMATCH";
constexpr std::string_view SELECTED_ITEMS_MISMATCH = "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH";
constexpr std::string_view UNDERLYING_LINES_MISMATCH = "AUDIT_EXPORT_UNDERLYING_LINES_MISMATCH";

// These three names serve both the expected sheet list and the later lookups by name, so a sheet
// accepted by the list is also the one the checks open.
constexpr std::string_view MEMO = "Selection Memo";
constexpr std::string_view SELECTED_ITEMS = "Selected Items";
constexpr std::string_view UNDERLYING_LINES = "Underlying Lines";
// The order counts, because the workbook's names are compared with the expected list position by
// position. These five repeat for each side; with the three shared sheets an unpaired workbook has
// 5 + 3 = 8.
constexpr std::array<std::string_view, 5> BASE_SHEETS = {MEMO, "Population Summary", SELECTED_ITEMS, UNDERLYING_LINES,
                                                         "Risk Rules and Matches"};
// These stand once, without a prefix, after the sheets of all sides. Their formulas are scanned
// but their values are not kept or compared.
constexpr std::array<std::string_view, 3> SHARED_SHEETS = {"Mapping and Import Issues", "Exclusions and Blocked Rows",
                                                           "Selection Run Audit Trail"};
constexpr std::string_view PAIRED_OVERVIEW = "Paired Run Overview";

// Columns by their 0-based place in the used range.
constexpr std::uint32_t COL_A = 0, COL_B = 1, COL_C = 2, COL_D = 3, COL_F = 5, COL_O = 14, COL_P = 15, COL_U = 20,
                        COL_AE = 30;

CommandError evidence_invalid(std::string_view unit_id, std::string_view what) {
    return CommandError::from_formatted("AUDIT_EXPORT_SELECTION_EVIDENCE_INVALID",
                                        "Selected unit '" + std::string(unit_id) + "' " + std::string(what));
}

// A text that does not parse becomes none. The row checks demand an amount on both sides, so none
// never counts as a match, not even against another none.
std::optional<platform::Decimal> decimal_of(std::string_view text) {
    auto parsed = platform::Decimal::parse(text);
    if (!parsed) return std::nullopt;
    return *parsed;
}

// Keeps the sheet names of a pair's two directions apart, as in "CR — Selection Memo". Any sign
// scope other than credits gives "DR", and the prefix is put before the base name with nothing
// added between them.
std::string side_prefix(const records::FinalisedSelectionSnapshot& snapshot) {
    const bool credits = snapshot.population_definition.sign_scope == records::SignScope::credits;
    return std::string(credits ? "CR" : "DR") + " \u2014 ";
}

// A pair with two sides gives 1 + 2 × 5 + 3 = 14 names, the sides in the order the evidence holds
// them.
std::vector<std::string> expected_sheet_names(const ExportEvidenceSet& evidence) {
    std::vector<std::string> names;
    if (evidence.paired) names.emplace_back(PAIRED_OVERVIEW);
    for (const ExportSide& side : evidence.sides) {
        for (std::string_view base : BASE_SHEETS) names.push_back(side.sheet_prefix + std::string(base));
    }
    for (std::string_view shared : SHARED_SHEETS) names.emplace_back(shared);
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

// The sheets whose values the per-run checks read.
bool is_checked_sheet(const ExportEvidenceSet& evidence, std::string_view name) {
    for (const ExportSide& side : evidence.sides) {
        // The prefix is cut off before the base name is compared, so "CR — Selected Items" is
        // tested as "Selected Items". An unpaired side has an empty prefix and the whole name is
        // tested.
        if (!name.starts_with(side.sheet_prefix)) continue;
        const std::string_view base = name.substr(side.sheet_prefix.size());
        if (base == MEMO || base == SELECTED_ITEMS || base == UNDERLYING_LINES) return true;
    }
    return false;
}

// A sheet's used range seen from its first row and column.
class SheetView {
public:
    explicit SheetView(const CellRange& range) : range_(range) {}

    const CellRange& range() const { return range_; }
    // Rows counted from the range's first row: 1 is its first row.
    std::size_t row_span() const { return range_.empty() ? 0 : range_.last_row() - range_.first_row() + 1; }
    // The cell at a 0-based column of the range within a stored row, or none.
    const RangeCell* cell(const CellRange::Row& row, std::uint32_t column) const {
        // Columns are counted from where the used range begins: if it begins at sheet column 1,
        // COL_B is sheet column 2. The sum is made in 64 bits so that it cannot wrap. The binary
        // search relies on a row's cells being in ascending column order.
        const std::uint64_t wanted = std::uint64_t{range_.first_column()} + column;
        const auto found = std::lower_bound(row.cells.begin(), row.cells.end(), wanted,
                                            [](const RangeCell& c, std::uint64_t col) { return c.column < col; });
        if (found == row.cells.end() || found->column != wanted) return nullptr;
        return &*found;
    }
    // The stored row at the range's row four, if any.
    std::optional<CellRange::Row> heading_row() const {
        // With a range beginning at row 0 the headings are in row 3. Rows may be missing from the
        // stored list, so the row is looked for by its number and not by its index; passing that
        // number means it isn't there.
        const std::uint32_t wanted = range_.first_row() + 3;
        for (std::size_t i = 0; i < range_.row_count(); ++i) {
            const CellRange::Row row = range_.row(i);
            if (row.row == wanted) return row;
            if (row.row > wanted) break;
        }
        return std::nullopt;
    }
    // The rows after the first four that hold at least one value, in order.
    std::vector<CellRange::Row> data_rows() const {
        // Rows without any value are dropped, so blank rows between or below the data neither
        // change the row count nor shift a row against its evidence. With a range beginning at row
        // 0, the first possible data row is row 4.
        std::vector<CellRange::Row> rows;
        if (range_.empty()) return rows;
        const std::uint32_t after = range_.first_row() + 3;
        for (std::size_t i = 0; i < range_.row_count(); ++i) {
            const CellRange::Row row = range_.row(i);
            if (row.row <= after) continue;
            const bool any = std::any_of(row.cells.begin(), row.cells.end(),
                                         [](const RangeCell& c) { return c.type != ValueType::empty; });
            if (any) rows.push_back(row);
        }
        return rows;
    }
    // A column with no stored cell passes a null pointer on, which the conversion turns into none;
    // callers need no separate test for a missing cell. The same holds for the two readers below.
    std::optional<std::string> text(const CellRange::Row& row, std::uint32_t column) const {
        return cell_to_text(range_, cell(row, column));
    }
    std::optional<std::uint64_t> whole(const CellRange::Row& row, std::uint32_t column) const {
        return cell_to_unsigned(range_, cell(row, column));
    }
    std::optional<platform::Decimal> decimal(const CellRange::Row& row, std::uint32_t column) const {
        return cell_to_decimal(range_, cell(row, column));
    }

private:
    // Held by reference: the range must outlive the view. The views made here look at ranges kept
    // inside ExportWorkbookSheets, which lives through the whole check.
    const CellRange& range_;
};

// The pointer leads into the workbook's own values and is good only while that object stays alive
// and unchanged. A sheet whose values were not kept is reported in the same way as one that does
// not exist.
std::expected<const CellRange*, CommandError> open_sheet(const ExportWorkbookSheets& workbook,
                                                         const std::string& sheet) {
    const CellRange* range = workbook.find(sheet);
    if (range == nullptr) {
        return std::unexpected(CommandError::from_formatted(
            STRUCTURE_INVALID, "Cannot read " + sheet + ": the workbook has no such sheet"));
    }
    return range;
}

template <std::size_t N>
std::expected<void, CommandError> check_headings(const SheetView& view, const std::string& sheet,
                                                 const std::array<std::string_view, N>& headings) {
    // Too few rows is told apart from wrong headings. It also covers an empty range, whose span is
    // 0, before heading_row reads the range's first row.
    if (view.row_span() < 4) {
        return std::unexpected(CommandError::from_formatted(
            STRUCTURE_INVALID, "Worksheet '" + sheet + "' has no row-four heading contract."));
    }
    const auto row = view.heading_row();
    // Only the first N columns are compared, so further headings to the right are not looked at. A
    // missing row or cell reads as empty text and fails against any heading that has words in it.
    for (std::uint32_t column = 0; column < N; ++column) {
        const std::optional<std::string> text = row ? view.text(*row, column) : std::nullopt;
        if (text.value_or(std::string()) != headings[column]) {
            return std::unexpected(CommandError::from_formatted(
                STRUCTURE_INVALID, "Worksheet '" + sheet + "' headings do not match the Quarrow export contract."));
        }
    }
    return {};
}

std::expected<void, CommandError> check_memo(const SheetView& view, const std::string& sheet,
                                             const ExportEvidence& evidence) {
    const std::vector<CellRange::Row> rows = view.data_rows();
    // The memo is read as label and value pairs from columns B and C, wherever their rows stand. A
    // row lacking either is passed over, and when a label occurs twice the later value is the one
    // compared.
    std::unordered_map<std::string, std::string> fields;
    for (const CellRange::Row& row : rows) {
        auto label = view.text(row, COL_B);
        auto value = view.text(row, COL_C);
        if (!label || !value) continue;
        fields.insert_or_assign(std::move(*label), std::move(*value));
    }
    // Pairs each memo label with a pointer to the evidence text it must equal. The comparison is
    // exact, with no trimming or change of case, and a label that is absent fails like a wrong
    // value.
    const std::pair<std::string_view, const std::string*> manifest[] = {
        {"Project ID", &evidence.project_id},
        {"Run ID", &evidence.run_id},
        {"Finalised snapshot fingerprint", &evidence.snapshot_fingerprint},
        {"Sample-run record fingerprint", &evidence.record_fingerprint},
        {"Selection fingerprint", &evidence.selection_fingerprint},
        {"Population fingerprint", &evidence.population_fingerprint},
        {"Mapping fingerprint", &evidence.mapping_fingerprint},
        {"Workbook hash", &evidence.workbook_hash},
    };
    for (const auto& [label, expected] : manifest) {
        const auto found = fields.find(std::string(label));
        if (found == fields.end() || found->second != *expected) {
            return std::unexpected(CommandError::from_formatted(
                MANIFEST_MISMATCH,
                sheet + " field '" + std::string(label) + "' does not match the latest immutable run."));
        }
    }
    // The count is read as a whole number and not as text, so a cell holding 25, 25.0 or the text
    // "25" all agree with 25 selected items. The first row with this label decides; if there is
    // none, the check fails.
    for (const CellRange::Row& row : rows) {
        if (view.text(row, COL_B) != std::optional<std::string>("Actual total selected items")) continue;
        if (view.whole(row, COL_C) == std::optional<std::uint64_t>(evidence.selected_items.size())) return {};
        break;
    }
    return std::unexpected(CommandError::from_formatted(
        MANIFEST_MISMATCH, sheet + " selected-item count does not match the latest immutable run."));
}

// Both bounds are included and are sheet columns, not places in the used range, so the caller adds
// the range's first column beforehand.
bool row_has_value_in(const CellRange::Row& row, std::uint64_t first, std::uint64_t last) {
    return std::any_of(row.cells.begin(), row.cells.end(), [&](const RangeCell& c) {
        return c.column >= first && c.column <= last && c.type != ValueType::empty;
    });
}

std::expected<void, CommandError> check_selected_items(const SheetView& view, const std::string& sheet,
                                                       const ExportEvidence& evidence) {
    if (auto headings = check_headings(view, sheet, SELECTED_ITEMS_HEADINGS); !headings) return headings;
    const std::vector<CellRange::Row> rows = view.data_rows();
    // Equal counts are needed before the loop: it walks the sheet's rows and uses the same index
    // in the evidence, which would otherwise run past its end or leave items unchecked.
    if (rows.size() != evidence.selected_items.size()) {
        return std::unexpected(CommandError::make(SELECTED_ITEMS_MISMATCH,
                                                  "Selected Items row count does not match the latest immutable run."));
    }
    // Columns U to AE are places 20 to 30 in the range, both included, which makes the eleven
    // testing columns. Widening before the addition keeps the sum from wrapping.
    const std::uint64_t first_testing = std::uint64_t{view.range().first_column()} + COL_U;
    const std::uint64_t last_testing = std::uint64_t{view.range().first_column()} + COL_AE;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const CellRange::Row& row = rows[k];
        const ExportSelectedItem& item = evidence.selected_items[k];
        const std::optional<platform::Decimal> amount = view.decimal(row, COL_F);
        // Both amounts are tested for presence before they are dereferenced and compared as
        // decimals, so the way a figure is written in the cell does not matter. The row number is
        // likewise compared as a number, the ids as exact text.
        const bool matches = view.text(row, COL_B) == std::optional<std::string>(item.selected_item_id) &&
                             view.text(row, COL_C) == std::optional<std::string>(item.unit_id) && amount &&
                             item.amount && *amount == *item.amount &&
                             view.whole(row, COL_O) == std::optional<std::uint64_t>(item.source_row_number) &&
                             view.text(row, COL_P) == std::optional<std::string>(item.source_row_id);
        if (!matches) {
            return std::unexpected(CommandError::from_formatted(
                SELECTED_ITEMS_MISMATCH,
                "Selected Items evidence for '" + item.unit_id + "' does not match the latest immutable run."));
        }
        // Any cell type other than empty counts as a value, so a 0 or a false here is refused just
        // like a written note.
        if (row_has_value_in(row, first_testing, last_testing)) {
            return std::unexpected(CommandError::make(
                "AUDIT_EXPORT_TESTING_COLUMNS_NOT_BLANK",
                "The eleven auditor testing columns must be blank in a newly generated working paper."));
        }
    }
    return {};
}

std::expected<void, CommandError> check_underlying_lines(const SheetView& view, const std::string& sheet,
                                                         const ExportEvidence& evidence) {
    if (auto headings = check_headings(view, sheet, UNDERLYING_LINES_HEADINGS); !headings) return headings;
    const std::vector<CellRange::Row> rows = view.data_rows();
    // Counts source lines, not items: two selected items with three and one lines behind them need
    // four rows, in the order of the items and of the lines within each.
    if (rows.size() != evidence.underlying_lines.size()) {
        return std::unexpected(CommandError::make(
            UNDERLYING_LINES_MISMATCH,
            "Underlying Lines row count does not match every source line behind the latest immutable selection."));
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const CellRange::Row& row = rows[k];
        const ExportUnderlyingLine& line = evidence.underlying_lines[k];
        const std::optional<platform::Decimal> amount = view.decimal(row, COL_D);
        // The line's id must stand in both column C and column P. The amount here is the line's
        // signed amount, whereas the Selected Items sheet carries the unit's absolute exposure.
        const bool matches = view.text(row, COL_A) == std::optional<std::string>(line.selected_item_id) &&
                             view.text(row, COL_B) == std::optional<std::string>(line.unit_id) &&
                             view.text(row, COL_C) == std::optional<std::string>(line.line_id) && amount &&
                             line.amount && *amount == *line.amount &&
                             view.whole(row, COL_O) == std::optional<std::uint64_t>(line.row_number) &&
                             view.text(row, COL_P) == std::optional<std::string>(line.line_id);
        if (!matches) {
            return std::unexpected(CommandError::from_formatted(
                UNDERLYING_LINES_MISMATCH,
                "Underlying source-line evidence '" + line.line_id + "' does not match the latest immutable run."));
        }
    }
    return {};
}

// Opens the bytes, checks the sheet list and reads every sheet once: its formulas are scanned and,
// for the sheets the per-run checks read, its values kept.
std::expected<ExportWorkbookSheets, CommandError> read_workbook(std::span<const std::uint8_t> bytes,
                                                                const ExportEvidenceSet& evidence) {
    // Running out of memory while opening is turned into a read error, so the caller gets it as an
    // ordinary command error and not as an exception. Each sheet's read below is wrapped in the
    // same way.
    auto opened = [&]() -> std::expected<std::unique_ptr<platform::WorkbookReader>, platform::ReadError> {
        try {
            return platform::open_xlsx(bytes);
        } catch (const std::bad_alloc&) {
            return std::unexpected(
                platform::ReadError{platform::ReadError::Kind::out_of_memory, "the workbook needs too much memory"});
        }
    }();
    if (!opened) {
        return std::unexpected(CommandError::from_formatted(
            "AUDIT_EXPORT_XLSX_INVALID",
            "The supplied bytes are not a readable XLSX workbook: " + opened.error().message()));
    }
    platform::WorkbookReader& reader = **opened;
    ExportWorkbookSheets workbook;
    for (const platform::SheetInfo& info : reader.sheets()) workbook.names.push_back(info.name);
    const std::vector<std::string> expected = expected_sheet_names(evidence);
    // Compared as whole lists, so a missing, extra, renamed or moved sheet fails. This comes
    // before any sheet is read, so a workbook of the wrong shape costs no cell reading.
    if (workbook.names != expected) {
        return std::unexpected(CommandError::from_formatted(
            STRUCTURE_INVALID,
            evidence.paired
                ? "The paired-run workbook must contain exactly these sheets in the approved order: " +
                      joined(expected) + "."
                : std::string("The workbook must contain exactly the eight required Quarrow sheets in the approved "
                              "order.")));
    }
    // Gives each name a slot at the same index. A slot is filled only for the memo, items and
    // lines sheets; the rest stay none, and find treats those as absent.
    workbook.values.resize(workbook.names.size());
    for (std::size_t i = 0; i < workbook.names.size(); ++i) {
        const std::string& sheet = workbook.names[i];
        auto read = [&]() -> std::expected<platform::SheetRanges, platform::ReadError> {
            try {
                return reader.read_sheet(i);
            } catch (const std::bad_alloc&) {
                return std::unexpected(
                    platform::ReadError{platform::ReadError::Kind::out_of_memory, "the sheet needs too much memory"});
            }
        }();
        // Either failure stops the check, since a sheet whose formulas cannot be read cannot be
        // shown to be free of them. The read is tested first because formula_error exists only
        // when it succeeded.
        if (!read || read->formula_error) {
            const std::string reason = read ? read->formula_error->message() : read.error().message();
            return std::unexpected(CommandError::from_formatted(
                STRUCTURE_INVALID, "Cannot inspect formulas in worksheet '" + sheet + "': " + reason));
        }
        const CellRange& formulas = read->formulas;
        for (std::size_t r = 0; r < formulas.row_count(); ++r) {
            for (const RangeCell& cell : formulas.row(r).cells) {
                // Formula text made only of white space does not count. The scan covers every
                // sheet, including those whose values are never compared.
                if (!platform::trim_white_space(formulas.text(cell)).empty()) {
                    return std::unexpected(CommandError::from_formatted(
                        "AUDIT_EXPORT_FORMULA_REJECTED",
                        "Worksheet '" + sheet +
                            "' contains a formula; generated Quarrow evidence must be formula-free."));
                }
            }
        }
        // Only the values are moved out, once the scan of this sheet's formulas is done; the
        // formulas are dropped with the read result at the end of the pass.
        if (is_checked_sheet(evidence, sheet)) workbook.values[i] = std::move(read->values);
    }
    return workbook;
}

}  // namespace

std::expected<ExportEvidence, CommandError> evidence_of_snapshot(const records::AuditProject& project,
                                                                 const records::FinalisedSelectionSnapshot& snapshot) {
    const records::SampleRun& run = snapshot.sample_run;
    ExportEvidence evidence;
    evidence.project_id = project.project_id;
    evidence.run_id = run.run_id;
    evidence.snapshot_fingerprint = snapshot.snapshot_fingerprint;
    evidence.record_fingerprint = run.record_fingerprint;
    evidence.selection_fingerprint = snapshot.selection_preview.selection_fingerprint;
    evidence.population_fingerprint = snapshot.population->population_fingerprint;
    evidence.mapping_fingerprint = snapshot.accepted_import->import_result.mapping_fingerprint;
    evidence.workbook_hash = snapshot.accepted_import->import_result.workbook_fingerprint;

    // Finds each selected unit without a search through the whole population. The keys are views
    // into the snapshot's own unit ids, so the map must not outlive the snapshot.
    std::unordered_map<std::string_view, const records::PopulationUnit*> units;
    units.reserve(snapshot.population->units.size());
    for (const records::PopulationUnit& unit : snapshot.population->units) units.emplace(unit.unit_id, &unit);

    evidence.selected_items.reserve(run.selected_units.size());
    for (const records::SelectedUnit& selected : run.selected_units) {
        const auto found = units.find(selected.unit_id);
        if (found == units.end())
            return std::unexpected(evidence_invalid(selected.unit_id, "is absent from the frozen population."));
        const records::PopulationUnit& unit = *found->second;
        // Tested before front() is called below, which needs at least one line. It also means that
        // each selected item has a source row to be compared with.
        if (unit.underlying_lines.empty())
            return std::unexpected(evidence_invalid(selected.unit_id, "has no underlying source line."));
        // The item's id is the run's id, a hyphen and the unit's id: run "R1" and unit "U7" give
        // "R1-U7". Both sheets must carry this id, which ties the lines to their item.
        std::string item_id = run.run_id + "-" + selected.unit_id;
        const records::SourceIdentity& first = unit.underlying_lines.front().identity;
        for (const records::PopulationLine& line : unit.underlying_lines) {
            const auto& amount = line.normalized.amount;
            // A line with no normalised amount is expected to show zero. One whose amount is there
            // but does not parse becomes none, and its row then fails the check. The item id is
            // copied for each line and moved only after this loop.
            evidence.underlying_lines.push_back(ExportUnderlyingLine{
                item_id, selected.unit_id, line.identity.normalized_row_id,
                amount ? decimal_of(amount->signed_amount) : std::optional<platform::Decimal>(platform::Decimal()),
                line.identity.original_row_number});
        }
        evidence.selected_items.push_back(ExportSelectedItem{std::move(item_id), selected.unit_id,
                                                             decimal_of(selected.absolute_exposure),
                                                             first.normalized_row_id, first.original_row_number});
    }
    return evidence;
}

std::expected<ExportEvidenceSet, CommandError> build_export_evidence(const records::AuditProject& project) {
    if (project.finalised_snapshots.empty()) {
        return std::unexpected(CommandError::make("AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION",
                                                  "Finalise a selection before exporting its working paper."));
    }
    const records::FinalisedSelectionSnapshot& last = project.finalised_snapshots.back();
    ExportEvidenceSet set;
    set.paired = last.pair_id.has_value();
    for (const records::FinalisedSelectionSnapshot& snapshot : project.finalised_snapshots) {
        // With pair ids none, P1, P1 both P1 snapshots become sides, in their stored order. When
        // the last snapshot has no pair id, it alone is taken, recognised by its address and not
        // by its contents.
        if (set.paired ? snapshot.pair_id != last.pair_id : &snapshot != &last) continue;
        auto evidence = evidence_of_snapshot(project, snapshot);
        if (!evidence) return std::unexpected(std::move(evidence.error()));
        set.sides.push_back(ExportSide{set.paired ? side_prefix(snapshot) : std::string(), std::move(*evidence)});
    }
    return set;
}

const platform::CellRange* ExportWorkbookSheets::find(std::string_view name) const {
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i] == name && values[i]) return &*values[i];
    }
    return nullptr;
}

std::expected<void, CommandError> verify_export_workbook(std::span<const std::uint8_t> bytes,
                                                         const ExportEvidenceSet& evidence) {
    auto workbook = read_workbook(bytes, evidence);
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    for (const ExportSide& side : evidence.sides) {
        // The sides share the one workbook read above, so its sheets are not parsed again for the
        // second run of a pair.
        if (auto checked = verify_export_workbook_sheets(*workbook, side.sheet_prefix, side.evidence); !checked)
            return checked;
    }
    return {};
}

// Compares values only. The sheet list and the absence of formulas are settled when the workbook
// is read, so a caller that comes here directly must have had those checked already.
std::expected<void, CommandError> verify_export_workbook_sheets(const ExportWorkbookSheets& workbook,
                                                                std::string_view prefix,
                                                                const ExportEvidence& evidence) {
    const std::string memo = std::string(prefix) + std::string(MEMO);
    auto memo_range = open_sheet(workbook, memo);
    if (!memo_range) return std::unexpected(std::move(memo_range.error()));
    if (auto checked = check_memo(SheetView(**memo_range), memo, evidence); !checked) return checked;

    const std::string items = std::string(prefix) + std::string(SELECTED_ITEMS);
    auto items_range = open_sheet(workbook, items);
    if (!items_range) return std::unexpected(std::move(items_range.error()));
    if (auto checked = check_selected_items(SheetView(**items_range), items, evidence); !checked) return checked;

    const std::string lines = std::string(prefix) + std::string(UNDERLYING_LINES);
    auto lines_range = open_sheet(workbook, lines);
    if (!lines_range) return std::unexpected(std::move(lines_range.error()));
    return check_underlying_lines(SheetView(**lines_range), lines, evidence);
}

std::optional<std::string> cell_to_text(const CellRange& range, const RangeCell* cell) {
    if (cell == nullptr) return std::nullopt;
    switch (cell->type) {
        case ValueType::integer:
            return std::to_string(range.integer(*cell));
        // A number becomes text so that an id or count stored as a numeric cell can still equal
        // the expected text. Infinity and NaN have no such text and give none.
        case ValueType::number: {
            const double value = range.number(*cell);
            if (!std::isfinite(value)) return std::nullopt;
            // Negative zero is whole: its digits are "0".
            if (value == 0) return std::string("0");
            return platform::shortest_positional(value);
        }
        case ValueType::text:
            return std::string(range.text(*cell));
        case ValueType::boolean:
            return std::string(range.boolean(*cell) ? "true" : "false");
        default:
            return std::nullopt;
    }
}

std::optional<std::uint64_t> cell_to_unsigned(const CellRange& range, const RangeCell* cell) {
    if (cell == nullptr) return std::nullopt;
    switch (cell->type) {
        case ValueType::integer: {
            const std::int64_t value = range.integer(*cell);
            if (value < 0) return std::nullopt;
            return static_cast<std::uint64_t>(value);
        }
        case ValueType::number: {
            const double value = range.number(*cell);
            // 2^64 itself is the first double beyond the range.
            if (!(value >= 0) || value >= 18446744073709551616.0 || std::floor(value) != value) return std::nullopt;
            return static_cast<std::uint64_t>(value);
        }
        case ValueType::text: {
            // White space around the digits and one leading plus are allowed, so " +42 " gives 42.
            // The plus is removed by hand because from_chars does not take it; "++4", "-4" and
            // "4.0" all give none.
            std::string_view text = platform::trim_white_space(range.text(*cell));
            if (text.starts_with('+')) text.remove_prefix(1);
            if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // Digits alone may still be too large: 18446744073709551616 is one beyond the largest
            // value, and from_chars reports it as an error and not as a wrapped number.
            if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
            return value;
        }
        default:
            return std::nullopt;
    }
}

std::optional<platform::Decimal> cell_to_decimal(const CellRange& range, const RangeCell* cell) {
    // Goes through the cell's text so that a double is compared by its short decimal digits. A
    // cell holding 0.1 is thus read as exactly 0.1, not as the slightly different binary value
    // behind it.
    const std::optional<std::string> text = cell_to_text(range, cell);
    if (!text) return std::nullopt;
    return decimal_of(platform::trim_white_space(*text));
}

}  // namespace quarrow::commands
