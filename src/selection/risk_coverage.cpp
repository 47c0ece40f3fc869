#include "selection/risk_coverage.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace quarrow::selection {
namespace {

using records::PopulationLine;
using records::RiskRuleDefinition;

using Presence = std::function<bool(const PopulationLine&)>;

Presence date_present(records::DateField field) {
    return [field](const PopulationLine& l) { return l.normalized.dates.contains(field); };
}

// The values the kind needs on each line; none for the kinds that read no line value.
std::vector<Presence> required_values(const RiskRuleDefinition& definition) {
    using R = RiskRuleDefinition;
    std::vector<Presence> out;
    std::visit(
        [&]<class K>(const K& k) {
            if constexpr (std::is_same_v<K, R::PeriodEndWindow> || std::is_same_v<K, R::Weekend> ||
                          std::is_same_v<K, R::DateComparison>) {
                out.push_back(date_present(k.date_field));
            } else if constexpr (std::is_same_v<K, R::ExactSet>) {
                const records::ExactSetField field = k.field;
                out.push_back([field](const PopulationLine& l) {
                    const auto& n = l.normalized;
                    switch (field) {
                        case records::ExactSetField::preparer:
                            return n.preparer.has_value();
                        case records::ExactSetField::account_code:
                            return n.account_code.has_value();
                        case records::ExactSetField::account_name:
                            return n.account_name.has_value();
                        case records::ExactSetField::counterparty:
                            return n.counterparty.has_value();
                        case records::ExactSetField::counterparty_code:
                            return n.counterparty_code.has_value();
                        case records::ExactSetField::source_type:
                            return n.source_type.has_value();
                        case records::ExactSetField::journal_number:
                            return n.journal_number.has_value();
                    }
                    return false;
                });
            } else if constexpr (std::is_same_v<K, R::Keywords>) {
                for (const records::KeywordField field : k.fields) {
                    out.push_back([field](const PopulationLine& l) {
                        switch (field) {
                            case records::KeywordField::description:
                                return l.normalized.description.has_value();
                            case records::KeywordField::counterparty:
                                return l.normalized.counterparty.has_value();
                            case records::KeywordField::source_type:
                                return l.normalized.source_type.has_value();
                        }
                        return false;
                    });
                }
            } else if constexpr (std::is_same_v<K, R::DuplicateReferences>) {
                out.push_back([](const PopulationLine& l) { return l.normalized.document_number.has_value(); });
            } else if constexpr (std::is_same_v<K, R::UnusualSign> || std::is_same_v<K, R::RoundAmount>) {
                out.push_back([](const PopulationLine& l) { return l.normalized.amount.has_value(); });
            } else if constexpr (std::is_same_v<K, R::CustomColumn>) {
                const bool reads_cell = std::holds_alternative<records::predicate::Equals>(k.predicate) ||
                                        std::holds_alternative<records::predicate::Contains>(k.predicate) ||
                                        std::holds_alternative<records::predicate::InSet>(k.predicate);
                if (reads_cell) {
                    out.push_back([column = k.column](const PopulationLine& l) {
                        return l.normalized.custom_risk.contains(column);
                    });
                }
            } else if constexpr (std::is_same_v<K, R::ReversalPair>) {
                out.push_back(date_present(k.date_field));
                if (k.require_same_account) {
                    out.push_back([](const PopulationLine& l) { return l.normalized.account_code.has_value(); });
                }
                if (k.require_same_document_reference) {
                    out.push_back([](const PopulationLine& l) { return l.normalized.document_number.has_value(); });
                }
            } else if constexpr (std::is_same_v<K, R::RareCounterparty>) {
                if (k.field == records::CounterpartyField::name) {
                    out.push_back([](const PopulationLine& l) { return l.normalized.counterparty.has_value(); });
                } else {
                    out.push_back([](const PopulationLine& l) { return l.normalized.counterparty_code.has_value(); });
                }
            }
        },
        static_cast<const R::variant_type&>(definition));
    return out;
}

enum class LineClass { complete, partial, missing };

}  // namespace

records::RiskRuleEvaluationCoverage rule_coverage(const RiskRuleDefinition& definition,
                                                  const records::PopulationResult& population) {
    const std::vector<Presence> required = required_values(definition);
    records::RiskRuleEvaluationCoverage c;
    c.eligible_unit_count = population.units.size();
    for (const records::PopulationUnit& unit : population.units) {
        bool all_complete = true;
        bool all_missing = !unit.underlying_lines.empty();
        if (!required.empty()) {
            for (const PopulationLine& line : unit.underlying_lines) {
                std::size_t present = 0;
                for (const Presence& p : required) present += p(line) ? 1 : 0;
                const LineClass cls = present == required.size() ? LineClass::complete
                                      : present == 0             ? LineClass::missing
                                                                 : LineClass::partial;
                all_complete = all_complete && cls == LineClass::complete;
                all_missing = all_missing && cls == LineClass::missing;
            }
        } else {
            all_missing = false;
        }
        if (all_complete) {
            ++c.fully_evaluated_unit_count;
        } else if (all_missing) {
            ++c.unevaluable_unit_count;
            c.unevaluable_unit_ids.push_back(unit.unit_id);
        } else {
            ++c.partially_evaluated_unit_count;
            c.partially_evaluated_unit_ids.push_back(unit.unit_id);
        }
    }
    std::sort(c.partially_evaluated_unit_ids.begin(), c.partially_evaluated_unit_ids.end());
    std::sort(c.unevaluable_unit_ids.begin(), c.unevaluable_unit_ids.end());
    return c;
}

bool has_missing_required_values(const records::RiskRuleEvaluationCoverage& coverage) {
    return coverage.partially_evaluated_unit_count > 0 || coverage.unevaluable_unit_count > 0;
}

}  // namespace quarrow::selection
