// Which decimal mark the amounts use, where no amount cell shows it.
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "import/amount_text.h"
#include "ledger/ledger_proofs.h"
#include "ledger/reading/sheet_facts.h"

namespace quarrow::ledger::reading {

namespace {

bool is_whole(const platform::Decimal& d) { return d.floor() == d; }
// ---------------------------------------------------------------------------------------------
// Readings that change money: proven from the sheet's own figures, or asked

std::string convention_words(bool comma) { return comma ? "a comma decimal" : "a point decimal with comma thousands"; }

records::ReadQuestion decimal_question(const DifferingAmount& d) {
    records::ReadQuestion q;
    const QuestionKind& kind = questions::decimal_convention;
    q.id = std::string(kind.id);
    q.prompt = "No cell of this sheet shows how its amounts are written, and the two readings give different money: '" +
               d.text + "' is " + d.as_point.to_string() + " with a point decimal, or " + d.as_comma.to_string() +
               " with a comma decimal and points grouping the thousands. Which does this ledger use?";
    q.options = {{kind.option(0), "Point decimal: '" + d.text + "' is " + d.as_point.to_string()},
                 {kind.option(1), "Comma decimal: '" + d.text + "' is " + d.as_comma.to_string()}};
    return q;
}

// Where the default was taken because no cell shows the mark, yet the two marks give different
// money: proven by a cell of the running balance, by the running balance or the printed totals
// adding up one way only, or by a currency the sheet names that has no minor unit; else the
// auditor's answer, or asked.
Separators settle_decimal(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                          std::span<const std::uint64_t> columns, const records::ColumnMapping* mapping,
                          std::optional<std::uint64_t> balance_column, Separators proven, const std::string* answer,
                          records::LedgerRead& read) {
    if (read.disclosure.empty() || read.disclosure.back() != kDefaultDecimalSentence) return proven;
    const std::set<std::string>& tokens = read.conventions.accepted_currency_tokens;
    const auto differing = first_differing_amount(sheet.rows, header_row, columns, tokens);
    if (!differing) return proven;
    read.disclosure.pop_back();
    const auto settled = [&](bool comma, std::string why) {
        read.disclosure.push_back("Amounts use " + convention_words(comma) +
                                  ": no amount cell distinguished the "
                                  "convention, but " +
                                  why + ", so '" + differing->text + "' is " +
                                  (comma ? differing->as_comma : differing->as_point).to_string() + ".");
        return comma ? kComma : kPoint;
    };
    if (balance_column) {
        const std::uint64_t balance[] = {*balance_column};
        if (const auto cell = first_distinguishing_cell(sheet.rows, header_row, balance, tokens))
            return settled(cell->comma, "the running balance '" + cell->text + "' reads only that way");
        if (mapping) {
            const import::CurrencyTokens prepared(tokens);
            const BalanceSteps as_point = balance_steps(sheet.rows, header_row, *balance_column, kPoint, prepared,
                                                        row_amount_under(mapping->amount, kPoint, prepared));
            const BalanceSteps as_comma = balance_steps(sheet.rows, header_row, *balance_column, kComma, prepared,
                                                        row_amount_under(mapping->amount, kComma, prepared));
            // The reading under which the balance adds up in more steps, and fails in fewer.
            const auto better = [](const BalanceSteps& a, const BalanceSteps& b) {
                return a.agreeing() >= 2 && a.agreeing() > b.agreeing() && a.neither < b.neither;
            };
            if (better(as_point, as_comma)) return settled(false, "the running balance adds up only that way");
            if (better(as_comma, as_point)) return settled(true, "the running balance adds up only that way");
        }
    }
    if (mapping) {
        const import::CurrencyTokens prepared(tokens);
        const PrintedTotals as_point =
            printed_totals(sheet, header_row, *mapping, row_amount_under(mapping->amount, kPoint, prepared));
        const PrintedTotals as_comma =
            printed_totals(sheet, header_row, *mapping, row_amount_under(mapping->amount, kComma, prepared));
        // The reading whose postings reproduce every total the sheet prints, where the other
        // reproduces none.
        const auto only = [](const PrintedTotals& a, const PrintedTotals& b) {
            return a.agreeing > 0 && a.disagreeing == 0 && b.agreeing == 0 && b.disagreeing > 0;
        };
        if (only(as_point, as_comma)) return settled(false, "the totals the sheet prints add up only that way");
        if (only(as_comma, as_point)) return settled(true, "the totals the sheet prints add up only that way");
    }
    if (const auto currency = named_whole_currency(sheet.rows, header_row)) {
        const bool point_whole = is_whole(differing->as_point);
        const bool comma_whole = is_whole(differing->as_comma);
        if (point_whole != comma_whole)
            return settled(comma_whole, "the sheet names " + *currency + ", a currency without a minor unit");
    }
    if (answer) {
        const bool comma = *answer == questions::decimal_convention.options[1];
        read.disclosure.push_back(
            "The decimal convention could not be proven from the sheet and was chosen by the "
            "auditor: " +
            convention_words(comma) + ", so '" + differing->text + "' is " +
            (comma ? differing->as_comma : differing->as_point).to_string() + ".");
        return comma ? kComma : kPoint;
    }
    read.questions.push_back(decimal_question(*differing));
    return proven;
}

// The decimal mark typed on a hand layout, against the sheet: kept where a cell shows it or the
// sheet's figures prove it, asked as the read asks where the two marks give different money and
// nothing proves the typed one; the auditor's answer then stands.
void settle_typed_decimal(ReadState& s) {
    records::LedgerRead& read = s.read;
    const bool typed_comma = read.conventions.decimal.decimal_separator == U',';
    const std::vector<std::uint64_t>& columns = s.amount_columns;
    const std::set<std::string>& tokens = read.conventions.accepted_currency_tokens;
    const auto differing = first_differing_amount(s.sheet.rows, s.header_row, columns, tokens);
    if (!differing) return;
    if (const std::string* answer = s.answer(questions::decimal_convention)) {
        const bool comma = *answer == questions::decimal_convention.options[1];
        if (comma != typed_comma)
            read.conventions.decimal =
                comma ? records::DecimalConvention{U',', U'.'} : records::DecimalConvention{U'.', U','};
        s.say("The auditor chose " + convention_words(comma) + ", so '" + differing->text + "' is " +
              (comma ? differing->as_comma : differing->as_point).to_string() + ".");
        return;
    }
    if (const auto cell = first_distinguishing_cell(s.sheet.rows, s.header_row, columns, tokens)) {
        if (cell->comma != typed_comma) s.ask(decimal_question(*differing));
        return;
    }
    // The read's own proofs (the running balance, the printed totals, a currency without a minor
    // unit), run from the point default as the read runs them.
    records::LedgerRead probe;
    probe.conventions = read.conventions;
    probe.disclosure.emplace_back(kDefaultDecimalSentence);
    const Separators settled =
        settle_decimal(s.sheet, s.header_row, columns, &*s.mapping, s.mapping->running_balance, kPoint, nullptr, probe);
    if (probe.questions.empty() && (settled.first == U',') == typed_comma) return;
    s.ask(decimal_question(*differing));
}

}  // namespace

void settle_decimal_convention(ReadState& s) {
    if (s.decimal == Candidate::typed) {
        settle_typed_decimal(s);
        return;
    }
    records::LedgerRead& read = s.read;
    const std::optional<std::uint64_t> balance =
        s.proposed() ? role_column(s.proposal, HeaderRole::running_balance) : std::nullopt;
    // Without a header nothing was read, so no convention is said to be proven or to default.
    std::vector<std::string> unread;
    const bool header = s.from_template() || s.proposal.header_row.has_value();
    const Separators proven =
        prove_decimal_convention(s.sheet.rows, s.header_row, s.amount_columns,
                                 read.conventions.accepted_currency_tokens, header ? read.disclosure : unread);
    const Separators separators =
        settle_decimal(s.sheet, s.header_row, s.amount_columns, s.mapping ? &*s.mapping : nullptr, balance, proven,
                       s.answer(questions::decimal_convention), read);
    read.conventions.decimal = records::DecimalConvention{separators.first, separators.second};
}

}  // namespace quarrow::ledger::reading
