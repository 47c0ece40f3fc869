#include "ledger/ledger_reading.h"

#include <algorithm>
#include <filesystem>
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
#include "ledger/ledger_reading_detail.h"
#include "ledger/money_proofs.h"
#include "ledger/path_text.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

using records::HeaderRole;

constexpr std::string_view kTemplateHeader[7] = {"date",      "account code", "account name", "description",
                                                 "reference", "debit",        "credit"};
constexpr std::size_t kTemplateSearchRows = 10;
// The question asked when section headings and an account column name different accounts.
constexpr const char* kAccountSourceQuestion = "account_source";
constexpr const char* kSectionHeadingsChoice = "section_headings";
constexpr const char* kAccountColumnChoice = "account_column";

std::optional<std::string> last_component(std::string_view path) {
    const std::filesystem::path p{std::string(path)};
    if (!p.has_filename()) return std::nullopt;
    std::string name = p.filename().string();
    if (!platform::is_valid_utf8(name)) return std::nullopt;
    return name;
}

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

// ---------------------------------------------------------------------------------------------
// Readings that change money: proven from the sheet's own figures, or asked

constexpr std::string_view kDefaultDecimalSentence =
    "No amount cell distinguished the decimal convention; the point-decimal default applies.";
constexpr const char* kDecimalQuestion = "decimal_convention";
constexpr const char* kPointChoice = "point";
constexpr const char* kCommaChoice = "comma";
constexpr const char* kDirectionQuestion = "signed_direction";
constexpr const char* kDebitPositiveChoice = "debit_positive";
constexpr const char* kCreditPositiveChoice = "credit_positive";
constexpr const char* kAmountColumnsQuestion = "amount_columns";
constexpr std::string_view kColumnsChoicePrefix = "columns:";

constexpr Separators kPoint{U'.', U','};
constexpr Separators kComma{U',', U'.'};

std::string convention_words(bool comma) { return comma ? "a comma decimal" : "a point decimal with comma thousands"; }

bool is_whole(const platform::Decimal& d) { return d.floor() == d; }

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

bool is_total_row(const import::WorksheetRow& row, const records::ColumnMapping& m);
PrintedTotals printed_totals(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                             const records::ColumnMapping& mapping, const RowAmount& amount_of);

// The decimal convention where no amount cell distinguished it: kept where both readings give the
// same money; else proven by the running balance's own cells, by the balance's arithmetic, or by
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

constexpr const char* kByAccountChoice = "by_account";
constexpr std::string_view kAccountSignPrefix = "account_sign:";

// `example`: a sentence quoting one posting and what each answer makes of it, or empty.
records::ReadQuestion direction_question(const std::string& heading, std::uint32_t total_disagreeing,
                                         const std::string& example, bool by_account) {
    records::ReadQuestion q;
    q.id = kDirectionQuestion;
    const std::string asked = (example.empty() ? "" : " " + example) + " Are its positive amounts debits or credits?";
    if (total_disagreeing == 0) {
        q.prompt = "Amounts sit in one signed column, '" + heading +
                   "', and nothing in the sheet (a running balance moving with them) shows which sign is a debit." +
                   asked;
    } else {
        q.prompt = "Amounts sit in one signed column, '" + heading + "', and the total on row " +
                   std::to_string(total_disagreeing) +
                   ", which names its side, adds up with neither sign read as a debit, so nothing in the sheet "
                   "shows which sign is a debit." +
                   asked;
    }
    q.options = {{kDebitPositiveChoice, "Positive amounts are debits, negative amounts credits"},
                 {kCreditPositiveChoice, "Positive amounts are credits, negative amounts debits"}};
    // A report may print each account in its own direction, which no one sign reads.
    if (by_account)
        q.options.push_back({kByAccountChoice, "Each account carries its own sign: say which, account by account"});
    return q;
}

// The first posting of a signed column with an amount other than zero, quoted as the sheet prints
// it (with its account and description where the sheet has them), and what each answer reads it
// as: the question shows what it decides, as the other questions do.
std::string direction_example(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                              const records::ColumnMapping& mapping, std::uint64_t column, Separators separators,
                              const import::CurrencyTokens& tokens) {
    const auto text_at = [](const import::WorksheetRow& row, std::optional<std::uint64_t> c) {
        return c && *c < row.cells.size() ? std::string(platform::trim_white_space(row.cells[*c].raw()))
                                          : std::string();
    };
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row || is_total_row(row, mapping)) continue;
        const auto amount = cell_amount(row, column, separators, tokens);
        if (!amount || amount->is_zero()) continue;
        std::vector<std::string> about;
        if (const std::string account = text_at(row, mapping.account_code); !account.empty())
            about.push_back("account " + account);
        if (const std::string description = text_at(row, mapping.description); !description.empty())
            about.push_back("'" + description + "'");
        std::string where;
        for (std::size_t i = 0; i < about.size(); ++i) where += (i ? ", " : " (") + about[i];
        if (!where.empty()) where += ")";
        const std::string size = amount->abs().to_string();
        const bool negative = amount->is_negative();
        return "Row " + std::to_string(row.original_row_number) + where + ", for example, holds '" +
               text_at(row, column) + "': a " + (negative ? "credit" : "debit") + " of " + size +
               " if positive amounts are debits, a " + (negative ? "debit" : "credit") + " of " + size +
               " if they are credits.";
    }
    return {};
}

std::string steps_words(std::uint64_t agreeing, const BalanceSteps& s) {
    const std::uint64_t all = s.with + s.against + s.neither;
    return std::to_string(agreeing) + " of " + std::to_string(all) + (all == 1 ? " step" : " steps");
}

// A cell that names a side as a whole: +1 a debit, -1 a credit, 0 neither.
int side_named(std::string_view raw) {
    const std::string word = platform::to_lower_ascii(platform::trim_white_space(raw));
    if (word == "debit" || word == "dr" || word == "debiet") return 1;
    if (word == "credit" || word == "cr" || word == "krediet") return -1;
    return 0;
}

// Rows whose other cells name their side ("Debit", "CR"): "with" where the amount's sign agrees
// with a debit-positive reading, "against" where it agrees with a credit-positive one.
BalanceSteps sides_named(const import::LoadedWorksheet& sheet, std::uint32_t header_row, std::uint64_t column,
                         Separators separators, const import::CurrencyTokens& tokens) {
    BalanceSteps named;
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row) continue;
        int side = 0;
        for (std::size_t c = 0; c < row.cells.size() && side == 0; ++c) {
            if (c != column && row.cells[c].kind == records::SourceValueKind::text)
                side = side_named(row.cells[c].raw());
        }
        if (side == 0) continue;
        const auto amount = cell_amount(row, column, separators, tokens);
        if (!amount || amount->is_zero()) continue;
        const int sign = amount->is_negative() ? -1 : 1;
        ++(sign == side ? named.with : named.against);
    }
    return named;
}

// A total or balance row as the row reader sets it aside: a label in a cell that is not the
// account's own, or an account's total line without a date.
bool is_total_row(const import::WorksheetRow& row, const records::ColumnMapping& m) {
    const auto skipped = [&](std::size_t c) { return c == m.account_code || c == m.account_name; };
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        if (!skipped(c) && import::is_total_or_balance_label(row.cells[c].raw())) return true;
    }
    const bool dated = m.transaction_date && !platform::trim_white_space(*m.transaction_date < row.cells.size()
                                                                             ? row.cells[*m.transaction_date].raw()
                                                                             : std::string_view())
                                                  .empty();
    if (dated) return false;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        if (!skipped(c) && import::is_account_total_label(row.cells[c].raw())) return true;
    }
    return false;
}

std::string cell_text(const import::WorksheetRow& row, std::optional<std::uint64_t> column) {
    if (!column || *column >= row.cells.size()) return {};
    return std::string(platform::trim_white_space(row.cells[*column].raw()));
}

// The printed totals tallied from the sheet's cells under a candidate reading, in one pass.
PrintedTotals printed_totals(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                             const records::ColumnMapping& mapping, const RowAmount& amount_of) {
    PrintedTotals totals;
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row) continue;
        const auto amount = amount_of(row);
        if (!amount) continue;
        std::string account = cell_text(row, mapping.account_code);
        if (account.empty()) account = cell_text(row, mapping.account_name);
        if (is_total_row(row, mapping)) {
            totals.figure(row.original_row_number, *amount, account);
        } else {
            totals.posting(row.original_row_number, *amount, account);
        }
    }
    return totals;
}

// The side a total row names: a cell of its own ("Cr"), or a side word in its label ("Total
// debits"); 0 where it names none.
int total_side(const import::WorksheetRow& row, std::uint64_t amount_column) {
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        if (c == amount_column || row.cells[c].kind != records::SourceValueKind::text) continue;
        if (const int side = side_named(row.cells[c].raw())) return side;
        const std::string text = platform::to_lower_ascii(row.cells[c].raw());
        const bool debit = text.find("debit") != std::string::npos;
        const bool credit = text.find("credit") != std::string::npos;
        if (debit != credit) return debit ? 1 : -1;
    }
    return 0;
}

