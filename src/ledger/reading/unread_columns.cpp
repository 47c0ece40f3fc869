// Columns the mapping leaves unread that hold a value on most lines with an amount, named.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "import/import_request.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

// On the read only where a header was read: without one, no column is known by its heading.
void settle_unread_columns(ReadState& s) {
    if (!s.read.mapping || s.from_template() || (s.proposed() && !s.read.proposal.header_row)) return;
    const import::LoadedWorksheet& sheet = s.sheet;
    const std::uint32_t header_row = s.header_row;
    const records::ColumnMapping& mapping = *s.read.mapping;
    records::LedgerRead& read = s.read;
    const import::WorksheetRow* header = header_row_of(sheet, header_row);
    if (header == nullptr) return;
    std::set<std::uint64_t> mapped;
    for (const import::MappedColumn& mc : import::mapped_columns(mapping)) mapped.insert(mc.column);
    std::vector<std::uint64_t> unread;
    for (std::uint64_t c = 0; c < header->cells.size(); ++c) {
        if (!mapped.contains(c) && !platform::trim_white_space(header->cells[c].raw()).empty()) unread.push_back(c);
    }
    if (unread.empty()) return;
    const std::vector<std::uint64_t> amounts = mapped_amount_columns(mapping.amount);
    const auto blank = [](const import::WorksheetRow& row, std::uint64_t c) {
        return c >= row.cells.size() || platform::trim_white_space(row.cells[c].raw()).empty();
    };
    std::uint64_t postings = 0;
    std::vector<std::uint64_t> held(unread.size(), 0);
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row) continue;
        if (std::all_of(amounts.begin(), amounts.end(), [&](std::uint64_t c) { return blank(row, c); })) continue;
        ++postings;
        for (std::size_t i = 0; i < unread.size(); ++i) held[i] += !blank(row, unread[i]);
    }
    for (std::size_t i = 0; i < unread.size(); ++i) {
        if (postings < 2 || held[i] * 2 <= postings) continue;
        read.disclosure.push_back("The '" + heading_at(header, unread[i]) + "' column holds a value on " +
                                  std::to_string(held[i]) + " of " + std::to_string(postings) +
                                  " lines with an amount and is left unread; describe the layout by hand to read it.");
    }
}

}  // namespace quarrow::ledger::reading
