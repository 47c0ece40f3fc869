// What a layout maps: its header row, its columns, its amount layout, what every import needs of it.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "import/amount_text.h"
#include "import/import_request.h"
#include "import/labels.h"
#include "import/layout_proposal.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

constexpr std::string_view kTemplateHeader[7] = {"date",      "account code", "account name", "description",
                                                 "reference", "debit",        "credit"};
constexpr std::size_t kTemplateSearchRows = 10;

records::ImportConventions workbook_conventions(Separators separators, records::DateConvention convention,
                                                std::optional<records::DateField> required_field,
                                                std::set<std::string> currency_tokens) {
    records::ImportConventions c;
    c.decimal = records::DecimalConvention{separators.first, separators.second};
    c.accepted_currency_tokens = std::move(currency_tokens);
    c.dates.convention = convention;
    c.dates.required_field = required_field;
    c.dates.outside_range_action = records::OutsideRangeAction::review;
    return c;
}

// A debit/credit mark beside an amount, as the layout's indicator sets hold it.
bool indicator_in(const std::set<std::string>& set, std::string_view raw) {
    const std::string mark = platform::to_lower_ascii(platform::trim_white_space(raw));
    return std::any_of(set.begin(), set.end(), [&](const std::string& s) {
        return platform::to_lower_ascii(platform::trim_white_space(s)) == mark;
    });
}

records::ColumnMapping mapping_from_proposal(const records::LayoutProposal& p) {
    records::ColumnMapping m;
    m.account_assignment = p.account_assignment;
    m.row_join = p.row_join;
    m.amount = *p.amount;
    m.transaction_date = role_column(p, HeaderRole::date);
    m.journal_number = role_column(p, HeaderRole::journal_number);
    // A reference column is the document's; without one, a column headed as the document number.
    m.document_number = role_column(p, HeaderRole::reference);
    if (!m.document_number) m.document_number = role_column(p, HeaderRole::document_number);
    m.description = role_column(p, HeaderRole::description);
    m.account_code = role_column(p, HeaderRole::account_code);
    m.account_name = role_column(p, HeaderRole::account_name);
    m.counterparty = role_column(p, HeaderRole::counterparty);
    m.source_type = role_column(p, HeaderRole::source_type);
    m.running_balance = role_column(p, HeaderRole::running_balance);
    return m;
}

// Under the section headings the account column is no account: its codes are kept as each line's
// counterparty code, and a column of names as its counterparty.
void take_account_from_headings(records::ColumnMapping& m) {
    m.account_assignment = records::AccountsFromSectionHeaders{};
    if (!m.counterparty_code) m.counterparty_code = m.account_code;
    if (!m.counterparty) m.counterparty = m.account_name;
    m.account_code.reset();
    m.account_name.reset();
}

}  // namespace

std::optional<std::uint32_t> template_header_row(const import::LoadedWorksheet& sheet) {
    const std::size_t limit = std::min(sheet.rows.size(), kTemplateSearchRows);
    for (std::size_t i = 0; i < limit; ++i) {
        const import::WorksheetRow& row = sheet.rows[i];
        if (row.cells.size() < 7) continue;
        bool matches = true;
        for (std::size_t c = 0; c < 7 && matches; ++c) {
            matches = platform::to_lower_ascii(platform::trim_white_space(row.cells[c].raw())) == kTemplateHeader[c];
        }
        if (matches) return row.original_row_number;
    }
    return std::nullopt;
}

std::vector<const import::WorksheetCell*> column_cells_below(const import::LoadedWorksheet& sheet,
                                                             std::uint32_t header_row, std::uint64_t column) {
    std::vector<const import::WorksheetCell*> cells;
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row || column >= row.cells.size()) continue;
        cells.push_back(&row.cells[column]);
    }
    return cells;
}

std::optional<std::uint64_t> role_column(const records::LayoutProposal& p, HeaderRole role) {
    const auto it = p.columns.find(role);
    if (it == p.columns.end()) return std::nullopt;
    return it->second;
}