// Total rows that print their side beside a figure of the signed column: "with" where the
// postings above them, positives taken as debits, reproduce the figure on that side (their net
// balance, or that side's sum), "against" where they do so with positives taken as credits, and
// "neither" where no direction does. A total in the signed column without a side reads alike
// either way and proves nothing.
BalanceSteps totals_named(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                          const records::ColumnMapping& mapping, std::uint64_t column, Separators separators,
                          const import::CurrencyTokens& tokens) {
    BalanceSteps named;
    platform::Decimal net, positives, negatives;
    bool any = false;
    const auto reset = [&] {
        net = positives = negatives = platform::Decimal();
        any = false;
    };
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= header_row) continue;
        const auto amount = cell_amount(row, column, separators, tokens);
        if (!is_total_row(row, mapping)) {
            if (!amount) continue;
            auto& side = amount->is_negative() ? negatives : positives;
            const auto n = net.add(*amount);
            const auto s = side.add(amount->abs());
            if (!n || !s) return BalanceSteps{};
            net = *n;
            side = *s;
            any = true;
            continue;
        }
        const int side = total_side(row, column);
        if (!amount || side == 0 || !any) {
            if (amount) reset();
            continue;
        }
        const platform::Decimal m = amount->abs();
        // Under a direction (+1 positives are debits): the net balance and the sum of each side.
        const auto agrees = [&](int direction) {
            const platform::Decimal balance = direction > 0 ? net : net.negated();
            const platform::Decimal& debits = direction > 0 ? positives : negatives;
            const platform::Decimal& credits = direction > 0 ? negatives : positives;
            const bool as_balance =
                !balance.is_zero() && balance.abs() == m && (balance.is_negative() ? -1 : 1) == side;
            return as_balance || m == (side > 0 ? debits : credits);
        };
        const bool with = agrees(1);
        const bool against = agrees(-1);
        if (with && !against) {
            ++named.with;
        } else if (against && !with) {
            ++named.against;
        } else if (!with && !against && named.neither++ == 0) {
            named.neither_to = row.original_row_number;
        }
        reset();
    }
    return named;
}

std::string rows_words(std::uint64_t agreeing, const BalanceSteps& s) {
    const std::uint64_t all = s.with + s.against;
    return std::to_string(agreeing) + " of " + std::to_string(all) + (all == 1 ? " row" : " rows");
}

std::string totals_words(std::uint64_t agreeing, const BalanceSteps& s) {
    const std::uint64_t all = s.with + s.against + s.neither;
    return std::to_string(agreeing) + " of " + std::to_string(all) + (all == 1 ? " total" : " totals");
}

// ---- Each account's own direction

// The accounts of a signed column whose running balance, each within its own account, proves
// which sign is a debit: rising with the amounts, falling as they rise, or neither proven.
struct AccountDirections {
    std::vector<std::string> debit_positive;
    std::vector<std::string> credit_positive;
    std::vector<std::string> unproven;  // postings, but no direction the balance proves
};

std::optional<platform::Decimal> snapshot_amount(const records::SourceValueSnapshot& cell,
                                                 const records::DecimalConvention& dc,
                                                 const import::CurrencyTokens& tokens) {
    const std::string_view raw = platform::trim_white_space(cell.raw);
    if (raw.empty()) return std::nullopt;
    if (cell.kind == records::SourceValueKind::number) {
        const auto d = platform::Decimal::parse(raw);
        return d ? std::optional<platform::Decimal>(*d) : std::nullopt;
    }
    if (cell.kind != records::SourceValueKind::text) return std::nullopt;
    const auto d = import::parse_amount(raw, dc.decimal_separator, dc.thousands_separator, tokens);
    return d ? std::optional<platform::Decimal>(*d) : std::nullopt;
}

// Read with the rows the import would make, so that each account is the one its rows are stored
// under, whether a column or a section heading names it.
AccountDirections account_directions(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                     const records::ColumnMapping& mapping,
                                     const records::ImportConventions& conventions) {
    AccountBalanceSteps steps;
    const import::CurrencyTokens tokens(conventions.accepted_currency_tokens);
    const records::MappedField balance_field = records::mapped_field(records::MappedFieldKind::running_balance);
    import::visit_import_rows(
        sheet, header_row, mapping, conventions, ledger_read_requirements(), [&](const records::ImportedRow& row) {
            const records::NormalizedFields& n = row.normalized;
            const std::optional<std::string>& account = n.account_code ? n.account_code : n.account_name;
            if (!account || row.classification == records::RowClassification::user_excluded) return;
            if (row.classification != records::RowClassification::structural_excluded) {
                std::optional<platform::Decimal> amount;
                if (n.amount) {
                    const auto debit = platform::Decimal::parse(n.amount->debit);
                    const auto credit = platform::Decimal::parse(n.amount->credit);
                    const auto net = debit && credit ? debit->subtract(*credit)
                                                     : std::expected<platform::Decimal, platform::DecimalError>{};
                    if (debit && credit && net) amount = *net;
                }
                steps.posting(*account, amount);
            }
            const auto cell = row.original_mapped_values.find(balance_field);
            if (cell == row.original_mapped_values.end()) return;
            if (const auto balance = snapshot_amount(cell->second, conventions.decimal, tokens))
                steps.balance(*account, *balance);
        });
    AccountDirections out;
    for (const auto& [code, account] : steps.accounts()) {
        if (!account.posted) continue;
        const BalanceSteps& b = account.steps;
        if (b.with > 0 && b.against == 0 && b.neither * 10 <= b.with) {
            out.debit_positive.push_back(code);
        } else if (b.against > 0 && b.with == 0 && b.neither * 10 <= b.against) {
            out.credit_positive.push_back(code);
        } else {
            out.unproven.push_back(code);
        }
    }
    return out;
}

// The accounts the postings are stored under, in the order met, each with its count of postings
// and its first amount as written.
struct PostedAccount {
    std::string code;
    std::uint64_t postings = 0;
    std::string example;
};

std::vector<PostedAccount> posted_accounts(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                           const records::ColumnMapping& mapping,
                                           const records::ImportConventions& conventions) {
    std::vector<PostedAccount> out;
    std::map<std::string, std::size_t, std::less<>> index;
    const records::MappedField amount_field = records::mapped_field(records::MappedFieldKind::signed_amount);
    import::visit_import_rows(
        sheet, header_row, mapping, conventions, ledger_read_requirements(), [&](const records::ImportedRow& row) {
            const records::NormalizedFields& n = row.normalized;
            const std::optional<std::string>& account = n.account_code ? n.account_code : n.account_name;
            if (!account || !n.amount || row.classification == records::RowClassification::structural_excluded ||
                row.classification == records::RowClassification::user_excluded)
                return;
            const auto [it, added] = index.try_emplace(*account, out.size());
            if (added) {
                const auto cell = row.original_mapped_values.find(amount_field);
                out.push_back({*account, 0,
                               cell == row.original_mapped_values.end()
                                   ? std::string()
                                   : std::string(platform::trim_white_space(cell->second.raw))});
            }
            ++out[it->second].postings;
        });
    return out;
}

// "4000", "4000 and 4100", "4000, 4100 and 4200", "4000, 4100, 4200 and 3 more".
std::string accounts_words(const std::vector<std::string>& codes) {
    constexpr std::size_t kNamed = 4;
    std::string out;
    const std::size_t named = codes.size() > kNamed + 1 ? kNamed : codes.size();
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) out += i + 1 == named && named == codes.size() ? " and " : ", ";
        out += codes[i];
    }
    if (named < codes.size()) out += " and " + std::to_string(codes.size() - named) + " more";
    return out;
}

std::string accounts_counted(const std::vector<std::string>& codes) {
    return std::to_string(codes.size()) + (codes.size() == 1 ? " account (" : " accounts (") + accounts_words(codes) +
           ")";
}

// The auditor's word on which sign is a debit in each posted account (in `only`, where given):
// the accounts answered on each side, and a question for each account not answered yet, its
// prompt opening with `lead`.
struct AccountAnswers {
    std::vector<std::string> debits;
    std::vector<std::string> credits;
    bool complete = true;
};

AccountAnswers answer_accounts(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                               const std::string& heading, const std::map<std::string, std::string>& answers,
                               const records::ColumnMapping& mapping, const std::set<std::string>* only,
                               const std::string& lead, records::LedgerRead& read) {
    AccountAnswers out;
    for (const PostedAccount& a : posted_accounts(sheet, header_row, mapping, read.conventions)) {
        if (only && !only->contains(a.code)) continue;
        const std::string id = std::string(kAccountSignPrefix) + a.code;
        const auto answer = answers.find(id);
        if (answer != answers.end() &&
            (answer->second == kDebitPositiveChoice || answer->second == kCreditPositiveChoice)) {
            (answer->second == kCreditPositiveChoice ? out.credits : out.debits).push_back(a.code);
            continue;
        }
        out.complete = false;
        records::ReadQuestion q;
        q.id = id;
        q.prompt = lead + "Account " + a.code + " has " + std::to_string(a.postings) +
                   (a.postings == 1 ? " amount" : " amounts") + " in the signed column '" + heading + "'" +
                   (a.example.empty() ? "" : ", such as '" + a.example + "'") +
                   ". Are its positive amounts debits or credits?";
        q.options = {{kDebitPositiveChoice, "Positive amounts of " + a.code + " are debits"},
                     {kCreditPositiveChoice, "Positive amounts of " + a.code + " are credits"}};
        read.questions.push_back(std::move(q));
    }
    return out;
}

