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

// The pair that stood in the client's folder for another section or run, and where it is kept.
struct ReplacedSample {
    std::optional<std::string> section;  // as its packet names them, when it can be read
    std::optional<std::string> run;
    std::optional<std::string> kept_path;           // the kept packet, when there was one
    std::optional<std::string> kept_workbook_path;  // the kept workbook, when there was one
    // The run the workbook beside the packet states, when that is not the packet's run: the two
    // stood together only because a send was cut short between its two renames, and are no sample.
    std::optional<std::string> workbook_run = std::nullopt;

    bool operator==(const ReplacedSample&) const = default;
    static constexpr std::string_view json_name = "ReplacedSample";
    template <class = void>
    static auto json_fields() {
        using R = ReplacedSample;
        return records::fields(records::field<&R::section>("section"), records::field<&R::run>("run"),
                               records::field<&R::kept_path>("keptPath"),
                               records::field<&R::kept_workbook_path>("keptWorkbookPath"),
                               records::field<&R::workbook_run>("workbookRun"));
    }
    QUARROW_RECORD_COMPACT_WRITER(ReplacedSample)
};

// Where the sample packet went, which section and run it carries, and what it replaced: nothing
// when the folder held no sample or, file by file, the very bytes sent. `notConfirmedOnDisk` holds
// the system's text when both files are in place but the folder could not be flushed after them.
struct SampleSaveReply {
    std::string path;  // the packet's path as text
    std::optional<std::string> section;
    std::optional<std::string> run;
    std::optional<ReplacedSample> replaced;
    std::optional<std::string> not_confirmed_on_disk = std::nullopt;

    bool operator==(const SampleSaveReply&) const = default;
    static constexpr std::string_view json_name = "SampleSaveReply";
    template <class = void>
    static auto json_fields() {
        using R = SampleSaveReply;
        return records::fields(records::field<&R::path>("path"), records::field<&R::section>("section"),
                               records::field<&R::run>("run"), records::field<&R::replaced>("replaced"),
                               records::field<&R::not_confirmed_on_disk>("notConfirmedOnDisk"));
    }
    QUARROW_RECORD_COMPACT_WRITER(SampleSaveReply)
};

// Where the GL template went; `notConfirmedOnDisk` as for the sample.
struct TemplateSaveReply {
    std::string path;
    std::optional<std::string> not_confirmed_on_disk = std::nullopt;

    bool operator==(const TemplateSaveReply&) const = default;
    static constexpr std::string_view json_name = "TemplateSaveReply";
    template <class = void>
    static auto json_fields() {
        using R = TemplateSaveReply;
        return records::fields(records::field<&R::path>("path"),
                               records::field<&R::not_confirmed_on_disk>("notConfirmedOnDisk"));
    }
    QUARROW_RECORD_COMPACT_WRITER(TemplateSaveReply)
};

// What a sample packet says of its run, for the user: the section's name and the run's.
struct SamplePacketRun {
    std::optional<std::string> section;  // the first side's account or cycle
    std::optional<std::string> run;      // the pair's id, or else the first side's run
};

// The run as the packet's members give it; a member missing or not a text is left out.
SamplePacketRun sample_packet_run(const platform::JsonValue& packet);

// The names the revenue working paper looks for in the client's folder, and the temporary files
// they are written through.
inline constexpr std::string_view SAMPLE_PACKET_FILE_NAME = "audit-sample.v1.json";
inline constexpr std::string_view SAMPLE_WORKBOOK_FILE_NAME = "audit-sample.v1.xlsx";
inline constexpr std::string_view SAMPLE_PACKET_TEMP_NAME = "audit-sample.v1.tmp";
inline constexpr std::string_view SAMPLE_WORKBOOK_TEMP_NAME = "audit-sample.v1.xlsx.tmp";

}  // namespace quarrow::commands
