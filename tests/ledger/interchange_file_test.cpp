// The cleaning tool's interchange file: its checks, its synthetic sheet and its reading.
#include "ledger/interchange_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/ledger_reading.h"
#include "support/case_names.h"

namespace quarrow::ledger {
namespace {

using records::GeneralLedgerRecord;
using Kind = InterchangeError::Kind;

// A summary stating `transactions` postings and the two totals.
std::string summary(std::uint64_t transactions, const std::string& debits, const std::string& credits) {
    // The totals are placed between quotes, so a caller can state text that is no number at all.
    // The other members are fixed, and a test that needs one changed edits the finished text.
    return R"({"interchangeVersion":"x","accounts":2,"transactions":)" + std::to_string(transactions) +
           R"(,"periodFrom":null,"debitTotal":")" + debits + R"(","creditTotal":")" + credits +
           R"(","balanced":true,"zeroAmountTransactions":0,"accountsReconciled":0,)"
           R"("accountsDiverged":0,"accountsWithoutRunningBalance":0,"reconciliationComplete":false,)"
           R"("discarded":{"blank_row":3},"discardedTotal":3,"blocked":0,"synthesisedAccountCodes":0})";
}
// The source identity of a posting cleaned from `row` of the workbook.
std::string identity(unsigned row = 2) {
    // The normalizedRowId is the same for each posting built here, so postings in a test differ by
    // originalRowNumber at most, the number that refusals quote as the source row.
    return R"({"workbookFingerprint":"f","sheetName":"S","originalRowNumber":)" + std::to_string(row) +
           R"(,"normalizedRowId":"r"})";
}
const std::string kIdentity = identity();

// One posting to Sales whose amounts are the members given.
std::string record(const std::string& amounts, unsigned row = 2) {
    // The amounts are spliced in as raw JSON members, without a comma at either end. That lets a
    // caller repeat a key already written here, such as accountCode, or give an amount as a bare
    // number.
    return R"({"accountCode":"4000","accountName":"Sales","accountCodeSynthesised":false,)" + amounts +
           R"(,"sourceRowIdentity":)" + identity(row) + "}";
}
const std::string kDebit = record(R"("signedAmount":"765.43")");
const std::string kCredit = record(R"("signedAmount":"-765.43")");
const std::string kPostings = "[" + kDebit + "," + kCredit + "]";
const std::string kSummary = summary(2, "765.43", "765.43");
// The quotes are part of the value, so a test can pass a bare 1 and get a version that is a JSON
// number.
const std::string kVersion = R"("zelvik-gl-interchange-v1")";

std::string file_with(const std::string& records = kPostings, const std::string& version = kVersion,
                      const std::string& summary_text = kSummary) {
    // "notes" is a member the reader has no use for, so each file built here also shows that such
    // members are passed over. The text opens with the brace, which callers rely on: substr(1)
    // drops it to put members in front, and insert(1, ...) adds them just after it.
    return R"({"notes":[1,2],"version":)" + version + R"(,"records":)" + records + R"(,"summary":)" + summary_text +
           "}";
}

// A whole file as bytes and the kind of refusal it must get; the name becomes part of the test's
// name.
struct RejectCase {
    std::string name;
    std::string bytes;
    Kind kind;
};

class InterchangeRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(InterchangeRejects, WithItsMessage) {
    const auto r = read_interchange_file(GetParam().bytes);
    // Stops here if the file was read, because there would be no error to look at below.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, GetParam().kind);
}

