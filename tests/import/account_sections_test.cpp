#include "import/account_sections.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarrow::import {
namespace {

TEST(AccountSections, SynthesisedCodesAreRunsOfLettersAndDigits) {
    const struct {
        const char* heading;
        const char* code;
    } cases[] = {
        {"Sales \u2014 Export", "sales-export"},
        {"Rent expense", "rent-expense"},
        {"  \u00DCBER Stra\u00DFe 5  ", "\u00FCber-stra\u00DFe-5"},
        {"4000:Sales", "4000-sales"},
        {"A1b2", "a1b2"},
        {"\u0391\u0392\u0393 / \u0663", "\u03B1\u03B2\u03B3-\u0663"},  // Greek capitals, an Arabic-Indic digit
        {"--Bank--", "bank"},
        {"=====", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(synthesise_section_code(c.heading), c.code) << c.heading;
}

// The one rule for which headings name an account: the import assigns sections by it and the
// layout proposal counts section headings by it.
TEST(AccountSections, WhichHeadingsNameASection) {
    struct Named {
        const char* code;
        const char* name;
        bool synthesised;
    };
    const struct {
        const char* heading;
        std::optional<Named> section;
    } cases[] = {
        {"4000 : Sales", Named{"4000", "Sales", false}},
        {"A : : B", Named{"A", ": B", false}},
        {"- : -", Named{"-", "-", false}},
        {": Sales", Named{"sales", ": Sales", true}},
        {"Rent", Named{"rent", "Rent", true}},
        {"Total : Sales", Named{"Total", "Sales", false}},
        // A code after its label gives the code, never one made from the balance beside it.
        {"N/C: 4000  Name: Sales - Tiles  Account Balance: 1 234.00 CR", Named{"4000", "Sales - Tiles", false}},
        {"N/C: 4000 Name: Sales - Tiles Account Balance: 1 234.00 CR", Named{"4000", "Sales - Tiles", false}},
        {"A/C: 1000/000 Bank", Named{"1000/000", "Bank", false}},
        {"N/C: 8200", Named{"8200", "8200", false}},
        {"N/C: Sales", Named{"n-c-sales", "N/C: Sales", true}},
        {"Name: 4000 Sales", Named{"name-4000-sales", "Name: 4000 Sales", true}},
        // A code written with a slash is a code; a date is not.
        {"1000/000 Bank", Named{"1000/000", "Bank", false}},
        {"1000/000", Named{"1000-000", "1000/000", true}},
        {"12/03/2024 Sale", Named{"12-03-2024-sale", "12/03/2024 Sale", true}},
        {"Bank - Current Account (1000)", Named{"bank-current-account-1000", "Bank - Current Account (1000)", true}},
        // Rule lines and brackets name no account.
        {"=====", std::nullopt},
        {"***", std::nullopt},
        {"()", std::nullopt},
        {"= : =", Named{"=", "=", false}},
        // Totals and balances are lines of the ledger, not headings.
        {"Total", std::nullopt},
        {"Grand total", std::nullopt},
        {"Opening balance 1 March", std::nullopt},
        {"Balance brought forward", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<AccountSection> section = section_of_heading(c.heading);
        ASSERT_EQ(section.has_value(), c.section.has_value()) << c.heading;
        if (!section) continue;
        EXPECT_EQ(section->code, c.section->code) << c.heading;
        EXPECT_EQ(section->name, c.section->name) << c.heading;
        EXPECT_EQ(section->code_synthesised, c.section->synthesised) << c.heading;
        EXPECT_EQ(section->header_row_number, 0u) << c.heading;
    }
}

}  // namespace
}  // namespace quarrow::import
