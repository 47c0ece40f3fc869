#include "store/document_store.h"
#include "store/record_document_kind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "store/file_steps_detail.h"
#include "store/store_lock.h"
#include "store_test_support.h"

namespace quarrow::store {
namespace {

using testing::folder_listing;
using testing::InjectedFault;
using testing::name_taken;
using testing::Note;
using testing::note_kind;
using testing::read_bytes;
using testing::run_unprivileged;
using testing::ScratchFolder;
using testing::stored_note;
using testing::write_bytes;

const Note kOld{"old", 1, std::nullopt};
const Note kNew{"new", 1, "checked"};

std::string decode_text(std::string_view text) {
    return "AUDIT_NOTE_DECODE_FAILED: " + Note::read_json(text).error().message();
}

TEST(DocumentSave, CreatesTheFileInTheStoredForm) {
    ScratchFolder dir;
    const auto saved = save_document(note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, (DocumentSaveResult{false, std::nullopt}));
    // Members sorted by key whatever the record's order, null written, no final line break.
    EXPECT_EQ(read_bytes(dir / "note.json"),
              "{\n  \"remark\": \"checked\",\n  \"schemaVersion\": 1,\n  \"text\": \"new\"\n}");
    EXPECT_EQ(folder_listing(dir.path()).size(), 1u);
}

TEST(DocumentSave, RewritesAValidPriorFileAsTheBackup) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", R"({"text":"old","extra":[1,2],"schemaVersion":1})");
    write_bytes(dir / "note.json.bak", "an older backup");
    const auto saved = save_document(note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, (DocumentSaveResult{true, std::nullopt}));
    // The prior document decoded and written anew: the member that is no field is gone.
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kOld));
    EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kNew));
}

// A note kind that names whose note a file holds (its text): its saves keep aside, whole, a
// backup that is not a prior version of the note being saved.
DocumentKind<Note> identified_note_kind() {
    DocumentKind<Note> kind = note_kind();
    kind.identity = [](const Note& note) { return note.text; };
    kind.stored_identity = [](std::string_view text) -> std::optional<std::string> {
        auto note = Note::read_json(text);
        if (!note) return std::nullopt;
        return note->text;
    };
    return kind;
}

// A kind that names whose document a file holds keeps aside, whole, a backup that is not a prior
// version of the document saved; a save that then fails puts it back where it stood.
TEST(DocumentSave, KeepsAnotherDocumentsBackupAsideAndPutsItBackWhenTheSaveFails) {
    const DocumentKind<Note> kind = identified_note_kind();
    ScratchFolder dir;
    write_bytes(dir / "note.json", stored_note(kNew));
    write_bytes(dir / "note.json.bak", stored_note(kOld));
    const Note again{"new", 1, "again"};
    {
        InjectedFault fault(detail::FileStep::rename_temp, EIO);  // the rotation's write of the backup
        EXPECT_FALSE(save_document(kind, dir / "note.json", again).has_value());
    }
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kOld));
    EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kNew));
    EXPECT_FALSE(name_taken(dir / "note.json.bak.kept"));

    const auto saved = save_document(kind, dir / "note.json", again);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, (DocumentSaveResult{true, std::nullopt, "note.json.bak.kept"}));
    EXPECT_EQ(read_bytes(dir / "note.json.bak.kept"), stored_note(kOld));
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kNew));
    // The backup is now the document's own: the next save rotates it as ever.
    EXPECT_EQ(*save_document(kind, dir / "note.json", kNew), (DocumentSaveResult{true, std::nullopt}));
}

// A kind that tells another kind's whole document keeps one found at the save's own name aside,
// whole and under a name of its own, never as a damaged copy; a save that fails leaves it where it
// stood, and a save taken back gives it its name again.
TEST(DocumentSave, KeepsAnotherKindsDocumentAtItsNameAsideWhole) {
    DocumentKind<Note> kind = note_kind();
    kind.other_kind_document = [](const std::string& text) { return text.starts_with("{\"other\""); };
    const std::string other = "{\"other\": true}";
    ScratchFolder dir;
    write_bytes(dir / "note.json", other);
    {
        InjectedFault fault(detail::FileStep::rename_temp, EIO);
        EXPECT_FALSE(save_document(kind, dir / "note.json", kNew).has_value());
    }
    EXPECT_EQ(read_bytes(dir / "note.json"), other);
    EXPECT_FALSE(name_taken(dir / "note.json.kept"));

    const auto saved = save_document(kind, dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(saved->active_preserved_as, "note.json.kept");
    EXPECT_EQ(saved->corrupt_active_preserved_as, std::nullopt);
    EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::pair<std::string, std::string>>{
                                              {"note.json", stored_note(kNew)}, {"note.json.kept", other}}));

    ASSERT_TRUE(undo_document_save(kind, dir / "note.json", *saved).has_value());
    EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::pair<std::string, std::string>>{{"note.json", other}}));
}

TEST(DocumentSave, CopiesADamagedPriorFileAsideAndLeavesTheBackup) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", "{\"text\": \"cut off");
    write_bytes(dir / "note.json.bak", stored_note(kOld));
    const auto saved = save_document(note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, (DocumentSaveResult{false, "note.json.corrupt"}));
    EXPECT_EQ(read_bytes(dir / "note.json.corrupt"), "{\"text\": \"cut off");
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kOld));
    EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kNew));

    // A document that decodes but fails its checks counts as damaged too.
    write_bytes(dir / "note.json", R"({"text":"x","schemaVersion":7})");
    EXPECT_EQ(save_document(note_kind(), dir / "note.json", kNew)->corrupt_active_preserved_as, "note.json.corrupt.1");
}

TEST(DocumentSave, RefusesADocumentThatFailsItsChecksAndChangesNothing) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", stored_note(kOld));
    const auto before = folder_listing(dir.path());
    const auto saved = save_document(note_kind(), dir / "note.json", Note{"forbidden", 2, std::nullopt});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), DocumentStoreError::with_code(
                                 "AUDIT_NOTE_VALIDATION_FAILED",
                                 "NOTE_SCHEMA_UNSUPPORTED: Note schema version 2 is unsupported; expected 1.; "
                                 "NOTE_TEXT_FORBIDDEN: This text is not allowed."));
    EXPECT_EQ(folder_listing(dir.path()), before);
}

TEST(DocumentSave, ReportsAWriterFailureBeforeAnythingChanges) {
    ScratchFolder dir;
    auto kind = note_kind();
    kind.write_stored = [](const Note&, std::size_t) -> std::expected<std::string, std::string> {
        return std::unexpected(std::string("the writer gave up"));
    };
    EXPECT_EQ(save_document(kind, dir / "note.json", kNew).error(),
              DocumentStoreError::with_code("AUDIT_NOTE_SERIALISATION_FAILED",
                                            "Validated project JSON could not be prepared: the writer gave up"));
    EXPECT_TRUE(folder_listing(dir.path()).empty());
}

TEST(DocumentSave, RemovesTheStaleTemporaryFileAndOverwritesTheBackupsOne) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", stored_note(kOld));
    write_bytes(dir / "note.tmp", "{\"half");
    write_bytes(dir / "note.json.tmp", "{\"half of a backup");
    ASSERT_TRUE(save_document(note_kind(), dir / "note.json", kNew).has_value());
    EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::pair<std::string, std::string>>{
                                              {"note.json", stored_note(kNew)}, {"note.json.bak", stored_note(kOld)}}));
}

TEST(DocumentSave, RefusesALinkAtTheBackupsTemporaryName) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", stored_note(kOld));
    write_bytes(dir / "elsewhere", "keep");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "note.json.tmp");
    EXPECT_EQ(
        save_document(note_kind(), dir / "note.json", kNew).error(),
        DocumentStoreError::with_code(
            "AUDIT_NOTE_BACKUP_WRITE_FAILED",
            "The prior valid backup was not written: 'note.json.tmp' cannot be accessed through a symbolic link."));
    EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kOld));
    EXPECT_EQ(read_bytes(dir / "elsewhere"), "keep");
}

// A second link to a file elsewhere, planted at one of the store's temporary names: the save or
// the open goes through and never writes into that file.
struct PlantedLinkCase {
    const char* name;
    const char* document;               // the active file's name
    std::optional<std::string> active;  // its bytes before the operation, when there is one
    std::optional<std::string> backup;
    const char* planted;  // the temporary name the link is planted at
    bool open;            // an open rather than a save
};

void PrintTo(const PlantedLinkCase& c, std::ostream* os) { *os << c.name; }

class LinkAtATemporaryName : public ::testing::TestWithParam<PlantedLinkCase> {};

