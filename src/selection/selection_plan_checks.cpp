// The checks of a population and a plan before anything is drawn, and stratum membership.

#include <algorithm>
#include <set>
#include <variant>

#include "import/population_integrity.h"
#include "platform/timestamp.h"
#include "platform/unicode.h"
#include "platform/work_in_stretches.h"
#include "selection/selection_plan_checks_detail.h"
#include "selection/selection_preview_detail.h"
#include "selection/unit_id_order.h"

namespace quarrow::selection {

namespace {

using records::StratumDefinition;

SamplingError invalid_plan(std::string message) { return {SamplingError::Kind::invalid_plan, std::move(message), {}}; }
SamplingError unknown_unit(std::string_view id) { return {SamplingError::Kind::unknown_unit, std::string(id), {}}; }

// Entries are checked in plan order and the first fault ends the check. For one entry the order
// is: known unit, not listed before, three texts filled in, readable timestamp.
std::expected<void, SamplingError> validate_manual_additions(const records::SamplingPlan& plan,
                                                             const UnitIndex& index) {
    // Holds views into the plan's own strings, so the plan must stay unchanged while this set
    // lives. No id is copied.
    std::set<std::string_view> seen;
    for (const records::ManualAddition& addition : plan.manual_additions) {
        const std::string& id = addition.unit_id;
        if (!index.find(id)) return std::unexpected(unknown_unit(id));
        if (!seen.insert(id).second)
            return std::unexpected(invalid_plan("manual unit '" + id + "' is listed more than once"));
        const std::pair<const std::string*, const char*> required[] = {{&addition.actor, "manual actor"},
                                                                       {&addition.reason, "manual reason"},
                                                                       {&addition.added_at, "manual timestamp"}};
        for (const auto& [text, label] : required) {
            if (platform::is_blank(*text)) {
                return std::unexpected(invalid_plan(std::string(label) + " is required for unit '" + id + "'"));
            }
        }
        // Runs after the blank test, so an empty timestamp is reported as required and a filled
        // but malformed one as not RFC 3339.
        if (!platform::parse_rfc3339(addition.added_at)) {
            return std::unexpected(invalid_plan("manual timestamp for '" + id + "' must be RFC 3339"));
        }
    }
    return {};
}

// Checks the strata one by one first, then the way they divide the population. The order matters:
// the overlap pass counts a failed test as no match, so an unreadable bound has to be refused
// before it.
std::expected<void, SamplingError> validate_strata(const records::SamplingMethod::Stratified& method,
                                                   const records::PopulationResult& population,
                                                   const UnitIndex& index) {
    std::set<std::string_view> ids;
    for (const StratumDefinition& stratum : method.strata) {
        if (auto checked = validate_stratum(stratum, index); !checked) return checked;
        if (!ids.insert(stratum.stratum_id).second) {
            return std::unexpected(invalid_plan("duplicate stratum id '" + stratum.stratum_id + "'"));
        }
    }
    // The stratum for leftover units shares one id space with the explicit strata, because the id
    // feeds the draw and labels both the draws and the outcome. Two strata under one id could not
    // be told apart afterwards.
    if (const auto* own = std::get_if<records::UnassignedStratumPolicy::SampleAsStratum>(&method.unassigned)) {
        if (platform::is_blank(own->stratum_id) || platform::is_blank(own->name)) {
            return std::unexpected(invalid_plan("unassigned stratum id and name are required"));
        }
        if (ids.contains(own->stratum_id)) {
            return std::unexpected(
                invalid_plan("unassigned stratum id '" + own->stratum_id + "' duplicates an explicit stratum"));
        }
    }
    // Every unit, carved-out ones included: an overlap is a fault of the plan whoever is drawn.
    const StrataTests tests(method.strata, index);
    std::vector<std::size_t> in;
    for (std::size_t position = 0; position < population.units.size(); ++position) {
        // Walks positions, not ranks, so the overlap reported is the earliest in population order.
        // The tests work on ranks, hence the conversion.
        if (auto one = tests.containing(index.rank_at(position), in); !one) return one;
    }
    return {};
}

}  // namespace

// Builds two opposite lookups: by_id_ gives the position for a rank in id order, rank_of_ gives
// the rank for a position. With ids c, a, b at positions 0, 1, 2, by_id_ is {1, 2, 0} and rank_of_
// is {2, 0, 1}. The population is held by pointer, so it must outlive the index and keep its units
// unchanged.
UnitIndex::UnitIndex(const records::PopulationResult& population, unsigned threads)
    : population_(&population), exposures_(population.units.size()) {
    const auto& units = population.units;
    // The slots exist before the work is split, and a stretch writes just the slots in its own
    // range, so the threads need no lock.
    platform::run_in_stretches(units.size(), threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            auto value = platform::Decimal::parse(units[i].metrics.absolute_exposure);
            // Text that does not parse leaves the slot empty instead of failing the constructor.
            // The error appears when read_exposure is asked for that unit.
            if (value) exposures_[i] = *value;
        }
    });
    // Repeated ids keep population order.
    const std::vector<UnitIdKey> keys = units_in_id_order(units);
    by_id_.resize(units.size());
    for (std::size_t rank = 0; rank < keys.size(); ++rank) by_id_[rank] = keys[rank].position;
    rank_of_.resize(units.size());
    for (std::size_t rank = 0; rank < by_id_.size(); ++rank) rank_of_[by_id_[rank]] = rank;
}

