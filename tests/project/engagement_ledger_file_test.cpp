// The engagement ledger file: building, checking and writing the ledger, the pinning rule, and
// saving and loading the file through the store with its sidecar guard.
#include "project/engagement_ledger_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "import/import_fingerprints.h"
#include "ledger/engagement_ledger.h"
#include "platform/hashing.h"
#include "platform/json/json_text.h"
#include "platform/json/json_write.h"
#include "project/engagement.h"
#include "project/engagement_file.h"
#include "project/lifecycle_inputs.h"
#include "project/project_checks.h"
#include "store/file_steps_detail.h"
#include "store/member_scan.h"
#include "store/store_test_support.h"
#include "support/project_samples.h"

namespace quarrow::project {
namespace {

using namespace quarrow::project::test;
using records::EngagementLedger;
using records::ValidationIssue;
using store::testing::folder_listing;
using store::testing::read_bytes;
using store::testing::ScratchFolder;
using store::testing::step_on;
using store::testing::write_bytes;

const std::string kMismatch =
    "The ledger file next to this engagement is not the one the engagement recorded. Re-import the GL.";
const std::string kFingerprintMismatch =
    "AUDIT_LEDGER_FINGERPRINT_MISMATCH: This engagement ledger no longer matches its fingerprint; it has been "
    "changed outside Zelvik.";

EngagementLedger built_ledger(const LedgerShape& shape = {}) {
    auto ledger =
        build_engagement_ledger("GL-2025", "ENG-1", ledger_import(shape), {"Row 2 is the header."}, "ann", kAccepted);
    if (!ledger) throw std::runtime_error(ledger.error().front().message);
    return std::move(*ledger);
}

// A ledger of other rows: the same sheet with one row excluded by the user.
EngagementLedger other_ledger(std::uint32_t excluded_row) {
    return built_ledger(LedgerShape{{decision(excluded_row)}, {}});
}

std::string framed(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) {
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((part.size() >> shift) & 0xFF));
        out += part;
    }
    return out;
}

// The folder check as an import's or a save's step makes it: under the hold of the folder.
std::expected<void, store::DocumentStoreError> check_unshared(const std::filesystem::path& engagement_path,
                                                              LedgerStep step = LedgerStep::import) {
    const store::StepHold hold = step_on(engagement_path.parent_path().string());
    return check_ledger_file_unshared(engagement_path, step);
}

// ---------------------------------------------------------------------------------------------
// Building

TEST(BuildEngagementLedger, TrimsTheIdsAndActorArchivesTheImportAndFingerprintsOverTheLedgerId) {
    const records::ImportResult import = ledger_import();
    auto built = build_engagement_ledger("  GL-2025 ", "\tENG-1\n", import, {"Row 2 is the header.", "Amounts."},
                                         " ann ", kAccepted);
    ASSERT_TRUE(built.has_value()) << built.error().front().message;
    const EngagementLedger& l = *built;
    EXPECT_EQ(l.schema_version, 1u);
    EXPECT_EQ(l.ledger_id, "GL-2025");
    EXPECT_EQ(l.engagement_id, "ENG-1");
    EXPECT_EQ(l.read_disclosure, (std::vector<std::string>{"Row 2 is the header.", "Amounts."}));
    EXPECT_EQ(l.accepted.accepted_import_version, "audit-accepted-import-v2");
    EXPECT_EQ(l.accepted.accepted_by, "ann");
    EXPECT_EQ(l.accepted.accepted_at, kAccepted);
    EXPECT_EQ(l.accepted.full_import_fingerprint, fingerprint_full_import(import));
    EXPECT_EQ(l.accepted.import_result, import);
    EXPECT_EQ(l.fingerprint_version, "audit-engagement-ledger-fingerprint-v1");

    // The second part is the trimmed ledger id, the third the compact ledger with an empty
    // fingerprint.
    EngagementLedger blank = l;
    blank.fingerprint.clear();
    const std::string compact = records::to_json_compact(blank);
    ASSERT_TRUE(compact.ends_with(R"("fingerprint":""})"));
    EXPECT_EQ(l.fingerprint,
              platform::sha256_hex(framed({"audit-engagement-ledger-fingerprint-v1", "GL-2025", compact})));
    EXPECT_TRUE(check_engagement_ledger(l).has_value());
}

TEST(BuildEngagementLedger, EitherBlankIdGivesTheOneFinding) {
    const ValidationIssue expected = ValidationIssue::make(
        "AUDIT_LEDGER_REQUIRED_VALUE_MISSING", "A nonblank ledger id and engagement id are required.", "ledgerId");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  ", "ENG-1"}, {"GL-2025", "\t"}, {"", ""}, {"\xC2\xA0", "ENG-1"}};
    for (const auto& [ledger_id, engagement_id] : cases) {
        const auto built = build_engagement_ledger(ledger_id, engagement_id, ledger_import(), {}, "ann", kAccepted);
        ASSERT_FALSE(built.has_value()) << ledger_id << "/" << engagement_id;
        EXPECT_EQ(built.error(), std::vector<ValidationIssue>{expected}) << ledger_id << "/" << engagement_id;
    }
}

TEST(BuildEngagementLedger, ABlankActorOrAnUnsoundImportEndsTheBuild) {
    const auto blank_actor = build_engagement_ledger("GL", "ENG", ledger_import(), {}, "  ", kAccepted);
    ASSERT_FALSE(blank_actor.has_value());
    EXPECT_EQ(blank_actor.error(),
              std::vector<ValidationIssue>{ValidationIssue::make(
                  "AUDIT_REQUIRED_VALUE_MISSING", "A nonblank accepted import actor is required.", std::nullopt)});

    records::ImportResult unsound = ledger_import();
    unsound.file_name = "";
    const auto expected = check_import_result(unsound);
    ASSERT_FALSE(expected.has_value());
    const auto built = build_engagement_ledger("GL", "ENG", unsound, {}, "ann", kAccepted);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error(), std::vector<ValidationIssue>{expected.error()});
}

// ---------------------------------------------------------------------------------------------
// Checks and the checked writer

struct CheckCase {
    std::string name;
    std::function<void(EngagementLedger&)> change;
    ValidationIssue expected;
};

ValidationIssue fingerprint_mismatch() {
    return ValidationIssue::make(
        "AUDIT_LEDGER_FINGERPRINT_MISMATCH",
        "This engagement ledger no longer matches its fingerprint; it has been changed outside Zelvik.", "fingerprint");
}

TEST(CheckEngagementLedger, FirstFindingInOrder) {
    const EngagementLedger sound = built_ledger();
    ASSERT_TRUE(check_engagement_ledger(sound).has_value());

    EngagementLedger blank_actor = sound;
    blank_actor.accepted.accepted_by = " ";
    blank_actor.fingerprint = ledger::engagement_ledger_fingerprint(blank_actor);
    const ValidationIssue archive_finding = validate_accepted_import_archive(blank_actor.accepted).error();

    const std::vector<CheckCase> cases = {
        {"schema before fingerprint",
         [](EngagementLedger& l) {
             l.schema_version = 2;
             l.fingerprint = "x";
         },
         ValidationIssue::make("AUDIT_LEDGER_SCHEMA_UNSUPPORTED",
                               "Engagement ledger schema version 2 is unsupported; expected 1.", "schemaVersion")},
        {"fingerprint version",
         [](EngagementLedger& l) { l.fingerprint_version = "audit-engagement-ledger-fingerprint-v2"; },
         ValidationIssue::make("AUDIT_LEDGER_FINGERPRINT_VERSION_UNSUPPORTED",
                               "Engagement ledger fingerprint version 'audit-engagement-ledger-fingerprint-v2' is "
                               "unsupported; expected 'audit-engagement-ledger-fingerprint-v1'.",
                               "fingerprintVersion")},
        {"ledger id", [](EngagementLedger& l) { l.ledger_id = "GL-2026"; }, fingerprint_mismatch()},
        {"engagement id", [](EngagementLedger& l) { l.engagement_id = "ENG-2"; }, fingerprint_mismatch()},
        {"disclosure", [](EngagementLedger& l) { l.read_disclosure.push_back("More."); }, fingerprint_mismatch()},
        {"accepted row",
         [](EngagementLedger& l) { l.accepted.import_result.rows.front().identity.original_row_number = 99; },
         fingerprint_mismatch()},
        {"fingerprint itself", [](EngagementLedger& l) { l.fingerprint.back() ^= 1; }, fingerprint_mismatch()},
        {"fingerprint in capitals",
         [](EngagementLedger& l) {
             for (char& c : l.fingerprint) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         },
         fingerprint_mismatch()},
        {"accepted import archive", [&](EngagementLedger& l) { l = blank_actor; }, archive_finding},
    };
    for (const CheckCase& c : cases) {
        EngagementLedger l = sound;
        c.change(l);
        const auto checked = check_engagement_ledger(l);
        ASSERT_FALSE(checked.has_value()) << c.name;
        EXPECT_EQ(checked.error(), c.expected) << c.name;
    }
}

