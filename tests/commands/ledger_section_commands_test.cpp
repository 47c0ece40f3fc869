// The view of the engagement's stored ledger, its removal from the engagement and the cutting of a
// section's import from it, through the dispatcher, over an engagement file and its ledger file
// written by the stores.
#include "commands/ledger_section_commands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/account_summaries.h"
#include "import/import_run.h"
#include "ledger/engagement_ledger.h"
#include "ledger/ledger_reading_detail.h"
#include "ledger/sheet_join.h"
#include "platform/json/json_text.h"
#include "platform/json/json_value.h"
#include "project/engagement.h"
#include "project/engagement_file.h"
#include "project/engagement_ledger_file.h"
#include "project/lifecycle_inputs.h"
#include "project/project_command_result.h"
#include "store/store_test_support.h"
#include "support/command_calls.h"
#include "support/ledger_shapes.h"
#include "support/worksheet_builder.h"

namespace quarrow::commands {
namespace {

using quarrow::testing::answer_without_workers;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::Empty;
using quarrow::testing::json_text;
using quarrow::testing::N;
using quarrow::testing::T;
using records::AuditProject;
using records::Engagement;
using records::EngagementLedger;
using records::EngagementLedgerRef;
using records::ImportResult;
using store::testing::read_bytes;
using store::testing::ScratchFolder;
using store::testing::write_bytes;
using K = records::ProjectHistoryKind;

// After every time the lifecycle fixtures record.
const platform::Timestamp kNow = records::test::at("2025-03-03T09:00:00Z");
// A day before kNow, so that a time stamped by a command can be told from the ledger's own import
// time: the slice test expects the acceptance at kNow, and a copied import time would show as a
// difference.
const platform::Timestamp kImported = records::test::at("2025-03-02T08:00:00Z");

// The findings' own words, as the view repeats them. A row with several blocking findings has them
// joined by one space, so row 8 reads kBothBlank, a space, then kMissingPosting.
const std::string kMissingPosting = "Required Posting date is blank.";
const std::string kBothBlank = "Both debit and credit amounts are blank.";

// Writes a record with the same compact writer in arguments and in expectations, so that a reply
// can be compared byte for byte. Such a comparison cannot notice a change in the writer itself,
// which is why the view test also spells out the opening members as literal text.
template <class R>
std::string json_of(const R& record) {
    std::string out;
    records::write_json_compact(record, out);
    return out;
}

// Header on row 1; the posting date is the required one, so that the months are counted by it
// rather than by the transaction date beside it.
//   2, 3, 5, 6: accounts 4000, 4100, 4000, 4000 (row 6 excluded by the user)
//   4: blank (set aside as structure)
//   7: no account code
//   8: account 5000, no posting date, no amount, no description (two blocking findings, one for review)
//   9 to 127: account 5000, no posting date (one blocking finding each)
//   128: account 4100
ImportResult ledger_import() {
    testing::WorksheetBuilder sheet;
    sheet.row(1, {T("Date"), T("Posted"), T("Account"), T("Description"), T("Debit"), T("Credit")});
    sheet.row(2, {T("2024-01-15"), T("2024-02-01"), T("4000"), T("Sale 1"), N("100.00"), Empty()});
    sheet.row(3, {T("2024-01-20"), T("2024-02-03"), T("4100"), T("Sale 2"), Empty(), N("50.00")});
    sheet.row(4, {});
    sheet.row(5, {T("2024-03-01"), T("2024-03-02"), T("4000"), T("Sale 3"), N("25.00"), Empty()});
    sheet.row(6, {T("2024-03-05"), T("2024-04-01"), T("4000"), T("Refund"), Empty(), N("5.00")});
    sheet.row(7, {T("2024-03-06"), T("2024-03-06"), Empty(), T("Suspense"), N("10.00"), Empty()});
    sheet.row(8, {T("2024-05-01"), Empty(), T("5000"), Empty(), Empty(), Empty()});
    // These 119 rows and row 8 make 120 blocked rows, well past the fifty the view notes. Each has
    // an amount and a description of its own row number, so the blank posting date is what blocks
    // it.
    for (std::uint32_t row = 9; row <= 127; ++row) {
        sheet.row(row, {T("2024-05-02"), Empty(), T("5000"), T("Wages " + std::to_string(row)),
                        N(std::to_string(row) + ".00"), Empty()});
    }
    sheet.row(128, {T("2024-06-01"), T("2024-06-02"), T("4100"), T("Late sale"), N("75.00"), Empty()});
    import::ImportInput in;
    in.worksheet = sheet.build();
    in.header_row = 1;
    // The column indexes count from zero while the header row counts from one: Debit is the fifth
    // cell and so 4, Credit the sixth and so 5. Moving a column in the rows above means changing
    // these numbers as well.
    in.mapping.amount = records::DebitCreditAmounts{4, 5, records::SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.posting_date = 1;
    in.mapping.account_code = 2;
    in.mapping.description = 3;
    // Rows 9 to 127 do carry a transaction date. They are blocked because the posting date is the
    // one required here; without this line the count of 120 blocked rows would rest on the default
    // of the conventions.
    in.conventions.dates.required_field = records::DateField::posting;
    // Row 6 is complete in itself, with dates, an account and an amount, so its exclusion comes
    // from this decision alone. The slice test follows the decision to see whether it travels with
    // the row.
    in.decisions.user_exclusions = {project::test::decision(6)};
    auto result = import::run_import(std::move(in));
    // Thrown rather than asserted, because a fatal gtest assertion returns without a value and so
    // cannot stand in a function that returns one.
    if (!result) throw std::runtime_error(result.error().message());
    // Printed totals imported past, of two accounts and of none (the sheet itself prints no total).
    for (const std::string account : {"4000", "5000", ""})
        result->disagreeing_totals.push_back({account, "1", "2", result->rows.front().identity, account + " differs"});
    return std::move(*result);
}

// The original row numbers of the rows, in order.
std::vector<std::uint32_t> row_numbers(const ImportResult& import) {
    std::vector<std::uint32_t> out;
    for (const auto& row : import.rows) out.push_back(row.identity.original_row_number);
    return out;
}

// Starts from a plain account and replaces the id, the name and the project. An empty project
// stands for a section on which no work has begun, which the removal must pass over when it looks
// for finalised evidence.
records::EngagementAccount section(std::string id, std::string name, std::optional<AuditProject> project) {
    records::EngagementAccount a = records::test::plain_account();
    a.account_id = std::move(id);
    a.account_name = std::move(name);
    a.project = std::move(project);
    return a;
}

// An engagement saved as audit-engagement.json, with its ledger file beside it written by the
// ledger store, the reference made as the import makes it.
class LedgerSection : public ::testing::Test {
protected:
    // The order matters: the ledger is built first because the reference copies its fingerprints,
    // the reference is set before the resealing, and the engagement is saved last, so that the
    // file holds the finished state. Failures are thrown, since gtest's fatal assertions cannot be
    // used in a constructor.
    LedgerSection() {
        ledger_ = build(ledger_import());
        must_save_ledger(ledger_);
        auto created = project::create_engagement("eng-1", records::test::sample_details());
        if (!created) throw std::runtime_error(created.error().front().message);
        engagement_ = std::move(*created);
        // One section with a project and one without, so that the removal, which must leave the
        // sections as they were, is compared over both kinds.
        engagement_.accounts = {section("acc-rev", "Revenue", project::test::created_project()),
                                section("acc-exp", "Expenses", std::nullopt)};
        engagement_.ledger = reference_to(ledger_);
        reseal(engagement_);
        must_save_engagement(engagement_);
    }

    // Goes through the project's own builder, so that the fingerprint of the import is computed
    // there and not invented by the fixture. Two ledgers of different content therefore differ in
    // the fingerprint that the load compares.
    static EngagementLedger build(ImportResult import) {
        // Taken in a statement of its own, before the import is moved into the call below. Read
        // among the arguments of that call, the fingerprint might already have been moved away, as
        // the order in which arguments are evaluated is not fixed.
        const std::string id = "ledger-" + import.workbook_fingerprint.substr(0, 16);
        auto built = project::build_engagement_ledger(
            id, "eng-1", std::move(import), {"Row 1 is the header.", "Dates are posting dates."}, "ann", kImported);
        if (!built) throw std::runtime_error(built.error().front().message);
        return std::move(*built);
    }
    // The fields are filled by position, so a field added to or moved in EngagementLedgerRef has
    // to be followed here. The last two are counted from the import: for the fixture's ledger the
    // accounts are three, 4000, 4100 and 5000, the row without a code adding none.
    EngagementLedgerRef reference_to(const EngagementLedger& ledger) const {
        const ImportResult& import = ledger.accepted.import_result;
        return {ledger.ledger_id,
                ledger.accepted.full_import_fingerprint,
                import.workbook_fingerprint,
                import.file_name,
                ledger::ledger_sidecar_file_name(engagement_path()).file_name,
                kImported,
                "ann",
                static_cast<std::uint32_t>(import::summarise_accounts(import.rows).size()),
                static_cast<std::uint32_t>(import.summary.source_rows)};
    }
    // Recomputes the fingerprint in place, to be called after the last change to an engagement.
    // The removal tests call it before sending a changed engagement, so that a refusal can be laid
    // to the case under test and not to a stale fingerprint.
    static void reseal(Engagement& engagement) {
        auto refreshed = project::refresh_engagement_fingerprint(engagement);
        if (!refreshed) throw std::runtime_error(refreshed.error().message);
    }
    void must_save_ledger(const EngagementLedger& ledger) const {
        // As an import's step saves it: under the hold of the folder.
        auto held = store::StepHold::acquire(std::filesystem::path(ledger_path()).parent_path().string());
        if (!held) throw std::runtime_error(held.error().text);
        // The hold is a local declared above, so it lasts until this save has returned. Taken as a
        // temporary it would be gone before the ledger was written.
        auto saved = project::save_engagement_ledger_sidecar(ledger_path(), ledger);
        if (!saved) throw std::runtime_error(saved.error().message());
    }
    void must_save_engagement(const Engagement& engagement) const {
        auto saved = project::save_engagement_document(engagement_path(), engagement);
        if (!saved) throw std::runtime_error(saved.error().message());
    }

    std::string engagement_path() const { return folder_ / "audit-engagement.json"; }
    // Written out here, while reference_to derives the recorded name from the engagement's path.
    // The two must agree, or the reference would name a file other than the one saved.
    std::string ledger_path() const { return folder_ / "audit-engagement.ledger.json"; }
    // Reads through ledger_ at each call, so a test that replaces ledger_ compares with the new
    // ledger. A reference kept from before the replacement would show the new rows too.
    const ImportResult& ledger_rows() const { return ledger_.accepted.import_result; }

    // Gives the two members without the enclosing braces, so that each caller can close the object
    // at once or add its own arguments. The path is separate from the engagement because the
    // removal is also tried with paths other than the fixture's.
    std::string engagement_arguments(const Engagement& engagement, const std::string& path) const {
        return "\"engagement\":" + json_of(engagement) + ",\"engagementPath\":" + json_text(path);
    }
    CommandAnswer view(const Engagement& engagement) {
        return caller_.call("get_engagement_ledger_view",
                            "{" + engagement_arguments(engagement, engagement_path()) + "}");
    }
    CommandAnswer remove(const Engagement& engagement, const std::string& path) {
        return caller_.call("remove_engagement_ledger", "{" + engagement_arguments(engagement, path) + "}");
    }
    // The default actor has a space on each side, so every slice that succeeds with it also shows
    // that the name is trimmed: the project records \"auditor\". An empty list of codes is sent as
    // [] and asks for the whole ledger.
    CommandAnswer slice(const Engagement& engagement, const AuditProject& project,
                        const std::vector<std::string>& codes, const std::string& actor = " auditor ") {
        std::string list = "[";
        // The list starts as the one character [, so a longer text means that a code has been
        // written and a comma is due. For 4000 and 4100 it grows to [\"4000\" and then to
        // [\"4000\",\"4100\".
        for (const std::string& code : codes) list += (list.size() > 1 ? "," : "") + json_text(code);
        return caller_.call("slice_engagement_ledger_to_section",
                            "{" + engagement_arguments(engagement, engagement_path()) + ",\"project\":" +
                                json_of(project) + ",\"codes\":" + list + "],\"actor\":" + json_text(actor) + "}");
    }

    // Declared first, so it exists before the other members and is destroyed after them. The paths
    // are built from it, and the constructor already writes both files there.
    ScratchFolder folder_;
    EngagementLedger ledger_;
    Engagement engagement_;
    // The commands' clock is fixed at kNow, which makes the times they record exact values to
    // compare with.
    CommandCaller caller_{kNow};
};

// Expects a refusal and reads it back as a record. The checks are non-fatal because a value must
// be returned; an unreadable answer gives an empty error, which then fails the caller's
// comparison. The printed answer is cut at 600 characters, as replies can hold a whole ledger.
CommandError error_of(const CommandAnswer& answer) {
    EXPECT_FALSE(answer.ok) << answer.json.substr(0, 600);
    auto read = records::read_json_document<CommandError>(answer.json);
    EXPECT_TRUE(read.has_value()) << answer.json.substr(0, 600);
    return read.value_or(CommandError{});
}

// The counterpart of error_of for answers that succeed. On a failed read the caller gets a default
// record, so tests that go on to dereference an optional part of it, such as the accepted import,
// assert its presence first.
template <class R>
R reply_of(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.json.substr(0, 600);
    auto read = records::read_json_document<R>(answer.json);
    EXPECT_TRUE(read.has_value()) << answer.json.substr(0, 600);
    return read.value_or(R{});
}

// The removal's reply, its members as the page reads them: the engagement saved, and the report of
// that save, its last member, as written.
struct RemovalReply {
    Engagement engagement;
    std::string saved;
};

// Reads the engagement as a record but cuts the save report out of the raw text, so that the
// report's member order and its nulls are compared as written. This relies on \"saved\" being the
// last member of the reply.
RemovalReply removal_of(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.json.substr(0, 600);
    auto reply = platform::parse_json(answer.json);
    // Both members are required before any use: the lookups below dereference what find returns,
    // and the cutting of the text assumes that the key is there. A reply without them is recorded
    // as a failure and answered with an empty one.
    if (!reply || reply->find("engagement") == nullptr || reply->find("saved") == nullptr) {
        ADD_FAILURE() << answer.json.substr(0, 600);
        return {};
    }
    auto engagement = Engagement::from_json_value(*reply->find("engagement"));
    EXPECT_TRUE(engagement.has_value());
    const std::string key = ",\"saved\":";
    // Searched from the end, because the engagement comes first and may hold the same characters
    // in its own text.
    const std::size_t at = answer.json.rfind(key);
    // The final 1 leaves off the brace that closes the reply. In
    // {\"engagement\":{},\"saved\":{\"a\":1}} the text is 33 long, the key starts at 16 and is 9
    // long, so 33 - 16 - 9 - 1 = 7 characters remain: {\"a\":1}.
    std::string saved = answer.json.substr(at + key.size(), answer.json.size() - at - key.size() - 1);
    return {engagement.value_or(Engagement{}), std::move(saved)};
}

// ---------------------------------------------------------------------------------------------
// The view

TEST_F(LedgerSection, TheViewCountsTheLedgerAndNotesTheFirstFiftyBlockedRows) {
    // The page's reference is answered as sent, though the load compares only the fingerprint.
    Engagement sent = engagement_;
    sent.ledger->imported_by = "someone else";
    const CommandAnswer answer = view(sent);
    ASSERT_TRUE(answer.ok) << answer.json.substr(0, 600);

    LedgerView expected;
    expected.ledger = *sent.ledger;
    expected.disclosure = {"Row 1 is the header.", "Dates are posting dates."};
    // Rows 2, 3, 5, 7, 128 are ready; the user's exclusion (row 6) is counted nowhere here, and
    // only the blank row 4 is set aside.
    expected.ready_rows = 5;
    expected.review_rows = 0;
    expected.set_aside_rows = 1;
    expected.set_aside = {{SetAsideKind::blank, 1}};
    // The counts account for the whole sheet below its header: 5 ready, 1 set aside, 1 excluded by
    // the user and 120 blocked (rows 8 to 127) make the 127 rows from 2 to 128.
    expected.blocked_rows = 120;
    // Both blocking findings of row 8, in the row's order; its review finding is left out.
    expected.blocked.push_back({8, kBothBlank + " " + kMissingPosting});
    // Rows 9 to 57 are 49 notes, which with row 8 fill the fifty. The count of blocked rows above
    // stays at 120, so the page can tell that there are more than it lists.
    for (std::uint32_t row = 9; row <= 57; ++row) expected.blocked.push_back({row, kMissingPosting});
    expected.accounts = import::summarise_accounts(ledger_rows().rows);
    // Every blocked row counted once under each of its causes (row 8 lacks both its amount and its
    // date), the most frequent first.
    expected.blocked_causes = {{records::ImportIssueCode::missing_date, 120},
                               {records::ImportIssueCode::missing_amount, 1}};
    // The usable rows' posting dates, checked against the engagement's year ending 2025-02-28.
    expected.period_from = "2024-02-01";
    expected.period_to = "2024-06-02";
    // The warning names the stretch of the year without postings, from the day after the last
    // posting to the year's end. The postings of February 2024 lie before the year begins; they
    // move the start of the run but are not warned of separately.
    expected.period_warning =
        "The postings run from 2024-02-01 to 2024-06-02, but the financial year runs from 2024-03-01 to 2025-02-28: "
        "nothing is posted from 2024-06-03 to 2025-02-28. A section sliced from this ledger samples only part of the "
        "year, not the whole year.";
    // The reading in force, where the adjust panel starts.
    const ImportResult& stored = ledger_rows();
    expected.reading = LedgerReadingInForce{stored.sheet_name,  stored.header_row,   stored.mapping,
                                            stored.conventions, stored.requirements, stored.decisions};
    // The fields it has a column for, which the rule form checks a rule against.
    expected.mapped_fields = stored.mapped_fields;
    // Guards the comparison: with no mapped fields on either side the whole-answer check would
    // pass and prove nothing about them.
    ASSERT_FALSE(expected.mapped_fields.empty());
    std::vector<std::string> codes;
    for (const auto& account : expected.accounts) codes.push_back(account.account_code);
    // Account 5000 is listed although every one of its rows is blocked, and row 7, which has no
    // code, adds no nameless account.
    EXPECT_EQ(codes, (std::vector<std::string>{"4000", "4100", "5000"}));
    EXPECT_EQ(answer.json, json_of(expected));
    // The members in their order.
    EXPECT_TRUE(answer.json.starts_with("{\"ledger\":" + json_of(*sent.ledger) +
                                        ",\"disclosure\":[\"Row 1 is the header.\",\"Dates are posting dates.\"],"
                                        "\"readyRows\":5,\"reviewRows\":0,\"setAsideRows\":1,\"blockedRows\":120,"
                                        "\"blocked\":[{\"rowNumber\":8,\"message\":\""))
        << answer.json.substr(0, 600);
    // Row 57 is the fiftieth note and row 58 the first one left out, so an error of one in the
    // limit fails one of these two lines.
    EXPECT_NE(answer.json.find("{\"rowNumber\":57,"), std::string::npos);
    EXPECT_EQ(answer.json.find("{\"rowNumber\":58,"), std::string::npos);
}

// Each row set aside is named by what it is: a balance before its account's first posting is
// brought forward (even below another account's postings), one after them a closing balance; a
// line whose words open with a total is a total, in any script; headings, blank rows and rows
// outside the dates by their findings.
TEST(BuildLedgerView, NamesEachRowSetAsideByWhatItIs) {
    using Code = records::ImportIssueCode;
    // Builds a row in memory with just the parts the naming looks at. A structural finding also
    // sets the classification to match, as the two go together for a row set aside; without one
    // the row stands as an ordinary posting, which is what separates an opening from a closing
    // balance.
    const auto row = [](std::optional<std::string> account, std::optional<std::string> description,
                        std::optional<Code> structural, bool both_sides = false) {
        records::ImportedRow r;
        r.normalized.account_code = std::move(account);
        r.normalized.description = std::move(description);
        if (structural) {
            r.issues = {records::ImportIssue{*structural, records::IssueSeverity::structural, std::nullopt, "aside"}};
            r.classification = records::RowClassification::structural_excluded;
        }
        if (both_sides) {
            // Added after the structural finding and without touching the classification: the row
            // stays set aside, and the blocking finding merely tells that it has figures on both
            // sides.
            r.issues.push_back(records::ImportIssue{Code::conflicting_debit_and_credit, records::IssueSeverity::blocked,
                                                    std::nullopt, "both"});
        }
        return r;
    };
    EngagementLedger ledger;
    // The order of the rows is part of the case, since a balance is judged by whether its account
    // has posted yet. \"Saldo oorgebring\" stands below the postings of 1100 but above the first
    // of 4000, and so is brought forward; \"Closing balance\" follows \"Sale 1\" of its own
    // account, and so closes it.
    ledger.accepted.import_result.rows = {
        row(std::nullopt, std::nullopt, Code::section_header_row),
        row("1100", "Opening balance", Code::total_or_balance_row),
        row("1100", "Sale 1", std::nullopt),
        row("1100", "Total", Code::total_or_balance_row),
        row("1100", "Closing balance", Code::total_or_balance_row),
        row(std::nullopt, std::nullopt, Code::blank_row),
        row("4000", "Saldo oorgebring", Code::total_or_balance_row),
        row("4000", "Sale 1", std::nullopt),
        row("4000", "\u0418\u0442\u043E\u0433\u043E \u043F\u043E \u0441\u0447\u0435\u0442\u0443",
            Code::total_or_balance_row),
        row("4000", "Sale 0", Code::outside_selected_date_range),
        // Words no reader knows, figures on both sides: sums, not a balance.
        row("4000", "Hesap \u00F6zeti", Code::total_or_balance_row, true),
        row(std::nullopt, "Datum Rekening", Code::repeated_header),
        row(std::nullopt, "Grand Total", Code::total_or_balance_row),
    };
    // The first two arguments are left empty, as the counts depend on the ledger's rows alone.
    const LedgerView v = build_ledger_view({}, {}, ledger);
    // Eleven of the thirteen rows are counted, the two sales being postings. The four totals are
    // \"Total\", the escaped description, the row with figures on both sides and \"Grand Total\".
    // The kinds are not listed as they are met: the first row is a heading, yet headings come
    // fourth.
    EXPECT_EQ(v.set_aside, (std::vector<SetAsideCount>{{SetAsideKind::balance_brought_forward, 2},
                                                       {SetAsideKind::total, 4},
                                                       {SetAsideKind::closing_balance, 1},
                                                       {SetAsideKind::heading, 2},
                                                       {SetAsideKind::blank, 1},
                                                       {SetAsideKind::outside_dates, 1}}));
}

TEST(BuildLedgerView, ABlockedRowWithoutABlockingFindingHasAnEmptyNote) {
    EngagementLedger ledger;
    records::ImportedRow row;
    row.identity.original_row_number = 4;
    row.classification = records::RowClassification::blocked;
    row.issues = {records::ImportIssue{records::ImportIssueCode::blank_description, records::IssueSeverity::review,
                                       std::nullopt, "Look at it."}};
    ledger.accepted.import_result.rows = {row};
    const LedgerView v = build_ledger_view({}, {}, ledger);
    // The row keeps its place in the list, so the notes still agree with the number of blocked
    // rows. Its review finding is not borrowed to fill the gap, as it would be read as the reason
    // for the block.
    EXPECT_EQ(v.blocked, (std::vector<BlockedRowNote>{{4, ""}}));
    EXPECT_TRUE(v.blocked_causes.empty());
}

TEST_F(LedgerSection, WithoutAReferenceTheViewAndTheSliceAskForTheLedgerFirst) {
    Engagement none = engagement_;
    // The ledger file is still on disk beside the engagement, so this shows that the reference
    // decides: a file nobody refers to is not picked up. Both commands answer with the same code,
    // but each words the message for what the user was doing.
    none.ledger.reset();
    const CommandError viewed = error_of(view(none));
    EXPECT_EQ(viewed,
              CommandError::make("AUDIT_LEDGER_NOT_IMPORTED", "This engagement has no imported general ledger yet."));
    const CommandError sliced = error_of(slice(none, project::test::created_project(), {"4000"}));
    EXPECT_EQ(sliced, CommandError::make("AUDIT_LEDGER_NOT_IMPORTED",
                                         "Import the engagement's general ledger before scoping a section to it."));
}

TEST_F(LedgerSection, ALedgerFileOtherThanTheRecordedOneIsRefusedByViewAndSlice) {
    // Other ledgers written over the file the engagement names, twice, so that neither the file
    // nor its backup is the recorded one.
    must_save_ledger(build(project::test::ledger_import()));
    // This ledger carries a decision on row 5 that the one before it lacks, so the active file and
    // its backup hold two different ledgers, neither of them the one in the reference.
    must_save_ledger(build(project::test::ledger_import({{project::test::decision(5)}, {}})));
    const CommandError expected{
        "AUDIT_LEDGER_SIDECAR_MISMATCH", std::string(project::LEDGER_SIDECAR_MISMATCH_MESSAGE), {}};
    EXPECT_EQ(error_of(view(engagement_)), expected);
    // No codes are listed, which asks for every row, so the refusal cannot come from a code that
    // the replaced ledger happens not to carry.
    EXPECT_EQ(error_of(slice(engagement_, project::test::created_project(), {})), expected);
}

// ---------------------------------------------------------------------------------------------
// The removal

TEST_F(LedgerSection, RemovalClearsTheReferenceRaisesTheRevisionSavesAndLeavesTheLedgerFile) {
    const std::optional<std::string> ledger_bytes = read_bytes(ledger_path());
    // The second round sends an engagement that has no ledger, and the removal is still a full
    // save with a raised revision, not an error. It sends the original revision again although the
    // file already holds the first round's result.
    for (const bool with_ledger : {true, false}) {
        SCOPED_TRACE(with_ledger ? "with a ledger" : "without one");
        Engagement sent = engagement_;
        if (!with_ledger) {
            sent.ledger.reset();
            reseal(sent);
        }
        const Engagement removed = removal_of(remove(sent, engagement_path())).engagement;
        EXPECT_FALSE(removed.ledger.has_value());
        EXPECT_EQ(removed.revision, sent.revision + 1);
        // A fingerprint that cannot be computed becomes the empty text here, so the comparison
        // fails instead of reading an absent value.
        EXPECT_EQ(removed.fingerprint, project::engagement_fingerprint(removed).value_or(""));
        Engagement rest = removed;
        // The three members the removal may change are put back to what was sent. Whatever still
        // differs after that is a change the removal should not have made, and a member added to
        // the engagement later is covered without a new line here.
        rest.ledger = sent.ledger;
        rest.revision = sent.revision;
        rest.fingerprint = sent.fingerprint;
        EXPECT_EQ(rest, sent);
        // What the file holds is what the page received.
        auto opened = project::open_engagement_with_recovery(engagement_path());
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        EXPECT_EQ(opened->engagement, removed);
        // The same bytes as before the first round: the removal drops the reference, and the
        // ledger itself stays where it is.
        EXPECT_EQ(read_bytes(ledger_path()), ledger_bytes);
    }
}

// The removal saves the engagement as a save does, and answers what that save reported: the path,
// the backup written, a folder that could not be flushed after the rename, a damaged file (one cut
// short, say) copied aside before it was replaced.
TEST_F(LedgerSection, RemovalAnswersWhatItsSaveReported) {
    const std::string json_path = json_text(engagement_path());
    struct ReportCase {
        const char* name;
        bool damaged;      // the engagement file is cut short before the removal
        bool flush_fails;  // the folder cannot be flushed after the rename
        std::string saved;
    };
    const ReportCase cases[] = {
        {"AsSaved", false, false,
         "{\"path\":" + json_path +
             ",\"priorValidBackupWritten\":true,\"corruptActivePreservedAs\":null,\"backupPreservedAs\":null,"
             "\"notConfirmedOnDisk\":null,\"activePreservedAs\":null}"},
        {"NotConfirmedOnDisk", false, true,
         "{\"path\":" + json_path +
             ",\"priorValidBackupWritten\":true,\"corruptActivePreservedAs\":null,\"backupPreservedAs\":null,"
             "\"notConfirmedOnDisk\":\"Input/output error\",\"activePreservedAs\":null}"},
        {"ADamagedFileCopiedAside", true, false,
         "{\"path\":" + json_path +
             ",\"priorValidBackupWritten\":false,\"corruptActivePreservedAs\":\"audit-engagement.json.corrupt\","
             "\"backupPreservedAs\":null,\"notConfirmedOnDisk\":null,\"activePreservedAs\":null}"},
    };
    const std::optional<std::string> whole = read_bytes(engagement_path());
    ASSERT_TRUE(whole.has_value());
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same bytes, since the one before it has saved over the file.
        // Half of a JSON document cannot be parsed, so the cut file counts as damaged, and no
        // valid backup can be made of it.
        write_bytes(engagement_path(), c.damaged ? whole->substr(0, whole->size() / 2) : *whole);
        // A copy left by an earlier case could force the next one under another name, and the
        // expected report gives this one. Removing a file that does not exist is no error for this
        // call.
        std::filesystem::remove(engagement_path() + ".corrupt");
        CommandAnswer answer;
        {
            // Every flush fails: the one after the rename among them.
            if (c.flush_fails) {
                // The returned number is the error the step reports, and zero lets it go ahead.
                // EIO on the folder's flush leaves the writing and the rename intact, so the
                // removal succeeds and the report carries the system's text for that error.
                store::detail::set_fault_injector([](store::detail::FileStep step, const std::string&) {
                    return step == store::detail::FileStep::sync_folder ? EIO : 0;
                });
            }
            answer = remove(engagement_, engagement_path());
            // Cleared in every case and before the answer is examined, because the injector is set
            // for the store as a whole and would otherwise reach into later saves.
            store::detail::set_fault_injector({});
        }
        const RemovalReply reply = removal_of(answer);
        EXPECT_EQ(reply.saved, c.saved);
        EXPECT_FALSE(reply.engagement.ledger.has_value());
        // Opened after the fault is lifted, and also when the flush failed: the report of an
        // unconfirmed save does not mean that the file was left as it was.
        auto opened = project::open_engagement_with_recovery(engagement_path());
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        EXPECT_EQ(opened->engagement, reply.engagement);
        if (c.damaged) {
            // The copy must hold the damaged bytes exactly, as it is what remains of that file
            // once it has been replaced.
            EXPECT_EQ(read_bytes(engagement_path() + ".corrupt"), whole->substr(0, whole->size() / 2));
        }
    }
}

TEST_F(LedgerSection, AnyFinalisedSnapshotPinsTheLedgerAndNamesItsSections) {
    const std::optional<std::string> before = read_bytes(engagement_path());
    // Drawn from the very workbook of the ledger, and still pinned.
    const AuditProject finalised = project::test::finalised_project();
    // Checked first, because a snapshot of another workbook would make this a different case from
    // the one named above.
    ASSERT_EQ(finalised.accepted_import->import_result.workbook_fingerprint, ledger_rows().workbook_fingerprint);
    Engagement sent = engagement_;
    // Two of the four sections are named in the refusal, in the order they have in the engagement.
    // Cash has no project and Payroll has one without a finalised run, so neither holds the
    // ledger.
    sent.accounts = {section("acc-rev", "Revenue", finalised), section("acc-cash", "Cash", std::nullopt),
                     // A reopen keeps the snapshot, and with it the pin.
                     section("acc-exp", "Expenses", project::test::reopened_project()),
                     section("acc-pay", "Payroll", project::test::created_project())};
    reseal(sent);
    const CommandError refused = error_of(remove(sent, engagement_path()));
    const std::string message =
        "Finalised selection evidence on Revenue, Expenses was drawn from this ledger, and that evidence keeps it: a "
        "finalised run stays in its section's history even after a reopen, so this ledger stays with the engagement "
        "and cannot be removed.";
    EXPECT_EQ(refused, CommandError::from_issue(
                           records::ValidationIssue::make("ENGAGEMENT_LEDGER_PINNED_BY_EVIDENCE", message, "ledger")));
    // The pin is looked for before anything is saved, so a refusal leaves the file byte for byte
    // as it was, its revision included.
    EXPECT_EQ(read_bytes(engagement_path()), before);
}

TEST_F(LedgerSection, ARemovalThatCannotSaveAnswersTheStoresErrorAndWritesNothing) {
    // The client paper the maker's other tools share, in the engagement's folder.
    const std::string paper = folder_ / "engagement.json";
    const std::string paper_text = R"({"clientName":"Acme Ltd","yearEnd":"2026-02-28"})";
    write_bytes(paper, paper_text);
    const std::optional<std::string> before = read_bytes(engagement_path());
    Engagement top = engagement_;
    // The largest value of 32 bits without a sign. Adding one would wrap to 0, so the removal has
    // to refuse rather than let the revision start again from the bottom.
    top.revision = 4294967295u;
    reseal(top);

    struct SaveCase {
        const char* name;
        Engagement sent;
        std::string path;
        std::string code;
        // The refusals over a path carry a code and a message alone, while the revision's refusal
        // comes from a validation and brings its one issue along.
        bool with_issue;
    };
    const SaveCase cases[] = {
        {"relative path", engagement_, "audit-engagement.json", "AUDIT_ENGAGEMENT_PATH_MUST_BE_ABSOLUTE", false},
        {"the shared client paper", engagement_, paper, "AUDIT_ENGAGEMENT_SHARED_CLIENT_FILE", false},
        {"no revision left", top, engagement_path(), "ENGAGEMENT_REVISION_OVERFLOW", true},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandError refused = error_of(remove(c.sent, c.path));
        EXPECT_EQ(refused.code, c.code) << refused.message;
        EXPECT_EQ(refused.issues.size(), c.with_issue ? 1u : 0u);
        // Compared after each case with the bytes read before the first, which holds because none
        // of the cases may write. The shared paper is checked each time too, not just in the case
        // that names it as the target.
        EXPECT_EQ(read_bytes(engagement_path()), before);
        EXPECT_EQ(read_bytes(paper), paper_text);
    }
}

// ---------------------------------------------------------------------------------------------
// The slice

TEST_F(LedgerSection, TheSliceKeepsTheListedAccountsRowsOnceInLedgerOrder) {
    struct SliceCase {
        std::vector<std::string> codes;
        std::vector<std::uint32_t> rows;
        std::map<std::string, std::uint64_t> months;  // by posting date where a row has one
        std::size_t exclusions;
        std::vector<std::string> totals;  // the accounts of the printed totals that go with the slice
    };
    std::vector<std::uint32_t> all_rows = row_numbers(ledger_rows());
    // In the first case a code listed twice brings its rows once. Its five rows are counted by
    // posting date: rows 2 and 3 in February, though their transaction dates are in January, row 5
    // in March, row 6 in April although it is excluded, and row 128 in June. A printed total of no
    // account goes with every slice; one of an account goes when that account is taken.
    const SliceCase cases[] = {
        {{"4000", "4000", "4100"},
         {2, 3, 5, 6, 128},
         {{"2024-02", 2}, {"2024-03", 1}, {"2024-04", 1}, {"2024-06", 1}},
         1,
         {"4000", ""}},
        // The user's exclusion of row 6 stays behind with its row.
        {{"4100"}, {3, 128}, {{"2024-02", 1}, {"2024-06", 1}}, 0, {""}},
        // Every row, the blank one and the one without a code included.
        {{}, all_rows, ledger_rows().date_distribution_by_month, 1, {"4000", "5000", ""}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.codes));
        // A new project for each case. One that already had an import would have it replaced, and
        // the history would no longer be the one expected below.
        const AuditProject sent = project::test::created_project();
        const records::ProjectCommandResult reply =
            reply_of<records::ProjectCommandResult>(slice(engagement_, sent, c.codes));
        const AuditProject& p = reply.project;
        ASSERT_TRUE(p.accepted_import.has_value());
        const ImportResult& got = p.accepted_import->import_result;
        EXPECT_EQ(row_numbers(got), c.rows);
        EXPECT_EQ(got.summary, import::count_rows_by_classification(got.rows));
        // The counts are made again over the rows kept, so the number of source rows is that of
        // the slice: 5 for the first case and 2 for the second, not the ledger's.
        EXPECT_EQ(got.summary.source_rows, c.rows.size());
        EXPECT_EQ(got.date_distribution_by_month, c.months);
        EXPECT_EQ(got.decisions.user_exclusions.size(), c.exclusions);
        std::vector<std::string> totals;
        for (const records::PrintedTotalDisagreement& d : got.disagreeing_totals) totals.push_back(d.account);
        EXPECT_EQ(totals, c.totals);
        // The rest is the ledger's.
        ImportResult rest = got;
        // The five members a slice may narrow are set to the ledger's own before the two are
        // compared. Anything else that differs, such as the mapping, the conventions or the
        // workbook's fingerprint, then shows, and so does a member added later.
        rest.rows = ledger_rows().rows;
        rest.disagreeing_totals = ledger_rows().disagreeing_totals;
        rest.summary = ledger_rows().summary;
        rest.date_distribution_by_month = ledger_rows().date_distribution_by_month;
        rest.decisions = ledger_rows().decisions;
        EXPECT_EQ(rest, ledger_rows());

        EXPECT_EQ(p.accepted_import->accepted_by, "auditor");
        EXPECT_EQ(p.accepted_import->accepted_at, kNow);
        std::vector<K> expected{K::created, K::import_accepted};
        // An exclusion that comes along is entered in the project's history after the acceptance.
        // One that stays behind with its row leaves no entry, as the section has no such row.
        if (c.exclusions == 1) expected.push_back(K::row_excluded);
        EXPECT_EQ(project::test::kinds(p), expected);
        // The reply must be what the project alone would give, so that the parts around it cannot
        // disagree with the project it carries.
        EXPECT_EQ(reply, project::validated_project_response(p));
    }
}

// A section cut from a ledger joined from two sheets keeps each row under its own sheet and row,
// and the project takes it as evidence.
TEST_F(LedgerSection, ASliceOfAJoinedLedgerKeepsEachRowsSheetAndRow) {
    namespace shapes = quarrow::testing::ledger_shapes;
    std::vector<import::LoadedWorksheet> loaded;
    for (const auto& [name, rows] :
         {std::pair{"GL Mar-Aug", shapes::first_half()}, std::pair{"GL Sep-Feb", shapes::second_half()}}) {
        testing::WorksheetBuilder sheet(name);
        for (const auto& row : rows) sheet.row(row);
        loaded.push_back(sheet.build());
    }
    // The answer \"join\" is given up front, so the sheets are read as parts of one ledger and
    // reading.joined holds the readings to combine.
    ledger::SheetsReading reading = ledger::read_sheets(loaded, {{"ledger_sheets", "join"}});
    std::vector<ledger::JoinedSheet> sheets;
    // The index leads back into loaded, so each reading is paired with the sheet it was made from.
    // The sheet is copied and the reading moved, after which reading.joined must not be used
    // again.
    for (auto& [index, read] : reading.joined) sheets.push_back({loaded[index], std::move(read)});
    auto joined = ledger::import_joined_sheets(std::move(sheets), reading.join_mode, {});
    ASSERT_TRUE(joined.has_value()) << joined.error().message();
    ledger_ = build(std::move(joined->import));
    // Replaces the ledger the constructor saved. The reference has to be made anew from this
    // ledger and the engagement resealed and saved, or the slice would be refused because the file
    // is not the recorded one.
    must_save_ledger(ledger_);
    engagement_.ledger = reference_to(ledger_);
    reseal(engagement_);
    must_save_engagement(engagement_);

    const AuditProject p =
        reply_of<records::ProjectCommandResult>(slice(engagement_, project::test::created_project(), {"4000"})).project;
    ASSERT_TRUE(p.accepted_import.has_value());
    const ImportResult& got = p.accepted_import->import_result;
    EXPECT_EQ(got.joined_sheets, (std::vector<std::string>{"GL Mar-Aug", "GL Sep-Feb"}));
    EXPECT_EQ(got.joined_header_rows, (std::vector<std::uint32_t>{4, 4}));
    // Sales are each sale's second line: the even rows 6 to 40 of each half.
    std::vector<std::pair<std::string, std::uint32_t>> expected;
    for (const char* sheet : {"GL Mar-Aug", "GL Sep-Feb"}) {
        // With the header on row 4 each half has its first sale on rows 5 and 6. Rows 6 to 40 by
        // twos are 18 rows, so the slice has 36, and each row number occurs once in either sheet:
        // the number alone would not say where a row came from.
        for (std::uint32_t row = 6; row <= 40; row += 2) expected.emplace_back(sheet, row);
    }
    std::vector<std::pair<std::string, std::uint32_t>> sources;
    for (const auto& row : got.rows) sources.emplace_back(row.identity.sheet_name, row.identity.original_row_number);
    EXPECT_EQ(sources, expected);
}

TEST_F(LedgerSection, CodesTheLedgerDoesNotCarryAreNamedInByteOrder) {
    struct MissingCase {
        std::vector<std::string> codes;
        std::string named;
    };
    // The codes found are left out of the message, and the missing ones are sorted, so 9999 and
    // 0100 are named as \"0100, 9999\". Codes are compared as they stand: a space before or after
    // 4000 makes it another code, and the message keeps that space.
    const MissingCase cases[] = {
        {{"4000", "9999", "0100"}, "0100, 9999"},
        {{" 4000"}, " 4000"},
        {{"4000 ", "4100"}, "4000 "},
        // A row without a code does not make the empty text a code.
        {{""}, ""},
    };
    // Refused before the project is looked at.
    AuditProject unsound = project::test::created_project();
    // A revision raised by hand no longer agrees with the rest of the project, and the next test
    // shows that validation refuses it. Getting the message about the codes here therefore proves
    // which check comes first.
    unsound.revision += 1;
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.codes));
        EXPECT_EQ(error_of(slice(engagement_, unsound, c.codes)),
                  CommandError::make("AUDIT_SECTION_SLICE_FAILED",
                                     "The imported ledger carries no account code " + c.named + "."));
    }
}

