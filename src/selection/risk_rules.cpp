/*
 * Turns one configured rule into the population units it hits, each with a reason, evidence and
 * the source rows concerned. evaluate_unit_rule picks the evaluator by the rule's kind; the
 * evaluator parses or normalises its configured values and then, except for the exposure rule,
 * hands scan_lines a test for lines and a step that completes hits. Several tests gather matched
 * texts or amounts in a list that the completing step writes to the evidence and empties before
 * the next unit. Row identities are copied last, in one pass. The first parse or read error is
 * returned in place of hits.
 */
#include "selection/risk_rules.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "platform/unicode.h"

namespace quarrow::selection {
namespace {

using platform::Date;
using platform::Decimal;
using records::PopulationLine;
using records::RiskRuleDefinition;

// Indexed by the numeric value of the rule's date field, so the order must follow that
// enumeration; the names end up in the weekend evidence.
constexpr std::string_view kDateFieldNames[] = {"Transaction", "Posting", "Document"};
// Indexed by the numeric value of the exact-set field, with the same demand on order; the name
// becomes part of the hit's reason.
constexpr std::string_view kExactSetFieldNames[] = {"Preparer",         "AccountCode", "AccountName",  "Counterparty",
                                                    "CounterpartyCode", "SourceType",  "JournalNumber"};

// Visits every unit in population order and every line in line order; `test(at, line)` (`at`: the
// line's number through the whole population) says how many times the line is listed among the
// affected rows (0: it does not match). A unit with a listed line gets a hit, which `finish`
// completes before the next unit is visited.
// Lines fetched ahead when identities are copied: far enough to hide a trip to memory.
constexpr std::size_t kFetchAhead = 8;

// A line listed among a hit's affected rows: the hit and the line's number through the population.
struct ListedLine {
    // An index rather than a pointer, because the vector of hits may reallocate while the scan is
    // still adding to it.
    std::size_t hit;
    std::size_t at;
};

// Copies the identities of the listed lines into their hits, in order. The line records are
// large and seldom in the cache: each is fetched a few lines ahead of its copy, and its texts a
// little later, so that the trips to memory overlap.
void copy_identities(const RiskInputs& inputs, std::vector<RuleHit>& hits, const std::vector<ListedLine>& listed) {
    for (std::size_t k = 0; k < listed.size(); ++k) {
        // The record is requested sixteen entries ahead and its texts eight ahead: at k = 0 that
        // means record 16 and the texts of record 8. The bounds checks drop the requests near the
        // end of the list, where there is nothing left to fetch.
        if (k + 2 * kFetchAhead < listed.size()) {
            const char* record =
                reinterpret_cast<const char*>(&inputs.line_at(listed[k + 2 * kFetchAhead].at).identity);
            // Two requests 64 bytes apart, because the identity may extend past a single cache
            // line. They are hints only, so the result is the same without them.
            __builtin_prefetch(record);
            __builtin_prefetch(record + 64);
        }
        if (k + kFetchAhead < listed.size()) {
            // Finding the text pointers reads the record itself, which is why this stage trails
            // the first by eight entries: by now the record should have arrived.
            const records::SourceIdentity& ahead = inputs.line_at(listed[k + kFetchAhead].at).identity;
            __builtin_prefetch(ahead.workbook_fingerprint.data());
            __builtin_prefetch(ahead.normalized_row_id.data());
        }
        // Entries are taken in the order they were listed, so a hit's rows keep line order, and a
        // line listed twice gives two equal rows.
        hits[listed[k].hit].affected_rows.push_back(inputs.line_at(listed[k].at).identity);
    }
}

// Visits every unit in population order and every line in line order; `test(at, line)` (`at`: the
// line's number through the whole population) says how many times the line is listed among the
// affected rows (0: it does not match). A unit with a listed line gets a hit, which `finish`
// completes (all but its affected rows) before the next unit is visited.
template <class Test, class Finish>
std::expected<std::vector<RuleHit>, RiskError> scan_lines(RiskInputs& inputs, Test&& test, Finish&& finish) {
    std::vector<RuleHit> hits;
    std::vector<ListedLine> listed;
    const auto& first_line = inputs.first_lines();
    const std::size_t unit_count = inputs.units().size();
    for (std::size_t u = 0; u < unit_count; ++u) {
        // Comparing the list's size with this mark tells whether the current unit has a listed
        // line yet, without a separate flag.
        const std::size_t listed_before = listed.size();
        for (std::size_t at = first_line[u]; at < first_line[u + 1]; ++at) {
            const std::expected<unsigned, RiskError> times = test(at, inputs.line_at(at));
            // An error drops the hits gathered so far; callers get either the full result or the
            // error.
            if (!times) return std::unexpected(times.error());
            if (*times == 0) continue;
            // The hit is created at the unit's first listed line, so units without a match leave
            // nothing behind and hits come out in unit order.
            if (listed.size() == listed_before) hits.emplace_back().unit = u;
            for (unsigned i = 0; i < *times; ++i) listed.push_back(ListedLine{hits.size() - 1, at});
        }
        // The completing step is skipped here, so a test may add to its caller's list only when it
        // returns a count above zero. Otherwise the leftovers would show up in the evidence of a
        // later unit.
        if (listed.size() == listed_before) continue;
        hits.back().affected_rows.reserve(listed.size() - listed_before);
        // At this point the affected rows are reserved but still empty, so the completing step
        // must not read them.
        finish(hits.back());
    }
    copy_identities(inputs, hits, listed);
    return hits;
}

// Evidence of one entry, built in place.
void set_evidence(RuleHit& hit, std::string_view key, std::string value) {
    // The key is a view, which does not convert to a string implicitly; piecewise construction
    // builds both strings inside the map node. If the key is already present, emplace keeps the
    // old value.
    hit.evidence.emplace(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(std::move(value)));
}

// Works on whole units instead of lines: the exposure belongs to the unit, so a hit lists all of
// its underlying lines as affected rows, and scan_lines is not used.
std::expected<std::vector<RuleHit>, RiskError> individually_significant(
    const RiskRuleDefinition::IndividuallySignificant& k, RiskInputs& inputs) {
    const auto threshold = parse_risk_decimal(k.absolute_threshold);
    if (!threshold) return std::unexpected(threshold.error());
    // Reason and evidence show the canonical form of the parsed threshold, not the text as
    // configured.
    const std::string t = platform::canonical_decimal(*threshold);
    const std::string reason_tail = " meets the user-provided individually-significant threshold " + t + ".";
    const std::size_t reason_size = std::string_view("Absolute exposure ").size() + reason_tail.size();
    std::vector<RuleHit> hits;
    for (std::size_t u = 0; u < inputs.units().size(); ++u) {
        const auto exposure = inputs.exposure(u);
        if (!exposure) return std::unexpected(exposure.error());
        // The threshold is inclusive: with 1000, an exposure of exactly 1000 is a hit and 999.99
        // is not.
        if (*exposure < *threshold) continue;
        std::string e = platform::canonical_decimal(*exposure);
        RuleHit& hit = hits.emplace_back();
        hit.unit = u;
        hit.reason.reserve(reason_size + e.size());
        hit.reason.append("Absolute exposure ").append(e).append(reason_tail);
        // The exposure text is moved away here, so it must already have been appended to the
        // reason. The threshold text is copied instead, as later hits need it too.
        set_evidence(hit, "absolute_exposure", std::move(e));
        set_evidence(hit, "threshold", t);
        hit.affected_rows = source_identities_of_lines(inputs.units()[u].underlying_lines);
    }
    return hits;
}

// The hits of a test on one date of each line.
template <class DateTest>
std::expected<std::vector<RuleHit>, RiskError> date_rule(RiskInputs& inputs, records::DateField field, DateTest&& test,
                                                         const std::string& reason,
                                                         const std::map<std::string, std::string>& evidence) {
    return scan_lines(
        inputs,
        [&](std::size_t at, const PopulationLine&) -> std::expected<unsigned, RiskError> {
            const auto date = inputs.date_at(at, field);
            if (!date) return std::unexpected(date.error());
            // A line without a date in this field does not match, and the test is not called for
            // it. Only a failed read is an error.
            return *date && test(**date) ? 1u : 0u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            hit.evidence = evidence;
        });
}

std::expected<std::vector<RuleHit>, RiskError> period_end_window(const RiskRuleDefinition::PeriodEndWindow& k,
                                                                 RiskInputs& inputs) {
    // Both bounds are parsed before any line is read, so a malformed bound fails even for an empty
    // population.
    const auto from = parse_risk_date(k.from);
    if (!from) return std::unexpected(from.error());
    const auto to = parse_risk_date(k.to);
    if (!to) return std::unexpected(to.error());
    // Both ends belong to the window: from the 28th to the 31st, a line on either of those days
    // matches. If the start lies after the end, no date can match.
    return date_rule(inputs, k.date_field, [&](const Date& d) { return *from <= d && d <= *to; },
                     "Transaction date falls within configured period-end window " + k.from + " to " + k.to + ".",
                     {{"window", k.from + "/" + k.to}});
}

std::expected<std::vector<RuleHit>, RiskError> weekend(const RiskRuleDefinition::Weekend& k, RiskInputs& inputs) {
    return date_rule(inputs, k.date_field,
                     [](const Date& d) {
                         // Weekend means Saturday and Sunday, whatever the locale; there is no
                         // configured text to parse, so errors can come only from reading the
                         // dates.
                         return d.weekday() == platform::Weekday::saturday || d.weekday() == platform::Weekday::sunday;
                     },
                     "Configured date falls on a weekend.",
                     {{"date_field", std::string(kDateFieldNames[static_cast<std::size_t>(k.date_field)])}});
}

std::expected<std::vector<RuleHit>, RiskError> date_comparison(const RiskRuleDefinition::DateComparison& k,
                                                               RiskInputs& inputs) {
    const auto boundary = parse_risk_date(k.boundary);
    if (!boundary) return std::unexpected(boundary.error());
    // Any direction other than before is handled as after, in the test as well as in the texts.
    const bool before = k.comparison == records::ComparisonDirection::before;
    const std::string c = before ? "Before" : "After";
    // Both comparisons are strict, so a line dated on the boundary itself matches neither
    // direction.
    return date_rule(inputs, k.date_field, [&](const Date& d) { return before ? d < *boundary : d > *boundary; },
                     "Configured date is " + c + " boundary " + k.boundary + ".",
                     {{"boundary", k.boundary}, {"comparison", c}});
}

std::expected<std::vector<RuleHit>, RiskError> exact_set(const RiskRuleDefinition::ExactSet& k, RiskInputs& inputs) {
    // The configured values go through the same normalisation as the line texts below; the lookup
    // compares exact strings, so the two sides must agree on it.
    const std::set<std::string> wanted = normalise_value_set(k.values, k.case_sensitive);
    // Views of the column's stored texts, not copies, and of the texts as stored rather than
    // normalised. Without case sensitivity, "Ann" and "ANN" can both match one value and are both
    // shown in the evidence.
    std::vector<std::string_view> matched;
    // The answer for each distinct stored text: unknown (-1), no or yes.
    const RiskInputs::TextColumn& column = inputs.texts(records::line_text_field(k.field));
    // Indexed by text id, so a text shared by thousands of lines is normalised and looked up once.
    // The element type must be signed to hold -1.
    std::vector<std::int8_t> member(column.texts.size(), -1);
    const std::string reason = "Configured high-risk " +
                               std::string(kExactSetFieldNames[static_cast<std::size_t>(k.field)]) +
                               " exact value matched.";
    return scan_lines(
        inputs,
        [&](std::size_t at, const PopulationLine&) -> std::expected<unsigned, RiskError> {
            const std::uint32_t id = column.ids[at];
            // Must come before the lookups, as this id marks a line without text and is no index
            // into the column.
            if (id == RiskInputs::no_text) return 0u;
            std::int8_t& answer = member[id];
            if (answer < 0) answer = wanted.contains(normalise_match_text(*column.texts[id], k.case_sensitive)) ? 1 : 0;
            if (answer == 0) return 0u;
            matched.push_back(*column.texts[id]);
            return 1u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            set_evidence(hit, "matched_values", joined_distinct(matched));
            // Without this, the next hit would also show the values matched in this unit.
            matched.clear();
        });
}

std::expected<std::vector<RuleHit>, RiskError> keywords(const RiskRuleDefinition::Keywords& k, RiskInputs& inputs) {
    // Must outlive the scan: the found lists point at this set's members and the gathered hit
    // words are views of them. Nothing changes the set afterwards, so both stay valid.
    const std::set<std::string> words = normalise_value_set(k.keywords, k.case_sensitive);
    std::vector<std::string_view> hit_words;
    // Per field in set order: its texts, and the keywords found in each distinct text once known.
    struct Field {
        const RiskInputs::TextColumn* column;
        std::vector<std::vector<const std::string*>> found;
        // Kept apart from the found lists because an empty list is ambiguous: it could mean a text
        // not yet searched or one searched without success.
        std::vector<bool> known;
    };
    std::vector<Field> fields;
    for (const records::KeywordField field : k.fields) {
        const RiskInputs::TextColumn& column = inputs.texts(records::line_text_field(field));
        fields.push_back(Field{&column, std::vector<std::vector<const std::string*>>(column.texts.size()),
                               std::vector<bool>(column.texts.size(), false)});
    }
    return scan_lines(
        inputs,
        [&](std::size_t at, const PopulationLine&) -> std::expected<unsigned, RiskError> {
            // Counts each pair of field and keyword. A line with one keyword in two selected
            // fields returns 2 and so appears twice among the affected rows, while the evidence
            // names the keyword once.
            unsigned times = 0;
            for (Field& field : fields) {
                const std::uint32_t id = field.column->ids[at];
                if (id == RiskInputs::no_text) continue;
                std::vector<const std::string*>& found = field.found[id];
                if (!field.known[id]) {
                    field.known[id] = true;
                    const std::string normalised = normalise_match_text(*field.column->texts[id], k.case_sensitive);
                    for (const std::string& word : words) {
                        // A substring search, not a match of whole words: the keyword "cash" is
                        // also found in "cashier".
                        if (normalised.find(word) != std::string::npos) found.push_back(&word);
                    }
                }
                for (const std::string* word : found) {
                    ++times;
                    hit_words.push_back(*word);
                }
            }
            return times;
        },
        [&](RuleHit& hit) {
            hit.reason = "Configured keyword matched a selected text field.";
            set_evidence(hit, "keyword_hits", joined_distinct(hit_words));
            hit_words.clear();
        });
}

std::expected<std::vector<RuleHit>, RiskError> match_import_issue_rows(RiskInputs& inputs,
                                                                       records::ImportIssueCode code,
                                                                       const char* reason, const char* issue_name) {
    const std::vector<std::uint8_t>& bits = inputs.issue_bits();
    // These masks must agree with how the inputs set the bits. A line flagged for both issues
    // holds 3 and so matches under either rule. Any code other than duplicate_row selects the
    // second bit.
    const std::uint8_t bit = code == records::ImportIssueCode::duplicate_row ? 1u : 2u;
    return scan_lines(
        inputs,
        [&](std::size_t at, const PopulationLine&) -> std::expected<unsigned, RiskError> {
            return (bits[at] & bit) != 0 ? 1u : 0u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            set_evidence(hit, "import_issue", issue_name);
        });
}

std::expected<std::vector<RuleHit>, RiskError> unusual_sign(const RiskRuleDefinition::UnusualSign& k,
                                                            RiskInputs& inputs) {
    // Any expected sign other than debit is handled as credit.
    const bool debit = k.expected_sign == records::ExpectedSign::debit;
    const std::string reason =
        std::string("Amount sign differs from explicitly expected ") + (debit ? "Debit" : "Credit") + " sign.";
    std::vector<std::string> amounts;
    return scan_lines(
        inputs,
        [&](std::size_t at, const PopulationLine&) -> std::expected<unsigned, RiskError> {
            const auto amount = inputs.signed_amount_at(at);
            if (!amount) return std::unexpected(amount.error());
            // A line without an amount has no sign to judge and is passed over.
            if (!*amount) return 0u;
            const Decimal& a = **amount;
            // Debits count as positive and credits as negative: expecting a debit, -5 matches and
            // 5 does not; expecting a credit, it is the reverse. Zero is decided first, by the
            // option alone, since it would otherwise pass as positive when a credit is expected.
            const bool matches = a.is_zero() ? k.include_zero : (debit ? a.is_negative() : !a.is_negative());
            if (!matches) return 0u;
            amounts.push_back(platform::canonical_decimal(a));
            return 1u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            // The amounts are sorted and compared as texts, so 10 is listed before 9, and equal
            // amounts within a unit appear once.
            set_evidence(hit, "signed_amounts", joined_distinct(amounts));
            amounts.clear();
        });
}

std::expected<std::vector<RuleHit>, RiskError> collect_short_description_rows(
    const RiskRuleDefinition::BlankDescription& k, RiskInputs& inputs) {
    const std::string n = std::to_string(k.minimum_trimmed_length);
    const std::string reason = "Description is blank or shorter than configured minimum " + n + ".";
    const std::vector<std::uint32_t>& lengths = inputs.description_lengths();
    return scan_lines(
        inputs,
        [&](std::size_t at, const PopulationLine&) -> std::expected<unsigned, RiskError> {
            const std::uint32_t length = lengths[at];
            // Tested before the length comparison, so a line without a description matches even
            // when the configured minimum is 0.
            if (length == RiskInputs::no_text) return 1u;
            // A length equal to the minimum is long enough: with a minimum of 5, length 4 matches
            // and length 5 does not.
            return length < k.minimum_trimmed_length ? 1u : 0u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            set_evidence(hit, "minimum_trimmed_length", n);
        });
}

std::expected<std::vector<RuleHit>, RiskError> round_amount_match(const RiskRuleDefinition::RoundAmount& k,
                                                                  RiskInputs& inputs) {
    const auto multiple = parse_risk_decimal(k.multiple);
    if (!multiple) return std::unexpected(multiple.error());
    Decimal minimum;
    // The minimum is optional, but when present it must parse; a malformed one fails the rule
    // before the scan starts.
    if (k.minimum_absolute) {
        const auto m = parse_risk_decimal(*k.minimum_absolute);
        if (!m) return std::unexpected(m.error());
        minimum = *m;
    }
    const std::string m_text = platform::canonical_decimal(*multiple);
    const std::string reason = "Absolute amount is an exact multiple of configured value " + m_text + ".";
    std::vector<std::string> amounts;
    return scan_lines(
        inputs,
        [&](std::size_t at, const PopulationLine&) -> std::expected<unsigned, RiskError> {
            const auto amount = inputs.absolute_amount_at(at);
            if (!amount) return std::unexpected(amount.error());
            if (!*amount) return 0u;
            const Decimal& a = **amount;
            // Zero is ruled out explicitly because it is a multiple of everything. The minimum is
            // inclusive: with multiple 1000 and minimum 5000, amounts 5000 and 6000 match, while
            // 4000 is too small and 5500 leaves a remainder. The division comes last, after the
            // cheaper tests.
            if (a.is_zero() || a < minimum || !is_exact_multiple(a, *multiple)) return 0u;
            amounts.push_back(platform::canonical_decimal(a));
            return 1u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            set_evidence(hit, "matched_amounts", joined_distinct(amounts));
            set_evidence(hit, "multiple", m_text);
            amounts.clear();
        });
}

std::expected<std::vector<RuleHit>, RiskError> evaluate_custom_column_rule(const RiskRuleDefinition::CustomColumn& k,
                                                                           RiskInputs& inputs) {
    // The predicate's answer depends on the cell alone: remembered per distinct cell text. A set's
    // members are normalised once for all cells.
    const RiskInputs::TextColumn& cells = inputs.custom_texts(k.column);
    std::vector<std::int8_t> answers(cells.texts.size(), -1);  // unknown, no, yes
    const std::string reason = "Configured predicate matched custom column '" + k.column + "'.";
    // The empty map stands for a line without this cell. Of the predicates, only the blank test
    // accepts that, so the answer is worked out once for all such lines.
    const bool matches_absent = custom_predicate_matches(k.column, k.predicate, {});
    // Null for the other predicates. It points into the rule, which outlives the scan.
    const auto* in_set = std::get_if<records::predicate::InSet>(&k.predicate);
    const std::set<std::string> members =
        in_set ? normalise_value_set(in_set->values, in_set->case_sensitive) : std::set<std::string>{};
    return scan_lines(
        inputs,
        [&](std::size_t at, const PopulationLine&) -> std::expected<unsigned, RiskError> {
            const std::uint32_t id = cells.ids[at];
            if (id == RiskInputs::no_text) return matches_absent ? 1u : 0u;
            std::int8_t& answer = answers[id];
            if (answer < 0) {
                const std::string& text = *cells.texts[id];
                // The set branch must give the same answers as the set case in
                // custom_predicate_matches; it exists so that the members are not normalised again
                // for each distinct text. The other predicates are asked through a map holding
                // just this cell.
                answer = (in_set ? members.contains(normalise_match_text(text, in_set->case_sensitive))
                                 : custom_predicate_matches(k.column, k.predicate, {{k.column, text}}))
                             ? 1
                             : 0;
            }
            return answer != 0 ? 1u : 0u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            set_evidence(hit, "custom_column", k.column);
        });
}

}  // namespace

std::string normalise_match_text(std::string_view text, bool case_sensitive) {
    // Trimming happens in both modes; only the lower-casing is optional. " Cash " becomes "cash",
    // or "Cash" when case matters.
    const std::string_view trimmed = platform::trim_white_space(text);
    return case_sensitive ? std::string(trimmed) : platform::to_lower_full(trimmed);
}

std::set<std::string> normalise_value_set(const std::set<std::string>& values, bool case_sensitive) {
    std::set<std::string> out;
    // Values that normalise alike merge: "Cash" and " cash " leave one member when case is
    // ignored, so the result can be smaller than the input.
    for (const std::string& v : values) out.insert(normalise_match_text(v, case_sensitive));
    return out;
}

std::vector<records::SourceIdentity> source_identities_of_lines(const std::vector<PopulationLine>& lines) {
    std::vector<records::SourceIdentity> out;
    // One identity per line, in line order and with repeats kept.
    out.reserve(lines.size());
    for (const PopulationLine& line : lines) out.push_back(line.identity);
    return out;
}

bool custom_predicate_matches(const std::string& column, const records::CustomColumnPredicate& predicate,
                              const std::map<std::string, std::string>& custom_risk) {
    const auto found = custom_risk.find(column);
    // Null when the column is missing from the map, which each predicate below must handle before
    // reading the cell.
    const std::string* cell = found == custom_risk.end() ? nullptr : &found->second;
    // The last branch takes whichever predicate type is not named above it and treats it as a test
    // for a non-blank cell, so a new predicate needs its own branch before it.
    return std::visit(
        [&]<class P>(const P& p) -> bool {
            if constexpr (std::is_same_v<P, records::predicate::Equals>) {
                // Both sides are normalised under the predicate's own case setting; a missing cell
                // equals nothing, not even an empty value.
                return cell &&
                       normalise_match_text(*cell, p.case_sensitive) == normalise_match_text(p.value, p.case_sensitive);
            } else if constexpr (std::is_same_v<P, records::predicate::Contains>) {
                return cell && normalise_match_text(*cell, p.case_sensitive)
                                       .find(normalise_match_text(p.value, p.case_sensitive)) != std::string::npos;
            } else if constexpr (std::is_same_v<P, records::predicate::InSet>) {
                return cell && normalise_value_set(p.values, p.case_sensitive)
                                   .contains(normalise_match_text(*cell, p.case_sensitive));
            } else if constexpr (std::is_same_v<P, records::predicate::IsBlank>) {
                // A missing cell and a cell of white space count alike as blank.
                return !cell || platform::is_blank(*cell);
            } else {
                return cell && !platform::is_blank(*cell);
            }
        },
        static_cast<const records::CustomColumnPredicate::variant_type&>(predicate));
}

std::string joined_list(const std::set<std::string>& members) {
    std::string out;
    bool first = true;
    for (const std::string& m : members) {
        // The separator goes before each member but the first, so an empty set gives an empty
        // string.
        if (!first) out += ", ";
        first = false;
        out += m;
    }
    return out;
}

namespace {

// A unit has few lines: a sorted list is cheaper than a tree of nodes, and lists the same members.
template <class Text>
std::string joined_sorted_distinct(std::vector<Text>& members) {
    // Sorting brings equal members together, which is what lets the loop drop repeats by looking
    // one place back: b, a, b becomes "a, b".
    std::sort(members.begin(), members.end());
    std::string out;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0 && members[i] == members[i - 1]) continue;
        // The first member is never skipped, so a separator here always has text before it.
        if (i > 0) out += ", ";
        out += members[i];
    }
    return out;
}

}  // namespace