TEST_P(LinkAtATemporaryName, LeavesTheLinkedFileUnchanged) {
    const PlantedLinkCase& c = GetParam();
    ScratchFolder dir;
    ScratchFolder elsewhere;
    write_bytes(elsewhere / "notes.txt", "the auditor's own notes");
    const std::string path = dir / c.document;
    if (c.active) write_bytes(path, *c.active);
    if (c.backup) write_bytes(path + ".bak", *c.backup);
    ASSERT_EQ(::link((elsewhere / "notes.txt").c_str(), (dir / c.planted).c_str()), 0);
    if (c.open) {
        const auto loaded = load_document(note_kind(), path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        EXPECT_EQ(loaded->document, kOld);
    } else {
        const auto saved = save_document(note_kind(), path, kNew);
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        EXPECT_EQ(read_bytes(path), stored_note(kNew));
    }
    EXPECT_EQ(folder_listing(elsewhere.path()),
              (std::vector<std::pair<std::string, std::string>>{{"notes.txt", "the auditor's own notes"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinkAtATemporaryName,
    ::testing::Values(PlantedLinkCase{"EngagementBackup", "audit-engagement.json", stored_note(kOld), std::nullopt,
                                      "audit-engagement.json.tmp", false},
                      PlantedLinkCase{"EngagementActive", "audit-engagement.json", stored_note(kOld), std::nullopt,
                                      "audit-engagement.tmp", false},
                      PlantedLinkCase{"LedgerBackup", "audit-engagement.ledger.json", stored_note(kOld), std::nullopt,
                                      "audit-engagement.ledger.json.tmp", false},
                      PlantedLinkCase{"LedgerActive", "audit-engagement.ledger.json", stored_note(kOld), std::nullopt,
                                      "audit-engagement.ledger.tmp", false},
                      PlantedLinkCase{"DamagedCopyOnSave", "audit-engagement.json", "{\"half", std::nullopt,
                                      "audit-engagement.json.corrupt.tmp", false},
                      PlantedLinkCase{"RestoreOfAMissingFile", "audit-engagement.json", std::nullopt, stored_note(kOld),
                                      "audit-engagement.tmp", true},
                      PlantedLinkCase{"DamagedCopyOnOpen", "audit-engagement.json", "{\"half", stored_note(kOld),
                                      "audit-engagement.json.corrupt.tmp", true},
                      PlantedLinkCase{"RestoreOfADamagedFile", "audit-engagement.json", "{\"half", stored_note(kOld),
                                      "audit-engagement.tmp", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentSave, FailsOnThePathBeforeTouchingAnything) {
    ScratchFolder dir;
    std::filesystem::create_directory(dir / "note.json.bak");
    EXPECT_EQ(
        save_document(note_kind(), dir / "note.json", kNew).error(),
        DocumentStoreError::with_code("AUDIT_NOTE_BACKUP_NOT_REGULAR_FILE", "'note.json.bak' is not a regular file."));
    EXPECT_EQ(load_document(note_kind(), dir / "note.json").error().code, "AUDIT_NOTE_BACKUP_NOT_REGULAR_FILE");
    EXPECT_FALSE(name_taken(dir / "note.json"));
}

// A save taken back leaves the folder as it was before the save, but for the backup the prior
// file went back from and a damaged file's copy.
struct UndoCase {
    std::string name;
    std::optional<std::string> prior;  // the active file's bytes before the save, when there was one
    std::vector<std::pair<std::string, std::string>> after_undo;
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

class DocumentSaveUndo : public ::testing::TestWithParam<UndoCase> {};

TEST_P(DocumentSaveUndo, PutsThePriorFileBack) {
    const UndoCase& c = GetParam();
    ScratchFolder dir;
    if (c.prior) write_bytes(dir / "note.json", *c.prior);
    const auto saved = save_document(note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    const auto undone = undo_document_save(note_kind(), dir / "note.json", *saved);
    ASSERT_TRUE(undone.has_value()) << undone.error().message();
    EXPECT_EQ(folder_listing(dir.path()), c.after_undo);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentSaveUndo,
    ::testing::Values(UndoCase{"NoPriorFile", std::nullopt, {}},
                      UndoCase{"AValidPriorFile", stored_note(kOld), {{"note.json", stored_note(kOld)}}},
                      UndoCase{"ADamagedPriorFile",
                               "{\"text\": \"cut off",
                               {{"note.json", stored_note(kNew)}, {"note.json.corrupt", "{\"text\": \"cut off"}}}),
    [](const auto& info) { return info.param.name; });

TEST(DocumentSave, ACheckedDocumentTakesTheSameSteps) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", stored_note(kOld));
    const auto saved = save_checked_document(note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, (DocumentSaveResult{true, std::nullopt}));
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kOld));
    EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kNew));
}

TEST(DocumentSaveUndo, AFailedRenameIsReportedAndLeavesTheSavedFile) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", stored_note(kOld));
    const auto saved = save_document(note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value());
    {
        InjectedFault fault(detail::FileStep::rename_temp, EIO);
        const auto undone = undo_document_save(note_kind(), dir / "note.json", *saved);
        ASSERT_FALSE(undone.has_value());
        EXPECT_EQ(undone.error().code, "AUDIT_NOTE_ATOMIC_WRITE_FAILED");
    }
    EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kNew));
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kOld));
}

// One failing file step in a save over a valid file: the first atomic write is the backup's, the
// second the active file's.
struct SaveFault {
    std::string name;
    detail::FileStep step;
    int occurrence;
    std::string code;
    std::string message;
    bool active_replaced;  // the rename happened before the failure
    bool backup_renewed;
};

void PrintTo(const SaveFault& c, std::ostream* os) { *os << c.name; }

class DocumentSaveFault : public ::testing::TestWithParam<SaveFault> {};

TEST_P(DocumentSaveFault, LeavesTheActiveFileOldOrNewAndTheNextSaveWorks) {
    const SaveFault& c = GetParam();
    ScratchFolder dir;
    write_bytes(dir / "note.json", stored_note(kOld));
    write_bytes(dir / "note.json.bak", "an older backup");
    write_bytes(dir / "note.tmp", "{\"stale");
    {
        InjectedFault fault(c.step, EIO, c.occurrence);
        const auto saved = save_document(note_kind(), dir / "note.json", kNew);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), DocumentStoreError::with_code(c.code, c.message));
    }
    EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(c.active_replaced ? kNew : kOld));
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), c.backup_renewed ? stored_note(kOld) : "an older backup");
    EXPECT_FALSE(name_taken(dir / "note.json.corrupt"));

    const auto loaded = load_document(note_kind(), dir / "note.json");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_EQ(loaded->document, c.active_replaced ? kNew : kOld);
    ASSERT_TRUE(save_document(note_kind(), dir / "note.json", kNew).has_value());
    EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kNew));
}

const std::string kIo = "Input/output error";
const std::string kBackupFailed = "The prior valid backup was not written: The project could not be written safely: ";
const std::string kWriteFailed = "The project could not be written safely: ";

INSTANTIATE_TEST_SUITE_P(
    Steps, DocumentSaveFault,
    ::testing::Values(SaveFault{"folder_lock", detail::FileStep::lock_folder, 1, "AUDIT_NOTE_STORAGE_LOCK_UNAVAILABLE",
                                "Quarrow note storage is busy or unavailable.", false, false},
                      SaveFault{"stale_temp", detail::FileStep::remove_stale_temp, 1, "AUDIT_NOTE_TEMP_CLEANUP_FAILED",
                                "Cannot remove the stale project temporary file: " + kIo, false, false},
                      SaveFault{"backup_open", detail::FileStep::open_temp, 1, "AUDIT_NOTE_BACKUP_WRITE_FAILED",
                                kBackupFailed + "Cannot write temp file: " + kIo, false, false},
                      SaveFault{"backup_write", detail::FileStep::write_temp, 1, "AUDIT_NOTE_BACKUP_WRITE_FAILED",
                                kBackupFailed + "Cannot write temp file: " + kIo, false, false},
                      SaveFault{"backup_flush", detail::FileStep::sync_temp, 1, "AUDIT_NOTE_BACKUP_WRITE_FAILED",
                                kBackupFailed + "Cannot flush temp file to disk: " + kIo, false, false},
                      SaveFault{"backup_rename", detail::FileStep::rename_temp, 1, "AUDIT_NOTE_BACKUP_WRITE_FAILED",
                                kBackupFailed + "Cannot replace file: " + kIo, false, false},
                      SaveFault{"active_open", detail::FileStep::open_temp, 2, "AUDIT_NOTE_ATOMIC_WRITE_FAILED",
                                kWriteFailed + "Cannot write temp file: " + kIo, false, false},
                      SaveFault{"active_write", detail::FileStep::write_temp, 2, "AUDIT_NOTE_ATOMIC_WRITE_FAILED",
                                kWriteFailed + "Cannot write temp file: " + kIo, false, false},
                      SaveFault{"active_flush", detail::FileStep::sync_temp, 2, "AUDIT_NOTE_ATOMIC_WRITE_FAILED",
                                kWriteFailed + "Cannot flush temp file to disk: " + kIo, false, false},
                      SaveFault{"active_rename", detail::FileStep::rename_temp, 2, "AUDIT_NOTE_ATOMIC_WRITE_FAILED",
                                kWriteFailed + "Cannot replace file: " + kIo, false, false}),
    [](const auto& info) { return info.param.name; });

// How a save ends when one folder flush fails.
enum class FlushOutcome { failed, saved_unconfirmed, saved };

// Each folder flush of a save failing in turn, over each prior state: the outcomes in the order of
// the flushes. A flush after a rename is no failure of the save, whose file is in place, but the
// answer says it was not confirmed on disk; one before any rename (keeping a backup aside) fails it.
struct FlushCase {
    std::string name;
    bool identified;  // the kind names whose note a file holds
    std::optional<std::string> active;
    std::optional<std::string> backup;
    std::vector<FlushOutcome> outcomes;
};

void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

class DocumentSaveFolderFlush : public ::testing::TestWithParam<FlushCase> {};

TEST_P(DocumentSaveFolderFlush, AnswersWhatTheDiskHolds) {
    const FlushCase& c = GetParam();
    const DocumentKind<Note> kind = c.identified ? identified_note_kind() : note_kind();
    for (std::size_t k = 1; k <= c.outcomes.size() + 1; ++k) {
        SCOPED_TRACE("flush " + std::to_string(k));
        // One flush beyond the list: the save flushes no more often than listed.
        const FlushOutcome outcome = k <= c.outcomes.size() ? c.outcomes[k - 1] : FlushOutcome::saved;
        ScratchFolder dir;
        if (c.active) write_bytes(dir / "note.json", *c.active);
        if (c.backup) write_bytes(dir / "note.json.bak", *c.backup);
        std::expected<DocumentSaveResult, DocumentStoreError> saved;
        {
            InjectedFault fault(detail::FileStep::sync_folder, EIO, static_cast<int>(k));
            saved = save_document(kind, dir / "note.json", kNew);
        }
        ASSERT_EQ(saved.has_value(), outcome != FlushOutcome::failed);
        if (!saved) {
            EXPECT_EQ(read_bytes(dir / "note.json"), c.active);
            EXPECT_EQ(read_bytes(dir / "note.json.bak"), c.backup);
            continue;
        }
        EXPECT_EQ(saved->not_confirmed_on_disk,
                  outcome == FlushOutcome::saved_unconfirmed ? std::optional(kIo) : std::nullopt);
        EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kNew));
        const auto loaded = load_document(kind, dir / "note.json");
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        EXPECT_EQ(loaded->document, kNew);
        EXPECT_FALSE(loaded->recovered_from_backup);
    }
}