std::string sides_words(const std::vector<std::string>& debits, const std::vector<std::string>& credits) {
    std::string sides;
    if (!debits.empty()) sides += "debits in " + accounts_counted(debits);
    if (!credits.empty()) sides += (sides.empty() ? "credits in " : " and credits in ") + accounts_counted(credits);
    return sides;
}

// A signed column whose running balance moves with the amounts in some accounts and against them
// in others carries each account's natural sign: no one sign reads the sheet. Where every
// account's balance proves its own direction, each is read so; the accounts nothing proves are
// asked one by one. Returns whether it settled the direction or asked.
bool settle_by_account(const import::LoadedWorksheet& sheet, std::uint32_t header_row, const std::string& heading,
                       const std::map<std::string, std::string>& answers, const records::ColumnMapping& mapping,
                       records::SignedAmounts& s, records::LedgerRead& read) {
    AccountDirections d = account_directions(sheet, header_row, mapping, read.conventions);
    if (d.debit_positive.empty() || d.credit_positive.empty()) return false;
    const std::string rising = "the running balance rises with the amounts in " + accounts_counted(d.debit_positive) +
                               " and falls as they rise in " + accounts_counted(d.credit_positive);
    std::set<std::string> credit_positive(d.credit_positive.begin(), d.credit_positive.end());
    std::string said;
    if (!d.unproven.empty()) {
        const std::set<std::string> unproven(d.unproven.begin(), d.unproven.end());
        const AccountAnswers answered =
            answer_accounts(sheet, header_row, heading, answers, mapping, &unproven,
                            "The signed column '" + heading + "' carries each account's own sign: " + rising +
                                ", so no one sign reads the sheet, but nothing proves the direction of " +
                                accounts_counted(d.unproven) + ". ",
                            read);
        if (!answered.complete) return true;
        credit_positive.insert(answered.credits.begin(), answered.credits.end());
        said = "; the auditor said positive amounts are " + sides_words(answered.debits, answered.credits) +
               ", which the balance does not prove";
    }
    s.positive_is = records::SignConvention::debit_positive;
    s.opposite_sign_accounts = std::move(credit_positive);
    read.disclosure.push_back("Each account's amounts carry its own sign: " + rising +
                              ", so positive amounts are debits in the first and credits in the others, each account "
                              "read in its own direction" +
                              said + ".");
    return true;
}

// The auditor said each account carries its own sign: each account's answer, said; or, for the
// accounts not yet answered, a question each.
void settle_each_account(const import::LoadedWorksheet& sheet, std::uint32_t header_row, const std::string& heading,
                         const std::map<std::string, std::string>& answers, const records::ColumnMapping& mapping,
                         records::SignedAmounts& s, records::LedgerRead& read) {
    const AccountAnswers answered = answer_accounts(sheet, header_row, heading, answers, mapping, nullptr, "", read);
    if (!answered.complete) return;
    s.positive_is = records::SignConvention::debit_positive;
    s.opposite_sign_accounts = std::set<std::string>(answered.credits.begin(), answered.credits.end());
    read.disclosure.push_back(
        "Which sign is a debit could not be proven from the sheet; the auditor said each account carries its own "
        "sign: positive amounts are " +
        sides_words(answered.debits, answered.credits) + ".");
}

// A signed column's direction: proven by the running balance moving with (or against) its
// amounts or by the rows that name their side, answered by the auditor, or asked, its usual
// answer first.
void settle_direction(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                      std::optional<std::uint64_t> balance_column, const std::map<std::string, std::string>& answers,
                      records::ColumnMapping& mapping, records::LedgerRead& read) {
    auto* s = std::get_if<records::SignedAmounts>(&mapping.amount);
    if (!s) return;
    const std::string heading = heading_at(header_row_of(sheet, header_row), s->amount_column);
    const Separators separators{read.conventions.decimal.decimal_separator,
                                read.conventions.decimal.thousands_separator.value_or(U',')};
    const import::CurrencyTokens tokens(read.conventions.accepted_currency_tokens);
    if (balance_column) {
        const BalanceSteps steps = balance_steps(sheet.rows, header_row, *balance_column, separators, tokens,
                                                 row_amount_under(mapping.amount, separators, tokens));
        // Both ways within one sheet: each account may carry its own sign.
        if (steps.with > 0 && steps.against > 0 &&
            settle_by_account(sheet, header_row, heading, answers, mapping, *s, read))
            return;
        if (moves_with(steps)) {
            s->positive_is = records::SignConvention::debit_positive;
            read.disclosure.push_back("Positive amounts are debits: the running balance rises with them in " +
                                      steps_words(steps.with, steps) + ".");
            return;
        }
        if (moves_against(steps)) {
            s->positive_is = records::SignConvention::credit_positive;
            read.disclosure.push_back("Positive amounts are credits: the running balance falls as they rise in " +
                                      steps_words(steps.against, steps) + ".");
            return;
        }
    }
    // Printed totals that name their side: one is proof enough where none says otherwise.
    const BalanceSteps totals = totals_named(sheet, header_row, mapping, s->amount_column, separators, tokens);
    if (totals.with > 0 && totals.against == 0 && totals.neither == 0) {
        s->positive_is = records::SignConvention::debit_positive;
        read.disclosure.push_back("Positive amounts are debits: the totals the sheet prints add up that way in " +
                                  totals_words(totals.with, totals) + ".");
        return;
    }
    if (totals.against > 0 && totals.with == 0 && totals.neither == 0) {
        s->positive_is = records::SignConvention::credit_positive;
        read.disclosure.push_back("Positive amounts are credits: the totals the sheet prints add up that way in " +
                                  totals_words(totals.against, totals) + ".");
        return;
    }
    const BalanceSteps named = sides_named(sheet, header_row, s->amount_column, separators, tokens);
    if (moves_with(named)) {
        s->positive_is = records::SignConvention::debit_positive;
        read.disclosure.push_back("Positive amounts are debits: the rows that name their side say so in " +
                                  rows_words(named.with, named) + ".");
        return;
    }
    if (moves_against(named)) {
        s->positive_is = records::SignConvention::credit_positive;
        read.disclosure.push_back("Positive amounts are credits: the rows that name their side say so in " +
                                  rows_words(named.against, named) + ".");
        return;
    }
    const auto answer = answers.find(kDirectionQuestion);
    if (answer != answers.end() && answer->second == kByAccountChoice) {
        settle_each_account(sheet, header_row, heading, answers, mapping, *s, read);
        return;
    }
    if (answer != answers.end()) {
        const bool credit = answer->second == kCreditPositiveChoice;
        s->positive_is = credit ? records::SignConvention::credit_positive : records::SignConvention::debit_positive;
        read.disclosure.push_back(std::string("Which sign is a debit could not be proven from the sheet and was "
                                              "chosen by the auditor: positive amounts are ") +
                                  (credit ? "credits." : "debits."));
        return;
    }
    // Where no amount of the column reads yet (a currency not confirmed, say), what stands in the
    // way is asked first; the direction is asked once the amounts read.
    const bool any_read = std::any_of(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number > header_row && cell_amount(row, s->amount_column, separators, tokens);
    });
    const bool totals_disagree = totals.neither > 0 && totals.agreeing() == 0;
    if (any_read) {
        // Offered wherever rows have accounts; the accounts themselves are sought only once chosen.
        const bool accounts = mapping.account_code || mapping.account_name ||
                              std::holds_alternative<records::AccountsFromSectionHeaders>(mapping.account_assignment);
        read.questions.push_back(direction_question(
            heading, totals_disagree ? totals.neither_to : 0,
            direction_example(sheet, header_row, mapping, s->amount_column, separators, tokens), accounts));
    }
}

// The reading checked against the running balance the sheet prints: where the balance never
// adds up with the amounts the import would store, under the decimal, sign and columns chosen,
// the read asks before Import, naming the rows where it first does not.
void check_against_balance(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                           std::optional<std::uint64_t> balance_column, const records::ColumnMapping& mapping,
                           records::LedgerRead& read) {
    if (!balance_column) return;
    const Separators separators{read.conventions.decimal.decimal_separator,
                                read.conventions.decimal.thousands_separator.value_or(U',')};
    const import::CurrencyTokens tokens(read.conventions.accepted_currency_tokens);
    const BalanceSteps steps = balance_steps(sheet.rows, header_row, *balance_column, separators, tokens,
                                             row_amount_under(mapping.amount, separators, tokens));
    if (steps.agreeing() > 0 || steps.neither_line_by_line < 3) return;
    const import::WorksheetRow* header = header_row_of(sheet, header_row);
    std::string account;
    if (mapping.account_code) {
        for (const import::WorksheetRow& row : sheet.rows) {
            if (row.original_row_number != steps.neither_to || *mapping.account_code >= row.cells.size()) continue;
            const std::string_view code = platform::trim_white_space(row.cells[*mapping.account_code].raw());
            if (!code.empty()) account = " (account " + std::string(code) + ")";
        }
    }
    records::ReadQuestion q;
    q.id = "balance_disagrees";
    q.prompt = "The running balance '" + heading_at(header, *balance_column) +
               "' never adds up with the amounts as this sheet is read: from row " +
               std::to_string(steps.neither_from) + " to row " + std::to_string(steps.neither_to) + account +
               ", and in " + std::to_string(steps.neither - 1) +
               " other steps, it moves otherwise than the amounts between. Choose Describe the layout by hand to check "
               "the amount columns and the decimal mark before importing.";
    read.questions.push_back(std::move(q));
}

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
    std::string id(kColumnsChoicePrefix);
    for (std::size_t i = 0; i < c.columns.size(); ++i) id += (i ? "," : "") + std::to_string(c.columns[i]);
    return id;
}

