// A ledger file and the engagement file that records it, stored as one step: the step's hold of
// their folder, and the ledger's save taken back when the engagement's fails.
#include "project/ledger_engagement_step.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/engagement_ledger.h"
#include "project/engagement.h"
#include "project/engagement_file.h"
#include "project/engagement_ledger_file.h"
#include "project/lifecycle_inputs.h"
#include "store/file_checks.h"
#include "store/store_test_support.h"
#include "support/project_samples.h"

namespace quarrow::project {
namespace {

using store::testing::folder_listing;
using store::testing::read_bytes;
using store::testing::ScratchFolder;
using store::testing::write_bytes;

// A folder the step cannot hold refuses it, in the path check's words where the path is at fault
// and with the store's lock error otherwise, and leaves no hold behind.
TEST(HoldLedgerStep, AFolderThatCannotBeHeldRefusesTheStep) {
    ScratchFolder dir;
    write_bytes(dir / "notes.txt", "x");
    std::filesystem::create_directory(dir / "other");
    struct Case {
        std::string name;
        std::string engagement_path;
        std::string code;
    };
    for (const Case& c :
         {Case{"relative", "acme.json", "AUDIT_ENGAGEMENT_PATH_MUST_BE_ABSOLUTE"},
          Case{"folder_missing", dir / "gone/acme.json", "AUDIT_ENGAGEMENT_PARENT_UNAVAILABLE"},
          Case{"folder_a_file", dir / "notes.txt/acme.json", "AUDIT_ENGAGEMENT_PARENT_NOT_DIRECTORY"},
          Case{"another_folder_held", dir / "acme.json", "AUDIT_ENGAGEMENT_STORAGE_LOCK_UNAVAILABLE"}}) {
        SCOPED_TRACE(c.name);
        // A step of this thread on another folder: a second folder's lock could wait on a program
        // that waits on this one.
        std::optional<store::StepHold> elsewhere;
        if (c.name == "another_folder_held") elsewhere.emplace(store::testing::step_on(dir / "other"));
        const auto held = hold_ledger_step(c.engagement_path);
        ASSERT_FALSE(held.has_value());
        EXPECT_EQ(held.error().code, c.code);
        elsewhere.reset();
        EXPECT_FALSE(store::StepHold::held_here(dir.path()));
    }
}

// A folder that will not open for its lock (no permission to read it) is no reason to go on
// without a hold: the step is refused before anything is decided.
TEST(HoldLedgerStep, AFolderThatWillNotOpenIsRefusedWithTheLockError) {
    ScratchFolder dir;
    std::filesystem::create_directory(dir / "locked");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0300), 0);
    const auto reply = store::testing::run_unprivileged(dir, [&] {
        const auto held = hold_ledger_step(dir / "locked/acme.json");
        return held ? std::string("held") : held.error().code;
    });
    if (!reply) GTEST_SKIP() << "could not drop privileges";
    EXPECT_EQ(*reply, "AUDIT_ENGAGEMENT_STORAGE_LOCK_UNAVAILABLE");
}

// The project's own files, the engagement's save failing on purpose when asked.
class Files final : public LedgerStepFiles {
public:
    bool fail_engagement_save = false;