// The kinds follow the order of the checks. Text that does not parse is not_json, which takes in
// an empty file and one with a byte order mark. A top level that is no object, or a version that
// is not exactly the expected string, is not_interchange: a capital letter, a trailing blank or a
// number is enough. A file with the right version but members missing or repeated is unreadable.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterchangeRejects,
    ::testing::Values(
        RejectCase{"not json", "{", Kind::not_json}, RejectCase{"empty", "", Kind::not_json},
        RejectCase{"byte order mark", "\xEF\xBB\xBF" + file_with(), Kind::not_json},
        RejectCase{"array", R"(["zelvik-gl-interchange-v1",[],{}])", Kind::not_interchange},
        RejectCase{"other version", file_with(kPostings, "\"zelvik-gl-interchange-v2\""), Kind::not_interchange},
        RejectCase{"version case", file_with(kPostings, "\"Zelvik-gl-interchange-v1\""), Kind::not_interchange},
        RejectCase{"version blank", file_with(kPostings, "\"zelvik-gl-interchange-v1 \""), Kind::not_interchange},
        RejectCase{"version number", file_with(kPostings, "1"), Kind::not_interchange},
        RejectCase{"no version", R"({"records":[]})", Kind::not_interchange},
        RejectCase{"no records", R"({"version":"zelvik-gl-interchange-v1","summary":)" + kSummary + "}",
                   Kind::unreadable},
        RejectCase{"no identity",
                   file_with(R"([{"accountCode":"1","accountName":"A",)"
                             R"("accountCodeSynthesised":false,"signedAmount":"1"}])"),
                   Kind::unreadable},
        // The file's own members, each given twice: the last alone would read, and agree with the
        // summary.
        RejectCase{"version twice", R"({"version":"zelvik-gl-interchange-v1",)" + file_with().substr(1),
                   Kind::unreadable},
        RejectCase{"records twice, the first a posting longer",
                   R"({"records":[)" + kDebit + "," + kDebit + "," + kCredit + "]," + file_with().substr(1),
                   Kind::unreadable},
        RejectCase{"summary twice", file_with().insert(1, R"("summary":)" + kSummary + ","), Kind::unreadable},
        // The version is checked first, on the last one given.
        RejectCase{"version twice, the last another",
                   R"({"version":"zelvik-gl-interchange-v1",)" +
                       file_with(kPostings, "\"zelvik-gl-interchange-v2\"").substr(1),
                   Kind::not_interchange}),
    [](const auto& info) { return quarrow::testing::case_name(info.index, info.param.name); });

TEST(InterchangeFile, Messages) {
    EXPECT_EQ((InterchangeError{Kind::not_json, {}}).message(), "That file is not JSON.");
    EXPECT_EQ((InterchangeError{Kind::not_interchange, {}}).message(),
              "That file is not a Clarvo interchange. Export JSON from Clarvo (zelvik-gl-interchange-v1).");
    // Without a detail the sentence ends in a full stop; with one, a colon and the detail follow,
    // as the refusals further down show.
    EXPECT_EQ((InterchangeError{Kind::unreadable, {}}).message(), "That interchange file could not be read.");
}

TEST(InterchangeFile, ReadsWhatItDoesNotCheck) {
    const auto r = read_interchange_file(file_with());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->records.size(), 2u);
    // The summary's own interchangeVersion is carried through as given, although "x" is not the
    // version the file itself must state.
    EXPECT_EQ(r->summary.interchange_version, "x");
    EXPECT_EQ(r->summary.discarded, (std::map<std::string, std::uint64_t>{{"blank_row", 3}}));
}

