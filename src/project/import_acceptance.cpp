#include "project/import_acceptance.h"

#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "import/import_fingerprints.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_reading.h"
#include "project/project_checks.h"
#include "project/project_history.h"
#include "project/working_state.h"

namespace quarrow::project {

using records::AuditProject;
using records::ProjectHistoryKind;
using records::RowDecision;
using records::ValidationIssue;

namespace {

// What a replacement is compared against; the prior import's rows are not needed, so they are
// never copied.
struct PriorEvidence {
    std::string mapping_fingerprint;
    std::vector<records::SourceValueSnapshot> header_values;
    records::ImportDecisionLedger decisions;
};

bool evidence_changed(const std::optional<PriorEvidence>& prior, const records::ImportResult& next) {
    if (!prior) return false;
    return prior->mapping_fingerprint != next.mapping_fingerprint ||
           prior->header_values.size() != next.header_values.size() ||
           !header_values_eq(prior->header_values, next.header_values);
}

// Row number to decision, ascending; of a number listed twice the later entry stands.
using DecisionIndex = std::map<std::uint32_t, const RowDecision*>;

DecisionIndex index_by_row(std::span<const RowDecision> decisions) {
    DecisionIndex index;
    for (const RowDecision& d : decisions) index[d.row_number] = &d;
    return index;
}

// One list of decisions against its prior: new or changed decisions as `made` events with the
// decision's own actor, time and reason; withdrawn ones as `withdrawn` events by the acceptance.
struct DecisionPass {
    const DecisionIndex& prior;
    const DecisionIndex& next;
    ProjectHistoryKind made;
    ProjectHistoryKind withdrawn;
    std::string_view withdrawn_note;
};

std::expected<void, ValidationIssue> record_made(AuditProject& project, const DecisionPass& pass,
                                                 platform::Timestamp at) {
    for (const auto& [row, decision] : pass.next) {
        const auto before = pass.prior.find(row);
        if (before != pass.prior.end() && *before->second == *decision) continue;
        if (auto appended = append_row_decision_event(project, pass.made, *decision, at); !appended) return appended;
    }
    return {};
}

std::expected<void, ValidationIssue> record_withdrawn(AuditProject& project, const DecisionPass& pass,
                                                      std::string_view actor, platform::Timestamp at) {
    for (const auto& [row, decision] : pass.prior) {
        if (pass.next.contains(row)) continue;
        if (auto appended = record_history_event(project, pass.withdrawn, actor, at, pass.withdrawn_note, row);
            !appended)
            return appended;
    }
    return {};
}

// Passes a to d: user exclusions made, user exclusions withdrawn, inclusion overrides made,
// inclusion overrides withdrawn; each in ascending row number.
std::expected<void, ValidationIssue> record_row_decisions(AuditProject& project,
                                                          const records::ImportDecisionLedger& prior,
                                                          const records::ImportDecisionLedger& next,
                                                          std::string_view actor, platform::Timestamp at) {
    const DecisionIndex prior_exclusions = index_by_row(prior.user_exclusions);
    const DecisionIndex next_exclusions = index_by_row(next.user_exclusions);
    const DecisionIndex prior_overrides = index_by_row(prior.structural_inclusion_overrides);
    const DecisionIndex next_overrides = index_by_row(next.structural_inclusion_overrides);
    const DecisionPass exclusions{prior_exclusions, next_exclusions, ProjectHistoryKind::row_excluded,
                                  ProjectHistoryKind::row_restored, USER_EXCLUSION_WITHDRAWN_NOTE};
    const DecisionPass overrides{prior_overrides, next_overrides, ProjectHistoryKind::row_restored,
                                 ProjectHistoryKind::row_excluded, INCLUSION_OVERRIDE_WITHDRAWN_NOTE};
    if (auto a = record_made(project, exclusions, at); !a) return a;
    if (auto b = record_withdrawn(project, exclusions, actor, at); !b) return b;
    if (auto c = record_made(project, overrides, at); !c) return c;
    return record_withdrawn(project, overrides, actor, at);
}

}  // namespace

std::expected<records::AcceptedImport, ValidationIssue> archive_accepted_import(records::ImportResult import,
                                                                                std::string actor,
                                                                                platform::Timestamp at) {
    if (auto checked = check_import_result(import); !checked) return std::unexpected(std::move(checked.error()));
    std::string fingerprint = fingerprint_full_import(import);
    return records::AcceptedImport{std::string(import::ACCEPTED_IMPORT_VERSION), at, std::move(actor),
                                   std::move(fingerprint), std::move(import)};
}

std::expected<void, ValidationIssue> check_sources_traceable(const AuditProject& project) {
    if (!project.accepted_import) return {};
    const records::ImportResult& import = project.accepted_import->import_result;
    // A later build named each row's own sheet but kept no sheet's heading row, so the paper of a
    // new run would place every heading on the joined form's row 1, a sheet the workbook lacks.
    if (!import.joined_sheets.empty() && import.joined_header_rows.empty()) {
        return std::unexpected(ValidationIssue::with_message(
            "AUDIT_IMPORT_SOURCES_UNTRACEABLE",
            "This section was sliced from a ledger joined from several sheets of " + import.file_name +
                " by an earlier version, which did not keep the row each sheet's headings stand on; a new run could "
                "not name where the headings of its import stand. Import the ledger again and slice the section "
                "anew before drawing a new run. The runs already finalised stay as they are.",
            "acceptedImport"));
    }
    // Only the join read a workbook's postings in the interchange form under the one sheet "GL";
    // a join today names its sheets, and an interchange file is no workbook.
    std::string extension = std::filesystem::path(import.file_name).extension().string();
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool workbook = extension == ".xlsx" || extension == ".xlsm";
    if (!workbook || !import.joined_sheets.empty() || import.sheet_name != "GL" || import.header_row != 1 ||
        import.mapping != ledger::template_column_mapping() ||
        import.conventions != ledger::interchange_import_conventions()) {
        return {};
    }
    return std::unexpected(ValidationIssue::with_message(
        "AUDIT_IMPORT_SOURCES_UNTRACEABLE",
        "This section was sliced from a ledger joined from several sheets of " + import.file_name +
            " by an earlier version, which named every row as sheet 'GL' and counted the rows over the joined "
            "list; that workbook holds no such sheet, so a new run could not name where its items stand. Import "
            "the ledger again and slice the section anew before drawing a new run. The runs already finalised "
            "stay as they are.",
        "acceptedImport"));
}

bool header_values_eq(std::span<const records::SourceValueSnapshot> a,
                      std::span<const records::SourceValueSnapshot> b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].raw != b[i].raw || a[i].formula != b[i].formula) return false;
    }
    return true;
}

