// What a layout maps: its columns, its amount layout, what every import needs of it.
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

records::ImportConventions workbook_conventions(std::pair<char32_t, char32_t> separators,
                                                records::DateConvention convention,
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

// The tokens the auditor accepted beyond the default ones, said in the disclosure.
void disclose_accepted_tokens(const std::set<std::string>& tokens, records::LedgerRead& read) {
    for (const std::string& token : tokens) {
        if (DEFAULT_CURRENCY_TOKENS.contains(token)) continue;
        read.disclosure.push_back("The auditor accepted '" + token + "' as the currency these amounts are written in.");
    }
}

std::optional<std::uint64_t> role_column(const records::LayoutProposal& p, HeaderRole role) {
    const auto it = p.columns.find(role);
    if (it == p.columns.end()) return std::nullopt;
    return it->second;
}

// A debit/credit mark beside an amount, as the layout's indicator sets hold it.
bool indicator_in(const std::set<std::string>& set, std::string_view raw) {
    const std::string mark = platform::to_lower_ascii(platform::trim_white_space(raw));
    return std::any_of(set.begin(), set.end(), [&](const std::string& s) {
        return platform::to_lower_ascii(platform::trim_white_space(s)) == mark;
    });
}

// A row's amount under `separators`, debits positive as far as the layout says which side is
// which (a signed column's own sign is taken as written).
RowAmount row_amount_under(const records::AmountMapping& amount, Separators separators,
                           const import::CurrencyTokens& tokens) {
    return [amount, separators, tokens](const import::WorksheetRow& row) -> std::optional<platform::Decimal> {
        if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&amount)) {
            const auto debit = cell_amount(row, dc->debit_column, separators, tokens);
            const auto credit = cell_amount(row, dc->credit_column, separators, tokens);
            if (!debit && !credit) return std::nullopt;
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

// The amount columns of a layout, with the sentence that names the layout.
std::vector<std::uint64_t> amount_columns(const records::LayoutProposal& p, records::LedgerRead& read) {
    if (!p.amount) return {};
    if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&*p.amount)) {
        read.disclosure.push_back("Amounts sit in separate debit and credit columns, read exactly as printed.");
        return {dc->debit_column, dc->credit_column};
    }
    if (const auto* s = std::get_if<records::SignedAmounts>(&*p.amount)) {
        read.disclosure.push_back("Amounts sit in one signed column.");
        return {s->amount_column};
    }
    const auto& ai = std::get<records::AmountWithIndicator>(*p.amount);
    read.disclosure.push_back("Amounts sit in one column with a debit/credit indicator beside them.");
    return {ai.amount_column};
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

// What the import needs of every mapping and this one leaves out, as the auditor would name it.
// An account and an amount missing are the proposal's own open points, asked already.
std::vector<std::string> missing_requirements(const records::ColumnMapping& m) {
    std::vector<std::string> missing;
    if (!m.transaction_date && !m.posting_date && !m.document_date) missing.emplace_back("a date");
    if (!m.description && !m.journal_number && !m.document_number && !m.batch_number)
        missing.emplace_back("a description or reference");
    return missing;
}

records::ReadQuestion missing_requirements_question(const std::vector<std::string>& missing) {
    records::ReadQuestion q;
    q.id = "missing_columns";
    q.prompt = "No column of this sheet was recognised as " + missing[0];
    if (missing.size() == 1) {
        q.prompt += ", which every imported row needs. Describe the layout by hand to say which column holds it.";
    } else {
        q.prompt += ", and none as " + missing[1] +
                    "; every imported row needs both. Describe the layout by hand to say which columns hold them.";
    }
    return q;
}

// Debit/credit indicators in neither set that the auditor said the side of, added to that side's
// set and said.
void take_mark_answers(const std::map<std::string, std::string>& answers, records::AmountWithIndicator& layout,
                       records::LedgerRead& read) {
    const std::string prefix(INDICATOR_MARK_QUESTION_PREFIX);
    for (auto it = answers.lower_bound(prefix); it != answers.end() && it->first.starts_with(prefix); ++it) {
        const std::string mark = platform::to_lower_ascii(platform::trim_white_space(it->first.substr(prefix.size())));
        const bool debit = it->second == DEBIT_MARK_CHOICE;
        if (mark.empty() || (!debit && it->second != CREDIT_MARK_CHOICE)) continue;
        if (indicator_in(layout.debit_indicators, mark) || indicator_in(layout.credit_indicators, mark)) continue;
        (debit ? layout.debit_indicators : layout.credit_indicators).insert(mark);
        read.disclosure.push_back("The auditor said the indicator '" + mark + "' marks a " +
                                  (debit ? "debit." : "credit."));
    }
}

}  // namespace quarrow::ledger::reading