TEST_F(LedgerSection, TheProjectIsCheckedThenTheAcceptanceRefusesAFinalisedOne) {
    AuditProject unsound = project::test::created_project();
    unsound.revision += 1;
    const CommandError unchecked = error_of(slice(engagement_, unsound, {"4000"}));
    // The expected error is made from the validation itself, so the wording is not repeated here.
    // The line after it makes sure that there was something to report, as two empty errors would
    // be equal as well.
    EXPECT_EQ(unchecked, project_error_to_ui(project::validate_audit_project(unsound)));
    EXPECT_FALSE(unchecked.issues.empty());

    const AuditProject finalised = project::test::finalised_project();
    // A finalised project is sound and so passes the check above; it is the acceptance of a new
    // import that turns it away. The code stands both on the error and on its single issue, and
    // the two must agree.
    const CommandError refused = error_of(slice(engagement_, finalised, {"4000"}));
    EXPECT_EQ(refused.code, "AUDIT_PROJECT_FINALISED_IMMUTABLE") << refused.message;
    ASSERT_EQ(refused.issues.size(), 1u);
    EXPECT_EQ(refused.issues.front().code, refused.code);

    // The project is sound and the account exists, so the actor is the one thing wrong. Two spaces
    // are trimmed to nothing and count as a missing value.
    const CommandError blank = error_of(slice(engagement_, project::test::created_project(), {"4000"}, "  "));
    EXPECT_EQ(blank.code, "AUDIT_REQUIRED_VALUE_MISSING");
}

