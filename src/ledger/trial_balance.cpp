#include "ledger/trial_balance.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/decimal_sum.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

using Kind = TrialBalanceAmount::Kind;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A comma that is not a thousands separator makes the figure's meaning a guess ("1,5" may be one
// and a half or fifteen): it follows a digit, stands before any point, and is followed by exactly
// three digits and then a comma, the point, another non-digit or the end.
bool commas_are_thousands(std::string_view text) {
    const std::size_t point = text.find('.');
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',') continue;
        if (i == 0 || !is_digit(text[i - 1])) return false;
        if (point != std::string_view::npos && i > point) return false;
        std::size_t digits = 0;
        while (i + 1 + digits < text.size() && is_digit(text[i + 1 + digits])) ++digits;
        if (digits != 3) return false;
    }
    return true;
}

// A letter between digits ("1.5E3", "12a34") is no currency token or indicator.
bool letter_between_digits(std::string_view text) {
    const std::size_t first = text.find_first_of("0123456789");
    const std::size_t last = text.find_last_of("0123456789");
    for (std::size_t i = first; i < last; ++i) {
        if (is_ascii_letter(text[i])) return true;
    }
    return false;
}

// The ledger side of one compared code: the summaries whose codes differ only in letter case, the
// first of them giving the code shown, with its own name.
struct LedgerSide {
    std::vector<const records::AccountSummary*> summaries;
    platform::DecimalSum movement;
    bool has_movement = false;
    std::uint64_t blocked_rows = 0;  // of every twin: the movement lacks what any of them could not read

    void add(const records::AccountSummary& summary) {
        summaries.push_back(&summary);
        blocked_rows += summary.blocked_rows;
        if (auto m = platform::Decimal::parse(summary.net_movement)) {
            movement.add(*m);
            has_movement = true;
        }
    }
    const records::AccountSummary& first() const { return *summaries.front(); }
    // The name of the summary whose code, trimmed, is exactly `code`.
    const records::AccountSummary* written_as(std::string_view code) const {
        for (const records::AccountSummary* s : summaries) {
            if (platform::trim_white_space(s->account_code) == code) return s;
        }
        return nullptr;
    }
};

// The trial balance's side of one compared code: its lines whose codes differ only in letter case
// are summed, as the ledger's accounts are; of lines whose codes are written alike (after
// trimming), the later counts. The first code met is the one shown.
struct TrialBalanceSide {
    // One entry per code as written, in the order first met, each with its counting line.
    std::vector<std::pair<std::string_view, const TrialBalanceLine*>> codes;

    void add(const TrialBalanceLine& line) {
        const std::string_view code = platform::trim_white_space(line.account_code);
        for (auto& [written, counting] : codes) {
            if (written == code) {
                counting = &line;
                return;
            }
        }
        codes.emplace_back(code, &line);
    }
    std::string_view shown_code() const { return codes.front().first; }
    const TrialBalanceLine& shown_line() const { return *codes.front().second; }
    platform::DecimalSum balance() const {
        platform::DecimalSum sum;
        for (const auto& entry : codes) sum.add(entry.second->balance);
        return sum;
    }
};

}  // namespace

bool is_total_row_label(std::string_view text) {
    const std::string label = platform::to_lower_ascii(platform::trim_white_space(text));
    return label == "total" || label == "totals" || label.starts_with("total ");
}

TrialBalanceAmount parse_trial_balance_amount(std::string_view text) {
    const std::string_view trimmed = platform::trim_white_space(text);
    if (trimmed.empty()) return {};
    if (trimmed.find_first_of("0123456789") == std::string_view::npos) return {};
    if (!commas_are_thousands(trimmed) || letter_between_digits(trimmed)) return {Kind::unreadable, {}};
    const bool parenthesised = trimmed.front() == '(' && trimmed.back() == ')';
    std::string kept;
    kept.reserve(trimmed.size());
    for (const char c : trimmed) {
        if (is_digit(c) || c == '-' || c == '.') kept.push_back(c);
    }
    auto value = platform::Decimal::parse(kept);
    // The kept text is digits, minus signs and points only; the decimal type's "_" separators and
    // exponents cannot occur in it.
    if (!value) return {};
    if (parenthesised) *value = value->abs().negated();
    return {Kind::amount, *value};
}

