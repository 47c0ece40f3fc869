// Which decimal mark the amounts use, where no amount cell shows it.
#include "ledger/reading/settle_steps.h"

#include <algorithm>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include "import/account_structure.h"
#include "import/cell_dates.h"
#include "import/heading_roles.h"
#include "import/import_request.h"
#include "import/import_run.h"
#include "import/labels.h"
#include "import/layout_proposal.h"
#include "import/workbook_detail.h"
#include "import/workbook_scan.h"
#include "ledger/import_outlook.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_assembly.h"
#include "ledger/ledger_proofs.h"
#include "ledger/money_proofs.h"
#include "ledger/path_text.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

bool is_whole(const platform::Decimal& d) { return d.floor() == d; }
// ---------------------------------------------------------------------------------------------
// Readings that change money: proven from the sheet's own figures, or asked

std::string convention_words(bool comma) { return comma ? "a comma decimal" : "a point decimal with comma thousands"; }

records::ReadQuestion decimal_question(const DifferingAmount& d) {
    records::ReadQuestion q;
    q.id = kDecimalQuestion;
    q.prompt = "No cell of this sheet shows how its amounts are written, and the two readings give different money: '" +
               d.text + "' is " + d.as_point.to_string() + " with a point decimal, or " + d.as_comma.to_string() +
               " with a comma decimal and points grouping the thousands. Which does this ledger use?";
    q.options = {{kPointChoice, "Point decimal: '" + d.text + "' is " + d.as_point.to_string()},
                 {kCommaChoice, "Comma decimal: '" + d.text + "' is " + d.as_comma.to_string()}};
    return q;
}

// a currency the sheet names that has no minor unit; else the auditor's answer, or asked.
Separators settle_decimal(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                          std::span<const std::uint64_t> columns, const records::ColumnMapping* mapping,
                          std::optional<std::uint64_t> balance_column, Separators proven,
                          const std::map<std::string, std::string>& answers, records::LedgerRead& read) {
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
    if (const auto answer = answers.find(kDecimalQuestion); answer != answers.end()) {
        const bool comma = answer->second == kCommaChoice;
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

void settle_hand_decimal(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                         const records::ColumnMapping& mapping, const std::map<std::string, std::string>& answers,
                         records::LedgerRead& read) {
    const bool typed_comma = read.conventions.decimal.decimal_separator == U',';
    const std::vector<std::uint64_t> columns = mapped_amount_columns(mapping.amount);
    const std::set<std::string>& tokens = read.conventions.accepted_currency_tokens;
    const auto differing = first_differing_amount(sheet.rows, header_row, columns, tokens);
    if (!differing) return;
    if (const auto answer = answers.find(kDecimalQuestion); answer != answers.end()) {
        const bool comma = answer->second == kCommaChoice;
        if (comma != typed_comma)
            read.conventions.decimal =
                comma ? records::DecimalConvention{U',', U'.'} : records::DecimalConvention{U'.', U','};
        read.disclosure.push_back("The auditor chose " + convention_words(comma) + ", so '" + differing->text +
                                  "' is " + (comma ? differing->as_comma : differing->as_point).to_string() + ".");
        return;
    }
    if (const auto cell = first_distinguishing_cell(sheet.rows, header_row, columns, tokens)) {
        if (cell->comma != typed_comma) read.questions.push_back(decimal_question(*differing));
        return;
    }
    // The read's own proofs (the running balance, the printed totals, a currency without a minor
    // unit), run from the point default as the read runs them.
    records::LedgerRead probe;
    probe.conventions = read.conventions;
    probe.disclosure.emplace_back(kDefaultDecimalSentence);
    const Separators settled =
        settle_decimal(sheet, header_row, columns, &mapping, mapping.running_balance, kPoint, {}, probe);
    if (probe.questions.empty() && (settled.first == U',') == typed_comma) return;
    read.questions.push_back(decimal_question(*differing));
}

}  // namespace quarrow::ledger::reading
