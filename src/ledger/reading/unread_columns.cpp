// Columns the mapping leaves unread that hold a value on most lines with an amount, named.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "import/cell_dates.h"
#include "import/heading_roles.h"
#include "import/import_request.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

// The field of a layout described by hand that reads a column so headed, by the panel's own
// label; none for a column that no field takes (a cost centre, a batch, an account's name).
std::string_view hand_field_of(std::string_view heading) {
    const std::optional<import::HeaderRole> role = import::header_role(heading);
    if (!role) return {};
    switch (*role) {
        using R = import::HeaderRole;
        case R::description:
            return "Description column";
        case R::reference:
        case R::document_number:
            return "Document number column";
        case R::journal_number:
            return "Journal number column";
        case R::account_code:
            return "Account code column";
        case R::counterparty:
            return "Counterparty name column";
        case R::source_type:
            return "Source/type column";
        case R::running_balance:
            return "Running balance column";
        case R::debit:
            return "Debit column";
        case R::credit:
            return "Credit column";
        case R::amount:
            return "Amount column";
        case R::debit_credit_indicator:
            return "Indicator column";
        case R::date:  // one of the date fields still free: `date_fields`
        case R::account_name:
        case R::batch_number:
        case R::cost_centre:
            return {};
    }
    return {};
}

// The date fields of a layout described by hand that are free to read another date column.
std::vector<std::string_view> date_fields(const records::ColumnMapping& mapping) {
    if (!mapping.transaction_date) return {"Transaction date column"};
    std::vector<std::string_view> free;
    if (!mapping.posting_date) free.emplace_back("Posting date column");
    if (!mapping.document_date) free.emplace_back("Document date column");
    return free;
}

// What reads an unread column: the field that takes it (a column of dates, whatever its heading,
// a date field still free), or, where none does, the custom risk columns, through which a rule can
// still test it. Said alike on both roads.
std::string how_to_read(std::string_view heading, std::uint64_t column, bool dated,
                        const records::ColumnMapping& mapping) {
    const std::string number = std::to_string(column + 1);
    const std::optional<import::HeaderRole> role = import::header_role(heading);
    std::vector<std::string_view> fields;
    if (import::contra_heading(heading) != import::ContraHeading::none && !mapping.counterparty_code) {
        return "A layout described by hand reads it as its 'Counterparty code column' (column " + number +
               "), and, where each row is a whole booking, as the account of each row's second posting ('Each row is "
               "two postings').";
    }
    if (dated || role == import::HeaderRole::date) {
        fields = date_fields(mapping);
    } else if (const std::string_view field = hand_field_of(heading); !field.empty()) {
        fields.push_back(field);
    }
    if (!fields.empty()) {
        std::string named;
        for (std::size_t i = 0; i < fields.size(); ++i)
            named += (i == 0 ? "its '" : " or its '") + std::string(fields[i]) + "'";
        return "A layout described by hand reads it as " + named + " (column " + number + ").";
    }
    return "No field of a layout described by hand reads it as its own; named under that layout's 'Custom risk "
           "columns' (column " +
           number + "), a risk rule can test it.";
}

}  // namespace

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
    std::vector<std::uint64_t> dated(unread.size(), 0);
    const records::DateConvention convention = read.conventions.dates.convention;
    // Rows set aside as the sheet's structure (balances, totals) are no lines a column is held on.
    std::vector<std::uint32_t> set_aside = s.outlook ? s.outlook->set_aside_rows : std::vector<std::uint32_t>{};
    std::sort(set_aside.begin(), set_aside.end());
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row) continue;
        if (std::all_of(amounts.begin(), amounts.end(), [&](std::uint64_t c) { return blank(row, c); })) continue;
        if (std::binary_search(set_aside.begin(), set_aside.end(), row.original_row_number)) continue;
        ++postings;
        for (std::size_t i = 0; i < unread.size(); ++i) {
            if (blank(row, unread[i])) continue;
            ++held[i];
            dated[i] += import::parse_cell_date(row.cells[unread[i]], convention).has_value();
        }
    }
    for (std::size_t i = 0; i < unread.size(); ++i) {
        if (postings < 2 || held[i] * 2 <= postings) continue;
        read.disclosure.push_back("The '" + heading_at(header, unread[i]) + "' column holds a value on " +
                                  std::to_string(held[i]) + " of " + std::to_string(postings) +
                                  " lines with an amount and is left unread. " +
                                  how_to_read(heading_at(header, unread[i]), unread[i], dated[i] == held[i], mapping));
    }
}

}  // namespace quarrow::ledger::reading
