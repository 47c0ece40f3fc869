#include "commands/export_commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/local_paths.h"
#include "commands/project_command_steps.h"
#include "paper/paper_figures.h"
#include "paper/workbook_check.h"
#include "platform/calendar.h"
#include "platform/hashing.h"
#include "platform/json/json_text.h"
#include "platform/json/json_write.h"
#include "platform/unicode.h"
#include "project/project_command_result.h"
#include "project/project_history.h"
#include "store/atomic_write.h"
#include "store/papers_folder.h"

namespace quarrow::commands {

// --- The selection working paper ---------------------------------------------------------------

namespace {

constexpr std::string_view REQUIRES_FINALISED_CODE = "AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION";
constexpr std::string_view REQUIRES_FINALISED_MESSAGE = "Finalise a selection before exporting its working paper.";
constexpr std::string_view PACKET_SCHEMA = "zelvik.auditSample.v1";

std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The packet's bytes parsed, its schema checked; the two refusals under the caller's codes.
std::expected<platform::JsonValue, CommandError> read_packet(std::span<const std::uint8_t> bytes,
                                                             std::string_view invalid_code,
                                                             std::string_view schema_code) {
    const std::string_view text = text_of(bytes);
    auto parsed = platform::parse_json(text);
    if (!parsed) {
        platform::JsonError error = std::move(parsed.error());
        if (error.positioned && error.line == 0) error.locate(text);
        return std::unexpected(
            CommandError::from_formatted(invalid_code, "The sample JSON packet could not be read: " + error.message()));
    }
    const platform::JsonValue* schema = parsed->find("schema");
    if (schema == nullptr || schema->kind() != platform::JsonValue::Kind::String ||
        schema->as_string() != PACKET_SCHEMA) {
        return std::unexpected(
            CommandError::make(schema_code, "The sample JSON packet must use schema zelvik.auditSample.v1."));
    }
    return std::move(*parsed);
}

bool is_finalised(const records::AuditProject& project) {
    return project.status == records::ProjectStatus::finalised && !project.finalised_snapshots.empty();
}

// A reopened run has finalised evidence on show, so "finalise a selection" alone would read as a
// fault: name the revision that is still open.
std::string requires_finalised_message(const records::AuditProject& project) {
    if (project.status == records::ProjectStatus::reopened && !project.finalised_snapshots.empty()) {
        return "Revision " + std::to_string(project.revision) +
               " is reopened and not yet finalised. Finalise it before exporting its working paper.";
    }
    return std::string(REQUIRES_FINALISED_MESSAGE);
}

// Steps 1 to 5 of the export, and the packet read: everything that needs no path. Runs before the
// dialog, so that only a workbook and packet that can be saved ever reach it.
std::expected<std::optional<platform::JsonValue>, CommandError> check_before_choosing(
    const records::AuditProject& project, std::span<const std::uint8_t> bytes, std::string_view actor,
    const std::optional<std::vector<std::uint8_t>>& packet_bytes) {
    if (auto checked = check_received_project(project); !checked) return std::unexpected(std::move(checked.error()));
    if (!is_finalised(project))
        return std::unexpected(
            CommandError::from_formatted(REQUIRES_FINALISED_CODE, requires_finalised_message(project)));
    if (platform::trim_white_space(actor).empty()) {
        return std::unexpected(
            CommandError::make("AUDIT_EXPORT_ACTOR_REQUIRED", "A nonblank export actor is required."));
    }
    if (auto verified = paper::check_working_paper(project, bytes); !verified)
        return std::unexpected(
            CommandError::from_formatted(verified.error().code, std::move(verified.error().message)));
    if (!packet_bytes) return std::nullopt;
    auto packet = read_export_json_packet(*packet_bytes);
    if (!packet) return std::unexpected(std::move(packet.error()));
    return std::optional<platform::JsonValue>(std::move(*packet));
}

CommandError new_file_error(const store::NewFileError& error) {
    switch (error.kind) {
        case store::NewFileError::Kind::already_exists:
            return CommandError::make(
                "AUDIT_EXPORT_DESTINATION_EXISTS",
                "Quarrow exports create new files only; choose a destination that does not already exist.");
        case store::NewFileError::Kind::create_failed:
            return CommandError::from_formatted("AUDIT_EXPORT_WRITE_FAILED",
                                                "Cannot create the Quarrow export: " + error.message());
        case store::NewFileError::Kind::write_failed:
            break;
    }
    return CommandError::from_formatted("AUDIT_EXPORT_WRITE_FAILED",
                                        "Cannot write the Quarrow export safely: " + error.message());
}

// The files this call made, taken back when a later step fails: none of them may stay without
// its history event, and a retry to the same name must find the place free.
class CreatedFiles {
public:
    explicit CreatedFiles(DocumentStoreService& documents) : documents_(documents) {}
    CreatedFiles(const CreatedFiles&) = delete;
    CreatedFiles& operator=(const CreatedFiles&) = delete;
    ~CreatedFiles() {
        for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) (void)documents_.remove_new_file(*it);
    }
    void add(std::filesystem::path path) { paths_.push_back(std::move(path)); }
    // A file already taken back by the caller.
    void forget(const std::filesystem::path& path) { std::erase(paths_, path); }
    void keep() { paths_.clear(); }

private:
    DocumentStoreService& documents_;
    std::vector<std::filesystem::path> paths_;
};

// Steps 6 to 12, the checks that need the path first: the destination, the packet's place beside
// it and the names the history records are all settled before the first byte is written.
std::expected<records::ProjectCommandResult, CommandError> export_to_checked_choice(
    DocumentStoreService& documents, records::AuditProject project, std::span<const std::uint8_t> bytes,
    std::string_view actor, std::string_view path, platform::Timestamp now,
    const std::optional<platform::JsonValue>& packet) {
    auto resolved = check_export_destination(path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    const std::filesystem::path packet_path = export_packet_path(*resolved);
    if (packet) {
        if (auto free = check_export_sibling(packet_path); !free) return std::unexpected(std::move(free.error()));
    }
    const std::string file_name = resolved->filename().string();
    if (file_name.empty() || !platform::is_valid_utf8(file_name)) {
        return std::unexpected(
            CommandError::make("AUDIT_EXPORT_FILE_NAME_INVALID", "The written export has no valid local filename."));
    }
    if (auto names = check_export_history_names(actor, file_name); !names)
        return std::unexpected(CommandError::from_issue(std::move(names.error())));

    CreatedFiles created(documents);
    if (auto written = documents.write_new_file(*resolved, text_of(bytes)); !written)
        return std::unexpected(new_file_error(written.error()));
    created.add(*resolved);
    if (packet) {
        if (auto written = write_export_json_packet(documents, *resolved, *packet); !written)
            return std::unexpected(std::move(written.error()));
        created.add(packet_path);
    }
    const std::string digest = platform::sha256_hex(text_of(bytes));
    if (auto recorded = append_export_history(project, actor, file_name, digest, now); !recorded)
        return std::unexpected(CommandError::from_issue(std::move(recorded.error())));
    created.keep();
    return project::validated_project_response(std::move(project));
}

}  // namespace

std::expected<platform::JsonValue, CommandError> read_export_json_packet(std::span<const std::uint8_t> bytes) {
    return read_packet(bytes, "AUDIT_EXPORT_JSON_INVALID", "AUDIT_EXPORT_JSON_SCHEMA_INVALID");
}

std::filesystem::path export_packet_path(const std::filesystem::path& workbook_path) {
    std::filesystem::path packet = workbook_path;
    packet.replace_extension("json");
    return packet;
}

std::expected<void, CommandError> write_export_json_packet(DocumentStoreService& documents,
                                                           const std::filesystem::path& workbook_path,
                                                           const platform::JsonValue& packet) {
    const std::filesystem::path target = export_packet_path(workbook_path);
    auto written = documents.write_new_file(target, store::stored_form(packet));
    if (written) return {};
    // Something took the name since the look-up: it is named as the look-up would have named it.
    if (written.error().kind == store::NewFileError::Kind::already_exists) {
        auto free = check_export_sibling(target);
        return std::unexpected(free ? new_file_error(written.error()) : std::move(free.error()));
    }
    return std::unexpected(CommandError::from_formatted(
        "AUDIT_EXPORT_JSON_WRITE_FAILED",
        "The JSON packet beside the workbook could not be written: " + written.error().message()));
}

std::expected<void, records::ValidationIssue> check_export_history_names(std::string_view actor,
                                                                         std::string_view file_name) {
    if (platform::trim_white_space(actor).empty()) {
        return std::unexpected(records::ValidationIssue::make("AUDIT_REQUIRED_VALUE_MISSING",
                                                              "A nonblank export actor is required.", std::nullopt));
    }
    const std::string_view name = platform::trim_white_space(file_name);
    if (name.empty()) {
        return std::unexpected(records::ValidationIssue::make("AUDIT_REQUIRED_VALUE_MISSING",
                                                              "A nonblank export filename is required.", std::nullopt));
    }
    if (name.find_first_of("/\\") != std::string_view::npos) {
        return std::unexpected(records::ValidationIssue::make(
            "AUDIT_EXPORT_FILENAME_INVALID",
            "Export history records a filename only, never a confidential absolute path.", "history"));
    }
    return {};
}

std::expected<void, records::ValidationIssue> append_export_history(records::AuditProject& project,
                                                                    std::string_view actor, std::string_view file_name,
                                                                    std::string_view digest, platform::Timestamp at) {
    if (!is_finalised(project)) {
        return std::unexpected(records::ValidationIssue::with_message(std::string(REQUIRES_FINALISED_CODE),
                                                                      requires_finalised_message(project), "status"));
    }
    if (auto names = check_export_history_names(actor, file_name); !names) return names;
    const bool lowercase_hex =
        digest.size() == 64 && digest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    if (!lowercase_hex) {
        return std::unexpected(records::ValidationIssue::make(
            "AUDIT_EXPORT_FINGERPRINT_INVALID",
            "Export history requires the lowercase SHA-256 fingerprint of the written workbook.", "history"));
    }
    const std::string_view name = platform::trim_white_space(file_name);
    const std::string note =
        "Finalised working paper '" + std::string(name) + "' generated with SHA-256 " + std::string(digest) + ".";
    return project::append_history_event(project, records::ProjectHistoryKind::export_generated,
                                         platform::trim_white_space(actor), at, note, std::nullopt,
                                         project.finalised_snapshots.back().sample_run.run_id);
}

std::expected<records::ProjectCommandResult, CommandError> export_selection_workbook_to_path(
    DocumentStoreService& documents, records::AuditProject project, std::span<const std::uint8_t> bytes,
    std::string_view actor, std::string_view path, platform::Timestamp now,
    const std::optional<std::vector<std::uint8_t>>& packet_bytes) {
    auto packet = check_before_choosing(project, bytes, actor, packet_bytes);
    if (!packet) return std::unexpected(std::move(packet.error()));
    return export_to_checked_choice(documents, std::move(project), bytes, actor, path, now, *packet);
}

void export_audit_selection_workbook_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::export_audit_selection_workbook::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto& a = *arguments;
    const auto outcome = [&]() -> std::expected<std::optional<ExportReply>, CommandError> {
        auto packet = check_before_choosing(a.project, a.bytes, a.actor, a.json_bytes);
        if (!packet) return std::unexpected(std::move(packet.error()));
        // The packet's bytes are read: only its value is kept while the dialog waits.
        a.json_bytes.reset();
        auto chosen =
            ask_for_file(services.dialogs, export_dialog(dialog_start_folder(services.environment), a.suggested_name));
        if (!chosen) return std::unexpected(std::move(chosen.error()));
        if (!*chosen) return std::nullopt;
        const platform::Timestamp now = services.clock.now();
        const std::string path = (*chosen)->string();
        auto result =
            export_to_checked_choice(services.documents, std::move(a.project), a.bytes, a.actor, path, now, *packet);
        if (!result) return std::unexpected(std::move(result.error()));
        return ExportReply{path_display_text(**chosen), std::move(*result)};
    }();
    answer_optional_outcome(request.reply, outcome,
                            [](const ExportReply& reply, std::string& out) { reply.write_json_compact(out); });
}