std::string joined_distinct(std::vector<std::string_view>& members) { return joined_sorted_distinct(members); }
std::string joined_distinct(std::vector<std::string>& members) { return joined_sorted_distinct(members); }

bool is_exact_multiple(const Decimal& amount, const Decimal& multiple) {
    using Coefficient = Decimal::Coefficient;
    // Powers of ten up to the largest scale. The exponents used below are differences between two
    // scales, so they stay within the table.
    static constexpr auto pow10 = [] {
        std::array<Coefficient, Decimal::max_scale + 1> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
        return p;
    }();
    // Both at the larger scale: a = A / 10^s, m = M / 10^s, and a is a multiple of m when M divides A.
    const unsigned scale = std::max(amount.scale(), multiple.scale());
    Coefficient a = 0;
    Coefficient m = 0;
    // For 12.50 and 2.5 the common scale is 2: coefficient 1250 stays, 25 becomes 250, and 1250 %
    // 250 is 0, so it is a multiple. The builtins return true on overflow, in which case the wide
    // path below decides. The multiple must not be zero, as it is the divisor.
    if (!__builtin_mul_overflow(amount.coefficient(), pow10[scale - amount.scale()], &a) &&
        !__builtin_mul_overflow(multiple.coefficient(), pow10[scale - multiple.scale()], &m)) {
        return a % m == 0;
    }
    using Wide = boost::multiprecision::uint256_t;
    // The products are formed again from the coefficients, since after an overflow a or m holds a
    // wrapped value, and m may not have been computed at all.
    const Wide wa = Wide(amount.coefficient()) * Wide(pow10[scale - amount.scale()]);
    const Wide wm = Wide(multiple.coefficient()) * Wide(pow10[scale - multiple.scale()]);
    return wa % wm == 0;
}