// Returns a rank, not a position in the population. The comparison has to agree with the order
// units_in_id_order produced, or the binary search misses ids that are present. For a repeated id
// it gives the lowest rank, which is the first copy in population order.
std::optional<std::size_t> UnitIndex::find(std::string_view id) const {
    const auto found =
        std::lower_bound(by_id_.begin(), by_id_.end(), id, [&](std::size_t position, std::string_view key) {
            return std::string_view(population_->units[position].unit_id).compare(key) < 0;
        });
    // lower_bound stops at the first id that is not smaller, which may be a larger one or the end,
    // so both cases are ruled out before the rank is returned.
    if (found == by_id_.end() || population_->units[*found].unit_id != id) return std::nullopt;
    return static_cast<std::size_t>(found - by_id_.begin());
}

// Turns an empty exposure slot into an error that carries the unit's original text, so the message
// can show what could not be read.
std::expected<platform::Decimal, SamplingError> UnitIndex::read_exposure(std::size_t rank) const {
    if (const auto& value = exposure(rank)) return *value;
    return std::unexpected(
        SamplingError{SamplingError::Kind::invalid_decimal, unit(rank).metrics.absolute_exposure, {}});
}

std::optional<std::string_view> UnitIndex::first_repeated_id() const {
    // The sort is stable, so within a run of equal ids the first in population order leads; each
    // later member repeats it, and the earliest of those in population order is the one to name.
    std::optional<std::size_t> first;
    // With ids b, a, b, a the sorted positions are 1, 3, 0, 2. Rank 1 repeats a at position 3,
    // rank 3 repeats b at position 2, and the smaller position wins, so b is named.
    for (std::size_t rank = 1; rank < by_id_.size(); ++rank) {
        if (id(rank) != id(rank - 1)) continue;
        if (!first || by_id_[rank] < *first) first = by_id_[rank];
    }
    if (!first) return std::nullopt;
    return std::string_view(population_->units[*first].unit_id);
}

// The integrity outcome is worked out by the caller. A failure there is returned ahead of any
// repeated id.
std::expected<void, SamplingError> validate_population_sampling(
    const std::expected<void, import::PopulationIntegrityError>& integrity, const UnitIndex& index) {
    if (!integrity) {
        return std::unexpected(SamplingError{SamplingError::Kind::invalid_population, integrity.error().message(), {}});
    }
    return validate_unit_ids(index);
}

// Later steps turn ids back into ranks through find, which gives one rank per id. With a repeated
// id the second copy could not be reached that way.
std::expected<void, SamplingError> validate_unit_ids(const UnitIndex& index) {
    // A repeated id would otherwise surface only at the tie-out, with a message that misleads.
    if (auto repeated = index.first_repeated_id()) {
        return std::unexpected(SamplingError{SamplingError::Kind::invalid_population,
                                             "Sampling unit '" + std::string(*repeated) + "' appears more than once.",
                                             {}});
    }
    return {};
}

std::expected<void, SamplingError> validate_stratum(const StratumDefinition& stratum, const UnitIndex& index) {
    if (platform::is_blank(stratum.stratum_id) || platform::is_blank(stratum.name)) {
        return std::unexpected(invalid_plan("every stratum requires a non-blank id and name"));
    }
    if (const auto* band = std::get_if<records::StratumMembership::AmountBand>(&stratum.membership)) {
        std::optional<platform::Decimal> minimum, maximum;
        if (band->minimum_inclusive) {
            auto value = require_canonical_decimal(*band->minimum_inclusive);
            if (!value) return std::unexpected(value.error());
            minimum = *value;
        }
        if (band->maximum_exclusive) {
            auto value = require_canonical_decimal(*band->maximum_exclusive);
            if (!value) return std::unexpected(value.error());
            maximum = *value;
        }
        const platform::Decimal zero;
        // The maximum is exclusive, so a maximum of 0 would leave no room for a non-negative
        // exposure and is refused, while a minimum of 0 is allowed. Bounds that are absent pass,
        // and a band without either one is accepted.
        if ((minimum && *minimum < zero) || (maximum && *maximum <= zero)) {
            return std::unexpected(
                invalid_plan("amount band '" + stratum.stratum_id + "' must use non-negative absolute bounds"));
        }
        // Equal bounds are refused too: from 100 inclusive to 100 exclusive holds nothing.
        if (minimum && maximum && !(*minimum < *maximum)) {
            return std::unexpected(
                invalid_plan("amount band '" + stratum.stratum_id + "' minimum must be below maximum"));
        }
        return {};
    }
    const auto& named = std::get<records::StratumMembership::NamedUnitSet>(stratum.membership);
    if (named.unit_ids.empty())
        return std::unexpected(invalid_plan("named stratum '" + stratum.stratum_id + "' has no units"));
    // An id listed twice in the set passes, since StratumTest would just set the same flag again.
    for (const std::string& id : named.unit_ids) {
        if (!index.find(id)) return std::unexpected(unknown_unit(id));
    }
    return {};
}

