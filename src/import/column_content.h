#pragma once
// What a column holds, told from its cells where its heading is one no role knows ("Deure", "Dyddiad",
// "日期"): a column of dates, two amount columns of which each posting fills one, a signed amount
// column, a running balance whose steps are the postings' amounts, a column of repeated codes beside
// their names. Each is a candidate only: which of two amount columns holds the debits is left for the
// sheet's figures to prove, or for the auditor.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/workbook.h"
#include "records/layout_records.h"

namespace quarrow::import {

using records::HeaderRole;

// Adds to `columns` the roles the header's words left out and the cells beneath the header row
// (`header_index` in the sheet's rows) show, each with a sentence in `observations`. Proposes only
// where the words leave the date or the amount out: a layout the words settle stays as it is.
// Returns whether it proposed any role.
bool propose_roles_by_content(const LoadedWorksheet& sheet, std::size_t header_index,
                              std::map<HeaderRole, std::uint64_t>& columns, std::vector<std::string>& observations);

// The row that heads columns no word names, where the rows beneath it hold a date column and the
// amounts: the index in the sheet's rows, or none.
std::optional<std::size_t> header_by_content(const LoadedWorksheet& sheet);

}  // namespace quarrow::import