using enum FlushOutcome;
INSTANTIATE_TEST_SUITE_P(
    States, DocumentSaveFolderFlush,
    ::testing::Values(
        FlushCase{"no_prior_file", false, std::nullopt, std::nullopt, {saved_unconfirmed}},
        // The backup's rename, then the active file's.
        FlushCase{
            "a_valid_prior_file", false, stored_note(kOld), "an older backup", {saved_unconfirmed, saved_unconfirmed}},
        FlushCase{"a_damaged_prior_file", false, "{\"text\": \"cut off", std::nullopt, {saved_unconfirmed}},
        // Keeping the other note's backup aside, the rotation's write, the active file's.
        FlushCase{"another_notes_backup",
                  true,
                  stored_note(kOld),
                  stored_note(Note{"another", 1, std::nullopt}),
                  {failed, saved_unconfirmed, saved_unconfirmed}},
        // Keeping it aside, the active file's write, letting the backup's own name go.
        FlushCase{"a_backup_alone", true, std::nullopt, stored_note(kOld), {failed, saved_unconfirmed, saved}}),
    [](const auto& info) { return info.param.name; });

TEST(DocumentSave, KeepsTheDamagedFileWhenItsCopyFails) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", "damaged");
    InjectedFault fault(detail::FileStep::copy_corrupt, ENOSPC);
    EXPECT_EQ(
        save_document(note_kind(), dir / "note.json", kNew).error(),
        DocumentStoreError::with_code("AUDIT_NOTE_CORRUPT_PRESERVATION_FAILED",
                                      "Damaged project evidence could not be preserved: No space left on device"));
    EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::pair<std::string, std::string>>{{"note.json", "damaged"}}));
}

// The state of the two files before a load, and what the load gives.
struct LoadCase {
    std::string name;
    std::optional<std::string> active;  // bytes, or no file
    std::optional<std::string> backup;
    std::string code;                 // empty: the load succeeds
    std::string message;              // or, on success, the notice ("" for none)
    std::optional<std::string> copy;  // the corrupt copy's name on success
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class DocumentLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(DocumentLoad, RecoversFromAValidBackupOrSaysWhyNot) {
    const LoadCase& c = GetParam();
    ScratchFolder dir;
    if (c.active) write_bytes(dir / "note.json", *c.active);
    if (c.backup) write_bytes(dir / "note.json.bak", *c.backup);
    const auto loaded = load_document(note_kind(), dir / "./note.json");
    if (!c.code.empty()) {
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), DocumentStoreError::with_code(c.code, c.message));
        EXPECT_EQ(read_bytes(dir / "note.json"), c.active);
        EXPECT_FALSE(name_taken(dir / "note.json.corrupt"));
    } else {
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        const bool recovered = !c.message.empty();
        EXPECT_EQ(loaded->document, recovered ? kOld : kNew);
        EXPECT_EQ(loaded->recovery_notice, recovered ? std::optional(c.message) : std::nullopt);
        EXPECT_EQ(loaded->recovered_from_backup, recovered);
        EXPECT_EQ(loaded->corrupt_evidence_file_name, c.copy);
        if (recovered) {
            EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kOld));
        }
        if (c.copy) {
            EXPECT_EQ(read_bytes(dir / *c.copy), c.active);
        }
    }
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), c.backup);  // a load never changes the backup
}

const std::string kNotJson = "not json";
const std::string kWrongSchema = R"({"text":"x","schemaVersion":2})";
const std::string kWrongSchemaText = "NOTE_SCHEMA_UNSUPPORTED: Note schema version 2 is unsupported; expected 1.";

INSTANTIATE_TEST_SUITE_P(
    States, DocumentLoad,
    ::testing::Values(
        LoadCase{"valid", stored_note(kNew), std::nullopt, "", "", std::nullopt},
        LoadCase{"valid_in_any_order", R"( {"schemaVersion":1,"remark":"checked","text":"new"} )", kNotJson, "", "",
                 std::nullopt},
        LoadCase{"missing_with_valid_backup", std::nullopt, stored_note(kOld), "",
                 "The active project was missing. Zelvik restored the last valid backup.", std::nullopt},
        LoadCase{"damaged_with_valid_backup", kNotJson, stored_note(kOld), "",
                 "The active project was damaged. Zelvik restored the last valid backup and preserved the damaged "
                 "file as 'note.json.corrupt'.",
                 "note.json.corrupt"},
        LoadCase{"failing_checks_with_valid_backup", kWrongSchema, stored_note(kOld), "",
                 "The active project was damaged. Zelvik restored the last valid backup and preserved the damaged "
                 "file as 'note.json.corrupt'.",
                 "note.json.corrupt"},
        LoadCase{"missing_without_backup", std::nullopt, std::nullopt, "AUDIT_NOTE_FILE_NOT_FOUND",
                 "The selected Quarrow project does not exist.", std::nullopt},
        LoadCase{"missing_with_damaged_backup", std::nullopt, kNotJson, "AUDIT_NOTE_BACKUP_INVALID",
                 "The active project is missing and its backup is invalid. " + decode_text(kNotJson), std::nullopt},
        LoadCase{"damaged_without_backup", kNotJson, std::nullopt, "AUDIT_NOTE_ACTIVE_INVALID_NO_BACKUP",
                 "The active project is invalid and no valid backup is available. " + decode_text(kNotJson),
                 std::nullopt},
        LoadCase{"failing_checks_without_backup", kWrongSchema, std::nullopt, "AUDIT_NOTE_ACTIVE_INVALID_NO_BACKUP",
                 "The active project is invalid and no valid backup is available. " + kWrongSchemaText, std::nullopt},
        LoadCase{"not_utf8_without_backup", "{\"text\":\"\xff\",\"schemaVersion\":1}", std::nullopt,
                 "AUDIT_NOTE_ACTIVE_INVALID_NO_BACKUP",
                 "The active project is invalid and no valid backup is available. Cannot read 'note.json': stream did "
                 "not contain valid UTF-8",
                 std::nullopt},
        LoadCase{"both_damaged", kNotJson, kWrongSchema, "AUDIT_NOTE_ACTIVE_AND_BACKUP_INVALID",
                 "Neither active project nor backup is valid. Active: " + decode_text(kNotJson) +
                     " Backup: " + kWrongSchemaText,
                 std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A restore whose folder flush fails has still restored: the load gives the backup's document with
// its notice, and says the restored file was not confirmed on disk.
TEST(DocumentLoad, ARestoreWhoseFolderFlushFailsIsARestoreAndSaysSo) {
    for (const std::optional<std::string>& active : {std::optional<std::string>(), std::optional(kNotJson)}) {
        SCOPED_TRACE(active ? "damaged" : "missing");
        ScratchFolder dir;
        if (active) write_bytes(dir / "note.json", *active);
        write_bytes(dir / "note.json.bak", stored_note(kOld));
        std::expected<DocumentLoadResult<Note>, DocumentStoreError> loaded;
        {
            InjectedFault fault(detail::FileStep::sync_folder, EIO);
            loaded = load_document(note_kind(), dir / "note.json");
        }
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        EXPECT_EQ(loaded->document, kOld);
        EXPECT_TRUE(loaded->recovered_from_backup);
        EXPECT_TRUE(loaded->recovery_notice.has_value());
        EXPECT_EQ(loaded->not_confirmed_on_disk, kIo);
        EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kOld));
        // Opened again, the file is the restored one, not restored a second time.
        const auto again = load_document(note_kind(), dir / "note.json");
        ASSERT_TRUE(again.has_value());
        EXPECT_FALSE(again->recovered_from_backup);
    }
}

TEST(DocumentLoad, RefusesALinkAsTheActiveFileWithoutFollowingIt) {
    ScratchFolder dir;
    write_bytes(dir / "real.json", stored_note(kNew));
    std::filesystem::create_symlink(dir / "real.json", dir / "note.json");
    EXPECT_EQ(load_document(note_kind(), dir / "note.json").error(),
              DocumentStoreError::with_code("AUDIT_NOTE_PATH_SYMLINK_REJECTED",
                                            "'note.json' cannot be accessed through a symbolic link."));
}

TEST(DocumentRead, GivesTheDocumentOrOneMessage) {
    ScratchFolder dir;
    write_bytes(dir / "a.json", stored_note(kNew));
    EXPECT_EQ(read_document(note_kind(), dir / "a.json"), kNew);
    std::filesystem::create_directory(dir / "b.json");
    EXPECT_EQ(read_document(note_kind(), dir / "b.json").error(), "'b.json' is not a regular file.");
    EXPECT_EQ(read_document(note_kind(), dir / "c.json").error(), "Cannot read 'c.json': No such file or directory");
}

std::expected<void, records::ValidationIssue> check_note_once(const Note& note) {
    auto findings = testing::check_note(note);
    if (!findings.empty()) return std::unexpected(std::move(findings.front()));
    return {};
}

// A record kind reads fast path first, from a text with room beyond its end, and gives what the
// record's own reader gives: the same record, or its refusal in the same words after the kind's
// lead. The texts sit where the two paths could part.
TEST(DocumentKindRead, GivesTheRecordOrTheRecordReadersRefusal) {
    const DocumentKind<Note> kind =
        record_document_kind<Note>("AUDIT_NOTE", "note", check_note_once, "Not a note: ", "out of memory");
    const std::string texts[] = {
        stored_note(kNew),
        R"({"text":"a","schemaVersion":1})",
        R"({"schemaVersion":1,"text":"a","remark":null,"extra":{"deep":[[[{"x":-0.5e3}]]]}})",
        R"({"text":"caf\u00e9 \ud83d\ude00 \"q\" \\","schemaVersion":1})",
        R"({"text":"a","text":"b","schemaVersion":1})",
        R"({"text":"a","schemaVersion":1,})",
        R"({"text":"a","schemaVersion":1} x)",
        R"({"text":"a","schemaVersion":-0})",
        R"({"text":"a","schemaVersion":1.0})",
        R"({"text":"a","schemaVersion":1e0})",
        R"({"text":"a","schemaVersion":4294967296})",
        R"({"text":"a","schemaVersion":"1"})",
        R"({"text":"\ud800","schemaVersion":1})",
        R"({"text":"tab\there","schemaVersion":1})",
        "{\"text\":\"raw\ttab\",\"schemaVersion\":1}",
        R"({"schemaVersion":1})",
        R"([{"text":"a","schemaVersion":1}])",
        R"({"text":"a","schemaVersion":1)",
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string roomy;
        roomy.reserve(text.size() + 64);
        roomy.assign(text);
        const auto read = kind.read(roomy);
        const auto exact = Note::read_json(text);
        ASSERT_EQ(read.has_value(), exact.has_value());
        if (read) {
            EXPECT_EQ(*read, *exact);
        } else {
            EXPECT_EQ(read.error().code, "AUDIT_NOTE_DECODE_FAILED");
            EXPECT_EQ(read.error().message, "Not a note: " + exact.error().message());
        }
    }
}

