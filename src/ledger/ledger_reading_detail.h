#pragma once
// The reading of sheets already loaded, after the workbook road was chosen: what the tests reach
// without writing a workbook. Callers of a ledger read need only ledger_reading.h.

#include <map>
#include <span>
#include <string>

#include "import/workbook.h"
#include "records/ledger_records.h"

namespace quarrow::ledger {

// `sheets`: the visible sheets in workbook order, at least one.
records::LedgerRead read_loaded_sheets(std::span<const import::LoadedWorksheet> sheets,
                                       const std::map<std::string, std::string>& answers);

}  // namespace quarrow::ledger
