#pragma once
// The steps of the selection preview, which its tests and its benchmark reach one by one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/population_integrity.h"
#include "platform/decimal.h"
#include "records/mus_records.h"
#include "records/population_records.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "selection/mus.h"
#include "selection/risk_evaluation.h"
#include "selection/sampling.h"
#include "selection/selection_evidence.h"

namespace quarrow::selection {

// The population's units in ascending byte order of their ids (a unit's rank is its place there),
// with every exposure read once. Looking a unit up halves the ordered ids.
class UnitIndex {
public:
    explicit UnitIndex(const records::PopulationResult& population, unsigned threads = 1);

    std::size_t size() const { return by_id_.size(); }
    const records::PopulationUnit& unit(std::size_t rank) const { return population_->units[by_id_[rank]]; }
    std::string_view id(std::size_t rank) const { return unit(rank).unit_id; }
    std::size_t rank_at(std::size_t position) const { return rank_of_[position]; }
    std::optional<std::size_t> find(std::string_view id) const;
    // The exposure as read, or none when its text is unreadable.
    const std::optional<platform::Decimal>& exposure(std::size_t rank) const { return exposures_[by_id_[rank]]; }
    // The exposure, or `invalid_decimal` with the unit's text.
    std::expected<platform::Decimal, SamplingError> read_exposure(std::size_t rank) const;
    // The first unit in population order whose id equals an earlier unit's.
    std::optional<std::string_view> first_repeated_id() const;

private:
    const records::PopulationResult* population_;
    std::vector<std::size_t> by_id_;                           // population positions, by id (stable)
    std::vector<std::size_t> rank_of_;                         // ranks, by population position
    std::vector<std::optional<platform::Decimal>> exposures_;  // by population position
};

// The population's integrity check as the caller made it, then no unit id twice.
std::expected<void, SamplingError> validate_population_sampling(
    const std::expected<void, import::PopulationIntegrityError>& integrity, const UnitIndex& index);
// No unit id twice: the part of the population's check that the integrity check does not cover.
std::expected<void, SamplingError> validate_unit_ids(const UnitIndex& index);
std::expected<void, SamplingError> validate_stratum(const records::StratumDefinition& stratum, const UnitIndex& index);
std::expected<void, SamplingError> validate_plan(const records::SamplingPlan& plan,
                                                 const records::PopulationResult& population, const UnitIndex& index);

// Whether the unit belongs to the stratum; an unreadable exposure or bound gives `invalid_decimal`,
// which every caller takes as "does not belong".
std::expected<bool, SamplingError> stratum_contains(const records::StratumDefinition& stratum, const UnitIndex& index,
                                                    std::size_t rank);

// The risk evaluation of the preview (the population's integrity already checked) and its match
// with the population, on `threads` as the preview is.
std::expected<records::RiskEvaluation, SamplingError> evaluate_preview_risk(const records::PopulationResult& population,
                                                                            const records::RiskConfig& config,
                                                                            unsigned threads,
                                                                            const SectionView& section = {});

// The working state of one preview, by unit rank. A unit is selected exactly when it has
// categories.
struct SelectionState {
    std::vector<CategoryBits> categories;
    std::vector<std::vector<records::SelectionReason>> reasons;
    std::vector<bool> carved;
    std::vector<bool> manual;
    std::vector<std::size_t> residual;  // ranks, ascending

    explicit SelectionState(std::size_t units) : categories(units, 0), reasons(units), carved(units), manual(units) {}
    void add(std::size_t rank, records::SelectionCategory category) { categories[rank] |= category_bit(category); }
};

struct RandomDraw {
    std::size_t rank = 0;
    std::string stratum_id;
    std::uint64_t draw_index = 0;  // 1-based, within its stratum's draw
};

struct MusPart {
    records::MusPlan plan;
    std::vector<MusUnit> units;  // the walk's units; the selection's ids view them
    MusSelection selection;
};

struct RepresentativeSelection {
    std::vector<RandomDraw> draws;
    std::optional<MusPart> mus;
    std::vector<records::StratumOutcome> strata;
    std::vector<std::string> unassigned_residual_units;
    // Monetary-unit sampling found no residual exposure: every unit worth sampling is tested in full.
    bool nothing_left_to_sample = false;
};

// The stratum outcome of a draw; the selected units' exposures are summed exactly.
std::expected<records::StratumOutcome, SamplingError> stratum_outcome(std::string stratum_id, std::string name,
                                                                      std::size_t available, std::uint64_t requested,
                                                                      std::span<const std::size_t> selected,
                                                                      const UnitIndex& index);

// Carve-outs (the risk-targeted and individually significant units), then the manual additions,
// then the residual.
void carve_out(const records::RiskEvaluation& evaluation, const records::SamplingPlan& plan, const UnitIndex& index,
               SelectionState& state);
void add_manual_units(const records::RiskEvaluation& evaluation, const records::SamplingPlan& plan,
                      const UnitIndex& index, SelectionState& state);
void build_residual(SelectionState& state);

std::expected<RepresentativeSelection, SamplingError> select_representative(const records::SamplingPlan& plan,
                                                                            const UnitIndex& index,
                                                                            std::span<const std::size_t> residual);

// The draws and hits become representative units with their reasons.
void add_representative_units(const records::RiskEvaluation& evaluation, const RepresentativeSelection& drawn,
                              const UnitIndex& index, SelectionState& state);

// The middle of the preview: everything from the carve-outs to the representative units.
std::expected<RepresentativeSelection, SamplingError> draw_selection(const records::RiskEvaluation& evaluation,
                                                                     const records::SamplingPlan& plan,
                                                                     const UnitIndex& index, SelectionState& state);

// The selected units, by unit id, with their reasons sorted; the state's reasons are moved out.
std::vector<records::SelectedUnit> collect_selected_units(const UnitIndex& index, SelectionState& state,
                                                          unsigned threads = 1);

// Selected units, coverage, exclusions, issues and fingerprints, and the preview that holds them.
std::expected<records::SelectionPreview, SamplingError> assemble_preview(
    const records::PopulationResult& population, const records::SamplingPlan& plan, records::RiskEvaluation evaluation,
    RepresentativeSelection drawn, const UnitIndex& index, SelectionState& state, unsigned threads = 1);

// The preview of a population whose integrity the caller has just checked, on this same borrowed
// population: everything `preview_selection` does but that check, which hashes every unit again.
// Finalisation and verification check the population once for their whole call.
std::expected<records::SelectionPreview, SamplingError> preview_of_sound_population(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    unsigned threads = 1, const SectionView& section = {});

}  // namespace quarrow::selection
