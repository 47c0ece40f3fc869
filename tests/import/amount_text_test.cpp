#include "import/amount_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quarrow::import {
namespace {

using E = AmountTextError::Kind;

// The own text of the decimal (scale kept), or the failure.
using Expected = std::variant<std::string, AmountTextError::Kind>;

struct Case {
    std::string text;
    Expected expected;
    char32_t decimal = U'.';
    std::optional<char32_t> thousands = U',';
    std::set<std::string> tokens = {};
};

std::string describe(const Expected& e) {
    if (const auto* s = std::get_if<std::string>(&e)) return *s;
    switch (std::get<AmountTextError::Kind>(e)) {
        case E::invalid_amount:
            return "invalid_amount";
        case E::ambiguous_amount_format:
            return "ambiguous_amount_format";
        case E::unconfirmed_currency_token:
            return "unconfirmed_currency_token";
    }
    return "?";
}

void check(const Case& c) {
    const auto got = parse_amount(c.text, c.decimal, c.thousands, c.tokens);
    const Expected actual = got ? Expected(got->to_string()) : Expected(got.error().kind);
    EXPECT_EQ(describe(actual), describe(c.expected)) << "text '" << c.text << "'";
    // A failure quotes the text as it was given, untrimmed.
    if (!got) {
        EXPECT_EQ(got.error().detail, c.text);
    }
}

TEST(ParseAmount, PointDecimalCommaThousands) {
    const Case cases[] = {
        {"1,234.56", "1234.56"},
        {"1234.56", "1234.56"},
        {"  -1,234.50 ", "-1234.50"},
        {"0", "0"},
        {"007", "7"},
        {"1,234,567", "1234567"},
        {"+5", "5"},
        {"(1,234.56)", "-1234.56"},
        {"1,234.56-", "-1234.56"},
        {"-1,234.56", "-1234.56"},
        {"( 12 )", "-12"},
        {"12 -", "-12"},
        {"(0)", "0"},
        {"-0.00", "0.00"},
        {"(-5)", E::invalid_amount},
        {"(5-)", E::invalid_amount},
        {"--5", E::invalid_amount},
        {"-5-", E::invalid_amount},
        {"-", "0"},
        {"\u2013", "0"},
        {"\u2014", "0"},
        {" - ", "0"},
        {"", E::invalid_amount},
        {"   ", E::invalid_amount},
        {"()", E::invalid_amount},
        {"(5", E::invalid_amount},
        {"5)", E::invalid_amount},
        {"(", E::invalid_amount},
        {")", E::invalid_amount},
        {"1,23", E::ambiguous_amount_format},
        {"1234,567", E::ambiguous_amount_format},
        {",123", E::ambiguous_amount_format},
        {"1,,234", E::ambiguous_amount_format},
        {"1.2.3", E::ambiguous_amount_format},
        {"1.23,4", E::ambiguous_amount_format},
        {"5.", E::invalid_amount},
        {".5", E::invalid_amount},
        {"$100", E::unconfirmed_currency_token},
        {"1 234", E::ambiguous_amount_format},
        // A letter with digits on both sides is a mistyped number, not a token.
        {"1e3", E::invalid_amount},
        {"+-5", "-5"},
        // A letter glued to the digits is a number mistyped ("647O" for 6470); a three-letter code
        // or a side mark glued to them is still a token, a form of its own that may be confirmed.
        {"12a", E::invalid_amount},
        {"647O", E::invalid_amount},
        {"8,439.5O", E::invalid_amount},
        {"250USD", E::unconfirmed_currency_token},
        {"250.00Dr", E::unconfirmed_currency_token},
        // A leading apostrophe marks a cell as text; the amount reads as written after it.
        {"'2,952.46", "2952.46"},
        {"'-5.00", "-5.00"},
        // Digits other than 0-9 are no currency: the amount does not read.
        {"\u0661\u0662\u0663.\u0664\u0665", E::invalid_amount},
        // Checks run in order: the separator in the fraction is found before the bad group.
        {"1,23.4,5", E::ambiguous_amount_format},
        // The fraction is looked at before the groups.
        {"1,23.", E::invalid_amount},
        // Lakh and crore grouping: pairs before the last three digits, which no decimal comma
        // could have written; the groups must still be whole.
        {"6,53,538.33", "653538.33"},
        {"1,23,45,678", "12345678"},
        {"-12,34,567.00", "-1234567.00"},
        {"(1,00,000)", "-100000"},
        {"12,34,56", E::ambiguous_amount_format},
        {"1,2,345", E::ambiguous_amount_format},
        {"123,45,678", E::ambiguous_amount_format},
        {"1,23,4567", E::ambiguous_amount_format},
        {"1,234,56,789", E::ambiguous_amount_format},
    };
    for (const Case& c : cases) check(c);
}

TEST(ParseAmount, CurrencyTokens) {
    const std::set<std::string> dollar = {"$"};
    const std::set<std::string> rand = {"R", "ZAR"};
    const Case cases[] = {
        {"$100", "100", U'.', U',', dollar},
        {"100 $", "100", U'.', U',', dollar},
        {"$ 100", "100", U'.', U',', dollar},
        {"-$100", "-100", U'.', U',', dollar},
        {"$-100", "-100", U'.', U',', dollar},
        {"($100)", "-100", U'.', U',', dollar},
        {"-$-100", E::invalid_amount, U'.', U',', dollar},
        {"$", E::unconfirmed_currency_token, U'.', U',', dollar},
        {"$$100", E::unconfirmed_currency_token, U'.', U',', dollar},
        {"$100$", E::unconfirmed_currency_token, U'.', U',', dollar},
        {"ZAR 1,000.00", "1000.00", U'.', U',', rand},
        {"r1,000", "1000", U'.', U',', rand},
        {"zar1", "1", U'.', U',', rand},
        {"R-100", "-100", U'.', U',', rand},
        {"-R100", "-100", U'.', U',', rand},
        {"100-ZAR", E::unconfirmed_currency_token, U'.', U',', rand},
        {"100 ZAR", "100", U'.', U',', rand},
        {"R.5", E::invalid_amount, U'.', U',', rand},
        // After a prefix token the number may start with a separator; a suffix needs a digit before it.
        {"1.R", E::unconfirmed_currency_token, U'.', U',', rand},
        // Tokens are trimmed; blank tokens are no tokens.
        {"EUR 5", "5", U'.', U',', {" EUR ", "  "}},
        {"€5", "5", U'.', U',', {"€"}},
        {"5 €", "5", U'.', U',', {"€"}},
        // Full lower-casing: the token matches its capital form.
        {"ÄÖ 5", "5", U'.', U',', {"äö"}},
        {"äö 5", "5", U'.', U',', {"ÄÖ"}},
    };
    for (const Case& c : cases) check(c);
}

// Lower-casing can change a text's byte length. A token is cut only where the cut-away text
// itself matches the token, on a character boundary.
TEST(ParseAmount, TokenCutNeverSplitsACharacter) {
    // KELVIN SIGN lower-cases to ASCII "k": the text "k100" begins with the lowered token, but the
    // token's three bytes would cut "k10" away.
    const std::set<std::string> kelvin = {"\u212A"};
    check({"k100", E::unconfirmed_currency_token, U'.', U',', kelvin});
    check({"\u212A100", "100", U'.', U',', kelvin});
    check({"100\u212A", "100", U'.', U',', kelvin});
    // Token "k": the text "\u212A100" lowers to "k100", but one byte cut from it would split the
    // Kelvin sign.
    check({"\u212A100", E::unconfirmed_currency_token, U'.', U',', {"k"}});
    // Dotted capital I lowers to two characters ("i" and a combining dot, three bytes).
    check({"\u0130 7", E::unconfirmed_currency_token, U'.', U',', {"i"}});
    check({"\u0130 7", "7", U'.', U',', {"\u0130"}});
    // Its lower-case form is found in "i" + combining dot, but two bytes cut from that text would
    // split the combining dot.
    check({"i\u0307 7", E::unconfirmed_currency_token, U'.', U',', {"\u0130"}});
}

TEST(ParseAmount, LongerTokenIsTriedFirst) {
    // "R" alone would leave "-5"; the longer "R-" is tried first and leaves "5".
    check({"R-5", "5", U'.', U',', {"R", "R-"}});
    // Equal lengths keep the set's order: "AB" before "BA"; only one matches here anyway.
    check({"BA5", "5", U'.', U',', {"AB", "BA"}});
}

TEST(ParseAmount, CommaDecimal) {
    const Case cases[] = {
        {"1.234.567,89", "1234567.89", U',', U'.'},
        {"1.234", "1234", U',', U'.'},
        {"1234.567,89", E::ambiguous_amount_format, U',', U'.'},
        {"6.53.538,33", E::ambiguous_amount_format, U',', U'.'},
        {"1 234,50", E::ambiguous_amount_format, U',', std::nullopt},
        {"1.234,50", E::ambiguous_amount_format, U',', std::nullopt},
        {"0,5", "0.5", U',', std::nullopt},
        {"1234", "1234", U',', std::nullopt},
        {",5", E::invalid_amount, U',', std::nullopt},
    };
    for (const Case& c : cases) check(c);
}

TEST(ParseAmount, WhiteSpaceThousands) {
    const Case cases[] = {
        {"1 234 567.89", "1234567.89", U'.', U' '},       {"1\u00A0234\u00A0567.89", "1234567.89", U'.', U' '},
        {"1 23", E::ambiguous_amount_format, U'.', U' '}, {"1234.5", "1234.5", U'.', U'\u202F'},
        {"1\u202F234.5", "1234.5", U'.', U'\u202F'},      {"1\u202F23.5", E::ambiguous_amount_format, U'.', U'\u202F'},
        {"1\u00A0234", "1234", U'.', U'\u00A0'},          {"1234", "1234", U'.', U'\u00A0'},
        {"1'234'567.5", "1234567.5", U'.', U'\''},
    };
    for (const Case& c : cases) check(c);
}

// A South African ledger groups with whichever space its system writes; any of the three spaces as
// the separator reads all three, and never another white space.
TEST(ParseAmount, TheThreeSpacesGroupAlike) {
    const Case cases[] = {
        {"23 758,02", "23758.02", U',', U' '},
        {"23\u00A0758,02", "23758.02", U',', U' '},
        {"23\u202F758,02", "23758.02", U',', U' '},
        {"1 234\u00A0567\u202F890,5", "1234567890.5", U',', U'\u202F'},
        {"(1\u202F000,00)", "-1000.00", U',', U'\u00A0'},
        {"R 23\u202F758,02", "23758.02", U',', U' ', {"R"}},
        {"23\u2009758,02", E::unconfirmed_currency_token, U',', U' '},
        {"23\u202F75,02", E::ambiguous_amount_format, U',', U' '},
    };
    for (const Case& c : cases) check(c);
}

// A Swiss ledger groups with the typewriter or the typographic apostrophe; either as the separator
// reads both, and the typographic one, a character between digits, reads under no other convention.
TEST(ParseAmount, TheTwoApostrophesGroupAlike) {
    const Case cases[] = {
        {"1'254.18", "1254.18", U'.', U'\''},
        {"1\u2019254.18", "1254.18", U'.', U'\''},
        {"1\u2019254'000.5", "1254000.5", U'.', U'\u2019'},
        {"(CHF 12\u2019000.00)", "-12000.00", U'.', U'\'', {"CHF"}},
        {"1'254,18", "1254.18", U',', U'\u2019'},
        {"1\u201925.18", E::ambiguous_amount_format, U'.', U'\''},
        {"1\u2018254.18", E::invalid_amount, U'.', U'\''},
        {"1\u2019254.18", E::invalid_amount, U'.', U','},
    };
    for (const Case& c : cases) check(c);
}

// A minus typeset as the minus sign, a figure or en dash, or the small or full-width hyphen-minus
// is a minus, wherever the hyphen-minus may stand; a hyphen proper and the em dash are not.
TEST(ParseAmount, TheTypographicMinusFormsAreAMinus) {
    const Case cases[] = {
        {"\u22128,541.76", "-8541.76"},
        {"\u2212 8,541.76", "-8541.76"},
        {"8,541.76\u2212", "-8541.76"},
        {"\u20128,541.76", "-8541.76"},
        {"\u20138,541.76", "-8541.76"},
        {"\uFE638,541.76", "-8541.76"},
        {"\uFF0D8,541.76", "-8541.76"},
        {"\u22128.541,76", "-8541.76", U',', U'.'},
        {"\u2212\u00A08\u00A0541,76", "-8541.76", U',', U'\u00A0'},
        {"\u2212GH\u20B5 12.00", "-12.00", U'.', U',', {"GH\u20B5"}},
        {"GH\u20B5\u221212.00", "-12.00", U'.', U',', {"GH\u20B5"}},
        {"\u2212", "0"},
        // One minus in all, and never between digits.
        {"\u2212-12.00", E::invalid_amount},
        {"(\u221212.00)", E::invalid_amount},
        {"12\u221215", E::invalid_amount},
        // Hyphens proper and the em dash stay what they are.
        {"\u201012.00", E::unconfirmed_currency_token},
        {"\u201112.00", E::unconfirmed_currency_token},
        {"\u201412.00", E::unconfirmed_currency_token},
    };
    for (const Case& c : cases) check(c);
    // A minus form is a sign, never the token that keeps a text from reading.
    const std::vector<std::pair<char32_t, std::optional<char32_t>>> both = {{U'.', U','}, {U',', U'.'}};
    EXPECT_EQ(amount_token_of("\u2212$5.00", both), "$");
    EXPECT_EQ(amount_token_of("5.00 $\u2212", both), "$");
}

// A text of digits and grouping or decimal marks that the convention lacks conflicts with the
// convention: it is never said to hold a currency token.
TEST(ParseAmount, AForeignGroupingConflictsWithTheConvention) {
    const Case cases[] = {
        {"23 758,02", E::ambiguous_amount_format, U',', U'.'},
        {"23\u00A0758,02", E::ambiguous_amount_format, U',', U'.'},
        {"23\u202F758,02", E::ambiguous_amount_format, U',', U'.'},
        {"23 758,02", E::ambiguous_amount_format, U'.', U','},
        {"1'234.50", E::ambiguous_amount_format, U'.', U','},
        {"1,234.50", E::ambiguous_amount_format, U'.', std::nullopt},
        {"R 23 758,02", E::ambiguous_amount_format, U',', U'.', {"R"}},
        // Any other character is still an unconfirmed token, a grouping mark beside it or not.
        {"USD 23 758,02", E::unconfirmed_currency_token, U',', U'.'},
        {"23 758,02 $", E::unconfirmed_currency_token, U',', U'.'},
    };
    for (const Case& c : cases) check(c);
    EXPECT_EQ(parse_amount("23 758,02", U',', U'.', std::set<std::string>{}).error().message(),
              "Amount '23 758,02' conflicts with the selected decimal/thousands convention.");
}

TEST(ParseAmount, BeyondTheDecimalTypeIsInvalid) {
    const std::string max = "79228162514264337593543950335";  // 2^96 - 1
    check({max, max});
    check({"79228162514264337593543950336", E::invalid_amount});
    check({"79,228,162,514,264,337,593,543,950,336", E::invalid_amount});
    check({"0." + std::string(28, '1'), "0." + std::string(28, '1')});
    // Never rounded: a 29th fractional digit refuses the amount, even a zero.
    check({"0." + std::string(28, '1') + "0", E::invalid_amount});
    check({"1." + std::string(40, '0'), E::invalid_amount});
    check({std::string(5000, '9'), E::invalid_amount});
    // Leading zeros cost nothing.
    check({std::string(100, '0') + "1.5", "1.5"});
}

TEST(AmountTextError, MessagesQuoteTheTextAsWritten) {
    EXPECT_EQ((AmountTextError{E::invalid_amount, " 5. "}).message(),
              "Amount ' 5. ' cannot be parsed exactly as a decimal.");
    EXPECT_EQ((AmountTextError{E::ambiguous_amount_format, "1,23"}).message(),
              "Amount '1,23' conflicts with the selected decimal/thousands convention.");
    EXPECT_EQ((AmountTextError{E::unconfirmed_currency_token, "5618.29 DR"}).message(),
              "Amount '5618.29 DR' carries a credit/debit mark inside the amount; the mark is read only from a "
              "column of its own or from separate debit and credit columns.");
    EXPECT_EQ((AmountTextError{E::invalid_amount, "\u0661\u0662"}).message(),
              "Amount '\u0661\u0662' is written in digits other than 0-9, which are not read; re-export the ledger "
              "with the digits 0-9.");
    EXPECT_EQ((AmountTextError{E::unconfirmed_currency_token, "$5"}).message(),
              "Amount '$5' contains a currency token or symbol that was not explicitly confirmed.");
    EXPECT_EQ(parse_amount(" 5. ", U'.', U',', std::set<std::string>{}).error(),
              (AmountTextError{E::invalid_amount, " 5. "}));
}

TEST(ParseAmount, PreparedTokensMatchTheSetForm) {
    const std::set<std::string> set = {"R", "ZAR", " $ "};
    const CurrencyTokens prepared(set);
    ASSERT_EQ(prepared.candidates().size(), 3u);
    EXPECT_EQ(prepared.candidates()[0].token, "ZAR");
    EXPECT_EQ(prepared.candidates()[1].token, "$");  // " $ " sorts first in the set, trimmed here
    EXPECT_EQ(prepared.candidates()[2].token, "R");
    for (const char* text : {"ZAR 5", "$5", "r 5", "5"}) {
        EXPECT_EQ(parse_amount(text, U'.', U',', prepared), parse_amount(text, U'.', U',', set)) << text;
    }
}

// A letter among the digits makes the text no number; a letter before or after them stays a token,
// whatever grouping or decimal mark stands beside it.
TEST(ParseAmount, LettersAmongTheDigitsAreNoToken) {
    const Case cases[] = {
        {"12 3x4,00", E::invalid_amount, U',', U'.'},
        {"12 3x4,00", E::invalid_amount, U'.', U','},
        {"1O0.00", E::invalid_amount},
        {"(1,2$4.00)", E::invalid_amount},
        {"100.00 DR", E::unconfirmed_currency_token},
        {"DR 100.00", E::unconfirmed_currency_token},
        {"1.234,50 z\u0142", E::unconfirmed_currency_token, U',', U'.'},
    };
    for (const Case& c : cases) check(c);
}

// A currency's short form closed by a full stop ("Rs.", "Tk.", "Bs.") reads as any other token: the
// stop is the form's own, before or after the number, under either convention. Confirmed without
// its stop, the token takes the stop only where a space follows it, since ".5" might be a fraction.
TEST(ParseAmount, ShortFormsClosedByAStop) {
    const std::set<std::string> rupee = {"Rs."};
    const Case cases[] = {
        {"Rs. 1,234.56", "1234.56", U'.', U',', rupee},
        {"Rs.500", "500", U'.', U',', rupee},
        {"rs. -1,234.56", "-1234.56", U'.', U',', rupee},
        {"(Rs. 1,234.56)", "-1234.56", U'.', U',', rupee},
        {"1,234.56 Rs.", "1234.56", U'.', U',', rupee},
        {"Tk. 1,23,456.00", "123456.00", U'.', U',', {"Tk."}},
        {"Bs. 1.234,56", "1234.56", U',', U'.', {"Bs."}},
        {"1.234,56 Bs.", "1234.56", U',', U'.', {"Bs."}},
        {"Rs. 1,234.56", "1234.56", U'.', U',', {"Rs"}},
        {"Rs.500", E::invalid_amount, U'.', U',', {"Rs"}},
        {"R.50", E::invalid_amount, U'.', U',', {"R"}},
        {"Rs. 1,234.56", E::unconfirmed_currency_token, U'.', U',', {"R", "ZAR"}},
    };
    for (const Case& c : cases) check(c);
}

// The Iraqi dinar's sign holds a stop between its letters ("1,234,000 د.ع"): the stop is the sign's,
// so it is named, confirmed and cut like any other token, before or after the number.
TEST(ParseAmount, SignsWithAStopBetweenLetters) {
    const std::set<std::string> dinar = {"د.ع"};
    const Case cases[] = {
        {"1,234,000 د.ع", "1234000", U'.', U',', dinar},
        {"د.ع 1,234,000", "1234000", U'.', U',', dinar},
        {"-250,500 د.ع", "-250500", U'.', U',', dinar},
        {"1,234,000 د.ع", E::unconfirmed_currency_token, U'.', U',', {"R", "ZAR"}},
    };
    for (const Case& c : cases) check(c);
}

// A side written in brackets after the number ("4,11,222.41 (Dr)") is a mark inside the amount,
// named as one with its remedy, never a number that merely fails to parse.
TEST(AmountTextError, ASideInBracketsIsNamedAsAMark) {
    for (const std::string text : {"4,11,222.41 (Dr)", "4,11,222.41 (Cr)", "1,250.00 (DR)"}) {
        const auto got = parse_amount(text, U'.', U',', std::set<std::string>{});
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().kind, E::unconfirmed_currency_token) << text;
        EXPECT_EQ(got.error().message(), "Amount '" + text +
                                             "' carries a credit/debit mark inside the amount; the mark is read only "
                                             "from a column of its own or from separate debit and credit columns.");
    }
    // Brackets around the whole amount are still its minus.
    EXPECT_EQ(parse_amount("(1,250.00)", U'.', U',', std::set<std::string>{})->to_string(), "-1250.00");
}