// Which of the columns headed alike hold the ledger's own amounts: the only ones the running
// balance adds up with, the auditor's answer, or asked; never the first by its place alone.
void settle_amount_columns(const import::LoadedWorksheet& sheet, const std::map<std::string, std::string>& answers,
                           records::LayoutProposal& proposal, records::LedgerRead& read) {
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
    if (const auto answer = answers.find(kAmountColumnsQuestion); answer != answers.end()) {
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (choice_id(candidates[k]) != answer->second) continue;
            take(k, "as the auditor chose");
            return;
        }
    }
    records::ReadQuestion q;
    q.id = kAmountColumnsQuestion;
    q.prompt = opening + ". Which hold the amounts in the ledger's own currency? The others are left unread.";
    for (const AmountCandidate& c : candidates) q.options.push_back({choice_id(c), "Read " + c.words});
    read.questions.push_back(std::move(q));
}

records::LedgerRead read_template_sheet(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                        const std::set<std::string>& tokens,
                                        const std::map<std::string, std::string>& answers) {
    records::LedgerRead read;
    read.disclosure.push_back("Row " + std::to_string(header_row) +
                              " is the Zelvik GL template header, so every column is known and nothing needs to be "
                              "asked.");
    const DateOrderProof proof = prove_date_order(column_cells_below(sheet, header_row, 0));
    records::DateConvention convention = records::DateConvention::day_month_year;
    if (proof.order) {
        convention = *proof.order;
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
    } else {
        read.disclosure.push_back(
            "The template states day-first dates, which applies where the values themselves do not prove an order.");
    }
    constexpr std::uint64_t amount_columns[] = {5, 6};
    disclose_accepted_tokens(tokens, read);
    read.conventions.accepted_currency_tokens = tokens;
    const records::ColumnMapping template_mapping = template_column_mapping();
    const auto separators = settle_decimal(
        sheet, header_row, amount_columns, &template_mapping, std::nullopt,
        prove_decimal_convention(sheet.rows, header_row, amount_columns, tokens, read.disclosure), answers, read);
    read.sheet_name = sheet.sheet_name;
    read.header_row = header_row;
    read.proposal = import::propose_layout(sheet);
    read.mapping = template_column_mapping();
    read.conventions = workbook_conventions(separators, convention, records::DateField::transaction, tokens);
    read.requirements = ledger_read_requirements();
    return read;
}

int confidence_rank(records::LayoutConfidence c) {
    switch (c) {
        case records::LayoutConfidence::high:
            return 2;
        case records::LayoutConfidence::medium:
            return 1;
        case records::LayoutConfidence::low:
            return 0;
    }
    return 0;
}

// The first sheet whose proposal is settled and has amounts; else the most confident, the last
// of equals.
std::size_t choose_sheet(std::span<const records::LayoutProposal> proposals) {
    for (std::size_t i = 0; i < proposals.size(); ++i) {
        if (proposals[i].unresolved.empty() && proposals[i].amount) return i;
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < proposals.size(); ++i) {
        if (confidence_rank(proposals[i].confidence) >= confidence_rank(proposals[best].confidence)) best = i;
    }
    return best;
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        const bool space = d.valid && platform::is_white_space(d.scalar);
        if (space && in_word) words.push_back(text.substr(start, pos - start));
        if (!space && !in_word) start = pos;
        in_word = !space;
        pos += d.length;
    }
    if (in_word) words.push_back(text.substr(start));
    return words;
}

// The first "<date> to <date>" (or "tot") in the text cells above the header.
std::optional<std::pair<std::string, std::string>> stated_period(const import::LoadedWorksheet& sheet,
                                                                 std::uint32_t header_row,
                                                                 records::DateConvention convention) {
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number >= header_row) continue;
        for (const import::WorksheetCell& cell : row.cells) {
            if (cell.kind != records::SourceValueKind::text) continue;
            const std::vector<std::string_view> words = words_of(cell.raw());
            for (std::size_t i = 0; i + 2 < words.size(); ++i) {
                const std::string middle = platform::to_lower_ascii(words[i + 1]);
                if (middle != "to" && middle != "tot") continue;
                const auto from = import::parse_date_text(words[i], convention);
                if (!from) continue;
                const auto to = import::parse_date_text(words[i + 2], convention);
                if (!to) continue;
                return std::pair{platform::format_iso_date(*from), platform::format_iso_date(*to)};
            }
        }
    }
    return std::nullopt;
}

records::ReadQuestion date_order_question(std::string prompt) {
    records::ReadQuestion q;
    q.id = "date_order";
    q.prompt = std::move(prompt);
    q.options = {{"day_month_year", "Day first (South African ledgers)"}, {"month_day_year", "Month first"}};
    return q;
}

// The date order of a sheet without the template: proven, answered by the auditor, or left open
// (then no period is sought). Appends to the read; returns whether the order is settled.
bool settle_date_order(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                       std::optional<std::uint64_t> date_column, const std::map<std::string, std::string>& answers,
                       records::LedgerRead& read) {
    std::vector<const import::WorksheetCell*> cells;
    if (date_column) cells = column_cells_below(sheet, header_row, *date_column);
    const DateOrderProof proof = prove_date_order(cells);
    if (proof.order) {
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
        read.conventions.dates.convention = *proof.order;
        return true;
    }
    const auto answer = answers.find("date_order");
    if (answer == answers.end()) {
        read.disclosure.insert(read.disclosure.end(), proof.disclosures.begin(), proof.disclosures.end());
        if (proof.question) read.questions.push_back(date_order_question(*proof.question));
        read.conventions.dates.convention = records::DateConvention::auto_safe;
        return false;
    }
    const bool month_first = answer->second == "month_day_year";
    read.conventions.dates.convention =
        month_first ? records::DateConvention::month_day_year : records::DateConvention::day_month_year;
    read.disclosure.push_back(
        std::string("Date order could not be proven from the sheet and was chosen by the auditor: ") +
        (month_first ? "month first" : "day first") + ".");
    return true;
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

// The headings and the account column name different accounts: which one the auditor took, or
// the question that asks it.
struct AccountSource {
    std::optional<import::CompetingAccountSources> competing;
    std::string text;              // the proposal's own open point about it
    std::optional<bool> headings;  // the auditor's answer: the section headings, or the column
};

AccountSource account_source(const import::LoadedWorksheet& sheet, const records::LayoutProposal& proposal,
                             const std::map<std::string, std::string>& answers) {
    AccountSource source;
    if (!proposal.header_row) return source;
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number == *proposal.header_row;
    });
    if (header == sheet.rows.end()) return source;
    source.competing = import::competing_account_sources(
        sheet.rows, static_cast<std::size_t>(header - sheet.rows.begin()), proposal.columns);
    if (!source.competing) return source;
    source.text = import::competing_account_sources_text(*source.competing);
    // Only a point the proposal itself left open is asked.
    if (std::find(proposal.unresolved.begin(), proposal.unresolved.end(), source.text) == proposal.unresolved.end()) {
        source.competing.reset();
        return source;
    }
    if (const auto answer = answers.find(kAccountSourceQuestion); answer != answers.end())
        source.headings = answer->second == kSectionHeadingsChoice;
    return source;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

