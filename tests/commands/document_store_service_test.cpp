// The document store as the command bodies reach it: the disk through the engagement's store, and
// the test builds' store that keeps every file inside one folder.
#include "commands/document_store_service.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/stand_ins.h"
#include "project/engagement.h"
#include "store/store_test_support.h"
#include "support/project_samples.h"

namespace quarrow::commands {
namespace {

using records::Engagement;
using store::testing::folder_listing;
using store::testing::read_bytes;
using store::testing::ScratchFolder;
using store::testing::write_bytes;

// The fingerprint is refreshed after the revision is set, so that it is taken over the record as
// the tests will save it.
Engagement engagement_at_revision(std::uint32_t revision) {
    auto made = project::create_engagement("eng-1", records::test::sample_details());
    EXPECT_TRUE(made);
    made->revision = revision;
    EXPECT_TRUE(project::refresh_engagement_fingerprint(*made));
    return std::move(*made);
}

// Walks one file through its life: created at revision 1, replaced by revision 2, cut short, then
// opened again. What comes back is revision 1, because the backup holds the document that the last
// save replaced.
TEST(DiskDocumentStoreTest, SavesAnEngagementThatOpensAgainAndRecoversADamagedOneFromItsBackup) {
    ScratchFolder folder;
    DiskDocumentStore disk;
    // The steps go through the interface, the way the command bodies reach a store.
    DocumentStoreService& documents = disk;
    const std::string path = folder / "audit-engagement.json";
    const Engagement first = engagement_at_revision(1);
    const Engagement second = engagement_at_revision(2);

    const auto created = documents.save_engagement(path, first);
    ASSERT_TRUE(created) << created.error().message();
    // A first save finds nothing to back up, so its result equals a default one.
    EXPECT_EQ(*created, store::DocumentSaveResult{});
    const auto opened = documents.open_engagement(path);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->path, path);
    EXPECT_EQ(opened->engagement, first);
    EXPECT_EQ(opened->recovery_notice, std::nullopt);

    const auto replaced = documents.save_engagement(path, second);
    ASSERT_TRUE(replaced) << replaced.error().message();
    // Revision 1 was still readable when revision 2 replaced it, which is what makes it a valid
    // backup for the recovery below.
    EXPECT_TRUE(replaced->prior_valid_backup_written);

    // Overwrites the active file behind the store's back with JSON that stops after its first
    // member.
    write_bytes(path, "{\"schemaVersion\": 4");
    const auto recovered = documents.open_engagement(path);
    ASSERT_TRUE(recovered) << recovered.error().message();
    EXPECT_EQ(recovered->engagement, first);
    EXPECT_TRUE(recovered->recovered_from_backup);
    EXPECT_EQ(recovered->corrupt_evidence_file_name, "audit-engagement.json.corrupt");
    // Cut short before its id, the damaged file no longer says whose it was: the notice says whose
    // the restored one is.
    EXPECT_EQ(recovered->recovery_notice,
              "The active project was damaged. Zelvik restored the last valid backup and preserved the damaged file "
              "as 'audit-engagement.json.corrupt'. The damaged file no longer says which engagement it held; the "
              "backup restored is " +
                  first.details.entity_name + " (engagement " + first.engagement_id + ", revision 1).");
    // The damaged bytes are kept exactly as they were, under the file's name with ".corrupt"
    // added.
    EXPECT_EQ(read_bytes(path + ".corrupt"), "{\"schemaVersion\": 4");
}

// The entry itself is judged, not what it points to. A link to a folder and a link to nothing both
// count as present, since each is something other than a folder occupying that name.
TEST(DiskDocumentStoreTest, TellsAnEntryThatIsNotAFolderWithoutFollowingALink) {
    ScratchFolder folder;
    DiskDocumentStore documents;
    write_bytes(folder / "file.json", "{}");
    std::filesystem::create_directory(folder / "folder.json");
    std::filesystem::create_symlink(folder / "folder.json", folder / "to-folder.json");
    std::filesystem::create_symlink(folder / "none.json", folder / "dangling.json");
    for (const char* present : {"file.json", "to-folder.json", "dangling.json"})
        EXPECT_EQ(documents.present_not_folder(folder / present), true) << present;
    // A real folder and a missing name give the same answer, false. A look that fails is a third
    // answer with no value, which a later test covers.
    for (const char* absent : {"folder.json", "none.json"})
        EXPECT_EQ(documents.present_not_folder(folder / absent), false) << absent;
}

// Runs the store's operations on paths inside the root, so that the refusals tested next cannot
// come from a store that refuses everything.
TEST(ConfinedDocumentStoreTest, WorksOnTheDiskInsideItsFolder) {
    ScratchFolder root;
    ConfinedDocumentStore confined(root.path());
    DocumentStoreService& documents = confined;
    const std::string path = root / "engagements/acme/audit-engagement.json";
    ASSERT_TRUE(documents.create_folders(root / "engagements/acme"));
    ASSERT_TRUE(documents.save_engagement(path, engagement_at_revision(1)));
    const auto opened = documents.open_engagement(path);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->engagement, engagement_at_revision(1));
    EXPECT_TRUE(documents.is_regular_file(path));
    const auto guarded = documents.guard_engagement_target(path);
    ASSERT_TRUE(guarded) << guarded.error().message();
    // The guard answers with the id of the engagement already saved at the target, here the one
    // the helper creates.
    EXPECT_EQ(*guarded, std::optional<std::string>("eng-1"));
    EXPECT_EQ(documents.present_not_folder(path), true);
    EXPECT_EQ(documents.present_not_folder(root / "engagements/acme"), false);
    EXPECT_EQ(documents.present_not_folder(root / "engagements/acme/none.json"), false);
    ASSERT_TRUE(documents.write_new_file(root / "paper.xlsx", "PK"));
    EXPECT_EQ(documents.read_file(root / "paper.xlsx"), "PK");
    // Replacing works on the file that write_new_file has just made; the read after it shows the
    // new content in place of the old.
    ASSERT_TRUE(documents.replace_file(root / "paper.xlsx", "PK2"));
    EXPECT_EQ(documents.read_file(root / "paper.xlsx"), "PK2");
    const std::string folder = root / "engagements/acme";
    // Each entry gives the final path, the temporary path and the content, in that order.
    const store::ReplacedFile pair[] = {{folder + "/s.xlsx", folder + "/s.xlsx.tmp", "PK"},
                                        {folder + "/s.json", folder + "/s.tmp", "{}"}};
    // The hold on the folder is taken first and handed to the joint replacement, which needs it as
    // an argument.
    auto hold = documents.hold_folder(folder);
    ASSERT_TRUE(hold);
    ASSERT_TRUE(documents.replace_files_together(*hold, folder, pair));
    EXPECT_EQ(documents.read_file(folder + "/s.json"), "{}");
}