// The text with the first occurrence of `from` replaced by `to`.
std::string replace_first(std::string text, std::string_view from, std::string_view to) {
    // The text must contain `from`: otherwise find() gives npos and replace() throws
    // std::out_of_range. Just the first match changes, so in a posting or summary it is the
    // earliest member of that name.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// A file that must be refused as unreadable, with the exact words that say where the fault lies.
struct NamedRefusal {
    std::string name;
    std::string bytes;
    std::string where;  // after "That interchange file could not be read: "
};

// Every object of the file gives each key once, every member holds what it must and every amount
// reads exactly; each refusal says which member, posting or summary is at fault.
TEST(InterchangeFile, RefusalsNameWhatIsAtFault) {
    // An amount this long is well formed as a number, so the cases using it are refused for size
    // and not for spelling.
    const std::string nines = "99999999999999999999999999999";  // 29 digits: past the decimal's range
    // Postings are numbered from 1 by their place in the file, with the source row added when it
    // is known: a first posting cleaned from row 14 is "posting 1 (source row 14)", and one
    // without an identity is just "posting 1". Paths inside other members count from 0, as in
    // "extra[0]". Amounts are read before totals are compared, so the oversized debit is named
    // although its file would not match its summary either. The decimal comma in "765,43" is
    // refused, while "1,500.00" further down reads.
    const std::vector<NamedRefusal> cases = {
        {"an account code given twice",
         file_with("[" + record(R"("accountCode":"9999","signedAmount":"765.43")", 14) + "," + kCredit + "]"),
         R"(the member "accountCode" is given twice in posting 1 (source row 14).)"},
        {"a signed amount given twice",
         file_with("[" + kDebit + "," + record(R"("signedAmount":"1","signedAmount":"-765.43")", 9) + "]"),
         R"(the member "signedAmount" is given twice in posting 2 (source row 9).)"},
        {"a summary total given twice",
         file_with(kPostings, kVersion, summary(2, "765.43", "765.43").insert(1, R"("debitTotal":"1",)")),
         R"(the member "debitTotal" is given twice in the summary.)"},
        {"the file's own version given twice", R"({"version":"zelvik-gl-interchange-v1",)" + file_with().substr(1),
         R"(the member "version" is given twice in the file itself.)"},
        {"a member of a source identity given twice",
         file_with(
             "[" + kDebit + "," +
             replace_first(record(R"("signedAmount":"-765.43")"), R"("sheetName")", R"("sheetName":"T","sheetName")") +
             "]"),
         R"(the member "sheetName" is given twice in posting 2 (source row 2), within "sourceRowIdentity".)"},
        {"a reason given twice in the discarded rows",
         file_with(kPostings, kVersion, replace_first(kSummary, R"("blank_row")", R"("blank_row":1,"blank_row")")),
         R"(the member "blank_row" is given twice in the summary, within "discarded".)"},
        {"a key given twice inside a member nothing reads", file_with().insert(1, R"("extra":[{"a":1,"a":2}],)"),
         R"(the member "a" is given twice in the file itself, within "extra[0]".)"},
        {"an amount given as a JSON number",
         file_with("[" + kDebit + "," + record(R"("signedAmount":-765.43)", 9) + "]"),
         R"(the member "signedAmount" of posting 2 (source row 9) cannot hold floating point `-765.43`.)"},
        {"a summary total given as a JSON number",
         file_with(kPostings, kVersion,
                   replace_first(kSummary, R"("creditTotal":"765.43")", R"("creditTotal":765.43)")),
         R"(the member "creditTotal" of the summary cannot hold floating point `765.43`.)"},
        {"a posting without its source row",
         file_with(R"([{"accountCode":"1","accountName":"A","accountCodeSynthesised":false,"signedAmount":"1"}])"),
         R"(the member "sourceRowIdentity" of posting 1 is missing.)"},
        {"no postings at all", R"({"version":"zelvik-gl-interchange-v1","summary":)" + kSummary + "}",
         R"(the file has no member "records".)"},
        {"a signed amount past the decimal's range",
         file_with("[" + kDebit + "," + record(R"("signedAmount":"-)" + nines + R"(")", 9) + "]", kVersion,
                   summary(2, "765.43", "765.43")),
         R"(the amount "-)" + nines + R"(" in "signedAmount" of posting 2 (source row 9) cannot be read exactly.)"},
        {"a debit shown past the decimal's range",
         file_with("[" + record(R"("signedAmount":"1","debitAsShown":")" + nines + R"(.00")", 7) + "," + kCredit + "]"),
         R"(the amount ")" + nines + R"(.00" in "debitAsShown" of posting 1 (source row 7) cannot be read exactly.)"},
        {"a letter O for a zero",
         file_with("[" + record(R"("signedAmount":"105.00")") + "," + record(R"("signedAmount":"-1O5.00")", 3) + "]",
                   kVersion, summary(2, "105.00", "105.00")),
         R"(the amount "-1O5.00" in "signedAmount" of posting 2 (source row 3) cannot be read exactly.)"},
        {"a credit shown with a decimal comma",
         file_with("[" + kDebit + "," + record(R"("signedAmount":"-765.43","creditAsShown":"765,43")", 4) + "]"),
         R"(the amount "765,43" in "creditAsShown" of posting 2 (source row 4) cannot be read exactly.)"},
    };
    for (const NamedRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_interchange_file(c.bytes);
        ASSERT_FALSE(r.has_value());
        // A repeated key, a wrong type, a missing member and an unreadable amount share one kind,
        // so the message alone tells them apart.
        EXPECT_EQ(r.error().kind, Kind::unreadable);
        EXPECT_EQ(r.error().message(), "That interchange file could not be read: " + c.where);
    }
}

TEST(InterchangeFile, AKeyGivenOnceInEachOfTwoObjectsIsNoRepeat) {
    // The key "a" occurs three times, in two array elements and at the top level, but once in each
    // object. Repeats are judged object by object, so the file reads.
    const std::string twice_over = file_with().insert(1, R"("extra":[{"a":1},{"a":2}],"a":3,)");
    const auto r = read_interchange_file(twice_over);
    // The message after << is evaluated only when the assertion fails, so error() is not called on
    // a file that was read.
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->records.size(), 2u);
}

