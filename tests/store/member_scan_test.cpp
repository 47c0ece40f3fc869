/*
 * Checks a JSON scanner that keeps wanted members from an object's top level, each up to a byte
 * limit, and the wording of a store error after files were left changed. A table of texts goes
 * through the scan in memory and again from a file, and both must give the same answer. Long and
 * padded files then force the file reader to refill its buffer at awkward bytes.
 */
#include "store/member_scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "store/document_store_error.h"
#include "store_test_support.h"

namespace quarrow::store {
namespace {

using testing::ScratchFolder;
using testing::write_bytes;

// The number is the most bytes kept of a value's raw text, quotes included: with 16, the 21 bytes
// of "0123456789abcdefXYZ" shrink to the opening quote and 15 characters. Zero still lists the
// member, with an empty value, and does not mark it as cut.
constexpr WantedMember kWanted[] = {{"id", 16}, {"ledger", 64}, {"big", 0}};

// CutShort shows how the fields differ: object is true because the text opens as one, whole is
// false because it ends early, and the partial ledger is absent from cut, which is for values over
// their limit.
struct ScanCase {
    const char* name;
    const char* text;
    bool object;
    bool whole;
    bool repeated;
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> cut = {};
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class MemberScan : public ::testing::TestWithParam<ScanCase> {};

// The same answer over the text in memory and from a file.
TEST_P(MemberScan, KeepsOnlyTheMembersAskedForAtTheTopLevel) {
    const ScanCase& c = GetParam();
    const std::string text = c.text;
    const auto check = [&](const TopLevelMembers& got) {
        EXPECT_EQ(got.object, c.object);
        EXPECT_EQ(got.whole, c.whole);
        EXPECT_EQ(got.repeated, c.repeated);
        EXPECT_EQ(got.values, c.values);
        EXPECT_EQ(got.cut, c.cut);
    };
    check(top_level_members_of(text, kWanted));
    ScratchFolder dir;
    write_bytes(dir / "x.json", text);
    const auto read = read_top_level_members(dir / "x.json", kWanted);
    ASSERT_TRUE(read.has_value()) << read.error();
    check(*read);
}

// Members hides another id inside an array, and brackets and an escaped quote inside ledger's
// string, to catch a scan that loses track of depth or strings. Repeated keeps the later value. In
// the last case the key i\"d must not match id, and "a\\" ends at its final quote because the
// backslashes pair up.
INSTANTIATE_TEST_SUITE_P(
    Texts, MemberScan,
    ::testing::Values(ScanCase{"Members",
                               R"( {"a":[1,{"id":"inner"}],"id" : "e-1" ,"ledger":{"x":"}\"]"},"big":[1,2]})",
                               true,
                               true,
                               false,
                               {{"id", "\"e-1\""}, {"ledger", R"({"x":"}\"]"})"}, {"big", ""}}},
                      ScanCase{"NotAnObject", R"(["id","e-1"])", false, false, false, {}},
                      ScanCase{"Empty", "", false, false, false, {}},
                      ScanCase{"Repeated", R"({"id":"a","id":"b"})", true, true, true, {{"id", "\"b\""}}},
                      ScanCase{"CutShort",
                               R"({"id":"e-1","ledger":{"x":)",
                               true,
                               false,
                               false,
                               {{"id", "\"e-1\""}, {"ledger", R"({"x":)"}}},
                      ScanCase{"TooLong",
                               R"({"id":"0123456789abcdefXYZ","ledger":null})",
                               true,
                               true,
                               false,
                               {{"id", "\"0123456789abcde"}, {"ledger", "null"}},
                               {"id"}},
                      ScanCase{"EscapedQuotesInKeysAndValues",
                               R"({"i\"d":1,"id":"a\\","ledger":"\\\"}"})",
                               true,
                               true,
                               false,
                               {{"id", R"("a\\")"}, {"ledger", R"("\\\"}")"}}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(MemberScan, AFileFarLargerThanItsBufferIsReadInOnePass) {
    const std::string text = R"({"a":"x\"y","big":{"k":[1,"]"]},"id":"e\\","ledger":{"s":"n"}})";
    const TopLevelMembers whole = top_level_members_of(text, kWanted);
    EXPECT_EQ(whole.values.at("id"), R"("e\\")");
    EXPECT_TRUE(whole.whole);
    // A file far larger than the buffer, its members after a long array: one pass, the same answer.
    ScratchFolder dir;
    {
        // The inner scope closes the stream, so its buffered output is in the file before the scan
        // opens it.
        std::ofstream out(dir / "large.json", std::ios::binary);
        out << R"({"accounts":[)";
        // Element 0 is {"n":"0\"","v":[1,2]}. Together the elements exceed 5 million bytes, about
        // 80 fills of a 65,536-byte buffer.
        for (int i = 0; i < 200000; ++i) out << (i ? "," : "") << R"({"n":")" << i << R"(\"","v":[1,2]})";
        out << R"(],"id":"e-2","ledger":{"s":"n"}})";
    }
    const auto large = read_top_level_members(dir / "large.json", kWanted);
    ASSERT_TRUE(large.has_value()) << large.error();
    EXPECT_TRUE(large->whole);
    EXPECT_EQ(large->values.at("id"), "\"e-2\"");
    EXPECT_EQ(large->values.at("ledger"), R"({"s":"n"})");
}

