#include "project/project_population.h"

#include <utility>

#include "import/population_build.h"
#include "import/population_integrity.h"
#include "project/project_checks.h"
#include "project/project_history.h"
#include "project/project_history_detail.h"
#include "project/working_state.h"

namespace quarrow::project {

using records::AuditProject;
using records::ProjectHistoryKind;
using records::ValidationIssue;

std::expected<void, ValidationIssue> build_project_population(AuditProject& project,
                                                              records::PopulationDefinition definition,
                                                              std::string_view actor, platform::Timestamp at) {
    if (auto open = refuse_if_finalised(project); !open) return open;
    auto trimmed = records::require_nonblank(actor, "population actor");
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
    if (!project.accepted_import) {
        return std::unexpected(ValidationIssue::make(
            "AUDIT_IMPORT_REQUIRED", "Accept an import before building the population.", "acceptedImport"));
    }
    if (auto archived = validate_accepted_import_archive(*project.accepted_import); !archived) return archived;
    auto population = import::build_population(project.accepted_import->import_result, definition);
    if (!population) {
        return std::unexpected(ValidationIssue::with_message("AUDIT_POPULATION_BUILD_FAILED",
                                                             population.error().message(), "populationDefinition"));
    }
    detail::count_pass(detail::EvidencePass::population_check);
    if (auto sound = import::validate_integrity(*population); !sound) {
        return std::unexpected(
            ValidationIssue::with_message("AUDIT_POPULATION_INTEGRITY_FAILED", sound.error().message(), "population"));
    }

    project.population_definition = std::move(definition);
    project.population = std::move(*population);
    project.risk_config.reset();
    project.sampling_plan.reset();
    project.current_preview.reset();
    mark_in_progress(project);
    return append_history_event(project, ProjectHistoryKind::population_built, *trimmed, at, POPULATION_BUILT_NOTE);
}

}  // namespace quarrow::project
