#include "commands/engagement_document_commands.h"

#include <charconv>
#include <filesystem>
#include <utility>
#include <vector>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/ledger_commands.h"
#include "commands/local_paths.h"
#include "ledger/engagement_ledger.h"
#include "ledger/trial_balance.h"
#include "platform/calendar.h"
#include "platform/json/json_text.h"
#include "platform/unicode.h"
#include "project/engagement.h"
#include "project/engagement_file.h"
#include "project/engagement_ledger_file.h"
#include "project/ledger_engagement_step.h"
#include "store/file_checks.h"
#include "store/papers_folder.h"

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;
using platform::JsonValue;

constexpr std::string_view ENGAGEMENT_FILE_NAME = "audit-engagement.json";
constexpr std::string_view SHARED_PAPER_FILE_NAME = "engagement.json";
constexpr std::string_view CREATION_NOTICE =
    "Opened this client from the Zelvik folder. Import cleaned-gl.interchange.json next.";
constexpr std::string_view MATERIALITY_CODE = "AUDIT_ENGAGEMENT_SHARED_MATERIALITY_INVALID";
constexpr std::string_view LEDGER_FILE_NAME_CODE = "AUDIT_ENGAGEMENT_LEDGER_FILE_NAME";
constexpr std::string_view LEDGER_NOT_COPIED_CODE = "AUDIT_ENGAGEMENT_LEDGER_NOT_COPIED";
constexpr std::string_view LEDGER_FILE_NAME_MESSAGE =
    "A file name ending in .ledger.json belongs to the general-ledger file kept beside an engagement. Save the "
    "engagement under another name, such as audit-engagement.json.";

using OpenOutcome = std::expected<std::optional<project::EngagementOpenResult>, CommandError>;

store::EnvironmentLookup lookup_of(const Environment& environment) {
    return [&environment](std::string_view name) { return environment.variable(name); };
}

// Both launch variables, trimmed; nothing unless both are set and not blank.
struct LaunchClient {
    std::string client;
    std::string year_end;
};
std::optional<LaunchClient> launch_client(const Environment& environment) {
    const store::EnvironmentLookup lookup = lookup_of(environment);
    auto client = store::env_var_nonblank(lookup, environment_variables::engagement_client);
    auto year_end = store::env_var_nonblank(lookup, environment_variables::engagement_year_end);
    if (!client || !year_end) return std::nullopt;
    return LaunchClient{std::move(*client), std::move(*year_end)};
}

// A member's text, trimmed; an absent member or one of another JSON type is an empty text.
std::string_view trimmed_member(const JsonValue* object, std::string_view key) {
    const JsonValue* value = object == nullptr ? nullptr : object->find(key);
    if (value == nullptr || value->kind() != JsonValue::Kind::String) return {};
    return platform::trim_white_space(value->as_string());
}

// The JSON text of a number member: an integer's digits, a fraction's shortest form.
std::string number_text(const JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::U64:
            return std::to_string(value.as_u64());
        case JsonValue::Kind::I64:
            return std::to_string(value.as_i64());
        default: {
            char buffer[64];
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, value.as_f64());
            return std::string(buffer, written.ptr);
        }
    }
}

// Save, step by step --------------------------------------------------------------------------

// Where the save goes, and whether the shared-paper guard has already run on it.
struct SaveTarget {
    fs::path path;
    bool guarded = false;
};

// The save dialog, in `start_folder`; a target named as the shared client paper is turned to the
// engagement file's name in the same folder.
std::expected<std::optional<SaveTarget>, CommandError> ask_for_save_target(CommandServices& services,
                                                                           std::optional<fs::path> start_folder,
                                                                           std::string_view suggested_name) {
    auto chosen = ask_for_file(services.dialogs, save_engagement_dialog(std::move(start_folder), suggested_name));
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    if (!*chosen) return std::nullopt;
    return SaveTarget{std::move(**chosen)};
}

void keep_off_the_paper_name(fs::path& target) {
    if (target.filename() == SHARED_PAPER_FILE_NAME) target.replace_filename(ENGAGEMENT_FILE_NAME);
}

