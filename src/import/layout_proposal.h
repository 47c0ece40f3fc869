#pragma once
// A proposed reading of one sheet read in full: which row holds the column headings, which column
// holds which field, how amounts are given, where each row's account comes from, whether
// transactions wrap and where a cumulative balance restarts. It is advice the user confirms or
// corrects: it says what it saw, what it will not guess and how sure it is, and it never fails.

#include "import/workbook.h"
#include "records/layout_records.h"

namespace quarrow::import {

using records::LayoutProposal;

LayoutProposal propose_layout(const LoadedWorksheet& sheet);

}  // namespace quarrow::import