// The figures the paper and the packet lay out, derived below from the project's latest finalisation.
void derive_working_paper_figures_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::derive_working_paper_figures::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome =
        run_blocking_worker(services.runtime, worker_failures::paper_figures,
                            [&]() -> std::expected<records::WorkingPaperFigures, CommandError> {
                                auto figures = paper::working_paper_figures(arguments->project);
                                if (!figures)
                                    return std::unexpected(CommandError::from_issue(std::move(figures.error())));
                                return std::move(*figures);
                            });
    answer_outcome(request.reply, outcome,
                   [](const records::WorkingPaperFigures& reply, std::string& out) { reply.write_json_compact(out); });
}

// ---- The sample in the client's folder, and the GL template -----------------------------------

namespace {

namespace fs = std::filesystem;
using platform::JsonValue;

constexpr std::string_view SAMPLE_WRITE_FAILED = "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED";
constexpr std::string_view SAMPLE_WORKBOOK_WRITE_FAILED = "AUDIT_ZELVIK_SAMPLE_WORKBOOK_WRITE_FAILED";
constexpr std::string_view SAMPLE_IDENTITY_MISSING = "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING";
constexpr std::string_view SAMPLE_DESTINATION = "revenue";

bool starts_with_pk(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K';
}

CommandError identity_missing() {
    return CommandError::make(SAMPLE_IDENTITY_MISSING,
                              "This sample has no client and year end, so it cannot go into a Zelvik folder.");
}

// The trimmed text of a member that is a text; nothing when the member is missing or not a text.
std::optional<std::string> text_member(const JsonValue* object, std::string_view key) {
    const JsonValue* member = object == nullptr ? nullptr : object->find(key);
    if (member == nullptr || member->kind() != JsonValue::Kind::String) return std::nullopt;
    return std::string(platform::trim_white_space(member->as_string()));
}

// Who and which year the sample belongs to, as the first side's workbook names them.
struct SampleIdentity {
    std::string client;
    std::string year_end;
};

std::expected<SampleIdentity, CommandError> sample_identity(const JsonValue& packet) {
    const JsonValue* sides = packet.find("sides");
    if (sides == nullptr || sides->kind() != JsonValue::Kind::Array || sides->as_array().empty()) {
        return std::unexpected(identity_missing());
    }
    const JsonValue* workbook = sides->as_array().front().find("workbook");
    if (workbook == nullptr) return std::unexpected(identity_missing());
    const JsonValue* project = workbook->find("project");
    std::optional<std::string> client = text_member(project, "entityName");
    if (!client) client = text_member(workbook, "entityName");
    const std::optional<std::string> year_end =
        text_member(project != nullptr ? project : workbook, "financialYearEnd");
    if (!client || client->empty() || !year_end || year_end->empty()) return std::unexpected(identity_missing());
    // The year end becomes part of a folder name: only a date keeps that name one plain part.
    if (!platform::parse_iso_date(*year_end)) {
        return std::unexpected(
            CommandError::make(SAMPLE_IDENTITY_MISSING,
                               "This sample's year end is not written YYYY-MM-DD, so it cannot go into a Zelvik "
                               "folder."));
    }
    return SampleIdentity{std::move(*client), std::move(*year_end)};
}

// The client's folder, which must be one folder directly under the papers root's "engagements",
// whatever the packet's texts hold.
std::expected<fs::path, CommandError> sample_folder(const fs::path& root, const SampleIdentity& identity) {
    fs::path folder = store::client_folder(root, identity.client, identity.year_end);
    const std::string name = folder.filename().string();
    const bool one_part = !name.empty() && name != "." && name != ".." &&
                          name.find_first_of(std::string_view("/\0", 2)) == std::string::npos &&
                          folder.parent_path() == root / "engagements";
    if (!one_part) return std::unexpected(identity_missing());
    return folder;
}

std::expected<void, CommandError> check_sample_workbook(const std::vector<std::uint8_t>& xlsx) {
    if (xlsx.empty())
        return std::unexpected(CommandError::make(SAMPLE_WORKBOOK_WRITE_FAILED, "The sample Excel workbook is empty."));
    if (!starts_with_pk(xlsx)) {
        return std::unexpected(
            CommandError::make(SAMPLE_WORKBOOK_WRITE_FAILED, "The sample Excel workbook is not a workbook."));
    }
    return {};
}

// The packet read and checked: the parsed value, whose stored form is what goes to disk.
std::expected<JsonValue, CommandError> read_sample_packet(const std::vector<std::uint8_t>& json_bytes) {
    return read_packet(json_bytes, SAMPLE_WRITE_FAILED, SAMPLE_WRITE_FAILED);
}

std::expected<void, CommandError> check_destination(std::string_view destination) {
    const std::string_view trimmed = platform::trim_white_space(destination);
    if (trimmed.empty()) {
        return std::unexpected(
            CommandError::make(SAMPLE_WRITE_FAILED, "Choose which working paper this sample is for."));
    }
    if (trimmed != SAMPLE_DESTINATION) {
        return std::unexpected(CommandError::from_formatted(
            SAMPLE_WRITE_FAILED,
            "That sample cannot go to " + std::string(destination) + " yet. Choose the Revenue working paper."));
    }
    return {};
}

// A text member that is not blank, as it stands.
std::optional<std::string> nonblank_member(const JsonValue* object, std::string_view key) {
    const JsonValue* member = object == nullptr ? nullptr : object->find(key);
    if (member == nullptr || member->kind() != JsonValue::Kind::String) return std::nullopt;
    if (platform::trim_white_space(member->as_string()).empty()) return std::nullopt;
    return member->as_string();
}

// Everything the folder held at the pair's two names, read before anything replaces them.
struct HeldSample {
    std::optional<std::string> packet;
    std::optional<std::string> workbook;
};

std::expected<HeldSample, CommandError> read_held_sample(DocumentStoreService& documents, const fs::path& folder) {
    HeldSample held;
    for (auto [name, bytes, code] :
         {std::tuple{SAMPLE_PACKET_FILE_NAME, &held.packet, SAMPLE_WRITE_FAILED},
          std::tuple{SAMPLE_WORKBOOK_FILE_NAME, &held.workbook, SAMPLE_WORKBOOK_WRITE_FAILED}}) {
        const fs::path path = folder / name;
        auto there = documents.present_not_folder(path);
        if (!there) {
            return std::unexpected(CommandError::from_formatted(
                code, "The sample already in the client's folder could not be kept, so nothing was replaced: '" +
                          std::string(name) + "' could not be looked at: " + there.error()));
        }
        if (!*there) continue;
        auto read = documents.read_file(path);
        if (!read) {
            return std::unexpected(CommandError::from_formatted(
                code, "The sample already in the client's folder could not be kept, so nothing was replaced: " +
                          read.error()));
        }
        *bytes = std::move(*read);
    }
    return held;
}

// "audit-sample.v1.kept.json", then "audit-sample.v1.kept.1.json" and on: the file's own extension
// last, so that a kept workbook still opens as one.
fs::path kept_sample_path(const fs::path& folder, std::string_view extension, unsigned number) {
    std::string name = "audit-sample.v1.kept";
    if (number > 0) name += "." + std::to_string(number);
    return folder / (name + std::string(extension));
}

constexpr unsigned KEPT_NAMES = 10000;

// Keeps the held pair whole under the first number free for both of its files, each written as a
// new file (never over anything); the kept paths, which `created` takes back if the save fails.
std::expected<ReplacedSample, CommandError> keep_held_sample(DocumentStoreService& documents, const fs::path& folder,
                                                             const HeldSample& held, CreatedFiles& created) {
    const auto keep_failed = [](const std::string& text) {
        return CommandError::from_formatted(
            SAMPLE_WRITE_FAILED,
            "The sample already in the client's folder could not be kept, so nothing was replaced: " + text);
    };
    for (unsigned number = 0; number < KEPT_NAMES; ++number) {
        ReplacedSample kept;
        bool taken = false;
        for (auto [bytes, extension, path] : {std::tuple{&held.packet, ".json", &kept.kept_path},
                                              std::tuple{&held.workbook, ".xlsx", &kept.kept_workbook_path}}) {
            if (!*bytes || taken) continue;
            const fs::path target = kept_sample_path(folder, extension, number);
            auto written = documents.write_new_file(target, **bytes);
            if (!written && written.error().kind == store::NewFileError::Kind::already_exists) {
                taken = true;
                continue;
            }
            if (!written) return std::unexpected(keep_failed(written.error().message()));
            created.add(target);
            *path = path_display_text(target);
        }
        if (!taken) return kept;
        // One of the two names was taken: the pair goes under the next number together.
        if (kept.kept_path) {
            const fs::path made = kept_sample_path(folder, ".json", number);
            if (auto removed = documents.remove_new_file(made); !removed)
                return std::unexpected(keep_failed(removed.error()));
            created.forget(made);
        }
    }
    return std::unexpected(keep_failed("every kept name is taken"));
}

// Whether the folder already holds, file by file, exactly the bytes being sent: only then is
// nothing kept. A changed workbook (an auditor's notes) or another packet of the same run is kept
// like any other sample.
bool holds_what_is_sent(const HeldSample& held, std::string_view packet, std::string_view workbook) {
    return (!held.packet || *held.packet == packet) && (!held.workbook || *held.workbook == workbook);
}

// The runs a packet's sides state, as their working papers' memos state them: each side's run id
// and its finalised snapshot's fingerprint. Nothing when a side names either not as a text.
std::optional<std::vector<paper::StatedRun>> packet_side_runs(const JsonValue& packet) {
    const JsonValue* sides = packet.find("sides");
    if (sides == nullptr || sides->kind() != JsonValue::Kind::Array || sides->as_array().empty()) return std::nullopt;
    std::vector<paper::StatedRun> runs;
    for (const JsonValue& side : sides->as_array()) {
        const JsonValue* workbook = side.find("workbook");
        const JsonValue* memo = workbook == nullptr ? nullptr : workbook->find("selectionMemo");
        const JsonValue* run_id = memo == nullptr ? nullptr : memo->find("runId");
        const JsonValue* fingerprint = memo == nullptr ? nullptr : memo->find("finalisedSnapshotFingerprint");
        if (run_id == nullptr || run_id->kind() != JsonValue::Kind::String || fingerprint == nullptr ||
            fingerprint->kind() != JsonValue::Kind::String)
            return std::nullopt;
        runs.push_back({std::string(run_id->as_string()), std::string(fingerprint->as_string())});
    }
    return runs;
}

// The run the workbook beside a packet states when it is not the packet's run (a send cut short
// between its renames leaves the new run's workbook beside the earlier run's packet); nothing when
// both state the same runs, or either states none that can be read, which proves no mismatch.
std::optional<std::string> workbook_of_another_run(const std::optional<JsonValue>& packet, std::string_view workbook) {
    if (!packet) return std::nullopt;
    std::optional<std::vector<paper::StatedRun>> packet_runs = packet_side_runs(*packet);
    if (!packet_runs) return std::nullopt;
    std::optional<paper::StatedRuns> stated = paper::working_paper_runs(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(workbook.data()), workbook.size()));
    if (!stated) return std::nullopt;
    std::vector<paper::StatedRun> workbook_runs = stated->runs;
    std::sort(packet_runs->begin(), packet_runs->end());
    std::sort(workbook_runs.begin(), workbook_runs.end());
    if (*packet_runs == workbook_runs) return std::nullopt;
    return stated->pair_id ? std::move(*stated->pair_id) : std::move(stated->runs.front().run_id);
}

