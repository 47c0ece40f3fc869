#pragma once
// Moving the engagement document between the page and the disk: saving the engagement the page
// holds, opening one the user picks, and at launch opening (or, from the shared client paper,
// creating) the engagement of the client the program was started for. Every file goes through the
// document store service; the bodies run on the runtime's workers, dialogs awaited there.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "platform/decimal.h"
#include "platform/json/json_value.h"
#include "project/engagement_file.h"
#include "records/engagement_records.h"
#include "records/record_forms.h"
#include "store/document_store.h"

namespace quarrow::commands {

// The reply of both open commands. It points at the opened engagement rather than copying it.
struct EngagementOpenResultForm {
    std::string_view path;
    const records::Engagement* engagement = nullptr;
    const std::optional<std::string>* recovery_notice = nullptr;
    bool recovered_from_backup = false;
    const std::optional<std::string>* corrupt_evidence_file_name = nullptr;
    // The system's text when the restore's file is in place but the folder could not be flushed.
    const std::optional<std::string>* not_confirmed_on_disk = nullptr;

    static constexpr std::string_view json_name = "EngagementOpenResult";
    template <class = void>
    static auto json_fields() {
        using R = EngagementOpenResultForm;
        return records::fields(records::field<&R::path>("path"), records::field<&R::engagement>("engagement"),
                               records::field<&R::recovery_notice>("recoveryNotice"),
                               records::field<&R::recovered_from_backup>("recoveredFromBackup"),
                               records::field<&R::corrupt_evidence_file_name>("corruptEvidenceFileName"),
                               records::field<&R::not_confirmed_on_disk>("notConfirmedOnDisk"));
    }
    QUARROW_RECORD_COMPACT_WRITER(EngagementOpenResultForm)
};

// The reply of the save.
struct EngagementSaveResult {
    std::string path;
    bool prior_valid_backup_written = false;
    std::optional<std::string> corrupt_active_preserved_as;
    // Where a backup that was not this engagement's own prior version (alone, unreadable, or
    // another engagement's) was kept aside before the save, as a file name beside the target.
    std::optional<std::string> backup_preserved_as;
    // The system's text when the file is in place but the folder holding it could not be flushed:
    // saved, but not confirmed to have reached the disk.
    std::optional<std::string> not_confirmed_on_disk = std::nullopt;
    // Where a whole document of another kind found at the target (a ledger file) was kept aside
    // before the save took its name, as a file name beside the target.
    std::optional<std::string> active_preserved_as = std::nullopt;
    // The engagement as saved, when the save changed it: saved under a new name, its ledger was
    // copied to the ledger file of that name, which its reference now names. Left out otherwise.
    std::optional<records::Engagement> engagement = std::nullopt;
    // Files a save under a new name left aside whole beside the engagement: earlier versions held
    // while the ledger and the engagement were written that could not be let go, and files found at
    // the new ledger file's names, kept aside before it was written. Left out when none.
    std::vector<std::string> left_held = {};

    bool operator==(const EngagementSaveResult&) const = default;
    static constexpr std::string_view json_name = "EngagementSaveResult";
    template <class = void>
    static auto json_fields() {
        using R = EngagementSaveResult;
        return records::fields(records::field<&R::path>("path"),
                               records::field<&R::prior_valid_backup_written>("priorValidBackupWritten"),
                               records::field<&R::corrupt_active_preserved_as>("corruptActivePreservedAs"),
                               records::field<&R::backup_preserved_as>("backupPreservedAs"),
                               records::field<&R::not_confirmed_on_disk>("notConfirmedOnDisk"),
                               records::field<&R::active_preserved_as>("activePreservedAs"),
                               records::field<&R::engagement>("engagement", records::defaulted | records::omit_empty),
                               records::field<&R::left_held>("leftHeld", records::defaulted | records::omit_empty));
    }
    QUARROW_RECORD_COMPACT_WRITER(EngagementSaveResult)
};

// A store's save of the engagement as a save's reply tells it, `path` the file's display text.
EngagementSaveResult engagement_save_result(std::string path, store::DocumentSaveResult saved);

// The compact replies; the open result's `path` is written as given (already display text).
void write_engagement_open_result(const project::EngagementOpenResult& result, std::string& out);
void write_engagement_save_result(const EngagementSaveResult& result, std::string& out);

// One materiality amount of the shared client paper: a JSON number as its text (a fraction in its
// shortest form), a string as it stands, read as a trial-balance cell is (currency signs, spaces
// and thousands separators fall away). A missing member or another JSON type is "missing"; a text
// without an amount, an unreadable one or a negative amount "cannot be read": a dropped sign would
// be a wrong materiality.
std::expected<platform::Decimal, CommandError> shared_client_materiality(const platform::JsonValue* value);

// The client's first engagement from the parsed shared client paper (its revision 1, no sections).
std::expected<records::Engagement, CommandError> engagement_from_shared_paper(const platform::JsonValue& paper);

}  // namespace quarrow::commands
