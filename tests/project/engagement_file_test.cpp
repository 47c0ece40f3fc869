// The engagement file: saving and opening through the store with the engagement's checks, and the
// guard that refuses the shared client paper.
#include "project/engagement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "project/engagement.h"
#include "store/store_test_support.h"
#include "support/project_samples.h"

namespace quarrow::project {
namespace {

using records::Engagement;
using store::testing::folder_listing;
using store::testing::read_bytes;
using store::testing::ScratchFolder;
using store::testing::write_bytes;

const std::string kPaper = R"({"clientName": "Acme Ltd", "yearEnd": "2025-02-28", "materiality": 5000})";
const std::string kSharedClientMessage =
    "That file is the shared client paper \xE2\x80\x94 the name, year end and materiality. The Quarrow keeps its own "
    "work in audit-engagement.json in the same folder. Open or create that file, then import "
    "cleaned-gl.interchange.json.";

Engagement sealed_engagement(std::string_view id = "eng-1") {
    auto made = create_engagement(id, records::test::sample_details());
    if (!made) throw std::runtime_error(made.error().front().message);
    records::EngagementAccount account = records::test::plain_account();
    made->accounts.push_back(account);
    made->revision += 1;
    if (!refresh_engagement_fingerprint(*made)) throw std::runtime_error("refresh failed");
    return std::move(*made);
}

struct PaperCase {
    std::string name;
    std::string text;
    bool shared;
};

class SharedClientPaper : public ::testing::TestWithParam<PaperCase> {};

TEST_P(SharedClientPaper, IsRecognisedOnlyByItsShape) {
    EXPECT_EQ(is_shared_client_paper(GetParam().text), GetParam().shared);
}

INSTANTIATE_TEST_SUITE_P(
    EngagementFile, SharedClientPaper,
    ::testing::Values(
        PaperCase{"paper", kPaper, true}, PaperCase{"any_year_end_text", R"({"clientName":"A","yearEnd":""})", true},
        PaperCase{"engagement_shape", R"({"schemaVersion":4,"clientName":"A","yearEnd":"x"})", false},
        PaperCase{"schema_version_after_nested_members",
                  R"({"accounts":[{"a":[1,{"b":null}]}],"clientName":"A","yearEnd":"x","schemaVersion":4})", false},
        PaperCase{"paper_with_nested_notes", R"({"notes":{"a":[1,{"b":"}"}]},"clientName":"A","yearEnd":"2025-02-28"})",
                  true},
        PaperCase{"blank_client", R"({"clientName":" \t","yearEnd":"2025-02-28"})", false},
        PaperCase{"client_not_text", R"({"clientName":7,"yearEnd":"2025-02-28"})", false},
        PaperCase{"year_end_not_text", R"({"clientName":"A","yearEnd":20250228})", false},
        PaperCase{"year_end_missing", R"({"clientName":"A"})", false},
        PaperCase{"array", R"([{"clientName":"A","yearEnd":"x"}])", false},
        PaperCase{"not_json", "clientName: A", false}, PaperCase{"empty", "", false}),
    [](const auto& info) { return info.param.name; });

TEST(RejectSharedClientPaper, RefusesThePaperAndPassesAnythingElse) {
    ScratchFolder folder;
    write_bytes(folder / "engagement.json", kPaper);
    auto refused = reject_shared_client_paper(folder / "engagement.json");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              store::DocumentStoreError::with_code("AUDIT_ENGAGEMENT_SHARED_CLIENT_FILE", kSharedClientMessage));

    write_bytes(folder / "latin1.json", "{\"clientName\":\"Caf\xE9\",\"yearEnd\":\"x\"}");
    ASSERT_EQ(::mkfifo((folder / "fifo.json").c_str(), 0600), 0);  // would block a plain read for good
    for (const std::string name : {"missing.json", "latin1.json", "fifo.json", ""}) {
        EXPECT_TRUE(reject_shared_client_paper(folder / name)) << name;
    }
}

// The guard of a save target, and the stored engagement's id read by the same walk.
struct TargetCase {
    std::string name;
    std::string text;
    std::string expected;  // "refused", "id <id>" or "no id"
};

class GuardEngagementTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(GuardEngagementTarget, RefusesThePaperAndReadsTheTopLevelId) {
    ScratchFolder folder;
    write_bytes(folder / "audit-engagement.json", GetParam().text);
    auto guarded = guard_engagement_target(folder / "audit-engagement.json");
    std::string digest = "refused";
    if (guarded) digest = *guarded ? "id " + **guarded : "no id";
    EXPECT_EQ(digest, GetParam().expected);
    EXPECT_EQ(read_bytes(folder / "audit-engagement.json"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    EngagementFile, GuardEngagementTarget,
    ::testing::Values(
        TargetCase{"paper", kPaper, "refused"},
        TargetCase{"paper_naming_an_id", R"({"engagementId":"e","clientName":"A","yearEnd":"x"})", "refused"},
        TargetCase{"id_after_the_schema_version",
                   R"({"schemaVersion":4,"clientName":"A","yearEnd":"x","engagementId":"z"})", "id z"},
        TargetCase{"last_id_counts", R"({"engagementId":"a","schemaVersion":4,"engagementId":"b"})", "id b"},
        TargetCase{"last_id_not_text", R"({"engagementId":"a","engagementId":7})", "no id"},
        TargetCase{"escaped_id", R"({"engagementId":"a\u00e9"})", "id a\xC3\xA9"},
        TargetCase{"nested_ids_skipped",
                   R"({"accounts":[{"engagementId":"in"}],"engagementId":"out","x":{"engagementId":"in"}})", "id out"},
        TargetCase{"only_nested_id", R"({"x":{"engagementId":"in"}})", "no id"},
        TargetCase{"ledger_file", R"({"engagementId":"a","ledgerId":"l","schemaVersion":1})", "no id"},
        TargetCase{"damaged_after_the_id", R"({"engagementId":"a","x":)", "id a"},
        TargetCase{"array", R"(["engagementId"])", "no id"},
        TargetCase{"not_utf8", "{\"engagementId\":\"Caf\xE9\"}", "no id"}, TargetCase{"empty", "", "no id"}),
    [](const auto& info) { return info.param.name; });

TEST(GuardEngagementTarget, PassesAMissingFileAndTheStoredEngagement) {
    ScratchFolder folder;
    const auto missing = guard_engagement_target(folder / "missing.json");
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, std::nullopt);
    ASSERT_TRUE(save_engagement_document(folder / "audit-engagement.json", sealed_engagement("eng-7")));
    const auto stored = guard_engagement_target(folder / "audit-engagement.json");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, std::optional<std::string>("eng-7"));
}

TEST(OpenEngagementWithRecovery, RefusesTheSharedPaperBeforeAnyStoreStep) {
    ScratchFolder folder;
    write_bytes(folder / "audit-engagement.json", kPaper);
    write_bytes(folder / "audit-engagement.tmp", "stale");  // a store step would remove it
    auto opened = open_engagement_with_recovery(folder / "audit-engagement.json");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, "AUDIT_ENGAGEMENT_SHARED_CLIENT_FILE");
    EXPECT_EQ(folder_listing(folder.path()),
              (std::vector<std::pair<std::string, std::string>>{{"audit-engagement.json", kPaper},
                                                                {"audit-engagement.tmp", "stale"}}));
}

// A link as the engagement path is refused as a link before anything is read through it: behind
// it the shared paper would otherwise be read and named, and a pipe opened.
class OpenThroughALink : public ::testing::TestWithParam<std::string_view> {};

TEST_P(OpenThroughALink, RefusesTheLinkWithoutReadingItsTarget) {
    ScratchFolder folder;
    const std::string target = folder / "target.json";
    if (GetParam() == "fifo") {
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    } else {
        write_bytes(target, kPaper);
    }
    std::filesystem::create_symlink(target, folder / "audit-engagement.json");
    auto opened = open_engagement_with_recovery(folder / "audit-engagement.json");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), store::DocumentStoreError::with_code(
                                  "AUDIT_ENGAGEMENT_PATH_SYMLINK_REJECTED",
                                  "'audit-engagement.json' cannot be accessed through a symbolic link."));
}

INSTANTIATE_TEST_SUITE_P(Targets, OpenThroughALink, ::testing::Values("fifo", "shared_paper"),
                         [](const auto& info) { return std::string(info.param); });

TEST(SaveEngagementDocument, WritesTheSortedFormThatOpensToTheSameEngagement) {
    ScratchFolder folder;
    const std::string path = folder / "audit-engagement.json";
    const Engagement first = sealed_engagement();
    auto saved = save_engagement_document(path, first);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_FALSE(saved->prior_valid_backup_written);
    std::string sorted;
    first.write_json_saved(sorted);
    EXPECT_EQ(read_bytes(path), sorted);

    Engagement second = first;
    second.details.preparer = "Q. Preparer";
    second.revision += 1;
    ASSERT_TRUE(refresh_engagement_fingerprint(second));
    saved = save_engagement_document(path, second);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_TRUE(saved->prior_valid_backup_written);
    EXPECT_EQ(read_engagement_document(path + ".bak"), first);

    auto opened = open_engagement_with_recovery(path);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->path, path);
    EXPECT_EQ(opened->engagement, second);
    EXPECT_FALSE(opened->recovered_from_backup);
    EXPECT_FALSE(opened->recovery_notice);
    EXPECT_TRUE(check_engagement(opened->engagement));
}

