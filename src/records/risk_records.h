/*
 * Holds the risk rules, the settings around them and the results of applying them as plain value
 * types, with the JSON names kept beside each type. A RiskConfig owns its rules by value, and each
 * rule pairs a RuleControl with one alternative of RiskRuleDefinition. Results run the other way:
 * a RuleMatch sits in a UnitRiskAssessment, and those sit beside the per-rule summaries in a
 * RiskEvaluation. Enumerators, variant alternatives and wire names are tied together by position,
 * so a change to one list has to be made in its partner at the same place. The line_text_field
 * overloads turn a rule's own field choice into the shared index that line_text uses to reach the
 * value on a ledger line.
 */
#pragma once
// The risk records: the user's risk methodology (a configuration of fourteen rule kinds under
// their controls, the custom-column predicates of one kind) and the evaluation the risk engine
// makes of it over a population (rule summaries with their coverage, unit assessments and rule
// matches). Each is a declaration on the record-forms machinery. Reading checks the JSON shape
// only: blank texts, malformed decimals and dates, duplicate rule ids and the orders the engine
// promises are judged by the risk engine and the project checks, not here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/decimal.h"
#include "records/import_records.h"
#include "records/record_forms.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// Custom-column predicates: the test a custom_column rule applies to a custom risk column.
//
// The predicate always reaches its reader as content buffered by the enclosing rule definition,
// so besides a wire name its tag also takes the variant's index (0-4).

