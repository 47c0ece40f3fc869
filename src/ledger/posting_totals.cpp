#include "ledger/posting_totals.h"

namespace quarrow::ledger {

PostingTotals::PostingTotals(const records::ImportConventions& conventions)
    : shown_(conventions.decimal), tokens_(conventions.accepted_currency_tokens) {}

platform::Decimal PostingTotals::read(std::string_view text) const {
    if (text.empty()) return platform::Decimal{};  // the side a posting does not use
    if (!shown_) return platform::Decimal::parse(text).value_or(platform::Decimal{});
    return import::parse_amount(text, shown_->decimal_separator, shown_->thousands_separator, tokens_)
        .value_or(platform::Decimal{});
}

void PostingTotals::add(std::string_view debit, std::string_view credit) {
    debits_.add(read(debit));
    credits_.add(read(credit));
}

}  // namespace quarrow::ledger
