/*
 * Folds ledger rows into per-account running totals in one pass, then turns each total into a
 * summary record. A vector holds the accounts and a hash map finds an account's position by code,
 * so output order never depends on hashing.
 */
#include "import/account_summaries.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/decimal.h"
#include "platform/decimal_sum.h"
#include "platform/unicode.h"

namespace quarrow::import {

using records::ImportedRow;
using records::RowClassification;

std::vector<records::AccountSummary> summarise_accounts(std::span<const ImportedRow> rows) {
    struct Account {
        std::string_view code;
        std::optional<std::string_view> name;
        std::uint64_t rows = 0;
        std::uint64_t blocked = 0;
        platform::DecimalSum debit, credit;
    };
    std::vector<Account> accounts;  // in the order first seen
    // Keys view the code text inside `rows`, not the vector's elements, so growth of `accounts`
    // leaves them valid.
    std::unordered_map<std::string_view, std::size_t> index;
    for (const ImportedRow& row : rows) {
        // Skipped before any lookup, so an account with only excluded rows gets no summary.
        if (row.classification == RowClassification::structural_excluded ||
            row.classification == RowClassification::user_excluded)
            continue;
        if (!row.normalized.account_code) continue;
        const std::string_view code = platform::trim_white_space(*row.normalized.account_code);
        if (code.empty()) continue;
        // The size is read before the push below, so a new code maps to the slot it is about to
        // fill; the reference is taken after the push, which may reallocate.
        auto [at, fresh] = index.try_emplace(code, accounts.size());
        if (fresh) accounts.push_back(Account{code, std::nullopt, 0, 0, {}, {}});
        Account& account = accounts[at->second];
        // The first non-blank name wins; later spellings are ignored.
        if (!account.name && row.normalized.account_name) {
            const std::string_view name = platform::trim_white_space(*row.normalized.account_name);
            if (!name.empty()) account.name = name;
        }
        ++account.rows;
        if (row.classification == RowClassification::blocked) ++account.blocked;
        // Each side is parsed by itself, so one unreadable text does not lose the other.
        if (const auto& amount = row.normalized.amount) {
            // An unreadable text counts as zero here: the list informs, it does not judge.
            if (auto d = platform::Decimal::parse(amount->debit)) account.debit.add(*d);
            if (auto c = platform::Decimal::parse(amount->credit)) account.credit.add(*c);
        }
    }
    std::vector<records::AccountSummary> out;
    out.reserve(accounts.size());
    for (const Account& a : accounts) {
        // Both start as copies of the debit total: debit 100 and credit 30 give net 70 and
        // absolute 130.
        platform::DecimalSum net = a.debit, absolute = a.debit;
        net.add(a.credit.negated());
        absolute.add(a.credit);
        records::AccountSummary s;
        s.account_code = std::string(a.code);
        if (a.name) s.account_name = std::string(*a.name);
        s.row_count = a.rows;
        s.debit_total = a.debit.canonical_text();
        s.credit_total = a.credit.canonical_text();
        s.net_movement = net.canonical_text();
        s.absolute_monetary_value = absolute.canonical_text();
        s.blocked_rows = a.blocked;
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace quarrow::import
