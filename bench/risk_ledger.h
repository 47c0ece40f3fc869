#pragma once
// The risk benchmarks' ledger and rules, shared by the risk engine and selection preview benchmarks:
// the ledger shape of ledger_shape.h with a posting date, a counterparty out of some thousands (a
// few of them rare), a preparer, a source type and a custom "Approval" column added for the rules
// to read, about one row in a hundred flagged as a duplicate; and one active rule of each of the
// fourteen kinds.

#include <string>
#include <utility>

#include "import/row_issues.h"
#include "ledger_shape.h"
#include "records/import_records.h"
#include "records/risk_records.h"

namespace quarrow::bench {

inline records::ImportResult make_risk_import(std::size_t rows) {
    static const char* const preparers[] = {"ann", "bob", "carla", "dev", "eve"};
    static const char* const sources[] = {"AP", "AR", "GL", "PAY"};
    static const char* const approvals[] = {"yes", "no", "pending", " "};
    using K = records::MappedFieldKind;
    LedgerShape shape;
    const auto pick = [&](std::size_t n) { return shape.pick(n); };
    records::ImportResult import = LedgerShape::empty_import(
        "ledger.xlsx",
        {K::transaction_date, K::posting_date, K::journal_number, K::document_number, K::description, K::account_code,
         K::account_name, K::counterparty, K::counterparty_code, K::preparer, K::source_type, K::debit_amount,
         K::credit_amount},
        rows);
    import.mapped_fields.insert(records::custom_risk_field("Approval"));
    for (std::size_t i = 0; i < rows; ++i) {
        records::ImportedRow row = shape.row(import, i);
        auto& n = row.normalized;
        using records::DateField;
        n.dates[DateField::posting] = n.dates[DateField::transaction];
        // Mostly a few thousand counterparties; one line in a thousand names one of its own.
        const std::size_t party = pick(1000) == 0 ? 100000 + i : pick(5000);
        n.counterparty = "Party " + std::to_string(party);
        n.counterparty_code = "C" + std::to_string(party);
        n.preparer = preparers[pick(std::size(preparers))];
        n.source_type = sources[pick(std::size(sources))];
        n.custom_risk["Approval"] = approvals[pick(std::size(approvals))];
        if (pick(100) == 0) {
            row.issues.push_back(import::row_issue::duplicate_row());
            row.classification = records::RowClassification::review;
        }
        import.rows.push_back(std::move(row));
    }
    return import;
}

inline records::RiskRuleConfig bench_rule(std::string id, records::RiskRuleDefinition definition,
                                          records::SelectionBehavior behavior = records::SelectionBehavior::flag_only) {
    records::RiskRuleConfig r;
    r.control = {id, "1", id, "Benchmark", true, 5, 1, behavior, "ann", "2025-03-01T09:00:00Z"};
    r.definition = std::move(definition);
    return r;
}

inline records::RiskConfig all_rule_kinds() {
    using R = records::RiskRuleDefinition;
    using records::DateField;
    records::RiskConfig c;
    c.config_version = "bench";
    c.methodology.audit_objective = "Occurrence";
    c.methodology.assertions = {"Occurrence"};
    c.methodology.assessed_risk_level = "High";
    c.methodology.risk_assessment_reason = "Volume";
    c.methodology.sample_size_basis = "Firm method";
    using records::predicate::Equals;
    c.rules = {
        bench_rule("01-significant", R::IndividuallySignificant{"19000"}, records::SelectionBehavior::risk_targeted),
        bench_rule("02-period-end", R::PeriodEndWindow{DateField::transaction, "2025-02-20", "2025-02-28"}),
        bench_rule("03-weekend", R::Weekend{DateField::posting}),
        bench_rule("04-exact-set", R::ExactSet{records::ExactSetField::account_code, {"2000", "7000"}, false}),
        bench_rule("05-keywords", R::Keywords{{records::KeywordField::description, records::KeywordField::counterparty},
                                              {"reversal", "party 13"},
                                              false}),
        bench_rule("06-duplicate-rows", R::DuplicateRows{}),
        bench_rule("07-duplicate-references", R::DuplicateReferences{}),
        bench_rule("08-unusual-sign", R::UnusualSign{records::ExpectedSign::debit, true}),
        bench_rule("09-blank-description", R::BlankDescription{12}),
        bench_rule("10-round-amount", R::RoundAmount{"100", "1000"}),
        bench_rule("11-custom-column", R::CustomColumn{"Approval", Equals{"Pending", false}}),
        bench_rule("12-date-comparison",
                   R::DateComparison{DateField::transaction, records::ComparisonDirection::after, "2025-02-25"}),
        bench_rule("13-reversal-pair",
                   R::ReversalPair{DateField::transaction, "2025-01-01", "2025-02-28", false, false}),
        bench_rule("14-rare-counterparty", R::RareCounterparty{records::CounterpartyField::name, 1, false}),
    };
    return c;
}

}  // namespace quarrow::bench
