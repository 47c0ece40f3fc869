#include "import/heading_roles.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/unicode.h"

namespace quarrow::import {

namespace {

struct Alias {
    std::string_view heading;  // normalised: a-z and 0-9 only
    HeaderRole role;
};

using R = HeaderRole;

// Every heading the proposal recognises, kept sorted for the binary search.
// A heading matches only as a whole: no prefixes, no substrings.
constexpr std::array<Alias, 97> kAliases = [] {
    std::array<Alias, 97> a{{
        {"date", R::date},
        {"postingdate", R::date},
        {"documentdate", R::date},
        {"transactiondate", R::date},
        {"datum", R::date},
        {"transaksiedatum", R::date},
        {"dr", R::debit},
        {"debit", R::debit},
        {"debitamount", R::debit},
        {"debiet", R::debit},
        {"cr", R::credit},
        {"credit", R::credit},
        {"creditamount", R::credit},
        {"krediet", R::credit},
        {"amount", R::amount},
        {"value", R::amount},
        {"signedamount", R::amount},
        {"bedrag", R::amount},
        {"dc", R::debit_credit_indicator},
        {"indicator", R::debit_credit_indicator},
        {"debitcredit", R::debit_credit_indicator},
        {"drcr", R::debit_credit_indicator},
        {"crdr", R::debit_credit_indicator},
        {"balance", R::running_balance},
        {"runningbalance", R::running_balance},
        {"cumulative", R::running_balance},
        {"cumulativebalance", R::running_balance},
        {"saldo", R::running_balance},
        {"lopendesaldo", R::running_balance},
        {"journal", R::journal_number},
        {"journalno", R::journal_number},
        {"journalnumber", R::journal_number},
        {"joernaal", R::journal_number},
        {"document", R::document_number},
        {"documentno", R::document_number},
        {"documentnumber", R::document_number},
        {"invoice", R::document_number},
        {"invoicenumber", R::document_number},
        {"dokument", R::document_number},
        {"batch", R::batch_number},
        {"batchno", R::batch_number},
        {"batchnumber", R::batch_number},
        {"lot", R::batch_number},
        {"reference", R::reference},
        {"referencenumber", R::reference},
        {"verwysing", R::reference},
        {"description", R::description},
        {"details", R::description},
        {"narrative", R::description},
        {"beskrywing", R::description},
        {"omskrywing", R::description},
        {"account", R::account_code},
        {"accountcode", R::account_code},
        {"glaccount", R::account_code},
        {"rekening", R::account_code},
        // The account's number under the names systems give it, in the languages of the ledgers
        // read ("N\u00B0 compte" drops its sign: ncompte).
        {"accountno", R::account_code},
        {"accountnumber", R::account_code},
        {"accountnr", R::account_code},
        {"acctno", R::account_code},
        {"acctnumber", R::account_code},
        {"acctcode", R::account_code},
        {"glaccountno", R::account_code},
        {"glaccountnumber", R::account_code},
        {"glaccountcode", R::account_code},
        {"glacctno", R::account_code},
        {"glcode", R::account_code},
        {"ledgeraccount", R::account_code},
        {"konto", R::account_code},
        {"kontonummer", R::account_code},
        {"kontonr", R::account_code},
        {"sachkonto", R::account_code},
        {"compte", R::account_code},
        {"ncompte", R::account_code},
        {"nocompte", R::account_code},
        {"cuenta", R::account_code},
        {"conto", R::account_code},
        {"conta", R::account_code},
        {"rekeningnummer", R::account_code},
        {"rekeningnr", R::account_code},
        {"nrkonta", R::account_code},
        {"accountname", R::account_name},
        {"accountdesc", R::account_name},
        {"accountdescription", R::account_name},
        {"rekeningnaam", R::account_name},
        {"counterparty", R::counterparty},
        {"contra", R::counterparty},
        {"contraacc", R::counterparty},
        {"contraaccount", R::counterparty},
        {"type", R::source_type},
        {"entrytype", R::source_type},
        {"sourcetype", R::source_type},
        {"transactiontype", R::source_type},
        {"tipe", R::source_type},
        {"costcentre", R::cost_centre},
        {"costcenter", R::cost_centre},
        {"cc", R::cost_centre},
        {"kostesentrum", R::cost_centre},
    }};
    std::sort(a.begin(), a.end(), [](const Alias& x, const Alias& y) { return x.heading < y.heading; });
    return a;
}();

constexpr bool aliases_distinct() {
    for (std::size_t i = 1; i < kAliases.size(); ++i) {
        if (kAliases[i - 1].heading == kAliases[i].heading) return false;
    }
    return true;
}
static_assert(aliases_distinct(), "an alias may name one role only");

constexpr std::size_t kLongestAlias = [] {
    std::size_t n = 0;
    for (const Alias& a : kAliases) n = std::max(n, a.heading.size());
    return n;
}();

}  // namespace

namespace {

// The heading as the aliases are written: trimmed, a trailing note in brackets ("Balance (R)")
// cut, ASCII letters lower-cased and everything but letters and digits dropped. None when nothing
// is left or more than the longest alias is.
std::optional<std::string_view> normalised_heading(std::string_view heading, char (&buffer)[kLongestAlias]) noexcept {
    std::string_view text = platform::trim_white_space(heading);
    if (text.ends_with(')')) {
        const std::size_t open = text.rfind('(');
        if (open != std::string_view::npos) text = text.substr(0, open);
    }
    if (text.empty()) return std::nullopt;
    std::size_t length = 0;
    for (const char c : text) {
        char kept;
        if (c >= 'a' && c <= 'z')
            kept = c;
        else if (c >= 'A' && c <= 'Z')
            kept = static_cast<char>(c - 'A' + 'a');
        else if (c >= '0' && c <= '9')
            kept = c;
        else
            continue;
        if (length == kLongestAlias) return std::nullopt;
        buffer[length++] = kept;
    }
    if (length == 0) return std::nullopt;
    return std::string_view(buffer, length);
}

}  // namespace

std::optional<HeaderRole> header_role(std::string_view heading) noexcept {
    char buffer[kLongestAlias];
    const std::optional<std::string_view> normalised = normalised_heading(heading, buffer);
    if (!normalised) return std::nullopt;
    const auto it = std::lower_bound(kAliases.begin(), kAliases.end(), *normalised,
                                     [](const Alias& a, std::string_view key) { return a.heading < key; });
    if (it == kAliases.end() || it->heading != *normalised) return std::nullopt;
    return it->role;
}

AccountHeading account_heading(std::string_view heading) noexcept {
    static constexpr std::string_view kNumbers[] = {"accountno",      "accountnumber", "accountnr",       "acctno",
                                                    "acctnumber",     "glaccountno",   "glaccountnumber", "glacctno",
                                                    "kontonummer",    "kontonr",       "ncompte",         "nocompte",
                                                    "rekeningnummer", "rekeningnr",    "nrkonta"};
    static constexpr std::string_view kBare[] = {"account",   "glaccount", "ledgeraccount", "rekening", "konto",
                                                 "sachkonto", "compte",    "cuenta",        "conto",    "conta"};
    char buffer[kLongestAlias];
    const std::optional<std::string_view> normalised = normalised_heading(heading, buffer);
    if (!normalised) return AccountHeading::other;
    if (std::find(std::begin(kNumbers), std::end(kNumbers), *normalised) != std::end(kNumbers))
        return AccountHeading::number;
    if (std::find(std::begin(kBare), std::end(kBare), *normalised) != std::end(kBare)) return AccountHeading::bare;
    return AccountHeading::other;
}

bool looks_numeric(std::string_view text) noexcept {
    bool any = false;
    for (const char c : text) {
        switch (c) {
            case ',':
            case ' ':
            case 'R':
            case '(':
            case ')':
            case '-':
                continue;
            default:
                break;
        }
        if ((c < '0' || c > '9') && c != '.') return false;
        any = true;
    }
    return any;
}

bool is_label_text(std::string_view text) noexcept {
    const std::string_view trimmed = platform::trim_white_space(text);
    return !trimmed.empty() && !looks_numeric(trimmed);
}

}  // namespace quarrow::import