std::expected<std::vector<RuleHit>, RiskError> evaluate_unit_rule(const RiskRuleDefinition& definition,
                                                                  RiskInputs& inputs) {
    using R = RiskRuleDefinition;
    // The branch is chosen at compile time for each rule type. A type without a branch of its own
    // falls to the last one, which returns no hits and no error, so a new unit-level kind must be
    // added here to have an effect.
    return std::visit(
        [&]<class K>(const K& k) -> std::expected<std::vector<RuleHit>, RiskError> {
            if constexpr (std::is_same_v<K, R::IndividuallySignificant>) {
                return individually_significant(k, inputs);
            } else if constexpr (std::is_same_v<K, R::PeriodEndWindow>) {
                return period_end_window(k, inputs);
            } else if constexpr (std::is_same_v<K, R::Weekend>) {
                return weekend(k, inputs);
            } else if constexpr (std::is_same_v<K, R::ExactSet>) {
                return exact_set(k, inputs);
            } else if constexpr (std::is_same_v<K, R::Keywords>) {
                return keywords(k, inputs);
            } else if constexpr (std::is_same_v<K, R::DuplicateRows>) {
                // The two duplicate kinds share one evaluator and differ only in the issue looked
                // for and the texts reported; the flags were set with the inputs, and no rows are
                // compared here.
                return match_import_issue_rows(inputs, records::ImportIssueCode::duplicate_row,
                                               "Source row was identified as a probable duplicate.", "DuplicateRow");
            } else if constexpr (std::is_same_v<K, R::DuplicateReferences>) {
                return match_import_issue_rows(inputs, records::ImportIssueCode::duplicate_document_reference,
                                               "Document reference occurs on multiple source rows.",
                                               "DuplicateDocumentReference");
            } else if constexpr (std::is_same_v<K, R::UnusualSign>) {
                return unusual_sign(k, inputs);
            } else if constexpr (std::is_same_v<K, R::BlankDescription>) {
                return collect_short_description_rows(k, inputs);
            } else if constexpr (std::is_same_v<K, R::RoundAmount>) {
                return round_amount_match(k, inputs);
            } else if constexpr (std::is_same_v<K, R::CustomColumn>) {
                return evaluate_custom_column_rule(k, inputs);
            } else if constexpr (std::is_same_v<K, R::DateComparison>) {
                return date_comparison(k, inputs);
            } else {
                // The population-level kinds are evaluated over the whole population elsewhere.
                return std::vector<RuleHit>{};
            }
        },
        static_cast<const R::variant_type&>(definition));
}

}  // namespace quarrow::selection