// Postings and a summary that may disagree. An empty refusal means the file must read.
struct AgreementCase {
    std::string name;
    std::string records;
    std::string summary;
    std::string refusal;  // after "That interchange file disagrees with its own summary: "; "" reads
};

// The postings are counted and their debit and credit texts added as the import reads them, and
// compared with the summary as decimals.
TEST(InterchangeFile, ThePostingsMustAgreeWithTheSummary) {
    // An amount as shown takes precedence over the signed one. Debits are 1,500.00; credits are
    // R1,000.00 as shown, not the signed 1500, plus 500.000, which makes 1500. The zero posting
    // adds to neither side but is still counted, so there are four.
    const std::string shown = "[" + record(R"("signedAmount":"1500","debitAsShown":"1,500.00")") + "," +
                              record(R"("signedAmount":"-1500","creditAsShown":"R1,000.00")") + "," +
                              record(R"("signedAmount":"-500.000")") + "," + record(R"("signedAmount":"0.00")") + "]";
    // Count, debits and credits must each agree: 500 stated postings are refused although both
    // totals are zero, and repeating the debit gives 3 postings and 2 x 765.43 = 1530.86. A stated
    // total that is not a number counts as a disagreement and is quoted as it stands, not treated
    // as an unreadable file.
    const std::vector<AgreementCase> cases = {
        {"amounts as shown and signed, totals at another scale", shown, summary(4, "1500", "1500.0"), ""},
        {"no postings, none stated", "[]", summary(0, "0", "0.00"), ""},
        {"a posting given twice", "[" + kDebit + "," + kCredit + "," + kDebit + "]", kSummary,
         "the summary states 2 postings, debits 765.43 and credits 765.43, but the file holds 3 postings, "
         "debits 1530.86 and credits 765.43."},
        {"500 postings stated, none given", "[]", summary(500, "0", "0"),
         "the summary states 500 postings, debits 0 and credits 0, but the file holds 0 postings, debits 0 and "
         "credits 0."},
        {"a stated total that is not a number", kPostings, summary(2, "765.43", "not a number"),
         "the summary states 2 postings, debits 765.43 and credits not a number, but the file holds 2 postings, "
         "debits 765.43 and credits 765.43."},
    };
    for (const AgreementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_interchange_file(file_with(c.records, kVersion, c.summary));
        // A file that reads has no error, so the checks on the refusal are skipped.
        if (c.refusal.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().message();
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, Kind::disagrees_with_summary);
        EXPECT_EQ(r.error().message(), "That interchange file disagrees with its own summary: " + c.refusal);
    }
}

