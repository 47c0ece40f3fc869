#include "commands/paired_selection_commands.h"

#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/project_command_steps.h"
#include "import/population_build.h"
#include "paper/paper_figures.h"
#include "project/project_command_result.h"
#include "project/project_finalisation.h"
#include "project/project_population.h"
#include "project/project_preview.h"
#include "project/risk_and_plan.h"
#include "project/working_state.h"

namespace quarrow::commands {
namespace {

using records::AuditProject;
using records::ValidationIssue;

struct Side {
    std::string_view label;
    const records::PopulationDefinition& definition;
};

std::array<Side, 2> sides_of(const PairedSelectionInput& input) {
    return {Side{DEBIT_SIDE_LABEL, input.debit_definition}, Side{CREDIT_SIDE_LABEL, input.credit_definition}};
}

template <class T>
std::expected<T, CommandError> failed(ValidationIssue issue) {
    return std::unexpected(CommandError::from_issue(std::move(issue)));
}

// A side's own step failed: the refusal says which side, before the step's cause.
StepOutcome on_side(const Side& side, std::expected<void, ValidationIssue> done) {
    if (!done) done.error().message = std::string(side.label) + " side: " + done.error().message;
    return from_step(std::move(done));
}

// The opening steps both workers share after the project check: the plan pinned, a finalised
// project refused, the section's rules checked once for both sides.
std::expected<void, CommandError> open_pair(const AuditProject& project, PairedSelectionInput& input) {
    input.sampling_plan = project::pin_default_risk_factor_policy(std::move(input.sampling_plan));
    if (auto open = project::refuse_if_finalised(project); !open) return failed<void>(std::move(open.error()));
    if (auto rules = project::check_section_rules(project, input.risk_config); !rules)
        return failed<void>(std::move(rules.error()));
    if (auto names = project::check_stratum_names(input.sampling_plan); !names)
        return failed<void>(std::move(names.error()));
    return {};
}

// What a side's trial population says: whether it is skipped, and which of the plan's manual
// additions name one of its units.
struct SideTest {
    std::optional<SkippedSide> skipped;
    std::vector<bool> holds_manual;
};

// The side's trial population answers both questions and is dropped; an error is the command's.
std::expected<SideTest, CommandError> side_test(const AuditProject& project, const Side& side,
                                                const records::SamplingPlan& plan) {
    if (!project.accepted_import) return failed<SideTest>(records::project_state_required("acceptedImport"));
    auto trial = import::build_population(project.accepted_import->import_result, side.definition);
    if (trial) {
        // The few additions looked up over the units once; a plan without any costs no pass.
        SideTest test{std::nullopt, std::vector<bool>(plan.manual_additions.size(), false)};
        if (plan.manual_additions.empty()) return test;
        std::unordered_map<std::string_view, std::vector<std::size_t>> wanted;
        for (std::size_t k = 0; k < plan.manual_additions.size(); ++k) {
            wanted[plan.manual_additions[k].unit_id].push_back(k);
        }
        for (const records::PopulationUnit& unit : trial->units) {
            const auto found = wanted.find(unit.unit_id);
            if (found == wanted.end()) continue;
            for (const std::size_t k : found->second) test.holds_manual[k] = true;
        }
        return test;
    }
    using Kind = import::PopulationError::Kind;
    const import::PopulationError& error = trial.error();
    if (error.kind == Kind::no_rows_for_account_codes || error.kind == Kind::no_movement_on_side) {
        return SideTest{paper::skipped_side(side.label, error), std::vector<bool>(plan.manual_additions.size(), false)};
    }
    return failed<SideTest>(ValidationIssue::with_message("AUDIT_POPULATION_BUILD_FAILED",
                                                          std::string(side.label) + " side: " + error.message(),
                                                          "populationDefinition"));
}

std::expected<std::array<SideTest, 2>, CommandError> test_sides(const AuditProject& project,
                                                                const std::array<Side, 2>& sides,
                                                                const records::SamplingPlan& plan) {
    std::array<SideTest, 2> tests;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        auto test = side_test(project, sides[i], plan);
        if (!test) return std::unexpected(std::move(test.error()));
        tests[i] = std::move(*test);
    }
    return tests;
}

// The plan one side draws with. A ledger line lies on one side only, and a plan naming a unit its
// population lacks is refused, so one plan for both sides could never carry a manual addition:
// each side takes the additions of its own units. One on neither side stays with the first side
// drawn, whose check refuses it as a single run would.
records::SamplingPlan side_plan(const records::SamplingPlan& plan, const std::array<SideTest, 2>& tests,
                                std::size_t side, bool first_drawn) {
    records::SamplingPlan taken = plan;
    taken.manual_additions.clear();
    for (std::size_t k = 0; k < plan.manual_additions.size(); ++k) {
        const bool nowhere = !tests[0].holds_manual[k] && !tests[1].holds_manual[k];
        if (tests[side].holds_manual[k] || (nowhere && first_drawn)) {
            taken.manual_additions.push_back(plan.manual_additions[k]);
        }
    }
    return taken;
}

// Population, risk and plan, and preview on `project` for one side, as the single-run commands
// would make them. Within a finalisation, the side's preview is left in `call` for its finalisation.
StepOutcome draw_side(AuditProject& project, const Side& side, const PairedSelectionInput& input,
                      const records::SamplingPlan& plan, std::string_view actor, platform::Timestamp now,
                      project::CallDerivations* call = nullptr) {
    if (auto done = on_side(side, project::build_project_population(project, side.definition, actor, now)); !done)
        return done;
    if (auto done = on_side(side, project::set_project_risk_and_plan(project, input.risk_config, plan, actor, now));
        !done)
        return done;
    return on_side(side, project::preview_project_selection(project, actor, now, call));
}

std::expected<SideSelectionPreview, CommandError> preview_side(AuditProject working, const Side& side,
                                                               const PairedSelectionInput& input,
                                                               const records::SamplingPlan& plan,
                                                               std::string_view actor, platform::Timestamp now) {
    if (auto drawn = draw_side(working, side, input, plan, actor, now); !drawn) return std::unexpected(drawn.error());
    if (!working.population) return failed<SideSelectionPreview>(records::project_state_required("population"));
    if (!working.current_preview) {
        return failed<SideSelectionPreview>(records::project_state_required("currentPreview"));
    }
    std::optional<SideSetAside> set_aside;
    // The population was built from these rows just now, so they read again.
    if (working.accepted_import) {
        if (auto lines = import::set_aside_lines(working.accepted_import->import_result, side.definition))
            set_aside = SideSetAside{std::move(lines->other_side), std::move(lines->no_movement)};
    }
    return SideSelectionPreview{side.definition, std::move(*working.population), std::move(*working.current_preview),
                                std::move(set_aside)};
}

bool pair_id_used(const AuditProject& project, std::string_view run_id) {
    for (const records::FinalisedSelectionSnapshot& snapshot : project.finalised_snapshots) {
        if (snapshot.pair_id && *snapshot.pair_id == run_id) return true;
    }
    return false;
}

// The run ID's own refusals, before any side: a formula-like ID (as every finalisation refuses it),
// and a pair ID used before, which would join this run's sides to an older run's in the working
// paper and the packet.
std::expected<void, CommandError> check_pair_run_id(const AuditProject& project, std::string_view run_id) {
    if (auto form = project::check_run_id_form(run_id); !form) return failed<void>(std::move(form.error()));
    if (pair_id_used(project, run_id)) {
        return failed<void>(ValidationIssue::make("AUDIT_RUN_ID_DUPLICATE",
                                                  "Every finalised selection or revision requires a new run ID.",
                                                  "finalisationMetadata.runId"));
    }
    return {};
}

}  // namespace

