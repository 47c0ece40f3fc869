#include "selection/risk_population_rules.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/unicode.h"

namespace quarrow::selection {
namespace {

using records::PopulationLine;
using records::PopulationUnit;

// True when some text of `pick` occurs among the lines of both units (lines without it ignored).
template <class Pick>
bool share_text(const PopulationUnit& a, const PopulationUnit& b, Pick pick) {
    for (const PopulationLine& la : a.underlying_lines) {
        const std::optional<std::string>& ta = pick(la);
        if (!ta) continue;
        for (const PopulationLine& lb : b.underlying_lines) {
            const std::optional<std::string>& tb = pick(lb);
            if (tb && *ta == *tb) return true;
        }
    }
    return false;
}

// A candidate: a non-zero net and a line dated inside the window.
std::expected<bool, RiskError> is_candidate(const records::RiskRuleDefinition::ReversalPair& k,
                                            const platform::Date& from, const platform::Date& to, RiskInputs& inputs,
                                            std::size_t u) {
    const auto net = inputs.net_amount(u);
    if (!net) return std::unexpected(net.error());
    if (net->is_zero()) return false;
    const auto& lines = inputs.units()[u].underlying_lines;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const auto date = inputs.date(u, l, k.date_field);
        if (!date) return std::unexpected(date.error());
        if (*date && from <= **date && **date <= to) return true;
    }
    return false;
}

}  // namespace

std::expected<std::vector<RuleHit>, RiskError> evaluate_reversal_pairs(
    const records::RiskRuleDefinition::ReversalPair& k, std::string_view trimmed_rule_id, RiskInputs& inputs,
    std::uint64_t max_entries) {
    const auto from = parse_risk_date(k.from);
    if (!from) return std::unexpected(from.error());
    const auto to = parse_risk_date(k.to);
    if (!to) return std::unexpected(to.error());
    const auto& units = inputs.units();

    // The candidates by the number of their net amount (the coefficient without trailing zeros and
    // its scale: equal exactly when the canonical texts are), then by sign, then in population
    // order. Each positive group meets the negative group of its number only: no all-against-all.
    struct Candidate {
        platform::Decimal::Coefficient magnitude;
        unsigned scale;
        bool negative;
        std::size_t unit;
        auto operator<=>(const Candidate&) const = default;
    };
    std::vector<Candidate> candidates;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const auto candidate = is_candidate(k, *from, *to, inputs, u);
        if (!candidate) return std::unexpected(candidate.error());
        if (!*candidate) continue;
        const platform::Decimal net = *inputs.net_amount(u);
        Candidate c{net.coefficient(), net.scale(), net.is_negative(), u};
        while (c.scale > 0 && c.magnitude % 10 == 0) {
            c.magnitude /= 10;
            --c.scale;
        }
        candidates.push_back(c);
    }
    std::sort(candidates.begin(), candidates.end());

    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t begin = 0; begin < candidates.size();) {
        std::size_t end = begin;
        std::size_t first_negative = SIZE_MAX;
        while (end < candidates.size() && candidates[end].magnitude == candidates[begin].magnitude &&
               candidates[end].scale == candidates[begin].scale) {
            if (candidates[end].negative && first_negative == SIZE_MAX) first_negative = end;
            ++end;
        }
        const std::size_t positives_end = first_negative == SIZE_MAX ? end : first_negative;
        for (std::size_t i = begin; i < positives_end && first_negative != SIZE_MAX; ++i) {
            for (std::size_t j = first_negative; j < end; ++j) {
                const std::size_t a = candidates[i].unit;
                const std::size_t b = candidates[j].unit;
                if (k.require_same_account &&
                    !share_text(units[a], units[b], [](const PopulationLine& l) -> const std::optional<std::string>& {
                        return l.normalized.account_code;
                    })) {
                    continue;
                }
                if (k.require_same_document_reference &&
                    !share_text(units[a], units[b], [](const PopulationLine& l) -> const std::optional<std::string>& {
                        return l.normalized.document_number;
                    })) {
                    continue;
                }
                if (2 * (pairs.size() + 1) > max_entries) {
                    return std::unexpected(
                        RiskError{RiskError::Kind::invalid_config,
                                  "reversal pairs exceed " + std::to_string(max_entries) + " counterpart entries",
                                  std::string(trimmed_rule_id)});
                }
                pairs.emplace_back(a, b);
            }
        }
        begin = end;
    }

    // Each pair counts for both its units: the entries sorted by unit id (population order among
    // equal ids), then by counterpart id, so that each unit's counterparts lie together in order.
    std::vector<std::pair<std::size_t, std::size_t>> entries;
    entries.reserve(2 * pairs.size());
    for (const auto& [a, b] : pairs) {
        entries.emplace_back(a, b);
        entries.emplace_back(b, a);
    }
    std::vector<std::pair<std::size_t, std::size_t>>().swap(pairs);
    std::sort(entries.begin(), entries.end(), [&](const auto& x, const auto& y) {
        if (x.first != y.first) {
            const int c = units[x.first].unit_id.compare(units[y.first].unit_id);
            return c != 0 ? c < 0 : x.first < y.first;
        }
        return units[x.second].unit_id.compare(units[y.second].unit_id) < 0;
    });

    const std::string reason =
        "Unit has an exact opposite-sign candidate within configured reversal window " + k.from + " to " + k.to + ".";
    std::vector<RuleHit> hits;
    std::vector<std::string_view> ids;
    for (std::size_t begin = 0; begin < entries.size();) {
        const std::size_t u = entries[begin].first;
        std::size_t end = begin;
        ids.clear();
        for (; end < entries.size() && entries[end].first == u; ++end)
            ids.push_back(units[entries[end].second].unit_id);
        RuleHit& hit = hits.emplace_back();
        hit.unit = u;
        hit.reason = reason;
        hit.evidence.emplace("counterpart_unit_ids", joined_distinct(ids));
        hit.affected_rows = source_identities_of_lines(units[u].underlying_lines);
        begin = end;
    }
    return hits;
}

