#pragma once
// The paired commands: a section previewed and finalised on its debit side and then its credit
// side, each with its own population definition under one risk configuration and one plan. A side
// without a population is skipped with its reason instead of failing the command.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "commands/project_arguments.h"
#include "platform/timestamp.h"
#include "records/paper_figures_records.h"
#include "records/population_records.h"
#include "records/project_records.h"
#include "records/record_forms.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"

namespace quarrow::commands {

using records::CREDIT_SIDE_LABEL;
using records::DEBIT_SIDE_LABEL;

// A side that was not computed, and why; declared with the working paper's figures, which name it too.
using records::SkippedSide;

// One computed side of a paired preview.
// What the bridge counts together as the other side's, told apart: the lines that move the other
// side, and the lines of no movement, which neither side holds.
struct SideSetAside {
    records::PopulationMetrics other_side;
    records::PopulationMetrics no_movement;

    bool operator==(const SideSetAside&) const = default;
    static constexpr std::string_view json_name = "SideSetAside";
    template <class = void>
    static auto json_fields() {
        using R = SideSetAside;
        return records::fields(records::field<&R::other_side>("otherSide"),
                               records::field<&R::no_movement>("noMovement"));
    }
    QUARROW_RECORD_COMPACT_WRITER(SideSetAside)
};

struct SideSelectionPreview {
    records::PopulationDefinition definition;  // as received
    records::PopulationResult population;
    records::SelectionPreview preview;
    std::optional<SideSetAside> set_aside;

    bool operator==(const SideSelectionPreview&) const = default;
    static constexpr std::string_view json_name = "SideSelectionPreview";
    template <class = void>
    static auto json_fields() {
        using R = SideSelectionPreview;
        return records::fields(records::field<&R::definition>("definition"),
                               records::field<&R::population>("population"), records::field<&R::preview>("preview"),
                               records::field<&R::set_aside>("setAside", records::defaulted));
    }
    QUARROW_RECORD_COMPACT_WRITER(SideSelectionPreview)
};

// The paired preview's reply; a skipped side is null and listed in skippedSides, in side order.
struct PairedSelectionPreview {
    std::optional<SideSelectionPreview> debit;
    std::optional<SideSelectionPreview> credit;
    std::vector<SkippedSide> skipped_sides;

    bool operator==(const PairedSelectionPreview&) const = default;
    static constexpr std::string_view json_name = "PairedSelectionPreview";
    template <class = void>
    static auto json_fields() {
        using R = PairedSelectionPreview;
        return records::fields(records::field<&R::debit>("debit"), records::field<&R::credit>("credit"),
                               records::field<&R::skipped_sides>("skippedSides"));
    }
    QUARROW_RECORD_COMPACT_WRITER(PairedSelectionPreview)
};

struct PairedFinalisationOutcome {
    std::vector<SkippedSide> skipped_sides;

    bool operator==(const PairedFinalisationOutcome&) const = default;
    static constexpr std::string_view json_name = "PairedFinalisationOutcome";
    template <class = void>
    static auto json_fields() {
        using R = PairedFinalisationOutcome;
        return records::fields(records::field<&R::skipped_sides>("skippedSides"));
    }
    QUARROW_RECORD_COMPACT_WRITER(PairedFinalisationOutcome)
};

// The paired finalisation's reply: the changed project and the sides it skipped.
struct PairedFinalisationResult {
    records::ProjectCommandResult workspace;
    PairedFinalisationOutcome outcome;

    bool operator==(const PairedFinalisationResult&) const = default;
    static constexpr std::string_view json_name = "PairedFinalisationResult";
    template <class = void>
    static auto json_fields() {
        using R = PairedFinalisationResult;
        return records::fields(records::field<&R::workspace>("workspace"), records::field<&R::outcome>("outcome"));
    }
    QUARROW_RECORD_COMPACT_WRITER(PairedFinalisationResult)
};

// What both workers take: the two definitions, debit first, under one configuration and plan.
struct PairedSelectionInput {
    records::PopulationDefinition debit_definition;
    records::PopulationDefinition credit_definition;
    records::RiskConfig risk_config;
    records::SamplingPlan sampling_plan;
};

// The workers, at the one instant their clock gave. Each owns the project it is given: the preview
// copies it once for the debit side and hands the original to the credit side; the finalisation
// changes it in place and answers it.
std::expected<PairedSelectionPreview, CommandError> preview_audit_selection_pair(records::AuditProject project,
                                                                                 PairedSelectionInput input,
                                                                                 std::string_view actor,
                                                                                 platform::Timestamp now);
std::expected<PairedFinalisationResult, CommandError> finalise_audit_selection_pair(
    records::AuditProject project, PairedSelectionInput input, std::string_view run_id, std::string_view actor,
    std::optional<FirmPolicyOverrideInput> firm_policy_override, platform::Timestamp now);

}  // namespace quarrow::commands