TEST(WriteEngagementLedgerPretty, WritesOnlyASoundLedger) {
    const EngagementLedger sound = built_ledger();
    const auto text = write_engagement_ledger_pretty(sound);
    ASSERT_TRUE(text.has_value());
    std::string pretty;
    sound.write_json_pretty(pretty);
    EXPECT_EQ(*text, pretty);
    EXPECT_EQ(EngagementLedger::read_json(*text).value(), sound);

    EngagementLedger wrong = sound;
    wrong.schema_version = 2;
    const auto refused = write_engagement_ledger_pretty(wrong);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::vector<ValidationIssue>{check_engagement_ledger(wrong).error()});
}

// ---------------------------------------------------------------------------------------------
// Pinning and replacing the engagement's ledger

records::FinalisedSelectionSnapshot snapshot_from(std::string workbook_fingerprint) {
    records::FinalisedSelectionSnapshot s;
    s.accepted_import.edit().import_result.workbook_fingerprint = std::move(workbook_fingerprint);
    return s;
}

records::EngagementAccount section(std::string name, std::vector<std::string> snapshot_workbooks,
                                   records::ProjectStatus status = records::ProjectStatus::finalised) {
    records::EngagementAccount a = records::test::plain_account();
    a.account_id = "acc-" + name;
    a.account_name = std::move(name);
    records::AuditProject p = records::test::new_project();
    p.status = status;
    for (std::string& wb : snapshot_workbooks) p.finalised_snapshots.push_back(snapshot_from(std::move(wb)));
    a.project = std::move(p);
    return a;
}

TEST(AccountPinnedToOtherWorkbook, ComparesEverySnapshotByteForByte) {
    const std::string wb = records::test::hex64('a');
    records::EngagementAccount no_project = records::test::plain_account();
    EXPECT_FALSE(account_pinned_to_other_workbook(wb, no_project));
    EXPECT_FALSE(account_pinned_to_other_workbook(wb, section("Sales", {})));
    EXPECT_FALSE(account_pinned_to_other_workbook(wb, section("Sales", {wb, wb})));
    EXPECT_TRUE(account_pinned_to_other_workbook(wb, section("Sales", {wb, records::test::hex64('b')})));
    EXPECT_TRUE(account_pinned_to_other_workbook(wb, section("Sales", {wb.substr(1)})));
    EXPECT_TRUE(account_pinned_to_other_workbook(wb, section("Sales", {wb + " "})));
    // Reopened runs keep their snapshots: the status is not looked at.
    EXPECT_TRUE(account_pinned_to_other_workbook(
        wb, section("Sales", {records::test::hex64('b')}, records::ProjectStatus::in_progress)));
}

records::EngagementLedgerRef new_reference(std::string workbook_fingerprint) {
    records::EngagementLedgerRef ref = records::test::sample_ledger_ref();
    ref.workbook_fingerprint = std::move(workbook_fingerprint);
    return ref;
}

TEST(ReplaceEngagementLedger, PinnedSectionsRefuseAndLeaveTheEngagementUnchanged) {
    records::Engagement engagement = records::test::sample_engagement();
    const std::string other = records::test::hex64('b');
    engagement.accounts = {section("Sales", {other}), section("Cash", {records::test::hex64('c')}),
                           section("Trade payables", {records::test::hex64('c'), other}),
                           records::test::plain_account()};
    const records::Engagement before = engagement;
    const auto replaced = replace_engagement_ledger(engagement, new_reference(records::test::hex64('c')));
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error(),
              std::vector<ValidationIssue>{ValidationIssue::make(
                  "ENGAGEMENT_LEDGER_PINNED_BY_EVIDENCE",
                  "Finalised selection evidence on Sales, Trade payables was drawn from the current ledger's source "
                  "workbook, and that evidence keeps it: a finalised run stays in its section's history even after a "
                  "reopen, so only that workbook can be imported again.",
                  "ledger")});
    EXPECT_EQ(engagement, before);
}

TEST(ReplaceEngagementLedger, SetsTheReferenceRaisesTheRevisionThenRefreshes) {
    const std::string wb = records::test::hex64('c');
    for (const bool with_sections : {false, true}) {
        records::Engagement engagement = records::test::sample_engagement();
        engagement.accounts.clear();
        if (with_sections) engagement.accounts = {section("Sales", {wb, wb}), records::test::plain_account()};
        engagement.revision = 7;
        const records::EngagementLedgerRef ref = new_reference(wb);
        const auto replaced = replace_engagement_ledger(engagement, ref);
        ASSERT_TRUE(replaced.has_value()) << with_sections;
        EXPECT_EQ(engagement.ledger, ref);
        EXPECT_EQ(engagement.revision, 8u);
        // The fingerprint seals the new reference and revision.
        EXPECT_EQ(engagement.fingerprint, engagement_fingerprint(engagement).value());
    }
}

TEST(ReplaceEngagementLedger, ARevisionAtItsLargestValueIsRefusedAndTheEngagementKept) {
    records::Engagement engagement = records::test::sample_engagement();
    engagement.accounts.clear();
    engagement.revision = 4294967295u;
    const records::Engagement before = engagement;
    const auto replaced = replace_engagement_ledger(engagement, new_reference(records::test::hex64('c')));
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error(),
              std::vector<ValidationIssue>{ValidationIssue::make(
                  "ENGAGEMENT_REVISION_OVERFLOW", "Engagement revision cannot be incremented.", "revision")});
    EXPECT_EQ(engagement, before);
}

// ---------------------------------------------------------------------------------------------
// Saving and loading through the store

records::EngagementLedgerRef reference_to(const EngagementLedger& l, std::string file_name) {
    records::EngagementLedgerRef ref = records::test::sample_ledger_ref();
    ref.ledger_id = l.ledger_id;
    ref.ledger_fingerprint = l.accepted.full_import_fingerprint;
    ref.workbook_fingerprint = l.accepted.import_result.workbook_fingerprint;
    ref.sidecar_file_name = std::move(file_name);
    return ref;
}

std::string stored(const EngagementLedger& l) {
    std::string out;
    l.write_json_saved(out);
    return out;
}

TEST(EngagementLedgerSidecar, SavesBesideTheEngagementAndLoadsTheRecordedLedger) {
    ScratchFolder dir;
    const store::StepHold held = step_on(dir.path());
    const std::string engagement_path = dir / "Engagement-2025.final.json";
    const auto name = ledger::ledger_sidecar_file_name(engagement_path);
    ASSERT_EQ(name.file_name, "Engagement-2025.final.ledger.json");
    const EngagementLedger l = built_ledger();

    const auto saved = save_engagement_ledger_sidecar(name.path.string(), l);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, (store::DocumentSaveResult{false, std::nullopt}));
    const auto bytes = read_bytes(dir / "Engagement-2025.final.ledger.json");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, stored(l));
    EXPECT_TRUE(bytes->starts_with("{\n  \"accepted\": {\n"));

    const auto loaded = load_engagement_ledger_sidecar(engagement_path, reference_to(l, name.file_name));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_EQ(loaded->document, l);
    EXPECT_EQ(loaded->recovery_notice, std::nullopt);
    EXPECT_FALSE(loaded->recovered_from_backup);
    EXPECT_EQ(loaded->corrupt_evidence_file_name, std::nullopt);

    // Re-indented and reordered, the file still verifies: the fingerprint is not over the text.
    std::string pretty;
    l.write_json_pretty(pretty);
    write_bytes(name.path.string(), pretty);
    EXPECT_EQ(read_ledger_sidecar_file(name.path.string()).value(), l);
}

