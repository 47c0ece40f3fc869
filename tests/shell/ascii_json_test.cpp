#include "shell/ascii_json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quarrow::shell {
namespace {

struct Case {
    const char* name;
    std::string json;
    std::string expected;
};

class EscapeBeyondAscii : public ::testing::TestWithParam<Case> {};

TEST_P(EscapeBeyondAscii, WritesEachWideCharacterAsItsEscape) {
    const auto escaped = escape_beyond_ascii(GetParam().json);
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(*escaped, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeBeyondAscii,
    ::testing::Values(Case{"Dash", "{\"runId\":\"RUN-1 \xE2\x80\x94 Debits\"}", "{\"runId\":\"RUN-1 \\u2014 Debits\"}"},
                      Case{"TwoAndThreeBytes",
                           "\"ab\xC5\xBE\xE2\x82\xAC"
                           "c\"",
                           "\"ab\\u017e\\u20acc\""},
                      Case{"Latin1", "\"caf\xC3\xA9\"", "\"caf\\u00e9\""},
                      Case{"BeyondTheBasicPlane", "\"\xF0\x9F\x98\x80\"", "\"\\ud83d\\ude00\""},
                      Case{"LastOfEachLength", "\"\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"",
                           "\"\\u0080\\u07ff\\uffff\\udbff\\udfff\""},
                      // Past the first eight-byte word, and at the very end.
                      Case{"LateAndLast", std::string(20, 'x') + "\xC3\xA9", std::string(20, 'x') + "\\u00e9"},
                      Case{"LoneContinuation", "\"a\x80z\"", "\"a\\ufffdz\""},
                      Case{"CutShort", "\"a\xE2\x80", "\"a\\ufffd\\ufffd"},
                      Case{"Overlong", "\"\xC0\xAF\"", "\"\\ufffd\\ufffd\""},
                      Case{"Surrogate", "\"\xED\xA0\x80\"", "\"\\ufffd\\ufffd\\ufffd\""},
                      Case{"PastTheLastPoint", "\"\xF4\x90\x80\x80\"", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(EscapeBeyondAsciiPlain, LeavesAsciiAlone) {
    EXPECT_FALSE(escape_beyond_ascii("").has_value());
    // An escape already in the text is itself plain ASCII, so it is not escaped a second time.
    EXPECT_FALSE(escape_beyond_ascii("{\"a\":\"\\u2014 already escaped\",\"b\":[1,2]}").has_value());
    EXPECT_FALSE(escape_beyond_ascii(std::string(1000, '\x7f')).has_value());
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int n = 0; n < times; ++n) out += text;
    return out;
}

TEST(EscapingPays, WhileWideCharactersAreFewerThanAQuarterOfTheAscii) {
    const std::string dash = "\xE2\x80\x94";  // one wide character of three bytes
    const struct {
        std::string text;
        bool pays;
    } cases[] = {
        {"", false},
        {std::string(100, 'x'), false},  // nothing to escape
        {std::string(100, 'x') + dash, true},
        {std::string(4, 'x') + dash, false},  // 4 ASCII: the escape costs as much as it saves
        {std::string(5, 'x') + dash, true},
        {"\"" + repeated("\xCE\xB1", 20) + "\"", false},  // mostly wide, as a ledger in Greek
    };
    // With one dash, 4 ASCII make 4 + 6 = 10 bytes escaped, as many as five characters at two
    // bytes each; a fifth makes 11 against 12, and escaping pays.
    for (const auto& [text, pays] : cases) EXPECT_EQ(escaping_pays(text), pays) << text;
}

}  // namespace
}  // namespace quarrow::shell
