#include "commands/workbook_commands.h"

#include <optional>
#include <utility>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/local_paths.h"
#include "import/account_summaries.h"
#include "import/import_fingerprints.h"
#include "import/import_run.h"
#include "import/layout_proposal.h"
#include "import/workbook.h"
#include "import/workbook_scan.h"
// The account summaries are answered as a list of records, written by the machinery.
#include "records/record_forms_machinery.h"

namespace quarrow::commands {
namespace {

template <class T>
void write_compact(const T& value, std::string& out) {
    records::write_json_compact(value, out);
}

CommandError workbook_failure(std::string_view code, const import::WorkbookError& error) {
    return CommandError::from_formatted(code, error.message());
}

// The layout proposal of one sheet, loaded on the caller's thread (a blocking worker).
std::expected<records::LayoutProposal, CommandError> propose_layout_at(const std::filesystem::path& resolved,
                                                                       const std::string& sheet_name) {
    auto sheet = import::load_worksheet(resolved.native(), sheet_name);
    if (!sheet) return std::unexpected(workbook_failure("AUDIT_WORKBOOK_LOAD_FAILED", sheet.error()));
    return import::propose_layout(*sheet);
}

}  // namespace

std::expected<records::ImportResult, CommandError> load_compare_and_run_import(const std::filesystem::path& resolved,
                                                                               const ImportFileRequest& request,
                                                                               std::string_view changed_message) {
    auto sheet = import::load_worksheet(resolved.native(), request.sheet_name);
    if (!sheet) return std::unexpected(workbook_failure("AUDIT_WORKBOOK_LOAD_FAILED", sheet.error()));
    // Byte for byte: a fingerprint in upper case is not the one the scan gave.
    if (sheet->file_fingerprint != request.expected_workbook_fingerprint)
        return std::unexpected(CommandError::make("AUDIT_WORKBOOK_CHANGED_SINCE_SCAN", changed_message));
    import::ImportInput input{std::move(*sheet),   request.header_row,   request.mapping,
                              request.conventions, request.requirements, request.decisions};
    auto result = import::run_import(std::move(input));
    if (!result) return std::unexpected(CommandError::from_formatted("AUDIT_IMPORT_FAILED", result.error().message()));
    return std::move(*result);
}

std::expected<ImportReply, CommandError> load_compare_and_import(const std::filesystem::path& resolved,
                                                                 const ImportFileRequest& request,
                                                                 std::string_view changed_message) {
    auto result = load_compare_and_run_import(resolved, request, changed_message);
    if (!result) return std::unexpected(std::move(result.error()));
    // The full fingerprint is written into a hash and cannot fail.
    std::string fingerprint = import::full_import_fingerprint(*result);
    return ImportReply{std::move(*result), std::move(fingerprint)};
}

std::expected<ScanReply, CommandError> scan_workbook_at_path(TaskRuntime& runtime,
                                                             const std::filesystem::path& resolved) {
    auto scan = run_blocking_worker(
        runtime, worker_failures::workbook_scan, [&resolved]() -> std::expected<records::WorkbookScan, CommandError> {
            auto scanned = import::scan_workbook(resolved.native());
            if (!scanned) return std::unexpected(workbook_failure("AUDIT_WORKBOOK_SCAN_FAILED", scanned.error()));
            return std::move(*scanned);
        });
    if (!scan) return std::unexpected(std::move(scan.error()));
    return ScanReply{path_display_text(resolved), std::move(*scan)};
}

std::expected<std::vector<records::AccountSummary>, CommandError> summarise_audit_import_accounts(
    const records::AuditProject& project) {
    if (!project.accepted_import) {
        return std::unexpected(CommandError::make("AUDIT_IMPORT_NOT_ACCEPTED",
                                                  "Accept an import before scoping the population to its accounts."));
    }
    return import::summarise_accounts(project.accepted_import->import_result.rows);
}

void pick_and_scan_audit_workbook_command(InvokeRequest request, CommandServices& services) {
    auto outcome = [&]() -> std::expected<std::optional<ScanReply>, CommandError> {
        auto chosen = ask_for_file(services.dialogs, source_workbook_dialog());
        if (!chosen) return std::unexpected(std::move(chosen.error()));
        if (!*chosen) return std::nullopt;
        auto resolved = check_local_workbook_path((*chosen)->native());
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        auto scanned = scan_workbook_at_path(services.runtime, *resolved);
        if (!scanned) return std::unexpected(std::move(scanned.error()));
        return std::optional<ScanReply>(std::move(*scanned));
    }();
    answer_optional_outcome(request.reply, outcome, write_compact<ScanReply>);
}

void scan_audit_workbook_path_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::scan_audit_workbook_path::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome = [&]() -> std::expected<ScanReply, CommandError> {
        auto resolved = check_local_workbook_path(arguments->path);
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        return scan_workbook_at_path(services.runtime, *resolved);
    }();
    answer_outcome(request.reply, outcome, write_compact<ScanReply>);
}

void propose_audit_layout_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::propose_audit_layout::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome = [&]() -> std::expected<records::LayoutProposal, CommandError> {
        auto resolved = check_local_workbook_path(arguments->path);
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        return run_blocking_worker(services.runtime, worker_failures::layout_proposal,
                                   [&] { return propose_layout_at(*resolved, arguments->sheet_name); });
    }();
    answer_outcome(request.reply, outcome, write_compact<records::LayoutProposal>);
}

void run_audit_import_from_file_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::run_audit_import_from_file::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome = [&]() -> std::expected<ImportReply, CommandError> {
        auto resolved = check_local_workbook_path(arguments->request.path);
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        return run_blocking_worker(services.runtime, worker_failures::workbook_import, [&] {
            return load_compare_and_import(*resolved, arguments->request, WORKBOOK_CHANGED_BEFORE_IMPORT_MESSAGE);
        });
    }();
    answer_outcome(request.reply, outcome, write_compact<ImportReply>);
}

void summarise_audit_import_accounts_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::summarise_audit_import_accounts::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    answer_outcome(request.reply, summarise_audit_import_accounts(arguments->project),
                   write_compact<std::vector<records::AccountSummary>>);
}

}  // namespace quarrow::commands
