/*
 * Checks UTF-8 encoding and decoding, character properties, trimming and lower-casing, first on
 * hand-picked cases and then against the Unicode data files where these are installed. The
 * hand-picked tables sit on the borders: where the sequence length changes, how much an ill-formed
 * sequence consumes, where a sigma ends a word. The last test parses the data files into flags and
 * mappings by code point and compares them with the lookup functions. Its parser trims fields with
 * trim_white_space, so a fault in trimming can show up there too.
 */
#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/unicode_tables.h"
#include "support/case_names.h"

namespace quarrow::platform {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// ---- UTF-8 ----

TEST(Utf8, EncodesAndDecodesEveryLength) {
    // Most of these lie where the encoded length changes: U+07FF is the last of two bytes and
    // U+0800 the first of three, U+FFFF the last of three and U+10000 the first of four, with
    // U+0000 and U+10FFFF as the two ends.
    for (char32_t c : {U'\0', U'A', U'\u00E9', U'\u07FF', U'\u0800', U'\u20AC', U'\uFFFF', U'\U00010000', U'\U0001F600',
                       U'\U0010FFFF'}) {
        const std::string bytes = utf8(c);
        const Utf8Decoded d = decode_utf8(bytes, 0);
        EXPECT_TRUE(d.valid) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(d.scalar, c);
        EXPECT_EQ(d.length, bytes.size());
        const Utf8Decoded back = decode_utf8_before(bytes, bytes.size());
        EXPECT_TRUE(back.valid);
        EXPECT_EQ(back.scalar, c);
    }
    EXPECT_EQ(utf8(U'\u20AC'), "\xE2\x82\xAC");
}

// 0xD800 is the first surrogate and 0x110000 lies one past the last code point; neither has a
// UTF-8 form, so U+FFFD is written in their place.
TEST(Utf8, EncodingANonScalarGivesTheReplacementCharacter) {
    EXPECT_EQ(utf8(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8(0x110000), "\xEF\xBF\xBD");
}

struct InvalidCase {
    const char* name;
    std::string bytes;
    std::size_t consumed;  // the maximal ill-formed prefix
};

class Utf8Invalid : public ::testing::TestWithParam<InvalidCase> {};

// The length tells a decoding loop how far to move on, so it must not swallow a byte that could
// start the next character. The z appended below is no continuation byte, so the truncated
// sequences stay ill-formed inside a text too.
TEST_P(Utf8Invalid, IsReportedAndConsumesItsIllFormedPrefix) {
    const InvalidCase& c = GetParam();
    const Utf8Decoded d = decode_utf8(c.bytes, 0);
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.scalar, REPLACEMENT_CHARACTER);
    EXPECT_EQ(d.length, c.consumed);
    EXPECT_FALSE(is_valid_utf8(c.bytes));
    // The valid part ends where the ill-formed sequence starts, wherever it stands.
    EXPECT_EQ(valid_utf8_prefix("a\xC3\xA9" + c.bytes + "z"), "a\xC3\xA9");
}

// The consumed part is the longest start that a well-formed sequence could have, and one byte at
// least. After E0 the next byte must be A0 to BF, after ED 80 to 9F, after F0 90 to BF and after
// F4 80 to 8F, so in those cases the second byte already fails and 1 is consumed. E2 82 could
// still have become a character, so both bytes form one error. F0 9F followed by E2 stops at 2,
// leaving the euro sign to be decoded next.
INSTANTIATE_TEST_SUITE_P(
    Unicode, Utf8Invalid,
    ::testing::Values(InvalidCase{"lone_continuation", "\x80", 1}, InvalidCase{"c0_overlong", "\xC0\xAF", 1},
                      InvalidCase{"c1_overlong", "\xC1\xBF", 1}, InvalidCase{"e0_overlong", "\xE0\x80\xAF", 1},
                      InvalidCase{"f0_overlong", "\xF0\x8F\xBF\xBF", 1}, InvalidCase{"surrogate", "\xED\xA0\x80", 1},
                      InvalidCase{"above_max", "\xF4\x90\x80\x80", 1}, InvalidCase{"f5", "\xF5\x80\x80\x80", 1},
                      InvalidCase{"ff", "\xFF", 1}, InvalidCase{"truncated_two", "\xC3", 1},
                      InvalidCase{"truncated_three", "\xE2\x82", 2}, InvalidCase{"truncated_four", "\xF0\x9F\x98", 3},
                      InvalidCase{"broken_by_ascii",
                                  "\xE2\x82"
                                  "A",
                                  2},
                      InvalidCase{"broken_by_lead", "\xF0\x9F\xE2\x82\xAC", 2}),
    [](const ::testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

TEST(Utf8, NeverReadsPastTheEnd) {
    // The view ends inside a sequence whose remaining bytes sit in memory just after it.
    const std::string buffer = "\xE2\x82\xAC";
    // A decoder going by the lead byte E2 alone would read the third byte from the buffer and
    // report a valid euro sign.
    const std::string_view cut(buffer.data(), 2);
    const Utf8Decoded d = decode_utf8(cut, 0);
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.length, 2u);
    EXPECT_EQ(decode_utf8(cut, 2).length, 0u);
    EXPECT_FALSE(decode_utf8_before(cut, 2).valid);
}

TEST(Utf8, CountsAndPrefixes) {
    EXPECT_EQ(count_scalars(""), 0u);
    EXPECT_EQ(count_scalars("abc"), 3u);
    EXPECT_EQ(count_scalars("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(count_scalars("a\xFF\xE2\x82"
                            "b"),
              4u);  // two invalid sequences count once each
    // The limit counts scalars, not bytes: five for 2024-, one for the three-byte U+3000 and four
    // for 3-05 make ten, so T10 is cut off.
    EXPECT_EQ(utf8_prefix("2024-\xE3\x80\x80"
                          "3-05T10",
                          10),
              "2024-\xE3\x80\x80"
              "3-05");
    EXPECT_EQ(utf8_prefix("ab", 10), "ab");
    EXPECT_TRUE(is_valid_utf8("a\xC3\xA9\xF4\x8F\xBF\xBF"));
    EXPECT_EQ(valid_utf8_prefix("a\xC3\xA9\xF4\x8F\xBF\xBF"), "a\xC3\xA9\xF4\x8F\xBF\xBF");
    EXPECT_EQ(valid_utf8_prefix(""), "");
}

// ---- Properties ----

struct PropertyCase {
    char32_t c;
    bool white_space, alphabetic, numeric;
};

class Properties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(Properties, MatchTheUnicodeData) {
    const PropertyCase& p = GetParam();
    EXPECT_EQ(is_white_space(p.c), p.white_space) << std::hex << static_cast<unsigned>(p.c);
    EXPECT_EQ(is_alphabetic(p.c), p.alphabetic) << std::hex << static_cast<unsigned>(p.c);
    EXPECT_EQ(is_numeric(p.c), p.numeric) << std::hex << static_cast<unsigned>(p.c);
}

INSTANTIATE_TEST_SUITE_P(
    Unicode, Properties,
    ::testing::Values(PropertyCase{U' ', true, false, false}, PropertyCase{U'\t', true, false, false},
                      PropertyCase{U'\n', true, false, false}, PropertyCase{U'\r', true, false, false},
                      PropertyCase{0x0B, true, false, false}, PropertyCase{0x0C, true, false, false},
                      PropertyCase{0x85, true, false, false},     // next line
                      PropertyCase{0xA0, true, false, false},     // no-break space
                      PropertyCase{0x1680, true, false, false},   // ogham space mark
                      PropertyCase{0x2007, true, false, false},   // figure space
                      PropertyCase{0x2028, true, false, false},   // line separator
                      PropertyCase{0x202F, true, false, false},   // narrow no-break space
                      PropertyCase{0x3000, true, false, false},   // ideographic space
                      PropertyCase{0x200B, false, false, false},  // zero width space: not White_Space
                      PropertyCase{0xFEFF, false, false, false},  // byte-order mark
                      PropertyCase{0x1C, false, false, false},    // file separator
                      PropertyCase{U'a', false, true, false}, PropertyCase{U'Z', false, true, false},
                      PropertyCase{U'_', false, false, false}, PropertyCase{U'7', false, false, true},
                      PropertyCase{0xE9, false, true, false},     // é
                      PropertyCase{0x3A3, false, true, false},    // Σ
                      PropertyCase{0x4E2D, false, true, false},   // CJK ideograph, inside a range entry
                      PropertyCase{0x0345, false, true, false},   // combining ypogegrammeni is Alphabetic
                      PropertyCase{0x216B, false, true, true},    // Ⅻ roman numeral twelve: Nl and Alphabetic
                      PropertyCase{0xBD, false, false, true},     // ½: No
                      PropertyCase{0xB2, false, false, true},     // superscript two: No
                      PropertyCase{0x0660, false, false, true},   // Arabic-Indic digit zero: Nd
                      PropertyCase{0x0669, false, false, true},   // Arabic-Indic digit nine: Nd
                      PropertyCase{0xFF10, false, false, true},   // fullwidth digit zero
                      PropertyCase{0x1D7CE, false, false, true},  // mathematical bold digit zero
                      PropertyCase{0x2460, false, false, true},   // circled digit one: No
                      PropertyCase{0x10FFFF, false, false, false}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string code;
        // Builds names such as U00E9 and U1D7CE: the low four hex digits are written even when
        // zero, the upper two when the value shifted down that far is not zero. GoogleTest needs
        // distinct names, so a code point may stand in the table once.
        for (int shift = 20; shift >= 0; shift -= 4) {
            if (shift < 16 || (info.param.c >> shift) != 0) code += kHex[(info.param.c >> shift) & 0xF];
        }
        return "U" + code;
    });

struct TrimCase {
    std::string text;
    std::string trimmed;
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, RemovesWhiteSpaceAtBothEndsOnly) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    // A text is blank exactly when trimming leaves nothing, so the empty string counts as blank.
    EXPECT_EQ(is_blank(c.text), c.trimmed.empty());
}

// Trimming has to go by whole scalars. U+202F, U+2028 and U+200B all start with the bytes E2 80,
// and the third byte alone decides that the first two are white space and the last is not.
INSTANTIATE_TEST_SUITE_P(Unicode, Trim,
                         ::testing::Values(TrimCase{"", ""}, TrimCase{"  ", ""}, TrimCase{"\t\r\n x \n", "x"},
                                           TrimCase{"\xC2\xA0"
                                                    "Debit\xE3\x80\x80",
                                                    "Debit"},
                                           TrimCase{"\xE2\x80\xAF"
                                                    "a b\xE2\x80\xA8",
                                                    "a b"},
                                           TrimCase{"\xE2\x80\x8B"
                                                    "x\xE2\x80\x8B",
                                                    "\xE2\x80\x8B"
                                                    "x\xE2\x80\x8B"},  // U+200B stays
                                           TrimCase{"\xC2\xA0\xE3\x80\x80", ""},
                                           TrimCase{" a\xFF ",
                                                    "a\xFF"},  // invalid bytes are kept, spaces beyond them go
                                           TrimCase{"\xA0"
                                                    "a",
                                                    "\xA0"
                                                    "a"},  // a bare continuation byte is not U+00A0
                                           TrimCase{"a\xA0", "a\xA0"}),
                         [](const ::testing::TestParamInfo<TrimCase>& info) {
                             return quarrow::testing::case_name(info.index, info.param.text);
                         });

// ---- Lower-casing ----

struct LowerCase {
    std::string text;
    std::string lower;
};

class Lowering : public ::testing::TestWithParam<LowerCase> {};

// Lowering can change the byte length in either direction: the Kelvin sign goes from three bytes
// to one, U+0130 from two to three. The text must still equal its lowered form when case is
// ignored.
TEST_P(Lowering, UsesTheFullMappingAndFinalSigma) {
    const LowerCase& c = GetParam();
    EXPECT_EQ(to_lower_full(c.text), c.lower);
    EXPECT_TRUE(equals_ignore_case(c.text, c.lower));
}

// A capital sigma takes the final form when a cased letter stands before it and none after it,
// skipping case-ignorable characters such as the apostrophe on both sides. In A, sigma, sigma the
// first sigma has a cased letter after it and gives the ordinary form; the second has one before
// and none after, and gives the final form.
INSTANTIATE_TEST_SUITE_P(
    Unicode, Lowering,
    ::testing::Values(
        LowerCase{"", ""}, LowerCase{"ZAR 1,000", "zar 1,000"}, LowerCase{"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
        // İ lowers to i followed by a combining dot above: two scalars.
        LowerCase{"\xC4\xB0", "i\xCC\x87"}, LowerCase{"\xC4\xB0stanbul", "i\xCC\x87stanbul"},
        // Σ ends a word: ς; inside one, or alone: σ.
        LowerCase{"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ → οδος
        LowerCase{"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                  // ΣΑ → σα
        LowerCase{"\xCE\xA3", "\xCF\x83"},                                                  // Σ alone
        LowerCase{"A\xCE\xA3 B", "a\xCF\x82 b"},                                            // before a space
        LowerCase{"A\xCE\xA3.", "a\xCF\x82."},                                              // before a full stop
        LowerCase{"A\xCE\xA3'B", "a\xCF\x83'b"},  // apostrophe is case-ignorable: the word goes on
        LowerCase{"A'\xCE\xA3", "a'\xCF\x82"},    // and looking back it is skipped
        LowerCase{"1\xCE\xA3", "1\xCF\x83"},      // a digit is not cased
        LowerCase{"A\xCE\xA3\xCE\xA3", "a\xCF\x83\xCF\x82"}, LowerCase{"\xE2\x84\xAA", "k"},  // Kelvin sign
        LowerCase{"\xE2\x85\xAB", "\xE2\x85\xBB"},                                            // Ⅻ → ⅻ
        LowerCase{"\xC3\x9F", "\xC3\x9F"},                                  // ß has no lower-case change
        LowerCase{"\xC4\x80\xC4\x81\xC4\x82", "\xC4\x81\xC4\x81\xC4\x83"},  // alternating Latin Extended-A
        LowerCase{"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret capital long I
        LowerCase{"A\xFF"
                  "B",
                  "a\xFF"
                  "b"}),
    [](const ::testing::TestParamInfo<LowerCase>& info) {
        return quarrow::testing::case_name(info.index, info.param.text);
    });  // invalid bytes are copied

TEST(Lowering, SingleScalarMappingsOutsideContext) {
    char32_t out[3];
    // A single scalar has no neighbours to look at, so the sigma gives its ordinary form here; the
    // choice of the final form rests with to_lower_full.
    ASSERT_EQ(lower_full_scalar(0x3A3, out), 1u);
    EXPECT_EQ(out[0], char32_t{0x3C3});
    ASSERT_EQ(lower_full_scalar(0x130, out), 2u);
    EXPECT_EQ(out[0], U'i');
    EXPECT_EQ(out[1], char32_t{0x307});
    // The capitals of this run stand at every second code point, so 0x101 falls between 0x100 and
    // 0x102 and must not be shifted as they are.
    ASSERT_EQ(lower_full_scalar(0x101, out), 1u);  // already lower-case, inside a stride-2 run
    EXPECT_EQ(out[0], char32_t{0x101});
}

TEST(Lowering, EqualsIgnoreCase) {
    EXPECT_TRUE(equals_ignore_case("ZAR", "zar"));
    EXPECT_FALSE(equals_ignore_case("ZAR", "zarr"));
    EXPECT_FALSE(equals_ignore_case("ZAR", "ZAS"));
    // Three bytes equal one here, so different byte lengths do not prove two texts different.
    EXPECT_TRUE(equals_ignore_case("\xE2\x84\xAA", "K"));  // Kelvin sign meets ASCII
    EXPECT_TRUE(equals_ignore_case("\xC4\xB0", "i\xCC\x87"));
    EXPECT_FALSE(equals_ignore_case("\xC4\xB0", "i"));
    EXPECT_TRUE(equals_ignore_ascii_case("Maart", "MAART"));
    EXPECT_FALSE(equals_ignore_ascii_case("\xC3\x89", "\xC3\xA9"));
    EXPECT_EQ(to_lower_ascii("\xC3\x89T\xC3\x89 Mrt."), "\xC3\x89t\xC3\x89 mrt.");
}

// The generated tables against the data files they came from, code point by code point, when the
// same Unicode version is installed: catches a generator or lookup that loses or shifts entries.
std::string data_file(const char* name) {
    // A file that cannot be opened gives an empty string rather than an error; for
    // DerivedCoreProperties.txt the version check below turns that into a skipped test.
    std::ifstream in(std::string("/usr/share/unicode/") + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool installed_data_matches_tables() {
    const std::string derived = data_file("DerivedCoreProperties.txt");
    // With position 0, rfind tries the start of the text alone, so this is a prefix test on the
    // file's first line, which carries its version. The other data files are taken to be of the
    // same version.
    return derived.rfind(std::string("# DerivedCoreProperties-") + unicode_tables::UNICODE_VERSION + ".txt", 0) == 0;
}

// Splits each data line into trimmed fields after dropping a comment from # on: 0041..005A ; Cased
// gives 0041..005A and Cased. Empty fields are kept, since callers pick columns by number. Lines
// without a semicolon are left out, so each row has at least two fields, which property_set relies
// on.
std::vector<std::vector<std::string>> data_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        if (line.find(';') == std::string::npos) continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t semi = line.find(';', start);
            // After the last semicolon semi is npos, and the huge count from semi - start is
            // clipped to the end of the line.
            fields.emplace_back(trim_white_space(std::string_view(line).substr(start, semi - start)));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::vector<bool> property_set(const std::string& text, const std::string& name) {
    std::vector<bool> set(0x110000, false);
    for (const auto& row : data_rows(text)) {
        if (row[1] != name) continue;
        // The first field is one code point or an inclusive range in hex: 0009..000D gives 9 to
        // 13, while a lone 0020 has no dots and gives 32 for both ends.
        const std::size_t dots = row[0].find("..");
        const unsigned long lo = std::stoul(row[0].substr(0, dots), nullptr, 16);
        const unsigned long hi = dots == std::string::npos ? lo : std::stoul(row[0].substr(dots + 2), nullptr, 16);
        for (unsigned long c = lo; c <= hi; ++c) set[c] = true;
    }
    return set;
}

TEST(UnicodeTables, AgreeWithTheInstalledDataFiles) {
    if (!installed_data_matches_tables()) GTEST_SKIP() << "unicode-data of the tables' version is not installed";
    const std::string proplist = data_file("PropList.txt");
    const std::string derived = data_file("DerivedCoreProperties.txt");
    const auto white = property_set(proplist, "White_Space");
    const auto alpha = property_set(derived, "Alphabetic");
    const auto cased = property_set(derived, "Cased");
    const auto ignorable = property_set(derived, "Case_Ignorable");

    std::vector<bool> numeric(0x110000, false);
    std::map<char32_t, char32_t> simple_lower;
    unsigned long range_first = 0;
    for (const auto& row : data_rows(data_file("UnicodeData.txt"))) {
        const auto code = static_cast<char32_t>(std::stoul(row[0], nullptr, 16));
        const bool is_numeric_category = row[2] == "Nd" || row[2] == "Nl" || row[2] == "No";
        // Large blocks are listed as two rows, one for each end. The First row just leaves its
        // code point behind, and the Last row then fills the whole span; without this the code
        // points between would count as not numeric whatever their category.
        if (row[1].ends_with(", First>")) {
            range_first = code;
            continue;
        }
        const unsigned long from = row[1].ends_with(", Last>") ? range_first : code;
        for (unsigned long c = from; c <= code; ++c) numeric[c] = is_numeric_category;
        if (!row[13].empty()) simple_lower[code] = static_cast<char32_t>(std::stoul(row[13], nullptr, 16));
    }

    // ASSERT stops at the first difference, where a shifted table would otherwise print a flood of
    // messages. The loop takes in the surrogates too, so the lookups must accept any value below
    // 0x110000.
    for (char32_t c = 0; c < 0x110000; ++c) {
        ASSERT_EQ(is_white_space(c), white[c]) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(is_alphabetic(c), alpha[c]) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(is_cased(c), cased[c]) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(is_case_ignorable(c), ignorable[c]) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(is_numeric(c), numeric[c]) << std::hex << static_cast<unsigned>(c);
        // UnicodeData.txt maps U+0130 to a plain i, but the full mapping adds U+0307 and returns
        // two scalars, so the count check below would fail.
        if (c == 0x130) continue;  // SpecialCasing's unconditional mapping, checked above
        char32_t out[3];
        ASSERT_EQ(lower_full_scalar(c, out), 1u) << std::hex << static_cast<unsigned>(c);
        const auto it = simple_lower.find(c);
        ASSERT_EQ(out[0], it == simple_lower.end() ? c : it->second) << std::hex << static_cast<unsigned>(c);
    }
}

}  // namespace
}  // namespace quarrow::platform