records::ReadQuestion account_source_question(const AccountSource& source) {
    const import::CompetingAccountSources& c = *source.competing;
    records::ReadQuestion q;
    q.id = kAccountSourceQuestion;
    q.prompt = source.text;
    q.options = {{kSectionHeadingsChoice, "The section headings (" + joined(c.heading_codes) + ")"},
                 {kAccountColumnChoice, "The '" + c.column_heading + "' column (" + joined(c.column_values) + ")"}};
    return q;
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

// ---- Balance lines an account's printed total counts

// "Row 5", "Rows 5 and 15", "Rows 5, 15 and 25".
template <typename Numbers>
std::string rows_named(const Numbers& rows) {
    std::string named = rows.size() == 1 ? "Row " : "Rows ";
    std::size_t i = 0;
    for (const auto row : rows) {
        named += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + std::to_string(row);
        ++i;
    }
    return named;
}

// Dated lines labelled as balances, without a number of their own, that the sheet's figures count
// as postings (the account's printed total counts them, or the running balance moves by them): the
// label and the figures disagree, so the auditor says which they are; the answer is said.
void settle_counted_balance_lines(const std::vector<std::uint64_t>& rows, const std::set<std::uint64_t>& moved,
                                  const std::map<std::string, std::string>& answers, records::LedgerRead& read) {
    if (rows.empty()) return;
    std::vector<std::uint64_t> by_balance, by_total;
    for (const std::uint64_t row : rows) (moved.contains(row) ? by_balance : by_total).push_back(row);
    const auto one = [&](const std::vector<std::uint64_t>& r) { return r.size() == 1; };
    // What the figures say of each group, as the cause.
    std::vector<std::string> causes;
    if (!by_total.empty())
        causes.push_back((by_balance.empty() ? std::string("the account's printed total counts ")
                                             : "the account's printed total counts " + rows_named(by_total) + ", ") +
                         (by_balance.empty() ? (one(by_total) ? "it" : "them") : "") + " among its postings");
    if (!by_balance.empty())
        causes.push_back("the running balance moves by " +
                         (by_total.empty() ? std::string(one(by_balance) ? "its" : "their")
                                           : "the amount of " + rows_named(by_balance)) +
                         " own amount from the balance printed above, as it moves by a posting");
    std::string because;
    for (std::size_t i = 0; i < causes.size(); ++i) because += (i == 0 ? "" : ", and ") + causes[i];
    const std::string named = rows_named(rows);
    const auto answer = answers.find(COUNTED_BALANCE_LINES_QUESTION);
    if (answer != answers.end() && (answer->second == COUNTED_AS_POSTINGS || answer->second == "balances")) {
        const std::string said =
            by_balance.empty() ? "the account's printed total counts " + std::string(rows.size() == 1 ? "it" : "them")
                               : because;
        read.disclosure.push_back(named + (rows.size() == 1 ? " is" : " are") + " labelled as a balance, yet " + said +
                                  "; the auditor said " +
                                  (answer->second == COUNTED_AS_POSTINGS ? "postings." : "balances."));
        return;
    }
    records::ReadQuestion q;
    q.id = COUNTED_BALANCE_LINES_QUESTION;
    q.prompt = named + (rows.size() == 1 ? " is" : " are") + " labelled as a balance brought forward, yet " + because +
               ". Which " + (rows.size() == 1 ? "is it" : "are they") + "?";
    q.options = {{COUNTED_AS_POSTINGS, by_balance.empty() ? "Postings, counted as the total counts them"
                                                          : "Postings, counted as the figures count them"},
                 {"balances", "Balances brought forward, set aside"}};
    read.questions.push_back(std::move(q));
}

// Rows the sheet's figures show to be balances or totals although their words do not say so,
// said; and rows that open their accounts, that the totals leave out, but that the figures cannot
// settle alone, asked (or the answer said).
void settle_balance_figures(const ImportOutlook& outlook, const std::map<std::string, std::string>& answers,
                            records::LedgerRead& read) {
    const import::BalanceFigures& f = outlook.figures;
    const auto are = [](const std::vector<std::uint32_t>& r) { return r.size() == 1 ? " is" : " are"; };
    if (!f.openings.empty())
        read.disclosure.push_back(
            rows_named(f.openings) + (f.openings.size() == 1 ? " opens its account" : " open their accounts") +
            ", and the account's printed total leaves " + (f.openings.size() == 1 ? "it" : "them") + " out: read as " +
            (f.openings.size() == 1 ? "a balance" : "balances") + " brought forward, whatever the words.");
    if (!f.totals.empty())
        read.disclosure.push_back(
            rows_named(f.totals) + are(f.totals) + " undated, " +
            (f.totals.size() == 1 ? "closes its account's rows and prints" : "close their accounts' rows and print") +
            " the sums of the postings above: read as the account's total, whatever the words.");
    if (!f.balance_lines.empty())
        read.disclosure.push_back(rows_named(f.balance_lines) + (f.balance_lines.size() == 1 ? " carries" : " carry") +
                                  " a balance and no amount where an account's rows begin or end: read as " +
                                  (f.balance_lines.size() == 1 ? "a balance" : "balances") + ", whatever the words.");
    if (f.asked_openings.empty() && f.unproven_openings.empty()) return;
    // What the figures say of each group, as the cause.
    std::vector<std::string> causes;
    if (!f.asked_openings.empty()) {
        const bool one = f.asked_openings.size() == 1;
        causes.push_back(rows_named(f.asked_openings) + (one ? " opens its account" : " open their accounts") +
                         " and the account's printed total leaves " + (one ? "it" : "them") + " out");
    }
    if (!f.unproven_openings.empty())
        causes.push_back(rows_named(f.unproven_openings) + " open their accounts in the same words, '" +
                         f.unproven_words + "', which no other row of those accounts uses");
    std::string said;
    for (std::size_t i = 0; i < causes.size(); ++i) said += (i == 0 ? "" : "; ") + causes[i];
    const std::size_t count = f.asked_openings.size() + f.unproven_openings.size();
    const auto answer = answers.find(OPENING_LINES_QUESTION);
    if (answer != answers.end() && (answer->second == OPENINGS_AS_BALANCES || answer->second == "postings")) {
        read.disclosure.push_back(said + "; the auditor said " +
                                  (answer->second == OPENINGS_AS_BALANCES ? "balances brought forward." : "postings."));
        return;
    }
    std::string prompt;
    if (!f.asked_openings.empty()) {
        const bool one = f.asked_openings.size() == 1;
        prompt += causes.front() + ", as it leaves out a balance brought forward, yet " +
                  (one ? "it carries" : "they carry") +
                  " a number of its own or a running balance other than its amount, as a posting does. ";
    }
    if (!f.unproven_openings.empty()) {
        prompt += causes.back() +
                  (read.mapping && read.mapping->running_balance ? ", each beside a running balance at its own amount"
                                                                 : std::string()) +
                  ", as balances brought forward are written, yet the accounts print no total that shows whether "
                  "they are counted. ";
    }
    records::ReadQuestion q;
    q.id = OPENING_LINES_QUESTION;
    q.prompt = prompt + "Which " + (count == 1 ? "is it" : "are they") + "?";
    q.options = {{OPENINGS_AS_BALANCES, "Balances brought forward, set aside"},
                 {"postings", count == 1 ? "A posting, as the row reads" : "Postings, as the rows read"}};
    read.questions.push_back(std::move(q));
}

// ---- Companies sharing account numbers

constexpr const char* kCompaniesQuestion = "companies";
constexpr const char* kOneLedgerChoice = "one_ledger";
constexpr const char* kCompaniesApartChoice = "apart";

// Several companies in one sheet: the column that names them, the companies in the order met, and
// an account number that more than one of them uses.
struct SharedAccounts {
    std::string heading;
    std::vector<std::string> companies;
    std::string account;
    std::string first;  // two companies that use it
    std::string second;
};

bool is_company_heading(std::string_view heading) {
    const std::string key = import::normalise_label(heading);
    return key == "company" || key == "companycode" || key == "cocode" || key == "cocd" || key == "entity" ||
           key == "companyno" || key == "companyid" || key == "legalentity" || key == "entitycode";
}

// A column headed as a company that the mapping leaves unmapped, holding two or more companies
// whose rows share an account number: merged per account, their lines would be one account's.
std::optional<SharedAccounts> shared_accounts(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                              const records::ColumnMapping& mapping) {
    if (!mapping.account_code) return std::nullopt;
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number == header_row;
    });
    if (header == sheet.rows.end()) return std::nullopt;
    std::set<std::uint64_t> mapped;
    for (const import::MappedColumn& mc : import::mapped_columns(mapping)) mapped.insert(mc.column);
    std::optional<std::uint64_t> column;
    for (std::uint64_t c = 0; c < header->cells.size(); ++c) {
        if (!mapped.contains(c) && is_company_heading(platform::trim_white_space(header->cells[c].raw()))) {
            column = c;
            break;
        }
    }
    if (!column) return std::nullopt;
    SharedAccounts out;
    out.heading = std::string(platform::trim_white_space(header->cells[*column].raw()));
    std::map<std::string, std::string, std::less<>> company_of;  // account number → first company
    for (auto row = header + 1; row != sheet.rows.end(); ++row) {
        if (*column >= row->cells.size() || *mapping.account_code >= row->cells.size()) continue;
        const std::string_view company = platform::trim_white_space(row->cells[*column].raw());
        const std::string_view account = platform::trim_white_space(row->cells[*mapping.account_code].raw());
        if (company.empty() || account.empty()) continue;
        if (std::find(out.companies.begin(), out.companies.end(), company) == out.companies.end())
            out.companies.emplace_back(company);
        const auto [seen, added] = company_of.try_emplace(std::string(account), company);
        if (!added && seen->second != company && out.account.empty()) {
            out.account = seen->first;
            out.first = seen->second;
            out.second = std::string(company);
        }
    }
    if (out.account.empty()) return std::nullopt;
    return out;
}

