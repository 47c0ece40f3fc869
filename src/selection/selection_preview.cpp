/*
 * Turns a population, a risk configuration and a sampling plan into a preview of the selected
 * units, with the reasons recorded for them. The population and the plan are checked first, then
 * the risk evaluation runs. Units it marks are carved out, manual additions are flagged, and the
 * plan's method draws from the residual that remains. These steps share a SelectionState whose
 * vectors are indexed by rank, a unit's place in the id order of UnitIndex, and a later step
 * relies on the marks of the earlier ones. Assembly comes last and uses the state up, because it
 * moves the reasons out.
 */
#include "selection/selection_preview.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <variant>

#include "platform/decimal_sum.h"
#include "platform/trust_check.h"
#include "platform/work_in_stretches.h"
#include "records/sampling_plan_records.h"
#include "selection/risk_evaluation.h"
#include "selection/risk_evaluation_detail.h"
#include "selection/selection_plan_checks_detail.h"
#include "selection/selection_preview_detail.h"

namespace quarrow::selection {

namespace {

using records::SelectionCategory;
using records::SelectionReason;

// Passed to the selector together with the seed, so this text is an input of the draw and not just
// a label. Changing it can change which units a given seed picks.
constexpr std::string_view kRepresentativeId = "representative";
constexpr std::string_view kRepresentativeName = "Residual eligible population";
// Labels the outcome and takes no part in the draw: select_mus gets the seed without it.
constexpr std::string_view kMonetaryUnitId = "monetary-unit";
constexpr std::string_view kMonetaryUnitName = "Residual eligible population (monetary-unit sampling)";

SamplingError invalid_population(std::string message) {
    return {SamplingError::Kind::invalid_population, std::move(message), {}};
}

// A unit without an assessment gives an empty span, so callers can append the result without a
// test. The span views stored matches, so the evaluation must outlive it.
std::span<const records::RuleMatch> matches_of(const records::RiskEvaluation& evaluation, std::string_view unit_id) {
    const records::UnitRiskAssessment* found = assessment(evaluation, unit_id);
    if (found == nullptr) return {};
    return found->matches;
}

// The ranks of drawn ids; every id comes from the index's own units.
std::vector<std::size_t> ranks_of(const std::vector<std::string>& ids, const UnitIndex& index) {
    std::vector<std::size_t> ranks;
    ranks.reserve(ids.size());
    // Keeps the order of the ids, which draw_stratum relies on when it numbers the draws. The
    // result of find is used unchecked, so an id from elsewhere must not be passed in.
    for (const std::string& id : ids) ranks.push_back(*index.find(id));
    return ranks;
}

// One stratum's draw: the frozen selector over its candidates under the stratum's own domain, its
// outcome, and its draws in draw order.
std::expected<void, SamplingError> draw_stratum(std::string_view stratum_id, std::string_view name,
                                                std::span<const std::size_t> candidates, std::uint64_t requested,
                                                std::string_view seed, const UnitIndex& index,
                                                RepresentativeSelection& out) {
    std::vector<std::string_view> ids;
    ids.reserve(candidates.size());
    for (std::size_t rank : candidates) ids.push_back(index.id(rank));
    // The requested size is passed on even when it exceeds the number of candidates.
    // stratum_outcome later compares it with what was drawn and records the gap.
    auto chosen = select_unit_ids_v1(std::span<const std::string_view>(ids), requested, seed, stratum_id);
    if (!chosen) return std::unexpected(chosen.error());
    const std::vector<std::size_t> selected = ranks_of(*chosen, index);
    auto outcome =
        stratum_outcome(std::string(stratum_id), std::string(name), candidates.size(), requested, selected, index);
    if (!outcome) return std::unexpected(outcome.error());
    out.strata.push_back(std::move(*outcome));
    for (std::size_t i = 0; i < selected.size(); ++i) {
        // The draw index counts from 1 and starts again for another stratum. Two strata with three
        // and two draws give 1, 2, 3 and then 1, 2, so an index means something only together with
        // its stratum id.
        out.draws.push_back({selected[i], std::string(stratum_id), static_cast<std::uint64_t>(i) + 1});
    }
    return {};
}

std::expected<RepresentativeSelection, SamplingError> select_random(const records::SamplingMethod::Random& method,
                                                                    const records::SamplingPlan& plan,
                                                                    const UnitIndex& index,
                                                                    std::span<const std::size_t> residual) {
    RepresentativeSelection out;
    if (auto drawn = draw_stratum(kRepresentativeId, kRepresentativeName, residual, method.requested_size, plan.seed,
                                  index, out);
        !drawn) {
        return std::unexpected(drawn.error());
    }
    return out;
}

// Sorts the residual into one list per stratum plus a list of unassigned units, then draws from
// the lists separately with the same seed and the stratum's own id.
std::expected<RepresentativeSelection, SamplingError> select_stratified(
    const records::SamplingMethod::Stratified& method, const records::SamplingPlan& plan, const UnitIndex& index,
    std::span<const std::size_t> residual) {
    const StrataTests tests(method.strata, index);
    std::vector<std::vector<std::size_t>> lists(method.strata.size());
    std::vector<std::size_t> unassigned;
    std::vector<std::size_t> in;
    for (std::size_t rank : residual) {
        // More than one match comes back as an error, so past this line the buffer holds either
        // nothing or a single position, and front() below is the unit's one stratum.
        if (auto one = tests.containing(rank, in); !one) return std::unexpected(one.error());
        if (in.empty()) {
            unassigned.push_back(rank);
        } else {
            // The lists run parallel to method.strata. They are filled in the order of the
            // residual, which build_residual makes ascending, so the candidates reach the selector
            // in id order.
            lists[in.front()].push_back(rank);
        }
    }
    RepresentativeSelection out;
    // A stratum without candidates is not skipped, so its request is still put to draw_stratum
    // instead of vanishing from the result.
    for (std::size_t s = 0; s < method.strata.size(); ++s) {
        const records::StratumDefinition& stratum = method.strata[s];
        if (auto drawn =
                draw_stratum(stratum.stratum_id, stratum.name, lists[s], stratum.requested_size, plan.seed, index, out);
            !drawn) {
            return std::unexpected(drawn.error());
        }
    }
    // Under this policy the leftover units are drawn from like a further stratum. Otherwise their
    // ids are listed, and assemble_preview passes them on to the exclusions.
    if (const auto* own = std::get_if<records::UnassignedStratumPolicy::SampleAsStratum>(&method.unassigned)) {
        if (auto drawn =
                draw_stratum(own->stratum_id, own->name, unassigned, own->requested_size, plan.seed, index, out);
            !drawn) {
            return std::unexpected(drawn.error());
        }
    } else {
        for (std::size_t rank : unassigned) out.unassigned_residual_units.emplace_back(index.id(rank));
    }
    // Sorting can wait until here because the draws name their stratum by id, not by its place in
    // this vector. The order of the draws themselves stays as it was.
    std::stable_sort(out.strata.begin(), out.strata.end(),
                     [](const records::StratumOutcome& a, const records::StratumOutcome& b) {
                         return a.stratum_id.compare(b.stratum_id) < 0;
                     });
    return out;
}

// Works in three steps: gather the residual units with a positive exposure, plan the sample size
// for their total, and let select_mus pick hits among them. The hits are kept in out.mus and
// out.draws stays empty, which is how add_representative_units tells the two kinds of draw apart.
std::expected<RepresentativeSelection, SamplingError> select_monetary_units(
    const records::SamplingMethod::MonetaryUnitSampling& method, const records::SamplingPlan& plan,
    const UnitIndex& index, std::span<const std::size_t> residual) {
    RepresentativeSelection out;
    MusPart mus;
    platform::DecimalSum total;
    for (std::size_t rank : residual) {
        auto exposure = index.read_exposure(rank);
        if (!exposure) return std::unexpected(exposure.error());
        // A unit with no positive amount has no monetary unit that could be hit, so it is listed
        // as unassigned and kept out of the total. It still counts in the available number, which
        // is taken from the whole residual.
        if (exposure->is_zero() || exposure->is_negative()) {
            out.unassigned_residual_units.emplace_back(index.id(rank));
            continue;
        }
        // The total and the unit list grow together. The plan is made for this total and the
        // selection walks this list, so a unit in one but not in the other would put them out of
        // step.
        total.add(*exposure);
        mus.units.push_back({std::string(index.id(rank)), *exposure});
    }
    // This test has to come before the planning, which would otherwise be asked for a plan over a
    // total of zero.
    if (mus.units.empty()) {
        // The key, risk-targeted and manual items already cover every exposure of this population:
        // the side stands on them, with an empty draw instead of a plan built on nothing.
        auto outcome = stratum_outcome(std::string(kMonetaryUnitId), std::string(kMonetaryUnitName), residual.size(), 0,
                                       {}, index);
        if (!outcome) return std::unexpected(outcome.error());
        out.strata.push_back(std::move(*outcome));
        // assemble_preview turns this flag into an issue. Since out.mus is left empty, the preview
        // carries no monetary-unit plan.
        out.nothing_left_to_sample = true;
        return out;
    }
    // The plan writes the amount in its own text, so it keeps the scale its amounts add up to.
    auto amount = total.exact_value();
    // The sum may have no exact value as a decimal. The error then carries its canonical text, so
    // the amount can still be shown.
    if (!amount)
        return std::unexpected(SamplingError{SamplingError::Kind::invalid_decimal, total.canonical_text(), {}});
    auto planned = plan_for(method.judgement, *amount);
    if (!planned)
        return std::unexpected(SamplingError{SamplingError::Kind::invalid_plan, planned.error().message(), {}});
    mus.plan = std::move(*planned);
    // The unit list must be complete by now. The selection keeps views of the ids stored in it, so
    // adding or removing units afterwards would leave those views pointing at moved or freed text.
    auto selection = select_mus(mus.plan, std::span<const MusUnit>(mus.units), plan.seed);
    if (!selection) {
        return std::unexpected(SamplingError{SamplingError::Kind::invalid_plan, selection.error().message(), {}});
    }
    mus.selection = std::move(*selection);

    std::vector<std::size_t> selected;
    selected.reserve(mus.selection.selected_unit_ids.size());
    for (std::string_view id : mus.selection.selected_unit_ids) selected.push_back(*index.find(id));
    auto outcome = stratum_outcome(std::string(kMonetaryUnitId), std::string(kMonetaryUnitName), residual.size(),
                                   mus.plan.sample_size, selected, index);
    if (!outcome) return std::unexpected(outcome.error());
    // Planned monetary units that fell beyond the population, not units: a large unit hit several
    // times is tested once.
    const std::uint64_t hits = mus.selection.hits.size();
    // Replaces the shortfall stratum_outcome worked out from distinct units. With a sample size of
    // 25 and 23 hits on 20 units, that count gives 5, while 2 planned hits are really missing. The
    // comparison keeps the unsigned subtraction from wrapping.
    outcome->shortfall = mus.plan.sample_size > hits ? mus.plan.sample_size - hits : 0;
    out.strata.push_back(std::move(*outcome));
    // The selection's ids view the units' texts, which stay where they are while the vector moves.
    out.mus = std::move(mus);
    return out;
}

}  // namespace

std::expected<records::RiskEvaluation, SamplingError> evaluate_preview_risk(const records::PopulationResult& population,
                                                                            const records::RiskConfig& config,
                                                                            unsigned threads,
                                                                            const SectionView& section) {
    // The population's integrity was checked a step before, on this same borrowed population, so
    // the evaluation's own check could only repeat that outcome.
    auto evaluation = evaluate_risk_of_sound_population(population, config, threads, section);
    if (!evaluation) return std::unexpected(SamplingError{SamplingError::Kind::risk, evaluation.error().message(), {}});
    // The steps that follow look up the evaluation's unit ids in this population's index, so an
    // evaluation of another population is refused before they start.
    if (evaluation->population_fingerprint != population.population_fingerprint) {
        return std::unexpected(invalid_population("risk evaluation does not match population fingerprint"));
    }
    return std::move(*evaluation);
}

// Describes one stratum's result for the preview. The selected ids keep the order they are given
// in, and a selected unit whose exposure cannot be read fails the whole outcome, because its value
// total would be incomplete.
std::expected<records::StratumOutcome, SamplingError> stratum_outcome(std::string stratum_id, std::string name,
                                                                      std::size_t available, std::uint64_t requested,
                                                                      std::span<const std::size_t> selected,
                                                                      const UnitIndex& index) {
    records::StratumOutcome outcome;
    outcome.stratum_id = std::move(stratum_id);
    outcome.name = std::move(name);
    outcome.available_count = available;
    outcome.requested_count = requested;
    outcome.selected_count = selected.size();
    // Ten requested and seven selected give 3. The comparison comes first because the counts are
    // unsigned, and a plain subtraction would wrap to a huge number if more were selected than
    // requested.
    outcome.shortfall = requested > selected.size() ? requested - selected.size() : 0;
    platform::DecimalSum value;
    outcome.selected_unit_ids.reserve(selected.size());
    for (std::size_t rank : selected) {
        auto exposure = index.read_exposure(rank);
        if (!exposure) return std::unexpected(exposure.error());
        value.add(*exposure);
        outcome.selected_unit_ids.emplace_back(index.id(rank));
    }
    outcome.selected_absolute_value = value.canonical_text();
    return outcome;
}

// Takes the units that the risk evaluation singles out and marks them as selected outright, so
// that they are not drawn from later. It must run before build_residual, which reads the carved
// flags.
void carve_out(const records::RiskEvaluation& evaluation, const records::SamplingPlan& plan, const UnitIndex& index,
               SelectionState& state) {
    for (const records::UnitRiskAssessment& assessed : evaluation.unit_assessments) {
        const auto has = [&](records::RiskMatchCategory category) {
            return std::any_of(assessed.matches.begin(), assessed.matches.end(),
                               [&](const records::RuleMatch& m) { return m.category == category; });
        };
        const bool key = has(records::RiskMatchCategory::individually_significant);
        const bool rule_targeted = has(records::RiskMatchCategory::risk_targeted);
        // The threshold is inclusive: with a threshold of 50 a score of 50 is targeted and 49 is
        // not. A plan without a threshold targets no unit by score.
        const bool score_targeted =
            plan.risk_score_target_threshold && assessed.total_score >= *plan.risk_score_target_threshold;
        // A unit whose matches belong to neither category stays in the residual. If it is drawn
        // later, its matches are added to its reasons then.
        if (!key && !rule_targeted && !score_targeted) continue;
        const auto rank = index.find(assessed.unit_id);
        if (!rank) continue;  // the evaluation was made from this population: every id is there
        // The two categories do not exclude each other: a unit that is both significant and
        // targeted gets both.
        if (key) state.add(*rank, SelectionCategory::individually_significant);
        if (rule_targeted || score_targeted) state.add(*rank, SelectionCategory::risk_targeted);
        state.carved[*rank] = true;
        auto& reasons = state.reasons[*rank];
        // The whole list of matches is recorded, including those of categories that did not cause
        // the carve-out.
        for (const records::RuleMatch& match : assessed.matches) reasons.emplace_back(SelectionReason::RiskRule{match});
        if (score_targeted) {
            reasons.emplace_back(
                SelectionReason::RiskScoreThreshold{assessed.total_score, *plan.risk_score_target_threshold});
        }
    }
}

// Adds the units the plan names by hand, with who added them, why and when. A unit may be carved
// out as well; it then carries both categories and both sets of reasons.
void add_manual_units(const records::RiskEvaluation& evaluation, const records::SamplingPlan& plan,
                      const UnitIndex& index, SelectionState& state) {
    std::vector<const records::ManualAddition*> additions;
    additions.reserve(plan.manual_additions.size());
    for (const records::ManualAddition& addition : plan.manual_additions) additions.push_back(&addition);
    // Sorts pointers, so the additions are handled in id order while the plan keeps its own order,
    // which its fingerprint is later taken from.
    std::stable_sort(additions.begin(), additions.end(),
                     [](const auto* a, const auto* b) { return a->unit_id.compare(b->unit_id) < 0; });
    for (const records::ManualAddition* addition : additions) {
        const auto rank = index.find(addition->unit_id);
        if (!rank) continue;  // the plan's check refused unknown units
        state.add(*rank, SelectionCategory::manual_addition);
        // This flag keeps the unit out of the residual, so a unit added by hand is not also drawn
        // as a representative one.
        state.manual[*rank] = true;
        auto& reasons = state.reasons[*rank];
        reasons.emplace_back(SelectionReason::ManualAddition{addition->actor, addition->reason, addition->added_at});
        append_rule_reasons(reasons, matches_of(evaluation, addition->unit_id));
    }
}

// Collects what neither the risk evaluation nor a manual addition has claimed, so both of those
// steps must be finished. Ranks are visited upwards, which leaves the residual in id order for the
// draws.
void build_residual(SelectionState& state) {
    state.residual.clear();
    for (std::size_t rank = 0; rank < state.categories.size(); ++rank) {
        if (!state.carved[rank] && !state.manual[rank]) state.residual.push_back(rank);
    }
}

std::expected<RepresentativeSelection, SamplingError> select_representative(const records::SamplingPlan& plan,
                                                                            const UnitIndex& index,
                                                                            std::span<const std::size_t> residual) {
    return std::visit(
        [&](const auto& method) -> std::expected<RepresentativeSelection, SamplingError> {
            using T = std::decay_t<decltype(method)>;
            if constexpr (std::is_same_v<T, records::SamplingMethod::Random>) {
                return select_random(method, plan, index, residual);
            } else if constexpr (std::is_same_v<T, records::SamplingMethod::Stratified>) {
                return select_stratified(method, plan, index, residual);
            } else {
                return select_monetary_units(method, plan, index, residual);
            }
        },
        static_cast<const records::SamplingMethod::variant_type&>(plan.method));
}

// Records the drawn units in the state, from the list of draws for random and stratified plans and
// from the hits for monetary-unit plans.
void add_representative_units(const records::RiskEvaluation& evaluation, const RepresentativeSelection& drawn,
                              const UnitIndex& index, SelectionState& state) {
    for (const RandomDraw& draw : drawn.draws) {
        state.add(draw.rank, SelectionCategory::representative);
        auto& reasons = state.reasons[draw.rank];
        reasons.emplace_back(SelectionReason::RandomDraw{std::string(records::SELECTION_ALGORITHM_VERSION),
                                                         draw.stratum_id, draw.draw_index});
        append_rule_reasons(reasons, matches_of(evaluation, index.id(draw.rank)));
    }
    // Reached with no hits to add for random and stratified plans, and also when a monetary-unit
    // plan had nothing left to sample.
    if (!drawn.mus) return;
    const MusSelection& selection = drawn.mus->selection;
    // The interval and the start are the same for the whole selection, so their text is made once,
    // outside the loop.
    const std::string interval = platform::canonical_decimal(drawn.mus->plan.sampling_interval);
    const std::string start = platform::canonical_decimal(selection.random_start);
    const auto& certain = selection.certain_unit_ids;  // ascending, as the walk's units are
    // Goes through hits, not units. A unit hit three times gets three hit reasons, yet it remains
    // one entry in the state and so one selected unit.
    for (const MusHit& hit : selection.hits) {
        const std::size_t rank = *index.find(hit.unit_id);
        state.add(rank, SelectionCategory::representative);
        auto& reasons = state.reasons[rank];
        reasons.emplace_back(SelectionReason::MonetaryUnitHit{
            hit.interval_number, platform::canonical_decimal(hit.monetary_unit), interval, start,
            std::binary_search(certain.begin(), certain.end(), hit.unit_id)});
        append_rule_reasons(reasons, matches_of(evaluation, hit.unit_id));
    }
}

// The order is fixed: carve-out and manual additions set the flags, the residual is built from
// them, and the draw takes the residual. After an error the state is left half filled and must not
// be used.
std::expected<RepresentativeSelection, SamplingError> draw_selection(const records::RiskEvaluation& evaluation,
                                                                     const records::SamplingPlan& plan,
                                                                     const UnitIndex& index, SelectionState& state) {
    carve_out(evaluation, plan, index, state);
    add_manual_units(evaluation, plan, index, state);
    build_residual(state);
    auto drawn = select_representative(plan, index, state.residual);
    if (!drawn) return drawn;
    add_representative_units(evaluation, *drawn, index, state);
    return drawn;
}

std::vector<records::SelectedUnit> collect_selected_units(const UnitIndex& index, SelectionState& state,
                                                          unsigned threads) {
    std::vector<std::size_t> ranks;
    for (std::size_t rank = 0; rank < state.categories.size(); ++rank) {
        // A unit is selected once a step has given it a category. Ranks are gathered upwards, so
        // the selected units come out in id order.
        if (state.categories[rank] != 0) ranks.push_back(rank);
    }
    // Sized before the work is split, so a thread fills its own places without a lock and the
    // result does not depend on how many threads there are.
    std::vector<records::SelectedUnit> units(ranks.size());
    platform::run_in_stretches(
        ranks.size(), threads,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const std::size_t rank = ranks[i];
                const records::PopulationUnit& source = index.unit(rank);
                records::SelectedUnit& unit = units[i];
                unit.unit_id = source.unit_id;
                // Empties the state's entry, so the state cannot be collected from a second time.
                // A rank stands in the list once, so no two threads move the same entry.
                unit.reasons = std::move(state.reasons[rank]);
                // The reasons were added step by step. Sorting them here gives a settled order
                // before the fingerprint is taken from the units.
                sort_reasons(unit.reasons);
                const CategoryBits bits = state.categories[rank];
                unit.primary_category = primary_category(bits);
                for (auto c : {SelectionCategory::individually_significant, SelectionCategory::risk_targeted,
                               SelectionCategory::representative, SelectionCategory::manual_addition}) {
                    if (bits & category_bit(c)) unit.categories.insert(c);
                }
                unit.absolute_exposure = source.metrics.absolute_exposure;
                unit.underlying_source_rows.reserve(source.underlying_lines.size());
                for (const records::PopulationLine& line : source.underlying_lines) {
                    unit.underlying_source_rows.push_back(line.identity);
                }
            }
        },
        1024);
    return units;
}

