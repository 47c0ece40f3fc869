#include "selection/risk_rules.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "platform/unicode.h"
#include "platform/work_in_stretches.h"

namespace quarrow::selection {
namespace {

using platform::Date;
using platform::Decimal;
using records::PopulationLine;
using records::RiskRuleDefinition;

constexpr std::string_view kDateFieldNames[] = {"Transaction", "Posting", "Document"};
constexpr std::string_view kExactSetFieldNames[] = {"Preparer",         "AccountCode", "AccountName",  "Counterparty",
                                                    "CounterpartyCode", "SourceType",  "JournalNumber"};

const std::optional<std::string>& keyword_text(const PopulationLine& line, records::KeywordField field) {
    switch (field) {
        case records::KeywordField::description:
            return line.normalized.description;
        case records::KeywordField::counterparty:
            return line.normalized.counterparty;
        case records::KeywordField::source_type:
            return line.normalized.source_type;
    }
    return line.normalized.description;
}

bool has_issue(const PopulationLine& line, records::ImportIssueCode code) {
    for (const records::ImportIssue& issue : line.issues) {
        if (issue.code == code) return true;
    }
    return false;
}

// The answer of a test for each distinct stored text: ledgers repeat their texts, so a rule
// normalises each distinct text once. The keys point into the population, which outlives it.
template <class T>
class TextMemo {
public:
    template <class Compute>
    const T& get(const std::string& text, Compute&& compute) {
        const auto found = answers_.find(text);
        if (found != answers_.end()) return found->second;
        return answers_.emplace(std::string_view(text), compute(text)).first->second;
    }

private:
    std::unordered_map<std::string_view, T> answers_;
};

// Visits every unit in population order and every line in line order; `test(at, line)` (`at`: the
// line's number through the whole population) says how many times the line is listed among the
// affected rows (0: it does not match). A unit with a listed line gets a hit, which `finish`
// completes before the next unit is visited.
template <class Test, class Finish>
std::expected<std::vector<RuleHit>, RiskError> scan_lines(RiskInputs& inputs, Test&& test, Finish&& finish) {
    std::vector<RuleHit> hits;
    const auto& units = inputs.units();
    const auto& first_line = inputs.first_lines();
    for (std::size_t u = 0; u < units.size(); ++u) {
        const auto& lines = units[u].underlying_lines;
        const std::size_t first = first_line[u];
        RuleHit* hit = nullptr;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const std::expected<unsigned, RiskError> times = test(first + l, lines[l]);
            if (!times) return std::unexpected(times.error());
            if (*times == 0) continue;
            if (hit == nullptr) {
                hit = &hits.emplace_back();
                hit->unit = u;
            }
            for (unsigned i = 0; i < *times; ++i) hit->affected_rows.push_back(lines[l].identity);
        }
        if (hit != nullptr) finish(*hit);
    }
    return hits;
}

// Evidence of one entry, built in place.
void set_evidence(RuleHit& hit, std::string_view key, std::string value) {
    hit.evidence.emplace(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(std::move(value)));
}

std::expected<std::vector<RuleHit>, RiskError> individually_significant(
    const RiskRuleDefinition::IndividuallySignificant& k, RiskInputs& inputs) {
    const auto threshold = parse_risk_decimal(k.absolute_threshold);
    if (!threshold) return std::unexpected(threshold.error());
    const std::string t = platform::canonical_decimal(*threshold);
    const std::string reason_tail = " meets the user-provided individually-significant threshold " + t + ".";
    const std::size_t reason_size = std::string_view("Absolute exposure ").size() + reason_tail.size();
    std::vector<RuleHit> hits;
    for (std::size_t u = 0; u < inputs.units().size(); ++u) {
        const auto exposure = inputs.exposure(u);
        if (!exposure) return std::unexpected(exposure.error());
        if (*exposure < *threshold) continue;
        std::string e = platform::canonical_decimal(*exposure);
        RuleHit& hit = hits.emplace_back();
        hit.unit = u;
        hit.reason.reserve(reason_size + e.size());
        hit.reason.append("Absolute exposure ").append(e).append(reason_tail);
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
            return *date && test(**date) ? 1u : 0u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            hit.evidence = evidence;
        });
}