// The companies kept together by the auditor's answer, said; or the question that asks it.
void settle_companies(const SharedAccounts& shared, const std::map<std::string, std::string>& answers,
                      records::LedgerRead& read) {
    const std::size_t n = shared.companies.size();
    const std::string named = "The '" + shared.heading + "' column names " + std::to_string(n) + " companies";
    const auto answer = answers.find(kCompaniesQuestion);
    if (answer != answers.end() && answer->second == kOneLedgerChoice) {
        read.disclosure.push_back(named +
                                  " that share account numbers; the auditor chose to read them as one ledger, "
                                  "each account number holding every company's lines.");
        return;
    }
    if (answer != answers.end() && answer->second == kCompaniesApartChoice) {
        read.questions.push_back(records::ReadQuestion{
            kCompaniesQuestion,
            "To keep the companies apart, import each company's rows from a workbook of its own: this sheet holds " +
                std::to_string(n) + " of them in its '" + shared.heading + "' column.",
            {}});
        return;
    }
    std::string listed;
    for (std::size_t i = 0; i < n && i < 3; ++i) listed += (i == 0 ? "" : ", ") + shared.companies[i];
    if (n > 3) listed += ", \u2026";
    records::ReadQuestion q;
    q.id = kCompaniesQuestion;
    q.prompt = named + " (" + listed + "), and their rows share account numbers: account " + shared.account +
               " is used by " + shared.first + " and by " + shared.second +
               ". Read as one ledger, each account would hold every company's lines. Keep the companies apart?";
    q.options = {{kOneLedgerChoice, "Read them as one ledger"},
                 {kCompaniesApartChoice, "Keep them apart: import each company from a workbook of its own"}};
    read.questions.push_back(std::move(q));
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

// ---- The account a sheet names only above its rows

constexpr const char* kTitleChoice = "title";
constexpr const char* kSheetNameChoice = "sheet_name";

// A sheet whose rows name no account, read as the one account its title or its name names: what
// the proposal said of it, settled or left open.
struct NamedSheetAccount {
    import::SheetAccount named;
    bool settled = false;  // the proposal reads every row as the account the sheet settles on
    bool asked = false;    // the proposal left open which of two the sheet names
};

std::optional<NamedSheetAccount> named_sheet_account(const import::LoadedWorksheet& sheet,
                                                     const records::LayoutProposal& proposal) {
    if (!proposal.header_row) return std::nullopt;
    const auto header = std::find_if(sheet.rows.begin(), sheet.rows.end(), [&](const import::WorksheetRow& row) {
        return row.original_row_number == *proposal.header_row;
    });
    if (header == sheet.rows.end()) return std::nullopt;
    NamedSheetAccount out;
    out.named =
        import::sheet_account(sheet.rows, static_cast<std::size_t>(header - sheet.rows.begin()), sheet.sheet_name);
    if (!out.named.title && !out.named.name) return std::nullopt;
    const auto said = [](const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    // Only what the proposal itself read or left open: a sheet whose rows name their accounts
    // never takes one from above them.
    if (out.named.settled()) {
        out.settled = said(proposal.observations, import::sheet_account_observation(out.named));
    } else {
        out.asked = said(proposal.unresolved, import::sheet_account_question_text(out.named));
    }
    if (!out.settled && !out.asked) return std::nullopt;
    return out;
}

std::string sheet_account_choice_words(const import::SheetAccount& named, bool title) {
    const import::AccountSection& account = title ? *named.title : *named.name;
    return "account " + import::account_words(account) + ", as " +
           (title ? "the title on row " + std::to_string(account.header_row_number) + " names it"
                  : "the sheet's name '" + named.sheet_name + "' names it");
}

records::ReadQuestion sheet_account_question(const import::SheetAccount& named) {
    records::ReadQuestion q;
    q.id = SHEET_ACCOUNT_QUESTION;
    q.prompt = import::sheet_account_question_text(named);
    std::string title = sheet_account_choice_words(named, true);
    std::string name = sheet_account_choice_words(named, false);
    title[0] = 'A';
    name[0] = 'A';
    q.options = {{kTitleChoice, title}, {kSheetNameChoice, name}};
    return q;
}

// How the rows beneath the header take their account, said where the sections sentence would
// stand: the sheet's own naming, or the auditor's choice between its title and its name.
void disclose_sheet_account(const NamedSheetAccount& account, import::SheetAccountSource source,
                            records::LedgerRead& read) {
    if (account.settled) {
        read.disclosure.push_back(import::sheet_account_observation(account.named));
        return;
    }
    if (source == import::SheetAccountSource::named) return;
    const bool title = source == import::SheetAccountSource::title;
    read.disclosure.push_back("The title and the name of the sheet name different accounts; the auditor chose " +
                              sheet_account_choice_words(account.named, title) + ", for every row beneath the header.");
}

// An open point of the proposal as the auditor is asked it: where nothing on the sheet names the
// account, what would name it, since no layout described by hand can supply one.
std::string with_fix(const std::string& unresolved) {
    if (unresolved !=
        "Say where the account comes from: no account column was recognised and no section header "
        "rows were seen.")
        return unresolved;
    return unresolved +
           " Add a column that holds each row's account, or write the account's code and name in a title above the "
           "header (such as 'Account 1000 Bank'), and read the file again.";
}

records::LedgerRead read_proposed_sheet(const import::LoadedWorksheet& sheet, records::LayoutProposal proposal,
                                        const std::map<std::string, std::string>& answers) {
    records::LedgerRead read;
    read.conventions = workbook_conventions({U'.', U','}, records::DateConvention::auto_safe, std::nullopt,
                                            accepted_currency_tokens(answers));
    std::uint32_t header_row = 1;
    if (proposal.header_row) {
        header_row = *proposal.header_row;
        const std::size_t fields = proposal.columns.size();
        read.disclosure.push_back("Row " + std::to_string(header_row) + " is the column header, naming " +
                                  std::to_string(fields) + " recognised field" + (fields == 1 ? "" : "s") + ".");
    } else {
        read.questions.push_back(records::ReadQuestion{
            "no_header",
            "No row in this sheet reads as a column header, so the layout must be described by hand.",
            {}});
    }
    const AccountSource source = account_source(sheet, proposal, answers);
    const std::optional<NamedSheetAccount> sheet_account = named_sheet_account(sheet, proposal);
    const import::SheetAccountSource sheet_account_chosen = sheet_account_source(answers);
    for (std::size_t i = 0; i < proposal.unresolved.size(); ++i) {
        if (source.competing && proposal.unresolved[i] == source.text) {
            if (!source.headings) read.questions.push_back(account_source_question(source));
            continue;
        }
        if (sheet_account && sheet_account->asked &&
            proposal.unresolved[i] == import::sheet_account_question_text(sheet_account->named)) {
            if (sheet_account_chosen == import::SheetAccountSource::named)
                read.questions.push_back(sheet_account_question(sheet_account->named));
            continue;
        }
        read.questions.push_back(
            records::ReadQuestion{"unresolved_" + std::to_string(i), with_fix(proposal.unresolved[i]), {}});
    }
    settle_amount_columns(sheet, answers, proposal, read);
    std::optional<records::ColumnMapping> mapping;
    if (proposal.amount) {
        mapping = mapping_from_proposal(proposal);
        if (source.headings == true) take_account_from_headings(*mapping);
        if (const auto missing = missing_requirements(*mapping); !missing.empty())
            read.questions.push_back(missing_requirements_question(missing));
        if (const auto shared = shared_accounts(sheet, header_row, *mapping)) settle_companies(*shared, answers, read);
    }
    if (source.headings) {
        // The column is named by the field it is now mapped as, as the rule form names it: a rule on
        // the other counterparty field would find no column.
        const records::MappedFieldKind kept = role_column(proposal, HeaderRole::account_code)
                                                  ? records::MappedFieldKind::counterparty_code
                                                  : records::MappedFieldKind::counterparty;
        read.disclosure.push_back(std::string("Section headings and the '") + source.competing->column_heading +
                                  "' column name different accounts; the auditor chose " +
                                  (*source.headings ? "the section headings, and the column is kept as each line's " +
                                                          import::field_label(records::mapped_field(kept)) + "."
                                                    : std::string("the column.")));
    }
    const bool sections =
        mapping ? std::holds_alternative<records::AccountsFromSectionHeaders>(mapping->account_assignment)
                : std::holds_alternative<records::AccountsFromSectionHeaders>(proposal.account_assignment);
    if (sections && sheet_account) {
        disclose_sheet_account(*sheet_account, sheet_account_chosen, read);
    } else if (sections) {
        read.disclosure.push_back("Rows are grouped in sections; each account is read from its own heading row.");
    }

    const auto date_column = role_column(proposal, HeaderRole::date);
    if (date_column) read.conventions.dates.required_field = records::DateField::transaction;
    if (settle_date_order(sheet, header_row, date_column, answers, read)) {
        if (const auto period = stated_period(sheet, header_row, read.conventions.dates.convention)) {
            read.conventions.dates.expected_from = period->first;
            read.conventions.dates.expected_to = period->second;
            read.disclosure.push_back("The ledger states its own period; dates outside " + period->first + " to " +
                                      period->second + " will be flagged for review, never silently dropped.");
        }
    }

    const std::vector<std::uint64_t> columns = amount_columns(proposal, read);
    if (auto* marked = mapping ? std::get_if<records::AmountWithIndicator>(&mapping->amount) : nullptr)
        take_mark_answers(answers, *marked, read);
    disclose_accepted_tokens(read.conventions.accepted_currency_tokens, read);
    const auto balance_column = role_column(proposal, HeaderRole::running_balance);
    // Without a header nothing was read, so no convention is said to be proven or to default.
    std::vector<std::string> unread;
    const auto separators = settle_decimal(
        sheet, header_row, columns, mapping ? &*mapping : nullptr, balance_column,
        prove_decimal_convention(sheet.rows, header_row, columns, read.conventions.accepted_currency_tokens,
                                 proposal.header_row ? read.disclosure : unread),
        answers, read);
    read.conventions.decimal = records::DecimalConvention{separators.first, separators.second};
    if (mapping) {
        settle_direction(sheet, header_row, balance_column, answers, *mapping, read);
        check_against_balance(sheet, header_row, balance_column, *mapping, read);
    }

    read.sheet_name = sheet.sheet_name;
    read.header_row = header_row;
    read.mapping = std::move(mapping);
    read.proposal = std::move(proposal);
    read.requirements = ledger_read_requirements();
    return read;
}

// ---------------------------------------------------------------------------------------------
// Several sheets that read as a ledger

constexpr const char* kLedgerSheetsQuestion = "ledger_sheets";
constexpr std::string_view kJoinChoice = "join";
constexpr std::string_view kSheetChoicePrefix = "sheet:";

// What a first look at a sheet finds: the template header, else the proposed layout.
struct SheetLook {
    std::optional<std::uint32_t> template_header;
    records::LayoutProposal proposal;
};

// A sheet whose only open point is which of two accounts its title and its name give reads as a
// ledger all the same: the answer settles it, and its rows are not to be left out unsaid.
bool reads_as_ledger(const SheetLook& look, const import::LoadedWorksheet& sheet) {
    if (look.template_header) return true;
    if (!look.proposal.amount) return false;
    if (look.proposal.unresolved.empty()) return true;
    const auto account = named_sheet_account(sheet, look.proposal);
    return account && account->asked && look.proposal.unresolved.size() == 1;
}

// The reading, with what its import would block asked before Import.
records::LedgerRead read_one_sheet(const import::LoadedWorksheet& sheet, SheetLook look,
                                   const std::map<std::string, std::string>& answers,
                                   std::optional<platform::Date> year_end) {
    records::LedgerRead read = look.template_header ? read_template_sheet(sheet, *look.template_header,
                                                                          accepted_currency_tokens(answers), answers)
                                                    : read_proposed_sheet(sheet, std::move(look.proposal), answers);
    const ImportOutlook outlook = import_outlook(sheet, read, import_run_options(answers));
    stand_behind(outlook, read, year_end);
    // Where the rows that open the accounts are asked about, the totals that leave them out are
    // that question, not another.
    if (!outlook.figures.asked_openings.empty() && outlook.totals.first_leaves_out_opening)
        std::erase_if(read.questions, [](const records::ReadQuestion& q) { return q.id == "balance_disagrees"; });
    settle_counted_balance_lines(outlook.counted_balance_lines, outlook.moved_balance_lines, answers, read);
    settle_balance_figures(outlook, answers, read);
    // Which sign is a debit is asked last: a currency accepted first may let the balance prove it.
    std::stable_partition(read.questions.begin(), read.questions.end(),
                          [](const records::ReadQuestion& q) { return q.id != kDirectionQuestion; });
    return read;
}

std::vector<std::uint64_t> mapped_amount_columns(const records::AmountMapping& amount) {
    if (const auto* dc = std::get_if<records::DebitCreditAmounts>(&amount))
        return {dc->debit_column, dc->credit_column};
    if (const auto* s = std::get_if<records::SignedAmounts>(&amount)) return {s->amount_column};
    return {std::get<records::AmountWithIndicator>(amount).amount_column};
}

bool blank_at(const import::WorksheetRow& row, std::uint64_t column) {
    return column >= row.cells.size() || platform::trim_white_space(row.cells[column].raw()).empty();
}

// The lines of a read sheet (rows below the header with a date and an amount) and the first and
// last of their dates that read under the reading's date order.
records::LedgerSheet ledger_sheet_of(const import::LoadedWorksheet& sheet, const records::LedgerRead& read) {
    records::LedgerSheet named;
    named.sheet_name = sheet.sheet_name;
    if (!read.mapping) return named;
    const records::ColumnMapping& m = *read.mapping;
    const std::optional<std::uint64_t> date_column =
        m.transaction_date ? m.transaction_date : (m.posting_date ? m.posting_date : m.document_date);
    if (!date_column) return named;
    const std::vector<std::uint64_t> amounts = mapped_amount_columns(m.amount);
    for (const import::WorksheetRow& row : sheet.rows) {
        if (row.original_row_number <= read.header_row || blank_at(row, *date_column)) continue;
        if (std::all_of(amounts.begin(), amounts.end(), [&](std::uint64_t c) { return blank_at(row, c); })) continue;
        ++named.lines;
        const auto date = import::parse_cell_date(row.cells[*date_column], read.conventions.dates.convention);
        if (!date) continue;
        std::string iso = platform::format_iso_date(*date);
        if (!named.period_from || iso < *named.period_from) named.period_from = iso;
        if (!named.period_to || iso > *named.period_to) named.period_to = std::move(iso);
    }
    return named;
}

std::string sheet_words(const records::LedgerSheet& s) {
    std::string words = "'" + s.sheet_name + "' (" + std::to_string(s.lines) + (s.lines == 1 ? " line" : " lines");
    if (s.period_from) return words + ", " + *s.period_from + " to " + *s.period_to + ")";
    return words + ", no date read yet)";
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

std::string sheets_words(std::span<const records::LedgerSheet> sheets, std::optional<std::size_t> leave_out = {}) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (i != leave_out) items.push_back(sheet_words(sheets[i]));
    }
    return listed(items);
}

// Sheets whose join would append them as consecutive periods: the overlap the join would be
// refused for, found as the join finds it, each sheet named by its own name.
std::optional<PeriodOverlap> join_overlap(std::span<const records::LedgerSheet> sheets) {
    if (join_mode_of(sheets) != records::LedgerAppendMode::consecutive_periods) return std::nullopt;
    std::vector<NamedPeriod> periods;
    for (const records::LedgerSheet& s : sheets)
        periods.push_back(NamedPeriod{s.sheet_name, *s.period_from, *s.period_to});
    return first_period_overlap(periods);
}

records::ReadQuestion ledger_sheets_question(std::span<const records::LedgerSheet> sheets) {
    records::ReadQuestion q;
    q.id = kLedgerSheetsQuestion;
    q.prompt = "This workbook holds " + std::to_string(sheets.size()) +
               " sheets that each read as a ledger: " + sheets_words(sheets) + ". ";
    // The join stays offered when it would be refused, so that the refusal can be seen; the
    // question says why before it is chosen.
    if (const auto overlap = join_overlap(sheets)) {
        q.prompt += overlap_sentence(*overlap) + " Joining them as one ledger will be refused; read only one of them?";
        q.options.push_back({std::string(kJoinChoice), "Join them as one ledger (it will be refused)"});
    } else {
        q.prompt += "Join them as one ledger, or read only one of them?";
        q.options.push_back({std::string(kJoinChoice), "Join them as one ledger"});
    }
    for (const records::LedgerSheet& s : sheets)
        q.options.push_back({std::string(kSheetChoicePrefix) + s.sheet_name, "Read only '" + s.sheet_name + "'"});
    return q;
}

std::string held_sheets_opening(std::size_t count) {
    return "The workbook holds " + std::to_string(count) + " sheets that read as a ledger; the auditor chose to ";
}

// The join's reading: the chosen sheet's, its disclosure naming every sheet and each sheet's own
// sentences, its questions those of every sheet (each asked once).
records::LedgerRead joined_read(std::span<const records::LedgerRead> reads, std::size_t chosen,
                                std::vector<records::LedgerSheet> named, records::LedgerAppendMode mode) {
    records::LedgerRead read = reads[chosen];
    read.disclosure = {
        held_sheets_opening(named.size()) + "join them as " +
        (mode == records::LedgerAppendMode::consecutive_periods ? "consecutive periods" : "continuation sheets") +
        ": " + sheets_words(named) + "."};
    read.questions.clear();
    for (std::size_t i = 0; i < reads.size(); ++i) {
        for (const std::string& sentence : reads[i].disclosure)
            read.disclosure.push_back("'" + named[i].sheet_name + "': " + sentence);
    }
    for (const records::LedgerRead& r : reads) {
        for (const records::ReadQuestion& q : r.questions) {
            const bool asked = std::any_of(read.questions.begin(), read.questions.end(),
                                           [&](const records::ReadQuestion& p) { return p.id == q.id; });
            if (!asked) read.questions.push_back(q);
        }
    }
    read.ledger_sheets = std::move(named);
    return read;
}

std::expected<records::LedgerReadResult, LedgerReadError> read_interchange_path(std::string_view path) {
    const auto bytes = import::read_workbook_file(std::string(path));
    if (!bytes)
        return std::unexpected(LedgerReadError{LedgerReadError::Kind::interchange_unavailable, bytes.error().detail});
    const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const auto file = read_interchange_file(content);
    if (!file)
        return std::unexpected(LedgerReadError{LedgerReadError::Kind::interchange_invalid, file.error().message()});
    records::LedgerReadResult result;
    result.path = path_text(path);
    result.file_name = last_component(path).value_or("interchange.json");
    result.read = interchange_read_disclosure(*file, result.file_name);
    return result;
}

std::expected<WorkbookLedgerReading, LedgerReadError> read_workbook_sheets(
    std::string_view path, const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end) {
    const auto scan = import::scan_workbook(path);
    if (!scan) return std::unexpected(LedgerReadError{LedgerReadError::Kind::read_failed, scan.error().message()});
    std::vector<import::LoadedWorksheet> sheets;
    for (const records::SheetScan& s : scan->sheets) {
        if (s.visibility != records::SheetVisibility::visible) continue;
        auto sheet = import::load_worksheet(path, s.name);
        if (!sheet)
            return std::unexpected(LedgerReadError{LedgerReadError::Kind::read_failed, sheet.error().message()});
        sheets.push_back(std::move(*sheet));
    }
    if (sheets.empty()) return std::unexpected(LedgerReadError{LedgerReadError::Kind::no_visible_sheets, {}});
    SheetsReading read = read_sheets(sheets, answers, year_end);
    WorkbookLedgerReading reading;
    reading.result.path = path_text(path);
    reading.result.file_name = scan->file_name;
    reading.result.read = std::move(read.read);
    reading.join_mode = read.join_mode;
    if (read.joined.empty()) {
        reading.sheet = std::move(sheets[read.chosen]);
        return reading;
    }
    for (auto& [index, sheet_read] : read.joined)
        reading.joined.push_back(JoinedSheet{std::move(sheets[index]), std::move(sheet_read)});
    return reading;
}

}  // namespace