TEST_F(LedgerSection, ASecondSliceReplacesTheFirstAndSaysSo) {
    const AuditProject first =
        reply_of<records::ProjectCommandResult>(slice(engagement_, project::test::created_project(), {"4100"})).project;
    // Sent with the project the first slice returned, as the page would send it. Account 4100 has
    // no excluded row, so the history stays free of exclusion entries and shows the replacement
    // alone.
    const AuditProject second = reply_of<records::ProjectCommandResult>(slice(engagement_, first, {"4100"})).project;
    // The second import is entered as a replacement and not as another acceptance, while the first
    // acceptance stays in the history.
    EXPECT_EQ(project::test::kinds(second), (std::vector<K>{K::created, K::import_accepted, K::import_replaced}));
    EXPECT_EQ(second.history.back().note, project::IMPORT_REPLACED_NOTE);
    EXPECT_EQ(second.accepted_import->import_result, first.accepted_import->import_result);
}

// ---------------------------------------------------------------------------------------------
// Arguments and workers

TEST(LedgerSectionWorkers, AWorkerThatNeverRunsIsTheCommandsWorkerFailure) {
    // The bodies are called directly and not through the dispatcher, since the case needs a
    // setting where the work is handed over but does not run.
    struct WorkerCase {
        CommandBody body;
        std::string rest;
        std::string code;
        std::string message;
    };
    // Names a path at which this test writes nothing. That does no harm, as the arguments need to
    // be readable but the work that would open the file is not carried out.
    const std::string engagement = "\"engagement\":" + json_of(records::test::sample_engagement()) +
                                   ",\"engagementPath\":\"/tmp/audit-engagement.json\"";
    const std::string slice_rest =
        ",\"project\":" + json_of(project::test::created_project()) + ",\"codes\":[\"4000\"],\"actor\":\"auditor\"";
    const WorkerCase cases[] = {
        {&get_engagement_ledger_view_command, "", "AUDIT_LEDGER_VIEW_WORKER_FAILED",
         "Ledger view worker failed: the task was cancelled"},
        {&remove_engagement_ledger_command, "", "AUDIT_LEDGER_REMOVE_WORKER_FAILED",
         "Ledger remove worker failed: the task was cancelled"},
        {&slice_engagement_ledger_to_section_command, slice_rest, "AUDIT_SECTION_SLICE_WORKER_FAILED",
         "Section slice worker failed: the task was cancelled"},
    };
    for (const WorkerCase& c : cases) {
        SCOPED_TRACE(c.code);
        const std::optional<std::string> answer = answer_without_workers(c.body, "{" + engagement + c.rest + "}");
        // An answer has to come even though the work did not run, or the caller would be left
        // waiting. The text is compared whole, so each command must use its own code and its own
        // words.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, CommandError::make(c.code, c.message).to_json_text());
    }
}

