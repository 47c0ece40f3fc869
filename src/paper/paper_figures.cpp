#include "paper/paper_figures.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "import/population_build.h"
#include "platform/decimal.h"
#include "platform/decimal_sum.h"
#include "records/paper_figures_records.h"
#include "selection/risk_evaluation.h"
#include "selection/selection_plan_checks_detail.h"
#include "selection/selection_preview_detail.h"

namespace quarrow::paper {
namespace {

using records::FinalisedSelectionSnapshot;
using records::PaperStratumFigures;
using records::PaperUnassignedUnit;
using records::StratumDefinition;
using selection::UnitIndex;

constexpr std::string_view DEBITS = records::DEBIT_SIDE_LABEL;
constexpr std::string_view CREDITS = records::CREDIT_SIDE_LABEL;

// An amount as the paper prints it: exact, with at least two decimals.
std::string paper_amount(const platform::DecimalSum& sum) {
    std::string text = sum.canonical_text();
    const std::size_t point = text.find('.');
    const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
    if (point == std::string::npos) text += '.';
    for (std::size_t d = decimals; d < 2; ++d) text += '0';
    return text;
}

std::string paper_amount(const platform::Decimal& value) {
    platform::DecimalSum sum;
    sum.add(value);
    return paper_amount(sum);
}

// The ranks a draw took its units from, found again the way the draw found them: the carve-outs
// and manual additions of the stored evaluation and plan leave the residual, and each stratum's
// test sorts it. `strata` is empty for a single draw; `in_none` then stays empty too.
struct Membership {
    std::vector<std::size_t> residual;
    std::vector<std::vector<std::size_t>> strata;  // by the plan's declared order
    std::vector<std::size_t> in_none;
    bool overlapping = false;  // a unit two strata hold: the plan's check would have refused it
};

Membership membership_of(const records::SamplingPlan& plan, const records::RiskEvaluation& evaluation,
                         const UnitIndex& index) {
    selection::SelectionState state(index.size());
    selection::carve_out(evaluation, plan, index, state);
    selection::add_manual_units(evaluation, plan, index, state);
    selection::build_residual(state);
    Membership out;
    out.residual = std::move(state.residual);
    const auto* stratified = std::get_if<records::SamplingMethod::Stratified>(&plan.method);
    if (stratified == nullptr) return out;
    const selection::StrataTests tests(stratified->strata, index);
    out.strata.resize(stratified->strata.size());
    std::vector<std::size_t> in;
    for (std::size_t rank : out.residual) {
        if (!tests.containing(rank, in)) {
            out.overlapping = true;
            continue;
        }
        if (in.empty()) {
            out.in_none.push_back(rank);
        } else {
            out.strata[in.front()].push_back(rank);
        }
    }
    return out;
}

std::optional<std::string> amount_of(std::span<const std::size_t> ranks, const UnitIndex& index) {
    platform::DecimalSum sum;
    for (std::size_t rank : ranks) {
        const auto& exposure = index.exposure(rank);
        if (!exposure) return std::nullopt;
        sum.add(*exposure);
    }
    return paper_amount(sum);
}

// Where a stratum stands among the others: amount bands by their lower bound, then their upper
// one (an open band last), then named sets in their declared order, then the stratum of units in
// no other.
struct BoundsKey {
    int group = 0;  // 0 band, 1 named set, 2 the unassigned stratum, 3 a stratum the plan lacks
    platform::Decimal minimum;
    std::optional<platform::Decimal> maximum;
    std::size_t declared = 0;
};

bool before(const BoundsKey& a, const BoundsKey& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.group == 0) {
        if (a.minimum != b.minimum) return a.minimum < b.minimum;
        if (a.maximum.has_value() != b.maximum.has_value()) return a.maximum.has_value();
        if (a.maximum && *a.maximum != *b.maximum) return *a.maximum < *b.maximum;
    }
    return a.declared < b.declared;
}

BoundsKey bounds_key(const StratumDefinition& stratum, std::size_t declared) {
    BoundsKey key;
    key.declared = declared;
    const auto* band = std::get_if<records::StratumMembership::AmountBand>(&stratum.membership);
    if (band == nullptr) {
        key.group = 1;
        return key;
    }
    if (band->minimum_inclusive) {
        if (auto value = platform::Decimal::parse(*band->minimum_inclusive)) key.minimum = *value;
    }
    if (band->maximum_exclusive) {
        if (auto value = platform::Decimal::parse(*band->maximum_exclusive)) key.maximum = *value;
    }
    return key;
}

std::string bounds_text(const StratumDefinition& stratum) {
    const auto* band = std::get_if<records::StratumMembership::AmountBand>(&stratum.membership);
    if (band == nullptr) return stratum.name + " holding named units only";
    const std::string minimum = band->minimum_inclusive.value_or("0");
    if (!band->maximum_exclusive) return stratum.name + " from " + minimum + " upward";
    return stratum.name + " from " + minimum + " to under " + *band->maximum_exclusive;
}

// The residual units a monetary-unit draw could fall on: those of positive exposure. The others
// carry no monetary unit and are stated once, as left out of the draw.
std::vector<std::size_t> exposed_units(const std::vector<std::size_t>& residual, const UnitIndex& index) {
    std::vector<std::size_t> out;
    out.reserve(residual.size());
    for (std::size_t rank : residual) {
        const auto& exposure = index.exposure(rank);
        if (!exposure || *exposure > platform::Decimal()) out.push_back(rank);
    }
    return out;
}

std::vector<PaperStratumFigures> strata_figures(const FinalisedSelectionSnapshot& snapshot,
                                                const Membership& membership, const UnitIndex& index) {
    const records::SampleRun& run = snapshot.sample_run;
    const auto* stratified = std::get_if<records::SamplingMethod::Stratified>(&run.sampling_plan.method);
    const auto* own = stratified == nullptr
                          ? nullptr
                          : std::get_if<records::UnassignedStratumPolicy::SampleAsStratum>(&stratified->unassigned);
    const bool monetary_unit =
        std::holds_alternative<records::SamplingMethod::MonetaryUnitSampling>(run.sampling_plan.method);
    const std::vector<std::size_t> exposed =
        monetary_unit ? exposed_units(membership.residual, index) : std::vector<std::size_t>();
    // The run counts every residual unit available to a monetary-unit draw; those of no exposure
    // are stated on their own row instead.
    const std::uint64_t left_out = monetary_unit ? run.exclusions.unassigned_residual_units.size() : 0;
    std::vector<std::pair<BoundsKey, PaperStratumFigures>> keyed;
    for (std::size_t k = 0; k < run.strata.size(); ++k) {
        const records::StratumOutcome& outcome = run.strata[k];
        BoundsKey key{3, {}, std::nullopt, k};
        const std::vector<std::size_t>* members = nullptr;
        if (stratified == nullptr) {
            key.group = 0;
            members = monetary_unit ? &exposed : &membership.residual;
        } else if (own != nullptr && own->stratum_id == outcome.stratum_id) {
            key.group = 2;
            members = &membership.in_none;
        } else {
            for (std::size_t s = 0; s < stratified->strata.size(); ++s) {
                if (stratified->strata[s].stratum_id != outcome.stratum_id) continue;
                key = bounds_key(stratified->strata[s], s);
                members = &membership.strata[s];
                break;
            }
        }
        PaperStratumFigures figures;
        figures.stratum_id = outcome.stratum_id;
        figures.name = outcome.name;
        figures.member_count = outcome.available_count >= left_out ? outcome.available_count - left_out : 0;
        if (members != nullptr && !membership.overlapping && members->size() == figures.member_count) {
            figures.member_amount = amount_of(*members, index);
        }
        figures.requested_count = outcome.requested_count;
        figures.selected_count = outcome.selected_count;
        if (auto value = platform::Decimal::parse(outcome.selected_absolute_value)) {
            figures.selected_amount = paper_amount(*value);
        } else {
            figures.selected_amount = outcome.selected_absolute_value;
        }
        figures.shortfall = outcome.shortfall;
        keyed.emplace_back(std::move(key), std::move(figures));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return before(a.first, b.first); });
    std::vector<PaperStratumFigures> out;
    out.reserve(keyed.size());
    for (auto& [key, figures] : keyed) out.push_back(std::move(figures));
    return out;
}