std::string_view LedgerReadError::code() const {
    switch (kind) {
        case Kind::interchange_unavailable:
            return "AUDIT_INTERCHANGE_UNAVAILABLE";
        case Kind::interchange_invalid:
            return "AUDIT_INTERCHANGE_INVALID";
        case Kind::read_failed:
        case Kind::no_visible_sheets:
            return "AUDIT_LEDGER_READ_FAILED";
    }
    return {};
}

std::string LedgerReadError::message() const {
    switch (kind) {
        case Kind::interchange_unavailable:
            return "The interchange file could not be read: " + detail;
        case Kind::interchange_invalid:
        case Kind::read_failed:
            return detail;
        case Kind::no_visible_sheets:
            return "The workbook contains no visible sheets to read.";
    }
    return {};
}

bool is_json_file_name(std::string_view path) {
    const auto name = last_component(path);
    if (!name || name->size() < 5) return false;
    return platform::to_lower_ascii(std::string_view(*name).substr(name->size() - 5)) == ".json";
}

records::ColumnMapping template_column_mapping() {
    records::ColumnMapping m;
    m.account_assignment = records::AccountsFromColumns{};
    m.row_join = records::OneRowPerTransaction{};
    m.amount = records::DebitCreditAmounts{5, 6, records::SignConvention::debit_positive};
    m.transaction_date = 0;
    m.account_code = 1;
    m.account_name = 2;
    m.description = 3;
    m.document_number = 4;
    return m;
}