std::expected<std::vector<RuleHit>, RiskError> period_end_window(const RiskRuleDefinition::PeriodEndWindow& k,
                                                                 RiskInputs& inputs) {
    const auto from = parse_risk_date(k.from);
    if (!from) return std::unexpected(from.error());
    const auto to = parse_risk_date(k.to);
    if (!to) return std::unexpected(to.error());
    return date_rule(inputs, k.date_field, [&](const Date& d) { return *from <= d && d <= *to; },
                     "Transaction date falls within configured period-end window " + k.from + " to " + k.to + ".",
                     {{"window", k.from + "/" + k.to}});
}

std::expected<std::vector<RuleHit>, RiskError> weekend(const RiskRuleDefinition::Weekend& k, RiskInputs& inputs) {
    return date_rule(inputs, k.date_field,
                     [](const Date& d) {
                         return d.weekday() == platform::Weekday::saturday || d.weekday() == platform::Weekday::sunday;
                     },
                     "Configured date falls on a weekend.",
                     {{"date_field", std::string(kDateFieldNames[static_cast<std::size_t>(k.date_field)])}});
}

std::expected<std::vector<RuleHit>, RiskError> date_comparison(const RiskRuleDefinition::DateComparison& k,
                                                               RiskInputs& inputs) {
    const auto boundary = parse_risk_date(k.boundary);
    if (!boundary) return std::unexpected(boundary.error());
    const bool before = k.comparison == records::ComparisonDirection::before;
    const std::string c = before ? "Before" : "After";
    return date_rule(inputs, k.date_field, [&](const Date& d) { return before ? d < *boundary : d > *boundary; },
                     "Configured date is " + c + " boundary " + k.boundary + ".",
                     {{"boundary", k.boundary}, {"comparison", c}});
}

std::expected<std::vector<RuleHit>, RiskError> exact_set(const RiskRuleDefinition::ExactSet& k, RiskInputs& inputs) {
    const std::set<std::string> wanted = normalise_value_set(k.values, k.case_sensitive);
    std::vector<std::string_view> matched;
    TextMemo<bool> member;
    const std::string reason = "Configured high-risk " +
                               std::string(kExactSetFieldNames[static_cast<std::size_t>(k.field)]) +
                               " exact value matched.";
    return scan_lines(
        inputs,
        [&](std::size_t, const PopulationLine& line) -> std::expected<unsigned, RiskError> {
            const auto& text = row_text_field(line, k.field);
            if (!text || !member.get(*text, [&](const std::string& t) {
                    return wanted.contains(normalise_match_text(t, k.case_sensitive));
                })) {
                return 0u;
            }
            matched.push_back(*text);
            return 1u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            set_evidence(hit, "matched_values", joined_distinct(matched));
            matched.clear();
        });
}

