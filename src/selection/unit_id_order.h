#pragma once
// The population's units in the byte order of their ids, for the passes that look units up by id
// or gather per distinct id.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/population_records.h"

namespace quarrow::selection {

// A unit's place in id order: the first eight bytes of its id, big-endian (shorter ids padded with
// zero bytes, so a differing prefix orders two ids as their bytes do), and its position in the
// population. Neighbours with different prefixes have different ids.
struct UnitIdKey {
    std::uint64_t prefix;
    std::size_t position;
};

// Every unit, sorted by id; the sort is stable, so repeated ids keep population order. The prefix
// decides most comparisons without a trip to the id's own memory: a million ids sort in a fraction
// of a second.
std::vector<UnitIdKey> units_in_id_order(const std::vector<records::PopulationUnit>& units);

}  // namespace quarrow::selection
