#include "project/project_preview.h"

#include <optional>
#include <utility>

#include "project/import_acceptance.h"
#include "project/project_history.h"
#include "project/project_history_detail.h"
#include "project/section_side.h"
#include "project/working_state.h"
#include "selection/selection_preview.h"

namespace quarrow::project {

using records::AuditProject;
using records::ValidationIssue;

std::expected<records::SelectionPreview, selection::SamplingError> run_selection(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    const selection::SectionView& section) {
    detail::count_pass(detail::EvidencePass::selection_run);
    constexpr unsigned every_core = 0;
    return selection::preview_selection(population, config, plan, every_core, section);
}

std::expected<void, ValidationIssue> preview_project_selection(AuditProject& project, std::string_view actor,
                                                               platform::Timestamp at, CallDerivations* call) {
    if (auto open = refuse_if_finalised(project); !open) return open;
    if (auto traceable = check_sources_traceable(project); !traceable) return traceable;
    auto trimmed = records::require_nonblank(actor, "preview actor");
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
    if (!project.population) return std::unexpected(records::project_state_required("population"));
    if (!project.risk_config) return std::unexpected(records::project_state_required("riskConfig"));
    if (!project.sampling_plan) return std::unexpected(records::project_state_required("samplingPlan"));
    // A side of a section is drawn with its other side in view of the rules that look across.
    auto other = SectionOtherSide::of_project(
        project, project.population_definition
                     ? other_side_for_new_draw(*project.population_definition, *project.risk_config)
                     : std::nullopt);
    if (!other) {
        return std::unexpected(
            ValidationIssue::with_message("AUDIT_PREVIEW_FAILED", other.error().message(), "currentPreview"));
    }
    const selection::SectionView section = other->view();
    const PreviewOutcome* held =
        call != nullptr ? call->preview(*project.population, *project.risk_config, *project.sampling_plan, section)
                        : nullptr;
    std::optional<PreviewOutcome> drawn;
    if (held == nullptr) {
        drawn = run_selection(*project.population, *project.risk_config, *project.sampling_plan, section);
        held = &*drawn;
    }
    if (!*held) {
        return std::unexpected(
            ValidationIssue::with_message("AUDIT_PREVIEW_FAILED", held->error().message(), "currentPreview"));
    }
    if (drawn && call == nullptr) {
        project.current_preview = std::move(**drawn);
    } else {
        // The call keeps its preview for the reply's check, which compares the stored one with it.
        project.current_preview = **held;
        if (drawn)
            call->keep_preview(*project.population, *project.risk_config, *project.sampling_plan, section,
                               std::move(*drawn));
    }
    mark_in_progress(project);
    return append_history_event(project, records::ProjectHistoryKind::preview_created, *trimmed, at,
                                PREVIEW_CREATED_NOTE);
}

}  // namespace quarrow::project
