// The reading checked against the figures the sheet prints: its running balance and its totals.
#include <optional>
#include <string>

#include "import/amount_text.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

// The postings the import would store do not reproduce the totals the sheet prints: the reading
// (its decimal mark, sign or columns) is likely wrong, or, where the difference is the amount of
// the row that opens the account, that row is a balance in words not known here; asked before Import.
records::ReadQuestion totals_question(const PrintedTotals& t) {
    records::ReadQuestion q;
    q.id = std::string(questions::balance_disagrees.id);
    const std::uint64_t all = t.agreeing + t.disagreeing;
    q.prompt = "The totals this sheet prints do not add up with the amounts as it is read: the total on row " +
               std::to_string(t.first_to) + " comes to " + t.first_figure + ", but the postings from row " +
               std::to_string(t.first_from) + (t.first_account.empty() ? "" : " (account " + t.first_account + ")") +
               " up to it add up to " + t.first_sum + ", debits positive; " + std::to_string(t.disagreeing) + " of " +
               std::to_string(all) + (all == 1 ? " total disagrees" : " totals disagree") + ". ";
    if (t.first_leaves_out_opening) {
        // The amounts read as they should: the total leaves out the row that opens the account.
        const std::string row = std::to_string(t.first_from);
        q.prompt += "The difference is row " + row + "'s own amount, " + t.first_opening_amount + ": row " + row +
                    " opens the account and is read as a posting, but the total leaves it out, as it leaves out a "
                    "balance brought forward. Choose Describe the layout by hand and exclude row " +
                    row + ", and each row like it, if it is a balance brought forward, before importing.";
    } else {
        q.prompt +=
            "Choose Describe the layout by hand to check the amount columns, the decimal mark and which sign is a "
            "debit before importing.";
    }
    return q;
}

}  // namespace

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

// The totals the sheet prints, against the postings the import would store before them: where more
// disagree than agree, asked once nothing else is open (an answer still to come may change the
// amounts). Where the rows that open the accounts are asked about, the totals that leave them out
// are that question, not another; by hand, totals that disagree with the auditor's own layout are
// imported past and said with the ledger.
void settle_printed_totals(ReadState& s) {
    const ImportOutlook& outlook = *s.outlook;
    if (s.by_hand() || !s.read.questions.empty() || outlook.totals.disagreeing <= outlook.totals.agreeing) return;
    if (!outlook.figures.asked_openings.empty() && outlook.totals.first_leaves_out_opening) return;
    s.ask(totals_question(outlook.totals));
}

}  // namespace quarrow::ledger::reading