// Why one residual unit was left out of the draw, in terms of its own exposure.
std::string unassigned_reason(const records::SamplingPlan& plan, const std::string& exposure) {
    if (const auto* stratified = std::get_if<records::SamplingMethod::Stratified>(&plan.method)) {
        std::string bounds;
        for (const StratumDefinition& stratum : stratified->strata) {
            if (!bounds.empty()) bounds += "; ";
            bounds += bounds_text(stratum);
        }
        if (bounds.empty()) bounds = "the plan defines none";
        return "Exposure " + exposure + " lies within no stratum's bounds (" + bounds +
               "), so this unit was no candidate for the representative draw.";
    }
    return "Exposure " + exposure +
           " carries no monetary unit, so no monetary unit could fall on this unit and it could not be drawn.";
}

constexpr std::string_view ABSENT_UNIT_REASON =
    "The run lists this unit as left out of the representative draw, but the finalised population does not hold it.";

std::vector<PaperUnassignedUnit> unassigned_units(const FinalisedSelectionSnapshot& snapshot, const UnitIndex& index) {
    const records::SampleRun& run = snapshot.sample_run;
    const records::RiskEvaluation& evaluation = snapshot.selection_preview.risk_evaluation;
    std::vector<PaperUnassignedUnit> out;
    out.reserve(run.exclusions.unassigned_residual_units.size());
    for (const std::string& unit_id : run.exclusions.unassigned_residual_units) {
        PaperUnassignedUnit unit;
        unit.unit_id = unit_id;
        unit.reason_code = std::string(UNASSIGNED_REASON_CODE);
        if (const records::UnitRiskAssessment* assessed = selection::assessment(evaluation, unit_id)) {
            for (const records::RuleMatch& match : assessed->matches) {
                if (std::find(unit.matched_rule_ids.begin(), unit.matched_rule_ids.end(), match.rule_id) ==
                    unit.matched_rule_ids.end()) {
                    unit.matched_rule_ids.push_back(match.rule_id);
                }
            }
        }
        const auto rank = index.find(unit_id);
        if (!rank) {
            unit.reason = std::string(ABSENT_UNIT_REASON);
            out.push_back(std::move(unit));
            continue;
        }
        const records::PopulationUnit& held = index.unit(*rank);
        const auto& exposure = index.exposure(*rank);
        unit.amount = exposure ? paper_amount(*exposure) : held.metrics.absolute_exposure;
        for (const records::PopulationLine& line : held.underlying_lines) unit.source_rows.push_back(line.identity);
        unit.reason = unassigned_reason(run.sampling_plan, *unit.amount);
        out.push_back(std::move(unit));
    }
    return out;
}

