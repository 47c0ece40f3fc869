#include "import/account_sections.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/worksheet_builder.h"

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
        {"Bank - Current Account (1000)", Named{"1000", "Bank - Current Account", false}},
        // The word that names the account, in the languages of the ledgers read.
        {"Cont: 5121 - Conturi la b\u0103nci \u00EEn lei", Named{"5121", "Conturi la b\u0103nci \u00EEn lei", false}},
        {"Tili 1910 Pankkitili", Named{"1910", "Pankkitili", false}},
        {"G/L Account 100000 Petty cash", Named{"100000", "Petty cash", false}},
        {"Сметка 501 Каса в левове", Named{"501", "Каса в левове", false}},
        {"СЧЕТ 51 Расчетные счета", Named{"51", "Расчетные счета", false}},
        {"Счёт 62 Покупатели", Named{"62", "Покупатели", false}},
        {"Рахунок 311 Поточні рахунки", Named{"311", "Поточні рахунки", false}},
        {"Рачун 2410 Купци", Named{"2410", "Купци", false}},
        {"Konto 2410 Kupci", Named{"2410", "Kupci", false}},
        {"Račun 2410 Kupci", Named{"2410", "Kupci", false}},
        {"Konts 2310 Pircēji", Named{"2310", "Pircēji", false}},
        {"Sąskaita 2410 Pirkėjai", Named{"2410", "Pirkėjai", false}},
        {"Hesap 100 Kasa", Named{"100", "Kasa", false}},
        {"ΛΟΓΑΡΙΑΣΜΟΣ 38.00 Ταμείο", Named{"38.00", "Ταμείο", false}},
        {"Λογαριασμός 38.00 Ταμείο", Named{"38.00", "Ταμείο", false}},
        {"勘定 111 現金", Named{"111", "現金", false}},
        {"科目 1002 银行存款", Named{"1002", "银行存款", false}},
        {"계정 1010 현금", Named{"1010", "현금", false}},
        {"حساب 1101 الصندوق", Named{"1101", "الصندوق", false}},
        {"Сметка Каса", Named{"сметка-каса", "Сметка Каса", true}},
        {"1010 현금", Named{"1010", "현금", false}},
        // A date heads a day's lines, never an account; a chart's "21.1.1" is no date.
        {"15 Mar 2024", std::nullopt},
        {"15 / 03 / 2024", std::nullopt},
        {"2024-03-15", std::nullopt},
        // In every language the date reader reads, the name abbreviated, capitalised or full.
        {"15 Maart 2024", std::nullopt},
        {"17 mrt. 2024", std::nullopt},
        {"15 Mei 2024", std::nullopt},
        {"15. M\u00E4rz 2024", std::nullopt},
        {"15 J\u00C4N 2024", std::nullopt},
        {"15 ene. 2024", std::nullopt},
        {"1 setiembre 2024", std::nullopt},
        {"15 \u043C\u0430\u0440\u0442 2024", std::nullopt},
        {"2024/03/15", std::nullopt},
        {"21.1.1", Named{"21-1-1", "21.1.1", true}},
        {"15 Mar Rent", Named{"15", "Mar Rent", false}},
        {"15 Mai Miete", Named{"15", "Mai Miete", false}},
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
        {"前期繰越", std::nullopt},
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

