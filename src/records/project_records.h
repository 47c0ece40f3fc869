#pragma once
// The audit project of one section and what it keeps: its history of changes, its finalised
// selection snapshots, its details and status, and the inputs of its two fingerprints. The
// records carry values only; the project's checks and operations judge and change them.
//
// Timestamps are instants in UTC, written "YYYY-MM-DDTHH:MM:SS" with a fraction only when there
// is one (3, 6 or 9 digits) and "Z"; read from RFC 3339 text with any offset. The text given is
// not kept. (A sample run's own finalisedAt is the text handed to finalisation, with "+00:00".)

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sha256.h"
#include "platform/timestamp.h"
#include "records/engagement_facts_records.h"
#include "records/fingerprint_input.h"
#include "records/import_records.h"
#include "records/population_records.h"
#include "records/record_forms.h"
#include "records/risk_records.h"
#include "records/sample_run_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "records/validation_issue.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// History

inline constexpr std::string_view PROJECT_HISTORY_FINGERPRINT_VERSION = "audit-project-history-v1";

enum class ProjectHistoryKind : std::uint8_t {
    created,
    details_updated,
    import_accepted,
    import_replaced,
    mapping_changed,
    row_excluded,
    row_restored,
    population_built,
    risk_or_plan_updated,
    preview_created,
    selection_finalised,
    reopened,
    export_generated,
};
constexpr auto json_wire_names(ProjectHistoryKind) {
    return std::array<std::string_view, 13>{"created",         "details_updated",     "import_accepted",
                                            "import_replaced", "mapping_changed",     "row_excluded",
                                            "row_restored",    "population_built",    "risk_or_plan_updated",
                                            "preview_created", "selection_finalised", "reopened",
                                            "export_generated"};
}

// One recorded change. The row and the run are written as null when absent, never left out; the
// array form must hold all eight elements.
struct ProjectHistoryEvent {
    std::uint32_t sequence = 0;  // from 1
    ProjectHistoryKind kind = ProjectHistoryKind::created;
    platform::Timestamp at;
    std::string actor;
    std::uint32_t project_revision = 0;
    std::string note;
    std::optional<std::uint32_t> row_number;  // the source row a row decision concerns
    std::optional<std::string> run_id;        // the run a finalisation or an export concerns

    bool operator==(const ProjectHistoryEvent&) const = default;
    static constexpr std::string_view json_name = "ProjectHistoryEvent";
    template <class = void>
    static auto json_fields() {
        using R = ProjectHistoryEvent;
        return fields(field<&R::sequence>("sequence"), field<&R::kind>("kind"), field<&R::at>("at"),
                      field<&R::actor>("actor"), field<&R::project_revision>("projectRevision"),
                      field<&R::note>("note"), field<&R::row_number>("rowNumber"), field<&R::run_id>("runId"));
    }
    QUARROW_RECORD_FORMS(ProjectHistoryEvent)
};

// The history fingerprint's input: the compact array [version, projectId, [events…]]; nothing
// else of the project enters it.
struct ProjectHistoryFingerprintInput {
    std::string_view version = PROJECT_HISTORY_FINGERPRINT_VERSION;
    std::string_view project_id;
    std::span<const ProjectHistoryEvent> history;

    static constexpr bool json_array_form = true;
    static constexpr std::string_view json_name = "ProjectHistoryFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = ProjectHistoryFingerprintInput;
        return fields(field<&R::version>("version"), field<&R::project_id>("projectId"), field<&R::history>("history"));
    }
};

// Lowercase hexadecimal SHA-256 of the history fingerprint's input. The input streams into the
// hash, which cannot fail, so neither can this.
std::string project_history_fingerprint(std::string_view project_id, std::span<const ProjectHistoryEvent> history);

// ---------------------------------------------------------------------------------------------
// Details and status

// The user's description of the project; also a snapshot's "projectDetails".
struct AuditProjectDetails {
    std::string gl_source_description;
    std::string account_or_cycle;
    std::string audit_objective;
    std::optional<std::string> completeness_population_description;  // null when absent

    bool operator==(const AuditProjectDetails&) const = default;
    static constexpr std::string_view json_name = "AuditProjectDetails";
    template <class = void>
    static auto json_fields() {
        using R = AuditProjectDetails;
        return fields(field<&R::gl_source_description>("glSourceDescription"),
                      field<&R::account_or_cycle>("accountOrCycle"), field<&R::audit_objective>("auditObjective"),
                      field<&R::completeness_population_description>("completenessPopulationDescription"));
    }
    QUARROW_RECORD_FORMS(AuditProjectDetails)
};

enum class ProjectStatus : std::uint8_t { draft, in_progress, finalised, reopened };
constexpr auto json_wire_names(ProjectStatus) {
    return std::array<std::string_view, 4>{"draft", "in_progress", "finalised", "reopened"};
}

// ---------------------------------------------------------------------------------------------
// Finalised snapshots

