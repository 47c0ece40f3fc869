// Which of several columns headed alike hold the ledger's own amounts.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "import/amount_text.h"
#include "import/heading_roles.h"
#include "ledger/ledger_proofs.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

// Columns of the header row that claim one amount role, in sheet order.
std::vector<std::uint64_t> columns_headed(const import::WorksheetRow* header, HeaderRole role) {
    std::vector<std::uint64_t> out;
    if (!header) return out;
    for (std::size_t c = 0; c < header->cells.size(); ++c) {
        if (import::header_role(header->cells[c].raw()) == role) out.push_back(c);
    }
    return out;
}

struct AmountCandidate {
    records::AmountMapping amount;
    std::vector<std::uint64_t> columns;
    std::string words;  // "'Debit (NGN)' and 'Credit (NGN)'"
};

// The layouts the headings allow where two columns claim one amount role: each debit column with
// the credit column of its rank, or each amount column; one or none where no role repeats.
std::vector<AmountCandidate> amount_candidates(const import::LoadedWorksheet& sheet,
                                               const records::LayoutProposal& proposal) {
    std::vector<AmountCandidate> out;
    if (!proposal.amount || !proposal.header_row) return out;
    const import::WorksheetRow* header = header_row_of(sheet, *proposal.header_row);
    if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&*proposal.amount)) {
        const auto debits = columns_headed(header, HeaderRole::debit);
        const auto credits = columns_headed(header, HeaderRole::credit);
        if (debits.size() < 2 && credits.size() < 2) return out;
        const std::size_t n = std::max(debits.size(), credits.size());
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t d = debits[std::min(i, debits.size() - 1)];
            const std::uint64_t c = credits[std::min(i, credits.size() - 1)];
            records::DebitCreditAmounts a = *dc;
            a.debit_column = d;
            a.credit_column = c;
            out.push_back({a, {d, c}, "'" + heading_at(header, d) + "' and '" + heading_at(header, c) + "'"});
        }
        return out;
    }
    if (const auto* s = std::get_if<records::SignedAmounts>(&*proposal.amount)) {
        const auto amounts = columns_headed(header, HeaderRole::amount);
        if (amounts.size() < 2) return out;
        for (const std::uint64_t column : amounts) {
            records::SignedAmounts a = *s;
            a.amount_column = column;
            out.push_back({a, {column}, "'" + heading_at(header, column) + "'"});
        }
    }
    return out;
}

std::string candidate_list(const std::vector<AmountCandidate>& candidates, std::optional<std::size_t> leave_out = {}) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i != leave_out) items.push_back(candidates[i].words);
    }
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? ", and " : ", ";
        out += items[i];
    }
    return out;
}

std::string choice_id(const AmountCandidate& c) {
    std::string id(questions::amount_columns.options[0]);
    for (std::size_t i = 0; i < c.columns.size(); ++i) id += (i ? "," : "") + std::to_string(c.columns[i]);
    return id;
}

// The candidate the auditor's answer names, if it names one.
std::optional<std::size_t> answered(const ReadState& s, const std::vector<AmountCandidate>& candidates) {
    const std::string* answer = s.answer(questions::amount_columns);
    if (!answer) return std::nullopt;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (choice_id(candidates[k]) == *answer) return k;
    }
    return std::nullopt;
}

// Two amount columns the cells proposed, their headings naming no side: the left as the debits,
// or the right. None where a heading names a side, or the amounts are laid out otherwise.
std::vector<AmountCandidate> sides_by_content(const import::LoadedWorksheet& sheet,
                                              const records::LayoutProposal& proposal) {
    std::vector<AmountCandidate> out;
    if (!proposal.amount || !proposal.header_row) return out;
    const auto* dc = std::get_if<records::DebitCreditAmounts>(&*proposal.amount);
    if (!dc) return out;
    const import::WorksheetRow* header = header_row_of(sheet, *proposal.header_row);
    // Only a side's name settles it: "D Kč" reads as a mark's heading, which the cells belied.
    const auto named = [&](std::uint64_t column) {
        if (!header || column >= header->cells.size()) return false;
        const auto role = import::header_role(header->cells[column].raw());
        return role == import::HeaderRole::debit || role == import::HeaderRole::credit;
    };
    if (named(dc->debit_column) || named(dc->credit_column)) return out;
    const std::uint64_t left = std::min(dc->debit_column, dc->credit_column);
    const std::uint64_t right = std::max(dc->debit_column, dc->credit_column);
    for (const auto& [debit, credit] : {std::pair{left, right}, std::pair{right, left}}) {
        records::DebitCreditAmounts a = *dc;
        a.debit_column = debit;
        a.credit_column = credit;
        out.push_back({a,
                       {debit, credit},
                       "'" + heading_at(header, debit) + "' as the debits and '" + heading_at(header, credit) +
                           "' as the credits"});
    }
    return out;
}

// The first posting of the left column, quoted: what each reading makes of it.
std::string example_of(const import::LoadedWorksheet& sheet, std::uint32_t header_row, std::uint64_t column,
                       const std::string& heading) {
    for (const import::WorksheetCell* cell : column_cells_below(sheet, header_row, column)) {
        const std::string_view text = platform::trim_white_space(cell->raw());
        if (text.empty()) continue;
        return " '" + std::string(text) + "' under '" + heading + "' is a debit read one way and a credit the other.";
    }
    return "";
}

