#pragma once
// A ledger's debits and credits as its summary states them: every posting's debit and credit
// added exactly, keeping the larger scale, an amount that does not read counting as zero. The
// assembled ledger's summary and the check of an interchange file against the summary it carries
// both add up through here.

#include <optional>
#include <string_view>

#include "import/amount_text.h"
#include "ledger/exact_amount.h"
#include "platform/decimal.h"
#include "records/import_records.h"

namespace quarrow::ledger {

class PostingTotals {
public:
    // Amounts written as plain decimal text, as an imported row's normalised amounts are.
    PostingTotals() = default;
    // Amounts as a source shows them, read as the import run reads an amount cell under these
    // separators and currency tokens ("1,500.00", "R 7").
    explicit PostingTotals(const records::ImportConventions& conventions);

    void add(std::string_view debit, std::string_view credit);
    // For a caller that must not count an amount as zero: adds both sides only when each reads
    // exactly (an empty text is the side a posting does not use); otherwise adds nothing and
    // answers the side that did not read, 0 for the debit and 1 for the credit.
    std::optional<int> add_exactly(std::string_view debit, std::string_view credit);

    const ExactAmount& debits() const noexcept { return debits_; }
    const ExactAmount& credits() const noexcept { return credits_; }

private:
    std::optional<platform::Decimal> read_exactly(std::string_view text) const;
    platform::Decimal read(std::string_view text) const;

    std::optional<records::DecimalConvention> shown_;
    import::CurrencyTokens tokens_;
    ExactAmount debits_;
    ExactAmount credits_;
};

}  // namespace quarrow::ledger