TEST(OverlapsNumericSyntax, AStopClosingAShortFormIsTheForms) {
    struct OverlapCase {
        std::string token;
        bool overlaps;
        char32_t decimal = U'.';
        std::optional<char32_t> thousands = U',';
    };
    const OverlapCase cases[] = {
        {"Rs.", false}, {"Tk.", false}, {" QR. ", false}, {"Bs.", false, U',', U'.'},
        {"रु.", false},  {"R", false},   {".", true},      {"1.", true},
        {"$.", true},   {"Rs..", true}, {"R.s", true},    {"Rs ", false},
        {"د.ع", false}, {".ع", true},   {"د.", false},    {"د. ع", true},
        {"R s", true},  {"", true},     {"R,", true},     {"KD", false},
    };
    for (const OverlapCase& c : cases) {
        EXPECT_EQ(overlaps_numeric_syntax(c.token, c.decimal, c.thousands), c.overlaps) << "token '" << c.token << "'";
    }
}

// Digits of another script are named as such, never as a currency.
TEST(AmountTextError, DigitsOfOtherScriptsAreNamedAsDigits) {
    // Burmese "၁၂၃.၄၅" and Khmer "១២៣.៤៥", with a plain point.
    for (const std::string text : {"၁၂၃.၄၅", "១២៣.៤៥", "၀", "៩", "K ၁,၂၃၄"}) {
        const auto got = parse_amount(text, U'.', U',', std::set<std::string>{});
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().kind, E::invalid_amount) << text;
        EXPECT_EQ(got.error().message(), "Amount '" + text +
                                             "' is written in digits other than 0-9, which are not read; re-export "
                                             "the ledger with the digits 0-9.");
        EXPECT_EQ(amount_token_of(text, std::vector<std::pair<char32_t, std::optional<char32_t>>>{{U'.', U','}}),
                  std::nullopt)
            << text;
    }
}