// What the folder held, kept aside unless it is byte for byte what is being sent; nothing to
// report when the folder held nothing or those very bytes. A packet and a workbook of two runs are
// no one sample: each is kept unless it is itself the file being sent, and the reply names the
// workbook's own run.
std::expected<std::optional<ReplacedSample>, CommandError> keep_what_is_replaced(
    DocumentStoreService& documents, const fs::path& folder, const HeldSample& held, std::string_view packet,
    std::string_view workbook, CreatedFiles& created) {
    if (!held.packet && !held.workbook) return std::nullopt;
    if (holds_what_is_sent(held, packet, workbook)) return std::nullopt;
    SamplePacketRun held_run;
    std::optional<JsonValue> held_packet;
    if (held.packet) {
        if (auto parsed = platform::parse_json(*held.packet)) {
            held_run = sample_packet_run(*parsed);
            held_packet = std::move(*parsed);
        }
    }
    std::optional<std::string> workbook_run =
        held.workbook ? workbook_of_another_run(held_packet, *held.workbook) : std::nullopt;
    HeldSample kept_files;
    if (!workbook_run) {
        kept_files = held;
    } else {
        if (held.packet != packet) kept_files.packet = held.packet;
        if (held.workbook != workbook) kept_files.workbook = held.workbook;
    }
    auto kept = keep_held_sample(documents, folder, kept_files, created);
    if (!kept) return std::unexpected(std::move(kept.error()));
    if (kept_files.packet) {
        kept->section = std::move(held_run.section);
        kept->run = std::move(held_run.run);
    }
    if (kept_files.workbook) kept->workbook_run = std::move(workbook_run);
    return std::optional<ReplacedSample>(std::move(*kept));
}

