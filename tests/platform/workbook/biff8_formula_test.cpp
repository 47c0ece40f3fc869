#include "platform/workbook/biff8_formula.h"

#include <gtest/gtest.h>

#include "support/xls_writer.h"

namespace quarrow::platform {
namespace {

namespace x = quarrow::testing::xls;
namespace tok = quarrow::testing::xls::tok;
using x::put16;
using x::put8;

// Appends byte by byte, so zero bytes stay in the string, where a plain C literal would end at the
// first one.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}
// Rows come before columns, each as a 16-bit field. The top two bits of a column field mark its
// row and column as relative, so a relative column 1 is stored as 0xC001 and an absolute one as
// 0x0001.
std::string area(std::uint8_t id, std::uint32_t r1, std::uint32_t r2, std::uint32_t c1, std::uint32_t c2,
                 bool rel = true) {
    std::string b;
    put8(b, id);
    put16(b, r1);
    put16(b, r2);
    const std::uint32_t flags = rel ? 0xC000u : 0u;
    put16(b, c1 | flags);
    put16(b, c2 | flags);
    return b;
}
// `ixti` is a zero-based position in context().extern_sheets, not a sheet number: entry 6 stands
// for the range from 'My Sheet' to 'It's'.
std::string ref3d(std::uint16_t ixti, std::uint32_t row, std::uint32_t col, bool rel = true) {
    std::string b;
    put8(b, 0x5A);
    put16(b, ixti);
    put16(b, row);
    put16(b, col | (rel ? 0xC000u : 0u));
    return b;
}
std::string area3d(std::uint16_t ixti, std::uint32_t r1, std::uint32_t r2, std::uint32_t c1, std::uint32_t c2) {
    std::string b;
    put8(b, 0x3B);
    put16(b, ixti);
    put16(b, r1);
    put16(b, r2);
    put16(b, c1 | 0xC000u);
    put16(b, c2 | 0xC000u);
    return b;
}
// A text token counts its characters in one byte, which the 1 asks for. The array constant further
// down uses the default length form instead.
std::string str(std::string_view text) {
    std::string b;
    put8(b, 0x17);
    const std::string s = x::unicode_string(text, 1);
    return b + s;
}
// The type byte decides what `data` means: a jump distance for IF, the number of choices for
// CHOOSE, a kind and count for spaces.
std::string attr(std::uint8_t type, std::uint16_t data) {
    std::string b;
    put8(b, 0x19);
    put8(b, type);
    put16(b, data);
    return b;
}
// Kind in the low byte, count in the high one: two spaces of kind 0 give 0x0200.
std::string space(std::uint8_t kind, std::uint8_t count) {
    return attr(0x40, static_cast<std::uint16_t>(kind | (count << 8)));
}
// `index` counts from one, so name(1) is "Rate", the first entry of context().names. Two zero
// bytes fill the rest of the token.
std::string name(std::uint16_t index) {
    std::string b;
    put8(b, 0x43);
    put16(b, index);
    put16(b, 0);
    return b;
}
// Mixes two bases: `ixti` counts from zero, `index` from one. namex(4, 1) goes through sheet entry
// 4 to the add-in book and takes its first name, EOMONTH.
std::string namex(std::uint16_t ixti, std::uint16_t index) {
    std::string b;
    put8(b, 0x59);
    put16(b, ixti);
    put16(b, index);
    put16(b, 0);
    return b;
}
// Offsets are stored in two's complement, the row in 16 bits and the column in the low 8. The cast
// to uint8_t keeps a negative column out of the flag bits: -2 becomes 0xFE, then 0xC0FE.
std::string ref_n(std::int16_t row_offset, std::int8_t col_offset) {
    std::string b;
    put8(b, 0x4C);
    put16(b, static_cast<std::uint16_t>(row_offset));
    put16(b, static_cast<std::uint8_t>(col_offset) | 0xC000u);
    return b;
}

// The rows below refer to these lists by position, so new entries belong at the end; inserting one
// earlier would shift what the existing tokens mean.
FormulaContext context() {
    FormulaContext c;
    c.sheet_names = {"Sheet1", "My Sheet", "It's", "Data", "2024", "A1"};
    c.books = {{SupportingBook::Kind::self, {}},
               {SupportingBook::Kind::add_in, {"EOMONTH", "_xlfn.STDEV.S"}},
               {SupportingBook::Kind::external, {"Other"}}};
    // Each entry is {book, first sheet, last sheet}. Entries 4 and 5 lead to the add-in book and
    // the external one, 6 spans two sheets, and 7 names sheet 9, which a list of six sheets lacks.
    c.extern_sheets = {{0, 0, 0},           {0, 1, 1}, {0, 2, 2}, {0, 0, 3},
                       {1, 0xFFFE, 0xFFFE}, {2, 0, 0}, {0, 1, 2}, {0, 9, 9}};
    // The flag marks a built-in name, whose text is a code character rather than a readable name;
    // a formula that uses it is refused.
    c.names = {{"Rate", false}, {"_xlfn.IFERROR", false}, {"\x06", true}, {"_xlfn.ERROR.TYPE", false}};
    return c;
}

// The last three members have defaults, so a row states a mode only when it is not an ordinary
// cell formula.
struct Case {
    // Becomes part of the test's name, so it must be unique within its suite and made of letters
    // and digits.
    const char* name;
    std::string tokens;
    // Data stored behind the tokens, such as the values of an array constant, whose token holds no
    // values itself.
    std::string extra;
    const char* text;  // the expected text, or the start of the expected failure after "!"
    FormulaMode mode = FormulaMode::cell;
    std::uint32_t row = 4, column = 2;  // C5
};

class Decompile : public ::testing::TestWithParam<Case> {};

TEST_P(Decompile, GivesTheTextOrFails) {
    const Case& c = GetParam();
    // The span only points into the parameter's string, which outlives the call. The cast gives
    // the reader unsigned bytes, so codes above 0x7F do not turn negative.
    auto span = [](const std::string& s) {
        return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    auto got = decompile_formula(span(c.tokens), span(c.extra), context(), c.row, c.column, c.mode);
    const std::string_view expected = c.text;
    // No expected formula text begins with '!', so the mark cannot be mistaken for one. The error
    // is compared whole, kind and text, so rewording a message means changing its row here.
    if (expected.starts_with("!")) {
        // The assertion has to stop the test here, because reading the error of a result that
        // holds a value is undefined.
        ASSERT_FALSE(got) << *got;
        EXPECT_EQ(got.error(), (ReadError{ReadError::Kind::unreadable_formula, std::string(expected.substr(1))}));
    } else {
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, expected);
    }
}

const std::string A1 = tok::ref(0, 0);
const std::string B2 = tok::ref(1, 1);

// Tokens are in postfix order, and parentheses appear in the text only where token 0x15 stands.
// AllBinary nests to the left, so its first steps compute (A1-B2)*B2, yet the text reads A1-B2*B2
// because nothing is added for precedence. Quotes inside a text constant are doubled. The number
// rows fix the limits from both sides: 123456789012345 and 0.0001 are written, while 1e15 and
// 0.00001 are refused.
INSTANTIATE_TEST_SUITE_P(
    Operators, Decompile,
    ::testing::Values(Case{"Add", A1 + B2 + tok::op(0x03), "", "A1+B2"},
                      Case{"AllBinary",
                           A1 + B2 + tok::op(0x04) + B2 + tok::op(0x05) + B2 + tok::op(0x06) + B2 + tok::op(0x07) + B2 +
                               tok::op(0x08) + B2 + tok::op(0x09) + B2 + tok::op(0x0A) + B2 + tok::op(0x0B) + B2 +
                               tok::op(0x0C) + B2 + tok::op(0x0D) + B2 + tok::op(0x0E),
                           "", "A1-B2*B2/B2^B2&B2<B2<=B2=B2>=B2>B2<>B2"},
                      Case{"RangeUnionIntersection",
                           A1 + B2 + tok::op(0x11) + A1 + tok::op(0x10) + B2 + tok::op(0x0F) + tok::op(0x15), "",
                           "(A1:B2,A1 B2)"},
                      Case{"UnaryAndPercent", A1 + tok::op(0x13) + tok::op(0x14) + B2 + tok::op(0x12) + tok::op(0x03),
                           "", "-A1%++B2"},
                      Case{"ParenthesesAsStored",
                           A1 + B2 + tok::op(0x03) + tok::op(0x15) + tok::integer(2) + tok::op(0x05), "", "(A1+B2)*2"},
                      Case{"Constants",
                           str("say \"hi\"") + bytes({0x1D, 1}) + tok::op(0x08) + bytes({0x1C, 0x07}) + tok::op(0x08) +
                               tok::num(2.5) + tok::op(0x08),
                           "", "\"say \"\"hi\"\"\"&TRUE&#DIV/0!&2.5"},
                      Case{"WideTextConstant", str("caf\xC3\xA9 \xE2\x82\xAC"), "", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
                      Case{"EveryErrorCode", bytes({0x1C, 0x00, 0x1C, 0x0F, 0x08, 0x1C, 0x17, 0x08, 0x1C, 0x1D,
                                                    0x08, 0x1C, 0x24, 0x08, 0x1C, 0x2A, 0x08, 0x1C, 0x2B, 0x08}),
                           "", "#NULL!&#VALUE!&#REF!&#NAME?&#NUM!&#N/A&#GETTING_DATA"},
                      Case{"NumbersInPlainDigits", tok::num(123456789012345.0) + tok::num(0.0001) + tok::op(0x03), "",
                           "123456789012345+0.0001"},
                      Case{"NumberTooLargeForCertainText", tok::num(1e15), "",
                           "!the formula holds a number whose written form is not certain"},
                      Case{"NumberTooSmallForCertainText", tok::num(0.00001), "",
                           "!the formula holds a number whose written form is not certain"},
                      Case{"UnknownErrorCode", bytes({0x1C, 0x05}), "", "!the formula holds an unknown error code"}),
    [](const auto& info) { return std::string(info.param.name); });

// The kind says where the spaces go: 0 before the next token, 2 before an opening parenthesis, 4
// before a closing one, 6 before the whole formula, where they are dropped. In AroundAnOperator
// the two spaces precede B2 and the single one precedes the plus, which gives "A1 +  B2" although
// the plus is stored last. Kind 1, the low byte of 0x0101, is a line break and is refused.
INSTANTIATE_TEST_SUITE_P(
    Spaces, Decompile,
    ::testing::Values(
        // As stored by a writer that keeps what the user typed: before an operand, before an
        // operator, before '(' and before ')'.
        Case{"AroundAnOperator", A1 + space(0, 2) + B2 + space(0, 1) + tok::op(0x03), "", "A1 +  B2"},
        Case{"InsideParentheses", space(0, 1) + A1 + space(4, 1) + tok::op(0x15), "", "( A1 )"},
        Case{"BeforeAnOpeningParenthesis", A1 + space(2, 1) + tok::op(0x15), "", " (A1)"},
        Case{"InAFunctionCall", space(0, 1) + A1 + space(0, 1) + B2 + space(4, 1) + tok::func_var(4, 2), "",
             "SUM( A1, B2 )"},
        Case{"BeforeTheWholeFormula", space(6, 3) + A1, "", "A1"},
        Case{"LineBreaksAreRefused", A1 + attr(0x40, 0x0101) + B2 + tok::op(0x03), "",
             "!the formula holds line breaks"},
        Case{"SpaceBeforeAFunctionParenthesisIsRefused", A1 + space(2, 1) + tok::func(24), "",
             "!spaces stand before a function's parenthesis"}),
    [](const auto& info) { return std::string(info.param.name); });

// A fixed function takes its argument count from the table, a variable one from its token.
// Function 255 counts the name operand too, so EOMONTH(A1,1) is stored with 3. Jump tokens yield
// no text but must be stepped over in full: CHOOSE with 2 choices carries a table of three 16-bit
// entries, and stopping short would read the rest as tokens. The prefix "_xlfn." is dropped for
// IFERROR and ERROR.TYPE but stays on STDEV.S.
INSTANTIATE_TEST_SUITE_P(
    Functions, Decompile,
    ::testing::Values(
        Case{"FixedArguments", A1 + tok::integer(2) + tok::func(27), "", "ROUND(A1,2)"},
        Case{"NoArguments", tok::func(19), "", "PI()"},
        Case{"VariableArguments", A1 + B2 + tok::integer(3) + tok::func_var(4, 3), "", "SUM(A1,B2,3)"},
        Case{"MissingArguments", A1 + bytes({0x16}) + B2 + tok::func_var(1, 3), "", "IF(A1,,B2)"},
        Case{"SumOfOneArgumentAsAttribute", area(0x25, 0, 9, 0, 0) + attr(0x10, 0), "", "SUM(A1:A10)"},
        Case{"IfWithItsJumps",
             A1 + attr(0x02, 7) + str("a") + attr(0x08, 3) + str("b") + attr(0x08, 3) + tok::func_var(1, 3), "",
             "IF(A1,\"a\",\"b\")"},
        Case{"ChooseWithItsJumpTable",
             tok::integer(1) + attr(0x04, 2) + bytes({6, 0, 12, 0, 18, 0}) + A1 + attr(0x08, 5) + B2 + attr(0x08, 0) +
                 tok::func_var(100, 3),
             "", "CHOOSE(1,A1,B2)"},
        Case{"VolatileMarkIsNoText", attr(0x01, 0) + tok::func(74), "", "NOW()"},
        Case{"AddInFunctionByName", namex(4, 1) + A1 + tok::integer(1) + tok::func_var(255, 3), "", "EOMONTH(A1,1)"},
        Case{"LaterFunctionKeepsItsPrefix", namex(4, 2) + A1 + tok::func_var(255, 2), "", "_xlfn.STDEV.S(A1)"},
        Case{"FirstNativeFunctionLosesItsPrefix", name(2) + A1 + tok::integer(0) + tok::func_var(255, 3), "",
             "IFERROR(A1,0)"},
        Case{"BuiltinFunctionLosesItsPrefix", name(4) + A1 + tok::func_var(255, 2), "", "ERROR.TYPE(A1)"},
        Case{"UnknownFunction", A1 + tok::func(400), "", "!the formula calls function 400, which is not read"},
        Case{"VariableFunctionCalledAsFixed", A1 + tok::func(4), "",
             "!the formula calls function 4, which is not read"},
        Case{"MacroCommand", A1 + tok::func_var(0x8001, 1), "", "!the formula calls a macro command"},
        Case{"TooFewArguments", A1 + tok::func(27), "", "!the function ROUND lacks its arguments"}),
    [](const auto& info) { return std::string(info.param.name); });

// An area covering rows 0 to 65535 is written as columns, and one covering columns 0 to 255 as
// rows; one covering both is refused. Deleted references still carry their position bytes, 4 for a
// cell and 8 for an area, which must be skipped to reach the next token. A sheet range is quoted
// as a whole as soon as one of its names needs quotes, with the apostrophe doubled inside.
INSTANTIATE_TEST_SUITE_P(
    References, Decompile,
    ::testing::Values(
        Case{"AbsoluteParts",
             tok::ref(0, 0, false, false) + tok::ref(1, 1, false, true) + tok::op(0x03) + tok::ref(2, 2, true, false) +
                 tok::op(0x03),
             "", "$A$1+B$2+$C3"},
        Case{"LastColumn", tok::ref(65535, 255), "", "IV65536"}, Case{"Area", area(0x25, 0, 9, 0, 3), "", "A1:D10"},
        Case{"WholeColumns", area(0x25, 0, 65535, 1, 2), "", "B:C"},
        Case{"WholeAbsoluteColumn", area(0x25, 0, 65535, 4, 4, false), "", "$E:$E"},
        Case{"WholeRows", area(0x25, 2, 3, 0, 255), "", "3:4"},
        Case{"WholeSheetIsRefused", area(0x25, 0, 65535, 0, 255), "", "!a reference spans the whole sheet"},
        Case{"ColumnBeyondTheSheet", tok::ref(0, 300), "",
             "!a reference names a column beyond the legacy sheet's 256 columns"},
        Case{"DeletedReferences", bytes({0x2A, 0, 0, 0, 0, 0x2B, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}), "", "#REF!+#REF!"},
        Case{"OtherSheets", ref3d(0, 0, 0) + ref3d(1, 1, 1) + tok::op(0x03) + ref3d(2, 2, 2) + tok::op(0x03), "",
             "Sheet1!A1+'My Sheet'!B2+'It''s'!C3"},
        Case{"SheetRangeQuotedWhole", ref3d(6, 0, 0), "", "'My Sheet:It''s'!A1"},
        Case{"SheetRange", area3d(3, 0, 1, 0, 1), "", "Sheet1:Data!A1:B2"},
        Case{"DeletedReferenceOnASheet", bytes({0x3C, 1, 0, 0, 0, 0, 0}), "", "'My Sheet'!#REF!"},
        Case{"ReferenceIntoAnotherWorkbook", ref3d(5, 0, 0), "", "!a reference points into another workbook"},
        Case{"ReferenceToAMissingSheet", ref3d(7, 0, 0), "", "!a reference names a sheet that the workbook lacks"},
        Case{"ReferenceEntryBeyondTheTable", ref3d(40, 0, 0), "",
             "!a reference names sheet entry 40, which the workbook lacks"},
        Case{"DefinedName", A1 + name(1) + tok::op(0x05), "", "A1*Rate"},
        Case{"DefinedNameThroughTheSheetTable", namex(0, 1), "", "Rate"},
        Case{"BuiltinNameIsRefused", name(3), "", "!a formula names a built-in name"},
        Case{"NameBeyondTheList", name(9), "", "!a formula names defined name 9, which the workbook lacks"}),
    [](const auto& info) { return std::string(info.param.name); });

// In OffsetsWrapRoundTheSheet, row 4 - 5 = -1 becomes 65535 and column 2 - 3 = -1 becomes 255,
// hence IV65536. A three-dimensional reference has the same token in both modes, so the mode
// decides: ref3d(1, 1, 1) is B2 in a cell formula but D6 here. Token 0x2D means offsets by itself,
// so its row needs no shared mode.
INSTANTIATE_TEST_SUITE_P(
    SharedFormulas, Decompile,
    ::testing::Values(
        // Relative parts are offsets from the cell (C5 here) and wrap round the sheet.
        Case{"RelativeOffsets", ref_n(-1, 0) + ref_n(0, -2) + tok::op(0x03), "", "C4+A5", FormulaMode::shared},
        Case{"AbsolutePartsStay", tok::ref(0, 0, false, false, 0x4C) + ref_n(2, 1) + tok::op(0x03), "", "$A$1+D7",
             FormulaMode::shared},
        Case{"OffsetsWrapRoundTheSheet", ref_n(-5, -3), "", "IV65536", FormulaMode::shared},
        Case{"ThreeDimensionalReferencesAreOffsetsToo", ref3d(1, 1, 1), "", "'My Sheet'!D6", FormulaMode::shared},
        Case{"RelativeAreaInACellFormula", area(0x2D, 0, 1, 0, 0), "", "C5:C6"}),
    [](const auto& info) { return std::string(info.param.name); });

// Array values are taken from the extra data in the order their tokens need them. In
// CachedAreaOfASubExpressionIsSkipped that data starts with a count of 1 and one 8-byte rectangle;
// only after those 10 bytes come the array's size, a type byte 1 and the number 3. Without
// skipping the rectangle the array would be read from the wrong place. The failure rows cover data
// that stops early, unread tokens, and a stack that does not end with exactly one expression.
INSTANTIATE_TEST_SUITE_P(
    ArraysAndMalformedTokens, Decompile,
    ::testing::Values(Case{"ArrayConstant", bytes({0x60, 0, 0, 0, 0, 0, 0, 0}) + attr(0x10, 0),
                           [] {
                               std::string e;
                               // Both sizes are stored less one, and the values follow row by row.
                               put8(e, 1);   // two columns
                               put16(e, 1);  // two rows
                               // Each value starts with a type byte: 1 for a number, 2 for text, 4
                               // for a boolean, 16 for an error.
                               put8(e, 1);
                               x::put_double(e, 1);
                               put8(e, 2);
                               e += x::unicode_string("a\"b");
                               put8(e, 4);
                               // Booleans and errors are padded to 8 bytes, the size of a number,
                               // so the next type byte is found at the same distance.
                               e += bytes({1, 0, 0, 0, 0, 0, 0, 0});
                               put8(e, 16);
                               e += bytes({0x2A, 0, 0, 0, 0, 0, 0, 0});
                               return e;
                           }(),
                           "SUM({1,\"a\"\"b\";TRUE,#N/A})"},
                      Case{"ArrayValuesMissing", bytes({0x60, 0, 0, 0, 0, 0, 0, 0}), bytes({1, 1}),
                           "!an array constant's values are missing"},
                      Case{"SubExpressionMarksAreNoText",
                           bytes({0x29, 7, 0}) + area(0x25, 0, 1, 0, 0) + area(0x25, 0, 0, 0, 1) + tok::op(0x0F) +
                               attr(0x10, 0),
                           "", "SUM(A1:A2 A1:B1)"},
                      Case{"CachedAreaOfASubExpressionIsSkipped",
                           bytes({0x26, 0, 0, 0, 0, 7, 0}) + area(0x25, 0, 1, 0, 0) +
                               bytes({0x60, 0, 0, 0, 0, 0, 0, 0}) + tok::op(0x03),
                           bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}) + x::number_result(3), "A1:A2+{3}"},
                      Case{"ExtendedTokenIsNotRead", bytes({0x18, 0x19, 0, 0, 0, 0}), "",
                           "!the formula holds token 24, which is not read"},
                      Case{"TokensEndEarly", bytes({0x44, 0, 0}), "", "!the formula's tokens end early"},
                      Case{"TextConstantCutShort", bytes({0x17, 5, 0, 'a'}), "", "!a text constant is cut short"},
                      Case{"OperatorWithoutOperands", A1 + tok::op(0x03), "", "!an operator lacks its operands"},
                      Case{"TwoExpressionsLeft", A1 + B2, "", "!the formula's tokens do not make one expression"},
                      Case{"NothingAtAll", "", "", "!the formula's tokens do not make one expression"},
                      Case{"SharedFormulaPointerInsideAFormula", tok::exp(0, 0), "",
                           "!the formula holds token 1, which is not read"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormulaSheetName, QuotesWhatIsNotAPlainName) {
    // The literal is split after \x9C because a hex escape takes in following hex digits, and the
    // 'b' and 'e' of the name would count as such. The quoted names include those that could be
    // read as references: xfd1048576 is the last cell of an .xlsx sheet, while XFE1 lies one
    // column beyond and stays plain. R1C1, rc and C would pass for row-and-column notation.
    const std::pair<const char*, const char*> cases[] = {
        {"Sheet1", "Sheet1"},
        {"Data_2024.v2", "Data_2024.v2"},
        {"\xC3\x9C"
         "bersicht",
         "\xC3\x9C"
         "bersicht"},
        {"My Sheet", "'My Sheet'"},
        {"It's", "'It''s'"},
        {"2024", "'2024'"},
        {"A1", "'A1'"},
        {"xfd1048576", "'xfd1048576'"},
        {"XFE1", "XFE1"},
        {"R1C1", "'R1C1'"},
        {"rc", "'rc'"},
        {"C", "'C'"},
        {"Rates", "Rates"},
        {"a-b", "'a-b'"},
        {"", "''"},
        {".x", "'.x'"},
    };
    for (const auto& [name, written] : cases) EXPECT_EQ(formula_sheet_name(name), written) << name;
}

// An empty name means that the index has no entry. That includes 255, the index for calls whose
// name is given as an operand.
TEST(BuiltinFunctions, KnowsTheTable) {
    EXPECT_EQ(builtin_function_name(0), "COUNT");
    EXPECT_EQ(builtin_function_name(4), "SUM");
    EXPECT_EQ(builtin_function_name(102), "VLOOKUP");
    EXPECT_EQ(builtin_function_name(345), "SUMIF");
    EXPECT_EQ(builtin_function_name(367), "VARA");
    EXPECT_EQ(builtin_function_name(55), "");
    EXPECT_EQ(builtin_function_name(255), "");
}

}  // namespace
}  // namespace quarrow::platform