// An engagement saved, in the same process, where the ledger file was just saved (a save dialog
// answered with the ledger's name) does not take the ledger for its own prior version: the ledger
// is kept aside whole as a document of the other kind, never as a damaged engagement, and its bytes
// outlast the saves after it.
TEST(EngagementLedgerSidecar, AnEngagementSavedOverTheLedgerFileKeepsTheLedgersBytes) {
    ScratchFolder dir;
    const store::StepHold held = step_on(dir.path());
    const std::string path = dir / "client.ledger.json";
    ASSERT_TRUE(save_engagement_ledger_sidecar(path, built_ledger()).has_value());
    const auto ledger_bytes = read_bytes(path);
    ASSERT_TRUE(ledger_bytes.has_value());
    auto engagement = create_engagement("ENG-1", records::test::sample_details());
    ASSERT_TRUE(engagement.has_value());

    const auto first = save_engagement_document(path, *engagement);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(*first, (store::DocumentSaveResult{false, std::nullopt, std::nullopt, "client.ledger.json.kept"}));
    EXPECT_EQ(read_bytes(path + ".kept"), ledger_bytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));

    for (int again = 0; again < 2; ++again) {
        const auto saved = save_engagement_document(path, *engagement);
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        EXPECT_TRUE(saved->prior_valid_backup_written);
    }
    EXPECT_EQ(read_bytes(path + ".kept"), ledger_bytes);
    EXPECT_EQ(read_engagement_document(path).value(), *engagement);
}

TEST(EngagementLedgerSidecar, TheReferenceMatchesTheFullImportFingerprintNotTheLedgers) {
    ScratchFolder dir;
    const store::StepHold held = step_on(dir.path());
    const std::string engagement_path = dir / "audit-engagement.json";
    const EngagementLedger l = built_ledger();
    ASSERT_TRUE(save_engagement_ledger_sidecar(dir / "audit-engagement.ledger.json", l).has_value());
    records::EngagementLedgerRef ref = reference_to(l, "audit-engagement.ledger.json");
    ref.ledger_fingerprint = l.fingerprint;
    const auto listing = folder_listing(dir.path());
    const auto loaded = load_engagement_ledger_sidecar(engagement_path, ref);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), store::DocumentStoreError::with_code("AUDIT_LEDGER_SIDECAR_MISMATCH", kMismatch));
    EXPECT_EQ(folder_listing(dir.path()), listing);
}

TEST(EngagementLedgerSidecar, RefusesALedgerThatFailsItsChecksBeforeAnythingChanges) {
    ScratchFolder dir;
    const store::StepHold held = step_on(dir.path());
    EngagementLedger l = built_ledger();
    l.engagement_id = "ENG-edited";
    const auto saved = save_engagement_ledger_sidecar(dir / "audit-engagement.ledger.json", l);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(),
              store::DocumentStoreError::with_code("AUDIT_LEDGER_VALIDATION_FAILED", kFingerprintMismatch));
    EXPECT_TRUE(folder_listing(dir.path()).empty());

    const auto written = write_ledger_sidecar_file(dir / "audit-engagement.ledger.json", l);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, "AUDIT_LEDGER_VALIDATION_FAILED");
    EXPECT_TRUE(folder_listing(dir.path()).empty());
}

TEST(EngagementLedgerSidecar, TheStoresFailuresCarryTheLedgerPrefixAndLabel) {
    ScratchFolder dir;
    const EngagementLedger l = built_ledger();
    const records::EngagementLedgerRef ref = reference_to(l, "audit-engagement.ledger.json");
    const std::string engagement_path = dir / "audit-engagement.json";

    auto loaded = load_engagement_ledger_sidecar(engagement_path, ref);
    EXPECT_EQ(loaded.error(), store::DocumentStoreError::with_code("AUDIT_LEDGER_FILE_NOT_FOUND",
                                                                   "The selected Quarrow project does not exist."));

    loaded = load_engagement_ledger_sidecar("audit-engagement.json", ref);
    EXPECT_EQ(loaded.error(),
              store::DocumentStoreError::with_code("AUDIT_LEDGER_PATH_MUST_BE_ABSOLUTE",
                                                   "Choose an absolute local Quarrow engagement ledger path."));

    // A hand-edited file without a backup: the check's finding inside the store's message.
    std::string edited = stored(l);
    edited.replace(edited.find("\"GL-2025\""), 9, "\"GL-2026\"");
    write_bytes(dir / "audit-engagement.ledger.json", edited);
    loaded = load_engagement_ledger_sidecar(engagement_path, ref);
    EXPECT_EQ(loaded.error(),
              store::DocumentStoreError::with_code(
                  "AUDIT_LEDGER_ACTIVE_INVALID_NO_BACKUP",
                  "The active project is invalid and no valid backup is available. " + kFingerprintMismatch));

    write_bytes(dir / "audit-engagement.ledger.json", "{\"schemaVersion\": 1}");
    loaded = load_engagement_ledger_sidecar(engagement_path, ref);
    EXPECT_EQ(loaded.error().code, "AUDIT_LEDGER_ACTIVE_INVALID_NO_BACKUP");
    EXPECT_EQ(loaded.error().message(),
              "The active project is invalid and no valid backup is available. "
              "AUDIT_LEDGER_DECODE_FAILED: This file is not a readable engagement ledger: " +
                  EngagementLedger::read_json("{\"schemaVersion\": 1}").error().message());
}

// Which files the store read whole (its read of a document's bytes) while in scope.
class WholeReads {
public:
    WholeReads() : read_(std::make_shared<std::vector<std::string>>()) {
        store::detail::set_fault_injector([read = read_](store::detail::FileStep step, const std::string& at) {
            if (step == store::detail::FileStep::read_file) read->push_back(at);
            return 0;
        });
    }
    ~WholeReads() { store::detail::set_fault_injector({}); }
    WholeReads(const WholeReads&) = delete;
    WholeReads& operator=(const WholeReads&) = delete;
    const std::vector<std::string>& files() const { return *read_; }

private:
    std::shared_ptr<std::vector<std::string>> read_;
};

