#pragma once
// The forms the page's writer gives a working paper, and nothing else: its cell looks (number
// format, font, fill, border, alignment), its row heights and column widths, its views, merges,
// page set-up and the one picture of its title band, and the parts of its package. A paper that
// shows its cells in any other form is refused by the same rule, whatever the trick, naming the
// sheet and, where the form sits on a row, the row.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "paper/refusal.h"
#include "platform/workbook/workbook_reader.h"

namespace quarrow::paper {

// Per cell format of the workbook: 1 where its look is not one the writer gives a cell holding a
// value, so that the reader reports each cell shown under it.
std::vector<std::uint8_t> foreign_looks(std::span<const platform::CellStyle> styles);

// The package: its parts, their relationships, the workbook's own settings and the style sheet's
// records beyond the cell formats.
std::expected<void, Refusal> check_package_forms(const platform::PackageContents& package);

// One sheet: `frame_columns` is the width of the common frame (none for the pair's overview).
// `styles` are the workbook's cell formats; the layout was read with foreign_looks() as its
// report list.
std::expected<void, Refusal> check_sheet_forms(const std::string& sheet, const platform::SheetRanges& read,
                                               std::span<const platform::CellStyle> styles,
                                               std::optional<std::uint32_t> frame_columns);

}  // namespace quarrow::paper