// Each operation is tried on paths that leave the root by a different route, and both folders are
// then listed to show that nothing was added to either.
TEST(ConfinedDocumentStoreTest, RefusesEveryPathOutsideItsFolderAndWritesNothingThere) {
    ScratchFolder root;
    ScratchFolder outside;
    write_bytes(outside / "kept.json", "kept");
    // A link inside the root that leads out of it: the path's text starts with the root, yet the
    // file would land elsewhere.
    std::filesystem::create_directory_symlink(outside.path(), root / "link");
    std::filesystem::create_directory(root / "in");
    ConfinedDocumentStore confined(root.path());
    DocumentStoreService& documents = confined;
    // Four routes: a plain path elsewhere, a climb through "..", a link inside the root, and the
    // root itself, which does not count as lying inside itself. Adding ".xlsx" or ".tmp" to that
    // last one names a sibling of the root, so it stays outside in the steps below too.
    const std::vector<std::string> escapes = {
        outside / "audit-engagement.json",
        root / "../" + std::filesystem::path(outside.path()).filename().string() + "/audit-engagement.json",
        root / "link/audit-engagement.json",
        root.path(),
    };
    for (const std::string& path : escapes) {
        const auto saved = documents.save_engagement(path, engagement_at_revision(1));
        ASSERT_FALSE(saved) << path;
        EXPECT_EQ(saved.error().code, ConfinedDocumentStore::OUTSIDE_CODE) << path;
        // The message must quote the path as it was given, not a resolved form of it.
        EXPECT_NE(saved.error().message().find(path), std::string::npos) << saved.error().message();
        EXPECT_FALSE(documents.open_engagement(path)) << path;
        EXPECT_FALSE(documents.guard_engagement_target(path)) << path;
        const auto created = documents.write_new_file(path + ".xlsx", "x");
        ASSERT_FALSE(created) << path;
        EXPECT_EQ(created.error().kind, store::NewFileError::Kind::create_failed) << path;
        EXPECT_FALSE(documents.replace_file(path + ".xlsx", "x")) << path;
        // The folder inside, but one of the files (or its temporary) not.
        const std::string inside = root / "in/inside.xlsx";
        // This hold is valid, so the refusals that follow come from the files or the folder named,
        // not from the hold.
        auto hold = documents.hold_folder(root / "in");
        ASSERT_TRUE(hold);
        // The escaping path is tried once as the final file and once as the temporary, with the
        // other of the two inside the root.
        for (const store::ReplacedFile& escaping :
             {store::ReplacedFile{path, inside + ".tmp", "x"}, store::ReplacedFile{inside, path + ".tmp", "x"}}) {
            const store::ReplacedFile files[] = {{root / "in/first.json", root / "in/first.tmp", "x"}, escaping};
            const auto replaced = documents.replace_files_together(*hold, root / "in", files);
            ASSERT_FALSE(replaced) << path;
            // The index counts from zero: entry 0, first.json, is acceptable, and entry 1 is the
            // one that escapes.
            EXPECT_EQ(replaced.error().file, std::optional<std::size_t>(1)) << path;
        }
        EXPECT_FALSE(documents.hold_folder(path)) << path;
        // An empty list gives no file to object to, so here the folder alone is refused.
        EXPECT_FALSE(documents.replace_files_together(*hold, path, {})) << path;
    }
    EXPECT_EQ(folder_listing(root.path()),
              (std::vector<std::pair<std::string, std::string>>{{"in", "<folder>"}, {"link", "<link>"}}));
    // The file does exist outside, yet the confined store answers these looks as if nothing were
    // there.
    EXPECT_FALSE(documents.is_regular_file(outside / "kept.json"));
    EXPECT_EQ(documents.present_not_folder(outside / "kept.json"), false);
    EXPECT_FALSE(documents.read_file(outside / "kept.json"));
    // Taking back a save that found no file there would remove the file: refused outside.
    const auto undone = documents.undo_ledger_save(outside / "kept.json", store::DocumentSaveResult{},
                                                   root / "in/audit-engagement.json", records::Engagement{});
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error().code, ConfinedDocumentStore::OUTSIDE_CODE);
    EXPECT_EQ(folder_listing(outside.path()),
              (std::vector<std::pair<std::string, std::string>>{{"kept.json", "kept"}}));
}