// A heading that carries an account number gives that number, as a trial balance states it, and
// the rest as the account's name; a date or a later number is no code.
TEST(AccountSections, NumbersCarriedByHeadings) {
    struct Named {
        const char* code;
        const char* name;
        bool synthesised;
    };
    const struct {
        const char* heading;
        Named section;
    } cases[] = {
        {"Konto 8400 Erl\u00F6se 19 % USt", {"8400", "Erl\u00F6se 19 % USt", false}},
        {"8400 Erl\u00F6se 19 % USt", {"8400", "Erl\u00F6se 19 % USt", false}},
        {"411000 - Clients", {"411000", "Clients", false}},
        {"411000 \u2013 Clients", {"411000", "Clients", false}},
        {"Compte 411000 Clients", {"411000", "Clients", false}},
        {"Cuenta 4300.01 Clientes", {"4300.01", "Clientes", false}},
        {"Account 1000-01 Bank", {"1000-01", "Bank", false}},
        // The word says the number is the account's, though no name follows.
        {"Konto 130", {"130", "Konto 130", false}},
        {"G/L Account 100000", {"100000", "G/L Account 100000", false}},
        {"4000 Sales - Tiles", {"4000", "Sales - Tiles", false}},
        {"Bank - Current Account (1000)", {"1000", "Bank - Current Account", false}},
        {"Sales (4000)", {"4000", "Sales", false}},
        {"Debtors (1100/01)", {"1100/01", "Debtors", false}},
        {"1000/000 Bank", {"1000/000", "Bank", false}},
        // Three short runs with no year at either end are a chart's number, not a date.
        {"21.1.1 - Clientes", {"21.1.1", "Clientes", false}},
        // No code: the heading's own runs make one.
        {"Konto Erl\u00F6se", {"konto-erl\u00F6se", "Konto Erl\u00F6se", true}},
        {"Erl\u00F6se 19 % USt", {"erl\u00F6se-19-ust", "Erl\u00F6se 19 % USt", true}},
        {"Sales (net)", {"sales-net", "Sales (net)", true}},
        {"(1000)", {"1000", "(1000)", true}},
        {"8400", {"8400", "8400", true}},
        {"8400 -", {"8400", "8400 -", true}},
        {"411000-Clients", {"411000-clients", "411000-Clients", true}},
        {"12/03/2024 Sale", {"12-03-2024-sale", "12/03/2024 Sale", true}},
        {"2024-03-12 Sale", {"2024-03-12-sale", "2024-03-12 Sale", true}},
        {"1.3.24 Sale", {"1-3-24-sale", "1.3.24 Sale", true}},
        {"Rent (01.03.2024)", {"rent-01-03-2024", "Rent", true}},
        {"4000..1 Sales", {"4000-1-sales", "4000..1 Sales", true}},
        {"A100 Sales", {"a100-sales", "A100 Sales", true}},
    };
    for (const auto& c : cases) {
        const std::optional<AccountSection> section = section_of_heading(c.heading);
        ASSERT_TRUE(section.has_value()) << c.heading;
        EXPECT_EQ(section->code, c.section.code) << c.heading;
        EXPECT_EQ(section->name, c.section.name) << c.heading;
        EXPECT_EQ(section->code_synthesised, c.section.synthesised) << c.heading;
    }
}

// A heading's name stops where the period it covers begins, as a title's does, whatever else the
// heading gives; a synthesised code keeps the heading's runs, and a number that is no date stays.
TEST(AccountSections, HeadingNamesStopBeforeThePeriod) {
    const struct {
        const char* heading;
        const char* code;
        const char* name;
    } cases[] = {
        {"1100 Sundry Debtors for the period 01-03-2024 to 28-02-2025", "1100", "Sundry Debtors"},
        {"1100 Sundry Debtors for FY2025", "1100", "Sundry Debtors"},
        {"1100 Sundry Debtors for the year ended 28 February 2025", "1100", "Sundry Debtors"},
        {"1100 Sundry Debtors (01-03-2024 to 28-02-2025)", "1100", "Sundry Debtors"},
        {"1100 Sundry Debtors from 01/03/2024 to 28/02/2025", "1100", "Sundry Debtors"},
        {"1100 : Sundry Debtors for FY2025", "1100", "Sundry Debtors"},
        {"N/C: 1100  Name: Sundry Debtors 2024/25", "1100", "Sundry Debtors"},
        {"1100/000 Sundry Debtors - March 2025", "1100/000", "Sundry Debtors"},
        {"Sundry Debtors for the period 01-03-2024 to 28-02-2025",
         "sundry-debtors-for-the-period-01-03-2024-to-28-02-2025", "Sundry Debtors"},
        // No period follows: the name stands as printed.
        {"3100 Profit for the year", "3100", "Profit for the year"},
        {"8400 Erl\u00F6se 19 % USt", "8400", "Erl\u00F6se 19 % USt"},
        {"2024", "2024", "2024"},
    };
    for (const auto& c : cases) {
        const std::optional<AccountSection> section = section_of_heading(c.heading);
        ASSERT_TRUE(section.has_value()) << c.heading;
        EXPECT_EQ(section->code, c.code) << c.heading;
        EXPECT_EQ(section->name, c.name) << c.heading;
    }
}