// Puts the finished selection and the origins of its inputs into one record. The order of the
// lines matters, since parts of drawn and the evaluation are moved into the preview after other
// steps have read them.
std::expected<records::SelectionPreview, SamplingError> assemble_preview(
    const records::PopulationResult& population, const records::SamplingPlan& plan, records::RiskEvaluation evaluation,
    RepresentativeSelection drawn, const UnitIndex& index, SelectionState& state, unsigned threads) {
    records::SelectionPreview preview;
    preview.selected_units = collect_selected_units(index, state, threads);
    std::vector<std::string_view> residual_exposures;
    residual_exposures.reserve(state.residual.size());
    // The residual still contains the units drawn from it, because adding representative units
    // does not shorten it. Coverage therefore gets the exposures of the whole part that was
    // sampled from.
    for (std::size_t rank : state.residual) residual_exposures.push_back(index.unit(rank).metrics.absolute_exposure);
    auto covered = coverage(population, preview.selected_units, residual_exposures);
    if (!covered) return std::unexpected(covered.error());
    preview.coverage = std::move(*covered);
    preview.exclusions = selection_exclusions(population, std::move(drawn.unassigned_residual_units));
    // Needs the exclusions from the line before, and has to read the strata and the evaluation
    // before they are moved out below.
    preview.issues = selection_issues(population, evaluation, drawn.strata, preview.exclusions);
    if (drawn.nothing_left_to_sample) {
        preview.issues.push_back(
            {records::SelectionIssueCode::no_residual_to_sample, std::string(NO_RESIDUAL_TO_SAMPLE), {}});
    }
    preview.selection_fingerprint = selection_fingerprint(preview.selected_units, threads);

    preview.state = records::RunState::Preview;
    preview.sample_run_version = std::string(records::SAMPLE_RUN_SCHEMA_VERSION);
    preview.import_version = population.import_version;
    preview.population_version = population.population_version;
    preview.population_fingerprint = population.population_fingerprint;
    preview.mapping_fingerprint = population.mapping_fingerprint;
    preview.import_decisions = population.decisions;
    preview.risk_engine_version = evaluation.engine_version;
    preview.risk_config_fingerprint = evaluation.risk_config_fingerprint;
    preview.methodology_fingerprint = evaluation.methodology_fingerprint;
    preview.selection_engine_version = std::string(records::version(plan.algorithm));
    preview.sampling_plan_fingerprint = sampling_plan_fingerprint(plan);
    preview.seed = plan.seed;
    preview.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    if (drawn.mus) preview.mus_plan = std::move(drawn.mus->plan);
    preview.strata = std::move(drawn.strata);
    // Moved last, because the version, the fingerprints and the issues above are read from it.
    preview.risk_evaluation = std::move(evaluation);
    return preview;
}