// The text must be UTF-8 wherever its other bytes stand: at a word's start or end, after a long
// ASCII run, cut by an ASCII byte or by the end of the file.
TEST(DocumentRead, RefusesTextThatIsNotUtf8WhereverItStands) {
    ScratchFolder dir;
    const std::string long_ascii(37, 'a');
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"\xc3\xa9" + long_ascii + "\xe2\x82\xac" + long_ascii + "\xf0\x9f\x98\x80", true},
        {long_ascii + "\xff", false},
        {"\xff" + long_ascii, false},
        {"abcdefg\xc3\xa9"
         "bcdefgh",
         true},
        {"abcdefg\xc3" + long_ascii, false},        // a sequence cut by an ASCII byte
        {long_ascii + "\xe2\x82", false},           // cut by the end of the file
        {long_ascii + "\xc0\xaf", false},           // overlong
        {long_ascii + "\xed\xa0\x80", false},       // a surrogate
        {long_ascii + "\xf4\x90\x80\x80", false},   // beyond U+10FFFF
        {long_ascii + "\x80" + long_ascii, false},  // a lone continuation byte
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string json = "{\"text\":\"" + c.text + "\",\"schemaVersion\":1}";
        write_bytes(dir / "a.json", json);
        const auto read = read_document(note_kind(), dir / "a.json");
        if (c.utf8) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(read->text, c.text);
        } else {
            EXPECT_EQ(read.error(), "Cannot read 'a.json': stream did not contain valid UTF-8");
        }
    }
}

TEST(DocumentWrite, ChecksThenWritesTheStoredForm) {
    ScratchFolder dir;
    ASSERT_TRUE(write_document(note_kind(), dir / "a.json", kNew).has_value());
    EXPECT_EQ(read_bytes(dir / "a.json"), stored_note(kNew));
    EXPECT_EQ(write_document(note_kind(), dir / "b.json", Note{"forbidden", 1, std::nullopt}).error().code,
              "AUDIT_NOTE_VALIDATION_FAILED");
    EXPECT_FALSE(name_taken(dir / "b.json"));
}

// Whether, after an operation abandoned by an exception, that operation and every later save and
// load fail with the lock's messages and nothing was written.
bool lock_unusable_after_abandoned_save(const std::string& path) {
    auto throwing = note_kind();
    throwing.write_stored = [](const Note&, std::size_t) -> std::expected<std::string, std::string> {
        throw std::runtime_error("internal failure");
    };
    const auto abandoned = save_document(throwing, path, kNew);
    const auto later_save = save_document(note_kind(), path, kNew);
    const auto later_load = load_document(note_kind(), path);
    const auto save_lock = DocumentStoreError::with_code("AUDIT_NOTE_STORAGE_LOCK_UNAVAILABLE",
                                                         "Quarrow note storage is busy or unavailable.");
    const auto load_lock = DocumentStoreError::with_code("AUDIT_NOTE_STORAGE_LOCK_UNAVAILABLE",
                                                         "Quarrow project storage is busy or unavailable.");
    return !abandoned && abandoned.error() == save_lock && !later_save && later_save.error() == save_lock &&
           !later_load && later_load.error() == load_lock && !name_taken(path);
}