std::expected<std::vector<RuleHit>, RiskError> keywords(const RiskRuleDefinition::Keywords& k, RiskInputs& inputs) {
    const std::set<std::string> words = normalise_value_set(k.keywords, k.case_sensitive);
    std::vector<std::string_view> hit_words;
    TextMemo<std::vector<const std::string*>> found_words;
    return scan_lines(
        inputs,
        [&](std::size_t, const PopulationLine& line) -> std::expected<unsigned, RiskError> {
            unsigned times = 0;
            for (const records::KeywordField field : k.fields) {
                const auto& text = keyword_text(line, field);
                if (!text) continue;
                const auto& found = found_words.get(*text, [&](const std::string& t) {
                    const std::string normalised = normalise_match_text(t, k.case_sensitive);
                    std::vector<const std::string*> hits;
                    for (const std::string& word : words) {
                        if (normalised.find(word) != std::string::npos) hits.push_back(&word);
                    }
                    return hits;
                });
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
    return scan_lines(
        inputs,
        [&](std::size_t, const PopulationLine& line) -> std::expected<unsigned, RiskError> {
            return has_issue(line, code) ? 1u : 0u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            set_evidence(hit, "import_issue", issue_name);
        });
}

std::expected<std::vector<RuleHit>, RiskError> unusual_sign(const RiskRuleDefinition::UnusualSign& k,
                                                            RiskInputs& inputs) {
    const bool debit = k.expected_sign == records::ExpectedSign::debit;
    const std::string reason =
        std::string("Amount sign differs from explicitly expected ") + (debit ? "Debit" : "Credit") + " sign.";
    std::vector<std::string> amounts;
    return scan_lines(
        inputs,
        [&](std::size_t at, const PopulationLine&) -> std::expected<unsigned, RiskError> {
            const auto amount = inputs.signed_amount_at(at);
            if (!amount) return std::unexpected(amount.error());
            if (!*amount) return 0u;
            const Decimal& a = **amount;
            const bool matches = a.is_zero() ? k.include_zero : (debit ? a.is_negative() : !a.is_negative());
            if (!matches) return 0u;
            amounts.push_back(platform::canonical_decimal(a));
            return 1u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            set_evidence(hit, "signed_amounts", joined_distinct(amounts));
            amounts.clear();
        });
}

std::expected<std::vector<RuleHit>, RiskError> collect_short_description_rows(
    const RiskRuleDefinition::BlankDescription& k, RiskInputs& inputs) {
    const std::string n = std::to_string(k.minimum_trimmed_length);
    const std::string reason = "Description is blank or shorter than configured minimum " + n + ".";
    return scan_lines(
        inputs,
        [&](std::size_t, const PopulationLine& line) -> std::expected<unsigned, RiskError> {
            const auto& d = line.normalized.description;
            if (!d) return 1u;
            return platform::count_scalars(platform::trim_white_space(*d)) < k.minimum_trimmed_length ? 1u : 0u;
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
    TextMemo<bool> answers;
    const std::string reason = "Configured predicate matched custom column '" + k.column + "'.";
    const bool matches_absent = custom_predicate_matches(k.column, k.predicate, {});
    const auto* in_set = std::get_if<records::predicate::InSet>(&k.predicate);
    const std::set<std::string> members =
        in_set ? normalise_value_set(in_set->values, in_set->case_sensitive) : std::set<std::string>{};
    return scan_lines(
        inputs,
        [&](std::size_t, const PopulationLine& line) -> std::expected<unsigned, RiskError> {
            const auto& cells = line.normalized.custom_risk;
            const auto cell = cells.find(k.column);
            if (cell == cells.end()) return matches_absent ? 1u : 0u;
            return answers.get(cell->second,
                               [&](const std::string& text) {
                                   if (in_set) {
                                       return members.contains(normalise_match_text(text, in_set->case_sensitive));
                                   }
                                   return custom_predicate_matches(k.column, k.predicate, {{k.column, text}});
                               })
                       ? 1u
                       : 0u;
        },
        [&](RuleHit& hit) {
            hit.reason = reason;
            set_evidence(hit, "custom_column", k.column);
        });
}

}  // namespace

RiskInputs::RiskInputs(const records::PopulationResult& population) : population_(population) {
    first_line_.reserve(population.units.size() + 1);
    for (const records::PopulationUnit& unit : population.units) {
        first_line_.push_back(line_count_);
        line_count_ += unit.underlying_lines.size();
    }
    first_line_.push_back(line_count_);
    lines_.reserve(line_count_);
    for (const records::PopulationUnit& unit : population.units) {
        for (const PopulationLine& line : unit.underlying_lines) lines_.push_back(&line);
    }
}

template <class T, class Text, class Read>
void RiskInputs::read_once(Memo<T>& memo, std::size_t count, unsigned threads, Text text_of, Read read) {
    if (memo.read) return;
    memo.states.assign(count, State::absent);
    memo.values.resize(count);
    platform::run_in_stretches(count, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t at = begin; at < end; ++at) {
            const std::string* text = text_of(at);
            if (text == nullptr) continue;
            auto value = read(*text);
            if (!value) {
                memo.states[at] = State::unreadable;
                continue;
            }
            memo.states[at] = State::value;
            memo.values[at] = *value;
        }
    });
    memo.read = true;
}

template <class T, class Text, class Read>
std::expected<std::optional<T>, RiskError> RiskInputs::answer(const Memo<T>& memo, std::size_t at, Text text_of,
                                                              Read read) {
    switch (memo.states[at]) {
        case State::absent:
            return std::optional<T>();
        case State::value:
            return std::optional<T>(memo.values[at]);
        case State::unreadable:
            break;
    }
    return std::unexpected(read(*text_of(at)).error());
}

const std::string* RiskInputs::date_text(std::size_t at, records::DateField field) const {
    const auto& dates = lines_[at]->normalized.dates;
    const auto found = dates.find(field);
    return found == dates.end() ? nullptr : &found->second;
}

const std::string* RiskInputs::signed_text(std::size_t at) const {
    const auto& amount = lines_[at]->normalized.amount;
    return amount ? &amount->signed_amount : nullptr;
}

const std::string* RiskInputs::absolute_text(std::size_t at) const {
    const auto& amount = lines_[at]->normalized.amount;
    return amount ? &amount->absolute : nullptr;
}

void RiskInputs::read_dates(records::DateField field, unsigned threads) {
    read_once(
        dates_[static_cast<std::size_t>(field)], line_count_, threads,
        [&](std::size_t at) { return date_text(at, field); }, parse_risk_date);
}

void RiskInputs::read_signed(unsigned threads) {
    read_once(signed_, line_count_, threads, [&](std::size_t at) { return signed_text(at); }, parse_risk_decimal);
}

void RiskInputs::read_absolute(unsigned threads) {
    read_once(absolute_, line_count_, threads, [&](std::size_t at) { return absolute_text(at); }, parse_risk_decimal);
}

void RiskInputs::read_nets(unsigned threads) {
    read_once(
        net_, population_.units.size(), threads,
        [&](std::size_t u) { return &population_.units[u].metrics.net_amount; }, parse_risk_decimal);
}

void RiskInputs::read_exposures(unsigned threads) {
    read_once(
        exposure_, population_.units.size(), threads,
        [&](std::size_t u) { return &population_.units[u].metrics.absolute_exposure; }, parse_risk_decimal);
}

void RiskInputs::read_presence(unsigned threads) {
    if (presence_read_) return;
    presence_.resize(line_count_);
    platform::run_in_stretches(line_count_, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t at = begin; at < end; ++at) presence_[at] = line_presence(*lines_[at]);
    });
    presence_read_ = true;
}