std::optional<platform::Decimal> decimal(std::string_view text) {
    auto value = platform::Decimal::parse(text);
    if (!value) return std::nullopt;
    return *value;
}

std::string amount_text(std::string_view text) {
    if (auto value = decimal(text)) return paper_amount(*value);
    return std::string(text);
}

// The overall row. Units the summary gives a row of their own as in no stratum are counted once:
// out of the eligible figures and into the excluded ones, beside the rows kept out of the population.
records::PaperOverallFigures overall_figures(const FinalisedSelectionSnapshot& snapshot,
                                             const records::PaperSideFigures& side) {
    const records::PopulationResult& population = *snapshot.population;
    const records::PopulationBridge& bridge = population.bridge;
    records::PaperOverallFigures overall;
    overall.population_items = bridge.source_rows.row_count;
    overall.population_amount = amount_text(bridge.source_rows.absolute_monetary_value);
    overall.blocked_items = bridge.blocked_rows_not_admitted.row_count;
    overall.blocked_amount = amount_text(bridge.blocked_rows_not_admitted.absolute_monetary_value);

    platform::DecimalSum eligible;
    platform::DecimalSum excluded;
    std::uint64_t eligible_items = population.units.size();
    std::uint64_t excluded_items = bridge.structural_exclusions.row_count + bridge.user_exclusions.row_count;
    if (auto value = decimal(bridge.eligible_rows.absolute_monetary_value)) eligible.add(*value);
    for (const records::PopulationMetrics* kept : {&bridge.structural_exclusions, &bridge.user_exclusions}) {
        if (auto value = decimal(kept->absolute_monetary_value)) excluded.add(*value);
    }
    if (side.unassigned_row) {
        excluded_items += side.unassigned_count;
        for (const PaperUnassignedUnit& unit : side.unassigned_units) {
            if (!unit.amount) continue;  // a unit the population lacks was never counted eligible
            --eligible_items;
            if (auto value = decimal(*unit.amount)) {
                eligible.subtract(*value);
                excluded.add(*value);
            }
        }
    }
    for (const records::PaperLineSet* lines : {&side.outside_accounts, &side.other_side_lines, &side.no_movement}) {
        excluded_items += lines->items;
        if (auto value = decimal(lines->amount)) excluded.add(*value);
    }
    overall.eligible_items = eligible_items;
    overall.eligible_amount = paper_amount(eligible);
    overall.excluded_items = excluded_items;
    overall.excluded_amount = paper_amount(excluded);

    const records::SampleRun& run = snapshot.sample_run;
    platform::DecimalSum selected;
    for (const records::SelectedUnit& unit : run.selected_units) {
        if (auto value = decimal(unit.absolute_exposure)) selected.add(*value);
    }
    overall.selected_items = run.selected_units.size();
    overall.selected_amount = paper_amount(selected);
    return overall;
}