RowAmount row_amount_under(const records::AmountMapping& amount, Separators separators,
                           const import::CurrencyTokens& tokens) {
    return [amount, separators, tokens](const import::WorksheetRow& row) -> std::optional<platform::Decimal> {
        if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&amount)) {
            auto debit = cell_amount(row, dc->debit_column, separators, tokens);
            auto credit = cell_amount(row, dc->credit_column, separators, tokens);
            if (!debit && !credit) return std::nullopt;
            // As the rows read them, under the reading of their figures.
            if (dc->figures) {
                const import::SidedFigures f =
                    import::figures_read(*dc->figures, debit, debit && row.cells[dc->debit_column].sign_hidden(),
                                         credit, credit && row.cells[dc->credit_column].sign_hidden());
                return f.debit.subtract(f.credit).value_or(platform::Decimal());
            }
            const auto net = debit.value_or(platform::Decimal()).subtract(credit.value_or(platform::Decimal()));
            if (!net) return std::nullopt;
            return *net;
        }
        if (const auto* s = std::get_if<records::SignedAmounts>(&amount))
            return cell_amount(row, s->amount_column, separators, tokens);
        const auto& ai = std::get<records::AmountWithIndicator>(amount);
        const auto value = cell_amount(row, ai.amount_column, separators, tokens);
        if (!value || ai.indicator_column >= row.cells.size()) return std::nullopt;
        const std::string_view mark = row.cells[ai.indicator_column].raw();
        const bool debit = indicator_in(ai.debit_indicators, mark);
        if (!debit && !indicator_in(ai.credit_indicators, mark)) return std::nullopt;
        // A sign beside the mark counts only where it says the mark's side, as the rows read it.
        if (value->is_negative() && debit == (ai.sign == records::SignConvention::debit_positive)) return std::nullopt;
        return debit ? value->abs() : value->abs().negated();
    };
}

Separators separators_of(const records::ImportConventions& c) {
    return {c.decimal.decimal_separator, c.decimal.thousands_separator.value_or(U',')};
}

std::string heading_at(const import::WorksheetRow* header, std::uint64_t column) {
    if (!header || column >= header->cells.size()) return "column " + std::to_string(column + 1);
    return std::string(platform::trim_white_space(header->cells[column].raw()));
}

const import::WorksheetRow* header_row_of(const import::LoadedWorksheet& sheet, std::uint32_t header_row) {
    const auto it = std::find_if(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number == header_row;
    });
    return it == sheet.rows.end() ? nullptr : &*it;
}

std::vector<std::uint64_t> mapped_amount_columns(const records::AmountMapping& amount) {
    if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&amount))
        return {dc->debit_column, dc->credit_column};
    if (const auto* s = std::get_if<records::SignedAmounts>(&amount)) return {s->amount_column};
    return {std::get<records::AmountWithIndicator>(amount).amount_column};
}

// The header row and the sentence that opens the disclosure: the template's header, the row the
// proposal reads as the header (or the question that none does), or the auditor's own layout.
// Each road's conventions start here: the template's and the read's from their defaults, the hand
// layout's as typed, every one taking the currencies the auditor accepted when asked.
void settle_layout(ReadState& s) {
    const std::set<std::string> accepted = accepted_currency_tokens(s.answers);
    if (s.by_hand()) {
        s.say("Mapping set by the auditor on the adjust panel.");
        s.header_row = s.hand->header_row;
        s.read.conventions = s.hand->conventions;
        s.read.conventions.accepted_currency_tokens.insert(accepted.begin(), accepted.end());
        s.decimal = s.direction = s.date_order = Candidate::typed;
        return;
    }
    if (s.from_template()) {
        s.header_row = *s.template_header;
        s.say("Row " + std::to_string(s.header_row) +
              " is the Zelvik GL template header, so every column is known and nothing needs to be asked.");
        s.read.conventions = workbook_conventions(kPoint, records::DateConvention::day_month_year,
                                                  records::DateField::transaction, accepted);
        return;
    }
    s.read.conventions = workbook_conventions(kPoint, records::DateConvention::auto_safe, std::nullopt, accepted);
    if (!s.proposal.header_row) {
        s.ask(records::ReadQuestion{
            std::string(questions::no_header.id),
            "No row in this sheet reads as a column header, so the layout must be described by hand.",
            {}});
        return;
    }
    s.header_row = *s.proposal.header_row;
    const std::size_t fields = s.proposal.columns.size();
    s.say("Row " + std::to_string(s.header_row) + " is the column header, naming " + std::to_string(fields) +
          " recognised field" + (fields == 1 ? "" : "s") + ".");
}

void settle_mapping(ReadState& s) {
    if (s.by_hand()) {
        s.mapping = s.hand->mapping;
    } else if (s.from_template()) {
        s.mapping = template_column_mapping();
    } else if (s.proposal.amount) {
        s.mapping = mapping_from_proposal(s.proposal);
        if (s.account_source.headings == true) take_account_from_headings(*s.mapping);
    }
}