// Postings that each read but add up beyond the decimal's range are refused for that, not with
// two figures that look alike; a sum just inside the range still reads.
TEST(InterchangeFile, TotalsBeyondAnExactAmountAreSaidToBeSo) {
    const std::string half = "50000000000000000000000000000";  // two of these pass 2^96
    // Two of these make 6 followed by 28 zeros, still below 2^96, which is about 7.9 followed by
    // 28 places.
    const std::string inside = "30000000000000000000000000000";
    struct Case {
        std::string name;
        std::string records;
        std::string summary;
        std::string refusal;  // after "That interchange file could not be read: "; "" reads
    };
    // Each summary states the true sum, so in the first two cases neither the count nor the totals
    // are wrong: the sum itself cannot be held. Each single amount does fit, so the refusal can
    // come only from adding them.
    const std::vector<Case> cases = {
        {"debits",
         "[" + record(R"("signedAmount":")" + half + "\"") + "," + record(R"("signedAmount":")" + half + "\"") + "]",
         summary(2, "100000000000000000000000000000", "0"),
         "the postings' debits add up to more than an exact amount can hold, so the file's totals cannot be "
         "checked."},
        {"credits",
         "[" + record(R"("signedAmount":"-)" + half + "\"") + "," + record(R"("signedAmount":"-)" + half + "\"") + "]",
         summary(2, "0", "100000000000000000000000000000"),
         "the postings' credits add up to more than an exact amount can hold, so the file's totals cannot be "
         "checked."},
        {"debits inside the range",
         "[" + record(R"("signedAmount":")" + inside + "\"") + "," + record(R"("signedAmount":")" + inside + "\"") +
             "]",
         summary(2, "60000000000000000000000000000", "0"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_interchange_file(file_with(c.records, kVersion, c.summary));
        if (c.refusal.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().message();
            continue;
        }
        ASSERT_FALSE(r.has_value());
        // The kind is unreadable and not disagrees_with_summary, because no comparison could be
        // made.
        EXPECT_EQ(r.error().kind, Kind::unreadable);
        EXPECT_EQ(r.error().message(), "That interchange file could not be read: " + c.refusal);
    }
}

// Builds a record directly, without going through JSON. The optional texts keep an absent amount
// as shown (nullopt) apart from one that is present but empty, a difference the sheet depends on.
GeneralLedgerRecord posting(std::string signed_amount, std::optional<std::string> debit = std::nullopt,
                            std::optional<std::string> credit = std::nullopt) {
    GeneralLedgerRecord r;
    r.account_code = "4000";
    r.account_name = "Sales";
    r.signed_amount = std::move(signed_amount);
    r.debit_as_shown = std::move(debit);
    r.credit_as_shown = std::move(credit);
    return r;
}

// A record and the texts its Debit and Credit cells must hold; an empty text stands for an empty
// cell.
struct AmountCase {
    GeneralLedgerRecord record;
    std::string debit;
    std::string credit;
};

TEST(InterchangeSheet, DebitAndCreditTexts) {
    // Without amounts as shown, the signed amount picks the column: "-1500.00" loses its sign and
    // goes to credit, keeping its two decimals. Blanks are trimmed, an exponent is written out,
    // and zero becomes a plain "0" in debit even when written "-0.000". Text that is no number
    // goes to debit unchanged, so it stays visible in the sheet. Amounts as shown are used as they
    // are, with their commas and currency token.
    const std::vector<AmountCase> cases = {
        {posting("-1500.00"), "", "1500.00"},
        {posting(" 250 "), "250", ""},
        {posting("0.00"), "0", ""},
        {posting("-0.000"), "0", ""},
        {posting("n/a"), "n/a", ""},
        {posting("1.5E3"), "1500", ""},
        {posting("-1500", std::nullopt, "1,500.00"), "", "1,500.00"},
        {posting("7", "R 7", ""), "R 7", ""},
    };
    std::vector<GeneralLedgerRecord> records;
    for (const auto& c : cases) records.push_back(c.record);
    const import::LoadedWorksheet sheet = interchange_records_as_sheet(records, "c.json", std::string(64, '0'));
    // One row more than the records, for the header, which is why record i is looked up at row i +
    // 1 below.
    ASSERT_EQ(sheet.rows.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Columns count from 0, so 5 is Debit and 6 is Credit, the same numbers the column mapping
        // gives at the end of the file.
        const auto& cells = sheet.rows[i + 1].cells;
        EXPECT_EQ(cells[5].raw(), cases[i].debit) << i;
        EXPECT_EQ(cells[6].raw(), cases[i].credit) << i;
        // A side without an amount must be a truly empty cell and not a text cell holding "",
        // which raw() alone would not tell apart.
        EXPECT_EQ(cells[5].kind,
                  cases[i].debit.empty() ? records::SourceValueKind::empty : records::SourceValueKind::text)
            << i;
    }
}

