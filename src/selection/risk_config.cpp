/*
 * Decides whether a risk configuration may be used, and derives the texts that identify it.
 * check_risk_config takes the version first, then the methodology, then the rules in the order
 * given; for each rule, check_rule tests the id and control texts, then hands the parameters to
 * validate_rule_parameters and the column needs to unmapped_fields_of. Failures travel back as
 * RiskError values, whose kind and rule id decide the wording in message(). The rules share one
 * set of ids already met, so the outcome for a rule can depend on those before it. The
 * fingerprints run none of these checks.
 */
#include "selection/risk_config.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "import/import_request.h"
#include "platform/timestamp.h"
#include "platform/unicode.h"
#include "records/fingerprint.h"
#include "records/risk_fingerprint_inputs.h"

namespace quarrow::selection {
namespace {

using records::RiskRuleConfig;
using records::RiskRuleDefinition;
using Kind = RiskError::Kind;

// Leaves rule_id empty, which message() reads as a fault of the configuration as a whole;
// rule_error fills it in, and the same kind is then worded as a fault of that rule.
RiskError config_error(std::string message) { return RiskError{Kind::invalid_config, std::move(message), {}}; }
RiskError rule_error(std::string_view rule_id, std::string message) {
    return RiskError{Kind::invalid_config, std::move(message), std::string(rule_id)};
}
// "Rule '<id>': the ledger has no column mapped as <field>", said alone or among others.
std::string no_column_words(const RiskError& unmapped) {
    // Ends without a full stop because its callers go on differently: message() appends a hint,
    // while check_risk_config closes each sentence itself. An absent rule id is printed as empty
    // quotes.
    return "Rule '" + unmapped.rule_id.value_or("") + "': the ledger has no column mapped as " + unmapped.detail;
}

records::MappedField date_mapped_field(records::DateField field) {
    using records::MappedFieldKind;
    switch (field) {
        case records::DateField::transaction:
            return records::mapped_field(MappedFieldKind::transaction_date);
        case records::DateField::posting:
            return records::mapped_field(MappedFieldKind::posting_date);
        case records::DateField::document:
            return records::mapped_field(MappedFieldKind::document_date);
    }
    return records::mapped_field(MappedFieldKind::transaction_date);
}

// The mapped fields an active rule needs, in the order they are tested.
std::vector<records::MappedField> required_mapped_fields(const RiskRuleDefinition& definition) {
    using records::mapped_field;
    using records::MappedFieldKind;
    // A kind without a branch below adds nothing: RoundAmount and UnusualSign, for instance, ask
    // for no mapped field here, although the coverage counts the amount as a value their lines
    // need. With an empty list the rule is never refused for a missing column.
    std::vector<records::MappedField> out;
    std::visit(
        [&]<class K>(const K& k) {
            if constexpr (std::is_same_v<K, RiskRuleDefinition::PeriodEndWindow> ||
                          std::is_same_v<K, RiskRuleDefinition::Weekend> ||
                          std::is_same_v<K, RiskRuleDefinition::DateComparison>) {
                out.push_back(date_mapped_field(k.date_field));
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::ExactSet>) {
                // Indexed by the numeric value of the rule's field, so the entries must stay in
                // the order of that enumeration. A new enumerator needs an entry at its own
                // position; otherwise the lookup would pick the wrong field or run past the array.
                static constexpr MappedFieldKind by_field[] = {
                    MappedFieldKind::preparer,      MappedFieldKind::account_code,      MappedFieldKind::account_name,
                    MappedFieldKind::counterparty,  MappedFieldKind::counterparty_code, MappedFieldKind::source_type,
                    MappedFieldKind::journal_number};
                out.push_back(mapped_field(by_field[static_cast<std::size_t>(k.field)]));
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::Keywords>) {
                // Indexed in the same way, by the value of KeywordField. A field named twice in
                // the rule is pushed twice here; unmapped_fields_of drops the repeat.
                static constexpr MappedFieldKind by_field[] = {
                    MappedFieldKind::description, MappedFieldKind::counterparty, MappedFieldKind::source_type};
                for (const records::KeywordField f : k.fields) {
                    out.push_back(mapped_field(by_field[static_cast<std::size_t>(f)]));
                }
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::DuplicateReferences>) {
                out.push_back(mapped_field(MappedFieldKind::document_number));
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::BlankDescription>) {
                out.push_back(mapped_field(MappedFieldKind::description));
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::CustomColumn>) {
                // Needed whatever the predicate, even one that reads no cell; the coverage, in
                // contrast, asks for the cell only under Equals, Contains and InSet.
                out.push_back(records::custom_risk_field(k.column));
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::ReversalPair>) {
                out.push_back(date_mapped_field(k.date_field));
                // The date is needed in either case, the account and the document number only
                // under their switches. With both on, the order is date, account, document number,
                // and check_rule reports the first one missing.
                if (k.require_same_account) out.push_back(mapped_field(MappedFieldKind::account_code));
                if (k.require_same_document_reference) out.push_back(mapped_field(MappedFieldKind::document_number));
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::RareCounterparty>) {
                out.push_back(mapped_field(k.field == records::CounterpartyField::name
                                               ? MappedFieldKind::counterparty
                                               : MappedFieldKind::counterparty_code));
            }
        },
        static_cast<const RiskRuleDefinition::variant_type&>(definition));
    return out;
}

std::expected<void, RiskError> validate_value_set(std::string_view rule_id, const std::set<std::string>& values) {
    // One blank entry spoils the whole set: {"4000", " "} fails just as an empty set does. The
    // separate emptiness test is needed because any_of over nothing is false and would let an
    // empty set through.
    if (values.empty() || std::any_of(values.begin(), values.end(), platform::is_blank)) {
        return std::unexpected(rule_error(rule_id, "configured value set must contain non-blank values"));
    }
    return {};
}

std::expected<void, RiskError> validate_date_window(std::string_view rule_id, const std::string& from,
                                                    const std::string& to) {
    // Both ends are read before they are compared, so a malformed date is reported as invalid_date
    // with its text, and the start is the one reported when both are malformed.
    const auto start = parse_risk_date(from);
    if (!start) return std::unexpected(start.error());
    const auto end = parse_risk_date(to);
    if (!end) return std::unexpected(end.error());
    // Only a strictly earlier end fails, so both ends may be the same date.
    if (*end < *start) return std::unexpected(rule_error(rule_id, "date window starts after it ends"));
    return {};
}

std::expected<void, RiskError> check_methodology(const records::ProfessionalJudgementInputs& m) {
    const std::pair<const std::string*, std::string_view> texts[] = {
        {&m.audit_objective, "audit objective"},
        {&m.assessed_risk_level, "assessed risk level"},
        {&m.risk_assessment_reason, "risk assessment reason"},
        {&m.sample_size_basis, "sample-size basis"},
    };
    for (const auto& [text, label] : texts) {
        if (platform::is_blank(*text)) return std::unexpected(config_error(std::string(label) + " is required"));
    }
    if (m.assertions.empty() || std::any_of(m.assertions.begin(), m.assertions.end(), platform::is_blank)) {
        return std::unexpected(config_error("at least one non-blank assertion is required"));
    }
    // An absent amount is skipped; a present one must be in canonical form, and the first that is
    // not ends the check with its text in the error.
    for (const auto* amount : {&m.materiality, &m.performance_materiality, &m.expected_misstatement}) {
        if (!amount->has_value()) continue;
        if (auto d = require_canonical_risk_decimal(**amount); !d) return std::unexpected(d.error());
    }
    return {};
}

std::expected<void, RiskError> check_rule(const RiskRuleConfig& rule, std::unordered_set<std::string>& seen,
                                          const std::set<records::MappedField>& mapped_fields) {
    const records::RuleControl& c = rule.control;
    // Trimmed before the duplicate test, so "R1" and " R1 " count as the same rule. Errors built
    // in this function carry the trimmed id, those of validate_rule_parameters the id as entered.
    const std::string id(platform::trim_white_space(c.rule_id));
    if (id.empty()) return std::unexpected(config_error("every rule requires an id"));
    // The id is recorded before the remaining checks, so it counts as taken even when this rule
    // later fails, for example on an unmapped column. The set belongs to check_risk_config and
    // must span its whole loop over the rules.
    if (!seen.insert(id).second)
        return std::unexpected(rule_error(id, "rule id must be unique within the configuration"));
    const std::pair<const std::string*, std::string_view> texts[] = {
        {&c.version, "version"},       {&c.name, "name"}, {&c.purpose, "purpose"}, {&c.changed_by, "changed_by"},
        {&c.changed_at, "changed_at"},
    };
    for (const auto& [text, label] : texts) {
        if (platform::is_blank(*text)) return std::unexpected(rule_error(id, std::string(label) + " is required"));
    }
    if (!platform::parse_rfc3339(c.changed_at)) {
        return std::unexpected(rule_error(id, "changed_at must be an RFC 3339 timestamp"));
    }
    // An inactive rule may hold this combination; it becomes an error once the rule is switched
    // on. The error's detail names the configured behaviour, since message() quotes it.
    if (c.active && std::holds_alternative<RiskRuleDefinition::IndividuallySignificant>(rule.definition) &&
        c.selection_behavior == records::SelectionBehavior::flag_only) {
        return std::unexpected(RiskError{Kind::individually_significant_behavior,
                                         std::string(records::variant_name(c.selection_behavior)), id});
    }
    // Runs for inactive rules too, so switching a rule off does not excuse bad parameters. It must
    // stay ahead of the column test: an unmapped_field error then means that the rule passed its
    // other checks, which lets check_risk_config collect such errors and go on.
    if (auto p = validate_rule_parameters(rule); !p) return p;
    if (const auto missing = unmapped_fields_of(rule, mapped_fields); !missing.empty()) {
        return std::unexpected(RiskError{Kind::unmapped_field, import::field_label(missing.front()), id});
    }
    return {};
}

}  // namespace

std::vector<records::MappedField> unmapped_fields_of(const RiskRuleConfig& rule,
                                                     const std::set<records::MappedField>& mapped_fields) {
    std::vector<records::MappedField> missing;
    if (!rule.control.active) return missing;
    for (records::MappedField& field : required_mapped_fields(rule.definition)) {
        // A Keywords rule on description, counterparty and description again, with neither mapped,
        // yields two entries: the search through what is already collected drops the repeat and
        // keeps the order.
        if (!mapped_fields.contains(field) && std::find(missing.begin(), missing.end(), field) == missing.end()) {
            missing.push_back(std::move(field));
        }
    }
    return missing;
}

std::string RiskError::message() const {
    switch (kind) {
        case Kind::invalid_population:
            return "Invalid population: " + detail;
        case Kind::invalid_config:
            if (rule_id) return "Invalid risk rule '" + *rule_id + "': " + detail;
            return "Invalid risk configuration: " + detail;
        case Kind::unmapped_field:
            // Said as the auditor acts on it: the column is mapped on the ledger's adjust panel.
            return no_column_words(*this) + "; map one under Adjust the reading.";
        case Kind::unmapped_fields:
            // The detail already holds finished sentences, each with its full stop, so the hint
            // follows after one space.
            return detail + " Map a column for each under Adjust the reading.";
        case Kind::individually_significant_behavior:
            return "Risk rule '" + rule_id.value_or("") +
                   "' is individually significant and must use selection behavior RiskTargeted; " + detail +
                   " would contradict its key-item selection category.";
        case Kind::non_canonical_decimal:
            return "Risk input decimal '" + detail + "' is not canonical.";
        case Kind::invalid_date:
            return "Risk input date '" + detail + "' is not ISO YYYY-MM-DD.";
        case Kind::serialization:
            return "Cannot fingerprint risk inputs: " + detail;
        case Kind::score_overflow:
            return "Risk score overflow for unit '" + detail + "'.";
    }
    return detail;
}

std::expected<platform::Decimal, RiskError> parse_risk_decimal(std::string_view text) {
    auto value = platform::Decimal::parse(text);
    if (!value) return std::unexpected(RiskError{Kind::non_canonical_decimal, std::string(text), {}});
    return *value;
}

std::expected<platform::Decimal, RiskError> require_canonical_risk_decimal(std::string_view text) {
    auto value = parse_risk_decimal(text);
    if (!value) return value;
    // The value is written back in canonical form and compared with the text, so a number that
    // parses but is spelt another way fails. White space around the text is left out of the
    // comparison, while the error quotes the text as it came.
    if (platform::canonical_decimal(*value) != platform::trim_white_space(text)) {
        return std::unexpected(RiskError{Kind::non_canonical_decimal, std::string(text), {}});
    }
    return value;
}

std::expected<platform::Date, RiskError> parse_risk_date(std::string_view text) {
    const auto date = platform::parse_iso_date(text);
    if (!date) return std::unexpected(RiskError{Kind::invalid_date, std::string(text), {}});
    return *date;
}

std::expected<void, RiskError> validate_rule_parameters(const RiskRuleConfig& rule) {
    const std::string_view id = rule.control.rule_id;  // as entered
    // The lambda's return type is spelt out because its branches return both an empty brace list
    // and std::unexpected values, from which no common type could be deduced.
    return std::visit(
        [&]<class K>(const K& k) -> std::expected<void, RiskError> {
            if constexpr (std::is_same_v<K, RiskRuleDefinition::IndividuallySignificant>) {
                const auto t = require_canonical_risk_decimal(k.absolute_threshold);
                if (!t) return std::unexpected(t.error());
                if (t->is_zero() || t->is_negative()) {
                    return std::unexpected(rule_error(id, "threshold must be greater than zero"));
                }
                return {};
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::PeriodEndWindow> ||
                                 std::is_same_v<K, RiskRuleDefinition::ReversalPair>) {
                return validate_date_window(id, k.from, k.to);
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::ExactSet>) {
                return validate_value_set(id, k.values);
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::Keywords>) {
                if (k.fields.empty()) return std::unexpected(rule_error(id, "keyword fields are required"));
                return validate_value_set(id, k.keywords);
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::BlankDescription>) {
                if (k.minimum_trimmed_length == 0) {
                    return std::unexpected(rule_error(id, "minimum description length must be at least one"));
                }
                return {};
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::RoundAmount>) {
                const auto m = require_canonical_risk_decimal(k.multiple);
                if (!m) return std::unexpected(m.error());
                if (m->is_zero() || m->is_negative()) {
                    return std::unexpected(rule_error(id, "rounding multiple must be positive"));
                }
                // The minimum is optional and, unlike the multiple, may be zero: a multiple of
                // 1000 passes with a minimum of 0 and fails with a minimum of -1.
                if (k.minimum_absolute) {
                    const auto minimum = require_canonical_risk_decimal(*k.minimum_absolute);
                    if (!minimum) return std::unexpected(minimum.error());
                    if (minimum->is_negative()) {
                        return std::unexpected(rule_error(id, "minimum absolute amount cannot be negative"));
                    }
                }
                return {};
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::CustomColumn>) {
                // The name is tested before the predicate, so a rule with both a blank column and
                // a blank value is reported for the column.
                if (platform::is_blank(k.column)) {
                    return std::unexpected(rule_error(id, "custom column name is required"));
                }
                return std::visit(
                    [&]<class P>(const P& p) -> std::expected<void, RiskError> {
                        if constexpr (std::is_same_v<P, records::predicate::InSet>) {
                            return validate_value_set(id, p.values);
                        } else if constexpr (std::is_same_v<P, records::predicate::Equals> ||
                                             std::is_same_v<P, records::predicate::Contains>) {
                            if (platform::is_blank(p.value)) {
                                return std::unexpected(rule_error(id, "custom predicate value cannot be blank"));
                            }
                            return {};
                        } else {
                            return {};
                        }
                    },
                    static_cast<const records::CustomColumnPredicate::variant_type&>(k.predicate));
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::DateComparison>) {
                const auto b = parse_risk_date(k.boundary);
                if (!b) return std::unexpected(b.error());
                return {};
            } else if constexpr (std::is_same_v<K, RiskRuleDefinition::RareCounterparty>) {
                if (k.maximum_population_occurrences == 0) {
                    return std::unexpected(
                        rule_error(id, "rare-counterparty occurrence threshold must be supplied and at least one"));
                }
                return {};
            } else {
                // Kinds such as Weekend, DuplicateReferences and UnusualSign end here and pass
                // without a parameter check. A new kind would land here too without any notice, so
                // it needs its own branch above if it has parameters to test.
                return {};
            }
        },
        static_cast<const RiskRuleDefinition::variant_type&>(rule.definition));
}

std::expected<void, RiskError> check_risk_config(const records::RiskConfig& config,
                                                 const std::set<records::MappedField>& mapped_fields) {
    if (platform::is_blank(config.config_version)) return std::unexpected(config_error("config version is required"));
    if (auto m = check_methodology(config.methodology); !m) return m;
    std::unordered_set<std::string> seen;
    // Every rule on a field the ledger lacks, named at once so that one visit to the mapping settles
    // them; any other fault still ends the checks, and the rules met before it are the answer then.
    std::vector<RiskError> unmapped;
    for (const RiskRuleConfig& rule : config.rules) {
        auto r = check_rule(rule, seen, mapped_fields);
        if (r) continue;
        if (r.error().kind != Kind::unmapped_field) {
            // Take A and C on missing columns and B without a version. In the order B, A, C the
            // answer is B's fault; in the order A, B, C the loop stops at B and the answer is A
            // alone, with C not yet looked at.
            if (unmapped.empty()) return r;
            break;
        }
        unmapped.push_back(std::move(r.error()));
    }
    // A single such rule keeps its own kind and rule id, so a caller can still read which rule it
    // was; the combined error below carries the ids only within its text.
    if (unmapped.size() == 1) return std::unexpected(std::move(unmapped.front()));
    if (!unmapped.empty()) {
        std::string said;
        for (const RiskError& e : unmapped) {
            if (!said.empty()) said += ' ';
            said += no_column_words(e) + ".";
        }
        return std::unexpected(RiskError{Kind::unmapped_fields, std::move(said), {}});
    }
    return {};
}

std::vector<RiskRuleConfig> sorted_rules_for_evaluation(const std::vector<RiskRuleConfig>& rules) {
    std::vector<RiskRuleConfig> sorted = rules;
    // The order is by bytes, not by number: "R10" comes before "R2", and "Z" before "a". Rules
    // with equal ids keep their given order, a case that check_rule rules out within an accepted
    // configuration.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RiskRuleConfig& a, const RiskRuleConfig& b) {
        return a.control.rule_id.compare(b.control.rule_id) < 0;
    });
    return sorted;
}

// Our writers write into a hash and do not fail on a well-formed record, so neither can these.
std::expected<std::string, RiskError> risk_config_fingerprint(const records::RiskConfig& config) {
    // Sorted first, so entering the same rules, each with its own id, in another order gives the
    // same fingerprint. The list is a named local so that it exists until fingerprint_of has
    // finished. The engine version goes in as well, so a new version changes the input even for an
    // unchanged configuration.
    const std::vector<RiskRuleConfig> sorted = sorted_rules_for_evaluation(config.rules);
    return records::fingerprint_of(
        records::RiskConfigFingerprintInput{RISK_ENGINE_VERSION, config.config_version, &config.methodology, sorted});
}

std::expected<std::string, RiskError> methodology_fingerprint(const records::ProfessionalJudgementInputs& methodology) {
    // Covers the methodology alone, under its own version constant, so editing a rule leaves this
    // fingerprint as it was.
    return records::fingerprint_of(records::MethodologyFingerprintInput{METHODOLOGY_INPUT_VERSION, &methodology});
}

}  // namespace quarrow::selection
