// Which amounts are in the company's own currency, where a column names several currencies beside
// a debit/credit pair and a signed amount that disagree on some lines.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "import/amount_text.h"
#include "ledger/ledger_proofs.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

constexpr const QuestionKind& kKind = questions::amount_currency;

bool currency_code(std::string_view text) {
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The column below the header whose cells name currencies by their codes, at least two of them;
// each code in byte order.
struct CurrencyColumn {
    std::uint64_t column = 0;
    std::set<std::string> codes;
};

std::optional<CurrencyColumn> currency_column(const import::LoadedWorksheet& sheet, std::uint32_t header_row) {
    std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> counts;  // coded cells, other non-blank cells
    std::map<std::uint64_t, std::set<std::string>> codes;
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row) continue;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const std::string_view text = platform::trim_white_space(row.cells[c].raw());
            if (text.empty()) continue;
            if (row.cells[c].kind == records::SourceValueKind::text && currency_code(text)) {
                ++counts[c].first;
                codes[c].insert(std::string(text));
            } else {
                ++counts[c].second;
            }
        }
    }
    for (const auto& [column, count] : counts) {
        // Nearly every cell a code: a title or a total row beside them is not one.
        if (codes[column].size() >= 2 && count.first >= 2 && count.second * 10 <= count.first)
            return CurrencyColumn{column, codes[column]};
    }
    return std::nullopt;
}

// The two readings: the pair of debit and credit columns, and the one signed column, as the
// proposal heads them.
struct CurrencyReadings {
    CurrencyColumn currencies;
    records::DebitCreditAmounts pair;
    std::uint64_t signed_column = 0;
    // The first line they disagree on, and the direction the pair's sides prove for the signed
    // column, where every line proves the same one.
    std::uint32_t row = 0;
    std::string code, pair_text, signed_text;
    std::optional<records::SignConvention> direction;
};

std::optional<CurrencyReadings> currency_readings(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                                  const records::LayoutProposal& proposal,
                                                  const std::set<std::string>& tokens) {
    const auto debit = role_column(proposal, HeaderRole::debit);
    const auto credit = role_column(proposal, HeaderRole::credit);
    const auto amount = role_column(proposal, HeaderRole::amount);
    if (!debit || !credit || !amount || *debit == *credit || *amount == *debit || *amount == *credit)
        return std::nullopt;
    auto currencies = currency_column(sheet, header_row);
    if (!currencies) return std::nullopt;
    CurrencyReadings out;
    out.currencies = *currencies;
    out.pair.debit_column = *debit;
    out.pair.credit_column = *credit;
    out.signed_column = *amount;
    std::vector<std::string> unused;
    const std::vector<std::uint64_t> columns = {*debit, *credit, *amount};
    const Separators separators = prove_decimal_convention(sheet.rows, header_row, columns, tokens, unused);
    const import::CurrencyTokens prepared(tokens);
    std::uint64_t with = 0, against = 0;
    const auto text_at = [](const import::WorksheetRow& row, std::uint64_t c) {
        return c < row.cells.size() ? std::string(platform::trim_white_space(row.cells[c].raw())) : std::string();
    };
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row) continue;
        const std::string code = text_at(row, currencies->column);
        if (!currency_code(code)) continue;
        const auto d = cell_amount(row, *debit, separators, prepared);
        const auto c = cell_amount(row, *credit, separators, prepared);
        const auto v = cell_amount(row, *amount, separators, prepared);
        const bool is_debit = d && !d->is_zero();
        const bool is_credit = c && !c->is_zero();
        if (!v || v->is_zero() || is_debit == is_credit) continue;
        const platform::Decimal& m = is_debit ? *d : *c;
        ++((v->is_negative() != is_debit) ? with : against);
        if (out.row == 0 && v->abs() != m.abs()) {
            out.row = row.original_row_number;
            out.code = code;
            out.pair_text = text_at(row, is_debit ? *debit : *credit);
            out.signed_text = text_at(row, *amount);
        }
    }
    // Both read alike on every line: no money changes with the choice.
    if (out.row == 0) return std::nullopt;
    if (with > 0 && against == 0) out.direction = records::SignConvention::debit_positive;
    if (against > 0 && with == 0) out.direction = records::SignConvention::credit_positive;
    return out;
}

std::string codes_words(const std::set<std::string>& codes) {
    const std::vector<std::string> list(codes.begin(), codes.end());
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i == 0 ? "" : i + 1 == list.size() ? " and " : ", ") + list[i];
    return out;
}