// A side the paired commands found empty: no movement on it for the section's accounts.
records::SkippedSide skipped(std::string_view side) {
    return skipped_side(
        side, {import::PopulationError::Kind::no_movement_on_side, side == CREDITS ? "credits only" : "debits only"});
}

records::PaperLineSet line_set(const records::PopulationMetrics& metrics) {
    return {metrics.row_count, amount_text(metrics.absolute_monetary_value)};
}

// The eligible lines the side's population does not hold, told apart again from the frozen
// import: the bridge counts the other side's lines and those of no movement together.
void set_aside_figures(const FinalisedSelectionSnapshot& snapshot, records::PaperSideFigures& side) {
    const records::PopulationBridge& bridge = snapshot.population->bridge;
    side.outside_accounts = line_set(bridge.out_of_scope_accounts);
    side.other_side_lines = line_set(bridge.opposite_sign_units);
    auto lines = import::set_aside_lines(snapshot.accepted_import->import_result, snapshot.population_definition);
    // The bridge was measured on the same rows; should they not read again, it stands as it is.
    if (!lines || lines->other_side.row_count + lines->no_movement.row_count != bridge.opposite_sign_units.row_count)
        return;
    side.other_side_lines = line_set(lines->other_side);
    side.no_movement = line_set(lines->no_movement);
    side.no_movement_rows.reserve(lines->no_movement_rows.size());
    for (const records::ImportedRow* row : lines->no_movement_rows) {
        const auto& amount = row->normalized.amount;
        side.no_movement_rows.push_back({row->identity, amount ? amount->signed_amount : std::string("0.00"),
                                         std::string(NO_MOVEMENT_REASON_CODE), std::string(NO_MOVEMENT_REASON)});
    }
}

}  // namespace

records::SkippedSide skipped_side(std::string_view label, const import::PopulationError& error) {
    return {std::string(label), "No " + std::string(label) + " population: " + error.message()};
}

std::string side_label(const FinalisedSelectionSnapshot& snapshot) {
    const records::SignScope scope = snapshot.population_definition.sign_scope;
    if (scope == records::SignScope::all) return std::string(ALL_LINES_LABEL);
    return std::string(records::side_label(scope));
}

