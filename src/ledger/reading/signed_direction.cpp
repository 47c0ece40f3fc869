// Which sign of a signed amount column is a debit, for the sheet or for each account.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "import/amount_text.h"
#include "import/import_run.h"
#include "import/labels.h"
#include "ledger/ledger_proofs.h"
#include "ledger/reading/sheet_facts.h"
#include "platform/unicode.h"

namespace quarrow::ledger::reading {

namespace {

constexpr const QuestionKind& kDirection = questions::signed_direction;
const std::string kDebitPositiveChoice(kDirection.options[0]);
const std::string kCreditPositiveChoice(kDirection.options[1]);
const std::string kByAccountChoice(kDirection.options[2]);

// Which sign is a debit is still asked, for the sheet or an account.
bool direction_open(const records::LedgerRead& read) {
    return std::any_of(read.questions.begin(), read.questions.end(), [](const records::ReadQuestion& q) {
        return questions::signed_direction.is(q.id) || questions::account_sign.is(q.id) ||
               questions::entries_balance.is(q.id);
    });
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

// `example`: a sentence quoting one posting and what each answer makes of it, or empty.
records::ReadQuestion direction_question(const std::string& heading, std::uint32_t total_disagreeing,
                                         const std::string& example, bool by_account) {
    records::ReadQuestion q;
    q.id = std::string(kDirection.id);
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

std::string cell_text(const import::WorksheetRow& row, std::optional<std::uint64_t> column) {
    if (!column || *column >= row.cells.size()) return {};
    return std::string(platform::trim_white_space(row.cells[*column].raw()));
}

}  // namespace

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

namespace {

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
    // The balances printed in the accounts read credits positive, by sign: a balance below zero
    // there is a balance kept debits positive for the whole sheet, which only amounts in each
    // account's own sign move against.
    std::uint64_t credit_side_negative = 0;
    std::uint64_t credit_side_positive = 0;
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
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>, std::less<>> signs;  // negative, positive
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
            if (const auto balance = snapshot_amount(cell->second, conventions.decimal, tokens)) {
                steps.balance(*account, *balance);
                if (!balance->is_zero()) ++(balance->is_negative() ? signs[*account].first : signs[*account].second);
            }
        });
    AccountDirections out;
    for (const auto& [code, account] : steps.accounts()) {
        if (!account.posted) continue;
        const BalanceSteps& b = account.steps;
        if (b.with > 0 && b.against == 0 && b.neither * 10 <= b.with) {
            out.debit_positive.push_back(code);
        } else if (b.against > 0 && b.with == 0 && b.neither * 10 <= b.against) {
            out.credit_positive.push_back(code);
            const auto sign = signs.find(code);
            if (sign != signs.end()) {
                out.credit_side_negative += sign->second.first;
                out.credit_side_positive += sign->second.second;
            }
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
        const std::string id = questions::account_sign.about(a.code);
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
                       records::SignedAmounts& s, records::LedgerRead& read, bool answered_by_account) {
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
    read.disclosure.push_back(std::string(answered_by_account ? "The auditor said each account's amounts carry its "
                                                                "own sign: "
                                                              : "Each account's amounts carry its own sign: ") +
                              rising +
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
    std::string split;  // why no one sign reads the balance, where it moves both ways by account
    if (balance_column) {
        const BalanceSteps steps = balance_steps(sheet.rows, header_row, *balance_column, separators, tokens,
                                                 row_amount_under(mapping.amount, separators, tokens));
        // Both ways within one sheet, account by account: either the amounts or the balance carry
        // each account's own sign, and the balance alone cannot say which; the auditor can.
        if (steps.with > 0 && steps.against > 0) {
            const AccountDirections d = account_directions(sheet, header_row, mapping, read.conventions);
            if (!d.debit_positive.empty() && !d.credit_positive.empty()) {
                // Balances below zero where the amounts move against them: the balance is kept
                // debits positive throughout, so it is the amounts that carry each account's sign.
                if (d.credit_side_negative > d.credit_side_positive &&
                    settle_by_account(sheet, header_row, heading, answers, mapping, *s, read, false))
                    return;
                split = "the running balance rises with them in " + accounts_counted(d.debit_positive) +
                        " and falls as they rise in " + accounts_counted(d.credit_positive) +
                        ": either the amounts or the balance carry each account's own sign";
                const auto answer = answers.find(std::string(kDirection.id));
                if (answer != answers.end() && answer->second == kByAccountChoice &&
                    settle_by_account(sheet, header_row, heading, answers, mapping, *s, read, true))
                    return;
            }
        }
        if (split.empty() && moves_with(steps)) {
            s->positive_is = records::SignConvention::debit_positive;
            read.disclosure.push_back("Positive amounts are debits: the running balance rises with them in " +
                                      steps_words(steps.with, steps) + ".");
            return;
        }
        if (split.empty() && moves_against(steps)) {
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
    const auto answer = answers.find(std::string(kDirection.id));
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
        records::ReadQuestion q = direction_question(
            heading, totals_disagree ? totals.neither_to : 0,
            direction_example(sheet, header_row, mapping, s->amount_column, separators, tokens), accounts);
        if (!split.empty()) {
            q.prompt = "Amounts sit in one signed column, '" + heading + "', and " + split +
                       ", and nothing in the sheet shows which." + q.prompt.substr(q.prompt.find(". ") + 1);
        }
        read.questions.push_back(std::move(q));
    }
}

void settle_account_signs(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                          const std::map<std::string, std::string>& answers, records::ColumnMapping& mapping,
                          records::LedgerRead& read) {
    auto* s = std::get_if<records::SignedAmounts>(&mapping.amount);
    if (!s || !mapping.running_balance) return;
    // One sign for the whole sheet, already the auditor's answer on the read, is not asked again.
    if (const auto said = answers.find(std::string(kDirection.id));
        said != answers.end() && (said->second == kDebitPositiveChoice || said->second == kCreditPositiveChoice))
        return;
    const std::string heading = heading_at(header_row_of(sheet, header_row), s->amount_column);
    // Read as the layout states it, each account's balance proves its own direction or not.
    records::ColumnMapping as_stated = mapping;
    std::get<records::SignedAmounts>(as_stated.amount).opposite_sign_accounts.clear();
    std::get<records::SignedAmounts>(as_stated.amount).positive_is = records::SignConvention::debit_positive;
    const AccountDirections d = account_directions(sheet, header_row, as_stated, read.conventions);
    const bool debit_positive = s->positive_is == records::SignConvention::debit_positive;
    const std::vector<std::string>& with_layout = debit_positive ? d.debit_positive : d.credit_positive;
    const std::vector<std::string>& against = debit_positive ? d.credit_positive : d.debit_positive;
    // Only where the balance moves both ways: a balance against every account is the whole
    // layout's sign, which the balance check names.
    if (with_layout.empty() || against.empty()) return;
    std::vector<std::string> unstated;
    for (const std::string& code : against) {
        if (!s->opposite_sign_accounts.contains(code)) unstated.push_back(code);
    }
    if (unstated.empty()) return;
    const std::set<std::string> only(unstated.begin(), unstated.end());
    const AccountAnswers answered =
        answer_accounts(sheet, header_row, heading, answers, mapping, &only,
                        "The running balance moves against the amounts of '" + heading +
                            "' as the layout reads them in " + accounts_counted(unstated) + ", and with them in " +
                            accounts_counted(with_layout) + ": these accounts may be printed in the other sign. ",
                        read);
    if (!answered.complete) return;
    const std::vector<std::string>& other = debit_positive ? answered.credits : answered.debits;
    s->opposite_sign_accounts.insert(other.begin(), other.end());
    read.disclosure.push_back("The running balance moves against the stated sign in " + accounts_counted(unstated) +
                              "; the auditor said positive amounts are " +
                              sides_words(answered.debits, answered.credits) + ".");
}

void settle_stated_direction(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                             const std::map<std::string, std::string>& answers, records::ColumnMapping& mapping,
                             records::LedgerRead& read) {
    auto* s = std::get_if<records::SignedAmounts>(&mapping.amount);
    if (!s || !mapping.running_balance || !s->opposite_sign_accounts.empty()) return;
    const Separators separators{read.conventions.decimal.decimal_separator,
                                read.conventions.decimal.thousands_separator.value_or(U',')};
    const import::CurrencyTokens tokens(read.conventions.accepted_currency_tokens);
    const BalanceSteps steps = balance_steps(sheet.rows, header_row, *mapping.running_balance, separators, tokens,
                                             row_amount_under(mapping.amount, separators, tokens));
    const bool stated_debit = s->positive_is == records::SignConvention::debit_positive;
    // The balance proves the stated sign, or proves nothing for the whole sheet: the layout stands.
    if (stated_debit ? !moves_against(steps) : !moves_with(steps)) return;
    const std::string heading = heading_at(header_row_of(sheet, header_row), s->amount_column);
    const auto answer = answers.find(std::string(kDirection.id));
    if (answer != answers.end() &&
        (answer->second == kDebitPositiveChoice || answer->second == kCreditPositiveChoice)) {
        const bool credit = answer->second == kCreditPositiveChoice;
        s->positive_is = credit ? records::SignConvention::credit_positive : records::SignConvention::debit_positive;
        read.disclosure.push_back("The running balance '" +
                                  heading_at(header_row_of(sheet, header_row), *mapping.running_balance) +
                                  "' moves the other way from the sign the layout stated; the auditor said positive "
                                  "amounts are " +
                                  (credit ? "credits." : "debits."));
        return;
    }
    records::ReadQuestion q = direction_question(
        heading, 0, direction_example(sheet, header_row, mapping, s->amount_column, separators, tokens), false);
    q.prompt = "The layout reads positive amounts of '" + heading + "' as " + (stated_debit ? "debits" : "credits") +
               ", but the running balance '" + heading_at(header_row_of(sheet, header_row), *mapping.running_balance) +
               "' " + (stated_debit ? "falls as they rise" : "rises with them") + " in " +
               steps_words(stated_debit ? steps.against : steps.with, steps) + ", which reads them as " +
               (stated_debit ? "credits" : "debits") + "." + q.prompt.substr(q.prompt.find(". ") + 1);
    read.questions.push_back(std::move(q));
}

// ---- The entries a journal's lines make

// A journal's entries (lines sharing a journal or voucher number), each line's account and amount
// as the signed column writes it, and the one split of the accounts into two signs that balances
// every entry, where the entries prove one: the lines of each two-line entry tie their accounts'
// signs together (equal amounts: opposite signs; opposed amounts: the same), and every entry must
// then add to nil. Which of the two sides is the debit side no entry can say.
struct EntryLine {
    std::string account;
    platform::Decimal amount;
    std::uint32_t row = 0;
};

struct EntrySplit {
    std::string heading;                                    // the entry number's column
    std::map<std::string, std::vector<EntryLine>> entries;  // of two lines or more
    std::vector<std::string> first;                         // the side of the sheet's first posting
    std::vector<std::string> second;                        // the other side
};

std::optional<EntrySplit> entry_split(const import::LoadedWorksheet& sheet, std::uint32_t header_row,
                                      const records::ColumnMapping& mapping,
                                      const records::ImportConventions& conventions) {
    const auto entry_column = mapping.journal_number ? mapping.journal_number : mapping.document_number;
    if (!entry_column || !std::holds_alternative<records::SignedAmounts>(mapping.amount)) return std::nullopt;
    records::ColumnMapping as_written = mapping;
    auto& signed_amounts = std::get<records::SignedAmounts>(as_written.amount);
    signed_amounts.positive_is = records::SignConvention::debit_positive;
    signed_amounts.opposite_sign_accounts.clear();
    std::map<std::string, std::vector<EntryLine>> entries;
    std::vector<std::string> posted;  // accounts in the order met
    std::set<std::string, std::less<>> met;
    bool unread = false;
    import::visit_import_rows(
        sheet, header_row, as_written, conventions, ledger_read_requirements(), [&](const records::ImportedRow& row) {
            if (row.classification == records::RowClassification::structural_excluded ||
                row.classification == records::RowClassification::user_excluded)
                return;
            const records::NormalizedFields& n = row.normalized;
            const std::optional<std::string>& account = n.account_code ? n.account_code : n.account_name;
            const std::optional<std::string>& entry = mapping.journal_number ? n.journal_number : n.document_number;
            // A line with no amount (an entry's heading) posts nothing to its entry.
            if (!n.amount) return;
            const auto amount = platform::Decimal::parse(n.amount->signed_amount);
            if (!account || !amount) {
                unread = true;
                return;
            }
            if (met.insert(*account).second) posted.push_back(*account);
            entries[entry ? *entry : std::string()].push_back({*account, *amount, row.identity.original_row_number});
        });
    entries.erase(std::string());
    std::erase_if(entries, [](const auto& e) { return e.second.size() < 2; });
    if (unread || entries.size() < 2) return std::nullopt;
    // Each account's sign against its group's first account: +1 the same, -1 the other.
    std::map<std::string, std::pair<std::string, int>> tie;  // account: its group's root, its sign against it
    const auto root_of = [&](const std::string& a) {
        auto [it, added] = tie.try_emplace(a, a, 1);
        std::string r = it->second.first;
        int sign = it->second.second;
        while (r != tie.at(r).first) {
            sign *= tie.at(r).second;
            r = tie.at(r).first;
        }
        return std::pair{r, sign};
    };
    for (const auto& [key, lines] : entries) {
        for (const EntryLine& l : lines) root_of(l.account);
        if (lines.size() != 2) continue;
        const platform::Decimal& a = lines[0].amount;
        const platform::Decimal& b = lines[1].amount;
        if (a.is_zero() || a.abs() != b.abs()) return std::nullopt;
        const int wanted = a == b ? -1 : 1;  // equal amounts balance only in opposite signs
        const auto [ra, sa] = root_of(lines[0].account);
        const auto [rb, sb] = root_of(lines[1].account);
        if (ra == rb) {
            if (sa * sb != wanted) return std::nullopt;
            continue;
        }
        tie[rb] = {ra, sa * sb * wanted};
    }
    EntrySplit split;
    split.heading = heading_at(header_row_of(sheet, header_row), *entry_column);
    std::optional<std::string> root;
    std::map<std::string, int> sign_of;
    for (const std::string& account : posted) {
        if (!tie.contains(account)) return std::nullopt;  // an account no entry of two lines or more holds
        const auto [r, sign] = root_of(account);
        if (!root) root = r;
        if (r != *root) return std::nullopt;  // accounts no entry ties together: the split is not one
        sign_of[account] = sign;
    }
    const int first_sign = sign_of.at(posted.front());
    for (const std::string& account : posted)
        (sign_of[account] == first_sign ? split.first : split.second).push_back(account);
    if (split.second.empty()) return std::nullopt;
    for (const auto& [key, lines] : entries) {
        platform::Decimal sum;
        for (const EntryLine& l : lines) {
            const auto next = sum.add(sign_of[l.account] == first_sign ? l.amount : l.amount.negated());
            if (!next) return std::nullopt;
            sum = *next;
        }
        if (!sum.is_zero()) return std::nullopt;
    }
    split.entries = std::move(entries);
    return split;
}

// The entries the reading leaves unbalanced: how many, and the first, worded.
std::pair<std::uint64_t, std::string> unbalanced_entries(const EntrySplit& split, const records::SignedAmounts& s) {
    std::uint64_t count = 0;
    std::string first;
    for (const auto& [key, lines] : split.entries) {
        platform::Decimal sum;
        std::string rows;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool credit = (s.positive_is == records::SignConvention::credit_positive) !=
                                s.opposite_sign_accounts.contains(lines[i].account);
            if (const auto next = sum.add(credit ? lines[i].amount.negated() : lines[i].amount)) sum = *next;
            rows += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[i].row);
        }
        if (sum.is_zero()) continue;
        if (count++ == 0)
            first = "'" + key + "' (rows " + rows + ") adds to " + sum.abs().to_string() + " instead of nil";
    }
    return {count, first};
}

void apply_split(records::SignedAmounts& s, const std::vector<std::string>& credits) {
    s.positive_is = records::SignConvention::debit_positive;
    s.opposite_sign_accounts = std::set<std::string>(credits.begin(), credits.end());
}

// The auditor's answer to the entries' question, taken into the reading and said; false where
// there is none (or the entries prove no split any longer).
bool settle_entries_answer(ReadState& st, const std::optional<EntrySplit>& split) {
    const QuestionKind& kind = questions::entries_balance;
    const std::string* answer = st.answer(kind);
    auto* s = std::get_if<records::SignedAmounts>(&st.mapping->amount);
    if (!answer || !split || !s) return false;
    const bool second = *answer == kind.options[1];
    if (!second && *answer != kind.options[0]) return false;
    const std::vector<std::string>& credits = second ? split->first : split->second;
    const std::vector<std::string>& debits = second ? split->second : split->first;
    apply_split(*s, credits);
    st.say("The entries numbered in '" + split->heading +
           "' balance only with each account read in its own sign; "
           "the auditor said positive amounts are " +
           sides_words(debits, credits) + ".");
    return true;
}

// A reading of the signed column that leaves a journal's entries unbalanced where the entries
// themselves prove a reading that balances them is no reading: asked, with the two readings that
// balance them (which side is the debit side, no entry shows).
void ask_unbalanced_entries(ReadState& st, const EntrySplit& split) {
    auto* s = std::get_if<records::SignedAmounts>(&st.mapping->amount);
    if (!s) return;
    const auto [count, example] = unbalanced_entries(split, *s);
    if (count == 0) return;
    // Which sign is a debit for the whole sheet is no longer the question: no one sign balances.
    std::erase_if(st.read.questions,
                  [](const records::ReadQuestion& q) { return questions::signed_direction.is(q.id); });
    const std::string heading = heading_at(header_row_of(st.sheet, st.header_row), s->amount_column);
    const std::string how =
        !s->opposite_sign_accounts.empty()
            ? "Read as each account is signed now"
            : std::string("Read with positive amounts of '") + heading + "' as " +
                  (s->positive_is == records::SignConvention::debit_positive ? "debits" : "credits") + " throughout";
    const QuestionKind& kind = questions::entries_balance;
    records::ReadQuestion q;
    q.id = std::string(kind.id);
    q.prompt = how + ", " + std::to_string(count) + " of the " + std::to_string(split.entries.size()) +
               " entries numbered in '" + split.heading + "' do not balance: " + example +
               ". Every entry balances when " + accounts_counted(split.first) + " and " +
               accounts_counted(split.second) +
               " are read in opposite signs, each account in its own. Which accounts' positive amounts are credits?";
    q.options = {{kind.option(0), "Positive amounts are credits in " + accounts_words(split.second) + ", debits in " +
                                      accounts_words(split.first)},
                 {kind.option(1), "Positive amounts are credits in " + accounts_words(split.first) + ", debits in " +
                                      accounts_words(split.second)}};
    st.ask(std::move(q));
}

}  // namespace

// A signed reading (proven, answered or laid out by hand) that puts every posting of a ledger of
// several accounts on one side is no reading: asked, unless the auditor said the ledger holds one
// side only. Judged from the import's outlook, once every other sign question is settled.
void settle_one_sided(ReadState& state) {
    records::LedgerRead& read = state.read;
    const auto* s = read.mapping ? std::get_if<records::SignedAmounts>(&read.mapping->amount) : nullptr;
    // A sign the auditor chose is theirs; one still asked is not yet a reading. Rows that may each
    // be two postings are asked first: the other account's column is the other side.
    if (!s || state.answer(kDirection) || direction_open(read) || state.asked(questions::contra_postings)) return;
    const ImportOutlook& outlook = *state.outlook;
    const std::uint64_t debits = outlook.debit_postings;
    const std::uint64_t credits = outlook.credit_postings;
    const std::set<std::string, std::less<>>& accounts = outlook.posted_accounts;
    const std::uint32_t header_row = read.header_row;
    // One account may well move one way only; a ledger of several that never does cannot balance.
    if (accounts.size() < 2 || (debits > 0 && credits > 0) || debits + credits < 2) return;
    const QuestionKind& kind = questions::amounts_one_side;
    const std::string* answer = state.answer(kind);
    const bool credit_side = credits > 0;
    if (answer && *answer == kind.options[0]) {
        read.disclosure.push_back("Every posting of the " + std::to_string(accounts.size()) + " accounts reads as a " +
                                  (credit_side ? "credit" : "debit") +
                                  "; the auditor said the ledger holds one side only.");
        return;
    }
    const std::string heading = heading_at(header_row_of(state.sheet, header_row), s->amount_column);
    const std::uint64_t all = debits + credits;
    records::ReadQuestion q;
    q.id = std::string(kind.id);
    q.prompt =
        "Read as it stands, every one of the " + std::to_string(all) + " amounts in the signed column '" + heading +
        "' is a " + (credit_side ? "credit" : "debit") + ", across " + std::to_string(accounts.size()) +
        " accounts, so the ledger could not balance: the column likely holds amounts without their sign, "
        "and another column says each one's side. " +
        (state.by_hand() ? "Map that column in the layout" : "Choose Describe the layout by hand and map that column") +
        " as the debit/credit indicator (or the debits and credits as two columns), or say that the ledger "
        "holds one side only.";
    q.options = {{kind.option(0),
                  std::string("The ledger holds ") + (credit_side ? "credits" : "debits") + " only: read it so"}};
    state.ask(std::move(q));
}

void settle_signed_direction(ReadState& s) {
    if (!s.mapping || !std::holds_alternative<records::SignedAmounts>(s.mapping->amount)) return;
    // The entries a journal's lines make must balance: a split of the accounts they prove is a
    // candidate every road's reading is held to.
    const std::optional<EntrySplit> split = entry_split(s.sheet, s.header_row, *s.mapping, s.read.conventions);
    if (settle_entries_answer(s, split)) return;
    if (s.direction != Candidate::proposed) {
        settle_account_signs(s.sheet, s.header_row, s.answers, *s.mapping, s.read);
        // The running balance checks the sign the layout states, as it proves the read's.
        if (!direction_open(s.read)) settle_stated_direction(s.sheet, s.header_row, s.answers, *s.mapping, s.read);
    } else {
        settle_direction(s.sheet, s.header_row, s.mapping->running_balance, s.answers, *s.mapping, s.read);
    }
    const bool accounts_open =
        std::any_of(s.read.questions.begin(), s.read.questions.end(),
                    [](const records::ReadQuestion& q) { return questions::account_sign.is(q.id); });
    if (split && !accounts_open) ask_unbalanced_entries(s, *split);
}

}  // namespace quarrow::ledger::reading