std::expected<std::vector<RuleHit>, RiskError> evaluate_rare_counterparties(
    const records::RiskRuleDefinition::RareCounterparty& k, RiskInputs& inputs) {
    const auto& units = inputs.units();
    const auto text_of = [&](const PopulationLine& line) -> const std::optional<std::string>& {
        return k.field == records::CounterpartyField::name ? line.normalized.counterparty
                                                           : line.normalized.counterparty_code;
    };

    // The normalised text of each line that has one, and the number of units carrying each text.
    struct Count {
        std::uint64_t units = 0;
        std::size_t last_unit = SIZE_MAX;  // units are visited in order: counts a unit once
    };
    using Entry = std::pair<const std::string, Count>;
    std::unordered_map<std::string, Count> counts;
    // Ledgers repeat their texts: each distinct stored text is normalised once.
    const RiskInputs::TextColumn& column = inputs.texts(records::line_text_field(k.field));
    std::vector<Entry*> entry_of_text(column.texts.size(), nullptr);
    // The entry of each line, lines numbered through the whole population.
    std::vector<Entry*> line_texts(inputs.line_count(), nullptr);
    const auto& first_line = inputs.first_lines();
    for (std::size_t u = 0; u < units.size(); ++u) {
        for (std::size_t at = first_line[u]; at < first_line[u + 1]; ++at) {
            const std::uint32_t id = column.ids[at];
            if (id == RiskInputs::no_text) continue;
            Entry*& known = entry_of_text[id];
            if (known == nullptr) {
                known = &*counts.try_emplace(normalise_match_text(*column.texts[id], k.case_sensitive)).first;
            }
            Entry& entry = *known;
            if (entry.second.last_unit != u) {
                entry.second.last_unit = u;
                ++entry.second.units;
            }
            line_texts[at] = &entry;
        }
    }

    const std::string n = std::to_string(k.maximum_population_occurrences);
    const std::string reason = "Counterparty occurrence count is at or below user-provided threshold " + n + ".";
    std::vector<RuleHit> hits;
    std::size_t at = 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const auto& lines = units[u].underlying_lines;
        const Entry* const* unit_entries = line_texts.data() + at;
        at += lines.size();
        RuleHit hit;
        hit.unit = u;
        std::set<std::string> entries;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const Entry* entry = unit_entries[l];
            if (entry == nullptr || entry->second.units > k.maximum_population_occurrences) continue;
            hit.affected_rows.push_back(lines[l].identity);
            entries.insert(*text_of(lines[l]) + " (" + std::to_string(entry->second.units) + ")");
        }
        if (hit.affected_rows.empty()) continue;
        hit.reason = reason;
        hit.evidence.emplace("counterparties_and_counts", joined_list(entries));
        hits.push_back(std::move(hit));
    }
    return hits;
}

}  // namespace quarrow::selection