namespace {

// The preview once the population has passed its checks: the plan's checks and the rest.
std::atomic<std::uint64_t> drawn_previews{0};

std::expected<records::SelectionPreview, SamplingError> preview_of_checked_population(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    const UnitIndex& index, unsigned threads, const SectionView& section = {}) {
    drawn_previews.fetch_add(1, std::memory_order_relaxed);
    // The plan is checked before the risk evaluation, so a faulty plan is reported without that
    // work. The later steps rely on it: they skip unknown manual units without an error.
    if (auto checked = validate_plan(plan, population, index); !checked) return std::unexpected(checked.error());
    auto evaluation = evaluate_preview_risk(population, config, threads, section);
    if (!evaluation) return std::unexpected(evaluation.error());
    // Gives the state an entry per unit, so any rank of this index is a valid subscript in the
    // steps that follow.
    SelectionState state(index.size());
    auto drawn = draw_selection(*evaluation, plan, index, state);
    if (!drawn) return std::unexpected(drawn.error());
    auto preview = assemble_preview(population, plan, std::move(*evaluation), std::move(*drawn), index, state, threads);
    // These two fields come from the section and the risk configuration, which assemble_preview is
    // not given, so they are filled in afterwards and just on success.
    if (preview) {
        preview->section_other_side = section.other_scope;
        preview->unusual_sign_reading = unusual_sign_reading_of(config, section);
    }
    return preview;
}

}  // namespace

