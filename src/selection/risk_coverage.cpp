/*
 * Counts, for one rule, how many units of a population have the line values the rule needs.
 * required_values turns the rule into bit numbers, line_presence turns a line into a mask of the
 * values it holds, and coverage_of compares the two and sorts the units into fully evaluated,
 * partially evaluated and unevaluable. The two rule_coverage overloads differ in where the masks
 * come from: one builds them from the population, the other takes them from a RiskInputs. Lines
 * are numbered through the whole population, so masks and unit offsets must follow the same order.
 */
#include "selection/risk_coverage.h"

#include <algorithm>
#include <vector>

namespace quarrow::selection {
namespace {

using records::PopulationLine;
using records::RiskRuleDefinition;

// One bit per line value a kind may need, custom columns apart (they are named by the rule): the
// three dates, the line's texts in records::LineTextField's order, then these.
enum Bit : unsigned {
    transaction_date,
    first_text = transaction_date + 3,
    document_number = first_text + records::line_text_field_count,
    amount,
    custom_column,  // the rule's own column, looked up apart
};
// The custom column has the highest bit, so if it fits into the mask, the others do too. With
// seven text fields, say, the dates would take bits 0 to 2, the texts 3 to 9, document_number 10,
// amount 11 and custom_column 12.
static_assert(custom_column < 8 * sizeof(LinePresence));

// Relies on DateField having the values 0 to 2; a further date would run into the text bits unless
// the 3 in the enumeration grew with it.
unsigned date_bit(records::DateField field) { return transaction_date + static_cast<unsigned>(field); }

unsigned text_bit(records::LineTextField field) { return first_text + static_cast<unsigned>(field); }

// The values the kind needs on each line, as bits; none for the kinds that read no line value.
// `column` names the custom column when the kind needs one.
std::vector<unsigned> required_values(const RiskRuleDefinition& definition, const std::string*& column) {
    using R = RiskRuleDefinition;
    std::vector<unsigned> out;
    std::visit(
        [&]<class K>(const K& k) {
            if constexpr (std::is_same_v<K, R::PeriodEndWindow> || std::is_same_v<K, R::Weekend> ||
                          std::is_same_v<K, R::DateComparison>) {
                out.push_back(date_bit(k.date_field));
            } else if constexpr (std::is_same_v<K, R::ExactSet>) {
                out.push_back(text_bit(records::line_text_field(k.field)));
            } else if constexpr (std::is_same_v<K, R::Keywords>) {
                for (const records::KeywordField field : k.fields)
                    out.push_back(text_bit(records::line_text_field(field)));
            } else if constexpr (std::is_same_v<K, R::DuplicateReferences>) {
                out.push_back(document_number);
            } else if constexpr (std::is_same_v<K, R::UnusualSign> || std::is_same_v<K, R::RoundAmount>) {
                out.push_back(amount);
            } else if constexpr (std::is_same_v<K, R::CustomColumn>) {
                // A predicate that is none of these three adds no requirement and leaves `column`
                // null, so its units count as fully evaluated even where the column has no cell.
                const bool reads_cell = std::holds_alternative<records::predicate::Equals>(k.predicate) ||
                                        std::holds_alternative<records::predicate::Contains>(k.predicate) ||
                                        std::holds_alternative<records::predicate::InSet>(k.predicate);
                if (reads_cell) {
                    out.push_back(custom_column);
                    column = &k.column;
                }
            } else if constexpr (std::is_same_v<K, R::ReversalPair>) {
                out.push_back(date_bit(k.date_field));
                if (k.require_same_account) out.push_back(text_bit(records::LineTextField::account_code));
                if (k.require_same_document_reference) out.push_back(document_number);
            } else if constexpr (std::is_same_v<K, R::RareCounterparty>) {
                out.push_back(text_bit(records::line_text_field(k.field)));
            }
        },
        static_cast<const R::variant_type&>(definition));
    return out;
}

enum class LineClass { complete, partial, missing };

// The coverage from each line's presence bits, lines numbered through the whole population;
// `first_line[u]` is the number of unit u's first line, and the list ends with the line count. A
// unit's own lines are read only for a custom column.
records::RiskRuleEvaluationCoverage coverage_of(const RiskRuleDefinition& definition,
                                                const records::PopulationResult& population,
                                                const std::vector<LinePresence>& presence,
                                                const std::vector<std::size_t>& first_line, RiskInputs* inputs) {
    const std::string* column = nullptr;
    const std::vector<unsigned> required = required_values(definition, column);
    // The custom column's cells from the inputs' flat list when there is one.
    const std::vector<std::uint32_t>* cells = column && inputs ? &inputs->custom_texts(*column).ids : nullptr;
    records::RiskRuleEvaluationCoverage c;
    c.eligible_unit_count = population.units.size();
    for (std::size_t u = 0; u < population.units.size(); ++u) {
        const std::size_t begin = first_line[u];
        const std::size_t end = first_line[u + 1];
        bool all_complete = true;
        // A unit without lines starts as not missing and stays complete, so it counts as fully
        // evaluated.
        bool all_missing = begin != end;
        if (!required.empty()) {
            for (std::size_t at = begin; at < end; ++at) {
                // Taken as a copy, so the custom bit, which depends on the rule, never gets into
                // the masks other rules may read.
                LinePresence bits = presence[at];
                if (column != nullptr &&
                    (cells
                         ? (*cells)[at] != RiskInputs::no_text
                         : population.units[u].underlying_lines[at - begin].normalized.custom_risk.contains(*column))) {
                    bits |= LinePresence{1} << custom_column;
                }
                std::size_t present = 0;
                // With bits 0 and 2 set in the mask, a rule needing 0 and 2 finds 2 of 2 and the
                // line is complete; one needing 0 and 1 finds it partial; one needing only 1 finds
                // it missing.
                for (const unsigned bit : required) present += (bits >> bit) & 1u;
                const LineClass cls = present == required.size() ? LineClass::complete
                                      : present == 0             ? LineClass::missing
                                                                 : LineClass::partial;
                all_complete = all_complete && cls == LineClass::complete;
                all_missing = all_missing && cls == LineClass::missing;
            }
        } else {
            // Without required values no line is looked at and all_complete stays true, so the
            // unit counts as fully evaluated.
            all_missing = false;
        }
        // A unit with one complete and one missing line fails both tests and is partial. Each unit
        // takes exactly one branch, so the three counts add up to eligible_unit_count.
        if (all_complete) {
            ++c.fully_evaluated_unit_count;
        } else if (all_missing) {
            ++c.unevaluable_unit_count;
            c.unevaluable_unit_ids.push_back(population.units[u].unit_id);
        } else {
            ++c.partially_evaluated_unit_count;
            c.partially_evaluated_unit_ids.push_back(population.units[u].unit_id);
        }
    }
    std::sort(c.partially_evaluated_unit_ids.begin(), c.partially_evaluated_unit_ids.end());
    std::sort(c.unevaluable_unit_ids.begin(), c.unevaluable_unit_ids.end());
    return c;
}

}  // namespace

LinePresence line_presence(const PopulationLine& line) {
    const records::NormalizedFields& n = line.normalized;
    LinePresence bits = 0;
    const auto set = [&](unsigned bit, bool present) {
        if (present) bits |= LinePresence{1} << bit;
    };
    // Presence means that the entry exists, not what it holds: a text field set to an empty string
    // still sets its bit. The custom_column bit stays unset, because the column it stands for
    // differs from rule to rule.
    for (const auto& entry : n.dates) set(date_bit(entry.first), true);
    for (std::size_t f = 0; f < records::line_text_field_count; ++f)
        set(first_text + static_cast<unsigned>(f), (n.*records::line_text_members[f]).has_value());
    set(document_number, n.document_number.has_value());
    set(amount, n.amount.has_value());
    return bits;
}

records::RiskRuleEvaluationCoverage rule_coverage(const RiskRuleDefinition& definition,
                                                  const records::PopulationResult& population) {
    std::vector<LinePresence> presence;
    std::vector<std::size_t> first_line;
    for (const records::PopulationUnit& unit : population.units) {
        first_line.push_back(presence.size());
        for (const PopulationLine& line : unit.underlying_lines) presence.push_back(line_presence(line));
    }
    // The closing entry gives the last unit its end, since coverage_of reads first_line[u + 1] for
    // each unit: units of 2 and 3 lines yield 0, 2, 5.
    first_line.push_back(presence.size());
    return coverage_of(definition, population, presence, first_line, nullptr);
}

// Takes the masks and offsets from the inputs instead of walking the lines here, and lets
// coverage_of find custom cells by line number rather than in each line's own fields.
records::RiskRuleEvaluationCoverage rule_coverage(const RiskRuleDefinition& definition, RiskInputs& inputs) {
    const std::vector<LinePresence>& presence = inputs.presence();
    return coverage_of(definition, inputs.population(), presence, inputs.first_lines(), &inputs);
}

bool has_missing_required_values(const records::RiskRuleEvaluationCoverage& coverage) {
    return coverage.partially_evaluated_unit_count > 0 || coverage.unevaluable_unit_count > 0;
}

}  // namespace quarrow::selection