namespace predicate {
// The text is held as given, without case folding, so Equals{"Cash"} and Equals{"cash"} compare
// unequal as records even when case_sensitive is false. The flag is for whoever applies the test
// and plays no part in how records compare.
struct Equals {
    std::string value;
    bool case_sensitive = false;
    bool operator==(const Equals&) const = default;
    // The unused defaulted parameter makes this a template, so its body is instantiated when the
    // field list is first used, not while the struct is being defined. By then the struct is
    // complete and the auto return type can be deduced. The record types below use the same form.
    template <class = void>
    static auto json_fields() {
        using R = Equals;
        return fields(records::field<&R::value>("value"), records::field<&R::case_sensitive>("caseSensitive"));
    }
};
struct Contains {
    std::string value;
    bool case_sensitive = false;
    bool operator==(const Contains&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = Contains;
        return fields(records::field<&R::value>("value"), records::field<&R::case_sensitive>("caseSensitive"));
    }
};
struct InSet {
    // A set holds one copy of each text and iterates in ascending byte order, so two predicates
    // built from the same texts in a different order are equal. "Cash" and "cash" remain two
    // members whatever case_sensitive says.
    std::set<std::string> values;
    bool case_sensitive = false;
    bool operator==(const InSet&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = InSet;
        return fields(records::field<&R::values>("values"), records::field<&R::case_sensitive>("caseSensitive"));
    }
};
// Has no members, so any two values are equal and the whole meaning lies in which alternative the
// variant holds.
struct IsBlank {
    bool operator==(const IsBlank&) const = default;
    template <class = void>
    static auto json_fields() {
        // An empty field list still has to be declared, because the variant's forms cover this
        // alternative like the others. The tag alone tells it from IsNotBlank.
        return fields();
    }
};
struct IsNotBlank {
    bool operator==(const IsNotBlank&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
}  // namespace predicate

// Default construction picks the first alternative, so a fresh predicate is an Equals with empty
// text and not an unset value. The inherited constructors let an alternative be assigned straight
// in, and they require variant_type to spell exactly the base's type list. The alternatives are
// held by value and must be complete before this point.
struct CustomColumnPredicate : std::variant<predicate::Equals, predicate::Contains, predicate::InSet,
                                            predicate::IsBlank, predicate::IsNotBlank> {
    using variant_type = std::variant<predicate::Equals, predicate::Contains, predicate::InSet, predicate::IsBlank,
                                      predicate::IsNotBlank>;
    using variant_type::variant_type;
    using Equals = predicate::Equals;
    using Contains = predicate::Contains;
    using InSet = predicate::InSet;
    using IsBlank = predicate::IsBlank;
    using IsNotBlank = predicate::IsNotBlank;

    static constexpr std::string_view json_name = "CustomColumnPredicate";
    // CustomColumn also stores this value under the key "predicate", so the same word names the
    // field at the outer level and the tag at the inner one.
    static constexpr std::string_view json_tag = "predicate";
    // Entry order must follow the alternatives, since the position is the variant index: in_set is
    // entry 2 because InSet is alternative 2. Two swapped entries would still compile and would
    // give each kind the other's name.
    static constexpr VariantName json_variants[] = {{"equals", "Equals"},
                                                    {"contains", "Contains"},
                                                    {"in_set", "InSet"},
                                                    {"is_blank", "IsBlank"},
                                                    {"is_not_blank", "IsNotBlank"}};
    // Declares the forms that risk_records.cpp defines with QUARROW_DEFINE_RECORD_FORMS. A record
    // type added with this line needs its matching line there. The alternatives above have
    // neither, since they are read and written through this variant.
    QUARROW_RECORD_FORMS(CustomColumnPredicate)
};

// ---------------------------------------------------------------------------------------------
// Value lists of the rule kinds

enum class ExactSetField : std::uint8_t {
    preparer,
    account_code,
    account_name,
    counterparty,
    counterparty_code,
    source_type,
    journal_number,
};
// The parameter is unnamed because its type alone selects the overload; the value is not used.
constexpr auto json_wire_names(ExactSetField) {
    // Names stand at their enumerator's numeric value, so account_name, which is 2, takes the
    // third entry. Too many names fail to compile, but too few leave empty names at the end, so
    // the size and the list must grow together with the enumeration.
    return std::array<std::string_view, 7>{"preparer",          "account_code", "account_name",  "counterparty",
                                           "counterparty_code", "source_type",  "journal_number"};
}

// The declaration order matters beyond the name table: Keywords keeps these in a set, which sorts
// by numeric value. Moving an enumerator therefore changes the order in which a rule's fields are
// written.
enum class KeywordField : std::uint8_t { description, counterparty, source_type };
constexpr auto json_wire_names(KeywordField) {
    return std::array<std::string_view, 3>{"description", "counterparty", "source_type"};
}

enum class ExpectedSign : std::uint8_t { debit, credit };
constexpr auto json_wire_names(ExpectedSign) { return std::array<std::string_view, 2>{"debit", "credit"}; }
// How the unusual-sign rule took a line's side, as recorded with what it drew. Absent on a record:
// by the sign the line's amount was printed with, whatever its ledger's convention, as every record
// drawn before the rule read sides was; `debit_positive`: by the line's own debit and credit, a
// debit positive on a ledger of either convention.
enum class UnusualSignReading : std::uint8_t { debit_positive };
// The absent case described above has no enumerator and so no wire name; a record has to show it
// by leaving the value out.
constexpr auto json_wire_names(UnusualSignReading) { return std::array<std::string_view, 1>{"debit_positive"}; }

enum class ComparisonDirection : std::uint8_t { before, after };
constexpr auto json_wire_names(ComparisonDirection) { return std::array<std::string_view, 2>{"before", "after"}; }

// The wire names are relative to the counterparty: "name" stands for the line's counterparty text
// and "code" for its counterparty_code, as the line_text_field overload below spells out.
enum class CounterpartyField : std::uint8_t { name, code };
constexpr auto json_wire_names(CounterpartyField) { return std::array<std::string_view, 2>{"name", "code"}; }

// The text values of a ledger line that the rules read, in one list. Each rule kind's field list
// names some of them and maps here; the engine's readers and its coverage walk this list, never
// one of their own.
enum class LineTextField : std::uint8_t {
    preparer,
    account_code,
    account_name,
    counterparty,
    counterparty_code,
    source_type,
    journal_number,
    description,
};
// Must equal the number of LineTextField enumerators. If it were larger than the table below, the
// spare entries would be null member pointers, which must not be dereferenced; if smaller, the
// table would not compile.
inline constexpr std::size_t line_text_field_count = 8;

// Where each value is held on a line, in the list's order.
inline constexpr std::array<std::optional<std::string> NormalizedFields::*, line_text_field_count> line_text_members{
    &NormalizedFields::preparer,       &NormalizedFields::account_code,      &NormalizedFields::account_name,
    &NormalizedFields::counterparty,   &NormalizedFields::counterparty_code, &NormalizedFields::source_type,
    &NormalizedFields::journal_number, &NormalizedFields::description};

// Returns a reference into the line, so nothing is copied, but the result lives no longer than the
// line and must not be kept from a temporary. An empty optional means the line has no such value,
// which differs from a present but empty text.
inline const std::optional<std::string>& line_text(const NormalizedFields& line, LineTextField field) {
    // The enumerator is used directly as an index, with no range check. For example, source_type
    // is 5 and picks the sixth member pointer, NormalizedFields::source_type.
    return line.*line_text_members[static_cast<std::size_t>(field)];
}

// Maps by name, not by casting the number. The seven values here happen to equal those of
// LineTextField, but spelling them out means either list can be reordered without changing which
// text a rule reads.
constexpr LineTextField line_text_field(ExactSetField field) {
    // There is no default label, so a compiler that checks enumeration switches can report an
    // enumerator added without a mapping.
    switch (field) {
        case ExactSetField::preparer:
            return LineTextField::preparer;
        case ExactSetField::account_code:
            return LineTextField::account_code;
        case ExactSetField::account_name:
            return LineTextField::account_name;
        case ExactSetField::counterparty:
            return LineTextField::counterparty;
        case ExactSetField::counterparty_code:
            return LineTextField::counterparty_code;
        case ExactSetField::source_type:
            return LineTextField::source_type;
        case ExactSetField::journal_number:
            return LineTextField::journal_number;
    }
    // Reached only by a value outside the enumerators, such as one made by a cast. It gives the
    // function a defined result on that path too.
    return LineTextField::preparer;
}
// Here a cast would give the wrong field: description is 0 in KeywordField but 7 in LineTextField,
// where 0 is preparer.
constexpr LineTextField line_text_field(KeywordField field) {
    switch (field) {
        case KeywordField::description:
            return LineTextField::description;
        case KeywordField::counterparty:
            return LineTextField::counterparty;
        case KeywordField::source_type:
            return LineTextField::source_type;
    }
    return LineTextField::description;
}
constexpr LineTextField line_text_field(CounterpartyField field) {
    // Two enumerators need just one test, and whatever is not name falls to the code. A third
    // enumerator would silently read counterparty_code until this line is changed.
    return field == CounterpartyField::name ? LineTextField::counterparty : LineTextField::counterparty_code;
}

// ---------------------------------------------------------------------------------------------
// Risk rule definitions: what one configured rule tests, one of fourteen kinds. Decimal and date
// texts are held exactly as given; the risk engine parses them.

namespace rule_kind {
struct IndividuallySignificant {
    std::string absolute_threshold;  // decimal text
    // Compares the text and not the number, so thresholds "1000" and "1000.00" make unequal rules
    // although they are the same amount. The same holds for the other decimal and date texts held
    // in these records.
    bool operator==(const IndividuallySignificant&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(records::field<&IndividuallySignificant::absolute_threshold>("absoluteThreshold"));
    }
};
// Both ends default to empty text, which is not a date, so a default-constructed window has to be
// filled in before the engine can parse it. The type does not require from to come before to.
struct PeriodEndWindow {
    DateField date_field = DateField::transaction;
    std::string from;  // date text
    std::string to;    // date text
    bool operator==(const PeriodEndWindow&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = PeriodEndWindow;
        return fields(records::field<&R::date_field>("dateField"), records::field<&R::from>("from"),
                      records::field<&R::to>("to"));
    }
};
struct Weekend {
    DateField date_field = DateField::transaction;
    bool operator==(const Weekend&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(records::field<&Weekend::date_field>("dateField"));
    }
};
struct ExactSet {
    // Chooses which line text is compared with values; line_text_field turns it into the index
    // that line_text takes.
    ExactSetField field = ExactSetField::preparer;
    std::set<std::string> values;
    bool case_sensitive = false;
    bool operator==(const ExactSet&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = ExactSet;
        // The member called field hides the function of that name inside this struct, so the
        // records:: qualifier is required here.
        return fields(records::field<&R::field>("field"), records::field<&R::values>("values"),
                      records::field<&R::case_sensitive>("caseSensitive"));
    }
};
struct Keywords {
    // The set orders enumerators by numeric value, so adding source_type and then description
    // still gives description first. The user's order of picking is not kept, and equal choices
    // give equal records.
    std::set<KeywordField> fields;  // written in the list's declaration order
    std::set<std::string> keywords;
    bool case_sensitive = false;
    bool operator==(const Keywords&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = Keywords;
        // The member called fields hides the function that builds the list, so both calls must be
        // qualified in this struct. Plain fields(...) would name the set and fail to compile.
        return records::fields(records::field<&R::fields>("fields"), records::field<&R::keywords>("keywords"),
                               records::field<&R::case_sensitive>("caseSensitive"));
    }
};
// Takes no settings: choosing the kind is the whole rule. It is a separate type from
// DuplicateReferences, though both are empty, so that the variant can tell them apart by type as
// well as by index.
struct DuplicateRows {
    bool operator==(const DuplicateRows&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
struct DuplicateReferences {
    bool operator==(const DuplicateReferences&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
struct UnusualSign {
    ExpectedSign expected_sign = ExpectedSign::debit;
    // A zero amount lies on neither side, so expected_sign cannot settle it and a flag of its own
    // carries the choice.
    bool include_zero = false;
    bool operator==(const UnusualSign&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = UnusualSign;
        return fields(records::field<&R::expected_sign>("expectedSign"),
                      records::field<&R::include_zero>("includeZero"));
    }
};
struct BlankDescription {
    // Unsigned, so a negative length cannot be held. The default of 0 is the smallest limit, and
    // no trimmed text is shorter than it.
    std::uint32_t minimum_trimmed_length = 0;
    bool operator==(const BlankDescription&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(records::field<&BlankDescription::minimum_trimmed_length>("minimumTrimmedLength"));
    }
};
struct RoundAmount {
    std::string multiple;                         // decimal text
    // No minimum and a minimum of "0" are different records and compare unequal, even where they
    // would let the same amounts through.
    std::optional<std::string> minimum_absolute;  // decimal text; absent or null reads as none
    bool operator==(const RoundAmount&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = RoundAmount;
        return fields(records::field<&R::multiple>("multiple"),
                      records::field<&R::minimum_absolute>("minimumAbsolute"));
    }
};
struct CustomColumn {
    std::string column;
    // Held by value, which is why the predicate types are defined before the rule kinds. A
    // default-constructed rule tests for Equals with empty text until a predicate is set.
    CustomColumnPredicate predicate;
    bool operator==(const CustomColumn&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = CustomColumn;
        return fields(records::field<&R::column>("column"), records::field<&R::predicate>("predicate"));
    }
};
struct DateComparison {
    DateField date_field = DateField::transaction;
    ComparisonDirection comparison = ComparisonDirection::before;
    std::string boundary;  // date text
    bool operator==(const DateComparison&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = DateComparison;
        return fields(records::field<&R::date_field>("dateField"), records::field<&R::comparison>("comparison"),
                      records::field<&R::boundary>("boundary"));
    }
};
// The two flags are separate conditions on a pair and both start off, so a default rule asks for
// neither the same account nor the same document reference.
struct ReversalPair {
    DateField date_field = DateField::transaction;
    std::string from;  // date text
    std::string to;    // date text
    bool require_same_account = false;
    bool require_same_document_reference = false;
    bool operator==(const ReversalPair&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = ReversalPair;
        return fields(records::field<&R::date_field>("dateField"), records::field<&R::from>("from"),
                      records::field<&R::to>("to"), records::field<&R::require_same_account>("requireSameAccount"),
                      records::field<&R::require_same_document_reference>("requireSameDocumentReference"));
    }
};
struct RareCounterparty {
    CounterpartyField field = CounterpartyField::name;
    // A 64-bit count, the same width as the unit counts in the coverage record.
    std::uint64_t maximum_population_occurrences = 0;
    bool case_sensitive = false;
    bool operator==(const RareCounterparty&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = RareCounterparty;
        return fields(records::field<&R::field>("field"),
                      records::field<&R::maximum_population_occurrences>("maximumPopulationOccurrences"),
                      records::field<&R::case_sensitive>("caseSensitive"));
    }
};
}  // namespace rule_kind

// Adding a kind means extending the base list, variant_type and json_variants at the same
// position, plus an alias. The compiler catches a difference between the first two, because
// constructors can be inherited only from a direct base, but it does not compare the names with
// the types. A default-constructed definition is an IndividuallySignificant with an empty
// threshold.
struct RiskRuleDefinition
    : std::variant<rule_kind::IndividuallySignificant, rule_kind::PeriodEndWindow, rule_kind::Weekend,
                   rule_kind::ExactSet, rule_kind::Keywords, rule_kind::DuplicateRows, rule_kind::DuplicateReferences,
                   rule_kind::UnusualSign, rule_kind::BlankDescription, rule_kind::RoundAmount, rule_kind::CustomColumn,
                   rule_kind::DateComparison, rule_kind::ReversalPair, rule_kind::RareCounterparty> {
    using variant_type = std::variant<rule_kind::IndividuallySignificant, rule_kind::PeriodEndWindow,
                                      rule_kind::Weekend, rule_kind::ExactSet, rule_kind::Keywords,
                                      rule_kind::DuplicateRows, rule_kind::DuplicateReferences, rule_kind::UnusualSign,
                                      rule_kind::BlankDescription, rule_kind::RoundAmount, rule_kind::CustomColumn,
                                      rule_kind::DateComparison, rule_kind::ReversalPair, rule_kind::RareCounterparty>;
    using variant_type::variant_type;
    using IndividuallySignificant = rule_kind::IndividuallySignificant;
    using PeriodEndWindow = rule_kind::PeriodEndWindow;
    using Weekend = rule_kind::Weekend;
    using ExactSet = rule_kind::ExactSet;
    using Keywords = rule_kind::Keywords;
    using DuplicateRows = rule_kind::DuplicateRows;
    using DuplicateReferences = rule_kind::DuplicateReferences;
    using UnusualSign = rule_kind::UnusualSign;
    using BlankDescription = rule_kind::BlankDescription;
    using RoundAmount = rule_kind::RoundAmount;
    using CustomColumn = rule_kind::CustomColumn;
    using DateComparison = rule_kind::DateComparison;
    using ReversalPair = rule_kind::ReversalPair;
    using RareCounterparty = rule_kind::RareCounterparty;

    static constexpr std::string_view json_name = "RiskRuleDefinition";
    static constexpr std::string_view json_tag = "kind";
    // wire_name indexes this table with the variant's index: a Weekend is alternative 2 and gives
    // "weekend". The definition must hold a value, since a variant left valueless by an exception
    // has no entry here.
    static constexpr VariantName json_variants[] = {
        {"individually_significant", "IndividuallySignificant"},
        {"period_end_window", "PeriodEndWindow"},
        {"weekend", "Weekend"},
        {"exact_set", "ExactSet"},
        {"keywords", "Keywords"},
        {"duplicate_rows", "DuplicateRows"},
        {"duplicate_references", "DuplicateReferences"},
        {"unusual_sign", "UnusualSign"},
        {"blank_description", "BlankDescription"},
        {"round_amount", "RoundAmount"},
        {"custom_column", "CustomColumn"},
        {"date_comparison", "DateComparison"},
        {"reversal_pair", "ReversalPair"},
        {"rare_counterparty", "RareCounterparty"},
    };
    // The kind's wire name, as the engine's messages and fingerprints name it.
    std::string_view wire_name() const { return json_variants[index()].wire; }
    QUARROW_RECORD_FORMS(RiskRuleDefinition)
};

// ---------------------------------------------------------------------------------------------
// Risk configuration: the methodology inputs and the rules in the user's order.

// What a match of a rule does to the selection.
enum class SelectionBehavior : std::uint8_t { flag_only, risk_targeted };
constexpr auto json_wire_names(SelectionBehavior) {
    // These are the JSON spellings. variant_name below gives the message spellings, so a new
    // behaviour needs an entry in both.
    return std::array<std::string_view, 2>{"flag_only", "risk_targeted"};
}
// The name the engine's messages print: "FlagOnly", "RiskTargeted".
constexpr std::string_view variant_name(SelectionBehavior b) {
    // Anything other than flag_only prints as RiskTargeted, which is exact while there are two
    // enumerators.
    return b == SelectionBehavior::flag_only ? "FlagOnly" : "RiskTargeted";
}

// Both fingerprint inputs point at a record of this type, so it must outlive them. Because the
// digests cover its JSON form, a changed value or a renamed key gives new fingerprints.
struct ProfessionalJudgementInputs {
    std::string audit_objective;
    // Kept as a set, so the order in which the user named the assertions has no effect on equality
    // or on the written form.
    std::set<std::string> assertions;
    std::string assessed_risk_level;
    std::string risk_assessment_reason;
    // An optional keeps "not given" apart from an empty text; the two compare unequal.
    std::optional<std::string> controls_reliance_basis;
    std::optional<std::string> materiality;              // decimal text
    std::optional<std::string> performance_materiality;  // decimal text
    std::optional<std::string> expected_misstatement;    // decimal text
    std::string sample_size_basis;
    std::optional<std::string> approved_methodology_source;

    bool operator==(const ProfessionalJudgementInputs&) const = default;
    static constexpr std::string_view json_name = "ProfessionalJudgementInputs";
    template <class = void>
    static auto json_fields() {
        using R = ProfessionalJudgementInputs;
        return fields(records::field<&R::audit_objective>("auditObjective"),
                      records::field<&R::assertions>("assertions"),
                      records::field<&R::assessed_risk_level>("assessedRiskLevel"),
                      records::field<&R::risk_assessment_reason>("riskAssessmentReason"),
                      records::field<&R::controls_reliance_basis>("controlsRelianceBasis"),
                      records::field<&R::materiality>("materiality"),
                      records::field<&R::performance_materiality>("performanceMateriality"),
                      records::field<&R::expected_misstatement>("expectedMisstatement"),
                      records::field<&R::sample_size_basis>("sampleSizeBasis"),
                      records::field<&R::approved_methodology_source>("approvedMethodologySource"));
    }
    QUARROW_RECORD_FORMS(ProfessionalJudgementInputs)
};

// The defaults describe an inert rule: inactive, worth no points and flagging without targeting. A
// control that is only partly filled in therefore does not take part by accident.
struct RuleControl {
    std::string rule_id;
    std::string version;
    std::string name;
    std::string purpose;
    bool active = false;
    std::uint32_t points = 0;
    std::uint32_t priority = 0;
    SelectionBehavior selection_behavior = SelectionBehavior::flag_only;
    std::string changed_by;
    std::string changed_at;  // RFC 3339 text, checked by the engine and the project, not here

    bool operator==(const RuleControl&) const = default;
    static constexpr std::string_view json_name = "RuleControl";
    template <class = void>
    static auto json_fields() {
        using R = RuleControl;
        // The change details are part of the form as well, so a rule whose changed_at alone
        // differs is another record and contributes different text to the configuration
        // fingerprint.
        return fields(records::field<&R::rule_id>("ruleId"), records::field<&R::version>("version"),
                      records::field<&R::name>("name"), records::field<&R::purpose>("purpose"),
                      records::field<&R::active>("active"), records::field<&R::points>("points"),
                      records::field<&R::priority>("priority"),
                      records::field<&R::selection_behavior>("selectionBehavior"),
                      records::field<&R::changed_by>("changedBy"), records::field<&R::changed_at>("changedAt"));
    }
    QUARROW_RECORD_FORMS(RuleControl)
};

// Keeps how a rule is handled apart from what it tests, so the same control fields serve all the
// kinds and a definition can be replaced without touching its id or points.
struct RiskRuleConfig {
    RuleControl control;
    RiskRuleDefinition definition;

    bool operator==(const RiskRuleConfig&) const = default;
    static constexpr std::string_view json_name = "RiskRuleConfig";
    template <class = void>
    static auto json_fields() {
        using R = RiskRuleConfig;
        return fields(records::field<&R::control>("control"), records::field<&R::definition>("definition"));
    }
    QUARROW_RECORD_FORMS(RiskRuleConfig)
};

struct RiskConfig {
    std::string config_version;
    ProfessionalJudgementInputs methodology;
    // The fingerprint input takes a contiguous span in rule-id order, so its caller needs a sorted
    // sequence that outlives the span. Sorting this vector in place would lose the user's order.
    std::vector<RiskRuleConfig> rules;  // the user's order; only fingerprints sort them

    // Rule order counts here: the same two rules listed as A, B and as B, A make unequal
    // configurations, although their sorted fingerprint inputs hold the same rules.
    bool operator==(const RiskConfig&) const = default;
    static constexpr std::string_view json_name = "RiskConfig";
    template <class = void>
    static auto json_fields() {
        using R = RiskConfig;
        return fields(records::field<&R::config_version>("configVersion"),
                      records::field<&R::methodology>("methodology"), records::field<&R::rules>("rules"));
    }
    QUARROW_RECORD_FORMS(RiskConfig)
};

// ---------------------------------------------------------------------------------------------
// Rule matches: one rule matched one unit.

enum class RiskMatchCategory : std::uint8_t { individually_significant, risk_targeted, flag_only };
// Not numbered like SelectionBehavior, so never cast between them: flag_only is 0 there and 2
// here, and a cast would turn it into individually_significant.
constexpr auto json_wire_names(RiskMatchCategory) {
    return std::array<std::string_view, 3>{"individually_significant", "risk_targeted", "flag_only"};
}

// Carries the rule's id, version, name, points and priority as its own values instead of pointing
// at the configuration, so a match can be read without it and does not change when the
// configuration is edited later.
struct RuleMatch {
    std::string rule_id;
    std::string rule_version;
    std::string rule_name;
    RiskMatchCategory category = RiskMatchCategory::flag_only;
    std::uint32_t points = 0;
    std::uint32_t priority = 0;
    std::string reason;
    // Keys are unique and iterate in ascending byte order, so the same evidence gives the same
    // sequence in whatever order it was gathered.
    std::map<std::string, std::string> evidence;
    // A vector, so order and repeats are kept and both count in comparison; two matches listing
    // the same rows in another order are unequal.
    std::vector<SourceIdentity> affected_source_rows;  // in the order the evaluation lists them

    bool operator==(const RuleMatch&) const = default;
    static constexpr std::string_view json_name = "RuleMatch";
    template <class = void>
    static auto json_fields() {
        using R = RuleMatch;
        return fields(records::field<&R::rule_id>("ruleId"), records::field<&R::rule_version>("ruleVersion"),
                      records::field<&R::rule_name>("ruleName"), records::field<&R::category>("category"),
                      records::field<&R::points>("points"), records::field<&R::priority>("priority"),
                      records::field<&R::reason>("reason"), records::field<&R::evidence>("evidence"),
                      records::field<&R::affected_source_rows>("affectedSourceRows"));
    }
    QUARROW_RECORD_FORMS(RuleMatch)
};

// ---------------------------------------------------------------------------------------------
// Risk evaluation: the result of one configuration over one population.

// The disclaimer of every evaluation, selection preview, sample run and method disclosure.
inline constexpr std::string_view PROFESSIONAL_JUDGEMENT_DISCLAIMER =
    "Zelvik does not determine an ISA-compliant sample size or make an audit conclusion. Every threshold, "
    "priority, score and sample-size input is supplied by the user or their firm methodology. A risk flag is a "
    "transparent selection/review indicator, not proof of error, fraud or misstatement.";
// Counts bytes without the terminating null, and stops the build when an edit changes the length
// of the text, for instance by losing the space that joins two of the literals.
static_assert(PROFESSIONAL_JUDGEMENT_DISCLAIMER.size() == 289);

// Partly evaluated and unevaluable units are listed by id, while eligible and fully evaluated ones
// are given as counts alone. The counts are stored fields, not taken from the lists, so code that
// alters a list must keep its count in step.
struct RiskRuleEvaluationCoverage {
    std::uint64_t eligible_unit_count = 0;
    std::uint64_t fully_evaluated_unit_count = 0;
    std::uint64_t partially_evaluated_unit_count = 0;
    std::uint64_t unevaluable_unit_count = 0;
    // Whoever fills the list must sort it: a vector keeps the order it is given, and comparison
    // and the written form both follow that order.
    std::vector<std::string> partially_evaluated_unit_ids;  // ascending byte order
    std::vector<std::string> unevaluable_unit_ids;          // ascending byte order

    bool operator==(const RiskRuleEvaluationCoverage&) const = default;
    static constexpr std::string_view json_name = "RiskRuleEvaluationCoverage";
    template <class = void>
    static auto json_fields() {
        using R = RiskRuleEvaluationCoverage;
        return fields(records::field<&R::eligible_unit_count>("eligibleUnitCount"),
                      records::field<&R::fully_evaluated_unit_count>("fullyEvaluatedUnitCount"),
                      records::field<&R::partially_evaluated_unit_count>("partiallyEvaluatedUnitCount"),
                      records::field<&R::unevaluable_unit_count>("unevaluableUnitCount"),
                      records::field<&R::partially_evaluated_unit_ids>("partiallyEvaluatedUnitIds"),
                      records::field<&R::unevaluable_unit_ids>("unevaluableUnitIds"));
    }
    QUARROW_RECORD_FORMS(RiskRuleEvaluationCoverage)
};

struct RiskRuleSummary {
    // A whole copy of the rule, control and definition together, so the summary still shows the
    // settings it was made under if the configuration changes afterwards.
    RiskRuleConfig rule;
    // Kept as a number of its own; the size of example_unit_ids is not a substitute for it.
    std::uint64_t match_count = 0;
    std::string matched_absolute_value;  // decimal text
    std::vector<std::string> example_unit_ids;
    RiskRuleEvaluationCoverage evaluation_coverage;

    bool operator==(const RiskRuleSummary&) const = default;
    static constexpr std::string_view json_name = "RiskRuleSummary";
    template <class = void>
    static auto json_fields() {
        using R = RiskRuleSummary;
        return fields(records::field<&R::rule>("rule"), records::field<&R::match_count>("matchCount"),
                      records::field<&R::matched_absolute_value>("matchedAbsoluteValue"),
                      records::field<&R::example_unit_ids>("exampleUnitIds"),
                      records::field<&R::evaluation_coverage>("evaluationCoverage"));
    }
    QUARROW_RECORD_FORMS(RiskRuleSummary)
};

struct UnitRiskAssessment {
    std::string unit_id;
    // Wider than the 32-bit points of a match, so adding several has room: two matches of
    // 3,000,000,000 points make 6,000,000,000, which is past the 32-bit limit of 4,294,967,295.
    std::uint64_t total_score = 0;
    // The rule id settles ties in priority, so matches of equal priority still have one fixed
    // order.
    std::vector<RuleMatch> matches;  // by priority, then rule id

    bool operator==(const UnitRiskAssessment&) const = default;
    static constexpr std::string_view json_name = "UnitRiskAssessment";
    template <class = void>
    static auto json_fields() {
        using R = UnitRiskAssessment;
        return fields(records::field<&R::unit_id>("unitId"), records::field<&R::total_score>("totalScore"),
                      records::field<&R::matches>("matches"));
    }
    QUARROW_RECORD_FORMS(UnitRiskAssessment)
};

struct RiskEvaluation {
    std::string engine_version;
    std::string population_fingerprint;
    // Covers the engine and configuration versions, the methodology and the rules, while the
    // methodology fingerprint covers a version and the methodology. With the versions unchanged,
    // editing one rule changes this value and leaves the other as it was.
    std::string risk_config_fingerprint;
    std::string methodology_fingerprint;
    // Stored as text in the record and not implied by the constant, so an evaluation read back
    // keeps the wording it was written with, and comparison includes it.
    std::string disclaimer;
    std::vector<RiskRuleSummary> rule_summaries;       // by rule id
    // The order is kept by whoever fills or edits the vector. Code that searches by halving needs
    // ascending unit ids, and an id placed out of order could be missed without any error.
    std::vector<UnitRiskAssessment> unit_assessments;  // by unit id; the selection code halves it

    bool operator==(const RiskEvaluation&) const = default;
    static constexpr std::string_view json_name = "RiskEvaluation";
    template <class = void>
    static auto json_fields() {
        using R = RiskEvaluation;
        return fields(records::field<&R::engine_version>("engineVersion"),
                      records::field<&R::population_fingerprint>("populationFingerprint"),
                      records::field<&R::risk_config_fingerprint>("riskConfigFingerprint"),
                      records::field<&R::methodology_fingerprint>("methodologyFingerprint"),
                      records::field<&R::disclaimer>("disclaimer"), records::field<&R::rule_summaries>("ruleSummaries"),
                      records::field<&R::unit_assessments>("unitAssessments"));
    }
    QUARROW_RECORD_FORMS(RiskEvaluation)
};

}  // namespace quarrow::records
