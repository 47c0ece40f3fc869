#pragma once
// The commands that bring the client's general ledger into an engagement: pick a ledger source and
// read it, read it again with the auditor's answers, import it into the ledger file beside the
// engagement, and join imported sheets into one ledger. The reading, the import run, the ledger
// record and the stores are the lower floors'; these own the arguments, the dialog and the path
// checks, which import each source gets, the order of the saves, the replies and every failure.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/clock.h"
#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "commands/document_store_service.h"
#include "commands/ledger_view.h"
#include "commands/workbook_commands.h"
#include "platform/calendar.h"
#include "records/engagement_records.h"
#include "records/import_records.h"
#include "records/ledger_records.h"
#include "records/record_forms.h"

namespace quarrow::commands {

// The import's reply: the saved engagement and the view of its new ledger.
struct LedgerImportOutcome {
    records::Engagement engagement;
    LedgerView view;
    // The names under which files found at the ledger file's names (another document, an engagement
    // among them, or another engagement's ledger) and at the engagement's backup name (another
    // engagement's) were kept aside whole before the import wrote there, in that order.
    std::vector<std::string> kept_aside = {};
    // The system's text when both files are in place but their folder could not be flushed: the
    // import is stored, but not confirmed to have reached the disk.
    std::optional<std::string> not_confirmed_on_disk = std::nullopt;
    // The names of earlier versions the import held aside while it wrote and could not let go after
    // both files had landed (the engagement's backup, then the ledger's that backup still names):
    // each stays whole beside the engagement.
    std::vector<std::string> left_held = {};

    bool operator==(const LedgerImportOutcome&) const = default;
    static constexpr std::string_view json_name = "LedgerImportOutcome";
    template <class = void>
    static auto json_fields() {
        using R = LedgerImportOutcome;
        return records::fields(records::field<&R::engagement>("engagement"), records::field<&R::view>("view"),
                               records::field<&R::kept_aside>("keptAside"),
                               records::field<&R::not_confirmed_on_disk>("notConfirmedOnDisk"),
                               records::field<&R::left_held>("leftHeld"));
    }
    QUARROW_RECORD_COMPACT_WRITER(LedgerImportOutcome)
};

// The name of the interchange file that a dialog's start folder may hold: read without asking.
inline constexpr std::string_view CLEANED_LEDGER_FILE_NAME = "cleaned-gl.interchange.json";

inline constexpr std::string_view LEDGER_SOURCE_CHANGED_MESSAGE =
    "The source workbook changed after its structure was reviewed. Read it again before importing.";

// The reading of a checked ledger source, on the caller's thread (a blocking worker).
std::expected<records::LedgerReadResult, CommandError> read_engagement_ledger_worker(
    const std::filesystem::path& resolved, const std::map<std::string, std::string>& answers,
    std::optional<platform::Date> year_end = std::nullopt);

// The reading of a workbook under a layout described by hand, with the questions that layout leaves
// open: the very ones its import refuses on until they are answered. A layout sent with an
// interchange file is refused, as its import refuses it.
std::expected<records::LedgerReadResult, CommandError> read_engagement_ledger_by_hand_worker(
    const std::filesystem::path& resolved, const ImportFileRequest& manual,
    const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end = std::nullopt);

// The engagement's financial year end a read is given ("YYYY-MM-DD"), against which the dates'
// years are judged; absent when none is given, refused when it is not a date.
std::expected<std::optional<platform::Date>, CommandError> read_year_end(const std::optional<std::string>& text);

// Everything the import's worker is handed; it owns it.
struct LedgerImportRequest {
    records::Engagement engagement;
    std::filesystem::path engagement_path;
    std::filesystem::path source;  // the checked ledger source
    std::string actor;
    std::map<std::string, std::string> answers;
    std::optional<ImportFileRequest> manual;
};

// An import of a ledger source before it is wrapped into the ledger: the import and the texts that
// disclose how the source was read.
struct SourceImport {
    records::ImportResult import;
    std::vector<std::string> disclosure;
};

// The three roads to the import: an interchange file, a workbook described by hand, a workbook
// read by the ledger reading.
std::expected<SourceImport, CommandError> import_interchange_source(const std::filesystem::path& source,
                                                                    bool manual_given);
// A workbook described by hand is read through the read's own steps with the auditor's layout, and
// refused while a question they ask is open.
std::expected<SourceImport, CommandError> import_manual_workbook(const std::filesystem::path& source,
                                                                 const ImportFileRequest& manual,
                                                                 const std::map<std::string, std::string>& answers,
                                                                 std::optional<platform::Date> year_end);
std::expected<SourceImport, CommandError> import_read_workbook(const std::filesystem::path& source,
                                                               const std::map<std::string, std::string>& answers,
                                                               std::optional<platform::Date> year_end = std::nullopt);

// The whole import on the caller's thread (a blocking worker): the source's import, the ledger,
// its file, the engagement's reference and the engagement's file. When the engagement cannot be
// saved the ledger file is put back as it was.
std::expected<LedgerImportOutcome, CommandError> import_engagement_ledger_worker(LedgerImportRequest request,
                                                                                 DocumentStoreService& documents,
                                                                                 const Clock& clock);

// The step's hold of the folder of the engagement file at `engagement_path`
// (DocumentStoreService::hold_ledger_step), taken before any decision about which ledger file the
// engagement records; a folder that cannot be held refuses the step, nothing written.
std::expected<store::StepHold, CommandError> hold_ledger_step(DocumentStoreService& documents,
                                                              const std::filesystem::path& engagement_path);

std::expected<records::AssembledLedger, CommandError> confirm_audit_ledger_worker(
    const std::vector<records::ImportResult>& sources, records::LedgerAppendMode append_mode);

}  // namespace quarrow::commands