// Whether the amount layout reads the columns chosen: the signed column, or the pair in either
// order (which of the two holds the debits is asked apart).
bool maps_the_chosen(const records::AmountMapping& amount, const CurrencyReadings& readings, bool signed_column) {
    if (signed_column) {
        const auto* one = std::get_if<records::SignedAmounts>(&amount);
        return one && one->amount_column == readings.signed_column;
    }
    const auto* two = std::get_if<records::DebitCreditAmounts>(&amount);
    if (!two) return false;
    const std::set<std::uint64_t> mapped{two->debit_column, two->credit_column};
    return mapped == std::set<std::uint64_t>{readings.pair.debit_column, readings.pair.credit_column};
}

}  // namespace

// A ledger's amounts are the company's own: where a column names several currencies and the
// pair of debit and credit columns and a signed column disagree on some line, one of them holds
// the lines in their own currencies. No figure says which is the company's; asked, quoting a line,
// on both roads, before anything is read from either.
void settle_amount_currency(ReadState& s) {
    if (s.from_template() || !s.proposal.header_row) return;
    const std::uint32_t header_row = *s.proposal.header_row;
    if (s.by_hand() && s.hand->header_row != header_row) return;
    const auto readings =
        currency_readings(s.sheet, header_row, s.proposal, s.read.conventions.accepted_currency_tokens);
    if (!readings) return;
    const import::WorksheetRow* header = header_row_of(s.sheet, header_row);
    const auto quoted = [&](std::uint64_t column) { return std::string("'").append(heading_at(header, column)) + "'"; };
    const std::string pair_words = quoted(readings->pair.debit_column) + " and " + quoted(readings->pair.credit_column);
    const std::string signed_words = quoted(readings->signed_column);
    const std::string* answer = s.answer(kKind);
    if (answer && (*answer == kKind.options[0] || *answer == kKind.options[1])) {
        const bool signed_column = *answer == kKind.options[0];
        // A layout by hand reads what it maps: where that is not what the auditor said holds the
        // company's amounts, the layout is to change, never the disclosure to tell otherwise.
        if (s.by_hand() && !maps_the_chosen(s.hand->mapping.amount, *readings, signed_column)) {
            s.ask(records::ReadQuestion{
                std::string(kKind.id),
                "The auditor said " + (signed_column ? signed_words + " holds" : pair_words + " hold") +
                    " the amounts in the company's own currency, but the layout described by hand reads " +
                    (signed_column ? pair_words : signed_words) + " or other columns. Map " +
                    (signed_column ? signed_words : pair_words) + " as the layout's amounts.",
                {}});
            return;
        }
        s.say("The column '" + heading_at(header, readings->currencies.column) + "' names " +
              std::to_string(readings->currencies.codes.size()) + " currencies; the auditor said " +
              (signed_column ? signed_words + " holds" : pair_words + " hold") +
              " the amounts in the company's own currency, and " + (signed_column ? pair_words : signed_words) +
              " are left unread.");
        // A layout by hand reads what it maps, which the answer settles.
        if (s.by_hand() || !signed_column) return;
        records::SignedAmounts amounts;
        amounts.amount_column = readings->signed_column;
        amounts.positive_is = readings->direction.value_or(records::SignConvention::debit_positive);
        s.proposal.amount = amounts;
        if (readings->direction) {
            // The pair's sides prove the signed column's direction on every line.
            s.direction = Candidate::proven;
            s.say(std::string("Positive amounts are ") +
                  (*readings->direction == records::SignConvention::debit_positive ? "debits" : "credits") +
                  ": the debit and credit columns beside them say so on every line.");
        }
        return;
    }
    records::ReadQuestion q;
    q.id = std::string(kKind.id);
    q.prompt = "The column '" + heading_at(header, readings->currencies.column) + "' names " +
               std::to_string(readings->currencies.codes.size()) + " currencies (" +
               codes_words(readings->currencies.codes) + "), and the amounts sit both in " + pair_words + " and in " +
               signed_words + ", which disagree: row " + std::to_string(readings->row) + ", in " + readings->code +
               ", holds '" + readings->pair_text + "' in the one and '" + readings->signed_text +
               "' in the other. A ledger's amounts are in the company's own currency. Which columns hold them?";
    q.options = {{kKind.option(0), "Read " + signed_words}, {kKind.option(1), "Read " + pair_words}};
    s.ask(std::move(q));
}

}  // namespace quarrow::ledger::reading
