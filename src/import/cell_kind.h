#pragma once
// The kind of a worksheet cell as the import records name it. The workbook reader keeps its own
// enumeration of the same six kinds in the same order; this is the one place that relies on it.

#include <type_traits>

#include "import/workbook.h"
#include "records/import_records.h"

namespace quarrow::import {

inline records::SourceValueKind cell_kind(const WorksheetCell& cell) noexcept {
    using R = records::SourceValueKind;
    using W = decltype(cell.kind);
    static_assert(static_cast<int>(W::empty) == static_cast<int>(R::empty) &&
                  static_cast<int>(W::text) == static_cast<int>(R::text) &&
                  static_cast<int>(W::number) == static_cast<int>(R::number) &&
                  static_cast<int>(W::native_date) == static_cast<int>(R::native_date) &&
                  static_cast<int>(W::boolean) == static_cast<int>(R::boolean) &&
                  static_cast<int>(W::error) == static_cast<int>(R::error));
    return static_cast<R>(cell.kind);
}

}  // namespace quarrow::import