// For a caller that has already established the population's integrity, which is not examined
// again here. Repeated ids are still looked for, since the whole selection depends on one rank per
// id.
std::expected<records::SelectionPreview, SamplingError> preview_of_sound_population(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    unsigned threads, const SectionView& section) {
    const UnitIndex index(population, threads);
    if (auto unique = validate_unit_ids(index); !unique) return std::unexpected(unique.error());
    return preview_of_checked_population(population, config, plan, index, threads, section);
}

namespace {

std::expected<records::SelectionPreview, SamplingError> preview_with_integrity(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    unsigned threads, const std::expected<void, import::PopulationIntegrityError>& integrity,
    const SectionView& section) {
    const UnitIndex index(population, threads);
    // The index has to exist first, because repeated ids are found through its order. A failed
    // integrity outcome is still what gets reported first.
    if (auto sound = validate_population_sampling(integrity, index); !sound) return std::unexpected(sound.error());
    return preview_of_checked_population(population, config, plan, index, threads, section);
}

}  // namespace

std::expected<records::SelectionPreview, SamplingError> preview_selection(const records::PopulationResult& population,
                                                                          const records::RiskConfig& config,
                                                                          const records::SamplingPlan& plan,
                                                                          unsigned threads,
                                                                          const SectionView& section) {
    return preview_with_integrity(population, config, plan, threads, import::validate_integrity(population), section);
}

// For a caller that already holds the integrity outcome. It must belong to this same population,
// as the condition below spells out by comparing it with a fresh one.
std::expected<records::SelectionPreview, SamplingError> preview_selection(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    unsigned threads, const std::expected<void, import::PopulationIntegrityError>& integrity,
    const SectionView& section) {
    QUARROW_CHECK_TRUSTED(integrity == import::validate_integrity(population, threads), "population integrity check");
    return preview_with_integrity(population, config, plan, threads, integrity, section);
}

namespace detail {

// Gives the count since the last reset, across threads. To measure one piece of work, reset before
// it and make sure no other previews run meanwhile.
std::uint64_t previews_drawn() noexcept { return drawn_previews.load(std::memory_order_relaxed); }
void reset_previews_drawn() noexcept { drawn_previews.store(0, std::memory_order_relaxed); }

}  // namespace detail

}  // namespace quarrow::selection