// The short checks come first and the pass over the whole population last, so a missing version or
// bad seed is reported without that work. The decoded seed is dropped here; what counts is that it
// decodes.
std::expected<void, SamplingError> validate_plan(const records::SamplingPlan& plan,
                                                 const records::PopulationResult& population, const UnitIndex& index) {
    if (platform::is_blank(plan.plan_version)) return std::unexpected(invalid_plan("plan version is required"));
    if (auto seed = decode_seed(plan.seed); !seed) return std::unexpected(seed.error());
    if (auto manual = validate_manual_additions(plan, index); !manual) return manual;
    if (const auto* stratified = std::get_if<records::SamplingMethod::Stratified>(&plan.method)) {
        return validate_strata(*stratified, population, index);
    }
    return {};
}

// A constructor has no error to return, so an unreadable bound is kept in failure_ and handed out
// by each later call of contains.
StratumTest::StratumTest(const StratumDefinition& stratum, const UnitIndex& index) {
    if (const auto* band = std::get_if<records::StratumMembership::AmountBand>(&stratum.membership)) {
        // Set even when the band names no minimum, because contains takes a filled minimum_ as the
        // sign of an amount band and an empty one as a named set.
        minimum_ = platform::Decimal{};
        if (band->minimum_inclusive) {
            auto value = decimal(*band->minimum_inclusive);
            if (!value) {
                failure_ = value.error();
                return;
            }
            minimum_ = *value;
        }
        if (band->maximum_exclusive) {
            auto value = decimal(*band->maximum_exclusive);
            if (!value) {
                failure_ = value.error();
                return;
            }
            maximum_ = *value;
        }
        return;
    }
    // One flag per rank makes the later membership test a plain lookup. It also ties the test to
    // this index: contains must be given the same one.
    named_.assign(index.size(), false);
    for (const std::string& id : std::get<records::StratumMembership::NamedUnitSet>(stratum.membership).unit_ids) {
        if (auto rank = index.find(id)) named_[*rank] = true;
    }
}

std::expected<bool, SamplingError> StratumTest::contains(const UnitIndex& index, std::size_t rank) const {
    if (failure_) return std::unexpected(*failure_);
    if (!minimum_) return static_cast<bool>(named_[rank]);
    auto exposure = index.read_exposure(rank);
    if (!exposure) return std::unexpected(exposure.error());
    // The band is half-open. From 100 to 500, an exposure of 100 belongs and 500 does not, so a
    // neighbouring band can start at 500 without overlap.
    return *exposure >= *minimum_ && (!maximum_ || *exposure < *maximum_);
}

// Keeps a span and a pointer, not copies, so the strata and the index must outlive this object.
StrataTests::StrataTests(std::span<const StratumDefinition> strata, const UnitIndex& index) : strata_(strata) {
    tests_.reserve(strata.size());
    for (const StratumDefinition& stratum : strata) tests_.emplace_back(stratum, index);
    index_ = &index;
}

std::expected<void, SamplingError> StrataTests::containing(std::size_t rank, std::vector<std::size_t>& out) const {
    out.clear();
    for (std::size_t s = 0; s < tests_.size(); ++s) {
        const auto in = tests_[s].contains(*index_, rank);
        if (in && *in) out.push_back(s);
    }
    // No match is a valid result and leaves out empty, which select_stratified reads as
    // unassigned.
    if (out.size() < 2) return {};
    SamplingError error{SamplingError::Kind::overlapping_strata, std::string(index_->id(rank)), {}};
    for (std::size_t s : out) error.stratum_ids.push_back(strata_[s].stratum_id);
    return std::unexpected(std::move(error));
}

// Builds a whole test for a single question, including a flag per unit for a named set. Passes
// over many units should hold a StrataTests instead.
std::expected<bool, SamplingError> stratum_contains(const StratumDefinition& stratum, const UnitIndex& index,
                                                    std::size_t rank) {
    return StratumTest(stratum, index).contains(index, rank);
}

}  // namespace quarrow::selection