std::expected<PairedSelectionPreview, CommandError> preview_audit_selection_pair(AuditProject project,
                                                                                 PairedSelectionInput input,
                                                                                 std::string_view actor,
                                                                                 platform::Timestamp now) {
    if (auto checked = check_received_project(project); !checked) return std::unexpected(std::move(checked.error()));
    if (auto open = open_pair(project, input); !open) return std::unexpected(std::move(open.error()));
    auto trimmed_actor = records::require_nonblank(actor, "paired preview actor");
    if (!trimmed_actor) return failed<PairedSelectionPreview>(std::move(trimmed_actor.error()));

    PairedSelectionPreview reply;
    const std::array<Side, 2> sides = sides_of(input);
    auto tests = test_sides(project, sides, input.sampling_plan);
    if (!tests) return std::unexpected(std::move(tests.error()));
    std::optional<SideSelectionPreview>* members[] = {&reply.debit, &reply.credit};
    bool drawn = false;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        if ((*tests)[i].skipped) {
            reply.skipped_sides.push_back(std::move(*(*tests)[i].skipped));
            continue;
        }
        const records::SamplingPlan plan = side_plan(input.sampling_plan, *tests, i, !drawn);
        drawn = true;
        // Each side starts from the project as received: the debit side from a copy, the credit side
        // from the original, so that no more than one copy is alive at a time.
        auto side = i == 0 ? preview_side(project, sides[i], input, plan, *trimmed_actor, now)
                           : preview_side(std::move(project), sides[i], input, plan, *trimmed_actor, now);
        if (!side) return std::unexpected(std::move(side.error()));
        *members[i] = std::move(*side);
    }
    return reply;
}