records::PaperSideFigures side_figures(const FinalisedSelectionSnapshot& snapshot) {
    const records::SampleRun& run = snapshot.sample_run;
    const UnitIndex index(*snapshot.population);
    const Membership membership = membership_of(run.sampling_plan, snapshot.selection_preview.risk_evaluation, index);

    records::PaperSideFigures side;
    side.snapshot_id = snapshot.snapshot_id;
    side.run_id = run.run_id;
    side.side = side_label(snapshot);
    const records::SignScope scope = snapshot.population_definition.sign_scope;
    if (scope != records::SignScope::all) {
        side.other_side = std::string(records::side_label(records::other_side_of(scope)));
    }
    side.paired = snapshot.pair_id.has_value() && !snapshot.pair_id->empty();
    side.residual_count = membership.residual.size();
    side.residual_amount = amount_of(membership.residual, index).value_or(std::string());
    side.strata = strata_figures(snapshot, membership, index);
    side.unassigned_units = unassigned_units(snapshot, index);
    side.unassigned_count = side.unassigned_units.size();
    platform::DecimalSum unassigned;
    bool known = true;
    for (const PaperUnassignedUnit& unit : side.unassigned_units) {
        const auto value = unit.amount ? decimal(*unit.amount) : std::nullopt;
        if (!value) {
            known = false;
            break;
        }
        unassigned.add(*value);
    }
    if (known) side.unassigned_amount = paper_amount(unassigned);
    const auto* stratified = std::get_if<records::SamplingMethod::Stratified>(&run.sampling_plan.method);
    const bool left_out_by_plan =
        std::holds_alternative<records::SamplingMethod::MonetaryUnitSampling>(run.sampling_plan.method) ||
        (stratified != nullptr &&
         std::holds_alternative<records::UnassignedStratumPolicy::ExcludeWithIssue>(stratified->unassigned));
    side.unassigned_row = left_out_by_plan && !side.unassigned_units.empty();
    set_aside_figures(snapshot, side);
    side.overall = overall_figures(snapshot, side);
    return side;
}

std::vector<records::SkippedSide> skipped_sides(const records::AuditProject& project) {
    if (project.finalised_snapshots.empty()) return {};
    const FinalisedSelectionSnapshot& last = project.finalised_snapshots.back();
    if (!last.pair_id || last.pair_id->empty()) return {};
    bool sampled[2] = {false, false};
    for (const FinalisedSelectionSnapshot& snapshot : project.finalised_snapshots) {
        // A side finalised under the same pair id at another time belongs to an earlier finalisation.
        if (snapshot.pair_id == last.pair_id && snapshot.sample_run.finalised_at == last.sample_run.finalised_at) {
            sampled[snapshot.population_definition.sign_scope == records::SignScope::credits ? 1 : 0] = true;
        }
    }
    std::vector<records::SkippedSide> out;
    if (!sampled[0]) out.push_back(skipped(DEBITS));
    if (!sampled[1]) out.push_back(skipped(CREDITS));
    return out;
}

std::expected<records::WorkingPaperFigures, records::ValidationIssue> working_paper_figures(
    const records::AuditProject& project) {
    if (project.finalised_snapshots.empty()) {
        return std::unexpected(
            records::ValidationIssue::make("AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION",
                                           "Finalise a selection before exporting its working paper.", std::nullopt));
    }
    const FinalisedSelectionSnapshot& last = project.finalised_snapshots.back();
    records::WorkingPaperFigures figures;
    if (!last.pair_id || last.pair_id->empty()) {
        figures.sides.push_back(side_figures(last));
        return figures;
    }
    figures.pair_id = last.pair_id;
    for (const FinalisedSelectionSnapshot& snapshot : project.finalised_snapshots) {
        if (snapshot.pair_id == last.pair_id) figures.sides.push_back(side_figures(snapshot));
    }
    figures.skipped_sides = skipped_sides(project);
    return figures;
}

}  // namespace quarrow::paper
