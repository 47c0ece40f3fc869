/*
 * Supplies a small population, rules and plan whose selection can be worked out by hand, and turns
 * the outcome into text that is easy to compare. A test passes sample_population, sample_config
 * and a plan from plan_of to preview_or_fail, then looks a unit up with selected and reads why it
 * was chosen with reason_texts. Unit descriptions and exposures are matched to the rules' words
 * and threshold, so a change to either side can move units between the groups.
 */
#pragma once
// What the selection preview tests build from: a population of twelve units (two key items, one
// risk-targeted, three flagged only, six plain), three rules of two kinds, plans of each method,
// manual additions, and readers of a preview's selected units and reasons.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "records/population_records.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "selection/selection_preview.h"
#include "support/risk_inputs.h"

namespace quarrow::testing::preview {

namespace rk = testing::risk;
using records::SamplingMethod;
using records::SelectionReason;
using R = records::RiskRuleDefinition;
using Behavior = records::SelectionBehavior;

// The parentheses matter: they give sixty-four '7' characters, while braces would make a string of
// two characters, the first having code 64.
inline const std::string kSeed(64, '7');

// A unit of one line whose amount is its exposure.
inline records::PopulationUnit unit(std::string id, std::string exposure, std::string description = "routine") {
    // The exposure is copied here, not moved, because the call below still needs it twice.
    std::vector<records::PopulationLine> lines{rk::Line().amount(exposure).description(std::move(description))};
    return rk::unit(std::move(id), std::move(lines), exposure, exposure);
}

// Twelve units: K1 and K2 individually significant, T1 flagged by the risk-targeted rule "R2",
// F1..F3 flagged by the flag-only rule "R10" (F1 also by "R2"), and six plain units.
inline records::PopulationResult sample_population() {
    // The exposures come to 74475: 70000 in K1 and K2, 300 in T1, 1075 in F1 to F3 and 3100 in the
    // plain units, with P6 at zero. K2's description also holds "urgent", the word of rule "R10".
    return rk::population({
        unit("K1", "50000"),
        unit("K2", "20000", "urgent fix"),
        unit("T1", "300", "manual entry"),
        unit("F1", "250", "urgent manual"),
        unit("F2", "125", "urgent"),
        unit("F3", "700", "urgent"),
        unit("P1", "100"),
        unit("P2", "200"),
        unit("P3", "400"),
        unit("P4", "800"),
        unit("P5", "1600"),
        unit("P6", "0"),
    });
}

// Searches the description alone, for a single word.
inline records::RiskRuleConfig keyword_rule(std::string id, std::string word, Behavior behavior, std::uint32_t points) {
    return rk::rule(std::move(id), R::Keywords{{records::KeywordField::description}, {std::move(word)}, false}, true,
                    behavior, points);
}

// The 10000 threshold lies between P5's 1600 and K2's 20000. As text "R10" sorts before "R2", so
// output sorted by id text differs from output in the order of this list.
inline std::vector<records::RiskRuleConfig> sample_rules() {
    return {
        rk::rule("R1", R::IndividuallySignificant{"10000"}, true, Behavior::risk_targeted, 20),
        keyword_rule("R2", "manual", Behavior::risk_targeted, 10),
        keyword_rule("R10", "urgent", Behavior::flag_only, 3),
    };
}

inline records::RiskConfig sample_config() { return rk::config(sample_rules()); }

// Sets the version, seed and method; whatever else the plan holds keeps its default. The fixed
// seed makes plans of the same method start from the same value.
inline records::SamplingPlan plan_of(SamplingMethod method) {
    records::SamplingPlan plan;
    plan.plan_version = "plan-1";
    plan.seed = kSeed;
    plan.method = std::move(method);
    return plan;
}

// Reason and time are fixed, so additions differ just by unit id and actor.
inline records::ManualAddition manual(std::string id, std::string actor = "ann") {
    return {std::move(id), std::move(actor), "Asked by the engagement partner", "2025-03-01T09:00:00Z"};
}

// Gives the whole preview as one string, so two previews can be compared in a single check.
inline std::string compact(const records::SelectionPreview& preview) {
    std::string out;
    preview.write_json_compact(out);
    return out;
}

// A failed preview is recorded without ending the test, since the function must return a value;
// the caller then gets a default preview.
inline records::SelectionPreview preview_or_fail(const records::PopulationResult& population,
                                                 const records::RiskConfig& config, const records::SamplingPlan& plan,
                                                 unsigned threads = 1) {
    auto preview = selection::preview_selection(population, config, plan, threads);
    EXPECT_TRUE(preview.has_value()) << (preview ? "" : preview.error().message());
    return preview ? *preview : records::SelectionPreview{};
}

// Null when the unit was not selected. The pointer leads into the preview's own list, so keep the
// preview in a variable for as long as the result is used.
inline const records::SelectedUnit* selected(const records::SelectionPreview& preview, std::string_view id) {
    for (const auto& u : preview.selected_units) {
        if (u.unit_id == id) return &u;
    }
    return nullptr;
}

// Keeps the order of the unit's reasons. Each reason holds one alternative, so at most one test
// below matches; a kind not tested for adds no text, leaving the result shorter than the list of
// reasons.
inline std::vector<std::string> reason_texts(const records::SelectedUnit& unit) {
    std::vector<std::string> out;
    for (const SelectionReason& r : unit.reasons) {
        if (const auto* rule = std::get_if<SelectionReason::RiskRule>(&r))
            out.push_back("rule " + rule->matched.rule_id);
        // The score comes before the threshold it was held against: 13 against 10 reads "score
        // 13/10".
        if (const auto* score = std::get_if<SelectionReason::RiskScoreThreshold>(&r)) {
            out.push_back("score " + std::to_string(score->score) + "/" + std::to_string(score->user_threshold));
        }
        // A third draw in stratum "S1" reads "draw S1 #3" when its index is 3.
        if (const auto* draw = std::get_if<SelectionReason::RandomDraw>(&r)) {
            out.push_back("draw " + draw->stratum_id + " #" + std::to_string(draw->draw_index));
        }
        if (const auto* m = std::get_if<SelectionReason::ManualAddition>(&r)) out.push_back("manual " + m->actor);
        if (const auto* hit = std::get_if<SelectionReason::MonetaryUnitHit>(&r)) {
            out.push_back("hit " + std::to_string(hit->interval_number));
        }
    }
    return out;
}

}  // namespace quarrow::testing::preview
