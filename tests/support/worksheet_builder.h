#pragma once
// Loaded worksheets made in memory for the tests of what reads them. A row is either a list of
// cells written in a short notation, numbered by the test, or a list of texts whose kinds are
// inferred, numbered after the row before it. The sheet owns every text its cells view, so it
// outlives the builder.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import/heading_roles.h"
#include "import/workbook.h"

namespace quarrow::testing {

struct CellSpec {
    records::SourceValueKind kind = records::SourceValueKind::empty;
    std::string raw;
    std::string iso_date;
    std::string formula;
    bool sign_hidden = false;  // a negative number its format shows without a sign
};

// Text, number, native date, error, boolean and empty cells; `with_formula` adds a formula.
inline CellSpec T(std::string raw) { return {records::SourceValueKind::text, std::move(raw), {}, {}}; }
inline CellSpec N(std::string raw) { return {records::SourceValueKind::number, std::move(raw), {}, {}}; }
inline CellSpec D(std::string raw, std::string iso) {
    return {records::SourceValueKind::native_date, std::move(raw), std::move(iso), {}};
}
// A negative number shown unsigned by its format ("#,##0.00;#,##0.00").
inline CellSpec Unsigned(std::string raw) {
    CellSpec cell{records::SourceValueKind::number, std::move(raw), {}, {}};
    cell.sign_hidden = true;
    return cell;
}
inline CellSpec Err(std::string raw) { return {records::SourceValueKind::error, std::move(raw), {}, {}}; }
inline CellSpec Bool(std::string raw) { return {records::SourceValueKind::boolean, std::move(raw), {}, {}}; }
inline CellSpec Empty() { return {}; }
inline CellSpec with_formula(CellSpec cell, std::string formula) {
    cell.formula = std::move(formula);
    return cell;
}

// A cell as a sheet of texts holds it: "" is an empty cell, a text that looks numeric (and has
// no currency letter, bracket, comma or space, nor a minus after its first character, as a date
// such as "2024-03-04" has, which no workbook's number does) a number cell, anything else a text cell.
inline CellSpec inferred_cell(std::string text) {
    if (text.empty()) return Empty();
    if (import::looks_numeric(text) && text.find_first_of("R(), ") == std::string::npos &&
        text.find('-', 1) == std::string::npos)
        return N(std::move(text));
    return T(std::move(text));
}

class WorksheetBuilder {
public:
    explicit WorksheetBuilder(std::string sheet_name = "Ledger", std::string fingerprint = std::string(64, 'a')) {
        sheet_.file_name = "book.xlsx";
        sheet_.file_fingerprint = std::move(fingerprint);
        sheet_.sheet_name = std::move(sheet_name);
    }

    // Rows are added in sheet order; every row is padded to the widest row when the sheet is built.
    WorksheetBuilder& row(std::uint32_t number, const std::vector<CellSpec>& cells) {
        import::WorksheetRow r;
        r.original_row_number = number;
        for (const CellSpec& desc : cells) {
            import::WorksheetCell c;
            c.kind = desc.kind;
            c.set_raw(keep(desc.raw));
            c.set_iso_date(desc.iso_date);
            c.set_formula(keep(desc.formula));
            c.set_sign_hidden(desc.sign_hidden);
            r.cells.push_back(c);
        }
        sheet_.rows.push_back(std::move(r));
        return *this;
    }

    // A row of texts from column A (kinds as `inferred_cell` gives them), numbered one after the
    // last row added, or 1 for the first.
    WorksheetBuilder& row(const std::vector<std::string>& texts) {
        std::vector<CellSpec> cells;
        cells.reserve(texts.size());
        for (const std::string& text : texts) cells.push_back(inferred_cell(text));
        return row(next_row_number(), cells);
    }

    WorksheetBuilder& blank_rows(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) row(next_row_number(), {});
        return *this;
    }

    import::LoadedWorksheet build() const {
        import::LoadedWorksheet sheet = sheet_;
        std::size_t width = 0;
        for (const auto& r : sheet.rows) width = std::max(width, r.cells.size());
        for (auto& r : sheet.rows) r.cells.resize(width);
        sheet.column_count = static_cast<std::uint32_t>(width);
        sheet.row_count = sheet.rows.empty() ? 0 : sheet.rows.back().original_row_number;
        return sheet;
    }

private:
    std::uint32_t next_row_number() const {
        return sheet_.rows.empty() ? 1 : sheet_.rows.back().original_row_number + 1;
    }

    std::string_view keep(const std::string& text) {
        if (text.empty()) return {};
        auto owned = std::make_shared<const platform::TextBuffer>(text);
        sheet_.text_owners.push_back(owned);
        return *owned;
    }

    import::LoadedWorksheet sheet_;
};

}  // namespace quarrow::testing
