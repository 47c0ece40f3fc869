#pragma once
// The native .xlsx reader: ZIP container, package relationships, workbook, styles, shared strings
// and worksheets, each part streamed through the pull tokenizer.

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/workbook/workbook_reader.h"
#include "platform/workbook/zip_archive.h"

namespace quarrow::platform {

// The bytes must outlive the reader.
std::expected<std::unique_ptr<WorkbookReader>, ReadError> open_xlsx(std::span<const unsigned char> bytes,
                                                                    const ZipLimits& limits = {});

// Decodes the _xHHHH_ escapes with which the format stores characters XML cannot hold;
// _x005F_ escapes the underscore itself. A lone surrogate stays escaped.
void decode_ooxml_escapes(std::string_view text, std::string& out);

// Reads "B7" as 0-based (row, column); nullopt-like false for anything else. Fails for references
// beyond XFD1048576, which `beyond` then reports.
struct CellReference {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
};
enum class ReferenceStatus : std::uint8_t { ok, malformed, beyond_sheet };
ReferenceStatus parse_cell_reference(std::string_view text, CellReference& out);
std::string cell_reference_text(std::uint32_t row, std::uint32_t column);

}  // namespace quarrow::platform