TEST(SaveEngagementDocument, RefusesAnEngagementThatFailsItsCheckAndLeavesTheFile) {
    ScratchFolder folder;
    const std::string path = folder / "audit-engagement.json";
    ASSERT_TRUE(save_engagement_document(path, sealed_engagement()));
    const auto before = folder_listing(folder.path());

    Engagement stale = sealed_engagement();
    stale.details.entity_name = "Changed without a refresh";
    auto refused = save_engagement_document(path, stale);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "AUDIT_ENGAGEMENT_VALIDATION_FAILED");
    EXPECT_EQ(refused.error().message(),
              "ENGAGEMENT_FINGERPRINT_MISMATCH: This engagement no longer matches its fingerprint; it has been "
              "changed outside Zelvik.");
    EXPECT_EQ(folder_listing(folder.path()), before);
}

TEST(WriteEngagementDocument, WritesOnlyACheckedEngagement) {
    ScratchFolder folder;
    const std::string path = folder / "audit-engagement.json";
    const Engagement sealed = sealed_engagement();
    ASSERT_TRUE(write_engagement_document(path, sealed));
    EXPECT_EQ(read_engagement_document(path), sealed);
    const auto before = folder_listing(folder.path());

    Engagement stale = sealed;
    stale.revision += 1;
    auto refused = write_engagement_document(path, stale);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "AUDIT_ENGAGEMENT_VALIDATION_FAILED");
    EXPECT_EQ(folder_listing(folder.path()), before);
    EXPECT_EQ(read_engagement_document(path), sealed);
}

TEST(OpenEngagementWithRecovery, TreatsAHandEditedFileAsDamaged) {
    ScratchFolder folder;
    const std::string path = folder / "audit-engagement.json";
    const Engagement first = sealed_engagement();
    Engagement second = first;
    second.revision += 1;
    ASSERT_TRUE(refresh_engagement_fingerprint(second));
    ASSERT_TRUE(save_engagement_document(path, first));
    ASSERT_TRUE(save_engagement_document(path, second));  // first is now the backup

    std::string edited = read_bytes(path).value();
    edited.replace(edited.find("P. Preparer"), 11, "X. Preparer");
    write_bytes(path, edited);

    auto opened = open_engagement_with_recovery(path);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->engagement, first);
    EXPECT_TRUE(opened->recovered_from_backup);
    EXPECT_EQ(opened->corrupt_evidence_file_name, "audit-engagement.json.corrupt");
    EXPECT_EQ(read_bytes(path + ".corrupt"), edited);
    ASSERT_TRUE(opened->recovery_notice);
    EXPECT_TRUE(opened->recovery_notice->ends_with("preserved the damaged file as 'audit-engagement.json.corrupt'."));

    // Without a backup the same edit cannot be opened, and the reason names the check.
    ScratchFolder lone;
    write_bytes(lone / "audit-engagement.json", edited);
    auto refused = open_engagement_with_recovery(lone / "audit-engagement.json");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "AUDIT_ENGAGEMENT_ACTIVE_INVALID_NO_BACKUP");
    EXPECT_EQ(refused.error().message(),
              "The active project is invalid and no valid backup is available. ENGAGEMENT_FINGERPRINT_MISMATCH: This "
              "engagement no longer matches its fingerprint; it has been changed outside Zelvik.");
}

