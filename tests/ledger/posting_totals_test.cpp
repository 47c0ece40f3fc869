// A ledger's debits and credits added as its summary states them.
#include "ledger/posting_totals.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ledger/interchange_file.h"

namespace quarrow::ledger {
namespace {

struct TotalsCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> postings;  // debit, credit
    std::string debits;
    std::string credits;
};

void expect_totals(PostingTotals totals, const std::vector<TotalsCase>& cases) {
    for (const TotalsCase& c : cases) {
        SCOPED_TRACE(c.name);
        PostingTotals t = totals;
        for (const auto& [debit, credit] : c.postings) t.add(debit, credit);
        EXPECT_EQ(t.debits().text(), c.debits);
        EXPECT_EQ(t.credits().text(), c.credits);
    }
}

TEST(PostingTotals, PlainDecimalTexts) {
    expect_totals(PostingTotals(), {
                                       {"the larger scale kept", {{"1500.00", ""}, {"10", "0"}}, "1510.00", "0"},
                                       {"unreadable counts as zero", {{"1,500.00", "x"}, {"2", "R 3"}}, "2", "0"},
                                       {"exponent", {{"1.5E3", ""}}, "1500", "0"},
                                   });
}

TEST(PostingTotals, AmountsAsTheInterchangeShowsThem) {
    expect_totals(PostingTotals(interchange_import_conventions()),
                  {
                      {"separators and tokens", {{"1,500.00", ""}, {"", "R 7"}, {"", "ZAR1,000"}}, "1500.00", "1007"},
                      {"a letter for a digit, a decimal comma", {{"-1O5.00", ""}, {"", "-1.234,56"}}, "0", "0"},
                  });
}

}  // namespace
}  // namespace quarrow::ledger
