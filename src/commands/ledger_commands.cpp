/*
 * Turns a workbook or a JSON interchange file into an engagement's stored ledger, and answers the
 * page's calls to pick, read, import and confirm one. A read gives the page the reader's result;
 * an import reads the source afresh, refuses while questions are open, and judges the imported
 * rows before anything is stored. The automatic and the hand-described workbook roads meet in
 * import_reading, and they meet the interchange road in import_engagement_ledger_worker. Each
 * command reads its arguments, does its work through run_blocking_worker, and sends one outcome
 * through the request's reply handle.
 */
#include "commands/ledger_commands.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <variant>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/local_paths.h"
#include "import/account_summaries.h"
#include "import/import_run.h"
#include "import/workbook.h"
#include "ledger/engagement_ledger.h"
#include "ledger/import_outlook.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_assembly.h"
#include "ledger/ledger_period.h"
#include "ledger/ledger_reading.h"
#include "ledger/sheet_join.h"
#include "platform/hashing.h"
#include "platform/regular_file.h"
#include "platform/unicode.h"
#include "project/engagement_ledger_file.h"
#include "project/ledger_engagement_step.h"

namespace quarrow::commands {
namespace {

CommandError reading_failure(const ledger::LedgerReadError& error) {
    return CommandError::from_formatted(error.code(), error.message());
}

CommandError interchange_import_failure(std::string message) {
    return CommandError::from_formatted("AUDIT_INTERCHANGE_IMPORT_FAILED", std::move(message));
}

CommandError interchange_has_no_layout() {
    return CommandError::make("AUDIT_INTERCHANGE_NO_ADJUST",
                              "A Clarvo interchange has no layout to adjust. Import it as it is, or import the "
                              "template workbook instead.");
}

// The system's text for a failed read of a file that must be a regular one.
std::string read_failure_text(const platform::RegularFileError& error) {
    // A system error code is preferred when there is one. A directory carries no code of its own
    // here, so it borrows the system's text for EISDIR.
    if (error.code != 0) return std::error_code(error.code, std::system_category()).message();
    if (error.directory) return std::error_code(EISDIR, std::system_category()).message();
    return "not a regular file";
}

// An empty result lets the import go on; otherwise the text from missing_account becomes the
// refusal.
std::optional<CommandError> refuse_without_account(const records::ColumnMapping& mapping) {
    auto missing = ledger::missing_account(mapping);
    if (!missing) return std::nullopt;
    return CommandError::make("AUDIT_LEDGER_ACCOUNT_MISSING", std::move(*missing));
}

// The sheets the auditor chose to join, each imported under its own reading and joined into one.
import::ImportRunOptions run_options(const std::map<std::string, std::string>& answers) {
    return ledger::import_run_options(answers);
}

std::expected<SourceImport, CommandError> import_joined_workbook(ledger::WorkbookLedgerReading reading,
                                                                 const std::map<std::string, std::string>& answers) {
    for (const ledger::JoinedSheet& sheet : reading.joined) {
        if (!sheet.read.mapping) continue;  // refused by the join, naming the sheet
        if (auto refused = refuse_without_account(*sheet.read.mapping)) return std::unexpected(std::move(*refused));
    }
    // The sheets and the disclosure are given away here, so neither may be used from the reading
    // afterwards. The account checks above therefore have to come first.
    auto joined = ledger::import_joined_sheets(std::move(reading.joined), reading.join_mode,
                                               std::move(reading.result.read.disclosure), run_options(answers));
    if (!joined) return std::unexpected(CommandError::from_formatted(joined.error().code(), joined.error().message()));
    return SourceImport{std::move(joined->import), std::move(joined->disclosure)};
}

std::expected<SourceImport, CommandError> import_source(const LedgerImportRequest& request) {
    // The file name decides before the manual layout does: a JSON source with a layout still goes
    // to the interchange road, which refuses it, rather than being opened as a workbook. The
    // answers are not passed on that road, because an interchange file is imported without
    // questions.
    if (ledger::is_json_file_name(request.source.native()))
        return import_interchange_source(request.source, request.manual.has_value());
    if (request.manual)
        return import_manual_workbook(request.source, *request.manual, request.answers,
                                      request.engagement.details.financial_year_end);
    return import_read_workbook(request.source, request.answers, request.engagement.details.financial_year_end);
}

// "ledger-" and the first 16 characters of the source's fingerprint (all of a shorter one).
std::string ledger_id_of(const records::ImportResult& import) {
    // With a SHA-256 fingerprint of 64 hex characters the id has 7 + 16 = 23 characters. Sources
    // whose fingerprints agree in those first 16 characters get the same id.
    return "ledger-" + import.workbook_fingerprint.substr(0, 16);
}

// A ledger that covers less of the financial year says so in the disclosure stored with it, so the
// warning travels wherever the ledger's reading is shown.
void add_period_warning(SourceImport& source, platform::Date year_end) {
    // Without a warning the disclosure stays as it was.
    if (auto warning = ledger::period_warning(ledger::posting_period(source.import), year_end,
                                              ledger::blocked_places(source.import)))
        source.disclosure.push_back(std::move(*warning));
}

// Totals the sheet prints that its postings do not add up to, imported past all the same: kept with
// the import, which the working paper restates, and said in the disclosure the ledger's card shows.
void keep_disagreeing_totals(SourceImport& source, const ledger::ImportOutlook& outlook) {
    // The totals are set on the import first, because the disclosure's wording is made from them
    // on the next line.
    source.import.disagreeing_totals = ledger::disagreeing_totals(outlook);
    for (std::string& text : ledger::disagreeing_totals_disclosure(outlook, source.import.disagreeing_totals))
        source.disclosure.push_back(std::move(text));
}

// Handed to the answer helpers as the writer of a result, so it fits any type that has a
// write_json_compact member.
template <class T>
void write_compact(const T& value, std::string& out) {
    value.write_json_compact(out);
}

}  // namespace

std::expected<records::LedgerReadResult, CommandError> read_engagement_ledger_worker(
    const std::filesystem::path& resolved, const std::map<std::string, std::string>& answers,
    std::optional<platform::Date> year_end) {
    auto read = ledger::read_engagement_ledger(resolved.native(), answers, year_end);
    if (!read) return std::unexpected(reading_failure(read.error()));
    return std::move(*read);
}

// The result has two levels. No text is a success that holds no date, while a text that cannot be
// parsed is an error, so a caller tests the outer result before passing the inner one on. For
// example, a missing year end gives an empty date, "2024-12-31" gives that day, and "31/12/2024"
// is refused. An empty string counts as a given text and goes to the parser.
std::expected<std::optional<platform::Date>, CommandError> read_year_end(const std::optional<std::string>& text) {
    if (!text) return std::optional<platform::Date>();
    const auto date = platform::parse_iso_date(*text);
    if (!date) {
        return std::unexpected(CommandError::make("AUDIT_LEDGER_YEAR_END_INVALID",
                                                  "The financial year end given with the read must be a date "
                                                  "written YYYY-MM-DD."));
    }
    return std::optional<platform::Date>(*date);
}

std::expected<SourceImport, CommandError> import_interchange_source(const std::filesystem::path& source,
                                                                    bool manual_given) {
    // Refused before the file is opened, so a layout sent with an interchange gets this answer
    // even when the file is unreadable.
    if (manual_given) return std::unexpected(interchange_has_no_layout());
    // No link is followed and no pipe waited on: the entry may have changed since its check.
    auto bytes = platform::read_regular_file(source.native(), false);
    if (!bytes) {
        return std::unexpected(CommandError::from_formatted(
            "AUDIT_INTERCHANGE_UNAVAILABLE",
            "The interchange file could not be read: " + read_failure_text(bytes.error())));
    }
    auto file = ledger::read_interchange_file(*bytes);
    if (!file)
        return std::unexpected(CommandError::from_formatted("AUDIT_INTERCHANGE_INVALID", file.error().message()));
    std::string file_name = source.filename().native();
    // A name that is empty or not valid UTF-8 does not stop the import; a fixed name takes its
    // place in the sheet and in the disclosure.
    if (file_name.empty() || !platform::is_valid_utf8(file_name)) file_name = "interchange.json";
    // Hashed from the very bytes that were parsed above, so the fingerprint belongs to the content
    // being imported. It has to be taken before the bytes are released below.
    const std::string fingerprint = platform::sha256_hex(*bytes);
    // Clearing alone would keep the vector's capacity; shrink_to_fit asks for the memory back
    // before the sheet and the import are built.
    bytes->clear();
    bytes->shrink_to_fit();
    // Emptiness is tested twice, with different words: here the file holds no postings at all, and
    // after the import it held some but none became a row.
    if (file->records.empty())
        return std::unexpected(interchange_import_failure("The interchange file has no postings to import."));

    import::ImportInput input;
    // The postings are laid out as a worksheet with its headings in row 1 and the template's
    // column mapping, so they pass through the same run_import as a workbook's rows.
    input.worksheet = ledger::interchange_records_as_sheet(file->records, file_name, fingerprint);
    input.header_row = 1;
    input.mapping = ledger::template_column_mapping();
    input.conventions = ledger::interchange_import_conventions();
    input.requirements = ledger::ledger_read_requirements();
    auto imported = import::run_import(std::move(input));
    if (!imported) return std::unexpected(interchange_import_failure(imported.error().message()));
    if (imported->rows.empty()) {
        return std::unexpected(interchange_import_failure(
            "The interchange file has postings, but none could be imported as ledger rows."));
    }
    // The marks are set on the finished rows from the original records, so file->records must stay
    // intact until the import is done.
    ledger::carry_over_interchange_marks(imported->rows, file->records);
    std::vector<std::string> disclosure = ledger::interchange_read_disclosure(*file, file_name).disclosure;
    return SourceImport{std::move(*imported), std::move(disclosure)};
}

namespace {

// An unanswered question of a reading refuses its import, on either road, under one code. On the
// read the words are the reader's own; by hand, where the panel shows the layout's questions, each
// open question is named.
CommandError unanswered(const records::LedgerRead& read, bool by_hand) {
    if (!by_hand) {
        return CommandError::make(
            "AUDIT_LEDGER_READ_UNRESOLVED",
            "The reader still has an open question; answer it (or use the adjust panel) before importing.");
    }
    // Each prompt brings its own leading space, so the text before it ends at the colon. Two
    // questions "A?" and "B?" give "2 questions are still open; answer them before importing: A?
    // B?", and a single one gives "1 question is still open; answer it before importing: A?".
    std::string named;
    for (const records::ReadQuestion& q : read.questions) named += " " + q.prompt;
    return CommandError::make(
        "AUDIT_LEDGER_READ_UNRESOLVED",
        std::to_string(read.questions.size()) + (read.questions.size() == 1 ? " question is" : " questions are") +
            " still open; answer " + (read.questions.size() == 1 ? "it" : "them") + " before importing:" + named);
}

// The import under a settled reading, of the sheets it loaded: the file is not read a second time.
std::expected<SourceImport, CommandError> import_reading(ledger::WorkbookLedgerReading reading,
                                                         const std::map<std::string, std::string>& answers,
                                                         std::optional<records::ImportDecisionLedger> decisions) {
    // This refers into `reading`, so it must not be used once the joined road below has moved the
    // reading away; that road returns at once.
    records::LedgerRead& read = reading.result.read;
    // Joined sheets take their own road, with the answers but without the decisions, which apply
    // to a single sheet only.
    if (!reading.joined.empty()) return import_joined_workbook(std::move(reading), answers);
    // A single-sheet reading must have its mapping by now, as it is dereferenced here without a
    // test. The account is checked before the mapping is moved into the input.
    if (auto refused = refuse_without_account(*read.mapping)) return std::unexpected(std::move(*refused));
    import::ImportInput input;
    input.worksheet = std::move(reading.sheet);
    input.header_row = read.header_row;
    input.mapping = std::move(*read.mapping);
    input.conventions = std::move(read.conventions);
    input.requirements = read.requirements;
    // Decisions come with a hand-described import only. The automatic road passes none, and the
    // input then keeps its default ones.
    if (decisions) input.decisions = std::move(*decisions);
    auto imported = import::run_import(std::move(input), run_options(answers));
    if (!imported)
        return std::unexpected(CommandError::from_formatted("AUDIT_IMPORT_FAILED", imported.error().message()));
    return SourceImport{std::move(*imported), std::move(read.disclosure)};
}

// Shared by the read and the import of a hand-described layout, so both raise the same questions
// and both refuse a file that is no longer the one scanned. Open questions are not an error here;
// each caller decides what they mean.
std::expected<ledger::WorkbookLedgerReading, CommandError> read_manual_workbook(
    const std::filesystem::path& source, const ImportFileRequest& manual,
    const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end) {
    // The layout described by hand is an answer to the read: the same steps, the same questions.
    ledger::HandLayout hand{manual.sheet_name, manual.header_row, manual.mapping, manual.conventions,
                            manual.requirements};
    auto reading = ledger::read_workbook_by_hand(source.native(), hand, answers, year_end);
    if (!reading) return std::unexpected(reading_failure(reading.error()));
    // Byte for byte: a fingerprint in upper case is not the one the scan gave.
    const import::LoadedWorksheet& loaded = reading->joined.empty() ? reading->sheet : reading->joined.front().sheet;
    // The fingerprint compared is the one that came with the loaded sheet, not one from a separate
    // look at the file, so the test covers what will be imported. For joined sheets the first one
    // stands for the file.
    if (loaded.file_fingerprint != manual.expected_workbook_fingerprint)
        return std::unexpected(CommandError::make("AUDIT_WORKBOOK_CHANGED_SINCE_SCAN", LEDGER_SOURCE_CHANGED_MESSAGE));
    return std::move(*reading);
}

}  // namespace

std::expected<SourceImport, CommandError> import_manual_workbook(const std::filesystem::path& source,
                                                                 const ImportFileRequest& manual,
                                                                 const std::map<std::string, std::string>& answers,
                                                                 std::optional<platform::Date> year_end) {
    auto reading = read_manual_workbook(source, manual, answers, year_end);
    if (!reading) return std::unexpected(std::move(reading.error()));
    // The questions have to be tested here, because import_reading does not look at them.
    if (!reading->result.read.questions.empty()) return std::unexpected(unanswered(reading->result.read, true));
    // A single sheet is imported under the requirements sent with the request, whatever the
    // reading holds. Joined sheets are left alone, since import_joined_workbook does not use this
    // field.
    if (reading->joined.empty()) reading->result.read.requirements = manual.requirements;
    return import_reading(std::move(*reading), answers, manual.decisions);
}

// Unlike import_manual_workbook, this returns open questions inside the result instead of refusing
// them, so that the panel can show them and a later call can bring the answers.
std::expected<records::LedgerReadResult, CommandError> read_engagement_ledger_by_hand_worker(
    const std::filesystem::path& resolved, const ImportFileRequest& manual,
    const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end) {
    if (ledger::is_json_file_name(resolved.native())) return std::unexpected(interchange_has_no_layout());
    auto reading = read_manual_workbook(resolved, manual, answers, year_end);
    if (!reading) return std::unexpected(std::move(reading.error()));
    return std::move(reading->result);
}

std::expected<SourceImport, CommandError> import_read_workbook(const std::filesystem::path& source,
                                                               const std::map<std::string, std::string>& answers,
                                                               std::optional<platform::Date> year_end) {
    auto reading = ledger::read_workbook_ledger(source.native(), answers, year_end);
    if (!reading) return std::unexpected(reading_failure(reading.error()));
    records::LedgerRead& read = reading->result.read;
    // Questions are tested before the mapping, so the message fits the case: a reading with open
    // questions asks for answers, and only one that has neither questions nor a mapping sends the
    // auditor to the adjust panel.
    if (!read.questions.empty()) return std::unexpected(unanswered(read, false));
    // This also keeps import_reading's rule that a single sheet arrives with a mapping.
    if (!read.mapping) {
        return std::unexpected(CommandError::make("AUDIT_LEDGER_READ_UNRESOLVED",
                                                  "The sheet could not be read automatically; describe it on the "
                                                  "adjust panel."));
    }
    return import_reading(std::move(*reading), answers, std::nullopt);
}

// Every check that can refuse the import on its content runs before store_ledger_then_engagement,
// the one call here that is given the document store. The order is: import the source, judge it,
// complete its disclosure, build the ledger, point the engagement at it, store both, and then
// assemble the answer. A new check belongs before the store step, or a refusal would come after
// files were written.
std::expected<LedgerImportOutcome, CommandError> import_engagement_ledger_worker(LedgerImportRequest request,
                                                                                 DocumentStoreService& documents,
                                                                                 const Clock& clock) {
    auto source = import_source(request);
    if (!source) return std::unexpected(std::move(source.error()));
    // A ledger in which no posting is usable is never stored, whichever road it came by.
    const ledger::ImportOutlook outlook = ledger::import_outlook(source->import);
    // Here the result is a refusal text, so having a value means stop. The same holds for the date
    // check below.
    if (auto refusal = ledger::nothing_usable(outlook))
        return std::unexpected(CommandError::from_formatted("AUDIT_LEDGER_NOTHING_USABLE", std::move(*refusal)));
    // Nor one whose dates would all be stored years wrong, laid out by hand or read.
    if (auto refusal = ledger::dates_in_another_era(outlook, request.engagement.details.financial_year_end))
        return std::unexpected(CommandError::from_formatted("AUDIT_LEDGER_DATES_IN_ANOTHER_ERA", std::move(*refusal)));
    // Both calls add to the disclosure, and the second also changes the import, so they must run
    // before build_engagement_ledger takes the two. Anything added later would be missing from the
    // stored ledger.
    add_period_warning(*source, request.engagement.details.financial_year_end);
    keep_disagreeing_totals(*source, outlook);

    // The id, the fingerprint and the file name are copied out first, because source->import is
    // moved into the ledger below and can no longer be asked for them.
    const std::string ledger_id = ledger_id_of(source->import);
    const std::string workbook_fingerprint = source->import.workbook_fingerprint;
    const std::string source_file_name = source->import.file_name;
    // One instant: the ledger's acceptance and the reference's import time.
    const platform::Timestamp now = clock.now();
    // The import is moved in, but the disclosure is passed without a move, since the view at the
    // end needs it again.
    auto built = project::build_engagement_ledger(ledger_id, request.engagement.engagement_id,
                                                  std::move(source->import), source->disclosure, request.actor, now);
    if (!built) return std::unexpected(project_error_to_ui(std::move(built.error())));
    // Both references point into `built`, which therefore has to live until the view is made. From
    // here on the rows are read from the ledger's accepted import, not from the one moved away.
    const records::EngagementLedger& ledger = *built;
    const records::ImportResult& import = ledger.accepted.import_result;

    const ledger::LedgerSidecarName sidecar = ledger::ledger_sidecar_file_name(request.engagement_path);
    // Summarised before the reference, which records how many accounts there are; the list itself
    // is moved into the view at the end.
    std::vector<records::AccountSummary> accounts = import::summarise_accounts(import.rows);

    records::EngagementLedgerRef reference;
    reference.ledger_id = ledger.ledger_id;
    reference.ledger_fingerprint = ledger.accepted.full_import_fingerprint;
    reference.workbook_fingerprint = workbook_fingerprint;
    reference.source_file_name = source_file_name;
    reference.sidecar_file_name = sidecar.file_name;
    reference.imported_at = now;
    // The ledger's own acceptance holds the actor trimmed; the reference names the same person.
    reference.imported_by = ledger.accepted.accepted_by;
    reference.account_count = static_cast<std::uint32_t>(accounts.size());
    // This is the summary's count of source rows, not the size of import.rows.
    reference.row_count = static_cast<std::uint32_t>(import.summary.source_rows);

    records::Engagement& engagement = request.engagement;
    // A copy, taken before replace_engagement_ledger changes the engagement, because the store
    // step needs the former reference as well as the new ledger. It is empty when the engagement
    // had no ledger yet.
    const std::optional<records::EngagementLedgerRef> prior_reference = engagement.ledger;
    // `engagement` refers into the request, so this changes the engagement that is stored below
    // and later returned to the page.
    if (auto replaced = project::replace_engagement_ledger(engagement, reference); !replaced)
        return std::unexpected(project_error_to_ui(std::move(replaced.error())));

    auto stored =
        project::store_ledger_then_engagement(documents, request.engagement_path, engagement, ledger, prior_reference);
    if (!stored) return std::unexpected(CommandError::from_store(std::move(stored.error())));
    store::DocumentSaveResult& saved_ledger = stored->ledger;
    store::DocumentSaveResult& saved = stored->engagement;

    // The view is built before the engagement is moved into the outcome on the next statement, as
    // it still reads the financial year end from it.
    LedgerView view = build_ledger_view(reference, std::move(source->disclosure), ledger, std::move(accounts),
                                        request.engagement.details.financial_year_end);
    LedgerImportOutcome outcome{std::move(engagement), std::move(view)};
    // Going through pointers lets one loop move out whichever names the two saves reported, the
    // ledger's first. Absent names add nothing, so with none reported kept_aside stays empty.
    for (std::optional<std::string>* kept :
         {&saved_ledger.active_preserved_as, &saved_ledger.backup_preserved_as, &saved.backup_preserved_as}) {
        if (*kept) outcome.kept_aside.push_back(std::move(**kept));
    }
    // Both files share one folder: a flush that failed after either rename leaves both unconfirmed.
    outcome.not_confirmed_on_disk = saved_ledger.not_confirmed_on_disk ? std::move(saved_ledger.not_confirmed_on_disk)
                                                                       : std::move(saved.not_confirmed_on_disk);
    outcome.left_held = std::move(stored->left_held);
    return outcome;
}

// The hold goes to the caller by move, and a failure of the store becomes an error the page can
// show.
std::expected<store::StepHold, CommandError> hold_ledger_step(DocumentStoreService& documents,
                                                              const std::filesystem::path& engagement_path) {
    auto hold = documents.hold_ledger_step(engagement_path);
    if (!hold) return std::unexpected(CommandError::from_store(std::move(hold.error())));
    return std::move(*hold);
}

// This is given neither a store nor a path: the assembled ledger exists only in the answer.
std::expected<records::AssembledLedger, CommandError> confirm_audit_ledger_worker(
    const std::vector<records::ImportResult>& sources, records::LedgerAppendMode append_mode) {
    auto assembled = ledger::assemble_engagement_ledger(sources, append_mode);
    if (!assembled) {
        return std::unexpected(CommandError::from_formatted(assembled.error().code(), assembled.error().message()));
    }
    return std::move(*assembled);
}

void pick_and_read_engagement_ledger_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::pick_and_read_engagement_ledger::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    // The early returns all end inside this lambda, so success, failure and a cancelled choice are
    // answered at one place after it. The other commands with several checks are built the same
    // way.
    auto outcome = [&]() -> std::expected<std::optional<records::LedgerReadResult>, CommandError> {
        // The date is checked before the dialog opens, so an invalid one is refused without first
        // asking the auditor for a file.
        auto year_end = read_year_end(arguments->year_end);
        if (!year_end) return std::unexpected(std::move(year_end.error()));
        const std::optional<std::filesystem::path> start_folder = dialog_start_folder(services.environment);
        std::optional<std::filesystem::path> resolved;
        // The cleaning tool's file in the start folder is the ledger: no need to ask.
        if (start_folder) {
            const std::filesystem::path cleaned = *start_folder / CLEANED_LEDGER_FILE_NAME;
            if (services.documents.is_regular_file(cleaned)) {
                // A file found this way passes the same path check as a chosen one. If the check
                // fails the call ends with that error; it does not fall back to the dialog.
                auto checked = check_local_interchange_path(cleaned.native());
                if (!checked) return std::unexpected(std::move(checked.error()));
                resolved = std::move(*checked);
            }
        }
        if (!resolved) {
            auto chosen = ask_for_file(services.dialogs, engagement_ledger_dialog(start_folder));
            if (!chosen) return std::unexpected(std::move(chosen.error()));
            // No choice is a success without a result, not an error.
            if (!*chosen) return std::nullopt;
            const std::string& path = (*chosen)->native();
            // Tested on the path as it was chosen, before check_local_interchange_path gives the
            // resolved one.
            if (auto paper = services.documents.reject_shared_client_paper(path); !paper)
                return std::unexpected(CommandError::from_store(std::move(paper.error())));
            auto checked = check_local_interchange_path(path);
            if (!checked) return std::unexpected(std::move(checked.error()));
            resolved = std::move(*checked);
        }
        // A first read has no answers yet, hence the empty map. Answers to its questions arrive
        // through read_engagement_ledger_path_command, which reads the file again with them.
        auto read = run_blocking_worker(services.runtime, worker_failures::ledger_read,
                                        [&] { return read_engagement_ledger_worker(*resolved, {}, *year_end); });
        if (!read) return std::unexpected(std::move(read.error()));
        return std::optional<records::LedgerReadResult>(std::move(*read));
    }();
    answer_optional_outcome(request.reply, outcome, write_compact<records::LedgerReadResult>);
}

