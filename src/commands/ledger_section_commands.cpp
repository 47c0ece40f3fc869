#include "commands/ledger_section_commands.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>
#include <utility>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/local_paths.h"
#include "import/import_run.h"
#include "project/engagement.h"
#include "project/import_acceptance.h"
#include "records/import_records.h"

namespace quarrow::commands {
namespace {

using records::AuditProject;
using records::Engagement;
using records::ImportResult;

constexpr std::string_view LEDGER_NOT_IMPORTED = "AUDIT_LEDGER_NOT_IMPORTED";

// The stores' failures reach the page as the store gives them: no heading rule, no findings.

CommandError one_finding(records::ValidationIssue issue) { return project_error_to_ui({std::move(issue)}); }

std::expected<project::LoadedEngagementLedger, CommandError> load_recorded_ledger(
    DocumentStoreService& documents, const std::filesystem::path& engagement_path,
    const records::EngagementLedgerRef& reference) {
    auto loaded = documents.load_ledger(engagement_path, reference);
    if (!loaded) return std::unexpected(CommandError::from_store(std::move(loaded.error())));
    return std::move(*loaded);
}

// Every finalised snapshot pins the ledger, whichever workbook it was drawn from: the removal
// would leave that evidence without the ledger it came from. A reopen keeps the snapshot, so the
// words must not send the user there: nothing the user can do lifts the pin.
std::optional<records::ValidationIssue> pinned_by_evidence(const Engagement& engagement) {
    std::string names;
    for (const records::EngagementAccount& account : engagement.accounts) {
        if (!account.project || account.project->finalised_snapshots.empty()) continue;
        if (!names.empty()) names += ", ";
        names += account.account_name;
    }
    if (names.empty()) return std::nullopt;
    return records::ValidationIssue::with_message(
        "ENGAGEMENT_LEDGER_PINNED_BY_EVIDENCE",
        "Finalised selection evidence on " + names +
            " was drawn from this ledger, and that evidence keeps it: a finalised run stays in its section's "
            "history even after a reopen, so this ledger stays with the engagement and cannot be removed.",
        "ledger");
}

// The requested codes the ledger's rows never carry, in the set's order, joined by ", "; none
// when it carries them all (the empty text is a code like any other here).
std::optional<std::string> codes_missing_from(std::span<const records::ImportedRow> rows,
                                              const std::set<std::string>& codes) {
    std::set<std::string> carried;
    for (const records::ImportedRow& row : rows) {
        if (row.normalized.account_code) carried.insert(*row.normalized.account_code);
    }
    std::optional<std::string> missing;
    project::TextSetCursor cursor{codes.begin(), codes.end()};
    while (auto code = project::first_unlisted_text(cursor, carried)) {
        if (missing) {
            *missing += ", ";
            *missing += *code;
        } else {
            missing = std::move(*code);
        }
    }
    return missing;
}

// The ledger's import cut down to the rows of the listed accounts, in ledger order, with the
// decisions on those rows, and the summary and the month distribution counted again over them;
// every other member is the ledger's. The ledger's rows are let go as soon as the cut is made.
ImportResult sliced_import(ImportResult import, const std::set<std::string>& codes) {
    const std::vector<records::ImportedRow> ledger_rows = std::exchange(import.rows, {});
    // The upper bound: pages a smaller slice never fills are never touched.
    import.rows.reserve(ledger_rows.size());
    project::ImportedRowCursor cursor{ledger_rows};
    while (auto row = project::next_row_with_listed_account_code(cursor, codes)) {
        import.rows.push_back(std::move(*row));
    }
    // A decision stays with its row: one on a row the slice leaves out would leave the section's
    // import naming a row it does not hold, which its check refuses.
    std::unordered_set<std::uint32_t> kept;
    kept.reserve(import.rows.size());
    for (const records::ImportedRow& row : import.rows) kept.insert(row.identity.original_row_number);
    const auto left_out = [&kept](const records::RowDecision& d) { return !kept.contains(d.row_number); };
    std::erase_if(import.decisions.user_exclusions, left_out);
    std::erase_if(import.decisions.structural_inclusion_overrides, left_out);
    // A printed total that disagrees goes with its account; one of no account stays with every slice.
    std::erase_if(import.disagreeing_totals, [&codes](const records::PrintedTotalDisagreement& d) {
        return !d.account.empty() && !codes.contains(d.account);
    });
    import.summary = import::count_rows_by_classification(import.rows);
    // The import's check counts months by the import's own required date, and so must this.
    import.date_distribution_by_month =
        import::date_distribution_by_month(import.rows, import.conventions.dates.required_field);
    return import;
}

// The section's import from the ledger: the whole import for no codes (moved, never copied),
// else the rows of the listed accounts, every one of which the ledger must carry.
std::expected<ImportResult, CommandError> section_import_from_ledger(ImportResult ledger_import,
                                                                     const std::vector<std::string>& codes) {
    // Exact texts in byte order: no trimming, no folding of letter case.
    const std::set<std::string> wanted(codes.begin(), codes.end());
    if (wanted.empty()) return ledger_import;
    if (auto missing = codes_missing_from(ledger_import.rows, wanted)) {
        return std::unexpected(CommandError::from_formatted(
            "AUDIT_SECTION_SLICE_FAILED", "The imported ledger carries no account code " + *missing + "."));
    }
    return sliced_import(std::move(ledger_import), wanted);
}

}  // namespace

std::expected<LedgerView, CommandError> get_engagement_ledger_view_worker(
    DocumentStoreService& documents, const Engagement& engagement, const std::filesystem::path& engagement_path) {
    if (!engagement.ledger) {
        return std::unexpected(
            CommandError::make(LEDGER_NOT_IMPORTED, "This engagement has no imported general ledger yet."));
    }
    auto loaded = load_recorded_ledger(documents, engagement_path, *engagement.ledger);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    records::EngagementLedger& ledger = loaded->document;
    // The page's reference, which the load has just matched, and the file's own disclosure.
    return build_ledger_view(*engagement.ledger, std::move(ledger.read_disclosure), ledger,
                             engagement.details.financial_year_end);
}

std::expected<LedgerRemoval, CommandError> remove_engagement_ledger_worker(DocumentStoreService& documents,
                                                                           Engagement engagement,
                                                                           std::string_view engagement_path) {
    if (auto pinned = pinned_by_evidence(engagement)) return std::unexpected(one_finding(std::move(*pinned)));
    engagement.ledger.reset();
    if (auto raised = project::raise_engagement_revision(engagement); !raised) {
        return std::unexpected(one_finding(std::move(raised.error())));
    }
    // The shared client paper is never written over, whatever path the page sends.
    if (auto guarded = documents.reject_shared_client_paper(engagement_path); !guarded) {
        return std::unexpected(CommandError::from_store(std::move(guarded.error())));
    }
    auto saved = documents.save_engagement(engagement_path, engagement);
    if (!saved) return std::unexpected(CommandError::from_store(std::move(saved.error())));
    EngagementSaveResult report = engagement_save_result(path_display_text(engagement_path), std::move(*saved));
    return LedgerRemoval{std::move(engagement), std::move(report)};
}

ProjectOutcome slice_ledger_to_section(records::EngagementLedger ledger, AuditProject project,
                                       const std::vector<std::string>& codes, std::string_view actor,
                                       const Clock& clock) {
    auto section_import = section_import_from_ledger(std::move(ledger.accepted.import_result), codes);
    if (!section_import) return std::unexpected(std::move(section_import.error()));
    if (auto checked = check_received_project(project); !checked) return std::unexpected(std::move(checked.error()));
    return change_project(std::move(project), [&](AuditProject& p) {
        return from_step(project::accept_validated_import(p, std::move(*section_import), actor, clock.now()));
    });
}

ProjectOutcome slice_engagement_ledger_to_section_worker(DocumentStoreService& documents, const Clock& clock,
                                                         const Engagement& engagement,
                                                         const std::filesystem::path& engagement_path,
                                                         AuditProject project, const std::vector<std::string>& codes,
                                                         std::string_view actor) {
    if (!engagement.ledger) {
        return std::unexpected(CommandError::make(
            LEDGER_NOT_IMPORTED, "Import the engagement's general ledger before scoping a section to it."));
    }
    auto loaded = load_recorded_ledger(documents, engagement_path, *engagement.ledger);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return slice_ledger_to_section(std::move(loaded->document), std::move(project), codes, actor, clock);
}

void get_engagement_ledger_view_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::get_engagement_ledger_view::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome = run_blocking_worker(services.runtime, worker_failures::ledger_view, [&] {
        return get_engagement_ledger_view_worker(services.documents, arguments->engagement,
                                                 std::filesystem::path(arguments->engagement_path));
    });
    answer_outcome(request.reply, outcome,
                   [](const LedgerView& view, std::string& out) { view.write_json_compact(out); });
}

void remove_engagement_ledger_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::remove_engagement_ledger::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome = run_blocking_worker(services.runtime, worker_failures::ledger_remove, [&] {
        return remove_engagement_ledger_worker(services.documents, std::move(arguments->engagement),
                                               arguments->engagement_path);
    });
    answer_outcome(request.reply, outcome,
                   [](const LedgerRemoval& removal, std::string& out) { removal.write_json_compact(out); });
}

void slice_engagement_ledger_to_section_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::slice_engagement_ledger_to_section::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome = run_blocking_worker(services.runtime, worker_failures::section_slice, [&] {
        return slice_engagement_ledger_to_section_worker(services.documents, services.clock, arguments->engagement,
                                                         std::filesystem::path(arguments->engagement_path),
                                                         std::move(arguments->project), arguments->codes,
                                                         arguments->actor);
    });
    answer_outcome(request.reply, outcome, write_project_result);
}

}  // namespace quarrow::commands
