#pragma once
// Loaded sheets made in memory for the tests of what reads them: rows of texts, numbered from a
// chosen first row, every row as wide as the widest.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "import/heading_roles.h"
#include "import/workbook.h"

namespace quarrow::testing {

class SheetBuilder {
public:
    explicit SheetBuilder(std::string name = "GL", std::uint32_t first_row = 1) : next_row_(first_row) {
        sheet_.sheet_name = std::move(name);
    }

    // A row of texts from column A; "" is an empty cell. Texts that look numeric become number cells.
    SheetBuilder& row(const std::vector<std::string>& texts) {
        import::WorksheetRow r;
        r.original_row_number = next_row_++;
        for (const std::string& t : texts) {
            import::WorksheetCell cell;
            texts_.push_back(t);
            cell.set_raw(texts_.back());
            cell.kind = t.empty() ? import::SourceValueKind::empty
                        : import::looks_numeric(t) && t.find_first_of("R(), ") == std::string::npos
                            ? import::SourceValueKind::number
                            : import::SourceValueKind::text;
            r.cells.push_back(cell);
        }
        sheet_.rows.push_back(std::move(r));
        return *this;
    }
    SheetBuilder& blank_rows(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) row({});
        return *this;
    }

    import::LoadedWorksheet build() const {
        import::LoadedWorksheet out = sheet_;
        std::size_t width = 0;
        for (const auto& r : out.rows) width = std::max(width, r.cells.size());
        for (auto& r : out.rows) r.cells.resize(width);
        out.column_count = static_cast<std::uint32_t>(width);
        out.row_count = out.rows.empty() ? 0 : out.rows.back().original_row_number;
        return out;
    }

private:
    import::LoadedWorksheet sheet_;
    std::deque<std::string> texts_;  // the cells view these; a deque never moves them
    std::uint32_t next_row_;
};

}  // namespace quarrow::testing