// Where the earlier pair stands when a failed replacement could not put it back at its names.
std::string kept_whole_at(const std::optional<ReplacedSample>& kept) {
    if (!kept) return {};
    std::string where;
    for (const auto* path : {&kept->kept_path, &kept->kept_workbook_path}) {
        if (!*path) continue;
        where += where.empty() ? " The sample that was there is kept whole at " : " and ";
        where += **path;
    }
    return where.empty() ? where : where + ".";
}

// Both files replace the earlier pair together, the workbook renamed first, while `hold` holds the
// folder's lock from before the earlier pair was read: a failure before the renames leaves the
// earlier pair as it was, one between them puts it back, and no temporary file stays behind.
std::expected<store::Landed, store::ReplacedFilesError> write_sample_pair(
    DocumentStoreService& documents, const store::FolderLockHold& hold, const fs::path& folder, const HeldSample& held,
    std::string_view packet, std::string_view workbook) {
    const auto prior = [](const std::optional<std::string>& bytes) {
        return bytes ? std::optional<std::string_view>(*bytes) : std::nullopt;
    };
    const std::array<store::ReplacedFile, 2> files{
        store::ReplacedFile{(folder / SAMPLE_WORKBOOK_FILE_NAME).string(),
                            (folder / SAMPLE_WORKBOOK_TEMP_NAME).string(), workbook, prior(held.workbook)},
        store::ReplacedFile{(folder / SAMPLE_PACKET_FILE_NAME).string(), (folder / SAMPLE_PACKET_TEMP_NAME).string(),
                            packet, prior(held.packet)},
    };
    return documents.replace_files_together(hold, folder, files);
}