// A save over the engagement's own earlier ledger takes that file's bytes as the backup, told by
// its head and end and never read whole, its earlier backup included; any other file at the name
// (another engagement's ledger, one whose end is cut off, one of another form) is read whole and
// judged as before.
TEST(EngagementLedgerSidecar, ASaveTakesItsOwnEarlierLedgerAsTheBackupUnread) {
    struct Case {
        const char* name;
        std::function<std::string()> prior;  // the bytes at the ledger file's name before the save
        bool read_whole;
        bool backup_is_prior;  // false: the prior is set aside as damaged
    };
    const EngagementLedger own = built_ledger();
    auto foreign =
        build_engagement_ledger("GL-2025", "ENG-2", ledger_import(), {"Row 2 is the header."}, "ann", kAccepted);
    ASSERT_TRUE(foreign.has_value());
    const std::string own_text = stored(own);
    const std::vector<Case> cases = {
        {"own earlier ledger", [&] { return own_text; }, false, true},
        {"another engagement's ledger", [&] { return stored(*foreign); }, true, true},
        {"own ledger cut at its end", [&] { return own_text.substr(0, own_text.size() - 3); }, true, false},
        {"own ledger in another form",
         [&] {
             std::string pretty;
             own.write_json_pretty(pretty);
             return pretty;
         },
         true, true},
    };
    const EngagementLedger newer = other_ledger(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const std::string path = dir / "audit-engagement.ledger.json";
        const store::StepHold held = step_on(dir.path());
        const std::string prior = c.prior();
        write_bytes(path, prior);
        std::optional<std::expected<store::DocumentSaveResult, store::DocumentStoreError>> saved;
        std::vector<std::string> read;
        {
            WholeReads reads;
            saved = save_engagement_ledger_sidecar(path, newer);
            read = reads.files();
        }
        ASSERT_TRUE(saved->has_value()) << (*saved).error().message();
        EXPECT_EQ(!read.empty(), c.read_whole);
        EXPECT_EQ(read_bytes(path), stored(newer));
        EXPECT_EQ((**saved).prior_valid_backup_written, c.backup_is_prior);
        if (c.backup_is_prior) {
            // The earlier bytes themselves, or that document written anew where it was read.
            const auto backup = read_bytes(path + ".bak");
            ASSERT_TRUE(backup.has_value());
            const auto was = EngagementLedger::read_json(prior);
            ASSERT_TRUE(was.has_value());
            EXPECT_EQ(read_ledger_sidecar_file(path + ".bak"), *was);
            if (!c.read_whole) {
                EXPECT_EQ(*backup, prior);
            }
            EXPECT_EQ((**saved).backup_version, std::optional<std::string>(was->accepted.full_import_fingerprint));
        } else {
            EXPECT_EQ(read_bytes(path + ".corrupt"), prior);
        }
    }

    // Over its own ledger with its own earlier backup beside it: neither is read whole, and the
    // backup the rotation replaced goes once the save has landed.
    ScratchFolder dir;
    const std::string path = dir / "audit-engagement.ledger.json";
    const store::StepHold held = step_on(dir.path());
    ASSERT_TRUE(save_engagement_ledger_sidecar(path, own).has_value());
    ASSERT_TRUE(save_engagement_ledger_sidecar(path, newer).has_value());
    const EngagementLedger third = other_ledger(6);
    WholeReads reads;
    const auto saved = save_engagement_ledger_sidecar(path, third);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_TRUE(reads.files().empty());
    EXPECT_EQ(saved->backup_version, std::optional<std::string>(newer.accepted.full_import_fingerprint));
    EXPECT_EQ(folder_listing(dir.path()),
              (std::vector<std::pair<std::string, std::string>>{{"audit-engagement.ledger.json", stored(third)},
                                                                {"audit-engagement.ledger.json.bak", stored(newer)}}));
}

// A head or end of the earlier files that cannot be read may hide a valid ledger: where it is the
// active file's, the save stops at that file, every file as it was; where it is the backup's, the
// backup is kept aside whole, unread, and the save goes through.
TEST(EngagementLedgerSidecar, ASaveThatCannotReadTheEarlierLedgersMarksNeverTakesItForDamage) {
    const struct {
        const char* name;
        int occurrence;  // of the reads of a part of a file
        bool stops;
    } cases[] = {
        {"backup's head", 1, false}, {"backup's end", 2, false}, {"active's head", 3, true}, {"active's end", 4, true}};
    const EngagementLedger newer = other_ledger(6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const std::string path = dir / "audit-engagement.ledger.json";
        const store::StepHold held = step_on(dir.path());
        ASSERT_TRUE(save_engagement_ledger_sidecar(path, built_ledger()).has_value());
        ASSERT_TRUE(save_engagement_ledger_sidecar(path, other_ledger(5)).has_value());
        const auto before = folder_listing(dir.path());
        std::expected<store::DocumentSaveResult, store::DocumentStoreError> saved;
        {
            store::testing::InjectedFault fault(store::detail::FileStep::read_part, EIO, c.occurrence);
            saved = save_engagement_ledger_sidecar(path, newer);
        }
        if (c.stops) {
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().code, "AUDIT_LEDGER_FILE_UNREADABLE");
            EXPECT_NE(saved.error().message().find("every file is as it was"), std::string::npos);
            EXPECT_EQ(folder_listing(dir.path()), before);
            continue;
        }
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        EXPECT_EQ(saved->backup_preserved_as, "audit-engagement.ledger.json.bak.kept");
        EXPECT_EQ(read_bytes(path), stored(newer));
        EXPECT_EQ(read_bytes(path + ".bak"), stored(other_ledger(5)));
        EXPECT_EQ(read_bytes(path + ".bak.kept"), stored(built_ledger()));
    }
}

TEST(EngagementLedgerSidecar, ADamagedActiveIsRestoredFromTheBackupThenMatched) {
    ScratchFolder dir;
    const store::StepHold held = step_on(dir.path());
    const std::string engagement_path = dir / "audit-engagement.json";
    const std::string ledger_path = dir / "audit-engagement.ledger.json";
    const EngagementLedger l = built_ledger();
    ASSERT_TRUE(save_engagement_ledger_sidecar(ledger_path, l).has_value());
    ASSERT_TRUE(save_engagement_ledger_sidecar(ledger_path, l).has_value());  // the backup
    write_bytes(ledger_path, "damaged");

    const auto loaded =
        load_engagement_ledger_sidecar(engagement_path, reference_to(l, "audit-engagement.ledger.json"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_EQ(loaded->document, l);
    EXPECT_TRUE(loaded->recovered_from_backup);
    EXPECT_EQ(loaded->corrupt_evidence_file_name, "audit-engagement.ledger.json.corrupt");
    EXPECT_EQ(loaded->recovery_notice,
              "The active project was damaged. Zelvik restored the last valid backup and preserved the damaged file "
              "as 'audit-engagement.ledger.json.corrupt'.");
    EXPECT_EQ(read_bytes(ledger_path), stored(l));

    // Restored, but not the recorded ledger: the match still applies, and the restore stays.
    write_bytes(ledger_path, "damaged again");
    const auto foreign =
        load_engagement_ledger_sidecar(engagement_path, reference_to(other_ledger(5), "audit-engagement.ledger.json"));
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().code, "AUDIT_LEDGER_SIDECAR_MISMATCH");
    EXPECT_EQ(read_bytes(ledger_path), stored(l));
}

// The ledger is saved before the engagement; when the engagement's save then fails, the engagement
// on disk still records the earlier ledger, which the backup keeps.
TEST(EngagementLedgerSidecar, AnInterruptedImportReopensWithTheRecordedLedgerFromTheBackup) {
    ScratchFolder dir;
    const store::StepHold held = step_on(dir.path());
    const std::string engagement_path = dir / "audit-engagement.json";
    const std::string ledger_path = dir / "audit-engagement.ledger.json";
    const EngagementLedger recorded = built_ledger();
    const EngagementLedger newer = other_ledger(5);
    ASSERT_NE(recorded.accepted.full_import_fingerprint, newer.accepted.full_import_fingerprint);
    ASSERT_TRUE(save_engagement_ledger_sidecar(ledger_path, recorded).has_value());
    const auto second = save_engagement_ledger_sidecar(ledger_path, newer);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->prior_valid_backup_written);
    // ... and the engagement's save fails here, leaving the reference to `recorded`.

    const auto listing = folder_listing(dir.path());
    const auto loaded =
        load_engagement_ledger_sidecar(engagement_path, reference_to(recorded, "audit-engagement.ledger.json"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_EQ(loaded->document, recorded);
    EXPECT_TRUE(loaded->recovered_from_backup);
    EXPECT_EQ(loaded->recovery_notice,
              "The ledger file next to this engagement is newer than the engagement. Zelvik opened the last valid "
              "backup, which the engagement recorded.");
    EXPECT_EQ(loaded->corrupt_evidence_file_name, std::nullopt);
    EXPECT_EQ(folder_listing(dir.path()), listing);  // no file written

    // Once a third import has pushed it out of the backup, the recorded ledger is gone: refused.
    ASSERT_TRUE(save_engagement_ledger_sidecar(ledger_path, other_ledger(6)).has_value());
    const auto gone =
        load_engagement_ledger_sidecar(engagement_path, reference_to(recorded, "audit-engagement.ledger.json"));
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), store::DocumentStoreError::with_code("AUDIT_LEDGER_SIDECAR_MISMATCH", kMismatch));

    // A damaged backup is no recorded ledger either.
    write_bytes(ledger_path + ".bak", "damaged");
    EXPECT_EQ(load_engagement_ledger_sidecar(engagement_path, reference_to(newer, "audit-engagement.ledger.json"))
                  .error()
                  .code,
              "AUDIT_LEDGER_SIDECAR_MISMATCH");
}

