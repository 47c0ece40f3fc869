#pragma once
// The account summaries shown before a population is scoped to accounts.

#include <span>
#include <vector>

#include "records/import_records.h"
#include "records/population_records.h"

namespace quarrow::import {

// One summary per distinct trimmed account code of the rows that are still ledger lines (ready,
// review, blocked), in the order the codes first occur. It cannot fail: an amount text that does
// not read counts as zero, and totals are exact at any size. Each summary counts its blocked rows,
// so the page can say that figures lacking an unreadable amount are partial.
std::vector<records::AccountSummary> summarise_accounts(std::span<const records::ImportedRow> rows);

}  // namespace quarrow::import