// Whether an engagement file (or its backup, or the paper) has the name; a look that failed stops
// the command with the file named, as the store stops, rather than take it for absent.
std::expected<bool, CommandError> present_not_folder(CommandServices& services, const fs::path& path) {
    auto there = services.documents.present_not_folder(path);
    if (!there) {
        return std::unexpected(CommandError::from_store(store::look_failed(project::ENGAGEMENT_STORE_PREFIX,
                                                                           project::ENGAGEMENT_STORE_LABEL,
                                                                           path_display_text(path), there.error())));
    }
    return *there;
}

// Where the store keeps the last valid version of the engagement file at `active`.
fs::path backup_of(const fs::path& active) { return fs::path(store::sibling_path(active.native(), "bak")); }

// Whether writing `engagement` to the launch file would cost the backup beside it. With no active
// file there, the backup is an engagement's only copy, and the file written now would become the
// backup at the next save. Beside an active file, the store's rotation replaces the backup with the
// active file's previous version, which is ordinary for one engagement's versions but loses
// another engagement kept there.
std::expected<bool, CommandError> puts_the_backup_at_risk(CommandServices& services, const fs::path& target,
                                                          const records::Engagement& engagement) {
    const fs::path backup = backup_of(target);
    auto backup_there = present_not_folder(services, backup);
    if (!backup_there) return std::unexpected(std::move(backup_there.error()));
    if (!*backup_there) return false;
    auto target_there = present_not_folder(services, target);
    if (!target_there) return std::unexpected(std::move(target_there.error()));
    if (!*target_there) return true;
    auto text = services.documents.read_file(backup);
    if (!text) return false;
    const std::optional<std::string> backup_id = project::stored_engagement_id(*text);
    return backup_id && *backup_id != engagement.engagement_id;
}

// The launch client's engagement file, unless it holds another engagement or its backup is not
// this engagement's prior version: then the user is asked in that folder (the dialog asks again
// before replacing a file). Whatever the answer, the store keeps such a backup aside before it
// writes. The guard and the stored id come from one read of the file.
std::expected<std::optional<SaveTarget>, CommandError> launch_save_target(CommandServices& services,
                                                                          const fs::path& folder,
                                                                          const records::Engagement& engagement,
                                                                          std::string_view suggested_name) {
    fs::path target = folder / ENGAGEMENT_FILE_NAME;
    auto stored_id = services.documents.guard_engagement_target(target.native());
    if (!stored_id) return std::unexpected(CommandError::from_store(stored_id.error()));
    const bool same_engagement = !*stored_id || **stored_id == engagement.engagement_id;
    if (same_engagement) {
        auto at_risk = puts_the_backup_at_risk(services, target, engagement);
        if (!at_risk) return std::unexpected(std::move(at_risk.error()));
        if (!*at_risk) return SaveTarget{std::move(target), true};
    }
    return ask_for_save_target(services, folder, suggested_name);
}

std::expected<std::optional<SaveTarget>, CommandError> choose_save_target(
    CommandServices& services, const records::Engagement& engagement, const std::optional<std::string>& current_path,
    std::string_view suggested_name) {
    if (current_path) return SaveTarget{fs::path(*current_path)};
    const std::optional<fs::path> start_folder = dialog_start_folder(services.environment);
    // With both launch variables set the start folder is the launch client's own folder.
    if (start_folder && launch_client(services.environment))
        return launch_save_target(services, *start_folder, engagement, suggested_name);
    return ask_for_save_target(services, start_folder, suggested_name);
}

// A save under a new name can give its file no ledger of its own: nothing is saved.
CommandError ledger_not_copied(const records::Engagement& engagement, const fs::path& target, std::string_view why) {
    const std::string own = ledger::ledger_sidecar_file_name(target).file_name;
    return CommandError::from_formatted(
        LEDGER_NOT_COPIED_CODE,
        "The engagement keeps its ledger in '" + engagement.ledger->sidecar_file_name + "'. Saved as '" +
            store::display_file_name(target.native()) + "' it takes a ledger file of its own, '" + own +
            "', but its ledger could not be copied there: " + std::string(why) +
            " Nothing was saved; every file is as it was. Save the engagement in the folder that holds its ledger "
            "file, under a name no other engagement file's ledger takes.");
}