void RiskInputs::read_all(unsigned threads) {
    for (const records::DateField field :
         {records::DateField::transaction, records::DateField::posting, records::DateField::document}) {
        read_dates(field, threads);
    }
    read_signed(threads);
    read_absolute(threads);
    read_nets(threads);
    read_exposures(threads);
    read_presence(threads);
}

std::expected<std::optional<Date>, RiskError> RiskInputs::date_at(std::size_t at, records::DateField field) {
    read_dates(field, 1);
    return answer(
        dates_[static_cast<std::size_t>(field)], at, [&](std::size_t i) { return date_text(i, field); },
        parse_risk_date);
}

std::expected<std::optional<Decimal>, RiskError> RiskInputs::signed_amount_at(std::size_t at) {
    read_signed(1);
    return answer(signed_, at, [&](std::size_t i) { return signed_text(i); }, parse_risk_decimal);
}

std::expected<std::optional<Decimal>, RiskError> RiskInputs::absolute_amount_at(std::size_t at) {
    read_absolute(1);
    return answer(absolute_, at, [&](std::size_t i) { return absolute_text(i); }, parse_risk_decimal);
}

std::expected<std::optional<Date>, RiskError> RiskInputs::date(std::size_t unit, std::size_t line,
                                                               records::DateField field) {
    return date_at(first_line_[unit] + line, field);
}

std::expected<std::optional<Decimal>, RiskError> RiskInputs::signed_amount(std::size_t unit, std::size_t line) {
    return signed_amount_at(first_line_[unit] + line);
}

std::expected<std::optional<Decimal>, RiskError> RiskInputs::absolute_amount(std::size_t unit, std::size_t line) {
    return absolute_amount_at(first_line_[unit] + line);
}

