#pragma once
// The commands that look into a general-ledger workbook and import one sheet of it: scan a
// workbook (picked or named), propose the layout of a sheet, import a sheet under a confirmed
// layout, and summarise the accounts of a project's accepted import. The work is the import
// floor's; these own the path check, the blocking worker, the errors and the replies.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "records/import_records.h"
#include "records/layout_records.h"
#include "records/population_records.h"
#include "records/project_records.h"
#include "records/record_forms.h"

namespace quarrow::commands {

class TaskRuntime;

// The import of one sheet as the user confirmed it after reviewing a scan.
struct ImportFileRequest {
    std::string path;
    std::string expected_workbook_fingerprint;  // the reviewed scan's fileFingerprint
    std::string sheet_name;
    std::uint32_t header_row = 0;
    records::ColumnMapping mapping;
    records::ImportConventions conventions;
    records::ImportRequirements requirements;
    records::ImportDecisionLedger decisions;

    bool operator==(const ImportFileRequest&) const = default;
    static constexpr std::string_view json_name = "ImportFileRequest";
    template <class = void>
    static auto json_fields() {
        using R = ImportFileRequest;
        return records::fields(records::field<&R::path>("path"),
                               records::field<&R::expected_workbook_fingerprint>("expectedWorkbookFingerprint"),
                               records::field<&R::sheet_name>("sheetName"), records::field<&R::header_row>("headerRow"),
                               records::field<&R::mapping>("mapping"), records::field<&R::conventions>("conventions"),
                               records::field<&R::requirements>("requirements"),
                               records::field<&R::decisions>("decisions"));
    }
    QUARROW_RECORD_FORMS(ImportFileRequest)
};

// A scan and the resolved path it was made from, which the page passes back.
struct ScanReply {
    std::string path;  // as text: bytes that are not UTF-8 become U+FFFD
    records::WorkbookScan scan;

    bool operator==(const ScanReply&) const = default;
    static constexpr std::string_view json_name = "ScanReply";
    template <class = void>
    static auto json_fields() {
        using R = ScanReply;
        return records::fields(records::field<&R::path>("path"), records::field<&R::scan>("scan"));
    }
    QUARROW_RECORD_COMPACT_WRITER(ScanReply)
};

// An import run and the fingerprint the page later passes to the acceptance.
struct ImportReply {
    records::ImportResult import;
    std::string acceptance_fingerprint;

    bool operator==(const ImportReply&) const = default;
    static constexpr std::string_view json_name = "ImportReply";
    template <class = void>
    static auto json_fields() {
        using R = ImportReply;
        return records::fields(records::field<&R::import>("import"),
                               records::field<&R::acceptance_fingerprint>("acceptanceFingerprint"));
    }
    QUARROW_RECORD_COMPACT_WRITER(ImportReply)
};

// The message of a workbook whose bytes differ from the reviewed scan, as the import run words it.
inline constexpr std::string_view WORKBOOK_CHANGED_BEFORE_IMPORT_MESSAGE =
    "The source workbook changed after its structure was reviewed. Scan it again before importing.";

// The load, compare and import steps without the fingerprint, for a caller whose next step takes
// the fingerprint itself (the ledger's archive of the import does).
std::expected<records::ImportResult, CommandError> load_compare_and_run_import(const std::filesystem::path& resolved,
                                                                               const ImportFileRequest& request,
                                                                               std::string_view changed_message);

// The load, compare and import steps, shared with the acceptance of an import: loads the sheet
// from `resolved` (the checked path), compares the file's fingerprint with the request's byte for
// byte (`changed_message` under AUDIT_WORKBOOK_CHANGED_SINCE_SCAN when they differ), runs the
// import and takes its full fingerprint. Runs on the caller's thread (a blocking worker).
std::expected<ImportReply, CommandError> load_compare_and_import(const std::filesystem::path& resolved,
                                                                 const ImportFileRequest& request,
                                                                 std::string_view changed_message);

// The scan of a checked workbook on a blocking worker, with its resolved path.
std::expected<ScanReply, CommandError> scan_workbook_at_path(TaskRuntime& runtime,
                                                             const std::filesystem::path& resolved);

// The accounts of the accepted import, in the order their codes first appear.
std::expected<std::vector<records::AccountSummary>, CommandError> summarise_audit_import_accounts(
    const records::AuditProject& project);

}  // namespace quarrow::commands