// The folders in which the ledger file the engagement records may stand, in the order looked in:
// the target's own, then that of the engagement file the page last opened or stored (the one a
// save under a new name comes from). The ledger found must be the very one the reference records,
// so a folder that holds another is passed by.
std::vector<fs::path> ledger_folders(CommandServices& services, const fs::path& target) {
    std::vector<fs::path> folders{target.parent_path()};
    if (const auto stored = services.recovery.last_stored(); stored && !stored->path.parent_path().empty()) {
        if (stored->path.parent_path() != folders.front()) folders.push_back(stored->path.parent_path());
    }
    return folders;
}

// The ledger the engagement records, read where it stands without writing anything (a damaged or
// missing ledger file is not restored here: a refused save changes no file), with its ledger file's
// path; nothing when no folder looked in holds it.
struct LedgerToCopy {
    records::EngagementLedger ledger;
    fs::path ledger_file;
};
std::expected<std::optional<LedgerToCopy>, CommandError> ledger_to_copy(CommandServices& services,
                                                                        const records::Engagement& engagement,
                                                                        const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        const fs::path ledger_file = folder / engagement.ledger->sidecar_file_name;
        auto found = services.documents.find_recorded_ledger(ledger_file, *engagement.ledger, engagement.engagement_id);
        if (!found) return std::unexpected(CommandError::from_store(std::move(found.error())));
        if (*found) return LedgerToCopy{std::move((*found)->ledger), ledger_file};
    }
    return std::nullopt;
}

// The file holding the ledger the engagement records, in the first folder looked in that holds it,
// told from the heads and ends of its files without reading any whole; with the ledger file's path
// there. Nothing when a folder holds a file in another form, which only the ledger's whole read
// judges, or none holds it.
struct LedgerFileToCarry {
    std::string source;
    fs::path ledger_file;
};
std::expected<std::optional<LedgerFileToCarry>, CommandError> ledger_file_to_carry(
    CommandServices& services, const records::Engagement& engagement, const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        const fs::path ledger_file = folder / engagement.ledger->sidecar_file_name;
        auto found =
            services.documents.find_recorded_ledger_file(ledger_file, *engagement.ledger, engagement.engagement_id);
        if (!found) return std::unexpected(CommandError::from_store(std::move(found.error())));
        if (found->path) return LedgerFileToCarry{std::move(*found->path), ledger_file};
        if (!found->can_tell) return std::nullopt;
    }
    return std::nullopt;
}

// Where the ledger was looked for, in words: "the folder '/a'" or "the folders '/a' and '/b'".
std::string folders_words(const std::vector<fs::path>& folders) {
    std::string words = folders.size() == 1 ? "the folder " : "the folders ";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0) words += i + 1 == folders.size() ? " and " : ", ";
        words += "'" + path_display_text(folders[i]) + "'";
    }
    return words;
}