    std::expected<store::StepHold, store::DocumentStoreError> hold_ledger_step(
        const std::filesystem::path& engagement_path) override {
        return project::hold_ledger_step(engagement_path);
    }
    std::expected<void, store::DocumentStoreError> reject_shared_client_paper(std::string_view path) override {
        return project::reject_shared_client_paper(path);
    }
    std::expected<void, store::DocumentStoreError> check_ledger_targets(const std::filesystem::path& engagement_path,
                                                                        LedgerStep step) override {
        if (auto checked = check_ledger_and_engagement_paths(engagement_path); !checked) return checked;
        return check_ledger_file_unshared(engagement_path, step);
    }
    std::expected<store::DocumentSaveResult, store::DocumentStoreError> save_built_ledger(
        std::string_view ledger_path, const records::EngagementLedger& ledger) override {
        return save_built_engagement_ledger_sidecar(ledger_path, ledger);
    }
    std::expected<store::DocumentSaveResult, store::DocumentStoreError> save_engagement_holding_backup(
        std::string_view path, const records::Engagement& engagement) override {
        if (fail_engagement_save) {
            return std::unexpected(store::DocumentStoreError::make(
                "AUDIT_ENGAGEMENT_ATOMIC_WRITE_FAILED", "The project could not be written safely: disk full"));
        }
        return save_engagement_document_holding_backup(path, engagement);
    }
    bool settle_engagement_save(std::string_view path, const store::DocumentSaveResult& saved) override {
        return settle_engagement_document_save(path, saved);
    }
    bool settle_ledger_save(std::string_view ledger_path, const store::DocumentSaveResult& saved,
                            const std::filesystem::path& engagement_path) override {
        return settle_engagement_ledger_sidecar_save(ledger_path, saved, engagement_path);
    }
    std::expected<void, store::DocumentStoreError> undo_ledger_save(std::string_view ledger_path,
                                                                    const store::DocumentSaveResult& saved,
                                                                    std::string_view engagement_path,
                                                                    const records::Engagement& saving) override {
        return undo_engagement_ledger_sidecar_save(ledger_path, saved, engagement_path, saving);
    }
    std::expected<bool, std::string> present_not_folder(const std::filesystem::path& path) override {
        const auto looked = store::look_at(path.string());
        if (!looked) return std::unexpected(std::string("look failed"));
        return *looked && !S_ISDIR((**looked).st_mode);
    }
};

records::EngagementLedger ledger_of(const test::LedgerShape& shape) {
    return build_engagement_ledger("GL-2025", "eng-1", test::ledger_import(shape), {}, "ann", test::kAccepted).value();
}

// The engagement recording `ledger` in the ledger file named after `engagement_path`.
records::Engagement recording(records::Engagement engagement, const records::EngagementLedger& ledger,
                              const std::string& engagement_path) {
    records::EngagementLedgerRef reference = records::test::sample_ledger_ref();
    reference.ledger_id = ledger.ledger_id;
    reference.ledger_fingerprint = ledger.accepted.full_import_fingerprint;
    reference.workbook_fingerprint = ledger.accepted.import_result.workbook_fingerprint;
    reference.sidecar_file_name = ledger::ledger_sidecar_file_name(engagement_path).file_name;
    EXPECT_TRUE(replace_engagement_ledger(engagement, reference).has_value());
    return engagement;
}

// Both files land, the step's hold gone after; a second import whose engagement save fails takes
// the ledger's save back: both files, and their backups, are as the first import left them.
TEST(StoreLedgerThenEngagement, AFailedEngagementSaveTakesTheLedgersSaveBack) {
    ScratchFolder dir;
    const std::string engagement_path = dir / "acme.json";
    const std::string ledger_path = dir / "acme.ledger.json";
    Files files;
    const records::Engagement created = create_engagement("eng-1", records::test::sample_details()).value();
    ASSERT_TRUE(save_engagement_document(engagement_path, created).has_value());

    const records::EngagementLedger first = ledger_of({});
    const records::Engagement first_engagement = recording(created, first, engagement_path);
    const auto stored = store_ledger_then_engagement(files, engagement_path, first_engagement, first, std::nullopt);
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
    EXPECT_FALSE(store::StepHold::held_here(dir.path()));
    EXPECT_EQ(read_ledger_sidecar_file(ledger_path).value(), first);
    EXPECT_EQ(read_engagement_document(engagement_path).value(), first_engagement);

    const auto listing = folder_listing(dir.path());
    files.fail_engagement_save = true;
    const records::EngagementLedger second = ledger_of({{test::decision(5)}, {}});
    const auto failed = store_ledger_then_engagement(
        files, engagement_path, recording(first_engagement, second, engagement_path), second, first_engagement.ledger);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, "AUDIT_ENGAGEMENT_ATOMIC_WRITE_FAILED");
    EXPECT_EQ(folder_listing(dir.path()), listing);
    EXPECT_FALSE(store::StepHold::held_here(dir.path()));
}

}  // namespace
}  // namespace quarrow::project