std::expected<PairedFinalisationResult, CommandError> finalise_audit_selection_pair(
    AuditProject project, PairedSelectionInput input, std::string_view run_id, std::string_view actor,
    std::optional<FirmPolicyOverrideInput> firm_policy_override, platform::Timestamp now) {
    project::CallDerivations call;
    if (auto checked = check_received_project(project, call); !checked)
        return std::unexpected(std::move(checked.error()));
    if (auto open = open_pair(project, input); !open) return std::unexpected(std::move(open.error()));
    auto pair_id = records::require_nonblank(run_id, "paired finalisation run ID");
    if (!pair_id) return failed<PairedFinalisationResult>(std::move(pair_id.error()));
    auto trimmed_actor = records::require_nonblank(actor, "paired finalisation actor");
    if (!trimmed_actor) return failed<PairedFinalisationResult>(std::move(trimmed_actor.error()));
    if (auto sound = check_pair_run_id(project, *pair_id); !sound) return std::unexpected(std::move(sound.error()));

    const std::string time_text = project::finalisation_time_text(now);
    std::optional<records::FirmPolicyOverride> terms;
    if (firm_policy_override) {
        // The actor as the metadata records it, authorised at the finalisation instant.
        terms = records::FirmPolicyOverride{*trimmed_actor, std::move(firm_policy_override->reason),
                                            std::move(firm_policy_override->policy_reference), time_text};
    }

    // The received project is the working copy: a failure drops it whole, and the page keeps what
    // it sent.
    PairedFinalisationOutcome outcome;
    int finalised = 0;
    const std::array<Side, 2> sides = sides_of(input);
    auto tests = test_sides(project, sides, input.sampling_plan);
    if (!tests) return std::unexpected(std::move(tests.error()));
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const Side& side = sides[i];
        if ((*tests)[i].skipped) {
            outcome.skipped_sides.push_back(std::move(*(*tests)[i].skipped));
            continue;
        }
        if (finalised > 0) {
            // The last snapshot is the one finalised just above, which its finalisation checked.
            const std::string reason =
                "Paired run " + *pair_id + ": proceeding to the " + std::string(side.label) + " side.";
            if (auto done = from_step(project::reopen_just_finalised_project(project, *trimmed_actor, reason, now));
                !done)
                return std::unexpected(std::move(done.error()));
        }
        const records::SamplingPlan plan = side_plan(input.sampling_plan, *tests, i, finalised == 0);
        if (auto drawn = draw_side(project, side, input, plan, *trimmed_actor, now, &call); !drawn)
            return std::unexpected(std::move(drawn.error()));
        const selection::FinalisationMetadata metadata{*pair_id + " \u2014 " + std::string(side.label), *trimmed_actor,
                                                       time_text, *pair_id};
        if (auto done = on_side(side, project::finalise_project_selection(project, metadata, terms, 0, &call)); !done)
            return std::unexpected(std::move(done.error()));
        ++finalised;
    }
    if (finalised == 0) {
        return failed<PairedFinalisationResult>(
            ValidationIssue::make("AUDIT_PAIR_BOTH_SIDES_EMPTY",
                                  "Neither side of this section has a population to sample.", "populationDefinition"));
    }
    // The last finalisation ended with its history event, which fingerprinted the project as it is now.
    call.keep_state_fingerprint(project);
    return PairedFinalisationResult{project::validated_project_response(std::move(project), 0, call),
                                    std::move(outcome)};
}

void preview_audit_selection_pair_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::preview_audit_selection_pair::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const Clock& clock = services.clock;
    auto outcome = run_blocking_worker(services.runtime, worker_failures::paired_preview, [&] {
        PairedSelectionInput input{std::move(arguments->debit_definition), std::move(arguments->credit_definition),
                                   std::move(arguments->risk_config), std::move(arguments->sampling_plan)};
        return preview_audit_selection_pair(std::move(arguments->project), std::move(input), arguments->actor,
                                            clock.now());
    });
    answer_outcome(request.reply, outcome,
                   [](const PairedSelectionPreview& reply, std::string& out) { reply.write_json_compact(out); });
}

void finalise_audit_selection_pair_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::finalise_audit_selection_pair::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const Clock& clock = services.clock;
    auto outcome = run_blocking_worker(services.runtime, worker_failures::paired_finalise, [&] {
        PairedSelectionInput input{std::move(arguments->debit_definition), std::move(arguments->credit_definition),
                                   std::move(arguments->risk_config), std::move(arguments->sampling_plan)};
        return finalise_audit_selection_pair(std::move(arguments->project), std::move(input), arguments->run_id,
                                             arguments->actor, std::move(arguments->firm_policy_override), clock.now());
    });
    answer_outcome(request.reply, outcome,
                   [](const PairedFinalisationResult& reply, std::string& out) { reply.write_json_compact(out); });
}

}  // namespace quarrow::commands
