#pragma once
// Saving the files the page builds from a finalised project.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "commands/document_store_service.h"
#include "platform/json/json_value.h"
#include "platform/timestamp.h"
#include "records/project_records.h"
#include "records/record_forms.h"
#include "records/validation_issue.h"

namespace quarrow::commands {

// --- The selection working paper ---------------------------------------------------------------
// Saved as a new file only after its read-back proves the project's latest finalised run, the
// sample packet beside it, and the export recorded in the project's history with the digest of the
// written bytes.

// The export's reply: where the working paper went and the project with its export event.
struct ExportReply {
    std::string path;
    records::ProjectCommandResult workspace;

    bool operator==(const ExportReply&) const = default;
    static constexpr std::string_view json_name = "ExportReply";
    template <class = void>
    static auto json_fields() {
        using R = ExportReply;
        return records::fields(records::field<&R::path>("path"), records::field<&R::workspace>("workspace"));
    }
    QUARROW_RECORD_COMPACT_WRITER(ExportReply)
};

// The packet's bytes read as JSON of the sample packet's schema.
std::expected<platform::JsonValue, CommandError> read_export_json_packet(std::span<const std::uint8_t> bytes);

// The packet's path beside the workbook: the workbook's with the extension "json".
std::filesystem::path export_packet_path(const std::filesystem::path& workbook_path);

// Writes the packet's stored form as a new file beside the workbook.
std::expected<void, CommandError> write_export_json_packet(DocumentStoreService& documents,
                                                           const std::filesystem::path& workbook_path,
                                                           const platform::JsonValue& packet);

// The actor and file name the history records: both non-blank, the name a name and not a path.
std::expected<void, records::ValidationIssue> check_export_history_names(std::string_view actor,
                                                                         std::string_view file_name);

// Records the export in the project's history.
std::expected<void, records::ValidationIssue> append_export_history(records::AuditProject& project,
                                                                    std::string_view actor, std::string_view file_name,
                                                                    std::string_view digest, platform::Timestamp at);

// Everything after the dialog: every check, the files, the history event and the checked project.
// `packet_bytes` none: no packet is written.
std::expected<records::ProjectCommandResult, CommandError> export_selection_workbook_to_path(
    DocumentStoreService& documents, records::AuditProject project, std::span<const std::uint8_t> bytes,
    std::string_view actor, std::string_view path, platform::Timestamp now,
    const std::optional<std::vector<std::uint8_t>>& packet_bytes);

// ---- The sample in the client's folder, and the GL template -----------------------------------

// Where the sample packet went.
struct SampleSaveReply {
    std::string path;  // the packet's path as text

    bool operator==(const SampleSaveReply&) const = default;
    static constexpr std::string_view json_name = "SampleSaveReply";
    template <class = void>
    static auto json_fields() {
        using R = SampleSaveReply;
        return records::fields(records::field<&R::path>("path"));
    }
    QUARROW_RECORD_COMPACT_WRITER(SampleSaveReply)
};

// The names the revenue working paper looks for in the client's folder, and the temporary files
// they are written through.
inline constexpr std::string_view SAMPLE_PACKET_FILE_NAME = "audit-sample.v1.json";
inline constexpr std::string_view SAMPLE_WORKBOOK_FILE_NAME = "audit-sample.v1.xlsx";
inline constexpr std::string_view SAMPLE_PACKET_TEMP_NAME = "audit-sample.v1.tmp";
inline constexpr std::string_view SAMPLE_WORKBOOK_TEMP_NAME = "audit-sample.v1.xlsx.tmp";

}  // namespace quarrow::commands