// The save of an engagement that records a ledger to a file the user chose (the dialog's or the
// launch's): wherever the file goes, its ledger stands beside it. When the target's own ledger file
// is the very file that holds the ledger, the engagement is saved as it is, unless another
// engagement file there records that ledger file too (a name that differs only in letter case).
// Otherwise the ledger, read from the ledger file it records, is copied to the ledger file of the
// new name and folder, and the engagement saved names that file, with its fingerprint refreshed.
// The ledger and then the engagement are written as an import writes them; where the copy cannot
// be made, nothing is.
std::expected<std::optional<EngagementSaveResult>, CommandError> save_with_own_ledger(
    CommandServices& services, const records::Engagement& engagement, const fs::path& target) {
    const fs::path own_ledger = ledger::ledger_sidecar_file_name(target).path;
    // Which ledger file the save records is decided from what the target's folder holds, and acted
    // on, under one hold of that folder's lock: an import, or another Save As, through any file of
    // the folder waits for the whole step rather than let the ledger decided on go in between.
    auto held = hold_ledger_step(services.documents, target);
    if (!held) return std::unexpected(std::move(held.error()));
    const auto shared_refusal = [&](const store::DocumentStoreError& error) {
        if (error.code == project::LEDGER_SIDECAR_SHARED_CODE)
            return ledger_not_copied(engagement, target, error.message());
        return CommandError::from_store(error);
    };
    const auto plain_save = [&]() -> std::expected<std::optional<EngagementSaveResult>, CommandError> {
        if (auto targets = services.documents.check_ledger_targets(target, project::LedgerStep::save_as); !targets)
            return std::unexpected(shared_refusal(targets.error()));
        held->decided(target.parent_path().string());
        auto saved = services.documents.save_engagement(target.native(), engagement);
        if (!saved) return std::unexpected(CommandError::from_store(saved.error()));
        return engagement_save_result(path_display_text(target), std::move(*saved));
    };
    // Saved onto its own file (or under its ledger file's name beside it), the engagement keeps the
    // ledger file it records where it stands: told from that file's head and tail, the ledger
    // itself is not read, as it is not copied.
    auto standing = services.documents.stored_ledger_marks(own_ledger);
    if (!standing) return std::unexpected(CommandError::from_store(std::move(standing.error())));
    if (own_ledger.filename() == engagement.ledger->sidecar_file_name &&
        standing->import_fingerprint == engagement.ledger->ledger_fingerprint &&
        standing->engagement_id == engagement.engagement_id)
        return plain_save();
    // The ledger, under the new ledger file's name, and then the engagement naming it: as `write_both`
    // writes the two (the ledger read whole, or carried from its file). Nothing when a carried
    // ledger's bytes did not prove it, and nothing was written.
    const auto save_copy =
        [&](const auto& write_both) -> std::expected<std::optional<EngagementSaveResult>, CommandError> {
        records::Engagement renamed = engagement;
        const bool new_name =
            ledger::ledger_sidecar_file_name(target).file_name != engagement.ledger->sidecar_file_name;
        if (auto named =
                project::name_engagement_ledger_file(renamed, ledger::ledger_sidecar_file_name(target).file_name);
            !named) {
            return std::unexpected(project_error_to_ui(std::move(named.error())));
        }
        auto stored = write_both(renamed);
        if (!stored) {
            // Refused before anything was written: another engagement file records that ledger file.
            if (stored.error().code == project::LEDGER_SIDECAR_SHARED_CODE) {
                return std::unexpected(ledger_not_copied(engagement, target, stored.error().message()));
            }
            return std::unexpected(CommandError::from_store(std::move(stored.error())));
        }
        if (!*stored) return std::nullopt;
        project::LedgerAndEngagementStored& both = **stored;
        EngagementSaveResult result = engagement_save_result(path_display_text(target), std::move(both.engagement));
        if (!result.not_confirmed_on_disk) result.not_confirmed_on_disk = std::move(both.ledger.not_confirmed_on_disk);
        if (new_name) result.engagement = std::move(renamed);
        result.left_held = std::move(both.left_held);
        // Another engagement's ledger that stood at the new ledger file's name is its backup now:
        // named, as no file of this engagement's records it.
        if (both.ledger.prior_valid_backup_written && standing->engagement_id &&
            *standing->engagement_id != engagement.engagement_id) {
            result.left_held.push_back(store::display_file_name(
                store::sibling_path(ledger::ledger_sidecar_file_name(target).path.native(), "bak")));
        }
        // Files found at the new ledger file's names were kept aside whole before it was written.
        for (std::optional<std::string>* kept : {&both.ledger.active_preserved_as, &both.ledger.backup_preserved_as}) {
            if (*kept) result.left_held.push_back(std::move(**kept));
        }
        return result;
    };
    const std::vector<fs::path> folders = ledger_folders(services, target);
    // The ledger file found by its head and end is carried to the new name unread, proven by its
    // fingerprint as its bytes are copied: a ledger of a gigabyte is never held whole. Where that
    // cannot be told (an earlier build's form) or is not proven, it is read whole as before, and
    // what that read finds decides.
    auto to_carry = ledger_file_to_carry(services, engagement, folders);
    if (!to_carry) return std::unexpected(std::move(to_carry.error()));
    if (*to_carry) {
        auto coincide = services.documents.ledger_files_coincide((*to_carry)->ledger_file, own_ledger);
        if (!coincide) return std::unexpected(CommandError::from_store(std::move(coincide.error())));
        // Already where the new name keeps it: nothing to copy, and nothing to read whole.
        if (*coincide) return plain_save();
        const project::CarriedLedger carried{(*to_carry)->source, *engagement.ledger, engagement.engagement_id};
        auto saved = save_copy([&](const records::Engagement& renamed) {
            return project::carry_ledger_then_engagement(services.documents, target, renamed, carried,
                                                         project::LedgerStep::save_as);
        });
        if (!saved || *saved) return saved;
    }
    auto found = ledger_to_copy(services, engagement, folders);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) {
        return std::unexpected(ledger_not_copied(engagement, target,
                                                 "no file '" + engagement.ledger->sidecar_file_name +
                                                     "' holding the ledger it records was found in " +
                                                     folders_words(folders) + "."));
    }
    auto coincide = services.documents.ledger_files_coincide((*found)->ledger_file, own_ledger);
    if (!coincide) return std::unexpected(CommandError::from_store(std::move(coincide.error())));
    if (*coincide) return plain_save();
    return save_copy(
        [&](const records::Engagement& renamed)
            -> std::expected<std::optional<project::LedgerAndEngagementStored>, store::DocumentStoreError> {
            auto stored = project::store_ledger_then_engagement(services.documents, target, renamed, (*found)->ledger,
                                                                std::nullopt, project::LedgerStep::save_as);
            if (!stored) return std::unexpected(std::move(stored.error()));
            return std::move(*stored);
        });
}