TrialBalanceAmount last_numeric_cell(std::span<const std::string_view> cells) {
    for (std::size_t i = cells.size(); i-- > 0;) {
        const TrialBalanceAmount a = parse_trial_balance_amount(cells[i]);
        if (a.kind != Kind::no_amount) return a;
    }
    return {};
}

std::string normalise_account_code(std::string_view code) {
    std::string out(platform::trim_white_space(code));
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

records::TrialBalanceReport reconcile_trial_balance(std::span<const records::AccountSummary> accounts,
                                                    std::span<const TrialBalanceLine> lines,
                                                    const std::optional<std::set<std::string>>& scope) {
    // Ledger accounts whose codes differ only in letter case (4000a, 4000A) are one account of the
    // trial balance: their movements are summed, so that no money drops out of the comparison.
    std::map<std::string, LedgerSide> by_account;
    for (const records::AccountSummary& a : accounts) {
        by_account[normalise_account_code(a.account_code)].add(a);
    }
    // Trial-balance lines whose codes differ only in letter case are one account as well, so that no
    // line drops out of the comparison.
    std::map<std::string, TrialBalanceSide> by_line;
    for (const TrialBalanceLine& l : lines) by_line[normalise_account_code(l.account_code)].add(l);

    std::set<std::string> codes;
    if (scope && !scope->empty()) {
        codes = *scope;
    } else {
        for (const auto& entry : by_account) codes.insert(entry.first);
        if (!scope) {
            for (const auto& entry : by_line) codes.insert(entry.first);
        }
    }

    records::TrialBalanceReport report;
    report.version = std::string(records::TRIAL_BALANCE_VERSION);
    platform::DecimalSum tb_total;
    platform::DecimalSum ledger_total;
    bool all_agree = true;
    for (const std::string& code : codes) {
        const auto account_it = by_account.find(code);
        const auto line_it = by_line.find(code);
        const LedgerSide* account = account_it == by_account.end() ? nullptr : &account_it->second;
        const TrialBalanceSide* line = line_it == by_line.end() ? nullptr : &line_it->second;
        const platform::DecimalSum* movement = account && account->has_movement ? &account->movement : nullptr;

        // The code shown and its own name: a twin's name never stands beside another twin's code.
        records::TrialBalanceAccount row;
        if (line) {
            row.account_code = std::string(line->shown_code());
            if (line->shown_line().account_name) {
                row.account_name = line->shown_line().account_name;
            } else if (const records::AccountSummary* same =
                           account ? account->written_as(line->shown_code()) : nullptr) {
                row.account_name = same->account_name;
            } else if (account) {
                row.account_name = account->first().account_name;
            }
        } else if (account) {
            row.account_code = account->first().account_code;
            row.account_name = account->first().account_name;
        } else {
            row.account_code = code;  // in the scope only: the code as compared
        }
        std::optional<platform::DecimalSum> balance;
        if (line) {
            balance = line->balance();
            tb_total.add(*balance);
            row.trial_balance = balance->canonical_text();
        }
        if (account) row.blocked_rows = account->blocked_rows;
        if (movement) {
            ledger_total.add(*movement);
            row.ledger_movement = movement->canonical_text();
        }
        if (balance && movement) {
            platform::DecimalSum difference = movement->negated();
            difference.add(*balance);
            row.difference = difference.canonical_text();
            row.outcome =
                difference.is_zero() ? records::TrialBalanceOutcome::agrees : records::TrialBalanceOutcome::differs;
        } else if (!line && movement) {
            row.outcome = records::TrialBalanceOutcome::missing_from_trial_balance;
        } else {
            row.outcome = records::TrialBalanceOutcome::missing_from_ledger;
        }
        all_agree = all_agree && row.outcome == records::TrialBalanceOutcome::agrees;
        report.accounts.push_back(std::move(row));
    }
    report.trial_balance_total = tb_total.canonical_text();
    report.ledger_movement_total = ledger_total.canonical_text();
    platform::DecimalSum difference = tb_total;
    difference.add(ledger_total.negated());
    report.difference_total = difference.canonical_text();
    // A comparison of nothing is not shown as reconciled.
    report.reconciles = all_agree && !report.accounts.empty();
    return report;
}

}  // namespace quarrow::ledger