// Everything one finalised run was drawn from and produced, frozen at finalisation and never
// changed. Only the pair id is optional: written as null when absent, and in the array form an
// array that stops before it leaves it absent (so fourteen elements fail at the fingerprint, 15).
struct FinalisedSelectionSnapshot {
    std::string snapshot_version;
    std::string snapshot_id;
    std::uint32_t project_revision = 0;
    platform::Timestamp finalised_at;
    std::string finalised_by;
    AuditProjectDetails project_details;
    ResolvedEngagementFacts engagement;
    Shared<AcceptedImport> accepted_import;  // the project's own, shared, while they are equal
    PopulationDefinition population_definition;
    Shared<PopulationResult> population;  // the same
    RiskConfig risk_config;
    SamplingPlan sampling_plan;
    SelectionPreview selection_preview;
    SampleRun sample_run;
    std::optional<std::string> pair_id;  // shared by the two sides of a paired finalisation
    std::string snapshot_fingerprint;

    bool operator==(const FinalisedSelectionSnapshot&) const = default;
    static constexpr std::string_view json_name = "FinalisedSelectionSnapshot";
    template <class = void>
    static auto json_fields() {
        using R = FinalisedSelectionSnapshot;
        return fields(field<&R::snapshot_version>("snapshotVersion"), field<&R::snapshot_id>("snapshotId"),
                      field<&R::project_revision>("projectRevision"), field<&R::finalised_at>("finalisedAt"),
                      field<&R::finalised_by>("finalisedBy"), field<&R::project_details>("projectDetails"),
                      field<&R::engagement>("engagement"), field<&R::accepted_import>("acceptedImport"),
                      field<&R::population_definition>("populationDefinition"), field<&R::population>("population"),
                      field<&R::risk_config>("riskConfig"), field<&R::sampling_plan>("samplingPlan"),
                      field<&R::selection_preview>("selectionPreview"), field<&R::sample_run>("sampleRun"),
                      field<&R::pair_id>("pairId", defaulted), field<&R::snapshot_fingerprint>("snapshotFingerprint"));
    }
    QUARROW_RECORD_FORMS(FinalisedSelectionSnapshot)
};

inline constexpr std::string_view FINALISED_SNAPSHOT_VERSION = "audit-finalised-snapshot-v1";

// The snapshot fingerprint's input: fourteen members of the snapshot in their order. The frozen
// engagement facts and the fingerprint itself are left out, key and value; the pair id is written
// as null when absent.
struct SnapshotFingerprintInput {
    std::string_view snapshot_version;
    std::string_view snapshot_id;
    std::uint32_t project_revision = 0;
    platform::Timestamp finalised_at;
    std::string_view finalised_by;
    const AuditProjectDetails* project_details = nullptr;
    const AcceptedImport* accepted_import = nullptr;
    const PopulationDefinition* population_definition = nullptr;
    const PopulationResult* population = nullptr;
    const RiskConfig* risk_config = nullptr;
    const SamplingPlan* sampling_plan = nullptr;
    const SelectionPreview* selection_preview = nullptr;
    const SampleRun* sample_run = nullptr;
    const std::optional<std::string>* pair_id = nullptr;

    explicit SnapshotFingerprintInput(const FinalisedSelectionSnapshot& s)
        : snapshot_version(s.snapshot_version),
          snapshot_id(s.snapshot_id),
          project_revision(s.project_revision),
          finalised_at(s.finalised_at),
          finalised_by(s.finalised_by),
          project_details(&s.project_details),
          accepted_import(&s.accepted_import.get()),
          population_definition(&s.population_definition),
          population(&s.population.get()),
          risk_config(&s.risk_config),
          sampling_plan(&s.sampling_plan),
          selection_preview(&s.selection_preview),
          sample_run(&s.sample_run),
          pair_id(&s.pair_id) {}

    static constexpr std::string_view json_name = "SnapshotFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = SnapshotFingerprintInput;
        return fields(field<&R::snapshot_version>("snapshotVersion"), field<&R::snapshot_id>("snapshotId"),
                      field<&R::project_revision>("projectRevision"), field<&R::finalised_at>("finalisedAt"),
                      field<&R::finalised_by>("finalisedBy"), field<&R::project_details>("projectDetails"),
                      field<&R::accepted_import>("acceptedImport"),
                      field<&R::population_definition>("populationDefinition"), field<&R::population>("population"),
                      field<&R::risk_config>("riskConfig"), field<&R::sampling_plan>("samplingPlan"),
                      field<&R::selection_preview>("selectionPreview"), field<&R::sample_run>("sampleRun"),
                      field<&R::pair_id>("pairId"));
    }
};

// ---------------------------------------------------------------------------------------------
// The project

inline constexpr std::string_view PROJECT_STATE_FINGERPRINT_VERSION = "audit-project-state-v1";