// A look that fails at a file inside the folder, or at a folder on the way to it: the test build's
// store answers as the disk's does, never as a path outside its folder. A store's document stops
// with the file (or folder) named and not taken for absent; at the file's own name the answer is
// the disk store's own; a plain file's presence is the system's failure, never "nothing there";
// nothing is written either way.
TEST(ConfinedDocumentStoreTest, AFailedLookInsideItsFolderIsAnsweredAsTheDiskAnswersIt) {
    ScratchFolder root;
    const std::string folder = root / "engagements";
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/acme.json";
    const std::string packet = folder + "/audit-sample.v1.json";
    ConfinedDocumentStore confined(root.path());
    DiskDocumentStore disk;
    // Written by the disk store before any fault is set, so that the later saves meet an existing
    // file at revision 1.
    ASSERT_TRUE(disk.save_engagement(path, engagement_at_revision(1)));
    write_bytes(packet, "{}");
    const auto before = folder_listing(folder);
    // Two places for the failure, the file and its parent folder, times two system errors make
    // four rounds.
    for (const std::string& failing : {path, folder}) {
        for (const int error : {EIO, EACCES}) {
            SCOPED_TRACE(failing + " " + std::to_string(error));
            // The fault lasts as long as this call: it is lifted when the lambda returns, so the
            // folder listings below read the real disk.
            const auto with_fault = [&](DocumentStoreService& documents, auto step) {
                store::testing::FailedLook fault(failing, error);
                return step(documents);
            };
            const auto save = [&](DocumentStoreService& documents) {
                return documents.save_engagement(path, engagement_at_revision(2));
            };
            const auto saved = with_fault(confined, save);
            ASSERT_FALSE(saved);
            EXPECT_NE(saved.error().code, ConfinedDocumentStore::OUTSIDE_CODE);
            if (failing == path) {
                // The disk store runs the same save under the same fault, and the two errors must
                // be equal in full.
                EXPECT_EQ(saved.error(), with_fault(disk, save).error());
            } else {
                EXPECT_EQ(saved.error().code, "AUDIT_ENGAGEMENT_FILE_UNINSPECTABLE");
                EXPECT_NE(saved.error().message().find("'" + failing + "' could not be looked at"), std::string::npos);
            }
            const auto opened =
                with_fault(confined, [&](DocumentStoreService& documents) { return documents.open_engagement(path); });
            // (A look the disk's open does not make may leave it to go through.)
            if (!opened) {
                EXPECT_NE(opened.error().code, ConfinedDocumentStore::OUTSIDE_CODE);
            }
            // When the folder is what fails, a second file in it is asked about, to show that a
            // failure on the way to a file is reported as well as one at the file.
            const auto there = with_fault(confined, [&](DocumentStoreService& documents) {
                return documents.present_not_folder(failing == path ? path : packet);
            });
            // No value means "could not tell"; an answer of false would claim that the name is
            // free.
            EXPECT_FALSE(there.has_value());
            const auto looked = with_fault(
                confined, [&](DocumentStoreService& documents) { return documents.engagement_file_saved(path); });
            ASSERT_FALSE(looked);
            EXPECT_EQ(looked.error().code, "AUDIT_ENGAGEMENT_FILE_UNINSPECTABLE");
            EXPECT_EQ(folder_listing(folder), before);
        }
    }
    // With the look answered, the same steps go through.
    EXPECT_TRUE(confined.save_engagement(path, engagement_at_revision(2)));
    EXPECT_EQ(confined.present_not_folder(packet), true);
}

}  // namespace
}  // namespace quarrow::commands
