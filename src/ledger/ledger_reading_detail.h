#pragma once
// The reading of sheets already loaded, after the workbook road was chosen: what the tests reach
// without writing a workbook. Callers of a ledger read need only ledger_reading.h.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "import/workbook.h"
#include "platform/calendar.h"
#include "records/ledger_records.h"

namespace quarrow::ledger {

// `sheets`: the visible sheets in workbook order, at least one.
// `year_end`: the engagement's financial year end, when known, against which the dates' years
// are judged.
records::LedgerRead read_loaded_sheets(std::span<const import::LoadedWorksheet> sheets,
                                       const std::map<std::string, std::string>& answers,
                                       std::optional<platform::Date> year_end = std::nullopt);

// The reading of loaded sheets with what an import under it needs: the index of the sheet read
// and, when the auditor chose to join the sheets that read as a ledger, each one's index and
// reading in workbook order and how they follow one another.
struct SheetsReading {
    records::LedgerRead read;
    std::size_t chosen = 0;
    std::vector<std::pair<std::size_t, records::LedgerRead>> joined;
    records::LedgerAppendMode join_mode = records::LedgerAppendMode::continuation_sheets;
};
SheetsReading read_sheets(std::span<const import::LoadedWorksheet> sheets,
                          const std::map<std::string, std::string>& answers,
                          std::optional<platform::Date> year_end = std::nullopt);

// The reading of loaded sheets under a layout described by hand (see `HandLayout`).
struct HandLayout;
SheetsReading read_sheets_by_hand(std::span<const import::LoadedWorksheet> sheets, const HandLayout& hand,
                                  const std::map<std::string, std::string>& answers,
                                  std::optional<platform::Date> year_end = std::nullopt);

// Sheets whose periods start later and later in workbook order follow one another: joined as
// consecutive periods, so that an overlap is refused. Sheets without a period, or whose periods
// start together or out of order (one ledger split by account), are joined as continuation sheets.
records::LedgerAppendMode join_mode_of(std::span<const records::LedgerSheet> sheets);

}  // namespace quarrow::ledger