std::expected<std::optional<EngagementSaveResult>, CommandError> save_engagement(
    CommandServices& services, const records::Engagement& engagement, const std::optional<std::string>& current_path,
    std::string_view suggested_name, const std::optional<std::string>& opened_fingerprint) {
    auto chosen = choose_save_target(services, engagement, current_path, suggested_name);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    if (!*chosen) return std::nullopt;
    SaveTarget& target = **chosen;
    keep_off_the_paper_name(target.path);
    // The ledger file beside an engagement takes a name ending ".ledger.json": no new engagement
    // file does. The path the page holds passes only while the file there is this engagement's,
    // saved under such a name before this rule and opened by the page: a ledger that has since
    // taken the name, or another engagement, keeps it.
    if (ledger::names_a_ledger_file(target.path)) {
        if (!current_path) return std::unexpected(CommandError::make(LEDGER_FILE_NAME_CODE, LEDGER_FILE_NAME_MESSAGE));
        auto stored_id = services.documents.guard_engagement_target(target.path.native());
        if (!stored_id) return std::unexpected(CommandError::from_store(stored_id.error()));
        if (*stored_id != engagement.engagement_id)
            return std::unexpected(CommandError::make(LEDGER_FILE_NAME_CODE, LEDGER_FILE_NAME_MESSAGE));
        target.guarded = true;
    }
    if (!target.guarded) {
        if (auto guarded = services.documents.reject_shared_client_paper(target.path.native()); !guarded)
            return std::unexpected(CommandError::from_store(guarded.error()));
    }
    // Under a name or in a folder of its own choosing the engagement's ledger file takes that name
    // and folder too: the file it records stays with the file that recorded it first.
    if (!current_path && engagement.ledger) return save_with_own_ledger(services, engagement, target.path);
    // Whether the file is still the version this window opened or last saved, and the save on that
    // answer, under one hold of its folder: another window's step cannot come between them.
    auto held = hold_ledger_step(services.documents, target.path);
    if (!held) return std::unexpected(std::move(held.error()));
    if (current_path && opened_fingerprint) {
        if (auto unchanged =
                services.documents.check_engagement_unchanged(target.path.native(), *opened_fingerprint, engagement);
            !unchanged)
            return std::unexpected(CommandError::from_store(unchanged.error()));
    }
    held->decided(target.path.parent_path().string());
    auto saved = services.documents.save_engagement(target.path.native(), engagement);
    if (!saved) return std::unexpected(CommandError::from_store(saved.error()));
    return engagement_save_result(path_display_text(target.path), std::move(*saved));
}

// Open and launch, step by step -----------------------------------------------------------------

OpenOutcome open_at(CommandServices& services, const fs::path& path) {
    auto opened = services.documents.open_engagement(path.native());
    if (!opened) return std::unexpected(CommandError::from_store(opened.error()));
    opened->path = path_display_text(path);
    return std::move(*opened);
}

