/*
 * Turns debit and credit text into decimals, by the source's separators where set and as plain
 * decimal text otherwise, and adds them to two running sums.
 */
#include "ledger/posting_totals.h"

namespace quarrow::ledger {

PostingTotals::PostingTotals(const records::ImportConventions& conventions)
    : shown_(conventions.decimal), tokens_(conventions.accepted_currency_tokens) {}

std::optional<platform::Decimal> PostingTotals::read_exactly(std::string_view text) const {
    if (text.empty()) return platform::Decimal{};  // the side a posting does not use
    if (!shown_) {
        auto value = platform::Decimal::parse(text);
        return value ? std::optional(*value) : std::nullopt;
    }
    auto value = import::parse_amount(text, shown_->decimal_separator, shown_->thousands_separator, tokens_);
    return value ? std::optional(*value) : std::nullopt;
}

platform::Decimal PostingTotals::read(std::string_view text) const {
    return read_exactly(text).value_or(platform::Decimal{});
}

std::optional<int> PostingTotals::add_exactly(std::string_view debit, std::string_view credit) {
    // Both sides are read before either is added, so a refusal leaves both sums unchanged; if
    // neither reads, the answer is 0.
    const auto d = read_exactly(debit);
    if (!d) return 0;
    const auto c = read_exactly(credit);
    if (!c) return 1;
    debits_.add(*d);
    credits_.add(*c);
    return std::nullopt;
}

// Each side counts alone: an unreadable debit beside a credit of 5 still raises the credits by 5.
void PostingTotals::add(std::string_view debit, std::string_view credit) {
    debits_.add(read(debit));
    credits_.add(read(credit));
}

}  // namespace quarrow::ledger
