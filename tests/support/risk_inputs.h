/*
 * Tests chain setters on a line builder, gather the finished lines into units, and hand the units
 * to a function that seals them into a population with its line count and fingerprint. Separate
 * helpers wrap rule definitions in a filled-in control and join them to a methodology as a config.
 * Workbook hash and sheet name are the same literals in lines and population, so the two must
 * change together. Amounts are text throughout, and nothing here adds them up.
 */
#pragma once
// What the risk-engine tests build from: population lines and units made field by field, a
// population sealed so that it passes its integrity check (fingerprint and bridge), a methodology
// that passes its checks, and rules of every kind under a control that passes its own.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "import/import_run.h"
#include "import/population_build.h"
#include "import/population_integrity.h"
#include "platform/hashing.h"
#include "records/population_records.h"
#include "records/risk_records.h"

namespace quarrow::testing::risk {

using records::DateField;

// A population line, built field by field; each line gets its own source row.
class Line {
public:
    // The counter is shared by the whole test program and never reset, so a line's row number, and
    // the hash made from it, depend on how many were built before. Tests should read identity()
    // rather than expect a fixed row. Copying a Line keeps its row; only default construction
    // takes a new one.
    Line() {
        static std::uint32_t next = 1;
        const std::uint32_t number = next++;
        line_.identity = {platform::sha256_hex("book"), "GL", number, {}, platform::sha256_hex(std::to_string(number))};
    }
    Line& date(std::string text, DateField field = DateField::transaction) {
        line_.normalized.dates[field] = std::move(text);
        return *this;
    }
    // The sign is read from the first character alone, with no numeric parsing. "-250.00" is
    // stored signed as given, absolute "250.00", debit "0", credit "250.00"; "250.00" puts the
    // same absolute on the debit side. Empty text counts as a debit, since front() must not be
    // called on it.
    Line& amount(const std::string& signed_text) {
        const bool credit = !signed_text.empty() && signed_text.front() == '-';
        const std::string absolute = credit ? signed_text.substr(1) : signed_text;
        line_.normalized.amount = records::NormalizedAmount{records::SignConvention::debit_positive, signed_text,
                                                            absolute, credit ? "0" : absolute, credit ? absolute : "0"};
        return *this;
    }
    // An amount of a ledger read with credits positive, as its import stores it: a debit of
    // `debit` signed negative, or a credit of `credit` signed positive.
    Line& credits_positive(const std::string& debit, const std::string& credit) {
        // The comparison is on exact text, so the unused side must be passed as "0"; a debit of
        // "0.00" would count as a debit. Debit "40" with credit "0" gives signed "-40" and
        // absolute "40", while "0" and "40" give "40" for both.
        const bool is_debit = debit != "0";
        const std::string side = is_debit ? debit : credit;
        line_.normalized.amount = records::NormalizedAmount{records::SignConvention::credit_positive,
                                                            is_debit ? "-" + side : side, side, debit, credit};
        return *this;
    }
    // Stores both texts untouched with zero debit and credit, so a test can build amounts that are
    // malformed or disagree with each other.
    Line& raw_amount(std::string signed_text, std::string absolute) {
        line_.normalized.amount = records::NormalizedAmount{records::SignConvention::debit_positive,
                                                            std::move(signed_text), std::move(absolute), "0", "0"};
        return *this;
    }
    Line& description(std::string t) { return set(line_.normalized.description, std::move(t)); }
    Line& counterparty(std::string t) { return set(line_.normalized.counterparty, std::move(t)); }
    Line& counterparty_code(std::string t) { return set(line_.normalized.counterparty_code, std::move(t)); }
    Line& account(std::string t) { return set(line_.normalized.account_code, std::move(t)); }
    Line& account_name(std::string t) { return set(line_.normalized.account_name, std::move(t)); }
    Line& document(std::string t) { return set(line_.normalized.document_number, std::move(t)); }
    Line& preparer(std::string t) { return set(line_.normalized.preparer, std::move(t)); }
    Line& source_type(std::string t) { return set(line_.normalized.source_type, std::move(t)); }
    // Naming the same column again replaces its value, whereas issue() below appends and keeps
    // duplicates.
    Line& custom(std::string column, std::string value) {
        line_.normalized.custom_risk[std::move(column)] = std::move(value);
        return *this;
    }
    Line& issue(records::ImportIssueCode code) {
        line_.issues.push_back(records::ImportIssue{code, records::IssueSeverity::review, {}, "flagged"});
        return *this;
    }
    // Being implicit, this lets chained Lines stand directly in the braced list given to unit().
    // It returns a copy, so later setter calls do not reach a unit already built.
    operator records::PopulationLine() const { return line_; }
    const records::SourceIdentity& identity() const { return line_.identity; }

private:
    // An empty text still fills the optional, so a field set to "" differs from one never set.
    Line& set(std::optional<std::string>& slot, std::string text) {
        slot = std::move(text);
        return *this;
    }
    records::PopulationLine line_;
};

inline records::PopulationUnit unit(std::string id, std::vector<records::PopulationLine> lines, std::string net = "0",
                                    std::string exposure = "0") {
    records::PopulationUnit u;
    u.unit_id = std::move(id);
    u.underlying_lines = std::move(lines);
    // Counted from the unit's own vector, because the parameter has been moved from by now.
    u.metrics.underlying_line_count = u.underlying_lines.size();
    u.metrics.net_amount = std::move(net);
    u.metrics.absolute_exposure = std::move(exposure);
    return u;
}

// Every field a rule can require, custom risk columns "Approval" and "Flag" included.
inline std::set<records::MappedField> all_mapped_fields() {
    std::set<records::MappedField> out;
    // The loop stops before custom_risk because that kind needs a column name; the two custom
    // columns are added by name below. It relies on the other kinds being numbered from zero
    // without gaps, below custom_risk.
    for (int k = 0; k < static_cast<int>(records::MappedFieldKind::custom_risk); ++k) {
        out.insert(records::mapped_field(static_cast<records::MappedFieldKind>(k)));
    }
    out.insert(records::custom_risk_field("Approval"));
    out.insert(records::custom_risk_field("Flag"));
    return out;
}

// A population of these units that passes its integrity check.
inline records::PopulationResult population(std::vector<records::PopulationUnit> units,
                                            std::set<records::MappedField> mapped = all_mapped_fields()) {
    records::PopulationResult p;
    p.population_version = std::string(import::POPULATION_FINGERPRINT_VERSION);
    p.import_version = std::string(import::IMPORT_PREFLIGHT_VERSION);
    p.source_workbook_fingerprint = platform::sha256_hex("book");
    p.sheet_name = "GL";
    p.header_row = 1;
    p.mapping_fingerprint = platform::sha256_hex("mapping");
    p.mapped_fields = std::move(mapped);
    p.units = std::move(units);
    std::uint64_t lines = 0;
    for (const auto& u : p.units) lines += u.underlying_lines.size();
    // The bridge must agree with the units: two units of three and one lines give 4 eligible rows.
    p.bridge.eligible_rows.row_count = lines;
    // Computed last, over the completed record. A test that then changes anything the fingerprint
    // covers must compute it again, unless a mismatch is what it wants.
    p.population_fingerprint = import::compute_population_fingerprint(p, 1);
    return p;
}

// Returned by value, so a test can alter one field of its own copy and leave the rest valid.
inline records::ProfessionalJudgementInputs methodology() {
    records::ProfessionalJudgementInputs m;
    m.audit_objective = "Existence of revenue";
    m.assertions = {"Existence"};
    m.assessed_risk_level = "High";
    m.risk_assessment_reason = "Cut-off pressure";
    m.materiality = "100000";
    m.performance_materiality = "75000";
    m.sample_size_basis = "Firm method";
    return m;
}

inline records::RiskRuleConfig rule(std::string id, records::RiskRuleDefinition definition, bool active = true,
                                    records::SelectionBehavior behavior = records::SelectionBehavior::risk_targeted,
                                    std::uint32_t points = 10, std::uint32_t priority = 1) {
    records::RiskRuleConfig r;
    // Filled by position: points and priority are both 32-bit integers, so swapping them would
    // compile unnoticed. Name, purpose and version are the same for each rule, leaving the id to
    // tell rules apart.
    r.control = {std::move(id), "1",      "Rule",   "Purpose", active,
                 points,        priority, behavior, "ann",     "2024-06-30T09:00:00Z"};
    r.definition = std::move(definition);
    return r;
}

// Rules keep the order given, and ids are not checked for duplicates here.
inline records::RiskConfig config(std::vector<records::RiskRuleConfig> rules) {
    return records::RiskConfig{"v1", methodology(), std::move(rules)};
}

}  // namespace quarrow::testing::risk
