#include "import/labels.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace quarrow::import {
namespace {

TEST(Labels, NormaliseAndTotals) {
    EXPECT_EQ(normalise_label("Opening Balance:"), "openingbalance");
    EXPECT_EQ(normalise_label(" Ünit-Price 2 "), "nitprice2");
    EXPECT_EQ(normalise_label("\u00A0"), "");
    const std::pair<const char*, bool> totals[] = {
        {"total", true},
        {"Sub-total", true},
        {"Grand Total", true},
        {"End of report", true},
        {"Report footer", true},
        {"Totals", false},
        {"Total sales", false},
        {"Opening balance", true},
        {"Balance carried forward", true},
        {"Sluitingsaldo", true},
        {"Net change and ending balance for 2024", true},
        {"Net change", false},
        {"", false},
        {"Closing", false},
        {"Total\u00A0", true},
        {"Totaal", true},
        {"Groot-totaal:", true},
        {"Totaal verkope", false},
        {"Beginning Balance", true},
        {"Beginning balance:", true},
        // A narrative that only begins with the words stays a posting's.
        {"Beginning balance adjustment", false},
    };
    for (const auto& [text, expected] : totals) EXPECT_EQ(is_total_or_balance_label(text), expected) << text;
    // A long text whose label begins with a balance word is still one.
    EXPECT_TRUE(is_total_or_balance_label("Opening balance " + std::string(200, 'x')));
    EXPECT_FALSE(is_total_or_balance_label("total" + std::string(30, '!') + "x"));
}

// The comparison that runs on every cell agrees with making the label and comparing it.
TEST(Labels, LabelEqualsComparesTheNormalisedLabel) {
    const std::pair<const char*, const char*> cases[] = {
        {" Date: ", "date"},
        {"DESCRIPTION", "description"},
        {"Desc ription", "description"},
        {"Dates", "date"},
        {"Dat", "date"},
        {"", ""},
        {"--", ""},
        {"x", ""},
        {"Ünit", "nit"},
        {"Debit 1", "debit"},
        {"de-bit", "debit"},
        {"Debit", "debit1"},
    };
    for (const auto& [text, label] : cases) {
        EXPECT_EQ(label_equals(text, label), normalise_label(text) == label) << "'" << text << "' / " << label;
    }
    EXPECT_TRUE(label_equals(" Date: ", "date"));
    EXPECT_FALSE(label_equals("Dates", "date"));
}

TEST(Labels, IndicatorSets) {
    EXPECT_EQ(normalise_indicator_set({" DR ", "dr", "  ", "", "Débit"}),
              (std::set<std::string, std::less<>>{"dr", "débit"}));
}

}  // namespace
}  // namespace quarrow::import