// Under one hold of the folder's lock: what the folder holds is read, kept aside and replaced, so
// that a second send to the same folder finds this one's pair whole, and keeps it in turn.
std::expected<SampleSaveReply, CommandError> send_sample_pair(DocumentStoreService& documents, const fs::path& folder,
                                                              const JsonValue& packet,
                                                              const std::vector<std::uint8_t>& xlsx) {
    auto hold = documents.hold_folder(folder);
    if (!hold) return std::unexpected(CommandError::from_formatted(SAMPLE_WRITE_FAILED, std::move(hold.error())));
    const std::string packet_text = store::stored_form(packet);
    auto held = read_held_sample(documents, folder);
    if (!held) return std::unexpected(std::move(held.error()));
    // A kept copy stays only beside the new pair: a failed save leaves the folder as it was.
    CreatedFiles created(documents);
    auto replaced = keep_what_is_replaced(documents, folder, *held, packet_text, text_of(xlsx), created);
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    auto written = write_sample_pair(documents, *hold, folder, *held, packet_text, text_of(xlsx));
    if (!written) {
        store::ReplacedFilesError& error = written.error();
        // The earlier pair could not be put back: its kept copies are now its only whole copy.
        if (error.left_mixed) created.keep();
        const bool workbook_failed = error.file == std::size_t{0};
        std::string message = std::move(error.text);
        if (const std::string kept = error.left_mixed ? kept_whole_at(*replaced) : ""; !kept.empty())
            message += "." + kept;
        return std::unexpected(CommandError::from_formatted(
            workbook_failed ? SAMPLE_WORKBOOK_WRITE_FAILED : SAMPLE_WRITE_FAILED, std::move(message)));
    }
    created.keep();
    SamplePacketRun sent = sample_packet_run(packet);
    return SampleSaveReply{path_display_text(folder / SAMPLE_PACKET_FILE_NAME), std::move(sent.section),
                           std::move(sent.run), std::move(*replaced), std::move(written->not_confirmed_on_disk)};
}