std::expected<Decimal, RiskError> RiskInputs::net_amount(std::size_t unit) {
    read_nets(1);
    auto v =
        answer(net_, unit, [&](std::size_t u) { return &population_.units[u].metrics.net_amount; }, parse_risk_decimal);
    if (!v) return std::unexpected(v.error());
    return **v;
}

std::expected<Decimal, RiskError> RiskInputs::exposure(std::size_t unit) {
    read_exposures(1);
    auto v = answer(
        exposure_, unit, [&](std::size_t u) { return &population_.units[u].metrics.absolute_exposure; },
        parse_risk_decimal);
    if (!v) return std::unexpected(v.error());
    return **v;
}

const std::vector<LinePresence>& RiskInputs::presence() {
    read_presence(1);
    return presence_;
}

std::string normalise_match_text(std::string_view text, bool case_sensitive) {
    const std::string_view trimmed = platform::trim_white_space(text);
    return case_sensitive ? std::string(trimmed) : platform::to_lower_full(trimmed);
}

std::set<std::string> normalise_value_set(const std::set<std::string>& values, bool case_sensitive) {
    std::set<std::string> out;
    for (const std::string& v : values) out.insert(normalise_match_text(v, case_sensitive));
    return out;
}

const std::optional<std::string>& row_text_field(const PopulationLine& line, records::ExactSetField field) {
    const records::NormalizedFields& n = line.normalized;
    switch (field) {
        case records::ExactSetField::preparer:
            return n.preparer;
        case records::ExactSetField::account_code:
            return n.account_code;
        case records::ExactSetField::account_name:
            return n.account_name;
        case records::ExactSetField::counterparty:
            return n.counterparty;
        case records::ExactSetField::counterparty_code:
            return n.counterparty_code;
        case records::ExactSetField::source_type:
            return n.source_type;
        case records::ExactSetField::journal_number:
            return n.journal_number;
    }
    return n.preparer;
}

std::vector<records::SourceIdentity> source_identities_of_lines(const std::vector<PopulationLine>& lines) {
    std::vector<records::SourceIdentity> out;
    out.reserve(lines.size());
    for (const PopulationLine& line : lines) out.push_back(line.identity);
    return out;
}

bool custom_predicate_matches(const std::string& column, const records::CustomColumnPredicate& predicate,
                              const std::map<std::string, std::string>& custom_risk) {
    const auto found = custom_risk.find(column);
    const std::string* cell = found == custom_risk.end() ? nullptr : &found->second;
    return std::visit(
        [&]<class P>(const P& p) -> bool {
            if constexpr (std::is_same_v<P, records::predicate::Equals>) {
                return cell &&
                       normalise_match_text(*cell, p.case_sensitive) == normalise_match_text(p.value, p.case_sensitive);
            } else if constexpr (std::is_same_v<P, records::predicate::Contains>) {
                return cell && normalise_match_text(*cell, p.case_sensitive)
                                       .find(normalise_match_text(p.value, p.case_sensitive)) != std::string::npos;
            } else if constexpr (std::is_same_v<P, records::predicate::InSet>) {
                return cell && normalise_value_set(p.values, p.case_sensitive)
                                   .contains(normalise_match_text(*cell, p.case_sensitive));
            } else if constexpr (std::is_same_v<P, records::predicate::IsBlank>) {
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
    std::sort(members.begin(), members.end());
    std::string out;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0 && members[i] == members[i - 1]) continue;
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
    if (!__builtin_mul_overflow(amount.coefficient(), pow10[scale - amount.scale()], &a) &&
        !__builtin_mul_overflow(multiple.coefficient(), pow10[scale - multiple.scale()], &m)) {
        return a % m == 0;
    }
    using Wide = boost::multiprecision::uint256_t;
    const Wide wa = Wide(amount.coefficient()) * Wide(pow10[scale - amount.scale()]);
    const Wide wm = Wide(multiple.coefficient()) * Wide(pow10[scale - multiple.scale()]);
    return wa % wm == 0;
}

std::expected<std::vector<RuleHit>, RiskError> evaluate_unit_rule(const RiskRuleDefinition& definition,
                                                                  RiskInputs& inputs) {
    using R = RiskRuleDefinition;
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