// The six optional records are written as null when absent; null or a missing key reads as absent.
// Every other member is required, the two lists included (empty arrays, never null).
struct AuditProject {
    std::uint32_t schema_version = 0;
    std::string project_id;
    std::uint32_t revision = 0;
    ProjectStatus status = ProjectStatus::draft;
    AuditProjectDetails details;
    ResolvedEngagementFacts engagement;
    SharedOptional<AcceptedImport> accepted_import;  // shared with the snapshots that froze it
    std::optional<PopulationDefinition> population_definition;
    SharedOptional<PopulationResult> population;  // the same
    std::optional<RiskConfig> risk_config;
    std::optional<SamplingPlan> sampling_plan;
    std::optional<SelectionPreview> current_preview;
    std::vector<FinalisedSelectionSnapshot> finalised_snapshots;  // in the order made
    std::vector<ProjectHistoryEvent> history;                     // in the order recorded
    std::string history_fingerprint_version;
    std::string history_fingerprint;
    platform::Timestamp created_at;
    platform::Timestamp last_modified_at;
    std::string project_fingerprint_version;
    std::string project_fingerprint;  // over every member before it (ProjectFingerprintInput)

    bool operator==(const AuditProject&) const = default;
    static constexpr std::string_view json_name = "AuditProject";
    template <class = void>
    static auto json_fields() {
        using R = AuditProject;
        return fields(field<&R::schema_version>("schemaVersion"), field<&R::project_id>("projectId"),
                      field<&R::revision>("revision"), field<&R::status>("status"), field<&R::details>("details"),
                      field<&R::engagement>("engagement"), field<&R::accepted_import>("acceptedImport"),
                      field<&R::population_definition>("populationDefinition"), field<&R::population>("population"),
                      field<&R::risk_config>("riskConfig"), field<&R::sampling_plan>("samplingPlan"),
                      field<&R::current_preview>("currentPreview"),
                      field<&R::finalised_snapshots>("finalisedSnapshots"), field<&R::history>("history"),
                      field<&R::history_fingerprint_version>("historyFingerprintVersion"),
                      field<&R::history_fingerprint>("historyFingerprint"), field<&R::created_at>("createdAt"),
                      field<&R::last_modified_at>("lastModifiedAt"),
                      field<&R::project_fingerprint_version>("projectFingerprintVersion"),
                      field<&R::project_fingerprint>("projectFingerprint"));
    }
    QUARROW_RECORD_FORMS(AuditProject)

    // Where a project may be absent (an account's member), null reads as no project; the value
    // reader above refuses null, and its callers test for null first.
    static ReadResult<std::optional<AuditProject>> read_json_optional(std::string_view text);
};

// The project fingerprint's input: the project's compact form cut after projectFingerprintVersion
// and closed, so the stored fingerprint never enters its own input. Written by the project's own
// field declarations, so the two cannot drift apart.
//
// Each snapshot's fingerprint input is its own compact form less two members, so the pass that
// hashes the project can feed a snapshot's digest too: `snapshot_hashes`, when given, holds one
// hash per snapshot in the list's order (null: not fed), each of which receives exactly that
// snapshot's SnapshotFingerprintInput bytes.
struct ProjectFingerprintInput {
    const AuditProject* project = nullptr;
    std::span<platform::Sha256* const> snapshot_hashes = {};
};
struct ProjectFingerprintInputCodec {
    using type = ProjectFingerprintInput;
    static void write(JsonWriter& w, const ProjectFingerprintInput& v);
};
template <>
struct DefaultCodecOf<ProjectFingerprintInput> {
    using type = ProjectFingerprintInputCodec;
};

// ---------------------------------------------------------------------------------------------
// The reply of a project command

// The notice every project command's reply carries: the program records evidence and concludes
// nothing.
inline constexpr std::string_view PROJECT_METHOD_NOTICE =
    "Zelvik records population and selection evidence only. It does not conclude that an assertion is satisfied "
    "or that the population is complete.";

// The project as it now stands, the project check's findings on it (information for the page, not
// a failure) and the notice. Each finding is written {code, message, field}, the field null when
// absent: the finding's own declaration order, unlike the key-ordered findings of a command error.
struct ProjectCommandResult {
    AuditProject project;
    std::vector<ValidationIssue> validation_issues;
    std::string notice;

    bool operator==(const ProjectCommandResult&) const = default;
    static constexpr std::string_view json_name = "ProjectCommandResult";
    template <class = void>
    static auto json_fields() {
        using R = ProjectCommandResult;
        return fields(field<&R::project>("project"), field<&R::validation_issues>("validationIssues"),
                      field<&R::notice>("notice"));
    }
    QUARROW_RECORD_FORMS(ProjectCommandResult)
};

// ---------------------------------------------------------------------------------------------
// Findings about project state

// AUDIT_PROJECT_STATE_REQUIRED: a member the project's state needs is absent.
ValidationIssue project_state_required(std::string_view field);

// The methodology of a risk configuration must not restate the project's facts differently: its
// audit objective equals the project's byte for byte, and a stated materiality or performance
// materiality equals the engagement's by value, parsed exactly as written ("1000.00" equals
// "1000"; "1,000" and " 1000" fail). One issue, AUDIT_METHODOLOGY_PROJECT_DETAILS_MISMATCH at
// "riskConfig.methodology", or nothing.
std::optional<ValidationIssue> check_methodology_matches_project(std::string_view audit_objective,
                                                                 const ResolvedEngagementFacts& facts,
                                                                 const RiskConfig& risk_config);

}  // namespace quarrow::records