std::expected<SampleSaveReply, CommandError> save_sample(CommandServices& services,
                                                         const std::vector<std::uint8_t>& json_bytes,
                                                         std::string_view destination,
                                                         const std::vector<std::uint8_t>& xlsx_bytes) {
    const auto documents = documents_folder(services.environment);
    if (!documents) {
        return std::unexpected(
            CommandError::make("AUDIT_ZELVIK_FOLDER_UNAVAILABLE", "The Zelvik folder could not be found."));
    }
    const store::EnvironmentLookup lookup = [&services](std::string_view name) {
        return services.environment.variable(name);
    };
    const fs::path root = store::papers_root(lookup, *documents);
    if (auto ok = check_destination(destination); !ok) return std::unexpected(std::move(ok.error()));
    auto packet = read_sample_packet(json_bytes);
    if (!packet) return std::unexpected(std::move(packet.error()));
    auto identity = sample_identity(*packet);
    if (!identity) return std::unexpected(std::move(identity.error()));
    auto folder = sample_folder(root, *identity);
    if (!folder) return std::unexpected(std::move(folder.error()));
    if (auto ok = check_sample_workbook(xlsx_bytes); !ok) return std::unexpected(std::move(ok.error()));
    if (auto made = services.documents.create_folders(*folder); !made) {
        return std::unexpected(
            CommandError::from_formatted(SAMPLE_WRITE_FAILED, "Cannot create the engagement folder: " + made.error()));
    }
    return send_sample_pair(services.documents, *folder, *packet, xlsx_bytes);
}

