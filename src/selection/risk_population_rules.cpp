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
    const SectionOtherSide* other, std::uint64_t max_entries) {
    const auto from = parse_risk_date(k.from);
    if (!from) return std::unexpected(from.error());
    const auto to = parse_risk_date(k.to);
    if (!to) return std::unexpected(to.error());
    // Side 0 is the population judged, side 1 the section's other side (context only).
    RiskInputs* sides[2] = {&inputs, other != nullptr ? other->inputs : nullptr};
    const auto unit_of = [&](unsigned side, std::size_t u) -> const PopulationUnit& { return sides[side]->units()[u]; };

    // The candidates by the number of their net amount (the coefficient without trailing zeros and
    // its scale: equal exactly when the canonical texts are), then by sign, then by side and
    // population order. Each positive group meets the negative group of its number only: no
    // all-against-all.
    struct Candidate {
        platform::Decimal::Coefficient magnitude;
        unsigned scale;
        bool negative;
        unsigned side;
        std::size_t unit;
        auto operator<=>(const Candidate&) const = default;
    };
    std::vector<Candidate> candidates;
    for (unsigned side = 0; side < 2 && sides[side] != nullptr; ++side) {
        RiskInputs& in = *sides[side];
        for (std::size_t u = 0; u < in.units().size(); ++u) {
            const auto candidate = is_candidate(k, *from, *to, in, u);
            if (!candidate) return std::unexpected(candidate.error());
            if (!*candidate) continue;
            const platform::Decimal net = *in.net_amount(u);
            Candidate c{net.coefficient(), net.scale(), net.is_negative(), side, u};
            while (c.scale > 0 && c.magnitude % 10 == 0) {
                c.magnitude /= 10;
                --c.scale;
            }
            candidates.push_back(c);
        }
    }
    std::sort(candidates.begin(), candidates.end());

    // A pair of two context units concerns neither of this side's units and is not kept.
    struct Member {
        unsigned side;
        std::size_t unit;
    };
    std::vector<std::pair<Member, Member>> pairs;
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
                const Member a{candidates[i].side, candidates[i].unit};
                const Member b{candidates[j].side, candidates[j].unit};
                if (a.side == 1 && b.side == 1) continue;
                const PopulationUnit& ua = unit_of(a.side, a.unit);
                const PopulationUnit& ub = unit_of(b.side, b.unit);
                if (k.require_same_account &&
                    !share_text(ua, ub, [](const PopulationLine& l) -> const std::optional<std::string>& {
                        return l.normalized.account_code;
                    })) {
                    continue;
                }
                if (k.require_same_document_reference &&
                    !share_text(ua, ub, [](const PopulationLine& l) -> const std::optional<std::string>& {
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

    // Each pair counts for each of its members on this side: the entries sorted by unit id
    // (population order among equal ids), then by counterpart id (side, then population order among
    // equal ids), so that each unit's counterparts lie together in order.
    struct Entry {
        std::size_t unit;
        Member counterpart;
    };
    std::vector<Entry> entries;
    entries.reserve(2 * pairs.size());
    for (const auto& [a, b] : pairs) {
        if (a.side == 0) entries.push_back({a.unit, b});
        if (b.side == 0) entries.push_back({b.unit, a});
    }
    std::vector<std::pair<Member, Member>>().swap(pairs);
    const auto& units = inputs.units();
    std::sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
        if (x.unit != y.unit) {
            const int c = units[x.unit].unit_id.compare(units[y.unit].unit_id);
            return c != 0 ? c < 0 : x.unit < y.unit;
        }
        const int c = unit_of(x.counterpart.side, x.counterpart.unit)
                          .unit_id.compare(unit_of(y.counterpart.side, y.counterpart.unit).unit_id);
        if (c != 0) return c < 0;
        return std::pair(x.counterpart.side, x.counterpart.unit) < std::pair(y.counterpart.side, y.counterpart.unit);
    });

    const std::string reason =
        "Unit has an exact opposite-sign candidate within configured reversal window " + k.from + " to " + k.to + ".";
    // The reader finds the other member by its ledger row and its side, not by a 64-character id.
    const auto named = [&](const Member& m) {
        const PopulationUnit& unit = unit_of(m.side, m.unit);
        std::string text = unit.underlying_lines.empty()
                               ? "unit " + unit.unit_id
                               : "row " + std::to_string(unit.underlying_lines.front().identity.original_row_number);
        return text + " on the " + std::string(m.side == 0 ? other->own_label : other->other_label) + " side";
    };
    std::vector<RuleHit> hits;
    std::vector<std::string_view> ids;
    std::vector<std::string> names;
    for (std::size_t begin = 0; begin < entries.size();) {
        const std::size_t u = entries[begin].unit;
        std::size_t end = begin;
        ids.clear();
        names.clear();
        for (; end < entries.size() && entries[end].unit == u; ++end) {
            const Member& m = entries[end].counterpart;
            const std::string_view id = unit_of(m.side, m.unit).unit_id;
            if (!ids.empty() && ids.back() == id) continue;
            ids.push_back(id);
            if (other != nullptr) names.push_back(named(m));
        }
        RuleHit& hit = hits.emplace_back();
        hit.unit = u;
        hit.reason = reason;
        // A population judged alone keeps the words its evidence was drawn with.
        if (other != nullptr) {
            hit.reason += names.size() == 1 ? " Counterpart: " : " Counterparts: ";
            for (std::size_t i = 0; i < names.size(); ++i) hit.reason += (i == 0 ? "" : ", ") + names[i];
            hit.reason += ".";
        }
        hit.evidence.emplace("counterpart_unit_ids", joined_distinct(ids));
        hit.affected_rows = source_identities_of_lines(units[u].underlying_lines);
        begin = end;
    }
    return hits;
}

std::expected<std::vector<RuleHit>, RiskError> evaluate_rare_counterparties(
    const records::RiskRuleDefinition::RareCounterparty& k, RiskInputs& inputs, const SectionOtherSide* other) {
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
    // The section's other side adds its units to the counts; its units are numbered after these.
    if (other != nullptr && other->inputs != nullptr) {
        RiskInputs& in = *other->inputs;
        const RiskInputs::TextColumn& other_column = in.texts(records::line_text_field(k.field));
        std::vector<Entry*> other_entry_of_text(other_column.texts.size(), nullptr);
        const auto& other_first = in.first_lines();
        for (std::size_t u = 0; u < in.units().size(); ++u) {
            for (std::size_t at = other_first[u]; at < other_first[u + 1]; ++at) {
                const std::uint32_t id = other_column.ids[at];
                if (id == RiskInputs::no_text) continue;
                Entry*& known = other_entry_of_text[id];
                if (known == nullptr) {
                    known = &*counts.try_emplace(normalise_match_text(*other_column.texts[id], k.case_sensitive)).first;
                }
                if (known->second.last_unit != units.size() + u) {
                    known->second.last_unit = units.size() + u;
                    ++known->second.units;
                }
            }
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
        const std::string joined = joined_list(entries);
        // Seen across a section, the reason states the counts; a population judged alone keeps the
        // words its evidence was drawn with.
        hit.reason =
            other != nullptr ? reason + " Units counted over both sides of the section: " + joined + "." : reason;
        hit.evidence.emplace("counterparties_and_counts", joined);
        hits.push_back(std::move(hit));
    }
    return hits;
}

}  // namespace quarrow::selection