// A ledger save is taken back (when the engagement's save after it failed) only while the
// engagement file is not the version the step saved, told by identity: its prior version, or
// another engagement's file that names a ledger of the same content (its own ledger comes back).
// The version saved, or an engagement file that cannot be told, keeps the new ledger file in place.
TEST(EngagementLedgerSidecar, IsTakenBackOnlyWhileTheEngagementFileIsNotTheVersionSaved) {
    const std::string name = "audit-engagement.ledger.json";
    const EngagementLedger recorded = built_ledger();
    const EngagementLedger newer = other_ledger(5);
    const auto engagement_naming = [&](std::string_view id, const EngagementLedger& l) {
        auto e = create_engagement(id, records::test::sample_details()).value();
        e.ledger = reference_to(l, name);
        EXPECT_TRUE(refresh_engagement_fingerprint(e));
        return e;
    };
    const records::Engagement saving = engagement_naming("ENG-1", newer);
    struct Case {
        std::string name;
        std::optional<records::Engagement> stands;  // none: the engagement file is damaged
        bool taken_back;
    };
    for (const Case& c : {Case{"still_the_prior_version", engagement_naming("ENG-1", recorded), true},
                          Case{"the_version_saved", saving, false},
                          Case{"another_engagement_naming_the_same_ledger", engagement_naming("ENG-2", newer), true},
                          Case{"damaged", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const store::StepHold held = step_on(dir.path());
        const std::string engagement_path = dir / "audit-engagement.json";
        const std::string ledger_path = dir / name;
        ASSERT_TRUE(save_engagement_ledger_sidecar(ledger_path, recorded).has_value());
        const auto saved = save_engagement_ledger_sidecar(ledger_path, newer);
        ASSERT_TRUE(saved.has_value());
        if (c.stands) {
            ASSERT_TRUE(save_engagement_document(engagement_path, *c.stands));
        } else {
            write_bytes(engagement_path, "{\"schemaVersion\": 4, \"engagementId\": \"ENG-1\"");
        }
        const auto undone = undo_engagement_ledger_sidecar_save(ledger_path, *saved, engagement_path, saving);
        // Which version a damaged engagement file holds is unknown: the new ledger stays, and the
        // answer says so rather than that the ledger file is as it was.
        if (c.stands) {
            EXPECT_TRUE(undone.has_value()) << undone.error().message();
        } else {
            ASSERT_FALSE(undone.has_value());
            EXPECT_EQ(undone.error().code, "AUDIT_ENGAGEMENT_FILE_UNREADABLE");
        }
        EXPECT_EQ(read_bytes(ledger_path), stored(c.taken_back ? recorded : newer));
    }
}

TEST(EngagementLedgerSidecar, ACraftedFileNameIsRefusedWithNothingTouched) {
    ScratchFolder root;
    std::filesystem::create_directory(root / "clients");
    std::filesystem::create_directory(root / "clients/sub");
    const std::string engagement_path = root / "clients/audit-engagement.json";
    const EngagementLedger l = built_ledger();
    // Files a misdirected load would act on: a stale temporary file it would remove, a damaged
    // active file it would copy aside and a valid backup it would restore.
    for (const std::string& folder : {root.path(), root / "clients/sub"}) {
        write_bytes(folder + "/x.tmp", "stale");
        write_bytes(folder + "/x.json", "damaged");
        write_bytes(folder + "/x.json.bak", stored(l));
    }
    const auto outer = folder_listing(root.path());
    const auto inner = folder_listing(root / "clients/sub");

    const std::vector<std::string> names = {
        "../x.json",  root / "x.json", "sub/x.json", "", ".", "..", "x.txt", "x", std::string("x\0.json", 7),
        "/tmp/x.json"};
    for (const std::string& name : names) {
        const auto loaded = load_engagement_ledger_sidecar(engagement_path, reference_to(l, name));
        ASSERT_FALSE(loaded.has_value()) << name;
        EXPECT_EQ(loaded.error(), store::DocumentStoreError::with_code("AUDIT_LEDGER_SIDECAR_MISMATCH", kMismatch))
            << name;
    }
    EXPECT_EQ(folder_listing(root.path()), outer);
    EXPECT_EQ(folder_listing(root / "clients/sub"), inner);
    EXPECT_EQ(folder_listing(root / "clients"),
              (std::vector<std::pair<std::string, std::string>>{{"sub", "<folder>"}}));
}

// A ledger carried from its file to a new name (a Save As into another folder): where its bytes
// prove the recorded ledger of the engagement, the new file holds those very bytes and the save
// reports what a save of the decoded ledger reports; otherwise nothing is written, no temporary
// left, and the caller reads the ledger whole.
TEST(EngagementLedgerSidecar, ACarriedLedgerLandsByteForByteOnlyWhereItsFingerprintProvesIt) {
    const EngagementLedger l = built_ledger();
    const std::string text = stored(l);
    const std::size_t rows = text.find("\"rows\": [");
    const auto edited = [&](std::string_view from, std::string_view to) {
        std::string t = text;
        return t.replace(t.find(from, rows), from.size(), to);
    };
    const records::EngagementLedgerRef reference = reference_to(l, "a.ledger.json");
    records::EngagementLedgerRef other_version = reference;
    other_version.ledger_fingerprint = other_ledger(5).accepted.full_import_fingerprint;
    const struct {
        const char* name;
        std::string source;
        records::EngagementLedgerRef reference;
        std::string engagement_id;
        bool lands;
    } cases[] = {
        {"the recorded ledger", text, reference, "ENG-1", true},
        {"an amount changed in its middle, the same length", edited("80.00", "81.00"), reference, "ENG-1", false},
        {"an amount changed in its middle, another length", edited("80.00", "8000.00"), reference, "ENG-1", false},
        {"another version than the reference records", text, other_version, "ENG-1", false},
        {"another engagement's", text, reference, "ENG-2", false},
        {"an earlier build's form",
         [&] {
             std::string compact;
             l.write_json_compact(compact);
             return compact;
         }(),
         reference, "ENG-1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const store::StepHold held = step_on(dir.path());
        write_bytes(dir / "a.ledger.json", c.source);
        const auto before = folder_listing(dir.path());
        const auto saved = save_carried_engagement_ledger_sidecar(dir / "b.ledger.json", dir / "a.ledger.json",
                                                                  c.reference, c.engagement_id);
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        if (!c.lands) {
            EXPECT_EQ(*saved, std::nullopt);
            EXPECT_EQ(folder_listing(dir.path()), before);
            continue;
        }
        ASSERT_TRUE(saved->has_value());
        EXPECT_EQ(read_bytes(dir / "b.ledger.json"), c.source);
        const auto built = save_built_engagement_ledger_sidecar(dir / "c.ledger.json", l);
        ASSERT_TRUE(built.has_value());
        EXPECT_EQ(**saved, *built);
        EXPECT_EQ(read_bytes(dir / "c.ledger.json"), c.source);
    }
}

// A carried ledger over the engagement's own earlier ledger at the new name takes that file as the
// backup, as the save of the decoded ledger does.
TEST(EngagementLedgerSidecar, ACarriedLedgerOverAnEarlierOneKeepsItAsTheBackup) {
    ScratchFolder dir;
    const store::StepHold held = step_on(dir.path());
    const EngagementLedger l = built_ledger();
    const EngagementLedger earlier = other_ledger(5);
    write_bytes(dir / "a.ledger.json", stored(l));
    write_bytes(dir / "b.ledger.json", stored(earlier));
    const auto saved = save_carried_engagement_ledger_sidecar(dir / "b.ledger.json", dir / "a.ledger.json",
                                                              reference_to(l, "a.ledger.json"), "ENG-1");
    ASSERT_TRUE(saved.has_value() && saved->has_value());
    EXPECT_TRUE((*saved)->prior_valid_backup_written);
    EXPECT_EQ((*saved)->backup_version, earlier.accepted.full_import_fingerprint);
    EXPECT_EQ(read_bytes(dir / "b.ledger.json"), stored(l));
    EXPECT_EQ(read_bytes(dir / "b.ledger.json.bak"), stored(earlier));
}

// A read of the carried ledger's file that fails, at whichever chunk of either pass, stops the save
// as the ledger's whole read stops it: the file named as unreadable, never taken for another ledger,
// and every file as it was, no temporary left.
TEST(EngagementLedgerSidecar, ACarriedLedgerWhoseReadFailsStopsWithEveryFileAsItWas) {
    const EngagementLedger l = built_ledger();
    const EngagementLedger earlier = other_ledger(5);
    // Chunks small enough that each pass reads the file in many.
    store::detail::set_read_chunk_bytes(512);
    const auto source_reads = [&](const std::string& source, int fail_at, int error) {
        auto seen = std::make_shared<int>(0);
        store::detail::set_fault_injector([=](store::detail::FileStep step, const std::string& at) {
            if (step != store::detail::FileStep::read_part || at != source) return 0;
            return ++*seen == fail_at ? error : 0;
        });
        return seen;
    };
    int reads = 0;
    {
        ScratchFolder dir;
        const store::StepHold held = step_on(dir.path());
        write_bytes(dir / "a.ledger.json", stored(l));
        const auto seen = source_reads(dir / "a.ledger.json", 0, 0);
        ASSERT_TRUE(save_carried_engagement_ledger_sidecar(dir / "b.ledger.json", dir / "a.ledger.json",
                                                           reference_to(l, "a.ledger.json"), "ENG-1"));
        reads = *seen;
        store::detail::set_fault_injector({});
    }
    ASSERT_GT(reads, 2 * static_cast<int>(stored(l).size() / 512));
    for (int fail_at = 1; fail_at <= reads; ++fail_at) {
        SCOPED_TRACE("read " + std::to_string(fail_at) + " of " + std::to_string(reads));
        ScratchFolder dir;
        const store::StepHold held = step_on(dir.path());
        write_bytes(dir / "a.ledger.json", stored(l));
        write_bytes(dir / "b.ledger.json", stored(earlier));
        const auto before = folder_listing(dir.path());
        source_reads(dir / "a.ledger.json", fail_at, EIO);
        const auto saved = save_carried_engagement_ledger_sidecar(dir / "b.ledger.json", dir / "a.ledger.json",
                                                                  reference_to(l, "a.ledger.json"), "ENG-1");
        store::detail::set_fault_injector({});
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().code, "AUDIT_LEDGER_FILE_UNREADABLE");
        EXPECT_EQ(saved.error().message(), "The engagement ledger file '" + (dir / "a.ledger.json") +
                                               "' could not be read, so it was not taken for damage; every file is "
                                               "as it was. Cannot read 'a.ledger.json': " +
                                               store::detail::os_error_text(EIO));
        EXPECT_EQ(folder_listing(dir.path()), before);
    }
    store::detail::set_read_chunk_bytes(0);
}

// A look at the target that fails, at whichever look, stops the save with every file as it was: the
// proven copy, once it stands as the save's temporary, is never left behind.
TEST(EngagementLedgerSidecar, ACarriedLedgerWhoseTargetCannotBeLookedAtLeavesNoTemporary) {
    const EngagementLedger l = built_ledger();
    const auto target_looks = [](const std::string& target, int fail_at) {
        auto seen = std::make_shared<int>(0);
        store::detail::set_fault_injector([=](store::detail::FileStep step, const std::string& at) {
            if (step != store::detail::FileStep::look || at != target) return 0;
            return ++*seen == fail_at ? EACCES : 0;
        });
        return seen;
    };
    int looks = 0;
    {
        ScratchFolder dir;
        const store::StepHold held = step_on(dir.path());
        write_bytes(dir / "a.ledger.json", stored(l));
        const auto seen = target_looks(dir / "b.ledger.json", 0);
        ASSERT_TRUE(save_carried_engagement_ledger_sidecar(dir / "b.ledger.json", dir / "a.ledger.json",
                                                           reference_to(l, "a.ledger.json"), "ENG-1"));
        looks = *seen;
        store::detail::set_fault_injector({});
    }
    ASSERT_GT(looks, 0);
    for (int fail_at = 1; fail_at <= looks; ++fail_at) {
        SCOPED_TRACE("look " + std::to_string(fail_at) + " of " + std::to_string(looks));
        ScratchFolder dir;
        const store::StepHold held = step_on(dir.path());
        write_bytes(dir / "a.ledger.json", stored(l));
        const auto before = folder_listing(dir.path());
        target_looks(dir / "b.ledger.json", fail_at);
        const auto saved = save_carried_engagement_ledger_sidecar(dir / "b.ledger.json", dir / "a.ledger.json",
                                                                  reference_to(l, "a.ledger.json"), "ENG-1");
        store::detail::set_fault_injector({});
        EXPECT_FALSE(saved.has_value());
        EXPECT_EQ(folder_listing(dir.path()), before);
    }
}

// ---------------------------------------------------------------------------------------------
// A ledger file another engagement file of the folder records

// An engagement whose reference names the ledger file `sidecar` (none for no ledger).
std::string engagement_text(std::optional<std::string> sidecar) {
    records::Engagement engagement = create_engagement("eng-1", records::test::sample_details()).value();
    if (sidecar) {
        engagement.ledger = reference_to(built_ledger(), *sidecar);
        EXPECT_TRUE(refresh_engagement_fingerprint(engagement).has_value());
    }
    std::string out;
    engagement.write_json_saved(out);
    return out;
}

// The calls that decide what the folder's files hold, and write on that, run only inside a step
// that holds the folder: outside one, a debug build stops at the caller's fault, and otherwise each
// is refused with the store's lock error, every file as it was; a held backup is never let go.
TEST(LedgerStepRule, EveryDecidingCallOutsideAStepIsRefusedWithNothingTouched) {
    ScratchFolder dir;
    const std::string engagement_path = dir / "acme.json";
    const std::string ledger_path = dir / "acme.ledger.json";
    const EngagementLedger recorded = built_ledger();
    store::DocumentSaveResult saved;
    {
        const store::StepHold held = step_on(dir.path());
        ASSERT_TRUE(save_engagement_ledger_sidecar(ledger_path, recorded).has_value());
        ASSERT_TRUE(save_engagement_ledger_sidecar(ledger_path, recorded).has_value());
        // A save whose rotation holds the backup it replaced, which a settle would let go.
        auto holding = save_built_engagement_ledger_sidecar(ledger_path, other_ledger(5));
        ASSERT_TRUE(holding.has_value()) << holding.error().message();
        ASSERT_TRUE(holding->replaced_backup_held_as.has_value());
        saved = *holding;
    }
    write_bytes(engagement_path, engagement_text("acme.ledger.json"));
    const records::Engagement saving = create_engagement("eng-1", records::test::sample_details()).value();
    const auto listing = folder_listing(dir.path());

    const auto code = [](const auto& result) { return result ? std::string("done") : result.error().code; };
    const auto settled = [](bool gone) { return std::string(gone ? "let go" : "kept"); };
    struct Case {
        std::string name;
        std::function<std::string()> call;
        std::string answer;
    };
    const Case cases[] = {
        {"paths", [&] { return code(check_ledger_and_engagement_paths(engagement_path)); },
         "AUDIT_ENGAGEMENT_STORAGE_LOCK_UNAVAILABLE"},
        {"unshared", [&] { return code(check_ledger_file_unshared(engagement_path)); },
         "AUDIT_ENGAGEMENT_STORAGE_LOCK_UNAVAILABLE"},
        {"ledger_save", [&] { return code(save_engagement_ledger_sidecar(ledger_path, recorded)); },
         "AUDIT_LEDGER_STORAGE_LOCK_UNAVAILABLE"},
        {"built_ledger_save", [&] { return code(save_built_engagement_ledger_sidecar(ledger_path, recorded)); },
         "AUDIT_LEDGER_STORAGE_LOCK_UNAVAILABLE"},
        {"ledger_undo",
         [&] { return code(undo_engagement_ledger_sidecar_save(ledger_path, saved, engagement_path, saving)); },
         "AUDIT_LEDGER_STORAGE_LOCK_UNAVAILABLE"},
        {"ledger_settle",
         [&] { return settled(settle_engagement_ledger_sidecar_save(ledger_path, saved, engagement_path)); }, "kept"},
        {"engagement_save_holding_backup",
         [&] { return code(save_engagement_document_holding_backup(engagement_path, saving)); },
         "AUDIT_ENGAGEMENT_STORAGE_LOCK_UNAVAILABLE"},
        {"engagement_settle", [&] { return settled(settle_engagement_document_save(engagement_path, saved)); }, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer;
        EXPECT_DEBUG_DEATH(answer = c.call(), "StepHold");
#ifdef NDEBUG
        EXPECT_EQ(answer, c.answer);
#endif
        EXPECT_EQ(folder_listing(dir.path()), listing);
    }
}

struct SharedCase {
    std::string name;
    std::string other;  // the file name beside acme.json
    // What stands there: the text of a file, "<folder>", or "<link>" to acme.json; none for nothing.
    std::optional<std::string> holds;
    std::optional<std::string> refusal;  // the message, when the import must be refused
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class LedgerFileShared : public ::testing::TestWithParam<SharedCase> {};

// The refusal names the other file and what the user can do with it: the window cannot give an
// engagement that has its path a name of its own.
std::string shared_refusal(const std::string& other) {
    return "The engagement files 'acme.json' and '" + other + "' both keep their ledger in 'acme.ledger.json', and '" +
           other + "' records the ledger that file holds. Importing through 'acme.json' would replace it and leave '" +
           other + "' without its ledger, so nothing was imported; every file is as it was. If '" + other +
           "' is a copy you no longer need, delete it or move it out of this folder; if you need it, move it into a "
           "folder of its own together with a copy of 'acme.ledger.json'. Then import the GL again.";
}

TEST_P(LedgerFileShared, OnlyAnotherSpellingThatRecordsTheLedgerFileRefusesTheImport) {
    const SharedCase& c = GetParam();
    ScratchFolder dir;
    write_bytes(dir / "acme.json", engagement_text("acme.ledger.json"));
    if (c.holds == "<folder>") {
        std::filesystem::create_directory(dir / c.other);
    } else if (c.holds == "<link>") {
        std::filesystem::create_symlink(dir / "acme.json", dir / c.other);
    } else if (c.holds) {
        write_bytes(dir / c.other, *c.holds);
    }
    const auto listing = folder_listing(dir.path());
    const auto checked = check_unshared(dir / "acme.json");
    if (c.refusal) {
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), store::DocumentStoreError::with_code("AUDIT_LEDGER_SIDECAR_SHARED", *c.refusal));
    } else {
        EXPECT_TRUE(checked.has_value()) << checked.error().message();
    }
    EXPECT_EQ(folder_listing(dir.path()), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Check, LedgerFileShared,
    ::testing::Values(
        SharedCase{"NoOtherSpelling", "acme.JSON", std::nullopt, std::nullopt},
        SharedCase{"ACopyRecordingTheLedger", "acme.JSON", engagement_text("acme.ledger.json"),
                   shared_refusal("acme.JSON")},
        // Every mix of letter case of the extension names the same ledger file.
        SharedCase{"AnyMixOfCase", "acme.jSoN", engagement_text("acme.ledger.json"), shared_refusal("acme.jSoN")},
        SharedCase{"ACopyWithoutALedger", "acme.JSON", engagement_text(std::nullopt), std::nullopt},
        SharedCase{"ACopyRecordingAnotherLedgerFile", "acme.JSON", engagement_text("beta.ledger.json"), std::nullopt},
        // Whatever its name, a file that records the ledger file is found by what it records.
        SharedCase{"AnotherStem", "ACME.json", engagement_text("acme.ledger.json"), shared_refusal("ACME.json")},
        SharedCase{"AnotherStemRecordingItsOwn", "beta.json", engagement_text("beta.ledger.json"), std::nullopt},
        SharedCase{"NoEngagementText", "acme.JSON", "damaged", std::nullopt},
        // A JSON file that is no engagement stops nothing, whatever its members name.
        SharedCase{"AnUnrelatedFileNamingTheLedgerFile", "notes.json",
                   R"({"ledger":{"sidecarFileName":"acme.ledger.json","ledgerFingerprint":"x"},"engagementId":"e"})",
                   std::nullopt},
        SharedCase{"AFolder", "acme.JSON", "<folder>", std::nullopt},
        SharedCase{"ALinkToTheEngagementFile", "acme.JSON", "<link>", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The engagement in its array form: its members' values in the record's order.
std::string array_form(const std::string& text) {
    const auto value = platform::parse_json(text);
    EXPECT_TRUE(value.has_value());
    std::string out = "[";
    for (const char* key : {"schemaVersion", "engagementId", "revision", "details", "accounts", "ledger",
                            "fingerprintVersion", "fingerprint"}) {
        if (out.size() > 1) out += ',';
        platform::write_json_value(*value->find(key), out);
    }
    return out + "]";
}

struct CopyCase {
    const char* name;
    std::string text;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class LedgerFileSharedCopy : public ::testing::TestWithParam<CopyCase> {};

// A copy the engagement's loader opens records the ledger file as much as a plain copy, however its
// text is written: keys and values with escapes, members in another order, members the loader
// passes over (ahead of the rest too, a ledger's own among them), the record's array form.
TEST_P(LedgerFileSharedCopy, AnyCopyTheLoaderOpensIsCounted) {
    ScratchFolder dir;
    write_bytes(dir / "acme.json", engagement_text("acme.ledger.json"));
    write_bytes(dir / "copy.json", GetParam().text);
    ASSERT_TRUE(read_engagement_document(dir / "copy.json").has_value()) << "the loader opens it";
    const auto checked = check_unshared(dir / "acme.json");
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(),
              store::DocumentStoreError::with_code("AUDIT_LEDGER_SIDECAR_SHARED", shared_refusal("copy.json")));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, LedgerFileSharedCopy,
    ::testing::Values(CopyCase{"EscapedKeys",
                               replaced(replaced(engagement_text("acme.ledger.json"), "\"ledger\"", R"("\u006cedger")"),
                                        "\"engagementId\"", R"("\u0065ngagementId")")},
                      CopyCase{
                          "EscapedVersionAndLedgerFileName",
                          replaced(replaced(engagement_text("acme.ledger.json"), "\"audit-engagement-fingerprint-v1\"",
                                            R"("audit\u002dengagement-fingerprint-v1")"),
                                   "\"acme.ledger.json\"", R"("acme\u002eledger.json")")},
                      CopyCase{"MembersInTheRecordsOrder",
                               [] {
                                   records::Engagement engagement =
                                       records::Engagement::read_json(engagement_text("acme.ledger.json")).value();
                                   std::string out;
                                   engagement.write_json_compact(out);
                                   return out;
                               }()},
                      CopyCase{"AnExtraMemberAhead",
                               replaced(engagement_text("acme.ledger.json"), "{", R"({"note": [1, {"a": "}"}],)")},
                      CopyCase{"ALedgersMemberAhead", replaced(engagement_text("acme.ledger.json"), "{",
                                                               R"({"accepted": {"fullImportFingerprint": "x"},)")},
                      CopyCase{"TheArrayForm", array_form(engagement_text("acme.ledger.json"))}),
    [](const auto& info) { return std::string(info.param.name); });

class LedgerFileUnreadableCopy : public ::testing::TestWithParam<CopyCase> {};

// A file that names the ledger file and looks like an engagement but that the loader refuses
// records nothing it could open: the step stops all the same (it may be a damaged engagement),
// saying what the file is and what to do, never that it records the ledger.
TEST_P(LedgerFileUnreadableCopy, IsNamedAsNoReadableEngagement) {
    ScratchFolder dir;
    write_bytes(dir / "acme.json", engagement_text("acme.ledger.json"));
    write_bytes(dir / "copy.json", GetParam().text);
    const auto opened = read_engagement_document(dir / "copy.json");
    ASSERT_FALSE(opened.has_value()) << "the loader refuses it";
    const auto listing = folder_listing(dir.path());
    for (const LedgerStep step : {LedgerStep::import, LedgerStep::save_as}) {
        const bool import = step == LedgerStep::import;
        const auto checked = check_unshared(dir / "acme.json", step);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().code, "AUDIT_ENGAGEMENT_FILE_UNREADABLE");
        EXPECT_EQ(checked.error().message(),
                  "The file '" + (dir / "copy.json") +
                      "' beside 'acme.json' names 'acme.ledger.json' as its ledger file, but it cannot be read as an "
                      "engagement (" +
                      opened.error() + "); " + (import ? "nothing was imported" : "nothing was saved") +
                      ", and every file is as it was. If 'copy.json' is a damaged copy you no longer need, delete it "
                      "or move it out of this folder; if it is an engagement you need, open it, which restores it "
                      "from its backup where it can, or move it into a folder of its own. Then " +
                      (import ? "import the GL again." : "save the engagement again."));
    }
    EXPECT_EQ(folder_listing(dir.path()), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, LedgerFileUnreadableCopy,
    ::testing::Values(CopyCase{"ANulTail", engagement_text("acme.ledger.json") + std::string(64, '\0')},
                      CopyCase{"AFingerprintBeyondANumber",
                               [] {
                                   std::string text = engagement_text("acme.ledger.json");
                                   const auto at = text.rfind("\"fingerprint\": \"");
                                   const auto end = text.find('"', at + 16);
                                   return text.replace(at + 15, end + 1 - (at + 15), "1e999");
                               }()},
                      CopyCase{"AStrangersJson",
                               R"({"accounts": [], "details": {"name": "not ours"}, "engagementId": "x", )"
                               R"("fingerprintVersion": "audit-engagement-fingerprint-v1", )"
                               R"("ledger": {"sidecarFileName": "acme.ledger.json"}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file beside the engagement that is no engagement is read no further than what proves it: a
// byte no JSON holds (the holes of a sparse file), or a member the engagement's reader could not
// take. Reading it costs nothing beyond that point, whatever its size.
TEST(LedgerFileShared, AFileThatIsNoEngagementIsReadOnlyUntilItProvesIt) {
    ScratchFolder dir;
    write_bytes(dir / "acme.json", engagement_text("acme.ledger.json"));
    const std::vector<std::string> heads = {"{\"records\": [", "{\"accounts\": {", "{\"engagementId\": 7, \"x\": ["};
    // What the folder check asks of an engagement's members, for the reading below.
    constexpr store::WantedMember wanted[] = {{"engagementId", 64, "\""}, {"accounts", 0, "["}};
    for (const std::string& head : heads) {
        SCOPED_TRACE(head);
        {
            std::ofstream out(dir / "sparse.json", std::ios::binary | std::ios::trunc);
            out << head;
        }
        // Four gigabytes of holes: read whole, the check would take seconds.
        std::filesystem::resize_file(dir / "sparse.json", std::uintmax_t{4} << 30);
        EXPECT_TRUE(check_unshared(dir / "acme.json").has_value());
        const auto read = store::read_top_level_members(dir / "sparse.json", wanted);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->malformed || read->mismatched);
    }
}

// A large ledger file is known from its end, where its fingerprint version stands, without reading
// the accepted import ahead of it (its read fails here, and nothing stops); an engagement copy that
// carries as large a member of a ledger's name ahead of its own is read through and counted.
TEST(LedgerFileShared, ALargeLedgerFileIsKnownFromItsEnd) {
    ScratchFolder dir;
    write_bytes(dir / "acme.json", engagement_text("acme.ledger.json"));
    const std::string filler(2 << 20, 'x');
    write_bytes(dir / "other.ledger.json",
                "{\n  \"accepted\": {\n    \"rows\": \"" + filler +
                    "\"\n  },\n  \"engagementId\": \"eng-9\",\n  \"fingerprint\": \"ab\",\n  \"fingerprintVersion\": "
                    "\"audit-engagement-ledger-fingerprint-v1\",\n  \"ledgerId\": \"l\",\n  \"readDisclosure\": [\"a "
                    "\\\"quoted\\\" \\\\\", \"{b}\"],\n  \"schemaVersion\": 1\n}");
    {
        store::testing::FailedFirstRead fault(dir / "other.ledger.json", EIO);
        EXPECT_TRUE(check_unshared(dir / "acme.json").has_value());
    }
    write_bytes(dir / "copy.json",
                replaced(engagement_text("acme.ledger.json"), "{", "{\"accepted\": {\"rows\": \"" + filler + "\"},"));
    ASSERT_TRUE(read_engagement_document(dir / "copy.json").has_value());
    const auto checked = check_unshared(dir / "acme.json");
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().code, "AUDIT_LEDGER_SIDECAR_SHARED");
}

// A file that could not be read may be an engagement recording the ledger: the step stops, naming
// the file and what to do with it, in the words of the step it stopped.
TEST(LedgerFileShared, AFileThatCannotBeReadStopsTheStepAndSaysWhatToDo) {
    ScratchFolder dir;
    write_bytes(dir / "acme.json", engagement_text("acme.ledger.json"));
    write_bytes(dir / "x.json", "{}");
    const auto listing = folder_listing(dir.path());
    for (const LedgerStep step : {LedgerStep::import, LedgerStep::save_as}) {
        for (const int error : {EIO, EACCES}) {
            store::testing::FailedFirstRead fault(dir / "x.json", error);
            const auto checked = check_unshared(dir / "acme.json", step);
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error().code, "AUDIT_ENGAGEMENT_FILE_UNREADABLE");
            const bool import = step == LedgerStep::import;
            EXPECT_EQ(checked.error().message(),
                      "The file '" + (dir / "x.json") + "' beside 'acme.json' could not be read (" +
                          store::detail::os_error_text(error) +
                          "), so whether it is an engagement file that keeps its ledger in 'acme.ledger.json' too is "
                          "unknown; " +
                          (import ? "nothing was imported" : "nothing was saved") +
                          ", and every file is as it was. Make 'x.json' readable, or move it out of this folder if it "
                          "is no engagement file, " +
                          (import ? "then import the GL again." : "then save the engagement again."));
        }
    }
    EXPECT_EQ(folder_listing(dir.path()), listing);
    // Read, it is no engagement: nothing stops.
    EXPECT_TRUE(check_unshared(dir / "acme.json").has_value());
}

// A held ledger copy stays while any version of any engagement file of the folder records it: a
// plain copy's backup, or a copy kept aside, as much as the engagement file's own versions.
TEST(LedgerCopyStillRecorded, ByAnyVersionOfAnyEngagementFileOfTheFolder) {
    const records::EngagementLedger ledger = built_ledger();
    std::string ledger_text;
    ledger.write_json_saved(ledger_text);
    for (const char* holder :
         {"acme.json.bak", "copy.json.bak", "copy.JSON.bak.kept.3", "copy.json.kept", "copy.json", "nothing"}) {
        SCOPED_TRACE(holder);
        ScratchFolder dir;
        write_bytes(dir / "acme.json", engagement_text(std::nullopt));
        write_bytes(dir / "acme.ledger.json.bak.kept", ledger_text);
        // Unrelated files, and a version that names no ledger, keep nothing.
        write_bytes(dir / "notes.json.bak",
                    R"({"ledger":{"ledgerFingerprint":")" + ledger.accepted.full_import_fingerprint + R"("}})");
        write_bytes(dir / "other.json.bak", engagement_text(std::nullopt));
        if (std::string_view(holder) != "nothing") {
            records::Engagement recording = create_engagement("eng-1", records::test::sample_details()).value();
            recording.ledger = reference_to(ledger, "acme.ledger.json");
            ASSERT_TRUE(refresh_engagement_fingerprint(recording).has_value());
            std::string text;
            recording.write_json_saved(text);
            write_bytes(dir / holder, text);
        }
        EXPECT_EQ(ledger_copy_still_recorded(dir / "acme.json", dir / "acme.ledger.json.bak.kept"),
                  std::string_view(holder) != "nothing");
        // A version that could not be read may record it.
        store::testing::FailedFirstRead fault(dir / "other.json.bak", EIO);
        EXPECT_TRUE(ledger_copy_still_recorded(dir / "acme.json", dir / "acme.ledger.json.bak.kept"));
    }
}

}  // namespace
}  // namespace quarrow::project
