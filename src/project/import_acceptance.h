#pragma once
// A project's first working step: accepting a validated import, recording what the acceptance
// changed, the row decisions made or withdrawn included, and clearing what lies downstream of it
// (freezing the population from it is project/project_population.h). It stops at its first
// finding; a finding after the project was changed leaves it half changed, and the caller drops it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/timestamp.h"
#include "records/import_records.h"
#include "records/population_records.h"
#include "records/project_records.h"
#include "records/validation_issue.h"

namespace quarrow::project {

inline constexpr std::string_view IMPORT_ACCEPTED_NOTE =
    "Validated import accepted; downstream population and selection state is empty.";
inline constexpr std::string_view IMPORT_REPLACED_NOTE =
    "Validated import replaced; current downstream population and selection state was invalidated.";
inline constexpr std::string_view MAPPING_CHANGED_NOTE =
    "The accepted replacement uses different retained header, column-mapping, convention, or import-requirement "
    "evidence.";
inline constexpr std::string_view USER_EXCLUSION_WITHDRAWN_NOTE =
    "Prior explicit user exclusion removed in the accepted replacement import.";
inline constexpr std::string_view INCLUSION_OVERRIDE_WITHDRAWN_NOTE =
    "Prior structural-inclusion override removed in the accepted replacement import.";

// The import checked and wrapped: "audit-accepted-import-v2", `at`, the actor as given (already
// trimmed) and the full import fingerprint. The import's own check's finding otherwise.
std::expected<records::AcceptedImport, records::ValidationIssue> archive_accepted_import(records::ImportResult import,
                                                                                         std::string actor,
                                                                                         platform::Timestamp at);

// Stores the import as the project's accepted import, clears population definition, population,
// risk configuration, plan and preview, and records import_accepted or import_replaced, then
// mapping_changed when the retained evidence differs from the prior import's, then one event per
// new, changed or withdrawn row decision. The fingerprints are refreshed once, after the last.
std::expected<void, records::ValidationIssue> accept_validated_import(records::AuditProject& project,
                                                                      records::ImportResult import,
                                                                      std::string_view actor, platform::Timestamp at);

// A ledger joined from several sheets by an earlier build names each of its rows as sheet "GL",
// counted over the joined list: sources the client's workbook does not hold. A new run over such an
// import would state them, so it is refused with AUDIT_IMPORT_SOURCES_UNTRACEABLE, saying what to
// do; the runs finalised over it stay as they are. Likewise a join of a later build that named each
// row's sheet but kept no sheet's heading row.
std::expected<void, records::ValidationIssue> check_sources_traceable(const records::AuditProject& project);

// Same kind, raw text and formula pair by pair; the caller compares the lengths first.
bool header_values_eq(std::span<const records::SourceValueSnapshot> a, std::span<const records::SourceValueSnapshot> b);

// The event of one row decision: its actor, its decidedAt read as the time, its reason as the
// note, its row. A decidedAt that is not RFC 3339, or that lies after `accepted_at` (the decision
// would then date the project past its acceptance for good), is refused with
// AUDIT_ROW_DECISION_TIMESTAMP_INVALID. The fingerprints are left for the caller to refresh.
std::expected<void, records::ValidationIssue> append_row_decision_event(records::AuditProject& project,
                                                                        records::ProjectHistoryKind kind,
                                                                        const records::RowDecision& decision,
                                                                        platform::Timestamp accepted_at);

// Slicing a section's rows out of the engagement ledger.

// Where the next call resumes.
struct ImportedRowCursor {
    std::span<const records::ImportedRow> rows;
    std::size_t next = 0;
};
// The next row, copied, whose normalised account code is present and listed (exact bytes); rows
// without a code are passed over. None at the end.
std::optional<records::ImportedRow> next_row_with_listed_account_code(ImportedRowCursor& cursor,
                                                                      const std::set<std::string>& codes);

struct TextSetCursor {
    std::set<std::string>::const_iterator next;
    std::set<std::string>::const_iterator end;
};
// The next text of the cursor's set, in ascending order, that `other` lacks. None at the end.
std::optional<std::string> first_unlisted_text(TextSetCursor& cursor, const std::set<std::string>& other);

}  // namespace quarrow::project
