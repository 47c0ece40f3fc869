#pragma once
// The legacy .xls reader: the compound file, its workbook stream and the BIFF8 records in it,
// giving the same sheets and cell ranges as the native reader.

#include <expected>
#include <memory>
#include <span>

#include "platform/workbook/workbook_reader.h"

namespace quarrow::platform {

// The bytes must outlive the reader.
std::expected<std::unique_ptr<WorkbookReader>, ReadError> open_xls(std::span<const unsigned char> bytes);

}  // namespace quarrow::platform