// The unusable lock stays so for the rest of the process run: this runs in a child process.
TEST(StoreLock, BecomesUnusableAfterAnAbandonedOperation) {
    ScratchFolder dir;
    const std::string path = dir / "note.json";
    EXPECT_EXIT(std::_Exit(lock_unusable_after_abandoned_save(path) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(StoreLock, SavesFromSeveralThreadsRunOneAfterAnother) {
    ScratchFolder dir;
    const std::string path = dir / "note.json";
    std::vector<std::thread> threads;
    std::vector<int> backups(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const auto saved =
                    save_document(note_kind(), path,
                                  Note{"thread " + std::to_string(t) + " save " + std::to_string(i), 1, std::nullopt});
                if (saved && saved->prior_valid_backup_written) ++backups[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Every save but the very first found the one before it as a valid prior version.
    int total = 0;
    for (int b : backups) total += b;
    EXPECT_EQ(total, 39);
    EXPECT_TRUE(load_document(note_kind(), path).has_value());
    EXPECT_TRUE(read_document(note_kind(), dir / "note.json.bak").has_value());
}

// A step holds the process lock and its folder's lock: the store's own operations on that folder
// inside it take them again without waiting on themselves; a save from another thread waits for
// the whole step, and another program cannot lock the folder meanwhile. One step per thread: a
// second folder is refused inside it.
TEST(StoreLock, AStepIsJoinedByItsOwnOperationsAndWaitedForByOthers) {
    ScratchFolder dir;
    ScratchFolder other;
    const std::string path = dir / "note.json";
    std::thread waiting_save;
    std::atomic<bool> saved_elsewhere = false;
    {
        auto step = StepHold::acquire(dir.path());
        ASSERT_TRUE(step.has_value());
        EXPECT_TRUE(StepHold::held_here(dir.path() + "/."));
        EXPECT_FALSE(StepHold::held_here(other.path()));
        ASSERT_TRUE(save_document(note_kind(), path, kOld).has_value());
        ASSERT_TRUE(load_document(note_kind(), path).has_value());
        {
            auto joined = StepHold::acquire(dir.path());
            EXPECT_TRUE(joined.has_value());
        }
        const auto elsewhere = StepHold::acquire(other.path());
        ASSERT_FALSE(elsewhere.has_value());
        EXPECT_EQ(elsewhere.error().kind, StepLockError::Kind::other_folder_held);
        // Still held once the joined hold has gone.
        ASSERT_TRUE(save_document(note_kind(), path, kNew).has_value());

        waiting_save = std::thread([&] { saved_elsewhere = save_document(note_kind(), path, kOld).has_value(); });
        while (threads_waiting_for_locks() == 0) std::this_thread::yield();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another program locked the folder";
        EXPECT_EQ(read_bytes(path), stored_note(kNew));
        EXPECT_FALSE(saved_elsewhere);
    }
    waiting_save.join();
    EXPECT_TRUE(saved_elsewhere);
    EXPECT_EQ(read_bytes(path), stored_note(kOld));
    EXPECT_FALSE(StepHold::held_here(dir.path()));
}

// Inside a step, the folder's own lock is asked for by whatever spelling of its path a caller has.
// A spelling the step knows (as taken, or canonical) needs no look; any other is looked at, and a
// look that fails is a refusal of the lock, never a second lock that would wait on the step's own.
TEST(StoreLock, AStepKnowsItsFolderByWhatItHoldsAndAFailedLookIsARefusal) {
    ScratchFolder dir;
    const std::string linked = dir / "through-link";
    ASSERT_EQ(::symlink(dir.path().c_str(), linked.c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    struct Case {
        std::string step_spelling;  // the folder as the step was taken
        std::string asked;          // the folder as a store operation asks for its lock
        bool look_fails;
        bool locked;
    };
    const std::vector<Case> cases{
        {dir.path(), dir.path(), true, true},
        {dir.path(), dir.path() + "/.", false, true},
        {dir.path(), dir.path() + "/sub/..", true, true},  // the same spelling, once written plainly
        {linked, dir.path(), true, true},                  // the canonical spelling is known too
        {dir.path(), linked, false, true},
        {dir.path(), linked, true, false},
        {linked, linked + "/sub/../sub/..", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step_spelling + " asked as " + c.asked + (c.look_fails ? ", its look failing" : ""));
        auto step = StepHold::acquire(c.step_spelling);
        ASSERT_TRUE(step.has_value());
        std::optional<testing::FailingLooks> failing;
        if (c.look_fails) failing.emplace(1, EIO, c.asked);
        const auto hold = FolderLockHold::acquire(c.asked);
        EXPECT_EQ(hold.has_value(), c.locked);
        if (hold) {
            EXPECT_TRUE(hold->holds(c.step_spelling));
        }
        EXPECT_EQ(StepHold::held_here(c.asked), c.locked);
        const auto joined = StepHold::acquire(c.asked);
        EXPECT_EQ(joined.has_value(), c.locked);
        if (!c.locked) {
            EXPECT_EQ(joined.error().kind, StepLockError::Kind::folder_unlocked);
            EXPECT_FALSE(hold.has_value() && hold->holds(c.asked));
        }
    }
}

// Child processes that are killed when the test ends, however it ends.
class Children {
public:
    ~Children() { stop_all(); }
    void stop_all() {
        for (const pid_t child : pids_) stop(child);
        pids_.clear();
    }
    void add(pid_t child) { pids_.push_back(child); }
    static void stop(pid_t child) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }

private:
    std::vector<pid_t> pids_;
};

// Saves in a loop until killed; each note's text says which save it is.
[[noreturn]] void save_forever(const std::string& path, const std::string& who) {
    for (long i = 0;; ++i) {
        (void)save_document(note_kind(), path,
                            Note{who + " " + std::to_string(i) + std::string(5000, '.'), 1, std::nullopt});
    }
}

TEST(DocumentSave, AProcessKilledAtAnyMomentLeavesAnOldOrNewValidFile) {
    ScratchFolder dir;
    const std::string path = dir / "note.json";
    ASSERT_TRUE(save_document(note_kind(), path, kOld).has_value());
    std::mt19937 random(20250228);
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) save_forever(path, "child");
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
        Children::stop(child);
        // The active file is always whole: a load needs no recovery.
        const auto loaded = load_document(note_kind(), path);
        ASSERT_TRUE(loaded.has_value()) << "round " << round << ": " << loaded.error().message();
        EXPECT_FALSE(loaded->recovered_from_backup) << "round " << round;
    }
    EXPECT_FALSE(name_taken(dir / "note.json.corrupt"));
}

TEST(DocumentSave, TwoProcessesSavingTheSameFileNeverPublishATornFile) {
    ScratchFolder dir;
    const std::string path = dir / "note.json";
    ASSERT_TRUE(save_document(note_kind(), path, kOld).has_value());
    Children children;
    for (const char* who : {"first", "second"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) save_forever(path, who);
        children.add(child);
    }
    // Every read of the active file while both write is a whole document.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int reads = 0;
    while (std::chrono::steady_clock::now() < until) {
        const auto bytes = read_bytes(path);
        ASSERT_TRUE(bytes.has_value());
        ASSERT_TRUE(Note::read_json(*bytes).has_value()) << "a torn file after " << reads << " reads";
        ++reads;
    }
    children.stop_all();
    const auto loaded = load_document(note_kind(), path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_FALSE(loaded->recovered_from_backup);
    EXPECT_FALSE(name_taken(dir / "note.json.corrupt"));
}

// A recovery killed while copying a damaged file aside: the copy is cut short under its temporary
// name, never under an evidence name, and the next open makes one whole copy.
class KilledDuringTheCorruptCopy : public ::testing::TestWithParam<std::string_view> {};

TEST_P(KilledDuringTheCorruptCopy, LeavesNoPartialCopyAndTheNextOpenMakesAWholeOne) {
    ScratchFolder dir;
    const std::string path = dir / "note.json";
    const std::string damaged = "{\"text\": \"" + std::string(3 << 20, 'x');  // beyond one copying stretch
    write_bytes(path, damaged);
    write_bytes(dir / "note.json.bak", stored_note(kOld));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed before its second stretch, with the first one written.
        detail::set_fault_injector([seen = 0](detail::FileStep at, const std::string&) mutable {
            if (at == detail::FileStep::copy_corrupt && ++seen == 2) ::raise(SIGKILL);
            return 0;
        });
        if (GetParam() == "save") {
            (void)save_document(note_kind(), path, kNew);
        } else {
            (void)load_document(note_kind(), path);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(read_bytes(dir / "note.json.corrupt.tmp").value_or("").size(), std::size_t{1} << 20);
    for (const auto& [name, bytes] : folder_listing(dir.path())) {
        EXPECT_TRUE(name == "note.json" || name == "note.json.bak" || name == "note.json.corrupt.tmp") << name;
    }

    const auto loaded = load_document(note_kind(), path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_EQ(loaded->corrupt_evidence_file_name, "note.json.corrupt");
    EXPECT_EQ(
        folder_listing(dir.path()),
        (std::vector<std::pair<std::string, std::string>>{
            {"note.json", stored_note(kOld)}, {"note.json.bak", stored_note(kOld)}, {"note.json.corrupt", damaged}}));
}

INSTANTIATE_TEST_SUITE_P(Operations, KilledDuringTheCorruptCopy, ::testing::Values("save", "load"),
                         [](const auto& info) { return std::string(info.param); });

const Note kOther{"other", 1, "another note's"};
const std::string kCutOff = "{\"text\": \"cut off";

// A save whose backup is kept aside, killed before each of its file steps in turn: every state
// it leaves opens as the folder did before the save, or as the new note, and the backup's bytes
// are on disk under one name or another. Every step before the kill has reached the disk, as each
// step flushes what it wrote before the next begins.
struct KeptBackupCrashCase {
    const char* name;
    std::optional<std::string> active;  // the active file's bytes before the save, when there is one
    std::string backup;
};

void PrintTo(const KeptBackupCrashCase& c, std::ostream* os) { *os << c.name; }

class SaveKeepingTheBackupAsideKilled : public ::testing::TestWithParam<KeptBackupCrashCase> {};

TEST_P(SaveKeepingTheBackupAsideKilled, LeavesAFileThatOpensAsBeforeOrAsSaved) {
    const KeptBackupCrashCase& c = GetParam();
    const auto furnish = [&](const ScratchFolder& dir) {
        if (c.active) write_bytes(dir / "note.json", *c.active);
        write_bytes(dir / "note.json.bak", c.backup);
    };
    // What an open gave before the save.
    Note before;
    {
        ScratchFolder dir;
        furnish(dir);
        const auto loaded = load_document(note_kind(), dir / "note.json");
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        before = loaded->document;
    }
    bool finished = false;
    int kills = 0;
    for (int kill_before = 1; !finished && kill_before < 100; ++kill_before) {
        ScratchFolder dir;
        furnish(dir);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            detail::set_fault_injector([kill_before, seen = 0](detail::FileStep, const std::string&) mutable {
                if (++seen == kill_before) ::raise(SIGKILL);
                return 0;
            });
            ::_exit(save_document(identified_note_kind(), dir / "note.json", kNew).has_value() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        finished = WIFEXITED(status);
        if (finished) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the save failed unkilled";
        } else {
            ++kills;
        }
        const std::string at = std::string(finished ? "the whole save" : "killed before step ") +
                               (finished ? "" : std::to_string(kill_before));
        bool backup_kept = false;
        for (const auto& [name, bytes] : folder_listing(dir.path())) backup_kept |= bytes == c.backup;
        EXPECT_TRUE(backup_kept) << at;
        const auto loaded = load_document(note_kind(), dir / "note.json");
        ASSERT_TRUE(loaded.has_value()) << at << ": " << loaded.error().message();
        EXPECT_TRUE(loaded->document == before || loaded->document == kNew) << at << ": " << loaded->document.text;
        if (finished) {
            EXPECT_EQ(loaded->document, kNew);
            EXPECT_EQ(read_bytes(dir / "note.json.bak.kept"), c.backup);
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(kills, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveKeepingTheBackupAsideKilled,
    ::testing::Values(KeptBackupCrashCase{"DamagedActiveAnotherNotesBackup", kCutOff, stored_note(kOther)},
                      KeptBackupCrashCase{"NoActiveALoneBackup", std::nullopt, stored_note(kOld)},
                      KeptBackupCrashCase{"AValidActiveAnotherNotesBackup", stored_note(Note{"new", 1, std::nullopt}),
                                          stored_note(kOther)}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the backup stays and what the folder holds once a save that keeps it aside has ended, or
// failed: the backup is kept under a name of its own and never lost.
TEST(DocumentSave, KeepsTheBackupAsideAndLetsItsNameGoOnlyOnceTheNewFileIsWritten) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", kCutOff);
    write_bytes(dir / "note.json.bak", stored_note(kOther));
    {
        // The new active file is not written: the backup stands as before, with no second name.
        InjectedFault fault(detail::FileStep::rename_temp, EIO);
        ASSERT_FALSE(save_document(identified_note_kind(), dir / "note.json", kNew).has_value());
    }
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kOther));
    EXPECT_FALSE(name_taken(dir / "note.json.bak.kept"));
    // It still opens as before the save: restored from the backup (a second copy of the damaged
    // file made).
    EXPECT_EQ(load_document(note_kind(), dir / "note.json")->document, kOther);

    write_bytes(dir / "note.json", kCutOff);
    const auto saved = save_document(identified_note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, (DocumentSaveResult{false, "note.json.corrupt.2", "note.json.bak.kept"}));
    EXPECT_EQ(folder_listing(dir.path()),
              (std::vector<std::pair<std::string, std::string>>{{"note.json", stored_note(kNew)},
                                                                {"note.json.bak.kept", stored_note(kOther)},
                                                                {"note.json.corrupt", kCutOff},
                                                                {"note.json.corrupt.1", kCutOff},
                                                                {"note.json.corrupt.2", kCutOff}}));
}

// Where the file system has no links the backup is kept as a flushed copy, as whole.
TEST(DocumentSave, KeepsACopyOfTheBackupWhereTheFileSystemHasNoLinks) {
    ScratchFolder dir;
    write_bytes(dir / "note.json.bak", stored_note(kOld));
    InjectedFault no_links(detail::FileStep::create_new, EPERM);
    const auto saved = save_document(identified_note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, (DocumentSaveResult{false, std::nullopt, "note.json.bak.kept"}));
    EXPECT_EQ(folder_listing(dir.path()),
              (std::vector<std::pair<std::string, std::string>>{{"note.json", stored_note(kNew)},
                                                                {"note.json.bak.kept", stored_note(kOld)}}));
}

// A backup its owner made unreadable, for a user that file permissions apply to: whether it is a
// prior version of the document or another's cannot be told, so it is kept aside unread (its
// second name needs no read of it), whole and as unreadable as it was, and the save goes through.
// The next save rotates the backup it wrote as ever.
TEST(DocumentSave, AnUnreadableBackupIsKeptAsideUnreadAndTheSaveGoesOn) {
    const struct {
        const char* name;
        std::optional<std::string> active;
        DocumentSaveResult first;
    } cases[] = {
        {"AValidActive", stored_note(Note{"new", 1, std::nullopt}),
         DocumentSaveResult{true, std::nullopt, "note.json.bak.kept"}},
        {"ADamagedActive", kCutOff, DocumentSaveResult{false, "note.json.corrupt", "note.json.bak.kept"}},
        {"NoActive", std::nullopt, DocumentSaveResult{false, std::nullopt, "note.json.bak.kept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        if (c.active) write_bytes(dir / "note.json", *c.active);
        write_bytes(dir / "note.json.bak", stored_note(kOther));
        ASSERT_EQ(::chmod((dir / "note.json.bak").c_str(), 0), 0);
        const auto reply = run_unprivileged(dir, [&] {
            std::string replies;
            for (int save = 1; save <= 2; ++save) {
                const auto saved = save_document(identified_note_kind(), dir / "note.json", kNew);
                const DocumentSaveResult expected = save == 1 ? c.first : DocumentSaveResult{true, std::nullopt};
                replies += saved && *saved == expected ? "as expected;"
                           : saved                     ? "another result;"
                                                       : saved.error().code + ";";
            }
            return replies;
        });
        if (!reply) GTEST_SKIP() << "cannot run as a user that file permissions apply to";
        EXPECT_EQ(*reply, "as expected;as expected;");
        EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kNew));
        EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kNew));
        // The backup kept is as unreadable as it was; made readable again, it holds its bytes.
        struct stat kept{};
        ASSERT_EQ(::lstat((dir / "note.json.bak.kept").c_str(), &kept), 0);
        EXPECT_EQ(kept.st_mode & 0777, 0u);
        ASSERT_EQ(::chmod((dir / "note.json.bak.kept").c_str(), 0600), 0);
        EXPECT_EQ(read_bytes(dir / "note.json.bak.kept"), stored_note(kOther));
    }
}

// A backup whose read fails (an I/O or a permission error) is kept aside unread in the same way,
// its own document's or another's; where it can be neither read nor given a second name (no links
// on the file system, and its copy failing), the save stops with the read's error and changes
// nothing.
TEST(DocumentSave, ABackupThatCouldNotBeReadIsKeptAsideOrStopsTheSaveUnchanged) {
    for (const Note& held : {kNew, kOther}) {
        SCOPED_TRACE(held.text);
        ScratchFolder dir;
        write_bytes(dir / "note.json", stored_note(kOld));
        write_bytes(dir / "note.json.bak", stored_note(held));
        const auto before = folder_listing(dir.path());
        const std::string backup = dir / "note.json.bak";
        {
            // No second name can be made, and the copy that stands in for one fails too.
            detail::set_fault_injector([&backup](detail::FileStep step, const std::string& at) {
                if (step == detail::FileStep::read_file && at == backup) return EIO;
                if (step == detail::FileStep::create_new) return EXDEV;
                return step == detail::FileStep::copy_corrupt ? EIO : 0;
            });
            const auto saved = save_document(identified_note_kind(), dir / "note.json", kNew);
            detail::set_fault_injector({});
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error(), DocumentStoreError::with_code(
                                         "AUDIT_NOTE_FILE_UNREADABLE",
                                         "The note file '" + backup +
                                             "' could not be read, so it was not taken for damage; every file is as "
                                             "it was. Cannot read 'note.json.bak': " +
                                             detail::os_error_text(EIO)));
        }
        EXPECT_EQ(folder_listing(dir.path()), before);
        {
            testing::FailedFirstRead fault(backup, EACCES);
            const auto saved = save_document(identified_note_kind(), dir / "note.json", kNew);
            ASSERT_TRUE(saved.has_value()) << saved.error().message();
            EXPECT_EQ(*saved, (DocumentSaveResult{true, std::nullopt, "note.json.bak.kept"}));
        }
        EXPECT_EQ(folder_listing(dir.path()),
                  (std::vector<std::pair<std::string, std::string>>{{"note.json", stored_note(kNew)},
                                                                    {"note.json.bak", stored_note(kOld)},
                                                                    {"note.json.bak.kept", stored_note(held)}}));
    }
}

// A read that fails (an I/O or permission error) at any file a save or a load reads, in each of
// the states where that file is read: the step stops with the read's error naming the file, and
// every file stays as it was. No copy is taken for damage, nothing is restored or rotated, and no
// backup is kept aside as another document's.
struct FailedReadCase {
    const char* name;
    const char* operation;  // "save" or "load"
    std::optional<std::string> active;
    std::optional<std::string> backup;
    const char* unread;  // the file whose read fails
    int error;
};

void PrintTo(const FailedReadCase& c, std::ostream* os) { *os << c.name; }

class FailedRead : public ::testing::TestWithParam<FailedReadCase> {};

TEST_P(FailedRead, StopsTheStepAndLeavesEveryFileAsItWas) {
    const FailedReadCase& c = GetParam();
    ScratchFolder dir;
    if (c.active) write_bytes(dir / "note.json", *c.active);
    if (c.backup) write_bytes(dir / "note.json.bak", *c.backup);
    const auto before = folder_listing(dir.path());
    const std::string unread = dir / c.unread;
    std::optional<DocumentStoreError> error;
    {
        testing::FailedFirstRead fault(unread, c.error);
        if (std::string_view(c.operation) == "save") {
            auto saved = save_document(identified_note_kind(), dir / "note.json", kNew);
            if (!saved) error = saved.error();
        } else {
            auto loaded = load_document(identified_note_kind(), dir / "note.json");
            if (!loaded) error = loaded.error();
        }
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, DocumentStoreError::with_code("AUDIT_NOTE_FILE_UNREADABLE",
                                                    "The note file '" + unread +
                                                        "' could not be read, so it was not taken for damage; every "
                                                        "file is as it was. Cannot read '" +
                                                        c.unread + "': " + detail::os_error_text(c.error)));
    EXPECT_EQ(folder_listing(dir.path()), before);
    // The fault gone, the same step goes through as ever.
    if (std::string_view(c.operation) == "save") {
        EXPECT_TRUE(save_document(identified_note_kind(), dir / "note.json", kNew).has_value());
    } else {
        EXPECT_TRUE(load_document(identified_note_kind(), dir / "note.json").has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedRead,
                         ::testing::Values(FailedReadCase{"SaveOfAValidActive", "save", stored_note(kOld), std::nullopt,
                                                          "note.json", EIO},
                                           FailedReadCase{"SaveOfAValidActiveWithItsBackup", "save", stored_note(kNew),
                                                          stored_note(kOld), "note.json", EACCES},
                                           FailedReadCase{"LoadOfAValidActiveWithABackup", "load", stored_note(kNew),
                                                          stored_note(kOld), "note.json", EIO},
                                           FailedReadCase{"LoadOfAValidActiveAlone", "load", stored_note(kNew),
                                                          std::nullopt, "note.json", EACCES},
                                           FailedReadCase{"LoadOfADamagedActiveReadingItsBackup", "load", kCutOff,
                                                          stored_note(kNew), "note.json.bak", EIO},
                                           FailedReadCase{"LoadOfAMissingActiveReadingItsBackup", "load", std::nullopt,
                                                          stored_note(kNew), "note.json.bak", EACCES}),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that holds the backup it replaces, taken back after a later step failed, or failing
// itself after the rotation: the backup it replaced stands at its name again. Settled, the held
// name goes.
TEST(DocumentSave, AHoldingSaveTakenBackLeavesEveryFileAsItWasBackupIncluded) {
    ScratchFolder dir;
    write_bytes(dir / "note.json", stored_note(kOld));
    write_bytes(dir / "note.json.bak", stored_note(kOther));
    const auto before = folder_listing(dir.path());

    auto saved = save_checked_document_holding_backup(note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(saved->replaced_backup_held_as, "note.json.bak.kept");
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kOld));
    ASSERT_TRUE(undo_document_save(note_kind(), dir / "note.json", *saved).has_value());
    EXPECT_EQ(folder_listing(dir.path()), before);

    // The active file's rename failing after the rotation: the save itself puts the backup back.
    {
        InjectedFault fault(detail::FileStep::rename_temp, EIO, 2);
        EXPECT_FALSE(save_checked_document_holding_backup(note_kind(), dir / "note.json", kNew).has_value());
    }
    EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(kOld));
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), stored_note(kOther));
    EXPECT_FALSE(name_taken(dir / "note.json.bak.kept"));

    saved = save_checked_document_holding_backup(note_kind(), dir / "note.json", kNew);
    ASSERT_TRUE(saved.has_value());
    settle_document_save(note_kind(), dir / "note.json", *saved);
    EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::pair<std::string, std::string>>{
                                              {"note.json", stored_note(kNew)}, {"note.json.bak", stored_note(kOld)}}));
    // With no backup to replace, nothing is held.
    std::filesystem::remove(dir / "note.json.bak");
    saved = save_checked_document_holding_backup(note_kind(), dir / "note.json", kOld);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->replaced_backup_held_as, std::nullopt);
}

// Whatever already has the first name of a kept backup or a corrupt copy (a link, one to nothing,
// a folder) is passed over and left as it is; the copy takes the next free name.
struct TakenNameCase {
    const char* name;
    std::function<void(const std::string& at, const ScratchFolder& elsewhere)> make;
    std::string listed_as;
};

void PrintTo(const TakenNameCase& c, std::ostream* os) { *os << c.name; }

class FirstSiblingNameTaken : public ::testing::TestWithParam<TakenNameCase> {};

TEST_P(FirstSiblingNameTaken, ThePreservedCopiesTakeTheNextName) {
    const TakenNameCase& c = GetParam();
    ScratchFolder dir;
    ScratchFolder elsewhere;
    write_bytes(elsewhere / "file.json", "someone else's");
    write_bytes(dir / "note.json", kCutOff);
    write_bytes(dir / "note.json.bak", stored_note(kOther));
    c.make(dir / "note.json.bak.kept", elsewhere);
    c.make(dir / "note.json.corrupt", elsewhere);
    for (int save = 1; save <= 2; ++save) {
        const auto saved = save_document(identified_note_kind(), dir / "note.json", kNew);
        ASSERT_TRUE(saved.has_value()) << "save " << save << ": " << saved.error().message();
        if (save == 1) {
            EXPECT_EQ(*saved, (DocumentSaveResult{false, "note.json.corrupt.1", "note.json.bak.kept.1"}));
        }
        write_bytes(dir / "note.json", kCutOff);
        write_bytes(dir / "note.json.bak", stored_note(kOther));
    }
    const auto listing = folder_listing(dir.path());
    for (const char* first : {"note.json.bak.kept", "note.json.corrupt"}) {
        const auto found =
            std::find_if(listing.begin(), listing.end(), [&](const auto& e) { return e.first == first; });
        ASSERT_NE(found, listing.end()) << first;
        EXPECT_EQ(found->second, c.listed_as) << first;
    }
    EXPECT_EQ(read_bytes(dir / "note.json.bak.kept.1"), stored_note(kOther));
    EXPECT_EQ(read_bytes(dir / "note.json.bak.kept.2"), stored_note(kOther));
    EXPECT_EQ(read_bytes(dir / "note.json.corrupt.2"), kCutOff);
    EXPECT_EQ(folder_listing(elsewhere.path()),
              (std::vector<std::pair<std::string, std::string>>{{"file.json", "someone else's"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstSiblingNameTaken,
                         ::testing::Values(TakenNameCase{"ADanglingLink",
                                                         [](const std::string& at, const ScratchFolder& elsewhere) {
                                                             std::filesystem::create_symlink(elsewhere / "nothing.json",
                                                                                             at);
                                                         },
                                                         "<link>"},
                                           TakenNameCase{"ALinkToAFileElsewhere",
                                                         [](const std::string& at, const ScratchFolder& elsewhere) {
                                                             std::filesystem::create_symlink(elsewhere / "file.json",
                                                                                             at);
                                                         },
                                                         "<link>"},
                                           TakenNameCase{"AFolder",
                                                         [](const std::string& at, const ScratchFolder&) {
                                                             std::filesystem::create_directory(at);
                                                         },
                                                         "<folder>"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever was put at the corrupt copy's temporary name (a link, a pipe, a folder) is passed over:
// an open and a save go through, with a valid or a damaged active file, and leave it as it is.
struct PlantedTempCase {
    const char* name;
    std::function<void(const std::string& at, const ScratchFolder& elsewhere)> make;
    mode_t type;  // what stays at the name
};

void PrintTo(const PlantedTempCase& c, std::ostream* os) { *os << c.name; }

class CopyTemporaryNameTaken : public ::testing::TestWithParam<PlantedTempCase> {};

TEST_P(CopyTemporaryNameTaken, IsPassedOverAndLeftAlone) {
    const PlantedTempCase& c = GetParam();
    for (const bool damaged : {false, true}) {
        for (const bool open : {false, true}) {
            SCOPED_TRACE(std::string(damaged ? "damaged" : "valid") + (open ? " open" : " save"));
            ScratchFolder dir;
            ScratchFolder elsewhere;
            write_bytes(elsewhere / "file.json", "someone else's");
            write_bytes(dir / "note.json", damaged ? kCutOff : stored_note(kOld));
            write_bytes(dir / "note.json.bak", stored_note(kOld));
            c.make(dir / "note.json.corrupt.tmp", elsewhere);
            if (open) {
                const auto loaded = load_document(note_kind(), dir / "note.json");
                ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
                EXPECT_EQ(loaded->document, kOld);
                EXPECT_EQ(loaded->corrupt_evidence_file_name,
                          damaged ? std::optional<std::string>("note.json.corrupt") : std::nullopt);
            } else {
                const auto saved = save_document(note_kind(), dir / "note.json", kNew);
                ASSERT_TRUE(saved.has_value()) << saved.error().message();
                EXPECT_EQ(saved->corrupt_active_preserved_as,
                          damaged ? std::optional<std::string>("note.json.corrupt") : std::nullopt);
            }
            EXPECT_EQ(read_bytes(dir / "note.json"), stored_note(open ? kOld : kNew));
            if (damaged) {
                EXPECT_EQ(read_bytes(dir / "note.json.corrupt"), kCutOff);
            }
            struct stat st{};
            ASSERT_EQ(::lstat((dir / "note.json.corrupt.tmp").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, c.type);
            EXPECT_FALSE(name_taken(dir / "note.json.corrupt.tmp.1"));
            EXPECT_EQ(read_bytes(elsewhere / "file.json"), "someone else's");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyTemporaryNameTaken,
                         ::testing::Values(PlantedTempCase{"ALink",
                                                           [](const std::string& at, const ScratchFolder& elsewhere) {
                                                               std::filesystem::create_symlink(elsewhere / "file.json",
                                                                                               at);
                                                           },
                                                           S_IFLNK},
                                           PlantedTempCase{"APipe",
                                                           [](const std::string& at, const ScratchFolder&) {
                                                               ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
                                                           },
                                                           S_IFIFO},
                                           PlantedTempCase{"AFolder",
                                                           [](const std::string& at, const ScratchFolder&) {
                                                               std::filesystem::create_directory(at);
                                                           },
                                                           S_IFDIR}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets the process's umask for the scope.
class UmaskFor {
public:
    explicit UmaskFor(mode_t mask) : prior_(::umask(mask)) {}
    ~UmaskFor() { ::umask(prior_); }
    UmaskFor(const UmaskFor&) = delete;
    UmaskFor& operator=(const UmaskFor&) = delete;

private:
    mode_t prior_;
};

mode_t permission_bits(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(DocumentModes, ARestrictedFileStaysRestrictedAcrossSaves) {
    UmaskFor mask(022);
    ScratchFolder dir;
    const std::string path = dir / "note.json";
    write_bytes(path, stored_note(kOld));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(save_document(note_kind(), path, kNew).has_value());
    ASSERT_TRUE(save_document(note_kind(), path, kOld).has_value());
    EXPECT_EQ(permission_bits(path), 0600);
    EXPECT_EQ(permission_bits(dir / "note.json.bak"), 0600);  // the prior active file's mode
}

TEST(DocumentModes, ANewFileTakesTheUmasksMode) {
    UmaskFor mask(027);
    ScratchFolder dir;
    ASSERT_TRUE(save_document(note_kind(), dir / "note.json", kNew).has_value());
    EXPECT_EQ(permission_bits(dir / "note.json"), 0640);
}

TEST(DocumentModes, ACorruptCopyAndARestoredFileKeepTheirSourcesMode) {
    UmaskFor mask(022);
    ScratchFolder dir;
    const std::string path = dir / "note.json";
    write_bytes(path, "damaged");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    write_bytes(dir / "note.json.bak", stored_note(kOld));
    ASSERT_EQ(::chmod((dir / "note.json.bak").c_str(), 0640), 0);
    const auto loaded = load_document(note_kind(), path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_EQ(permission_bits(dir / "note.json.corrupt"), 0600);
    EXPECT_EQ(permission_bits(path), 0600);  // the damaged file replaced in place keeps its mode

    // A missing active file restored from the backup carries the backup's content and mode.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_TRUE(load_document(note_kind(), path).has_value());
    EXPECT_EQ(permission_bits(path), 0640);
}

// The prior file's backup, with the kind's reads and checks counted: a prior file holding the very
// text saved is that text's backup without being decoded or checked again; any other valid one,
// even a byte away from it, is decoded, checked and written anew. The backup keeps the prior
// file's mode either way.
std::string compact_note(const Note& note) {
    std::string out;
    note.write_json_compact(out);
    return out;
}

// The note's kind, counting its reads and checks.
DocumentKind<Note> counting_kind(int& reads, int& checks) {
    DocumentKind<Note> kind = note_kind();
    kind.read = [&reads, inner = kind.read](const std::string& text) {
        ++reads;
        return inner(text);
    };
    kind.check = [&checks, inner = kind.check](const Note& note) {
        ++checks;
        return inner(note);
    };
    return kind;
}

struct PriorBackupCase {
    const char* name;
    std::string prior;
    int reads;
    int checks;
    std::string backup;
};

class DocumentSavePriorBackup : public ::testing::TestWithParam<PriorBackupCase> {};

TEST_P(DocumentSavePriorBackup, IsTheValidPriorDocumentInTheStoredForm) {
    const PriorBackupCase& c = GetParam();
    UmaskFor mask(022);
    ScratchFolder dir;
    const std::string path = dir / "note.json";
    write_bytes(path, c.prior);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    int reads = 0;
    int checks = 0;
    const auto saved = save_document(counting_kind(reads, checks), path, kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, (DocumentSaveResult{true, std::nullopt}));
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(checks, c.checks);
    EXPECT_EQ(read_bytes(dir / "note.json.bak"), c.backup);
    EXPECT_EQ(permission_bits(dir / "note.json.bak"), 0600);
    EXPECT_EQ(read_bytes(path), stored_note(kNew));
    EXPECT_EQ(permission_bits(path), 0600);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentSavePriorBackup,
    ::testing::Values(PriorBackupCase{"TheSameText", stored_note(kNew), 0, 1, stored_note(kNew)},
                      PriorBackupCase{"TheSameTextAndALineBreak", stored_note(kNew) + "\n", 1, 2, stored_note(kNew)},
                      PriorBackupCase{"TheSameDocumentCompact", compact_note(kNew), 1, 2, stored_note(kNew)},
                      PriorBackupCase{"AnotherDocument", stored_note(kOld), 1, 2, stored_note(kOld)}),
    [](const auto& info) { return info.param.name; });

// A prior file holding the text this process saved there is taken as the backup as it stands; a
// file changed since, even to the same size or to the same document in another form, is read and
// checked as any other.
struct SavedHereCase {
    const char* name;
    std::string changed_to;  // empty: the file is left as saved
    int reads;
    DocumentSaveResult result;
    std::string backup;
};

class PriorFileSavedHere : public ::testing::TestWithParam<SavedHereCase> {};

TEST_P(PriorFileSavedHere, TakesTheTextSavedHereUnreadAndAnyOtherAsAlways) {
    const SavedHereCase& c = GetParam();
    ScratchFolder dir;
    const std::string path = dir / "note.json";
    ASSERT_TRUE(save_document(note_kind(), path, kOld).has_value());
    if (!c.changed_to.empty()) write_bytes(path, c.changed_to);
    int reads = 0;
    int checks = 0;
    const auto saved = save_document(counting_kind(reads, checks), path, kNew);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(*saved, c.result);
    EXPECT_EQ(read_bytes(dir / (c.result.corrupt_active_preserved_as ? "note.json.corrupt" : "note.json.bak")),
              c.backup);
    EXPECT_EQ(read_bytes(path), stored_note(kNew));
}

std::string one_byte_off(std::string text) {
    text[text.find("old")] = 'x';
    return text;
}

// The saved text with its closing brace made a space: no longer JSON, and of the same size.
std::string cut_to_the_same_size(std::string text) {
    text.back() = ' ';
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PriorFileSavedHere,
    ::testing::Values(SavedHereCase{"AsSaved", "", 0, {true, std::nullopt}, stored_note(kOld)},
                      SavedHereCase{"DamagedToTheSameSize",
                                    cut_to_the_same_size(stored_note(kOld)),
                                    1,
                                    {false, "note.json.corrupt"},
                                    cut_to_the_same_size(stored_note(kOld))},
                      SavedHereCase{"AnotherDocumentOfTheSameSize",
                                    one_byte_off(stored_note(kOld)),
                                    1,
                                    {true, std::nullopt},
                                    one_byte_off(stored_note(kOld))},
                      SavedHereCase{
                          "TheSameDocumentCompact", compact_note(kOld), 1, {true, std::nullopt}, stored_note(kOld)}),
    [](const auto& info) { return info.param.name; });

// A folder its user may write but not list (0333), seen by a user without the capability to
// bypass permissions: the folder cannot be opened for its lock, and the refusal names that cause.
class UnlistableFolder : public ::testing::TestWithParam<std::string_view> {};

TEST_P(UnlistableFolder, IsRefusedAsUnavailableWithTheSystemsText) {
    ScratchFolder dir;
    const std::string folder = dir / "unlistable";
    ASSERT_EQ(::mkdir(folder.c_str(), 0333), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);
    const auto reply = run_unprivileged(dir, [&] {
        const std::string path = folder + "/note.json";
        std::optional<DocumentStoreError> error;
        if (GetParam() == "save") {
            if (auto saved = save_document(note_kind(), path, kNew); !saved) error = saved.error();
        } else {
            if (auto loaded = load_document(note_kind(), path); !loaded) error = loaded.error();
        }
        return error ? error->code + "|" + error->message() : std::string("no failure");
    });
    if (!reply) GTEST_SKIP() << "cannot run as a user that file permissions apply to";
    EXPECT_EQ(*reply, "AUDIT_NOTE_PARENT_UNAVAILABLE|The selected note folder is unavailable: Permission denied");
}

INSTANTIATE_TEST_SUITE_P(Operations, UnlistableFolder, ::testing::Values("save", "load"),
                         [](const auto& info) { return std::string(info.param); });

// A save that fails at any write step after its rotation began, or at the rotation itself, leaves
// the folder byte for byte as it was: the backup the rotation replaced takes its name again and no
// temporary file stays. The same for a save that holds the replaced backup for its caller.
TEST(DocumentSave, AFailedSaveLeavesTheFolderAsItWasItsBackupIncluded) {
    const struct {
        const char* name;
        detail::FileStep step;
        int occurrence;
    } faults[] = {
        {"the backup's write", detail::FileStep::write_temp, 1},
        {"the backup's rename", detail::FileStep::rename_temp, 1},
        {"the active file's write", detail::FileStep::write_temp, 2},
        {"the active file's flush", detail::FileStep::sync_temp, 2},
        {"the active file's rename", detail::FileStep::rename_temp, 2},
    };
    for (const bool holding : {false, true}) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(f.name) + (holding ? ", holding" : ""));
            ScratchFolder dir;
            write_bytes(dir / "note.json", stored_note(Note{"new", 1, "revision 3"}));
            write_bytes(dir / "note.json.bak", stored_note(Note{"new", 1, "revision 2"}));
            const auto before = folder_listing(dir.path());
            {
                InjectedFault fault(f.step, EIO, f.occurrence);
                const auto saved = holding
                                       ? save_document_holding_backup(identified_note_kind(), dir / "note.json", kNew)
                                       : save_document(identified_note_kind(), dir / "note.json", kNew);
                ASSERT_FALSE(saved.has_value());
            }
            EXPECT_EQ(folder_listing(dir.path()), before);
        }
    }
}

// One look at a file (stat or lstat) that fails with an I/O or a permission error, at each look a
// save or a load makes at the document or its backup, in each state where it looks: the file is
// never taken for absent. The step either stops with the file named and every file as it was, or
// (where the look only sized a buffer) ends as it does without the fault.
struct FailedLookCase {
    const char* name;
    const char* operation;  // "save" or "load"
    std::optional<std::string> active;
    std::optional<std::string> backup;
};

void PrintTo(const FailedLookCase& c, std::ostream* os) { *os << c.name; }

class FailedLookAt : public ::testing::TestWithParam<FailedLookCase> {};

TEST_P(FailedLookAt, NeverTakesTheFileForAbsent) {
    const FailedLookCase& c = GetParam();
    const auto furnish = [&](const ScratchFolder& dir) {
        if (c.active) write_bytes(dir / "note.json", *c.active);
        if (c.backup) write_bytes(dir / "note.json.bak", *c.backup);
    };
    const auto run = [&](const ScratchFolder& dir) -> std::optional<DocumentStoreError> {
        if (std::string_view(c.operation) == "save") {
            auto saved = save_document(identified_note_kind(), dir / "note.json", kNew);
            if (!saved) return saved.error();
        } else {
            auto loaded = load_document(identified_note_kind(), dir / "note.json");
            if (!loaded) return loaded.error();
        }
        return std::nullopt;
    };
    std::vector<std::pair<std::string, std::string>> after;
    std::optional<std::string> active_after;
    {
        ScratchFolder dir;
        furnish(dir);
        const auto error = run(dir);
        ASSERT_FALSE(error.has_value()) << error->message();
        after = folder_listing(dir.path());
        active_after = read_bytes(dir / "note.json");
    }
    int uninspectable = 0;
    for (const char* looked : {"note.json", "note.json.bak"}) {
        for (const int error : {EIO, EACCES}) {
            for (int occurrence = 1;; ++occurrence) {
                const std::string at =
                    std::string(looked) + " look " + std::to_string(occurrence) + " " + detail::os_error_text(error);
                ScratchFolder dir;
                furnish(dir);
                const auto before = folder_listing(dir.path());
                std::optional<DocumentStoreError> failure;
                bool struck = false;
                {
                    testing::FailedLook fault(dir / looked, error, occurrence);
                    failure = run(dir);
                    struck = fault.struck();
                }
                if (!struck) break;
                auto now = folder_listing(dir.path());
                if (!failure) {
                    // Done as without the fault, or with the backup kept aside unread: nothing lost.
                    EXPECT_EQ(read_bytes(dir / "note.json"), active_after) << at;
                    if (now == after) continue;
                    for (const auto& [name, bytes] : before) {
                        EXPECT_TRUE(std::ranges::any_of(now, [&](const auto& file) { return file.second == bytes; }))
                            << at << ": " << name << " lost";
                    }
                    EXPECT_EQ(read_bytes(dir / "note.json.bak.kept"), c.backup) << at;
                    continue;
                }
                // Only the copy of a damaged file, which still stands, may remain.
                std::erase_if(now, [&](const auto& file) {
                    return file.first.starts_with("note.json.corrupt") && file.second == c.active;
                });
                EXPECT_EQ(now, before) << at << ": " << failure->message();
                EXPECT_NE(failure->message().find(looked), std::string::npos) << at << ": " << failure->message();
                if (failure->code == "AUDIT_NOTE_FILE_UNINSPECTABLE") {
                    ++uninspectable;
                    EXPECT_EQ(failure->message(), "The note file '" + (dir / looked) + "' could not be looked at (" +
                                                      detail::os_error_text(error) +
                                                      "), so it was not taken for absent; every file is as it was.")
                        << at;
                }
            }
        }
    }
    EXPECT_GT(uninspectable, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedLookAt,
    ::testing::Values(FailedLookCase{"SaveRotatingItsOwnBackup", "save", stored_note(kOld),
                                     stored_note(Note{"new", 1, "older"})},
                      FailedLookCase{"SaveOverAValidActiveAlone", "save", stored_note(kOld), std::nullopt},
                      FailedLookCase{"SaveBesideAnotherNotesBackup", "save", stored_note(kOld), stored_note(kOther)},
                      FailedLookCase{"SaveBesideALoneBackup", "save", std::nullopt, stored_note(kOther)},
                      FailedLookCase{"SaveOverADamagedActive", "save", kCutOff, stored_note(kOld)},
                      FailedLookCase{"LoadRestoringAMissingActive", "load", std::nullopt, stored_note(kNew)},
                      FailedLookCase{"LoadRestoringADamagedActive", "load", kCutOff, stored_note(kNew)},
                      FailedLookCase{"LoadOfAValidActive", "load", stored_note(kNew), stored_note(kOld)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarrow::store