// Which of two amount columns proposed by their cells holds the debits: the one the running
// balance rises with, the auditor's answer, or asked. Never the left by its place alone.
void settle_sides_by_content(ReadState& s, const std::vector<AmountCandidate>& candidates) {
    records::LayoutProposal& proposal = s.proposal;
    const import::WorksheetRow* header = header_row_of(s.sheet, *proposal.header_row);
    const std::uint64_t left = candidates[0].columns[0];
    const std::uint64_t right = candidates[0].columns[1];
    const std::string pair = "'" + heading_at(header, left) + "' and '" + heading_at(header, right) + "'";
    const auto take = [&](std::size_t k, const std::string& why) {
        const auto& dc = std::get<records::DebitCreditAmounts>(candidates[k].amount);
        proposal.amount = candidates[k].amount;
        proposal.columns[HeaderRole::debit] = dc.debit_column;
        proposal.columns[HeaderRole::credit] = dc.credit_column;
        s.say("The amounts sit in " + pair + ", each line filling one; " + candidates[k].words + " are read, " + why +
              ".");
    };
    if (const auto balance = role_column(proposal, HeaderRole::running_balance)) {
        const auto& tokens = s.read.conventions.accepted_currency_tokens;
        const import::CurrencyTokens prepared(tokens);
        std::vector<std::string> unused;
        const Separators separators =
            prove_decimal_convention(s.sheet.rows, *proposal.header_row, candidates[0].columns, tokens, unused);
        std::vector<std::size_t> rising;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const BalanceSteps steps = balance_steps(s.sheet.rows, *proposal.header_row, *balance, separators, prepared,
                                                     row_amount_under(candidates[k].amount, separators, prepared));
            if (moves_with(steps)) rising.push_back(k);
        }
        if (rising.size() == 1) {
            take(rising[0], "as the running balance rises with the debits read so");
            return;
        }
    }
    if (const auto k = answered(s, candidates)) {
        take(*k, "as the auditor chose");
        return;
    }
    records::ReadQuestion q;
    q.id = std::string(questions::amount_columns.id);
    q.prompt = "The amounts sit in " + pair +
               ", each line filling one of them, and no heading or balance of the sheet says which holds the "
               "debits." +
               example_of(s.sheet, *proposal.header_row, left, heading_at(header, left)) +
               " Which column holds the debits?";
    for (const AmountCandidate& c : candidates) q.options.push_back({choice_id(c), "Read " + c.words});
    s.ask(std::move(q));
}

}  // namespace

// Which of the columns headed alike hold the ledger's own amounts: the only ones the running
// balance adds up with, the auditor's answer, or asked; never the first by its place alone.
void settle_amount_columns(ReadState& s) {
    if (!s.proposed()) return;
    const import::LoadedWorksheet& sheet = s.sheet;
    records::LayoutProposal& proposal = s.proposal;
    records::LedgerRead& read = s.read;
    if (const auto sides = sides_by_content(sheet, proposal); !sides.empty()) {
        settle_sides_by_content(s, sides);
        return;
    }
    const std::vector<AmountCandidate> candidates = amount_candidates(sheet, proposal);
    if (candidates.size() < 2) return;
    const std::string opening = "Several columns are headed as this ledger's amounts: " + candidate_list(candidates);
    const auto take = [&](std::size_t k, const std::string& sentence) {
        proposal.amount = candidates[k].amount;
        if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&candidates[k].amount)) {
            proposal.columns[HeaderRole::debit] = dc->debit_column;
            proposal.columns[HeaderRole::credit] = dc->credit_column;
        } else if (const auto* s = std::get_if<records::SignedAmounts>(&candidates[k].amount)) {
            proposal.columns[HeaderRole::amount] = s->amount_column;
        }
        // A pair of columns left unread is as plural as several.
        const bool one_left = candidates.size() == 2 && candidates[1 - k].columns.size() == 1;
        read.disclosure.push_back(opening + ". " + candidates[k].words + " are read, " + sentence + "; " +
                                  candidate_list(candidates, k) + (one_left ? " is" : " are") + " left unread.");
    };
    // A balance per currency would prove each pair alike: only a balance of its own settles it.
    const import::WorksheetRow* header = header_row_of(sheet, *proposal.header_row);
    const auto balance = role_column(proposal, HeaderRole::running_balance);
    if (balance && columns_headed(header, HeaderRole::running_balance).size() == 1) {
        const auto& tokens = read.conventions.accepted_currency_tokens;
        const import::CurrencyTokens prepared(tokens);
        std::optional<std::size_t> only;
        std::size_t agreeing = 0;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            std::vector<std::string> unused;
            const Separators separators =
                prove_decimal_convention(sheet.rows, *proposal.header_row, candidates[k].columns, tokens, unused);
            const BalanceSteps steps = balance_steps(sheet.rows, *proposal.header_row, *balance, separators, prepared,
                                                     row_amount_under(candidates[k].amount, separators, prepared));
            if (steps.agreeing() > 0) ++agreeing;
            if (moves_with(steps) || moves_against(steps)) only = k;
        }
        if (only && agreeing == 1) {
            take(*only, "as the running balance adds up with them alone");
            return;
        }
    }
    if (const auto k = answered(s, candidates)) {
        take(*k, "as the auditor chose");
        return;
    }
    records::ReadQuestion q;
    q.id = std::string(questions::amount_columns.id);
    q.prompt = opening + ". Which hold the amounts in the ledger's own currency? The others are left unread.";
    for (const AmountCandidate& c : candidates) q.options.push_back({choice_id(c), "Read " + c.words});
    read.questions.push_back(std::move(q));
}

}  // namespace quarrow::ledger::reading