TEST(InterchangeSheet, Shape) {
    GeneralLedgerRecord blank = posting("1");
    blank.account_code = "";
    GeneralLedgerRecord full = posting("1");
    full.date = "2024-03-01";
    full.description = "Sale";
    full.reference = "INV1";
    // Both amounts as shown are present but empty. They still take the place of the signed amount,
    // so the "1" does not reach the sheet and both cells come out empty.
    GeneralLedgerRecord empty_texts = posting("1", "", "");
    empty_texts.description = "";
    const std::vector<GeneralLedgerRecord> records = {blank, full, empty_texts};
    const auto sheet = interchange_records_as_sheet(records, "c.json", "fp");
    EXPECT_EQ(sheet.sheet_name, "GL");
    EXPECT_EQ(sheet.file_name, "c.json");
    EXPECT_EQ(sheet.file_fingerprint, "fp");
    EXPECT_EQ(sheet.row_count, 4u);
    EXPECT_EQ(sheet.column_count, 7u);
    std::vector<std::string> header;
    for (const auto& c : sheet.rows[0].cells) header.emplace_back(c.raw());
    EXPECT_EQ(header, (std::vector<std::string>{"Date", "Account code", "Account name", "Description", "Reference",
                                                "Debit", "Credit"}));
    const auto& b = sheet.rows[1].cells;
    // Row numbers count from 1 and the header takes the first, so the first record sits on row 2.
    EXPECT_EQ(sheet.rows[1].original_row_number, 2u);
    // The date was never set, and an absent optional text gives an empty cell; the account code is
    // set but blank and stays text.
    EXPECT_EQ(b[0].kind, records::SourceValueKind::empty);
    EXPECT_EQ(b[1].kind, records::SourceValueKind::text);  // a text cell even when empty
    EXPECT_EQ(b[1].raw(), "");
    EXPECT_EQ(b[3].kind, records::SourceValueKind::empty);
    const auto& f = sheet.rows[2].cells;
    EXPECT_EQ(f[0].raw(), "2024-03-01");
    EXPECT_EQ(f[3].raw(), "Sale");
    EXPECT_EQ(f[4].raw(), "INV1");
    // A present but empty description stays a text cell; empty amounts as shown are empty cells.
    const auto& e = sheet.rows[3].cells;
    EXPECT_EQ(e[3].kind, records::SourceValueKind::text);
    EXPECT_EQ(e[5].kind, records::SourceValueKind::empty);
    EXPECT_EQ(e[6].kind, records::SourceValueKind::empty);
    // No records still gives a sheet with its header row.
    EXPECT_EQ(interchange_records_as_sheet({}, "c.json", "fp").row_count, 1u);
}

// The sheet's layout is known beforehand, so the mapping and conventions are fixed ones, not
// worked out from the cells, and no question is left to ask.
TEST(InterchangeReading, FixedMappingConventionsAndDisclosure) {
    const auto file = read_interchange_file(file_with());
    ASSERT_TRUE(file.has_value());
    const records::LedgerRead r = interchange_read_disclosure(*file, "c.json");
    EXPECT_EQ(r.sheet_name, "GL");
    // Counted from 1, like the row numbers of the sheet.
    EXPECT_EQ(r.header_row, 1u);
    EXPECT_EQ(r.mapping, template_column_mapping());
    EXPECT_EQ(r.conventions, interchange_import_conventions());
    EXPECT_EQ(r.conventions.dates.convention, records::DateConvention::iso_only);
    EXPECT_TRUE(r.questions.empty());
    // The second line gives the count and totals of the file's postings, which have already been
    // checked against its summary when the file was read.
    EXPECT_EQ(r.disclosure,
              (std::vector<std::string>{"Imported from a Clarvo interchange (zelvik-gl-interchange-v1). The layout was "
                                        "confirmed in the Clarvo, so nothing is asked here.",
                                        "2 postings. Debits 765.43, credits 765.43."}));
    std::string compact;
    template_column_mapping().write_json_compact(compact);
    // Just the start of the text is compared, so members after creditColumn can change without
    // failing here. Columns 5 and 6 must match where the synthetic sheet puts Debit and Credit, or
    // amounts would be read from the wrong cells.
    EXPECT_TRUE(
        compact.starts_with(R"({"accountAssignment":{"mode":"columns"},"rowJoin":{"mode":"one_row_per_transaction"},)"
                            R"("amount":{"mode":"debit_credit","debitColumn":5,"creditColumn":6,)"))
        << compact;
}

}  // namespace
}  // namespace quarrow::ledger
