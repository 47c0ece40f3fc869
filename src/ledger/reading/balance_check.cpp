// The reading checked against the running balance the sheet prints.
#include <optional>
#include <string>

#include "import/amount_text.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

// Where the balance never adds up with the amounts the import would store, under the decimal, sign
// and columns chosen, the reading asks before Import, naming the rows where it first does not.
// Where the rows that open the accounts are asked about and the totals leave them out, that
// question is this one's cause, and this one is not asked.
void settle_balance_check(ReadState& s) {
    const records::LedgerRead& read = s.read;
    if (!read.mapping || !read.mapping->running_balance) return;
    const import::BalanceFigures& figures = s.outlook->figures;
    if (!figures.asked_openings.empty() && s.outlook->totals.first_leaves_out_opening) return;
    const records::ColumnMapping& mapping = *read.mapping;
    const std::uint64_t balance_column = *mapping.running_balance;
    const Separators separators = separators_of(read.conventions);
    const import::CurrencyTokens tokens(read.conventions.accepted_currency_tokens);
    const BalanceSteps steps = balance_steps(s.sheet.rows, s.header_row, balance_column, separators, tokens,
                                             row_amount_under(mapping.amount, separators, tokens));
    if (steps.agreeing() > 0 || steps.neither_line_by_line < 3) return;
    const import::WorksheetRow* header = header_row_of(s.sheet, s.header_row);
    std::string account;
    if (mapping.account_code) {
        for (const import::WorksheetRow& row : s.sheet.rows) {
            if (row.original_row_number != steps.neither_to || *mapping.account_code >= row.cells.size()) continue;
            const std::string_view code = platform::trim_white_space(row.cells[*mapping.account_code].raw());
            if (!code.empty()) account = " (account " + std::string(code) + ")";
        }
    }
    records::ReadQuestion q;
    q.id = std::string(questions::balance_disagrees.id);
    q.prompt = "The running balance '" + heading_at(header, balance_column) +
               "' never adds up with the amounts as this sheet is read: from row " +
               std::to_string(steps.neither_from) + " to row " + std::to_string(steps.neither_to) + account +
               ", and in " + std::to_string(steps.neither - 1) +
               " other steps, it moves otherwise than the amounts between. " +
               (s.by_hand() ? "Check the layout's amount columns, its decimal mark and its running balance column "
                              "before importing."
                            : "Choose Describe the layout by hand to check the amount columns and the decimal mark "
                              "before importing.");
    s.ask(std::move(q));
}

}  // namespace quarrow::ledger::reading