// A sheet of one account names it above its rows: in a title that introduces the code with the
// account's word or the card it is printed on, or in the sheet's own name. The name stops where the
// period the title covers begins; a range of accounts, or a year alone, names none.
TEST(SheetAccounts, TitlesAndSheetNamesThatNameAnAccount) {
    struct Named {
        const char* code;
        const char* name;
    };
    const struct {
        const char* text;
        std::optional<Named> title;
        std::optional<Named> sheet_name;
    } cases[] = {
        {"Account card 51 Cash at bank for 2024", Named{"51", "Cash at bank"}, Named{"51", "Cash at bank"}},
        {"Card 51", Named{"51", "51"}, Named{"51", "51"}},
        {"Mayor auxiliar de la cuenta 1101-01 Caja general, del 01/03/2024 al 31/03/2024",
         Named{"1101-01", "Caja general"}, Named{"1101-01", "Caja general"}},
        {"Account 5711 Bank of Kigali USD - March 2024", Named{"5711", "Bank of Kigali USD"},
         Named{"5711", "Bank of Kigali USD"}},
        {"\u041A\u0430\u0440\u0442\u043E\u0447\u043A\u0430 \u0441\u0447\u0435\u0442\u0430 51 \u0437\u0430 2024 \u0433.",
         Named{"51", "51"}, Named{"51", "51"}},
        {"Kontoblatt 1200 Bank", Named{"1200", "Bank"}, Named{"1200", "Bank"}},
        // The name stops where the period the title covers begins, however the year is named.
        {"Account 1100 Trade debtors for FY2025", Named{"1100", "Trade debtors"}, Named{"1100", "Trade debtors"}},
        {"Account 1100 Trade debtors FY 2024/25", Named{"1100", "Trade debtors"}, Named{"1100", "Trade debtors"}},
        {"Account 1100 Trade debtors for the year ended 31 March 2025", Named{"1100", "Trade debtors"},
         Named{"1100", "Trade debtors"}},
        {"Kontoblatt 1200 Bank Gesch\u00E4ftsjahr 2024", Named{"1200", "Bank"}, Named{"1200", "Bank"}},
        {"\u041A\u0430\u0440\u0442\u043E\u0447\u043A\u0430 \u0441\u0447\u0435\u0442\u0430 62 "
         "\u041F\u043E\u043A\u0443\u043F\u0430\u0442\u0435\u043B\u0438 \u0437\u0430 2024 \u0433\u043E\u0434",
         Named{"62", "\u041F\u043E\u043A\u0443\u043F\u0430\u0442\u0435\u043B\u0438"},
         Named{"62", "\u041F\u043E\u043A\u0443\u043F\u0430\u0442\u0435\u043B\u0438"}},
        // Words that lead into a period stay in a name no period follows; a month alone is a period.
        {"Account 3100 Profit for the year", Named{"3100", "Profit for the year"},
         Named{"3100", "Profit for the year"}},
        {"Account 1200 Cash at bank for March", Named{"1200", "Cash at bank"}, Named{"1200", "Cash at bank"}},
        // A word that merely begins like a year's name stays in the name.
        {"Account 1300 Fyfe Ltd", Named{"1300", "Fyfe Ltd"}, Named{"1300", "Fyfe Ltd"}},
        {"Cta 1101", Named{"1101", "1101"}, Named{"1101", "1101"}},
        {"\u0D9C\u0DD2\u0DAB\u0DD4\u0DB8 1010 \u0DB8\u0DD4\u0DAF\u0DBD\u0DCA",
         Named{"1010", "\u0DB8\u0DD4\u0DAF\u0DBD\u0DCA"}, Named{"1010", "\u0DB8\u0DD4\u0DAF\u0DBD\u0DCA"}},
        // Only a sheet's name may give its account by the code and name alone, or the code alone.
        {"1101 Caja", std::nullopt, Named{"1101", "Caja"}},
        {"51", std::nullopt, Named{"51", "51"}},
        // No account: a report's title, a range of accounts, a date, a default sheet name, a balance.
        {"General Ledger 2024", std::nullopt, std::nullopt},
        {"Account 1000 to 9999", std::nullopt, std::nullopt},
        {"Account Transactions", std::nullopt, std::nullopt},
        {"15/03/2024", std::nullopt, std::nullopt},
        {"Sheet1", std::nullopt, std::nullopt},
        {"Opening balance 51", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto check = [&](const std::optional<AccountSection>& got, const std::optional<Named>& want,
                               const char* as) {
            ASSERT_EQ(got.has_value(), want.has_value()) << c.text << " as " << as;
            if (!got) return;
            EXPECT_EQ(got->code, want->code) << c.text << " as " << as;
            EXPECT_EQ(got->name, want->name) << c.text << " as " << as;
            EXPECT_FALSE(got->code_synthesised) << c.text;
        };
        check(account_named_in_title(c.text), c.title, "title");
        check(account_named_in_sheet_name(c.text), c.sheet_name, "sheet name");
    }
}

// The account the rows beneath the header take: the one the title and the sheet's name agree on,
// the only one given, or the auditor's choice where they name two; a year alone is no account.
TEST(SheetAccounts, TheTitleAndTheSheetNameSettleOrAreChosen) {
    const struct {
        const char* name;
        std::vector<std::string> rows;  // one text a row; the header is the row `header` (0-based)
        std::size_t header;
        const char* sheet_name;
        const char* named;  // the account the sheet settles on, "" for none
        const char* title;  // chosen by the title
        const char* sheet;  // chosen by the sheet's name
    } cases[] = {
        {"both agree", {"Sample Ltd", "Account card 51 Cash", "Date"}, 2, "Card 51", "51", "51", "51"},
        {"title only", {"Account 51 Cash", "Date"}, 1, "Hoja1", "51", "51", "51"},
        {"sheet name only", {"Ledger", "Date"}, 1, "1010 Cash", "1010", "1010", "1010"},
        {"two accounts", {"Account 5711 Bank", "Date"}, 1, "5710 BK", "", "5711", "5710"},
        {"a year alone", {"Ledger", "Date"}, 1, "GL 2024", "", "", ""},
        {"nothing", {"Ledger", "Date"}, 1, "Sheet1", "", "", ""},
        {"a text below the header is no title", {"Date", "Account 51 Cash"}, 0, "Sheet1", "", "", ""},
    };
    for (const auto& c : cases) {
        quarrow::testing::WorksheetBuilder b(c.sheet_name);
        for (const std::string& text : c.rows) b.row({text});
        const LoadedWorksheet sheet = b.build();
        const SheetAccount named = sheet_account(sheet.rows, c.header, sheet.sheet_name);
        const auto code = [&](SheetAccountSource source) {
            const auto account = account_of_sheet(named, source);
            return account ? account->code : std::string();
        };
        EXPECT_EQ(code(SheetAccountSource::named), c.named) << c.name;
        EXPECT_EQ(code(SheetAccountSource::title), c.title) << c.name;
        EXPECT_EQ(code(SheetAccountSource::sheet_name), c.sheet) << c.name;
        if (named.title) {
            EXPECT_EQ(named.title->header_row_number, c.header) << c.name;  // the title's own row
        }
        if (named.name) {
            EXPECT_EQ(named.name->header_row_number, 0u) << c.name;
        }
    }
}

// The column a table starts in: column A unless it holds no letter or digit from the header down.
TEST(SheetAccounts, AColumnOfMarksIsNoTableColumn) {
    const auto first = [](const std::vector<std::vector<std::string>>& texts) {
        quarrow::testing::WorksheetBuilder b;
        for (const auto& t : texts) b.row(t);
        return first_text_column(b.build().rows);
    };
    EXPECT_EQ(first({{"", "Date"}, {"", "4000 Sales"}, {"*", "", "Total 4000"}}), 1u);
    EXPECT_EQ(first({{"", "Date"}, {"**", "x"}, {"\u2022", "y"}}), 1u);
    EXPECT_EQ(first({{"", "Date"}, {"*", "x"}, {"1", "y"}}), 0u);
    EXPECT_EQ(first({{"No.", "Date"}, {"*", "x"}}), 0u);
    EXPECT_EQ(first({{"", "", "Date"}, {"", "4000 Sales"}}), 1u);
}

}  // namespace
}  // namespace quarrow::import
