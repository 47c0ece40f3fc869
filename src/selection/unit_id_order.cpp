/*
 * Sorts small keys rather than the units: each key packs the start of an id into an integer, and
 * the full ids are read again only when two prefixes tie.
 */
#include "selection/unit_id_order.h"

#include <algorithm>
#include <string_view>

namespace quarrow::selection {

namespace {

// The id "AB" packs to 0x4142000000000000. The unsigned cast stops bytes from 0x80 up from
// sign-extending over the earlier ones.
std::uint64_t id_prefix(std::string_view id) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0u);
    }
    return prefix;
}

}  // namespace

std::vector<UnitIdKey> units_in_id_order(const std::vector<records::PopulationUnit>& units) {
    std::vector<UnitIdKey> keys(units.size());
    for (std::size_t u = 0; u < units.size(); ++u) {
        if (u + 8 < units.size()) __builtin_prefetch(units[u + 8].unit_id.data());
        keys[u] = UnitIdKey{id_prefix(units[u].unit_id), u};
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const UnitIdKey& a, const UnitIdKey& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        // Equal prefixes do not settle the order: ids may still differ after the eighth byte.
        return units[a.position].unit_id.compare(units[b.position].unit_id) < 0;
    });
    return keys;
}

}  // namespace quarrow::selection