TEST(LedgerSectionArguments, AMissingArgumentIsTheDispatchersArgumentError) {
    CommandCaller caller;
    const std::string engagement = "\"engagement\":" + json_of(records::test::sample_engagement());
    // Everything but the codes is given, so the message can be about nothing else. A missing list
    // is an error of the arguments, unlike an empty one, which asks for the whole ledger.
    const CommandAnswer no_codes =
        caller.call("slice_engagement_ledger_to_section",
                    "{" + engagement + ",\"engagementPath\":\"/tmp/a.json\",\"project\":" +
                        json_of(project::test::created_project()) + ",\"actor\":\"auditor\"}");
    EXPECT_FALSE(no_codes.ok);
    // The answer is a plain JSON string, hence the quote at its start, and not the record of code
    // and message that the commands give. The text after the colon is left unchecked.
    EXPECT_TRUE(no_codes.json.starts_with("\"invalid args `codes` for command `slice_engagement_ledger_to_section`: "))
        << no_codes.json;
    // The engagement is given and its path left out: the removal has to be told where to save and
    // does not work the path out for itself.
    const CommandAnswer no_path = caller.call("remove_engagement_ledger", "{" + engagement + "}");
    EXPECT_TRUE(no_path.json.starts_with("\"invalid args `engagementPath` for command `remove_engagement_ledger`: "))
        << no_path.json;
}

}  // namespace
}  // namespace quarrow::commands
