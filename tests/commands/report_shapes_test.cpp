// General-ledger reports shaped as systems in several countries print them, read and imported as a
// new user would, through the ledger commands: each either imports exactly (every posting under its
// own account with its own sheet, row, date and amount, every balance, total and heading set aside,
// nothing blocked) or asks first, naming the cause, and an import before the answer stores nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/ledger_commands.h"
#include "commands/workbook_commands.h"
#include "platform/hashing.h"
#include "platform/json/json_text.h"
#include "project/engagement.h"
#include "project/engagement_file.h"
#include "project/engagement_ledger_file.h"
#include "support/command_calls.h"
#include "support/country_shapes.h"
#include "support/fixture_files.h"
#include "support/project_samples.h"

namespace quarrow::testing::country_shapes {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in Shape's own
// namespace. With it, a failing case prints the shape's name rather than the raw bytes of the
// struct.
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

}  // namespace quarrow::testing::country_shapes

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;
namespace shapes = quarrow::testing::country_shapes;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::json_text;

// A canonical decimal text ("-1234.5", "0") in cents; nullopt for anything finer or not a number.
std::optional<std::int64_t> cents_of(std::string_view text) {
    // Reads the sign, the whole part and two decimals as one integer, so that amounts compare
    // without rounding. "-1234.5" loses its sign, gives 1234 from the whole part, becomes 12345
    // and then 123450 with the padded zero, and returns -123450.
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Without a point, find gives npos and substr(0, npos) takes the whole text, so "12" needs no
    // branch of its own here and reads as 1200.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    // The whole part is required, so "", "-" and ".5" are refused, while "1." passes as 100. The
    // length of the fraction is what counts, not its value: "1.200" is refused as well.
    if (whole.empty() || fraction.size() > 2) return std::nullopt;
    std::int64_t cents = 0;
    for (const char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    // Runs twice whatever the fraction's length, filling missing decimals with zeros. A second
    // point lands in the fraction and fails the digit test.
    for (std::size_t i = 0; i < 2; ++i) {
        const char c = i < fraction.size() ? fraction[i] : '0';
        if (c < '0' || c > '9') return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    return negative ? -cents : cents;
}

using Answers = std::map<std::string, std::string>;

// The opening brace makes the length 1, so the comma goes in before each member but the first, and
// an empty map gives "{}". Members come out in the map's order, sorted by question id.
std::string answers_json(const Answers& answers) {
    std::string out = "{";
    for (const auto& [id, option] : answers)
        out += (out.size() > 1 ? "," : "") + json_text(id) + ":" + json_text(option);
    return out + "}";
}

// Postings and net movement of one account.
struct Movement {
    // The count stands beside the net because the net alone can hide a loss: if postings of 100
    // and -100 both go missing, the net is still 0 but the count is short by two.
    std::uint32_t postings = 0;
    std::int64_t net_cents = 0;
    bool operator==(const Movement&) const = default;
};

void PrintTo(const Movement& m, std::ostream* out) {
    *out << m.postings << " postings, net " << m.net_cents << " cents";
}

// Joins the wire names of the row's issues with spaces for the failure messages, and gives an
// empty text for a row without issues. The name table is indexed by the enumerator's numeric
// value.
std::string issue_codes(const records::ImportedRow& row) {
    std::string codes;
    for (const records::ImportIssue& issue : row.issues) {
        codes +=
            (codes.empty() ? "" : " ") + std::string(json_wire_names(issue.code)[static_cast<std::size_t>(issue.code)]);
    }
    return codes;
}

// A row marked for review still counts as a posting. The comparison below treats it like a ready
// one, so its account, date and amount must match too.
bool is_posting(records::RowClassification c) {
    return c == records::RowClassification::ready || c == records::RowClassification::review;
}

// One shape per test case. SetUp leaves a saved engagement and the shape's workbook in a directory
// of their own, and the helpers then send the ledger commands the same paths, answers and year
// end, so that a read and an import speak of the same workbook.
class ReportShapesTest : public ::testing::TestWithParam<shapes::Shape> {
protected:
    void SetUp() override {
        dir_ = fs::path(quarrow::testing::temp_path("report-shapes-" + GetParam().name));
        // A ledger left by an earlier run would make the checks that nothing was stored fail, so
        // the directory starts empty.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // canonical needs an existing path, so it comes after the directory is created. The
        // caller's variables and the other paths are built from the resolved form.
        dir_ = fs::canonical(dir_);
        caller_ = std::make_unique<CommandCaller>(
            VariableMap{{"HOME", dir_.string()}, {"ZELVIK_PAPERS_ROOT", (dir_ / "papers").string()}});
        engagement_ = project::create_engagement("eng-1", records::test::sample_details()).value();
        // A fatal failure here keeps the test body from running, as the import is given this saved
        // engagement's path.
        ASSERT_TRUE(project::save_engagement_document(engagement_path().string(), engagement_));
        source_ = dir_ / (GetParam().name + ".xlsx");
        // The stream is a temporary, closed at the end of this statement, so the workbook is
        // completely written before a command opens it. Binary mode keeps its bytes as built.
        std::ofstream(source_.string(), std::ios::binary)
            << quarrow::testing::ledger_shapes::workbook_of(GetParam().sheets, GetParam().merged);
    }

    fs::path engagement_path() const { return dir_ / "audit-engagement.json"; }
    // Whether this file exists is how the tests tell a stored import from a refused one.
    fs::path ledger_path() const { return dir_ / "audit-engagement.ledger.json"; }

    // The open questions of the read under `answers`, as (id, prompt), read as the page reads it:
    // with the engagement's financial year end.
    std::vector<std::pair<std::string, std::string>> open_questions(const Answers& answers) {
        const CommandAnswer read = caller_->call(
            "read_engagement_ledger_path",
            "{\"path\":" + json_text(source_.string()) + ",\"answers\":" + answers_json(answers) +
                ",\"yearEnd\":" + json_text(platform::format_iso_date(engagement_.details.financial_year_end)) + "}");
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. A refused read is recorded as a failure here, so the empty list returned next
        // cannot pass for a read without questions.
        EXPECT_TRUE(read.ok) << read.json;
        std::vector<std::pair<std::string, std::string>> questions;
        if (!read.ok) return questions;
        const auto reply = platform::parse_json(read.json);
        if (!reply) return questions;
        for (const auto& q : reply->find("read")->find("questions")->as_array())
            questions.emplace_back(q.find("id")->as_string(), q.find("prompt")->as_string());
        return questions;
    }

    // `manual` is JSON text that goes into the request as it stands. When it is empty the member
    // is left out altogether, and the import follows the read's own layout.
    CommandAnswer import_ledger(const Answers& answers, const std::string& manual = {}) {
        std::string engagement;
        engagement_.write_json_compact(engagement);
        return caller_->call(
            "import_engagement_ledger",
            "{\"engagement\":" + engagement + ",\"engagementPath\":" + json_text(engagement_path().string()) +
                ",\"path\":" + json_text(source_.string()) + ",\"actor\":\"ann\",\"answers\":" + answers_json(answers) +
                (manual.empty() ? "" : ",\"manual\":" + manual) + "}");
    }

    // The read under `answers`, as the page is given it.
    std::optional<records::LedgerReadResult> read_result(const Answers& answers) {
        // Sends the same request as open_questions but keeps the whole result. A failure is not
        // recorded here: it comes back as nullopt, which the caller has to assert on.
        const CommandAnswer read = caller_->call(
            "read_engagement_ledger_path",
            "{\"path\":" + json_text(source_.string()) + ",\"answers\":" + answers_json(answers) +
                ",\"yearEnd\":" + json_text(platform::format_iso_date(engagement_.details.financial_year_end)) + "}");
        if (!read.ok) return std::nullopt;
        const auto reply = platform::parse_json(read.json);
        if (!reply) return std::nullopt;
        auto result = records::LedgerReadResult::from_json_value(*reply);
        if (!result) return std::nullopt;
        return std::move(*result);
    }

    // The layout a user would describe by hand for the sheet the read settled on: its header row,
    // columns, sign and conventions, as the adjust panel holds them.
    std::string hand_layout(const records::LedgerRead& read) {
        ImportFileRequest manual;
        manual.path = source_.string();
        std::ifstream in(source_.string(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The fingerprint is the SHA-256 of the file's bytes, taken from the workbook on disk,
        // hence the binary read above.
        manual.expected_workbook_fingerprint = platform::sha256_hex(bytes);
        manual.sheet_name = read.sheet_name;
        manual.header_row = read.header_row;
        // Needs a read that has a mapping; the caller skips the test before coming here when there
        // is none.
        manual.mapping = *read.mapping;
        manual.conventions = read.conventions;
        manual.requirements = read.requirements;
        std::string json;
        records::write_json_compact(manual, json);
        return json;
    }

    // The stored ledger against the postings the shape prints.
    void expect_stored_exactly(const shapes::Shape& shape);

    fs::path dir_;
    fs::path source_;
    std::unique_ptr<CommandCaller> caller_;
    records::Engagement engagement_;
};

TEST_P(ReportShapesTest, ImportsExactlyUnderItsOwnAccountsOrAsks) {
    const shapes::Shape& shape = GetParam();
    if (!shape.known_fault.empty()) GTEST_SKIP() << shape.known_fault;

    // These answers go in with the first read. Those in `answered` are held back until the
    // question has been seen and the import refused.
    Answers answers = shape.answers;
    auto questions = open_questions(answers);
    std::string asked;
    for (const auto& [id, prompt] : questions) asked += "\n  " + id + ": " + prompt;
    bool names_the_cause = false;
    // One prompt containing one of the expected texts is enough, and further questions may be open
    // beside it.
    for (const auto& [id, prompt] : questions) {
        for (const std::string& text : shape.asks)
            names_the_cause = names_the_cause || prompt.find(text) != std::string::npos;
    }

    // A shape that may import or ask takes this branch when the question names the cause. If it
    // asks about something else, it falls through and fails on the open question below.
    if (shape.outcome == shapes::Outcome::asks ||
        (shape.outcome == shapes::Outcome::imports_or_asks && names_the_cause)) {
        EXPECT_TRUE(names_the_cause) << "no open question names the cause; asked:" << asked;
        const CommandAnswer refused = import_ledger(answers);
        EXPECT_FALSE(refused.ok) << "an import before the answer was stored";
        EXPECT_FALSE(fs::exists(ledger_path()));
        // Without a listed answer there is nothing to import, and the refusal is the whole of the
        // test.
        if (shape.answered.empty()) return;
        // Answered as a user would, the same workbook imports exactly.
        answers.insert(shape.answered.begin(), shape.answered.end());
        // Read afresh, since what counts now is what is still open under the added answers.
        questions = open_questions(answers);
        asked.clear();
        for (const auto& [id, prompt] : questions) asked += "\n  " + id + ": " + prompt;
    }

    EXPECT_TRUE(questions.empty()) << "asked:" << asked;
    const CommandAnswer answer = import_ledger(answers);
    ASSERT_TRUE(answer.ok) << answer.json.substr(0, 600);
    expect_stored_exactly(shape);
}

// Compares in two ways: totals by account, which catch lost, doubled or misplaced postings, and
// row by row, which tells where a difference comes from. Both tests end here, so the read's road
// and the hand road are held to the same postings.
void ReportShapesTest::expect_stored_exactly(const shapes::Shape& shape) {
    const auto stored = project::read_ledger_sidecar_file(ledger_path().string());
    ASSERT_TRUE(stored.has_value()) << stored.error();
    const std::vector<records::ImportedRow>& rows = stored->accepted.import_result.rows;

    std::map<std::string, Movement> expected_accounts;
    // A row that names two accounts carries a posting under each.
    std::map<std::pair<std::string, std::uint32_t>, std::vector<const shapes::Posting*>> expected_rows;
    for (const shapes::Posting& p : shape.postings) {
        ++expected_accounts[p.code].postings;
        expected_accounts[p.code].net_cents += p.cents;
        // Keyed by sheet and row, as row numbers repeat from sheet to sheet. The pointers lead
        // into shape.postings, which outlives this function's maps.
        expected_rows[{p.sheet, p.row}].push_back(&p);
    }

    std::map<std::string, Movement> accounts;
    std::vector<std::string> misread;  // every row read otherwise than the report prints it
    std::size_t seen = 0;
    for (const records::ImportedRow& row : rows) {
        const auto key = std::pair{row.identity.sheet_name, row.identity.original_row_number};
        const std::string where = "'" + key.first + "' row " + std::to_string(key.second) + ": ";
        const auto found = expected_rows.find(key);
        const records::NormalizedFields& n = row.normalized;
        // The placeholder becomes a key of its own in `accounts`, so a posting stored without an
        // account upsets the comparison of the totals.
        const std::string code = n.account_code.value_or("<no account>");
        std::optional<std::int64_t> cents;
        if (n.amount) {
            const auto debit = cents_of(n.amount->debit);
            const auto credit = cents_of(n.amount->credit);
            // Debit less credit, as the shapes' signed cents have it: a debit of "0" and a credit
            // of "12.50" give -1250. If either side cannot be read, `cents` stays empty.
            if (debit && credit) cents = *debit - *credit;
        }
        if (is_posting(row.classification)) {
            // Counted before the row is looked up, so a posting made out of a total or heading
            // shows in the totals too.
            ++accounts[code].postings;
            accounts[code].net_cents += cents.value_or(0);
        }
        if (found == expected_rows.end()) {
            // A row the shape does not list as a posting must be set aside as structural. Another
            // classification, review included, is a misreading.
            if (row.classification != records::RowClassification::structural_excluded)
                misread.push_back(
                    where + "not a posting, yet " +
                    std::string(json_wire_names(row.classification)[static_cast<std::size_t>(row.classification)]) +
                    " (" + issue_codes(row) + ")");
            continue;
        }
        // Counts stored rows that match a listed place, even if they prove misread below. A row
        // with two accounts is expected to be stored twice and so counts twice.
        ++seen;
        // On a row with two accounts, this picks the posting for the account that was read. If
        // none matches, the first one stands in, and the difference in code is reported below.
        const auto same_account = std::find_if(found->second.begin(), found->second.end(),
                                               [&](const shapes::Posting* p) { return p->code == code; });
        const shapes::Posting& p = same_account == found->second.end() ? *found->second.front() : **same_account;
        if (!is_posting(row.classification)) {
            misread.push_back(
                where + "a posting, yet " +
                std::string(json_wire_names(row.classification)[static_cast<std::size_t>(row.classification)]) + " (" +
                issue_codes(row) + ")");
            continue;
        }
        const std::string date = n.dates.empty() ? "<no date>" : n.dates.begin()->second;
        // An empty `cents` equals no number, so an unreadable amount is reported here although it
        // added 0 to the net above.
        if (code != p.code || date != p.date || cents != p.cents) {
            misread.push_back(where + "read as " + code + " " + date + " " +
                              (cents ? std::to_string(*cents) : "<no amount>") + ", printed as " + p.code + " " +
                              p.date + " " + std::to_string(p.cents));
        }
    }
    EXPECT_EQ(accounts, expected_accounts);
    EXPECT_EQ(seen, shape.postings.size()) << "postings missing from the stored rows";
    std::string listed;
    // At most 80 rows are listed, to keep the output readable; the message still gives the full
    // count.
    for (std::size_t i = 0; i < misread.size() && i < 80; ++i) listed += "\n  " + misread[i];
    EXPECT_TRUE(misread.empty()) << misread.size() << " rows misread:" << listed;
}

// The same shapes by hand, with the layout the read settled on as a user would describe it on the
// adjust panel: one road, so the hand layout imports exactly what the read does, and where the read
// still asks, so does the hand road, storing nothing.
TEST_P(ReportShapesTest, ByHandImportsAsTheReadDoes) {
    const shapes::Shape& shape = GetParam();
    if (!shape.known_fault.empty()) GTEST_SKIP() << shape.known_fault;
    Answers answers = shape.answers;
    // Both sets of answers go in at once here. insert leaves a key that is already present alone,
    // so an answer from the first set wins over one with the same id in the second.
    answers.insert(shape.answered.begin(), shape.answered.end());
    const auto read = read_result(answers);
    ASSERT_TRUE(read.has_value());
    if (!read->read.mapping) GTEST_SKIP() << "no layout read to describe by hand";
    const std::string manual = hand_layout(read->read);
    // A layout described by hand does not stand in for an answer: with a question still open the
    // import must be refused, and no ledger file may appear.
    if (!read->read.questions.empty()) {
        const CommandAnswer refused = import_ledger(answers, manual);
        EXPECT_FALSE(refused.ok) << "imported by hand with a question open: " << read->read.questions.front().id;
        EXPECT_FALSE(fs::exists(ledger_path()));
        return;
    }
    const CommandAnswer answer = import_ledger(answers, manual);
    ASSERT_TRUE(answer.ok) << answer.json.substr(0, 600);
    expect_stored_exactly(shape);
}

// GoogleTest takes letters, digits and underscores in a case name and needs the names to be
// distinct. The shape's name also goes into the directory and the workbook's file name.
INSTANTIATE_TEST_SUITE_P(CountryShapes, ReportShapesTest, ::testing::ValuesIn(shapes::all_shapes()),
                         [](const ::testing::TestParamInfo<shapes::Shape>& info) { return info.param.name; });

}  // namespace
}  // namespace quarrow::commands