std::expected<void, ValidationIssue> append_row_decision_event(AuditProject& project, ProjectHistoryKind kind,
                                                               const RowDecision& decision,
                                                               platform::Timestamp accepted_at) {
    const auto decided_at = platform::parse_rfc3339(decision.decided_at);
    if (!decided_at) {
        return std::unexpected(ValidationIssue::make("AUDIT_ROW_DECISION_TIMESTAMP_INVALID",
                                                     "Row decision timestamp must be RFC 3339.", "decisions"));
    }
    if (*decided_at > accepted_at) {
        return std::unexpected(ValidationIssue::make("AUDIT_ROW_DECISION_TIMESTAMP_INVALID",
                                                     "A row decision cannot be dated after the import is accepted.",
                                                     "decisions"));
    }
    return record_history_event(project, kind, decision.actor, *decided_at, decision.reason, decision.row_number);
}

std::expected<void, ValidationIssue> accept_validated_import(AuditProject& project, records::ImportResult import,
                                                             std::string_view actor, platform::Timestamp at) {
    if (auto open = refuse_if_finalised(project); !open) return open;
    auto trimmed = records::require_nonblank(actor, "import acceptance actor");
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));

    std::optional<PriorEvidence> prior;
    if (project.accepted_import) {
        const records::ImportResult& before = project.accepted_import->import_result;
        prior = PriorEvidence{before.mapping_fingerprint, before.header_values, before.decisions};
    }
    auto accepted = archive_accepted_import(std::move(import), *trimmed, at);
    if (!accepted) return std::unexpected(std::move(accepted.error()));
    const bool changed = evidence_changed(prior, accepted->import_result);

    project.accepted_import = std::move(*accepted);
    project.population_definition.reset();
    project.population.reset();
    project.risk_config.reset();
    project.sampling_plan.reset();
    project.current_preview.reset();
    mark_in_progress(project);

    const bool replaced = prior.has_value();
    if (auto recorded = record_history_event(
            project, replaced ? ProjectHistoryKind::import_replaced : ProjectHistoryKind::import_accepted, *trimmed, at,
            replaced ? IMPORT_REPLACED_NOTE : IMPORT_ACCEPTED_NOTE);
        !recorded)
        return recorded;
    if (changed) {
        if (auto recorded =
                record_history_event(project, ProjectHistoryKind::mapping_changed, *trimmed, at, MAPPING_CHANGED_NOTE);
            !recorded)
            return recorded;
    }
    const records::ImportDecisionLedger no_decisions;
    if (auto recorded = record_row_decisions(project, prior ? prior->decisions : no_decisions,
                                             project.accepted_import->import_result.decisions, *trimmed, at);
        !recorded)
        return recorded;
    return refresh_fingerprints(project);
}

std::optional<records::ImportedRow> next_row_with_listed_account_code(ImportedRowCursor& cursor,
                                                                      const std::set<std::string>& codes) {
    while (cursor.next < cursor.rows.size()) {
        const records::ImportedRow& row = cursor.rows[cursor.next++];
        const auto& code = row.normalized.account_code;
        if (code && codes.contains(*code)) return row;
    }
    return std::nullopt;
}

std::optional<std::string> first_unlisted_text(TextSetCursor& cursor, const std::set<std::string>& other) {
    while (cursor.next != cursor.end) {
        const std::string& text = *cursor.next++;
        if (!other.contains(text)) return text;
    }
    return std::nullopt;
}

}  // namespace quarrow::project
