#pragma once
// The other side of a section, as the rules that judge a unit against the whole section see it. A
// section is sampled as a debit side and a credit side, each its own population; a reversal's two
// members, and a counterparty's occurrences, lie across both. Every draw of a side's preview,
// first or again, builds the other side here from the same accepted import, so that what the
// evidence records can always be drawn again from what the evidence holds.

#include <expected>
#include <optional>

#include "records/import_records.h"
#include "records/population_records.h"
#include "records/project_records.h"
#include "records/risk_records.h"
#include "selection/risk_evaluation.h"
#include "selection/sampling.h"

namespace quarrow::project {

// The side a new draw sees for a population on `definition` under `config`: the opposite one when
// the population is one side of a section and an active rule judges against the whole section;
// otherwise none (the population is its whole section, or no rule looks across).
std::optional<records::SignScope> other_side_for_new_draw(const records::PopulationDefinition& definition,
                                                          const records::RiskConfig& config);

class SectionOtherSide {
public:
    // The population of `definition` with its sign scope turned to `side`, built from `import`;
    // nothing when `side` is none. A side without rows is seen as empty.
    static std::expected<SectionOtherSide, selection::SamplingError> build(
        const records::ImportResult& import, const records::PopulationDefinition& definition,
        std::optional<records::SignScope> side);

    // What the preview draws with; valid while this object lives.
    selection::SectionView view() const { return {side_, population_ ? &*population_ : nullptr}; }

    // The same from the project's accepted import and population definition; a side the project
    // cannot build (neither is held) fails.
    static std::expected<SectionOtherSide, selection::SamplingError> of_project(const records::AuditProject& project,
                                                                                std::optional<records::SignScope> side);

private:
    std::optional<records::SignScope> side_;
    std::optional<records::PopulationResult> population_;
};

}  // namespace quarrow::project
