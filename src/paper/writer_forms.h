#pragma once
// The forms the page's writer gives a working paper, and nothing else: its cell looks (number
// format, font, fill, border, alignment), each row's height and each column's width as it gives
// that row and column, the formats of its date columns, its views, merges, print areas and titles,
// page set-up, the one picture of its title band, the parts of its package and its document
// properties. A paper that
// shows its cells in any other form is refused by the same rule, whatever the trick, naming the
// sheet and, where the form sits on a row, the row.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paper/refusal.h"
#include "platform/workbook/workbook_reader.h"

namespace quarrow::paper {

// Per cell format of the workbook: 1 where its look is not one the writer gives a cell holding a
// value, 2 where it is the writer's look of a date with its time or of the spreadsheet's own short
// date, so that the reader reports each cell shown under either (a date column shows neither).
std::vector<std::uint8_t> foreign_looks(std::span<const platform::CellStyle> styles);

// The package: its parts, their relationships, the workbook's own settings and the style sheet's
// records beyond the cell formats.
std::expected<void, Refusal> check_package_forms(const platform::PackageContents& package);

// The writer's layout of one sheet, described once: each column's width, the columns it shows as
// dates and as dates with times, whether the sheet carries the common frame (title bands, heading
// row, data rows and a printed page of its own) and how it prints.
struct WriterSheet {
    std::span<const double> widths;             // of columns A on, in characters
    std::span<const std::uint32_t> dates;       // 0-based columns shown "yyyy-mm-dd"
    std::span<const std::uint32_t> date_times;  // 0-based columns shown "yyyy-mm-dd hh:mm"
    bool framed = true;
    bool portrait = false;
};

// The layout the writer gives the sheet of that name (under any side prefix); none for a name it
// does not write.
std::optional<WriterSheet> writer_sheet(std::string_view name);

// The height the writer gives a row (0-based) of the sheet, in points; none: the sheet's default
// row height (18), which every row the writer leaves alone shows.
std::optional<double> writer_row_height(const WriterSheet& sheet, std::uint32_t row);

// How many pages wide the writer fits the sheet's printed page (its height is unbounded); none
// for a sheet it prints as the default page.
std::optional<std::uint32_t> writer_pages_wide(const WriterSheet& sheet);

// What the writer states of the document in its properties, for the run (or pair) it states.
struct DocumentProperties {
    std::string title;
    std::string subject;
    std::string description;
    std::string company;
    // The time the paper was generated, as its first memo states it (to the second); none when
    // the memo states none.
    std::optional<std::int64_t> created_unix_seconds;
};

// One sheet, the `index`th of the workbook: its cell looks, rows, columns, views, merges, printed
// page and parts against the writer's layout of it. `styles` are the workbook's cell formats; the
// layout was read with foreign_looks() as its report list.
std::expected<void, Refusal> check_sheet_forms(const std::string& sheet, std::uint32_t index,
                                               const platform::SheetRanges& read,
                                               std::span<const platform::CellStyle> styles, const WriterSheet& writer,
                                               const platform::PackageContents& package);

// The document's properties: nothing but the writer's.
std::expected<void, Refusal> check_document_properties(const platform::PackageContents& package,
                                                       const DocumentProperties& expected);

}  // namespace quarrow::paper