// Saving engagement A where engagement B was rotates B into the backup. When A's file is damaged
// later, B is not restored over it while the damaged file still names A: the open refuses, naming
// both, and leaves both files. A damaged file that no longer names its engagement is restored from
// the backup, and the notice names the engagement restored.
TEST(OpenEngagementWithRecovery, NeverRestoresAnotherEngagementsBackupWithoutAWord) {
    Engagement beta = sealed_engagement("eng-b");
    beta.details.entity_name = "Beta Ltd";
    ASSERT_TRUE(refresh_engagement_fingerprint(beta));
    const Engagement alpha = sealed_engagement("eng-a");
    const std::string beta_words = "Beta Ltd (engagement eng-b, revision " + std::to_string(beta.revision) + ")";
    std::string alpha_text;
    alpha.write_json_saved(alpha_text);

    // A's file with beta's backup beside it, A's file then replaced by `damage`.
    const auto damaged_alpha = [&](const ScratchFolder& folder, const std::string& damage) {
        const std::string path = folder / "audit-engagement.json";
        EXPECT_TRUE(save_engagement_document(path, beta));
        EXPECT_TRUE(save_engagement_document(path, alpha));  // beta is now the backup
        write_bytes(path, damage);
        return path;
    };

    // Edited, or with one byte that is no UTF-8 after its id (inside its fingerprint).
    std::string edited = alpha_text;
    edited.replace(edited.find("P. Preparer"), 11, "X. Preparer");
    std::string not_utf8 = alpha_text;
    not_utf8[not_utf8.find("\n  \"fingerprint\": \"") + 20] = '\xFF';
    const struct {
        const char* name;
        std::string text;
        std::string damage;
    } still_named[] = {
        {"edited", edited,
         "ENGAGEMENT_FINGERPRINT_MISMATCH: This engagement no longer matches its fingerprint; it has been changed "
         "outside Zelvik."},
        {"one byte not UTF-8", not_utf8, "Cannot read 'audit-engagement.json': stream did not contain valid UTF-8"},
    };
    for (const auto& c : still_named) {
        SCOPED_TRACE(std::string("the damaged file still names its engagement: ") + c.name);
        ScratchFolder folder;
        const std::string& edited = c.text;
        const std::string path = damaged_alpha(folder, edited);
        const auto backup = read_bytes(path + ".bak");
        const auto refused = open_engagement_with_recovery(path);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  store::DocumentStoreError::with_code(
                      "AUDIT_ENGAGEMENT_BACKUP_OF_ANOTHER_DOCUMENT",
                      "The engagement file '" + path +
                          "' is damaged and names Northwind Ltd (engagement eng-a), but "
                          "its backup '" +
                          path + ".bak' holds another engagement: " + beta_words +
                          ". Nothing was restored; both files are as they were. The damage: " + c.damage));
        EXPECT_EQ(read_bytes(path), edited);
        EXPECT_EQ(read_bytes(path + ".bak"), backup);
        EXPECT_EQ(folder_listing(folder.path()).size(), 2u);
    }
    {
        SCOPED_TRACE("the damaged file is cut off before its id");
        ScratchFolder folder;
        const std::string cut = alpha_text.substr(0, alpha_text.find("\"engagementId\""));
        const std::string path = damaged_alpha(folder, cut);
        const auto opened = open_engagement_with_recovery(path);
        ASSERT_TRUE(opened) << opened.error().message();
        EXPECT_EQ(opened->engagement, beta);
        EXPECT_EQ(opened->recovery_notice,
                  "The active project was damaged. Zelvik restored the last valid backup and preserved the damaged "
                  "file as 'audit-engagement.json.corrupt'. The damaged file no longer says which engagement it "
                  "held; the backup restored is " +
                      beta_words + ".");
        EXPECT_EQ(read_bytes(path + ".corrupt"), cut);
    }
}

TEST(OpenEngagementWithRecovery, ReportsTheStoreFailuresWithTheEngagementTexts) {
    ScratchFolder folder;
    write_bytes(folder / "audit-engagement.json", "not json");
    auto not_json = open_engagement_with_recovery(folder / "audit-engagement.json");
    ASSERT_FALSE(not_json);
    EXPECT_EQ(not_json.error().code, "AUDIT_ENGAGEMENT_ACTIVE_INVALID_NO_BACKUP");
    EXPECT_NE(not_json.error().message().find("AUDIT_ENGAGEMENT_DECODE_FAILED: "), std::string::npos);

    auto wrong_extension = open_engagement_with_recovery(folder / "audit-engagement.txt");
    ASSERT_FALSE(wrong_extension);
    EXPECT_EQ(wrong_extension.error(),
              store::DocumentStoreError::with_code("AUDIT_ENGAGEMENT_FILE_EXTENSION_INVALID",
                                                   "Quarrow engagements must use the .json extension."));

    auto missing = open_engagement_with_recovery(folder / "other.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "AUDIT_ENGAGEMENT_FILE_NOT_FOUND");
}

TEST(OpenEngagementWithRecovery, RestoresAMissingFileFromItsBackupAndKeepsTheCallersPath) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "real");
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");
    const Engagement e = sealed_engagement();
    std::string sorted;
    e.write_json_saved(sorted);
    write_bytes(folder / "real/audit-engagement.json.bak", sorted);

    const std::string path = folder / "link/audit-engagement.json";
    auto opened = open_engagement_with_recovery(path);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->path, path);
    EXPECT_EQ(opened->engagement, e);
    EXPECT_TRUE(opened->recovered_from_backup);
    EXPECT_EQ(opened->recovery_notice, "The active project was missing. Zelvik restored the last valid backup.");
    EXPECT_FALSE(opened->corrupt_evidence_file_name);
    EXPECT_EQ(read_bytes(folder / "real/audit-engagement.json"), sorted);
}

}  // namespace
}  // namespace quarrow::project
