#include "commands/export_commands.h"

#include <utility>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/export_workbook_check.h"
#include "commands/local_paths.h"
#include "commands/project_command_steps.h"
#include "platform/hashing.h"
#include "platform/json/json_text.h"
#include "platform/unicode.h"
#include "project/project_command_result.h"
#include "project/project_history.h"
#include "store/atomic_write.h"

namespace quarrow::commands {

// --- The selection working paper ---------------------------------------------------------------

namespace {

constexpr std::string_view REQUIRES_FINALISED_CODE = "AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION";
constexpr std::string_view REQUIRES_FINALISED_MESSAGE = "Finalise a selection before exporting its working paper.";
constexpr std::string_view PACKET_SCHEMA = "zelvik.auditSample.v1";

std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_finalised(const records::AuditProject& project) {
    return project.status == records::ProjectStatus::finalised && !project.finalised_snapshots.empty();
}

// Steps 1 to 5 of the export, and the packet read: everything that needs no path. Runs before the
// dialog, so that only a workbook and packet that can be saved ever reach it.
std::expected<std::optional<platform::JsonValue>, CommandError> check_before_choosing(
    const records::AuditProject& project, std::span<const std::uint8_t> bytes, std::string_view actor,
    const std::optional<std::vector<std::uint8_t>>& packet_bytes) {
    if (auto checked = check_received_project(project); !checked) return std::unexpected(std::move(checked.error()));
    if (!is_finalised(project))
        return std::unexpected(CommandError::make(REQUIRES_FINALISED_CODE, REQUIRES_FINALISED_MESSAGE));
    if (platform::trim_white_space(actor).empty()) {
        return std::unexpected(
            CommandError::make("AUDIT_EXPORT_ACTOR_REQUIRED", "A nonblank export actor is required."));
    }
    auto evidence = build_export_evidence(project);
    if (!evidence) return std::unexpected(std::move(evidence.error()));
    if (auto verified = verify_export_workbook(bytes, *evidence); !verified)
        return std::unexpected(std::move(verified.error()));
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
    const std::string_view text = text_of(bytes);
    auto parsed = platform::parse_json(text);
    if (!parsed) {
        platform::JsonError error = std::move(parsed.error());
        if (error.positioned && error.line == 0) error.locate(text);
        return std::unexpected(CommandError::from_formatted(
            "AUDIT_EXPORT_JSON_INVALID", "The sample JSON packet could not be read: " + error.message()));
    }
    const platform::JsonValue* schema = parsed->find("schema");
    if (schema == nullptr || schema->kind() != platform::JsonValue::Kind::String ||
        schema->as_string() != PACKET_SCHEMA) {
        return std::unexpected(CommandError::make("AUDIT_EXPORT_JSON_SCHEMA_INVALID",
                                                  "The sample JSON packet must use schema zelvik.auditSample.v1."));
    }
    return std::move(*parsed);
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
        return std::unexpected(
            records::ValidationIssue::make(REQUIRES_FINALISED_CODE, REQUIRES_FINALISED_MESSAGE, "status"));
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
    answer_optional_outcome(request.reply, outcome, [](const ExportReply& reply, std::string& out) {
        records::write_json_compact(reply, out);
    });
}

}  // namespace quarrow::commands
