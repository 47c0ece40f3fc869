#include "commands/export_commands.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/local_paths.h"
#include "platform/calendar.h"
#include "platform/json/json_text.h"
#include "platform/json/json_write.h"
#include "platform/unicode.h"
#include "store/atomic_write.h"
#include "store/papers_folder.h"

namespace quarrow::commands {

// ---- The sample in the client's folder, and the GL template -----------------------------------

namespace {

namespace fs = std::filesystem;
using platform::JsonValue;

constexpr std::string_view SAMPLE_WRITE_FAILED = "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED";
constexpr std::string_view SAMPLE_WORKBOOK_WRITE_FAILED = "AUDIT_ZELVIK_SAMPLE_WORKBOOK_WRITE_FAILED";
constexpr std::string_view SAMPLE_IDENTITY_MISSING = "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING";
constexpr std::string_view SAMPLE_SCHEMA = "zelvik.auditSample.v1";
constexpr std::string_view SAMPLE_DESTINATION = "revenue";

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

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
    auto packet = platform::parse_json(as_text(json_bytes));
    if (!packet) {
        return std::unexpected(CommandError::from_formatted(
            SAMPLE_WRITE_FAILED, "The sample JSON packet could not be read: " + packet.error().message()));
    }
    const JsonValue* schema = packet->find("schema");
    if (schema == nullptr || schema->kind() != JsonValue::Kind::String || schema->as_string() != SAMPLE_SCHEMA) {
        return std::unexpected(
            CommandError::make(SAMPLE_WRITE_FAILED, "The sample JSON packet must use schema zelvik.auditSample.v1."));
    }
    return std::move(*packet);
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

// Both files replace the earlier pair together, the workbook renamed first: a failure before the
// renames leaves the earlier pair as it was, and no temporary file stays behind.
std::expected<fs::path, CommandError> write_sample_pair(DocumentStoreService& documents, const fs::path& folder,
                                                        const JsonValue& packet,
                                                        const std::vector<std::uint8_t>& xlsx) {
    const std::string packet_text = store::stored_form(packet);
    const fs::path packet_path = folder / SAMPLE_PACKET_FILE_NAME;
    const std::array<store::ReplacedFile, 2> files{
        store::ReplacedFile{(folder / SAMPLE_WORKBOOK_FILE_NAME).string(),
                            (folder / SAMPLE_WORKBOOK_TEMP_NAME).string(), as_text(xlsx)},
        store::ReplacedFile{packet_path.string(), (folder / SAMPLE_PACKET_TEMP_NAME).string(), packet_text},
    };
    auto written = documents.replace_files_together(folder, files);
    if (!written) {
        const bool workbook_failed = written.error().file == std::size_t{0};
        return std::unexpected(CommandError::from_formatted(
            workbook_failed ? SAMPLE_WORKBOOK_WRITE_FAILED : SAMPLE_WRITE_FAILED, std::move(written.error().text)));
    }
    return packet_path;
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
    auto written = write_sample_pair(services.documents, *folder, *packet, xlsx_bytes);
    if (!written) return std::unexpected(std::move(written.error()));
    return SampleSaveReply{path_display_text(*written)};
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

std::expected<std::optional<std::string>, CommandError> save_template(CommandServices& services,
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
    if (auto written = services.documents.replace_file(path, as_text(bytes)); !written) {
        return std::unexpected(CommandError::from_formatted("AUDIT_TEMPLATE_WRITE_FAILED", std::move(written.error())));
    }
    return path_display_text(path);
}

}  // namespace

void save_audit_sample_to_zelvik_folder_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::save_audit_sample_to_zelvik_folder::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const auto outcome = save_sample(services, arguments->json_bytes, arguments->destination, arguments->xlsx_bytes);
    answer_outcome(request.reply, outcome,
                   [](const SampleSaveReply& reply, std::string& out) { records::write_json_compact(reply, out); });
}

void save_gl_template_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::save_gl_template::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const auto outcome = save_template(services, arguments->bytes);
    answer_optional_outcome(request.reply, outcome,
                            [](const std::string& path, std::string& out) { platform::append_json_string(out, path); });
}

}  // namespace quarrow::commands