void read_engagement_ledger_path_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::read_engagement_ledger_path::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    // The path is checked before the year end here, so when both are wrong the error is the
    // path's.
    auto outcome = [&]() -> std::expected<records::LedgerReadResult, CommandError> {
        auto resolved = check_local_interchange_path(arguments->path);
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        auto year_end = read_year_end(arguments->year_end);
        if (!year_end) return std::unexpected(std::move(year_end.error()));
        return run_blocking_worker(services.runtime, worker_failures::ledger_read, [&] {
            // With a layout described by hand, the questions that layout leaves open.
            if (arguments->manual)
                return read_engagement_ledger_by_hand_worker(*resolved, *arguments->manual, arguments->answers,
                                                             *year_end);
            return read_engagement_ledger_worker(*resolved, arguments->answers, *year_end);
        });
    }();
    answer_outcome(request.reply, outcome, write_compact<records::LedgerReadResult>);
}

void import_engagement_ledger_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::import_engagement_ledger::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome = [&]() -> std::expected<LedgerImportOutcome, CommandError> {
        auto resolved = check_local_interchange_path(arguments->path);
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        const std::filesystem::path engagement_path(arguments->engagement_path);
        // One look, as every look of the store: a look that failed is no "never saved".
        auto saved = services.documents.engagement_file_saved(engagement_path);
        if (!saved) return std::unexpected(CommandError::from_store(std::move(saved.error())));
        if (!*saved) {
            return std::unexpected(CommandError::make(
                "AUDIT_ENGAGEMENT_PATH_MISSING",
                "Save the engagement before importing its ledger, so the ledger has somewhere to live."));
        }
        // The arguments are moved into the worker's request and must not be used after this. Only
        // the engagement's path is copied.
        LedgerImportRequest work{std::move(arguments->engagement),
                                 engagement_path,
                                 std::move(*resolved),
                                 std::move(arguments->actor),
                                 std::move(arguments->answers),
                                 std::move(arguments->manual)};
        return run_blocking_worker(services.runtime, worker_failures::ledger_import, [&] {
            // The request is moved out of the captured variable, so this lambda can do its work
            // only once.
            return import_engagement_ledger_worker(std::move(work), services.documents, services.clock);
        });
    }();
    answer_outcome(request.reply, outcome, write_compact<LedgerImportOutcome>);
}

void confirm_audit_ledger_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::confirm_audit_ledger::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    // The sources come whole in the arguments, so there is no path to check and the worker can
    // start at once.
    auto outcome = run_blocking_worker(services.runtime, worker_failures::ledger_confirmation, [&] {
        return confirm_audit_ledger_worker(arguments->sources, arguments->append_mode);
    });
    answer_outcome(request.reply, outcome, write_compact<records::AssembledLedger>);
}

}  // namespace quarrow::commands