TEST(AmountTokenOf, NamesTheTokenThatWouldLetTheTextRead) {
    using Conventions = std::vector<std::pair<char32_t, std::optional<char32_t>>>;
    const Conventions both = {{U'.', U','}, {U',', U'.'}};
    const Conventions point_only = {{U'.', U','}};
    struct TokenCase {
        std::string text;
        std::optional<std::string> token;
        Conventions conventions;
    };
    const TokenCase cases[] = {
        {"$250.00", "$", both},
        {"(USD 1,250.00)", "USD", both},
        {"-$ 5", "$", both},
        {"\u20AC\u00A01.234,50", "\u20AC", both},
        {"250,00 z\u0142", "z\u0142", both},
        {"250.00 DR", "DR", both},
        {"Rs. 1,234.56", "Rs.", both},
        {"Rs.500", "Rs.", both},
        {"Tk. 1,23,456.00", "Tk.", both},
        {"1.234,56 Bs.", "Bs.", both},
        {"QR.1,234.50", "QR.", both},
        {"250.00CR", "CR", both},
        {"1,234,000 د.ع", "د.ع", both},
        {"د.ع 1,234,000", "د.ع", both},
        {"4,11,222.41 (Dr)", "Dr", both},
        {"4,11,222.41 (cr)", "cr", both},
        {"CHF 1'000.00", std::nullopt, both},  // the apostrophe groups under no convention given
        // The token alone must be what keeps the text from reading.
        {"\u20AC 1.234,50", std::nullopt, point_only},
        {"n/a", std::nullopt, both},
        {"12 3x4,00", std::nullopt, both},
        {"US $ 5", std::nullopt, both},
        {"$100$", std::nullopt, both},
        {"250.00", std::nullopt, both},
        {"", std::nullopt, both},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(amount_token_of(c.text, c.conventions), c.token) << "text '" << c.text << "'";
    }
}

}  // namespace
}  // namespace quarrow::import