// What the import needs of every mapping and this one leaves out, as the auditor would name it.
// An account and an amount missing are the proposal's own open points, asked already; a layout by
// hand asks for a description or reference only where its import requires one.
void settle_missing_columns(ReadState& s) {
    if (!s.mapping || s.from_template()) return;
    const records::ColumnMapping& m = *s.mapping;
    const bool needs_words = s.by_hand() ? s.hand->requirements.require_description_or_reference : true;
    std::vector<std::string> missing;
    if (!m.transaction_date && !m.posting_date && !m.document_date) missing.emplace_back("a date");
    if (needs_words && !m.description && !m.journal_number && !m.document_number && !m.batch_number)
        missing.emplace_back("a description or reference");
    if (missing.empty()) return;
    records::ReadQuestion q;
    q.id = std::string(questions::missing_columns.id);
    if (s.by_hand()) {
        q.prompt = "The layout maps no column as " + missing[0];
        q.prompt += missing.size() == 1 ? ", which every imported row needs. Map the column that holds it."
                                        : ", and none as " + missing[1] +
                                              "; every imported row needs both. Map the columns that hold them.";
    } else {
        q.prompt = "No column of this sheet was recognised as " + missing[0];
        q.prompt += missing.size() == 1
                        ? ", which every imported row needs. Describe the layout by hand to say which column holds it."
                        : ", and none as " + missing[1] +
                              "; every imported row needs both. Describe the layout by hand to say which columns "
                              "hold them.";
    }
    s.ask(std::move(q));
}

// The amount layout's sentence (on the read) and the columns its decimal mark is read from.
void settle_amount_layout(ReadState& s) {
    if (!s.proposed()) {
        s.amount_columns = mapped_amount_columns(s.mapping->amount);
        return;
    }
    if (!s.proposal.amount) return;
    if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&*s.proposal.amount)) {
        s.say("Amounts sit in separate debit and credit columns, read exactly as printed.");
        s.amount_columns = {dc->debit_column, dc->credit_column};
    } else if (const auto* a = std::get_if<records::SignedAmounts>(&*s.proposal.amount)) {
        s.say("Amounts sit in one signed column.");
        s.amount_columns = {a->amount_column};
    } else {
        s.say("Amounts sit in one column with a debit/credit indicator beside them.");
        s.amount_columns = {std::get<records::AmountWithIndicator>(*s.proposal.amount).amount_column};
    }
}

// Debit/credit indicators in neither set that the auditor said the side of, added to that side's
// set and said.
void settle_indicator_marks(ReadState& s) {
    auto* layout = s.mapping ? std::get_if<records::AmountWithIndicator>(&s.mapping->amount) : nullptr;
    if (!layout) return;
    const QuestionKind& kind = questions::indicator_mark;
    const std::string prefix(kind.id);
    for (auto it = s.answers.lower_bound(prefix); it != s.answers.end() && it->first.starts_with(prefix); ++it) {
        const std::string mark = platform::to_lower_ascii(platform::trim_white_space(it->first.substr(prefix.size())));
        const bool debit = it->second == kind.options[0];
        if (mark.empty() || (!debit && it->second != kind.options[1])) continue;
        if (indicator_in(layout->debit_indicators, mark) || indicator_in(layout->credit_indicators, mark)) continue;
        (debit ? layout->debit_indicators : layout->credit_indicators).insert(mark);
        s.say("The auditor said the indicator '" + mark + "' marks a " + (debit ? "debit." : "credit."));
    }
}

// The tokens the auditor accepted beyond the default ones, said in the disclosure.
void settle_currency_tokens(ReadState& s) {
    for (const std::string& token : s.read.conventions.accepted_currency_tokens) {
        if (DEFAULT_CURRENCY_TOKENS.contains(token)) continue;
        s.say("The auditor accepted '" + token + "' as the currency these amounts are written in.");
    }
}

void settle_result(ReadState& s) {
    s.read.sheet_name = s.sheet.sheet_name;
    s.read.header_row = s.header_row;
    s.read.mapping = s.mapping;
    if (s.from_template()) {
        s.read.proposal = import::propose_layout(s.sheet);
    } else if (!s.by_hand()) {
        s.read.proposal = std::move(s.proposal);
    }
    s.read.requirements = ledger_read_requirements();
}

}  // namespace quarrow::ledger::reading