// The paper, read once and known to be one, becomes the client's first engagement file.
OpenOutcome create_from_paper(CommandServices& services, const fs::path& folder, std::string_view text) {
    auto paper = platform::parse_json(text);
    if (!paper) {
        return std::unexpected(
            CommandError::from_formatted("AUDIT_ENGAGEMENT_SHARED_READ_FAILED",
                                         "The shared client paper could not be read: " + paper.error().message()));
    }
    auto engagement = engagement_from_shared_paper(*paper);
    if (!engagement) return std::unexpected(std::move(engagement.error()));
    if (auto made = services.documents.create_folders(folder); !made) {
        return std::unexpected(CommandError::from_formatted("AUDIT_ENGAGEMENT_FOLDER_CREATE_FAILED",
                                                            "Cannot create the engagement folder: " + made.error()));
    }
    const fs::path target = folder / ENGAGEMENT_FILE_NAME;
    auto saved = services.documents.save_engagement(target.native(), *engagement);
    if (!saved) return std::unexpected(CommandError::from_store(saved.error()));
    return project::EngagementOpenResult{path_display_text(target),
                                         std::move(*engagement),
                                         std::string(CREATION_NOTICE),
                                         false,
                                         std::nullopt,
                                         std::move(saved->not_confirmed_on_disk)};
}

OpenOutcome open_launch_engagement(CommandServices& services) {
    const auto documents = documents_folder(services.environment);
    if (!documents) return std::nullopt;
    const fs::path root = store::papers_root(lookup_of(services.environment), *documents);
    const auto client = launch_client(services.environment);
    if (!client) return std::nullopt;
    const fs::path folder = store::client_folder(root, client->client, client->year_end);

    // A backup without its active file is the client's engagement all the same: the store restores
    // it, with its notice, before the shared paper could start a fresh engagement over it.
    const fs::path engagement_file = folder / ENGAGEMENT_FILE_NAME;
    for (const fs::path& file : {engagement_file, backup_of(engagement_file)}) {
        auto there = present_not_folder(services, file);
        if (!there) return std::unexpected(std::move(there.error()));
        if (*there) return open_at(services, engagement_file);
    }

    const fs::path paper_file = folder / SHARED_PAPER_FILE_NAME;
    auto paper_there = present_not_folder(services, paper_file);
    if (!paper_there) return std::unexpected(std::move(paper_there.error()));
    if (!*paper_there) return std::nullopt;
    // One read serves both the test and the creation: a paper changed in between cannot be taken
    // half old, half new. A failed read is an empty text, so the file is then opened as an
    // engagement and the store says why it cannot be.
    const std::string text = services.documents.read_file(paper_file).value_or(std::string());
    if (!project::is_shared_client_paper(text)) return open_at(services, paper_file);
    return create_from_paper(services, folder, text);
}

// The page loaded again after it stopped: the engagement it last stored is opened, whichever file
// that was, with a notice of what went with the page; the launch client's own file otherwise.
OpenOutcome reopen_after_stop(CommandServices& services, const PageRecovery::Reload& reload) {
    OpenOutcome outcome = reload.stored ? open_at(services, reload.stored->path) : open_launch_engagement(services);
    if (!outcome || !*outcome) return outcome;
    project::EngagementOpenResult& opened = **outcome;
    std::string notice = reload_notice(reload);
    if (opened.recovery_notice) notice += " " + *opened.recovery_notice;
    opened.recovery_notice = std::move(notice);
    return outcome;
}

void answer_open(InvokeRequest& request, const OpenOutcome& outcome) {
    answer_optional_outcome(request.reply, outcome, write_engagement_open_result);
}

}  // namespace

void write_engagement_open_result(const project::EngagementOpenResult& result, std::string& out) {
    const EngagementOpenResultForm form{result.path,
                                        &result.engagement,
                                        &result.recovery_notice,
                                        result.recovered_from_backup,
                                        &result.corrupt_evidence_file_name,
                                        &result.not_confirmed_on_disk};
    form.write_json_compact(out);
}

EngagementSaveResult engagement_save_result(std::string path, store::DocumentSaveResult saved) {
    EngagementSaveResult result;
    result.path = std::move(path);
    result.prior_valid_backup_written = saved.prior_valid_backup_written;
    result.corrupt_active_preserved_as = std::move(saved.corrupt_active_preserved_as);
    result.backup_preserved_as = std::move(saved.backup_preserved_as);
    result.not_confirmed_on_disk = std::move(saved.not_confirmed_on_disk);
    result.active_preserved_as = std::move(saved.active_preserved_as);
    return result;
}

void write_engagement_save_result(const EngagementSaveResult& result, std::string& out) {
    result.write_json_compact(out);
}