records::ImportRequirements ledger_read_requirements() {
    return records::ImportRequirements{records::SamplingUnitKind::line, true};
}

records::LedgerAppendMode join_mode_of(std::span<const records::LedgerSheet> sheets) {
    if (sheets.size() < 2) return records::LedgerAppendMode::continuation_sheets;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (!sheets[i].period_from) return records::LedgerAppendMode::continuation_sheets;
        if (i > 0 && *sheets[i].period_from <= *sheets[i - 1].period_from)
            return records::LedgerAppendMode::continuation_sheets;
    }
    return records::LedgerAppendMode::consecutive_periods;
}

SheetsReading read_sheets(std::span<const import::LoadedWorksheet> sheets,
                          const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end) {
    std::vector<SheetLook> looks(sheets.size());
    std::optional<std::size_t> first_template;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        looks[i].template_header = template_header_row(sheets[i]);
        if (looks[i].template_header && !first_template) first_template = i;
        if (!looks[i].template_header) looks[i].proposal = import::propose_layout(sheets[i]);
    }
    // A sheet read as the one account its title or its name names is a ledger only in a workbook
    // whose ledgers are such sheets: beside a sheet whose own rows name their accounts it is a
    // schedule, passed over as before.
    std::vector<bool> named_above(sheets.size(), false);
    bool rows_name_accounts = false;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        named_above[i] = !looks[i].template_header && named_sheet_account(sheets[i], looks[i].proposal).has_value();
        rows_name_accounts = rows_name_accounts || (!named_above[i] && reads_as_ledger(looks[i], sheets[i]));
    }
    const auto passed_over = [&](std::size_t i) { return rows_name_accounts && named_above[i]; };
    SheetsReading out;
    if (first_template) {
        out.chosen = *first_template;
    } else {
        std::vector<records::LayoutProposal> proposals;
        proposals.reserve(looks.size());
        for (std::size_t i = 0; i < looks.size(); ++i) {
            proposals.push_back(looks[i].proposal);
            if (passed_over(i)) proposals.back().unresolved.emplace_back();  // never the settled sheet
        }
        out.chosen = choose_sheet(proposals);
    }
    std::vector<std::size_t> ledger_sheets;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (!passed_over(i) && reads_as_ledger(looks[i], sheets[i])) ledger_sheets.push_back(i);
    }
    if (ledger_sheets.size() < 2) {
        out.read = read_one_sheet(sheets[out.chosen], std::move(looks[out.chosen]), answers, year_end);
        return out;
    }

    std::vector<records::LedgerRead> reads;
    std::vector<records::LedgerSheet> named;
    for (const std::size_t i : ledger_sheets) {
        reads.push_back(read_one_sheet(sheets[i], looks[i], answers, year_end));
        named.push_back(ledger_sheet_of(sheets[i], reads.back()));
    }
    // The sheet the reading proposes is always one that reads as a ledger.
    const std::size_t proposed = static_cast<std::size_t>(
        std::find(ledger_sheets.begin(), ledger_sheets.end(), out.chosen) - ledger_sheets.begin());
    const auto answer = answers.find(kLedgerSheetsQuestion);
    if (answer != answers.end() && answer->second == kJoinChoice) {
        out.join_mode = join_mode_of(named);
        out.read = joined_read(reads, proposed, std::move(named), out.join_mode);
        for (std::size_t k = 0; k < ledger_sheets.size(); ++k) out.joined.emplace_back(ledger_sheets[k], reads[k]);
        return out;
    }
    if (answer != answers.end() && answer->second.starts_with(kSheetChoicePrefix)) {
        const std::string_view name = std::string_view(answer->second).substr(kSheetChoicePrefix.size());
        const auto it = std::find_if(named.begin(), named.end(),
                                     [&](const records::LedgerSheet& s) { return s.sheet_name == name; });
        if (it != named.end()) {
            const std::size_t k = static_cast<std::size_t>(it - named.begin());
            out.chosen = ledger_sheets[k];
            out.read = std::move(reads[k]);
            out.read.disclosure.insert(out.read.disclosure.begin(), held_sheets_opening(named.size()) + "read " +
                                                                        sheet_words(named[k]) + " only, leaving out " +
                                                                        sheets_words(named, k) + ".");
            out.read.ledger_sheets = std::move(named);
            return out;
        }
    }
    // Not answered yet (or answered with a sheet the workbook does not hold): asked before anything
    // else, since every other question is about the sheet read.
    out.read = std::move(reads[proposed]);
    out.read.questions.insert(out.read.questions.begin(), ledger_sheets_question(named));
    out.read.ledger_sheets = std::move(named);
    return out;
}

records::LedgerRead read_loaded_sheets(std::span<const import::LoadedWorksheet> sheets,
                                       const std::map<std::string, std::string>& answers,
                                       std::optional<platform::Date> year_end) {
    return read_sheets(sheets, answers, year_end).read;
}

std::expected<records::LedgerReadResult, LedgerReadError> read_engagement_ledger(
    std::string_view path, const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end) {
    if (is_json_file_name(path)) return read_interchange_path(path);
    auto reading = read_workbook_sheets(path, answers, year_end);
    if (!reading) return std::unexpected(std::move(reading.error()));
    return std::move(reading->result);
}

std::expected<WorkbookLedgerReading, LedgerReadError> read_workbook_ledger(
    std::string_view path, const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end) {
    return read_workbook_sheets(path, answers, year_end);
}

import::SheetAccountSource sheet_account_source(const std::map<std::string, std::string>& answers) {
    const auto answer = answers.find(SHEET_ACCOUNT_QUESTION);
    if (answer == answers.end()) return import::SheetAccountSource::named;
    if (answer->second == kTitleChoice) return import::SheetAccountSource::title;
    if (answer->second == kSheetNameChoice) return import::SheetAccountSource::sheet_name;
    return import::SheetAccountSource::named;
}

import::ImportRunOptions import_run_options(const std::map<std::string, std::string>& answers) {
    import::ImportRunOptions options;
    const auto counted = answers.find(COUNTED_BALANCE_LINES_QUESTION);
    options.counted_balance_lines_are_postings = counted != answers.end() && counted->second == COUNTED_AS_POSTINGS;
    const auto openings = answers.find(OPENING_LINES_QUESTION);
    options.asked_openings_are_balances = openings != answers.end() && openings->second == OPENINGS_AS_BALANCES;
    options.sheet_account_source = sheet_account_source(answers);
    return options;
}

std::optional<std::string> missing_account(const records::ColumnMapping& mapping) {
    if (!std::holds_alternative<records::AccountsFromColumns>(mapping.account_assignment) || mapping.account_code ||
        mapping.account_name)
        return std::nullopt;
    return "No column is mapped as the account and no section headings give it, so every posting would be stored "
           "under no account. Map the account code or account name column, or take the account from the section "
           "headings, before importing.";
}

}  // namespace quarrow::ledger
