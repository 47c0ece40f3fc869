/*
 * Builds the opposite side of a section as a second population, for the rules that look across
 * both sides. A new draw first asks which side it needs, then builds it from the project; a stored
 * record names its side itself and goes straight to the build. The finished object owns the
 * population that its view points to.
 */
#include "project/section_side.h"

#include <utility>

#include "import/population_build.h"

namespace quarrow::project {

std::optional<records::SignScope> other_side_for_new_draw(const records::PopulationDefinition& definition,
                                                          const records::RiskConfig& config) {
    // A population of both signs is already the whole section, so there is no other side to add.
    if (definition.sign_scope == records::SignScope::all) return std::nullopt;
    for (const records::RiskRuleConfig& rule : config.rules) {
        // One active rule of this kind is enough; inactive rules do not cause a second build.
        if (rule.control.active && selection::judges_whole_population(rule)) {
            return records::other_side_of(definition.sign_scope);
        }
    }
    return std::nullopt;
}

std::expected<SectionOtherSide, selection::SamplingError> SectionOtherSide::build(
    const records::ImportResult& import, const records::PopulationDefinition& definition,
    std::optional<records::SignScope> side) {
    SectionOtherSide other;
    other.side_ = side;
    if (!side) return other;
    // Only the sign scope differs from the caller's definition, so both sides follow the same
    // remaining terms.
    records::PopulationDefinition turned = definition;
    turned.sign_scope = *side;
    auto built = import::build_population(import, turned);
    if (built) {
        other.population_ = std::move(*built);
        return other;
    }
    using Kind = import::PopulationError::Kind;
    // Having no rows is an ordinary result for a side. The object returned names the side but
    // holds no population, so its view carries a null pointer.
    if (built.error().kind == Kind::no_movement_on_side || built.error().kind == Kind::no_rows_for_account_codes)
        return other;
    return std::unexpected(selection::SamplingError{
        selection::SamplingError::Kind::invalid_population,
        "The section's " + std::string(records::side_label(*side)) +
            " side, which the rules on reversal pairs and rare counterparties see, could not be built: " +
            built.error().message(),
        {}});
}

std::expected<SectionOtherSide, selection::SamplingError> SectionOtherSide::of_project(
    const records::AuditProject& project, std::optional<records::SignScope> side) {
    // Both optionals are dereferenced in the last line, so this test must come first. With no side
    // asked for, neither is needed and the call succeeds.
    if (side && (!project.accepted_import || !project.population_definition)) {
        return std::unexpected(selection::SamplingError{
            selection::SamplingError::Kind::invalid_population,
            "The section's other side cannot be built: the project holds no accepted import and population "
            "definition.",
            {}});
    }
    if (!side) return SectionOtherSide{};
    return build(project.accepted_import->import_result, *project.population_definition, side);
}

}  // namespace quarrow::project