std::expected<platform::Decimal, CommandError> shared_client_materiality(const JsonValue* value) {
    std::string text;
    switch (value == nullptr ? JsonValue::Kind::Null : value->kind()) {
        case JsonValue::Kind::U64:
        case JsonValue::Kind::I64:
        case JsonValue::Kind::F64:
            text = number_text(*value);
            break;
        case JsonValue::Kind::String:
            text = value->as_string();
            break;
        default:
            return std::unexpected(
                CommandError::make(MATERIALITY_CODE, "The shared client paper is missing a materiality amount."));
    }
    const ledger::TrialBalanceAmount amount = ledger::parse_trial_balance_amount(text);
    if (amount.kind != ledger::TrialBalanceAmount::Kind::amount ||
        (amount.value.is_negative() && !amount.value.is_zero()))
        return std::unexpected(CommandError::make(
            MATERIALITY_CODE, "The shared client paper has a materiality amount that cannot be read."));
    return amount.value;
}

std::expected<records::Engagement, CommandError> engagement_from_shared_paper(const JsonValue& paper) {
    const std::string_view client_name = trimmed_member(&paper, "clientName");
    const std::string_view year_end_text = trimmed_member(&paper, "yearEnd");
    const auto year_end = platform::parse_iso_date_relaxed(year_end_text);
    if (!year_end) {
        return std::unexpected(CommandError::make("AUDIT_ENGAGEMENT_SHARED_YEAR_END_INVALID",
                                                  "The shared client paper needs a year end written YYYY-MM-DD."));
    }
    const JsonValue* materiality = paper.find("materiality");
    if (materiality != nullptr && materiality->kind() != JsonValue::Kind::Object) materiality = nullptr;
    auto overall = shared_client_materiality(materiality == nullptr ? nullptr : materiality->find("overall"));
    if (!overall) return std::unexpected(std::move(overall.error()));
    auto performance = shared_client_materiality(materiality == nullptr ? nullptr : materiality->find("performance"));
    if (!performance) return std::unexpected(std::move(performance.error()));

    std::string_view reference = trimmed_member(materiality, "workingPaperRef");
    if (reference.empty()) reference = "10.60";
    const JsonValue* preparer_object = paper.find("preparer");
    if (preparer_object != nullptr && preparer_object->kind() != JsonValue::Kind::Object) preparer_object = nullptr;
    std::string_view preparer = trimmed_member(preparer_object, "fullName");
    if (preparer.empty()) preparer = trimmed_member(preparer_object, "initials");
    if (preparer.empty()) preparer = "Clerk";

    const std::string engagement_id = store::sanitise_folder_name(client_name) + "-" + std::string(year_end_text);
    records::EngagementDetails details{std::string(client_name),
                                       *year_end,
                                       std::string(reference),
                                       std::string(preparer),
                                       std::nullopt,
                                       *overall,
                                       *performance};
    auto made = project::create_engagement(engagement_id, std::move(details));
    if (!made) return std::unexpected(project_error_to_ui(std::move(made.error())));
    return std::move(*made);
}

void save_audit_engagement_command(InvokeRequest request, CommandServices& services) {
    // The payload is let go once read: only the engagement record stays while the store works.
    auto arguments = args::save_audit_engagement::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const auto outcome = save_engagement(services, arguments->engagement, arguments->current_path,
                                         arguments->suggested_name, arguments->opened_fingerprint);
    answer_optional_outcome(request.reply, outcome, write_engagement_save_result);
}

void open_audit_engagement_command(InvokeRequest request, CommandServices& services) {
    const OpenOutcome outcome = [&]() -> OpenOutcome {
        auto chosen = ask_for_file(services.dialogs, open_engagement_dialog(dialog_start_folder(services.environment)));
        if (!chosen) return std::unexpected(std::move(chosen.error()));
        if (!*chosen) return std::nullopt;
        return open_at(services, **chosen);
    }();
    answer_open(request, outcome);
}

void open_launch_engagement_command(InvokeRequest request, CommandServices& services) {
    if (const auto reload = services.recovery.take_reload()) {
        return answer_open(request, reopen_after_stop(services, *reload));
    }
    answer_open(request, open_launch_engagement(services));
}

}  // namespace quarrow::commands