// A name ending ".xlsx" in any case of its ASCII letters.
bool names_an_xlsx_file(const fs::path& path) {
    const std::string name = path.filename().string();
    constexpr std::string_view EXTENSION = ".xlsx";
    if (name.size() < EXTENSION.size()) return false;
    for (std::size_t i = 0; i < EXTENSION.size(); ++i) {
        char c = name[name.size() - EXTENSION.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != EXTENSION[i]) return false;
    }
    return true;
}

std::expected<std::optional<TemplateSaveReply>, CommandError> save_template(CommandServices& services,
                                                                            const std::vector<std::uint8_t>& bytes) {
    if (!starts_with_pk(bytes)) {
        return std::unexpected(
            CommandError::make("AUDIT_TEMPLATE_BYTES_INVALID", "The template bytes are not a workbook."));
    }
    auto chosen = ask_for_file(services.dialogs, gl_template_dialog(dialog_start_folder(services.environment)));
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    if (!*chosen) return std::nullopt;
    const fs::path& path = **chosen;
    // Whatever else the dialog lets through, the template never replaces a file of another kind
    // (an engagement's JSON, say).
    if (!names_an_xlsx_file(path)) {
        return std::unexpected(
            CommandError::make("AUDIT_TEMPLATE_PATH_INVALID", "Save the template under a name ending .xlsx."));
    }
    auto written = services.documents.replace_file(path, text_of(bytes));
    if (!written) {
        return std::unexpected(CommandError::from_formatted("AUDIT_TEMPLATE_WRITE_FAILED", std::move(written.error())));
    }
    return TemplateSaveReply{path_display_text(path), std::move(written->not_confirmed_on_disk)};
}

}  // namespace

SamplePacketRun sample_packet_run(const JsonValue& packet) {
    SamplePacketRun run;
    const JsonValue* sides = packet.find("sides");
    if (sides == nullptr || sides->kind() != JsonValue::Kind::Array || sides->as_array().empty()) return run;
    const JsonValue* first = sides->as_array().front().find("workbook");
    run.section = nonblank_member(first == nullptr ? nullptr : first->find("project"), "accountOrCycle");
    run.run = nonblank_member(&packet, "pairId");
    if (!run.run) run.run = nonblank_member(first == nullptr ? nullptr : first->find("selectionMemo"), "runId");
    return run;
}

void save_audit_sample_to_zelvik_folder_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::save_audit_sample_to_zelvik_folder::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const auto outcome = save_sample(services, arguments->json_bytes, arguments->destination, arguments->xlsx_bytes);
    answer_outcome(request.reply, outcome,
                   [](const SampleSaveReply& reply, std::string& out) { reply.write_json_compact(out); });
}

void save_gl_template_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::save_gl_template::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const auto outcome = save_template(services, arguments->bytes);
    answer_optional_outcome(request.reply, outcome,
                            [](const TemplateSaveReply& reply, std::string& out) { reply.write_json_compact(out); });
}

}  // namespace quarrow::commands