// Wherever the buffer cuts a skipped value (inside a string, after a backslash, at a bracket), the
// file reads as the text in memory does; a control byte inside a skipped string ends it as no JSON.
TEST(MemberScan, AValueCutByTheBufferAtAnyByteReadsAsAWhole) {
    const std::string texts[] = {R"({"a":["x\"y\\",{"b":"]}\""},[]],"id":"e-1","ledger":{"s":"n"}})",
                                 "{\"a\":[\"x\ty\"],\"id\":\"e-1\"}"};
    ScratchFolder dir;
    for (const std::string& text : texts) {
        const TopLevelMembers expected = top_level_members_of(text, kWanted);
        // The array under a takes bytes 6 to 31 of the first text, so these cuts run from before
        // it to past its end. At 9 the buffer ends just after a backslash, and the quote it
        // escapes opens the next fill; taking that quote for the string's end would change the
        // answer.
        for (std::size_t cut = 1; cut < 40; ++cut) {
            SCOPED_TRACE(text + " cut after " + std::to_string(cut));
            // White space before the text puts the buffer's end `cut` bytes into it.
            write_bytes(dir / "x.json", std::string((1 << 16) - cut, ' ') + text);
            const auto read = read_top_level_members(dir / "x.json", kWanted);
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(read->whole, expected.whole);
            EXPECT_EQ(read->malformed, expected.malformed);
            EXPECT_EQ(read->values, expected.values);
        }
    }
    // The loop compares the two readers with each other, so a mistake common to both would pass;
    // these lines pin what the in-memory answer must be.
    EXPECT_TRUE(top_level_members_of(texts[0], kWanted).whole);
    EXPECT_TRUE(top_level_members_of(texts[1], kWanted).malformed);
}

TEST(MemberScan, AFileThatCannotBeReadIsItsSystemErrorAndAMissingOneHoldsNothing) {
    ScratchFolder dir;
    write_bytes(dir / "x.json", R"({"id":"e"})");
    {
        testing::FailedFirstRead fault(dir / "x.json", EIO);
        const auto read = read_top_level_members(dir / "x.json", kWanted);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), "Input/output error");
    }
    const auto missing = read_top_level_members(dir / "gone.json", kWanted);
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->object);
    // The link leads to a readable object, yet the scan reports none: links are not followed, and
    // that is an empty answer and not an error.
    std::filesystem::create_symlink(dir / "x.json", dir / "link.json");
    const auto linked = read_top_level_members(dir / "link.json", kWanted);
    ASSERT_TRUE(linked.has_value());
    EXPECT_FALSE(linked->object);
}

// A failure that could not put every file back says nothing of every file being as it was, not
// even in the words of another step it quotes.
TEST(DocumentStoreErrorWords, AFailureThatLeftFilesNeverSaysEveryFileIsAsItWas) {
    // The clause about every file goes from both places, the error's own text and the sentence
    // quoted in brackets, while the full stop after each stays.
    const auto error = DocumentStoreError::make("X", "The save failed; every file is as it was.");
    EXPECT_EQ(error
                  .with_files_left("The ledger file 'a' could not be put back (The file 'b' could not be looked "
                                   "at, so it was not taken for absent; every file is as it was.).")
                  .message(),
              "The save failed. The ledger file 'a' could not be put back (The file 'b' could not be looked at, so "
              "it was not taken for absent.).");
    EXPECT_EQ(error.with_files_left(""), error);
}

}  // namespace
}  // namespace quarrow::store
